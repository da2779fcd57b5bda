/*
 * Builds and runs the two curve windows, one for dividend rates and one for risk-free rates, on a
 * shared base that branches on the table kind. The derived constructors call setupUi, connect its
 * buttons and table to slots, then preset the selectors from the latest stored point. Show loads
 * the chosen curve into table and chart and keeps the same points in shown, so that a table row
 * and an index in shown mean the same point; DeleteRow depends on that. Save, Load and DeleteRow
 * write to the store point by point and turn away points of one protected source.
 */
#include "marketdata_ui/editors/PanelCurves.h"

#include "app/UserConfig.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "foundation/TenorSchedule.h"
#include "marketdata_ui/curves/CurveViews.h"
#include "marketdata_ui/editors/DialogCopyParams.h"
#include "net/ClientFacade.h"
#include "stores/MarketCurves.h"
#include "stores/SecurityTexts.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Points of this source are read-only here: Save, DeleteRow and Load each compare against it
// before writing. The refusal messages in Save and DeleteRow spell the name out again, so a change
// here has to be made there too.
const QString kMakersSource = QStringLiteral("Brennic估值");
}

// Only records the kind. The widget pointers stay null until the derived constructor calls
// setupUi, so nothing that reads a selector may run before that.
CurvePanelBase::CurvePanelBase(CurveTable table, QWidget* parent)
    : QWidget(parent), kind(table)
{
}

