/*
 * Shows one calendar's year and writes changes to it. The constructor builds the controls and
 * wires the buttons to slots; each slot reads the calendar name and year afresh from the two
 * combos, checks what it needs, hands the work to free functions such as LoadHolidays or
 * DeleteCalendarYear, and reports by message box. A query fills the trading days and the summary,
 * then runs the holiday query. The loaded holidays live in a vector, with a hash from date text to
 * position in it; the buttons in the holiday rows find their record through that hash, so table,
 * vector and hash have to be changed together.
 */
#include "refdata_ui/PanelTradeCalendar_1Y.h"

#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "refdata_ui/CalendarYearOps.h"
#include "refdata_ui/RefDataWidgets.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

using namespace RefUi;

namespace {
// The labels are narrow UTF-8 literals, so they have to pass through fromUtf8. The button has no
// parent until its layout gives it one.
QPushButton* Button(const char* text)
{
    return new QPushButton(QString::fromUtf8(text));
}

int Today()
{
    return GetToday();
}
} // namespace

// Loads no days: the trading day and holiday tables stay empty until a query slot runs.
PanelTradeCalendar_1Y::PanelTradeCalendar_1Y()
{
    setWindowTitle(QStringLiteral("年度日历查看"));
    // Installed on the panel at once. Widgets and sub-layouts created below without a parent come
    // under the panel when their layout is added to this one, and Qt then deletes them with it; a
    // widget left out of the layouts would need a parent of its own.
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    CreateCalendarCombo(&calendarBox, nullptr);
    // With two or more entries the second one is preselected; with fewer, the combo keeps the
    // selection it came with.
    if (calendarBox->count() > 1)
        calendarBox->setCurrentIndex(1);
    yearBox = CreateCalendarYearCombo(nullptr);
    // A year outside the list can be typed, so the text may be anything and is parsed before it is
    // used as a number.
    yearBox->setEditable(true);
    yearBox->setMinimumWidth(100);
    // The date is an integer with the year in front of four digits for month and day: 20250314 /
    // 10000 gives 2025.
    yearBox->setEditText(QString::number(Today() / 10000));
    auto* query = Button("查询");
    top->addWidget(new QLabel(QStringLiteral("日历名称")));
    top->addWidget(calendarBox);
    top->addWidget(new QLabel(QStringLiteral("年份")));
    top->addWidget(yearBox);
    top->addWidget(query);
    top->addStretch();
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("年份信息")));
    summaryTable = new QTableWidget(5, 2);
    summaryTable->horizontalHeader()->hide();
    summaryTable->verticalHeader()->hide();
    summaryTable->setColumnWidth(0, 80);
    summaryTable->setColumnWidth(1, 100);
    // The row order is shared with values[] in on_pushButton_query_clicked, which fills column 1
    // by the same index. A row added here needs its value at the same place there, and both loops
    // and the table size raised from 5.
    const char* names[] = {"日历名称", "年份", "自然日", "交易日", "非交易日"};
    for (int i = 0; i < 5; ++i) {
        summaryTable->setItem(i, 0, new QTableWidgetItem(QString::fromUtf8(names[i])));
        summaryTable->setItem(i, 1, new QTableWidgetItem(QString()));
    }
    left->addWidget(summaryTable);
    grid->addLayout(left, 0, 0);

    auto* box = new QGridLayout;
    auto* title = new QLabel(QStringLiteral("假期管理"));
    title->setAlignment(Qt::AlignCenter);
    title->setMargin(8);
    title->setStyleSheet(QStringLiteral("QLabel { background-color : grey; color : white; }"));
    auto* deleteYear = Button("删除本年日历");
    auto* addDefault = Button("添加缺省交易日");
    auto* addSolar = Button("添加阳历假期");
    addSolar->setToolTip(QStringLiteral("一键添加阳历假期：元旦、五一、十一"));
    holidayDate = new QDateEdit(GetTodayDate());
    holidayDate->setCalendarPopup(true);
    holidayDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    remarkEdit = new QLineEdit;
    auto* addHoliday = Button("添加公众假期");
    auto* queryHoliday = Button("查询假期");
    holidayTable = new QTableWidget;
    std::vector<HeaderColumn> hcols;
    // Column positions are used as plain numbers elsewhere: AddHolidayRow writes date, remark and
    // buttons to 0, 1 and 2, and the modify and delete slots read the date back from column 0.
    AppendHeaderColumn(hcols, HeaderColumn{QStringLiteral("公众假期"), -1, 80});
    AppendHeaderColumn(hcols, HeaderColumn{QStringLiteral("备注"), -1, 60});
    AppendHeaderColumn(hcols, HeaderColumn{QStringLiteral("操作"), -1, 110});
    SetTableHeader(holidayTable, hcols);
    holidayTable->setMinimumWidth(300);
    // Remarks are not edited in the cells; a change takes its text from remarkEdit.
    holidayTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    box->addWidget(title, 0, 0, 1, 2);
    box->addWidget(deleteYear, 0, 2);
    box->addWidget(addDefault, 1, 0);
    box->addWidget(addSolar, 1, 1);
    box->addWidget(new QLabel(QStringLiteral("公众假期")), 2, 0);
    box->addWidget(holidayDate, 2, 1, 1, 2);
    box->addWidget(new QLabel(QStringLiteral("备注")), 3, 0);
    box->addWidget(remarkEdit, 3, 1, 1, 2);
    box->addWidget(addHoliday, 4, 0);
    box->addWidget(queryHoliday, 4, 1);
    box->addWidget(holidayTable, 5, 0, 1, 4);
    grid->addLayout(box, 0, 1);

    auto* tabs = new QTabWidget;
    tradingDayTable = new QTableWidget;
    std::vector<HeaderColumn> tcols;
    AppendHeaderColumn(tcols, HeaderColumn{QStringLiteral("交易日"), -1, 120});
    SetTableHeader(tradingDayTable, tcols);
    tradingDayTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabs->addTab(tradingDayTable, QStringLiteral("交易日"));
    grid->addWidget(tabs, 0, 2);
    layout->addLayout(grid);

    auto* exportGrid = new QGridLayout;
    exportGrid->addWidget(new QLabel(QStringLiteral("导出")), 0, 0);
    exportStart = new QDateEdit(QDate(2000, 1, 1));
    exportEnd = new QDateEdit(GetTodayDate());
    exportStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    exportEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    exportItem = new QComboBox;
    // The order matters: the export slot treats index 1 as trading days and index 0 as holidays.
    exportItem->addItems({QStringLiteral("假日"), QStringLiteral("交易日")});
    auto* exportButton = Button("导出为csv文件");
    auto* importButton = Button("从csv加载公众假期文件");
    exportGrid->addWidget(new QLabel(QStringLiteral("日期")), 1, 0);
    exportGrid->addWidget(exportStart, 1, 1);
    exportGrid->addWidget(new QLabel(QStringLiteral("-")), 1, 2);
    exportGrid->addWidget(exportEnd, 1, 3);
    exportGrid->addItem(new QSpacerItem(30, 10), 1, 4);
    exportGrid->addWidget(new QLabel(QStringLiteral("导出项")), 1, 5);
    exportGrid->addWidget(exportItem, 1, 6);
    exportGrid->addWidget(exportButton, 1, 7);
    exportGrid->addWidget(importButton, 1, 8);
    // Columns 0 to 8 hold the controls, so the empty column 9 takes the spare width and keeps them
    // to the left.
    exportGrid->setColumnStretch(9, 1);
    layout->addLayout(exportGrid);

    // The slots are wired by hand despite their on_..._clicked names, so a new button needs its
    // own connect here.
    connect(query, &QPushButton::clicked, this, &PanelTradeCalendar_1Y::on_pushButton_query_clicked);
    connect(exportButton, &QPushButton::clicked, this, &PanelTradeCalendar_1Y::on_pushButton_export_file_clicked);
    connect(importButton, &QPushButton::clicked, this,
            &PanelTradeCalendar_1Y::on_pushButton_import_holiday_file_clicked);
    connect(queryHoliday, &QPushButton::clicked, this, &PanelTradeCalendar_1Y::on_button_query_holiday_clicked);
    connect(addHoliday, &QPushButton::clicked, this, &PanelTradeCalendar_1Y::on_button_add_holiday_clicked);
    connect(addSolar, &QPushButton::clicked, this, &PanelTradeCalendar_1Y::on_button_add_solar_clicked);
    connect(addDefault, &QPushButton::clicked, this, &PanelTradeCalendar_1Y::on_button_add_tradeday_1Y_clicked);
    connect(deleteYear, &QPushButton::clicked, this, &PanelTradeCalendar_1Y::on_button_delete_tradeday_1Y_clicked);
    resize(800, 600);
}

