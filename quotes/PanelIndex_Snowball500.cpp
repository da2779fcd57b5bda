/*
 * Shows price series read from the database as a value table, a curve and a row of statistics.
 * Adding a series picks one of two loaders by the type box; both check the rows, bring them into
 * one common form and hand them to the same display step, which then has the statistics computed
 * from the same table, code and dates. The value table holds just the latest series, while curves
 * and statistics rows pile up with each one added. Resetting restores the input fields and empties
 * the value table, but leaves curves and statistics alone. The panel can also export the values or
 * the plot, and opens a small about dialog with a picture and a link.
 */
#include "quotes/PanelIndex_Snowball500.h"

#include "app/DailyQuotes.h"
#include "app/DataDirs.h"
#include "app/Facade.h"
#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/ReturnStats.h"
#include "quotes/PlotFileExport.h"
#include "quotes/QuoteSettings.h"
#include "quotes/SnowballIndexData.h"
#include "stores/ScheduleOnCalendar.h"
#include "ui/widgets/CDateEdit.h"
#include "ui/widgets/TableExport.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TradingdayPlot.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QDate kFirstDay(2015, 4, 16);
const char* const kExportName = "Snowball_500";
constexpr double kExportWidthMM = 300.0;
constexpr double kExportHeightMM = 200.0;
// In pixels, 300 mm at 85 dpi is 300 / 25.4 * 85, about 1004, and 200 mm is about 669.
constexpr int kExportDpi = 85;
const std::vector<const char*> kValueTitles = {"日期", "代码", "值"};
// Matched to the titles by position, and also the least widths passed to FitColumns, so a new
// title needs a width here too.
const std::vector<int> kValueWidths = {80, 80, 60};
const std::vector<const char*> kStatisticsTitles = {
    "开始日期", "结束日期", "最大\n回撤", "年化\n收益率", "夏普\n比率", "詹森", "特雷诺", "alpha", "beta",
    "近一\n周收\n益率", "近一\n月收\n益率", "近三\n月收\n益率", "近六\n月收\n益率", "近一\n年收\n益率", "成立以来\n收益率"};
// Fifteen widths for the fifteen titles above, in the same order. NewTable loops over the titles
// and reads a width for each, so a shorter list would be read past its end.
const std::vector<int> kStatisticsWidths = {65, 65, 50, 55, 50, 55, 50, 55, 50, 55, 55, 55, 55, 55, 60};

