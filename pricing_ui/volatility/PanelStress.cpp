/*
 * Prices a snowball over a grid of spot and volatility levels and shows value, delta and gamma in
 * three tabs. SetSnowball supplies the structure and the length of the year. A calculation checks
 * its inputs, stores the levels in spotLevels and volLevels, calls stress::Compute once for all
 * three results, then runs SetupGrid and FillGrid on each table. That order matters: SetupGrid
 * takes its headings from the stored levels, and FillGrid writes only into a table already large
 * enough.
 */
#include "pricing_ui/volatility/PanelStress.h"

#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"
#include "ui/widgets/TableExport.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>

PanelStress::PanelStress(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("S-σ压力测试"));
    resize(880, 430);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    lineEdit_sStart = CreateRightAlignedLineEdit(QStringLiteral("70"));
    lineEdit_sEnd = CreateRightAlignedLineEdit(QStringLiteral("130"));
    lineEdit_sStep = CreateRightAlignedLineEdit(QStringLiteral("10"));
    lineEdit_vStart = CreateRightAlignedLineEdit(QStringLiteral("0.05"));
    lineEdit_vEnd = CreateRightAlignedLineEdit(QStringLiteral("0.5"));
    lineEdit_vStep = CreateRightAlignedLineEdit(QStringLiteral("0.05"));
    lineEdit_days = CreateRightAlignedLineEdit(QStringLiteral("100"));
    const QStringList labels = {QStringLiteral("价格开始:"), QStringLiteral("结束:"), QStringLiteral("步长:"),
                                QStringLiteral("波动率开始:"), QStringLiteral("结束:"), QStringLiteral("步长:"),
                                QStringLiteral("交易日:")};
    // Runs parallel to labels: entry i is the edit behind label i. A new input needs an entry in
    // both lists and a higher loop count.
    QLineEdit* const edits[] = {lineEdit_sStart, lineEdit_sEnd, lineEdit_sStep, lineEdit_vStart,
                                lineEdit_vEnd, lineEdit_vStep, lineEdit_days};
    for (int i = 0; i < 7; ++i) {
        row->addWidget(new QLabel(labels[i]));
        row->addWidget(edits[i]);
    }
    pushButton_calc = new QPushButton(QStringLiteral("计算"));
    pushButton_data = new QPushButton(QStringLiteral("导出数据"));
    row->addWidget(pushButton_calc);
    row->addWidget(pushButton_data);
    layout->addLayout(row);
    tabWidget = new QTabWidget;
    table_tv = new ExportTableWidget;
    table_delta = new ExportTableWidget;
    table_gamma = new ExportTableWidget;
    tabWidget->addTab(table_tv, QStringLiteral("TV"));
    tabWidget->addTab(table_delta, QStringLiteral("Delta"));
    tabWidget->addTab(table_gamma, QStringLiteral("Gamma"));
    layout->addWidget(tabWidget, 1);
    connect(pushButton_calc, &QPushButton::clicked, this, &PanelStress::on_pushButton_calc_clicked);
    connect(pushButton_data, &QPushButton::clicked, this, &PanelStress::on_pushButton_data_clicked);
}

PanelStress::~PanelStress() = default;

void PanelStress::SetSnowball(const Snowball_PDE& other, double days)
{
    snowball.CopyParams(other);
    // The copy leaves the note/option form behind; stress what the calculator priced.
    snowball.payoffForm = other.payoffForm;
    // This is a divisor later, so it must stay above 0. Zero, a negative number and NaN all fail
    // the comparison and give 252.
    yearDays = days > 0 ? days : 252;
}