// Trimmed, so a name of blanks counts as empty in the checks of the slots.
QString PanelTradeCalendar_1Y::CalendarName() const
{
    return calendarBox->currentText().trimmed();
}

// The raw text, which may be empty or not a number. Writes for a whole year go through CheckYear
// to get an int.
QString PanelTradeCalendar_1Y::YearText() const
{
    return yearBox->currentText().trimmed();
}

// An empty year and a malformed one get different boxes. The caller may use year only after true,
// and need not report a failure again.
bool PanelTradeCalendar_1Y::CheckYear(int& year)
{
    if (YearText().isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“年份”不能为空"));
        return false;
    }
    if (!ParseCalendarYear(YearText(), year)) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“年份”应为四位数字"));
        return false;
    }
    return true;
}

// Returns without a box when the name or year is empty, unlike the write slots. The days are read
// completely before the table is cleared, so a failed read costs nothing that is on screen.
void PanelTradeCalendar_1Y::on_pushButton_query_clicked()
{
    const QString name = CalendarName();
    const QString yearText = YearText();
    if (name.isEmpty() || yearText.isEmpty())
        return;
    int year = 0;
    if (!ParseCalendarYear(yearText, year)) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“年份”应为四位数字"));
        return;
    }
    bool whole = false;
    const TradeCalendarTable days = LoadYearTradingDays(name, yearText, &whole);
    if (!whole) {
        // Not a year without trading days: the days and the counts shown stay.
        Dialogs::Warning(this, windowTitle(), QStringLiteral("读取失败"));
        return;
    }
    tradingDayTable->clearContents();
    tradingDayTable->setRowCount(0);
    for (const TradeCalendarRow& day : days) {
        const int r = tradingDayTable->rowCount();
        InsertTableRow(tradingDayTable, r, Qt::AlignLeft);
        SetCellText(tradingDayTable, r, 0, day.Date);
    }
    // The number of rows loaded is the count of trading days, so the summary agrees with the table
    // beside it.
    const YearSummary s = SummariseYear(year, static_cast<int>(days.size()));
    const QString values[] = {name, yearText, QString::number(s.naturalDays), QString::number(s.tradingDays),
                              QString::number(s.nonTradingDays)};
    for (int i = 0; i < 5; ++i)
        SetCellText(summaryTable, i, 1, values[i]);
    // Reloads the holidays too, so that they follow the calendar and year just queried.
    on_button_query_holiday_clicked();
}