// Gives the date in the form the queries take, whatever the edit displays: 2015-04-16 becomes
// "20150416". A date that is null or invalid gives an empty string, which the callers pass on as
// an open bound.
QString DateText(const CDateEdit* edit)
{
    const QDate date = edit->date();
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

// Builds a read-only table that selects whole rows. Titles and widths are paired by index, so the
// widths must be at least as many as the titles.
QTableWidget* NewTable(const std::vector<const char*>& titles, const std::vector<int>& widths, QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    std::vector<HeaderColumn> header;
    for (size_t i = 0; i < titles.size(); ++i) {
        HeaderColumn column;
        column.Title = QString::fromUtf8(titles[i]);
        column.Index = -1;
        column.Width = static_cast<std::int16_t>(widths[i]);
        AppendHeaderColumn(column, header);
    }
    SetTableHeader(table, header);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

CDateEdit* NewDateEdit(QWidget* parent)
{
    auto* edit = new CDateEdit(parent);
    // The user may leave the date blank; DateText then returns an empty string.
    edit->setNullable(true);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setFixedWidth(100);
    return edit;
}

// Writes the texts from column 0 on and stops at the shorter of texts and columns. Cells without
// an item are skipped rather than created, so the row has to be inserted with its items first.
void SetRowTexts(QTableWidget* table, int row, const QStringList& texts)
{
    for (int c = 0; c < texts.size() && c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->item(row, c))
            item->setText(texts[c]);
}

// Widens the columns whose texts do not fit (the header's widths are the
// least each column gets), so no figure is cut off.
void FitColumns(QTableWidget* table, const std::vector<int>& minimumWidths)
{
    // Sizing to the contents can also shrink columns, so the loop afterwards lifts the narrow ones
    // back: with a minimum of 80, a column that needs 60 ends at 80 and one that needs 95 stays at
    // 95.
    table->resizeColumnsToContents();
    for (int c = 0; c < table->columnCount() && c < static_cast<int>(minimumWidths.size()); ++c)
        if (table->columnWidth(c) < minimumWidths[c])
            table->setColumnWidth(c, minimumWidths[c]);
}

// Turns "20150416" into the number 20150416. An empty text, from a blank date, becomes 0.
int DateNumber(const QString& text)
{
    return text.isEmpty() ? 0 : text.toInt();
}

} // namespace

// The rows of one series as both loaders give them.
struct PanelIndex_Snowball500::SeriesRows
{
    // The three lists run in parallel: entry i of each belongs to the same row. ShowSeries counts
    // by the dates and indexes the other two with that count, so a loader must append to all three
    // together.
    QStringList dates;
    QStringList codes;
    std::vector<double> closes;
};

// The first argument is ignored. The widgets are built first, then laid out, then connected, and
// the closing reset fills in the starting values.
PanelIndex_Snowball500::PanelIndex_Snowball500(int, QWidget* parent)
    : QWidget(parent),
      marketCode(QString::fromLatin1(SnowballIndex::kMarketCode)),
      snowballCode(QString::fromLatin1(SnowballIndex::kSnowballCode))
{
    setWindowTitle(QStringLiteral("中证500指数雪球价格基准"));
    // Wide enough for the fifteen statistics columns beside the values.
    resize(1600, 800);

    comboType = new QComboBox(this);
    // The order matters: index 0 selects the index table and index 1 the securities, and the add
    // and reset slots test these positions, not the texts.
    comboType->addItems({QStringLiteral("雪球指数"), QStringLiteral("证券代码")});
    comboCode = new QComboBox(this);
    // Editable, so any code can be typed; the slots therefore read the current text and not a
    // selected item.
    comboCode->setEditable(true);
    // 80 pixels, or what a full code such as "000905.SH" needs in this font.
    comboCode->setFixedWidth(std::max(80, comboCode->fontMetrics().horizontalAdvance(QStringLiteral("000905.SH")) + 32));
    dateStart = NewDateEdit(this);
    dateEnd = NewDateEdit(this);
    buttonExportPlot = new QPushButton(QStringLiteral("导出图片"), this);
    buttonExportPlot->setStyleSheet(QStringLiteral("font-size:18px;color:red"));
    tableValues = NewTable(kValueTitles, kValueWidths, this);
    tableValues->setSelectionMode(QAbstractItemView::SingleSelection);
    tableValues->horizontalHeader()->setStretchLastSection(true);
    tableStatistics = NewTable(kStatisticsTitles, kStatisticsWidths, this);
    plot = new TradingdayPlot;
    plot->setParent(this);
    plot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    buttonAdd = new QPushButton(QStringLiteral("增加"), this);
    buttonReset = new QPushButton(QStringLiteral("重置"), this);
    auto* buttonAbout = new QPushButton(QStringLiteral("*"), this);
    buttonAbout->setMaximumWidth(30);
    auto* buttonExportTable = new QPushButton(QStringLiteral("导出净值"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("数据:"), this));
    top->addWidget(comboType);
    top->addWidget(comboCode);
    top->addWidget(new QLabel(QStringLiteral("开始日期:"), this));
    top->addWidget(dateStart);
    top->addWidget(new QLabel(QStringLiteral("结束日期:"), this));
    top->addWidget(dateEnd);
    top->addWidget(buttonAdd);
    top->addWidget(buttonReset);
    top->addWidget(buttonAbout);
    top->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(buttonExportTable);
    top->addWidget(buttonExportPlot);

    auto* grid = new QGridLayout;
    // The value table spans both grid rows on the left, with the plot above the statistics on the
    // right.
    grid->addWidget(tableValues, 0, 0, 2, 1);
    grid->addWidget(plot, 0, 1);
    grid->addWidget(tableStatistics, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);

    connect(buttonAdd, &QPushButton::clicked, this, &PanelIndex_Snowball500::on_pushButton_add_from_database_clicked);
    connect(buttonReset, &QPushButton::clicked, this, &PanelIndex_Snowball500::on_pushButton_reset_clicked);
    connect(buttonExportPlot, &QPushButton::clicked, this, &PanelIndex_Snowball500::on_pushButton_export_plot_clicked);
    connect(buttonExportTable, &QPushButton::clicked, this,
            &PanelIndex_Snowball500::on_pushButton_export_table_clicked);
    // Connected after the items were added. Adding the first item to an empty box changes its
    // index from -1 to 0, and a connection made earlier would run the reset before the date edits
    // and tables exist.
    connect(comboType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelIndex_Snowball500::on_combo_type_changed);
    connect(tableValues, &QTableWidget::cellDoubleClicked, this,
            &PanelIndex_Snowball500::on_tableWidget_cellDoubleClicked);
    connect(buttonAbout, &QPushButton::clicked, this, &PanelIndex_Snowball500::on_pushButton_about_clicked);

    dateStart->setDate(kFirstDay);
    dateEnd->setDate(GetLatestTradingDate());
    // Needs the code box, both date edits and the value table to exist. It puts in the default
    // code and may replace the end date set just above.
    on_pushButton_reset_clicked();
}

PanelIndex_Snowball500::~PanelIndex_Snowball500() = default;

// Refuses a blank code before any query is made; surrounding spaces are dropped, so a code of
// spaces alone counts as blank.
void PanelIndex_Snowball500::on_pushButton_add_from_database_clicked()
{
    const QString code = comboCode->currentText().trimmed();
    if (code.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("警告："), QStringLiteral("请先填写品种或标的代码！"));
        return;
    }
    if (comboType->currentIndex() == 0)
        AddIndexSeries(code);
    else
        AddSecuritySeries(code);
}