void PanelStress::on_pushButton_calc_clicked()
{
    // The panel does not prepare the structure itself; it prices only a snowball that arrived with
    // this flag set.
    if (!snowball.prepared) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("结构信息未初始化，请先点击【定价】"));
        return;
    }
    // As 定价: no grid row at a volatility that is missing or not above 0.
    const QStringList faults =
        stress::VolatilityFaults(lineEdit_vStart->text(), lineEdit_vEnd->text(), lineEdit_vStep->text());
    if (!faults.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("缺少定价参数："),
                         QStringLiteral("未定价：\n") + faults.join(QLatin1Char('\n')));
        return;
    }
    // Kept as members and not as locals because SetupGrid reads the headings from them.
    spotLevels = {pdecalc::ReadNumber(lineEdit_sStart->text()), pdecalc::ReadNumber(lineEdit_sEnd->text()),
                  pdecalc::ReadNumber(lineEdit_sStep->text())};
    volLevels = {pdecalc::ReadNumber(lineEdit_vStart->text()), pdecalc::ReadNumber(lineEdit_vEnd->text()),
                 pdecalc::ReadNumber(lineEdit_vStep->text())};
    const int m = spotLevels.Count();
    const int k = volLevels.Count();
    // A range without levels ends here and leaves the tables as they were.
    if (m <= 0 || k <= 0)
        return;
    // Turns trading days into years: 100 days in a year of 252 are about 0.397. The division is in
    // floating point because yearDays is a double.
    const double years = pdecalc::ReadInt(lineEdit_days->text()) / yearDays;
    stress::Result result;
    stress::Compute(snowball, spotLevels, volLevels, years, result);
    const std::pair<ExportTableWidget*, const stress::Matrix*> grids[] = {
        {table_tv, &result.tv}, {table_delta, &result.delta}, {table_gamma, &result.gamma}};
    // In the order of grids: value is shaded against 100, delta and gamma against 0.
    const double references[] = {100, 0, 0};
    for (int g = 0; g < 3; ++g) {
        // Sizes the table before the values go in; FillGrid returns without writing if the table
        // is too small.
        SetupGrid(grids[g].first, m, k);
        FillGrid(grids[g].first, *grids[g].second, references[g]);
    }
    // Comes after the tables are filled, so the cells showing nan can be seen behind the message
    // that explains them.
    if (!result.offGrid.empty()) {
        QStringList levels;
        for (double level : result.offGrid)
            levels << QString::number(level, 'g', 6);
        Dialogs::Warning(this, QStringLiteral("提示："),
                         QStringLiteral("价格水平（标的价格的百分比）超出定价网格，显示为nan：") +
                             levels.join(QStringLiteral("、")));
    }
}

// Gives the table k volatility rows and m spot columns plus one for the row labels: 7 spot and 10
// volatility levels make 10 rows by 8 columns.
void PanelStress::SetupGrid(QTableWidget* table, int m, int k)
{
    ResetTable(table, k, m + 1);
    SetColumnsAlignment(table, 1, m, Qt::AlignRight | Qt::AlignVCenter);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("情景")));
    table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    for (int j = 0; j < m; ++j)
        table->setHorizontalHeaderItem(j + 1, new QTableWidgetItem(QString::number(spotLevels.At(j), 'g', 6)));
    for (int i = 0; i < k; ++i) {
        // Volatility is stored as a fraction and labelled in percent, so 0.05 reads 5%. Six
        // significant digits also hide binary rounding: 0.07 * 100 is slightly above 7 but shows
        // as 7%.
        auto* item = new QTableWidgetItem(QString::number(volLevels.At(i) * 100, 'g', 6) + QLatin1Char('%'));
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(QColor(QStringLiteral("yellow")));
        table->setItem(i, 0, item);
    }
}

void PanelStress::FillGrid(QTableWidget* table, const stress::Matrix& values, double reference)
{
    // Also protects the front() call below, which needs at least one row.
    if (values.empty() || values.front().empty())
        return;
    const int m = static_cast<int>(values.front().size());
    // The extra column is the label column. A table too small for the matrix is left alone instead
    // of being partly filled.
    if (table->rowCount() < static_cast<int>(values.size()) || table->columnCount() < m + 1)
        return;
    // Holds one colour number for each value, looked up below by the same row and column.
    const auto levels = stress::ColourLevels(values, reference);
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values[i].size() && static_cast<int>(j) < m; ++j) {
            const double v = values[i][j];
            auto* item = new QTableWidgetItem(std::isnan(v) ? QStringLiteral("nan") : QString::number(v, 'f', 3));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            const QColor fill(GetColorNames(levels[i][j]));
            item->setBackground(fill);
            // The text colour follows the fill, so that figures stay legible on dark and light
            // cells alike.
            item->setForeground(ReadableTextOn(fill));
            // Column 0 holds the volatility label, so value j goes into column j + 1. The table
            // takes ownership of the item and deletes the one it replaces.
            table->setItem(static_cast<int>(i), static_cast<int>(j) + 1, item);
        }
}

void PanelStress::on_pushButton_data_clicked()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The empty test comes first because QDir would read an empty path as the current directory.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested =
        QDir(folder).filePath(QStringLiteral("stress_data_") + GetTodayDate().toString(QStringLiteral("yyyyMMdd")));
    const QString path = Dialogs::GetSaveFileName(this, tr("压力测试数据存为:"), suggested, tr("csv files (*.csv)"));
    if (path.isEmpty())
        return;  // cancelled: nothing written
    // A std::map is ordered by its keys, so going through it yields Delta, Gamma, TV and not the
    // order of the tabs.
    const std::map<QByteArray, QTableWidget*> tables = {
        {QByteArrayLiteral("TV"), table_tv}, {QByteArrayLiteral("Delta"), table_delta},
        {QByteArrayLiteral("Gamma"), table_gamma}};
    ExportTablesToFile(tables, path);
}