// Also called directly after a query and after the solar holidays are written, so it must not rely
// on sender().
void PanelTradeCalendar_1Y::on_button_query_holiday_clicked()
{
    const QString name = CalendarName();
    if (name.isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“日历名称”不能为空"));
        return;
    }
    bool whole = false;
    TradeCalendarTable read = LoadHolidays(name, YearText(), &whole);
    if (!whole) {
        // The holidays shown stay with the rows they were read from.
        Dialogs::Warning(this, windowTitle(), QStringLiteral("读取失败"));
        return;
    }
    // The vector is replaced only after a whole read, and FillHolidayTable has to follow at once,
    // because the old hash holds positions in the old vector.
    holidays = std::move(read);
    FillHolidayTable();
}

// Rebuilds table and hash from holidays. Row and position agree only right after this call, since
// deleting a row shifts the ones below it; later lookups therefore go by date. If a date occurred
// twice, the hash would keep the later position.
void PanelTradeCalendar_1Y::FillHolidayTable()
{
    holidayTable->clearContents();
    holidayTable->setRowCount(0);
    holidayIndex.clear();
    for (int i = 0; i < static_cast<int>(holidays.size()); ++i) {
        AddHolidayRow(holidays[i]);
        holidayIndex.insert(holidays[i].Date, i);
    }
}

