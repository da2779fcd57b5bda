/*
 * Shows one volatility surface, chosen by source, code and date, as a grid and a 3D plot, and
 * edits its points. A query fills the grid and the cell lookup from the same points, then draws
 * the plot from the grid. A save builds a point from the editor fields and repeats the query on
 * success, while a delete goes back through the cell lookup to the stored point. One source name
 * is shut out of save, delete and file load.
 */
#include "marketdata_ui/editors/PanelVolatilitySurface.h"

#include "app/DatabaseManager.h"
#include "app/SqlHelpers.h"
#include "app/UserConfig.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "marketdata_ui/curves/CurveViews.h"
#include "marketdata_ui/curves/VolSurfaceViews.h"
#include "marketdata_ui/editors/DialogCopyParams.h"
#include "net/ClientFacade.h"
#include "stores/MarketCurves.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt3d_surfaceplot.h>

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Points under this source are refused by save, delete and file load, each of which compares
// against this exact text.
const QString kMakersSource = QStringLiteral("Brennic估值");
}

PanelVolatilitySurface::PanelVolatilitySurface(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("波动率曲面"));
    resize(1024, 768);
    // The editors must exist before the preset below writes into them. No query runs on opening:
    // only source, date and code are preset, and the surface waits for the button.
    InitUi();
    PresetFromLatest();
}

PanelVolatilitySurface::~PanelVolatilitySurface()
{
    // Runs before the QWidget base deletes the remaining children. A deleted child takes itself
    // off its parent's list, so the plot is not freed twice.
    delete plot;
}

void PanelVolatilitySurface::InitUi()
{
    auto* top = new QHBoxLayout;
    sourceCombo = CreateSourceCombo(false);
    sourceCombo->setObjectName(QStringLiteral("sourceCombo"));
    sourceCombo->setEditable(true);
    sourceCombo->setFixedWidth(100);
    // The user's configured source is only a first choice: PresetFromLatest replaces it when the
    // table holds a row.
    sourceCombo->setCurrentText(GetUserConfig(CurrentUserName(), QStringLiteral("risk.vol")));
    // Lets eventFilter refill the list of sources each time the box is pressed.
    sourceCombo->installEventFilter(this);
    codeEdit = new QLineEdit(QStringLiteral("510050.SH"));
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    codeEdit->setFixedWidth(80);
    dateEdit = new QDateEdit(GetTodayDate());
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* show = new QPushButton(QStringLiteral("显示"));
    auto* copy = new QPushButton(QStringLiteral("复制参数"));
    auto* load = new QPushButton(QStringLiteral("加载文件..."));
    fitTermEdit = new QLineEdit(QStringLiteral("46"));
    fitTermEdit->setObjectName(QStringLiteral("fitTermEdit"));
    fitTermEdit->setFixedWidth(100);
    fitLevelEdit = new QLineEdit(QStringLiteral("100"));
    fitLevelEdit->setObjectName(QStringLiteral("fitLevelEdit"));
    fitLevelEdit->setFixedWidth(100);
    auto* fit = new QPushButton(QStringLiteral("拟合值"));
    top->addWidget(new QLabel(QStringLiteral("来源")));
    top->addWidget(sourceCombo);
    top->addWidget(new QLabel(QStringLiteral("证券代码")));
    top->addWidget(codeEdit);
    top->addWidget(new QLabel(QStringLiteral("日期")));
    top->addWidget(dateEdit);
    top->addWidget(show);
    top->addWidget(copy);
    top->addWidget(load);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("期限")));
    top->addWidget(fitTermEdit);
    top->addWidget(new QLabel(QStringLiteral("行权价：")));
    top->addWidget(fitLevelEdit);
    top->addWidget(fit);

    grid = CreateVolSurfaceGrid();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AddDeleteRowAction(grid);
    plot = CreateVolSurfacePlot();
    auto* body = new QHBoxLayout;
    // Grid and plot have equal stretch and share the spare width, while the point editor between
    // them is capped at 150 pixels.
    body->addWidget(grid, 1);
    body->addWidget(CreatePointEditor());
    body->addWidget(plot, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body);

    connect(show, &QPushButton::clicked, this, &PanelVolatilitySurface::on_pushButton_query_clicked);
    connect(copy, &QPushButton::clicked, this, &PanelVolatilitySurface::on_pushButton_copy_clicked);
    connect(load, &QPushButton::clicked, this, &PanelVolatilitySurface::on_pushButton_load_clicked);
    connect(fit, &QPushButton::clicked, this, &PanelVolatilitySurface::on_pushButton_fit_clicked);
    connect(grid, &TableWidget_Popmenu::deleteRowSignal, this, &PanelVolatilitySurface::on_delete_clicked);
}