// Loads from the index table. A failed read and an empty result get different messages, and
// nothing on the panel changes until every check has passed.
void PanelIndex_Snowball500::AddIndexSeries(const QString& code)
{
    const QString start = DateText(dateStart);
    const QString end = DateText(dateEnd);
    const QString table = QString::fromLatin1(SnowballIndex::kIndexTable);
    std::vector<IndexQuoteRow> rows;
    if (!LoadIndexQuotes(SeriesSelectSql(table, code, start, end), rows)) {
        ReadFailed(code);
        return;
    }
    // Has to come before the check of the first close, since front() on an empty vector is
    // undefined.
    if (rows.empty()) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("不存在的品种或标的代码，或时间段'%1'-'%2'内没有数据.").arg(start, end));
        return;
    }
    if (!IsNonZero(rows.front().Close)) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("首日行情收盘价为0."));
        return;
    }
    SeriesRows series;
    for (const IndexQuoteRow& row : rows) {
        series.dates << row.Date;
        series.codes << row.SecuCode;
        series.closes.push_back(row.Close);
    }
    ShowSeries(table, code, series);
}

// The counterpart of AddIndexSeries for the daily quote table, with another row type and the same
// order of checks.
void PanelIndex_Snowball500::AddSecuritySeries(const QString& code)
{
    const QString start = DateText(dateStart);
    const QString end = DateText(dateEnd);
    const QString table = QString::fromLatin1(SnowballIndex::kQuoteTable);
    DailyQuoteTable rows;
    if (!rows.Query(SeriesSelectSql(table, code, start, end))) {
        ReadFailed(code);
        return;
    }
    if (rows.empty()) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("不存在的品种或标的代码，或时间段'%1'-'%2'内没有数据.").arg(start, end));
        return;
    }
    // A threshold instead of a test for exact zero: a first close of 0.00005, or a negative one,
    // is refused as well. Later rows are not checked.
    if (rows.front().Close < 0.0001) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("首日行情收盘价为0."));
        return;
    }
    SeriesRows series;
    for (const DailyQuoteRow& row : rows) {
        series.dates << row.Date;
        series.codes << row.SecuCode;
        series.closes.push_back(row.Close);
    }
    ShowSeries(table, code, series);
}