// Appends at the end of the table and leaves the hash to FillHolidayTable.
void PanelTradeCalendar_1Y::AddHolidayRow(const TradeCalendarRow& row)
{
    const int r = holidayTable->rowCount();
    InsertTableRow(holidayTable, r, Qt::AlignRight);
    holidayTable->setRowHeight(r, 40);
    SetCellText(holidayTable, r, 0, row.Date);
    SetCellText(holidayTable, r, 1, row.Remark);
    // SLOT() turns the names into strings that Qt resolves at run time. They must match the header
    // letter for letter, "cliecked" included; a rename in one place would still compile but leave
    // the buttons without effect.
    PutModifyDeleteCell(holidayTable, r, 2, this, SLOT(on_cell_pb_modify_cliecked()),
                        SLOT(on_cell_pb_delete_cliecked()));
}

void PanelTradeCalendar_1Y::on_button_add_holiday_clicked()
{
    const QString name = CalendarName();
    if (name.isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“日历名称”不能为空"));
        return;
    }
    if (holidayDate->text().isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“公众假期”不能为空"));
        return;
    }
    const QString remark = remarkEdit->text().trimmed();
    if (remark.isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“备注”不能为空"));
        return;
    }
    // The date goes out without the dashes of the display format: 2025-05-01 on screen is passed
    // as 20250501.
    if (AddHoliday(name, holidayDate->date().toString(QStringLiteral("yyyyMMdd")), remark))
        Dialogs::Information(this, windowTitle(), QStringLiteral("新增“公众假期”成功"));
    else
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“创建公众假期”失败"));
}

void PanelTradeCalendar_1Y::on_button_add_tradeday_1Y_clicked()
{
    if (CalendarName().isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“日历名称”不能为空"));
        return;
    }
    GenerateDefaultTradeDays();
}

// Serves the add button and also runs after a holiday is deleted. It takes the name and year from
// the combos at the moment of the call.
void PanelTradeCalendar_1Y::GenerateDefaultTradeDays()
{
    int year = 0;
    if (!CheckYear(year))
        return;
    // The :: is needed: without it the lookup stops at this member function, which takes no
    // arguments, and the call does not compile.
    switch (::GenerateDefaultTradeDays(CalendarName(), year)) {
    case CalendarWrite::Ok:
        Dialogs::Information(this, windowTitle(), QStringLiteral("新增“缺省交易日”成功"));
        break;
    case CalendarWrite::UnknownCalendar:
        Dialogs::Critical(this, windowTitle(), QStringLiteral("不存在的交易日历"));
        break;
    case CalendarWrite::Failed:
        break;
    }
}

void PanelTradeCalendar_1Y::on_button_add_solar_clicked()
{
    if (CalendarName().isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“日历名称”不能为空"));
        return;
    }
    int year = 0;
    if (!CheckYear(year))
        return;
    WriteSolarHolidays(CalendarName(), year);
    // Reading the holidays back shows what is stored after the write; there is no success box
    // here.
    on_button_query_holiday_clicked();
}

void PanelTradeCalendar_1Y::on_button_delete_tradeday_1Y_clicked()
{
    const QString name = CalendarName();
    if (name.isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“日历名称”不能为空"));
        return;
    }
    // Without a year the delete would take every day of the calendar.
    int year = 0;
    if (!CheckYear(year))
        return;
    // No is the default button, so a stray Enter does not delete the year.
    if (Dialogs::Question(this, QStringLiteral("提示:"),
                          QStringLiteral("是否删除交易日历列表“") + name + QStringLiteral("”的") + YearText() +
                              QStringLiteral("年份的交易日历"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No)
        return;
    // Error codes arrive as text and are compared as strings; 1451 is the one answered with the
    // "in use" box.
    QString err;
    if (DeleteCalendarYear(name, year, &err)) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("删除“交易日历”成功"));
        // Table, vector and hash are emptied together, so no row button or date is left pointing
        // at a deleted holiday.
        holidayTable->clearContents();
        holidayTable->setRowCount(0);
        holidays.clear();
        holidayIndex.clear();
    } else if (err == QLatin1String("1451")) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("该交易日历正被使用，不能删除！"));
    }
}

// sender() is valid only while a slot runs in answer to a signal, so call this only from the cell
// button slots. A negative result means that no row was found, and the slots then do nothing.
int PanelTradeCalendar_1Y::RowOfClickedCellButton()
{
    return RowOfCellButton(holidayTable, sender(), this);
}