// Returns the box without a parent; it gets one when the layout holding it is installed on the
// panel. The editors made here are the ones a save reads.
QWidget* PanelVolatilitySurface::CreatePointEditor()
{
    auto* box = new QWidget;
    box->setMaximumWidth(150);
    auto* editor = new QGridLayout(box);
    editor->setHorizontalSpacing(10);
    editor->setVerticalSpacing(20);
    tenorCombo = new QComboBox;
    tenorCombo->setObjectName(QStringLiteral("tenorCombo"));
    tenorCombo->setEditable(true);
    // The only listed tenor; the box is editable, so others are typed in.
    tenorCombo->addItem(QStringLiteral("1M"));
    tenorCombo->setFixedWidth(70);
    auto* levelLabel = new QLabel(QStringLiteral("标的价格(%)"));
    levelLabel->setFixedWidth(70);
    levelLabel->setWordWrap(true);
    levelEdit = new QLineEdit(QStringLiteral("100"));
    levelEdit->setObjectName(QStringLiteral("levelEdit"));
    levelEdit->setFixedWidth(70);
    volEdit = new QLineEdit(QStringLiteral("0.3"));
    volEdit->setObjectName(QStringLiteral("volEdit"));
    volEdit->setFixedWidth(70);
    auto* save = new QPushButton(QStringLiteral("保存"));
    editor->addWidget(new QLabel(QStringLiteral("期限")), 0, 0);
    editor->addWidget(tenorCombo, 0, 1);
    editor->addWidget(levelLabel, 1, 0);
    editor->addWidget(levelEdit, 1, 1);
    editor->addWidget(new QLabel(QStringLiteral("波动率")), 2, 0);
    editor->addWidget(volEdit, 2, 1);
    editor->addWidget(save, 3, 1);
    // The empty row below the button takes the spare height and keeps the fields together at the
    // top.
    editor->setRowStretch(4, 1);
    connect(save, &QPushButton::clicked, this, &PanelVolatilitySurface::on_pushButton_save_clicked);
    return box;
}

void PanelVolatilitySurface::PresetFromLatest()
{
    std::vector<QStringList> rows;
    // Takes the source, date and code from a row with the latest date, whichever surface it
    // belongs to. An empty table leaves the values set in InitUi.
    SelectSurfaceRows(rows, QStringLiteral("volatility_surface"), QStringLiteral("order by Date desc limit 1"));
    if (rows.empty())
        return;
    // The row holds code, date and source at 0, 1 and 2, the order in which the save and delete
    // slots also list their texts.
    sourceCombo->setCurrentText(rows.front().value(2));
    dateEdit->setDate(QDate::fromString(rows.front().value(1), QStringLiteral("yyyyMMdd")));
    codeEdit->setText(rows.front().value(0));
}

QString PanelVolatilitySurface::DateText() const
{
    // The one date form used for queries and points: 2024-01-05 becomes "20240105", which the
    // fitted value lookup turns into the number 20240105.
    return dateEdit->date().toString(QStringLiteral("yyyyMMdd"));
}

bool PanelVolatilitySurface::eventFilter(QObject* watched, QEvent* event)
{
    // The sources are reloaded on the press, before the list opens. Clearing the box also drops
    // its text, so that is kept and put back, including a typed source that is not in the list.
    if (watched == sourceCombo && event->type() == QEvent::MouseButtonPress) {
        const QString text = sourceCombo->currentText();
        sourceCombo->clear();
        FillSourceCombo(sourceCombo);
        sourceCombo->setCurrentText(text);
    }
    // The press is passed on, not swallowed, so the box still opens its list.
    return QWidget::eventFilter(watched, event);
}

void PanelVolatilitySurface::on_pushButton_query_clicked()
{
    if (sourceCombo->currentText().isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("来源不能为空!"));
        return;
    }
    // Values and column names are paired by position, so both lists must keep the same order.
    const QString where =
        BuildWhereClause({sourceCombo->currentText(), codeEdit->text(), DateText()},
                         {QStringLiteral("Source"), QStringLiteral("UndrlygSecuCode"), QStringLiteral("Date")});
    std::vector<QStringList> points;
    SelectSurfaceRows(points, QStringLiteral("volatility_surface"), where);
    FillVolSurfaceGrid(grid, points, true);
    // Filled after the grid and from the same points. The two must be renewed together, or a
    // delete would look up a point of an earlier query behind a cell of the new one.
    cells.Fill(*grid, points);
    DrawVolSurfaceFromGrid(grid, plot, false);
}