void PanelIndex_Snowball500::ReadFailed(const QString& code)
{
    // Not "no data": the series may well be stored.
    Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("%1的行情读取失败，请稍后重试.").arg(code));
}

// Replaces the values on show, then adds one curve and asks for one statistics row. The caller
// must have made sure that there are rows.
void PanelIndex_Snowball500::ShowSeries(const QString& table, const QString& code, const SeriesRows& rows)
{
    // Newest day on top.
    tableValues->setRowCount(0);
    // Each row goes in at position 0 and pushes the earlier ones down, so the rows must come
    // oldest first for the newest to end on top. Values keep six significant digits: 5234.567
    // shows as 5234.57.
    for (int i = 0; i < rows.dates.size(); ++i) {
        InsertTableRow(tableValues, 0, Qt::AlignRight);
        SetRowTexts(tableValues, 0, {rows.dates[i], rows.codes[i], QString::number(rows.closes[i], 'g', 6)});
    }
    FitColumns(tableValues, kValueWidths);

    std::vector<double> xs, ys;
    IndexCurvePoints(rows.dates, rows.closes, GetCalendar(), xs, ys);
    // Counted before the new curve is added, so each further curve moves on to the next colour
    // index.
    const unsigned colourIndex = static_cast<unsigned>(plot->Curves().size());
    const int curve =
        plot->AddCurve((QStringLiteral("行情_") + code).toStdString(), GetSeriesColor(colourIndex), Qt::SolidLine);
    plot->SetCurveSamples(curve, xs.data(), ys.data(), static_cast<int>(xs.size()));
    plot->replot();

    // The statistics use the dates asked for, not the first and last day found in the rows; a
    // blank date goes in as 0.
    AddStatisticsRow(table, code, DateNumber(DateText(dateStart)), DateNumber(DateText(dateEnd)),
                     SnowballIndex::kRiskFree);
}

// Computes from the stored table, not from the rows on screen. On failure a message appears and no
// row is added, yet the curve is already drawn, so statistics rows and curves need not match one
// to one.
void PanelIndex_Snowball500::AddStatisticsRow(const QString& table, const QString& code, int start, int end,
                                              double riskFree)
{
    IndexStatistics stats;
    const StatisticsStatus status = ComputeIndexStatistics(table, code, start, end, riskFree, stats);
    if (status != StatisticsStatus::Ok) {
        Dialogs::Critical(this, QStringLiteral("错误："), StatisticsStatusText(status));
        return;
    }
    // The row count before the insert is the index of the new last row, which keeps the rows in
    // the order they were added.
    const int row = tableStatistics->rowCount();
    InsertTableRow(tableStatistics, row, Qt::AlignRight);
    SetRowTexts(tableStatistics, row, StatisticsRowTexts(start, end, stats));
    FitColumns(tableStatistics, kStatisticsWidths);
}

// Index 1 clears the code, so the user has to type one before adding; otherwise the default
// snowball code returns. Also run by the constructor and on each change of type.
void PanelIndex_Snowball500::on_pushButton_reset_clicked()
{
    if (comboType->currentIndex() == 1)
        comboCode->setEditText(QString());
    else
        comboCode->setEditText(snowballCode);
    const QString last = LastCommonQuoteDate();
    dateStart->setDate(kFirstDay);
    const QDate lastDay = QDate::fromString(last, QStringLiteral("yyyyMMdd"));
    // Falls back to the latest trading date when the last common quote date is empty or does not
    // parse as yyyyMMdd.
    dateEnd->setDate(!last.isEmpty() && lastDay.isValid() ? lastDay : GetLatestTradingDate());
    tableValues->setRowCount(0);
}