// Creates one selector of the two: codeEdit for dividends, classCombo for rates. The other pointer
// stays null, and PresetFromLatest, SelectorText and Show use that null to tell the windows apart.
void CurvePanelBase::setupUi()
{
    const bool dividend = kind == CurveTable::Dividend;
    sourceCombo = CreateSourceCombo(false);
    sourceCombo->setObjectName(QStringLiteral("sourceCombo"));
    // An editable combo takes a source that is not in its list; in a fixed one, setCurrentText
    // would ignore a text without a matching item.
    sourceCombo->setEditable(true);
    if (dividend)
        sourceCombo->setMaximumWidth(100);
    else
        sourceCombo->setMinimumWidth(60);
    // The user's configured source is the starting value, under a separate key per curve kind.
    // PresetFromLatest replaces it afterwards if a latest point exists.
    sourceCombo->setCurrentText(
        GetUserConfig(CurrentUserName(), dividend ? QStringLiteral("risk.q") : QStringLiteral("risk.r")));
    // Routes the combo's mouse presses through eventFilter, which refills the list just before it
    // opens.
    sourceCombo->installEventFilter(this);

    auto* first = new QHBoxLayout;
    first->addWidget(new QLabel(QStringLiteral("来源：")));
    first->addWidget(sourceCombo);
    if (dividend) {
        codeEdit = new QLineEdit(QStringLiteral("000905.SH"));
        codeEdit->setObjectName(QStringLiteral("codeEdit"));
        codeEdit->setMaximumWidth(100);
        first->addWidget(new QLabel(QStringLiteral("证券代码：")));
        first->addWidget(codeEdit);
    } else {
        classCombo = CreateRateClassCombo();
        classCombo->setObjectName(QStringLiteral("classCombo"));
        classCombo->setEditable(true);
        classCombo->setMaximumWidth(100);
        first->addWidget(new QLabel(QStringLiteral("类别：")));
        first->addWidget(classCombo);
    }
    dateEdit = new QDateEdit(GetTodayDate());
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    first->addWidget(new QLabel(QStringLiteral("日期：")));
    first->addWidget(dateEdit);
    showButton = new QPushButton(QStringLiteral("显示"));
    copyButton = new QPushButton(QStringLiteral("复制参数"));
    loadButton = new QPushButton(QStringLiteral("加载文件..."));
    first->addWidget(showButton);
    first->addWidget(copyButton);
    first->addSpacerItem(new QSpacerItem(50, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    first->addWidget(loadButton);

    auto* second = new QHBoxLayout;
    tenorEdit = new QLineEdit(QStringLiteral("1M"));
    tenorEdit->setObjectName(QStringLiteral("tenorEdit"));
    rateEdit = new QLineEdit(dividend ? QStringLiteral("0.1") : QStringLiteral("0.03"));
    rateEdit->setObjectName(QStringLiteral("rateEdit"));
    termEdit = new QLineEdit(QStringLiteral("40"));
    termEdit->setObjectName(QStringLiteral("termEdit"));
    saveButton = new QPushButton(QStringLiteral("保存"));
    fitButton = new QPushButton(QStringLiteral("拟合值"));
    second->addWidget(new QLabel(QStringLiteral("期限：")));
    second->addWidget(tenorEdit);
    second->addWidget(new QLabel(dividend ? QStringLiteral("分红率：") : QStringLiteral("利率：")));
    second->addWidget(rateEdit);
    second->addWidget(saveButton);
    second->addSpacerItem(new QSpacerItem(dividend ? 200 : 150, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    second->addWidget(new QLabel(QStringLiteral("期限：")));
    second->addWidget(termEdit);
    second->addWidget(fitButton);

    curveTable = dividend ? CreateDividendCurveTable() : CreateRateCurveTable();
    chart = CreateCurveChart(dividend ? "分红曲线" : "无风险利率曲线");
    auto* third = new QHBoxLayout;
    third->addWidget(curveTable);
    third->addWidget(chart, 1);

    // The widgets above were created without a parent. Installing this layout on the panel makes
    // them its children, so they are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(first);
    layout->addLayout(second);
    layout->addLayout(third);
}

bool CurvePanelBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sourceCombo && event->type() == QEvent::MouseButtonPress) {
        // The sources as they stand now; the typed text stays.
        const QString text = sourceCombo->currentText();
        // Clearing an editable combo also empties its edit field, which is why the text is taken
        // before this and put back after the refill.
        sourceCombo->clear();
        FillSourceCombo(sourceCombo);
        sourceCombo->setCurrentText(text);
    }
    // The press is passed on, not swallowed, so the combo still opens its popup, now with the
    // fresh list.
    return QWidget::eventFilter(watched, event);
}

// Moves the selectors to the latest stored point, whose fields come as code or class, source, then
// date as yyyyMMdd. With no stored point, the configured source and today's date from setupUi
// remain.
void CurvePanelBase::PresetFromLatest()
{
    const QStringList latest = LatestCurvePoint(kind);
    if (latest.isEmpty())
        return;
    sourceCombo->setCurrentText(latest.value(1));
    if (codeEdit)
        codeEdit->setText(latest.value(0));
    else
        classCombo->setCurrentText(latest.value(0));
    dateEdit->setDate(QDate::fromString(latest.value(2), QStringLiteral("yyyyMMdd")));
}

QString CurvePanelBase::SourceText() const
{
    return sourceCombo->currentText();
}

// The code in the dividend window, the class in the rate window; this is the first field of a
// stored point.
QString CurvePanelBase::SelectorText() const
{
    return codeEdit ? codeEdit->text() : classCombo->currentText();
}

// The stored form of the date, not the displayed one: 2024-03-05 on screen gives "20240305", which
// Fit can turn straight into the number 20240305.
QString CurvePanelBase::DateText() const
{
    return dateEdit->date().toString(QStringLiteral("yyyyMMdd"));
}

void CurvePanelBase::Show()
{
    if (SourceText().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("来源不能为空!"));
        return;
    }
    // classCombo is null in the dividend window, so the class is demanded only for rates.
    if (classCombo && classCombo->currentText().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("类别不能为空!"));
        return;
    }
    const std::vector<QStringList> points =
        LoadSortedCurve(kind, CurveShowWhere(kind, SourceText(), SelectorText(), DateText()));
    if (kind == CurveTable::Dividend)
        FillDividendCurve(curveTable, chart, points);
    else
        FillRateCurve(curveTable, chart, points);
    // Kept in the order the table was filled, because DeleteRow takes the table's row number as an
    // index into it. The assignment comes after both early returns, so a refused query leaves the
    // old table and its points together.
    shown = points;
}