void PanelTradeCalendar_1Y::on_cell_pb_modify_cliecked()
{
    const int r = RowOfClickedCellButton();
    if (r < 0)
        return;
    // The date in the row is the key, because the row number may differ from the position in
    // holidays after a delete.
    const auto it = holidayIndex.constFind(CellText(holidayTable, r, 0));
    if (it == holidayIndex.constEnd()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("修改公众假期内存异常"));
        return;
    }
    const QString remark = remarkEdit->text().trimmed();
    if (remark.isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("请输入公众假期的备注"));
        return;
    }
    // A copy, so the question and the update work on the same record even if holidays changes
    // while the box is open.
    const TradeCalendarRow row = holidays[it.value()];
    if (Dialogs::Question(this, QStringLiteral("提示:"),
                          QStringLiteral("是否修改交易日历“") + row.CalendarName + QStringLiteral("”的公众假期") +
                              row.Date,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No)
        return;
    if (UpdateHolidayRemark(row, remark))
        Dialogs::Information(this, windowTitle(), QStringLiteral("修改“公众假期”成功"));
}

void PanelTradeCalendar_1Y::on_cell_pb_delete_cliecked()
{
    const int r = RowOfClickedCellButton();
    if (r < 0)
        return;
    const QString date = CellText(holidayTable, r, 0);
    const auto it = holidayIndex.constFind(date);
    if (it == holidayIndex.constEnd()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("删除公众假期内存异常"));
        return;
    }
    const TradeCalendarRow row = holidays[it.value()];
    if (Dialogs::Question(this, QStringLiteral("提示:"),
                          QStringLiteral("是否删除交易日历“") + row.CalendarName + QStringLiteral("”的公众假期") +
                              row.Date,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No)
        return;
    QString err;
    if (DeleteHoliday(row.CalendarName, row.Date, &err)) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("删除“公众假期”成功"));
        // The record stays in the vector on purpose of the hash: erasing it would shift the
        // positions of those behind it. With dates A, B, C at 0, 1, 2, deleting B moves C up to
        // table row 1, while the hash still leads C to holidays[2].
        holidayIndex.remove(date);
        holidayTable->removeRow(r);
        // A weekday holiday becomes a trading day again.
        GenerateDefaultTradeDays();
    } else if (err == QLatin1String("1451")) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("该公众假期正被使用，不能删除！"));
    }
}

void PanelTradeCalendar_1Y::on_pushButton_export_file_clicked()
{
    const QString name = CalendarName();
    if (name.isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("请选择一个日历名称"));
        return;
    }
    const QString start = exportStart->date().toString(QStringLiteral("yyyyMMdd"));
    const QString end = exportEnd->date().toString(QStringLiteral("yyyyMMdd"));
    if (Dialogs::Question(this, QStringLiteral("导出交易日历"),
                          QStringLiteral("是否导出'") + name + QStringLiteral("'") + start + QStringLiteral("~") +
                              end + QStringLiteral("的交易日历？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString path =
        Dialogs::GetSaveFileName(this, QStringLiteral("交易日历保存为"), QString(), tr("csv files (*.csv)"));
    if (path.isEmpty())
        return;
    // The result is a count or a marker: 0 means no records in the range, kCalendarUnread a failed
    // read, and another value ends without a box.
    const int written = ExportCalendarDays(name, start, end, exportItem->currentIndex() == 1, path);
    if (written == 0)
        Dialogs::Warning(this, windowTitle(), QStringLiteral("查询交易日历无记录"));
    else if (written == kCalendarUnread)
        Dialogs::Warning(this, windowTitle(), QStringLiteral("读取失败"));
}

void PanelTradeCalendar_1Y::on_pushButton_import_holiday_file_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开公众假期文件"), QDir::currentPath(),
                                                  tr("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    // Only the path is passed on, so the calendar and year chosen in the panel have no influence
    // on the import.
    const HolidayImport result = ImportHolidayFile(path);
    if (!result.readable) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("加载公众假期文件失败，请检查文件格式"));
        return;
    }
    if (result.aborted) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("加载公众假期文件失败，请检查数据库连接"));
        return;
    }
    // arg() fills the lowest numbered marker first, so the calls must keep the order total,
    // succeeded, failed: 10, 8 and 2 read as 10 loaded, 8 succeeded, 2 failed.
    Dialogs::Information(this, QStringLiteral("提示:"),
                         QStringLiteral("共加载%1条公众假期数据，成功%2条, 失败%3条")
                             .arg(result.records)
                             .arg(result.succeeded)
                             .arg(result.failed));
}