void PanelIndex_Snowball500::on_combo_type_changed(int)
{
    on_pushButton_reset_clicked();
}

void PanelIndex_Snowball500::on_pushButton_export_table_clicked()
{
    // A bare file name, so the message below resolves it against the working directory to tell the
    // user where the file is.
    const QString file = QString::fromLatin1(kExportName) + QStringLiteral(".csv");
    if (!ExportTableToFile(tableValues, file))
        return;
    Dialogs::Information(this, QString(),
                         QStringLiteral("已导出表中数据至%1").arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
}

void PanelIndex_Snowball500::on_pushButton_export_plot_clicked()
{
    QString path = Dialogs::GetSaveFileName(this, QStringLiteral("导出图片"), QString::fromLatin1(kExportName),
                                            PlotFileExport::Filter());
    // An empty path means that no file was chosen, so the slot ends without a message.
    if (path.isEmpty())
        return;
    // Done before writing, so that the file written and the path in both messages carry the same
    // suffix.
    path = PlotFileExport::WithFormatSuffix(path);
    QString error;
    if (!PlotFileExport::Write(plot, path, QSizeF(kExportWidthMM, kExportHeightMM), kExportDpi, &error)) {
        Dialogs::Critical(this, QStringLiteral("错误："),
                          QStringLiteral("导出图片失败：%1\n%2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    Dialogs::Information(this, QStringLiteral("提示："),
                         QStringLiteral("已导出图片至：") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void PanelIndex_Snowball500::on_tableWidget_cellDoubleClicked(int row, int)
{
    if (row < 0)
        return;
    if (QTableWidgetItem* item = tableValues->item(row, 0))
        comboCode->setEditText(item->text());
    dateStart->setNullable(true);
    dateEnd->setNullable(true);
}

void PanelIndex_Snowball500::on_pushButton_about_clicked()
{
    auto* about = new DialogSnowballAbout;
    Dialogs::Exec(about);
    // The dialog has no parent to delete it, so it is freed here once Exec returns.
    delete about;
}

// Builds its content only when the picture loads. Otherwise it reports the failure and returns
// before the labels and the layout are made.
DialogSnowballAbout::DialogSnowballAbout() : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("关于雪球指数"));
    setFixedSize(280, 350);

    const QString path = PathInRootDir(QStringLiteral("qrcode_snowball_index.jpg"));
    if (!QFileInfo::exists(path))
        LOG_WARN("NOT found snowballl 500 bg: %s", path.toUtf8().constData());
    QPixmap picture;
    if (!picture.load(path)) {
        Dialogs::Information(nullptr, QStringLiteral("打开图像失败"), QStringLiteral("打开图像失败!"));
        return;
    }
    pictureLoaded = true;
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("picture"));
    // Fits the picture inside 260 by 300 with its proportions kept, so a 520 by 520 image becomes
    // 260 by 260; the fixed dialog height leaves room for the link below.
    image->setPixmap(picture.scaled(260, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setAlignment(Qt::AlignCenter);
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("link"));
    link->setText(QStringLiteral("<a style='text-decoration: underline; color: #0000ff;'; href='%1'>指数编制说明</a>")
                      .arg(QuoteSettings::AboutLink().toHtmlEscaped()));
    link->setOpenExternalLinks(true);
    link->setStyleSheet(QStringLiteral("color:gray;hover{background-color:white; color:lighblue;};"));
    link->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(image);
    layout->addWidget(link);
}

DialogSnowballAbout::~DialogSnowballAbout() = default;