// Checks the inputs one after another and stops at the first bad one, so a single box appears per
// attempt. Writing a point does not touch the table, the chart or shown; the curve has to be shown
// again to include it.
void CurvePanelBase::Save()
{
    const bool dividend = kind == CurveTable::Dividend;
    if (!dividend && SourceText().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("来源不能为空"));
        return;
    }
    if (!dividend && classCombo->currentText().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("类别不能为空"));
        return;
    }
    QString error;
    if (dividend && !CheckSecurityCode(codeEdit->text().trimmed(), error)) {
        Dialogs::Critical(this, QStringLiteral("证券代码错误："), error);
        return;
    }
    if (!IsNonNegativeNumber(rateEdit->text())) {
        Dialogs::Critical(this, dividend ? QStringLiteral("分红率错误：") : QStringLiteral("利率错误："),
                          QStringLiteral("请输入数字"));
        return;
    }
    if (!IsTenorText(tenorEdit->text())) {
        Dialogs::Critical(this, QStringLiteral("期限格式错误："),
                          QStringLiteral("请输入正确的期限格式\n示例：1D、1W、1M或1Y"));
        return;
    }
    if (SourceText() == kMakersSource) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("不能修改来源为'Brennic估值'的数据!"));
        return;
    }
    // The field order is fixed: selector, source, date, tenor, rate. Load builds its points in the
    // same order, and DeleteRow reads the source at position 1.
    const QStringList point{SelectorText(), SourceText(), DateText(), tenorEdit->text(), rateEdit->text()};
    if (SaveCurvePoint(kind, point))
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("保存成功"));
    else
        Dialogs::Critical(this, QStringLiteral("提示："), QStringLiteral("保存失败"));
}

void CurvePanelBase::DeleteRow(int row)
{
    if (row < 0 || row >= static_cast<int>(shown.size()))
        return;
    // The point the row shows, whatever the selectors say now.
    const QStringList point = shown[static_cast<size_t>(row)];
    if (point.value(1) == kMakersSource) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("不能删除来源为'Brennic估值'的数据!"));
        return;
    }
    // A result of zero counts as failure too, so the row leaves the table only after something was
    // really deleted.
    if (DeleteCurvePoint(kind, point) <= 0) {
        Dialogs::Critical(this, QStringLiteral("提示："), QStringLiteral("删除失败"));
        return;
    }
    // Both removals use the same row, which keeps later rows aligned: after row 2 goes, the former
    // row 3 is row 2 in the table and in shown alike. The chart is not redrawn here.
    shown.erase(shown.begin() + row);
    curveTable->removeRow(row);
}

void CurvePanelBase::Copy()
{
    // The dialog lives on the stack and ends with this call. It is given the table's name and the
    // panel's date as the source date.
    DialogCopyParams dialog(CurveTableName(kind));
    dialog.SetSourceDate(DateText());
    Dialogs::Exec(&dialog);
}

void CurvePanelBase::Fit()
{
    const int date = DateText().toInt();
    const double term = termEdit->text().toInt();
    // Tells a failed read apart from a curve without data: read must be tested first, since only
    // after a successful read does NaN mean that there is no value.
    bool read = false;
    const double value = kind == CurveTable::Dividend
                             ? GetDividendRate(SourceText(), codeEdit->text(), date, term, &read)
                             : GetRiskFreeRate(SourceText(), date, term, &read);
    if (!read)
        Dialogs::Warning(this, windowTitle(), QStringLiteral("读取失败"));
    else if (std::isnan(value))
        Dialogs::Information(this, windowTitle(), QStringLiteral("无数据"));
    else
        Dialogs::Information(this, windowTitle(), QString::number(value, 'g', 6));
}