void PanelVolatilitySurface::on_pushButton_save_clicked()
{
    if (sourceCombo->currentText() == kMakersSource) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("不能修改来源为'Brennic估值'的数据!"));
        return;
    }
    VolSurfacePoint point;
    // The fourth text is left blank, as it is in the delete slot; tenor, level and volatility
    // follow it.
    point.FromTexts({codeEdit->text(), DateText(), sourceCombo->currentText(), QString(), tenorCombo->currentText(),
                     levelEdit->text(), volEdit->text()});
    // The new query brings the grid, the cell lookup and the plot to the stored state; after a
    // failed save they stay as they were.
    if (point.CheckAndSave(this, 2))
        on_pushButton_query_clicked();
}

void PanelVolatilitySurface::on_delete_clicked(int row, int column)
{
    // Column 0 holds the row labels, so there is no volatility to delete there.
    if (column == 0) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("请选择波动率数据！"));
        return;
    }
    VolSurfacePoint point;
    // The stored point is preferred to the fields at the top, which may have been changed since
    // the query.
    if (!cells.Find(row, column, point)) {
        // No stored point behind the cell: what it shows, which a "-" fails below.
        const QTableWidgetItem* label = grid->item(row, 0);
        const QTableWidgetItem* head = grid->horizontalHeaderItem(column);
        const QTableWidgetItem* cell = grid->item(row, column);
        // The label in column 0 gives the tenor and the header gives the level without its percent
        // sign, so "100%" becomes "100". A missing item counts as an empty text.
        point.FromTexts({codeEdit->text(), DateText(), sourceCombo->currentText(), QString(),
                         label ? label->text() : QString(),
                         head ? QString(head->text()).remove(QLatin1Char('%')) : QString(),
                         cell ? cell->text() : QString()});
    }
    // Both are compared because the box may have been changed after the query, so the point's
    // source and the one on show can differ.
    if (point.Source == kMakersSource || sourceCombo->currentText() == kMakersSource) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("不能删除来源为'Brennic估值'的数据!"));
        return;
    }
    if (!point.CheckAndSave(this, 0))
        return;
    const QString where = SurfacePointKeyWhere(point);
    QString code;
    // An empty key clause stops here, as a delete without a condition would not be limited to this
    // point. The code is then still empty and the box shows the general text; otherwise it shows
    // the code, or the unknown outcome text.
    if (where.isEmpty() || !DeleteFromTableWhere(QStringLiteral("volatility_surface"), where, &code))
        Dialogs::Critical(this, WriteFailureTitle(code, QStringLiteral("错误：")),
                          code.isEmpty() ? QStringLiteral("删除失败")
                                         : IsOutcomeUnknownCode(code) ? OutcomeUnknownText() : code);
}

void PanelVolatilitySurface::on_pushButton_fit_clicked()
{
    // Tells a failed read apart from a successful one that found nothing, which comes back as NaN
    // and is shown as no data.
    bool read = false;
    const double value = GetVolatility(sourceCombo->currentText(), codeEdit->text(), DateText().toInt(),
                                       fitLevelEdit->text().toDouble(), fitTermEdit->text().toInt(), nullptr, &read);
    if (!read) {
        Dialogs::Warning(this, windowTitle(), QStringLiteral("读取失败"));
        return;
    }
    // Six significant digits: 0.2345678 is shown as 0.234568.
    Dialogs::Information(this, windowTitle(),
                         std::isnan(value) ? QStringLiteral("无数据") : QString::number(value, 'g', 6));
}

void PanelVolatilitySurface::on_pushButton_load_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开波动率csv文件"), QString(),
                                                  QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    std::vector<VolSurfaceCsvRecord> records;
    Volatility_CSV(path, records);
    int saved = 0;
    int failed = 0;
    // Each record is saved on its own, so a failed one neither stops the rest nor undoes those
    // before it.
    for (const VolSurfaceCsvRecord& record : records) {
        VolSurfacePoint point;
        VolCsvRecordToPoint(record, point);
        // The maker's own valuation points stay the maker's.
        if (point.Source != kMakersSource && point.Save())
            ++saved;
        else
            ++failed;
    }
    // Refused records count as failed: of ten records with two under the shut-out source, at best
    // 8 are saved and 2 failed, and the error box is shown.
    if (failed > 0)
        Dialogs::Critical(this, QStringLiteral("请检查源文件："),
                          QStringLiteral("成功插入数据行数：%1\n未成功插入数据行数：%2").arg(saved).arg(failed));
    else
        Dialogs::Information(this, QStringLiteral("完成："), QStringLiteral("插入数据行数：%1").arg(saved));
}

void PanelVolatilitySurface::on_pushButton_draw_clicked()
{
    DrawVolSurfaceFromGrid(grid, plot, false);
}

void PanelVolatilitySurface::on_pushButton_copy_clicked()
{
    DialogCopyParams dialog(QStringLiteral("volatility_surface"));
    // Only the date is handed to the dialog, in the yyyyMMdd form; the source and code chosen here
    // are not passed on.
    dialog.SetSourceDate(DateText());
    Dialogs::Exec(&dialog);
}