void CurvePanelBase::Load()
{
    const bool dividend = kind == CurveTable::Dividend;
    const QString path = Dialogs::GetOpenFileName(
        this, dividend ? QStringLiteral("打开分红率csv文件") : QStringLiteral("打开利率csv文件"), QString(),
        QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    std::vector<CurveCsvRecord> records;
    if (dividend)
        Dividend_CSV(path, records);
    else
        Interest_CSV(path, records);
    // Each record ends in one of the two counts. Of 10 records, 2 from the protected source and 1
    // that fails to save give 7 saved and 3 failed; one failure is enough to turn the closing
    // message into an error.
    int saved = 0;
    int failed = 0;
    for (const CurveCsvRecord& record : records) {
        QStringList point;
        if (dividend) {
            DividendRatePoint p;
            CurveCsvRecordToPoint(record, p);
            point = QStringList{p.UndrlygSecuCode, p.Source, p.Date, p.Duration, p.InterestRate};
        } else {
            RiskFreeRatePoint p;
            CurveCsvRecordToPoint(record, p);
            point = QStringList{p.ClassAbbr, p.Source, p.Date, p.Duration, p.InterestRate};
        }
        // The maker's own valuation points stay the maker's.
        if (point.value(1) != kMakersSource && SaveCurvePoint(kind, point))
            ++saved;
        else
            ++failed;
    }
    if (failed > 0)
        Dialogs::Critical(this, QStringLiteral("请检查源文件："),
                          QStringLiteral("成功插入数据行数：%1\n未成功插入数据行数：%2").arg(saved).arg(failed));
    else
        Dialogs::Information(this, QStringLiteral("完成："), QStringLiteral("插入数据行数：%1").arg(saved));
}

// setupUi has to come before the connections, which need the widgets it creates. The window title
// doubles as the caption of Fit's messages.
PanelCurveDividend::PanelCurveDividend(QWidget* parent)
    : CurvePanelBase(CurveTable::Dividend, parent)
{
    setWindowTitle(QStringLiteral("分红率曲线"));
    setupUi();
    connect(saveButton, &QPushButton::clicked, this, &PanelCurveDividend::on_pushButton_save_clicked);
    connect(loadButton, &QPushButton::clicked, this, &PanelCurveDividend::on_pushButton_load_clicked);
    connect(showButton, &QPushButton::clicked, this, &PanelCurveDividend::on_pushButton_show_clicked);
    connect(fitButton, &QPushButton::clicked, this, &PanelCurveDividend::on_pushButton_fit_clicked);
    connect(copyButton, &QPushButton::clicked, this, &PanelCurveDividend::on_pushButton_copy_clicked);
    connect(curveTable, &TableWidget_Popmenu::deleteRowSignal, this,
            &PanelCurveDividend::on_delete_curveTableWidget_row);
    PresetFromLatest();
}

// Same order as in the dividend window; here the show button leads to on_pushButton_draw_clicked,
// which calls the same Show.
PanelCurveRate::PanelCurveRate(QWidget* parent)
    : CurvePanelBase(CurveTable::RiskFree, parent)
{
    setWindowTitle(QStringLiteral("利率曲线"));
    setupUi();
    connect(saveButton, &QPushButton::clicked, this, &PanelCurveRate::on_pushButton_save_clicked);
    connect(loadButton, &QPushButton::clicked, this, &PanelCurveRate::on_pushButton_load_clicked);
    connect(showButton, &QPushButton::clicked, this, &PanelCurveRate::on_pushButton_draw_clicked);
    connect(fitButton, &QPushButton::clicked, this, &PanelCurveRate::on_pushButton_fit_clicked);
    connect(copyButton, &QPushButton::clicked, this, &PanelCurveRate::on_pushButton_copy_clicked);
    connect(curveTable, &TableWidget_Popmenu::deleteRowSignal, this, &PanelCurveRate::on_delete_curveTableWidget_row);
    PresetFromLatest();
}
