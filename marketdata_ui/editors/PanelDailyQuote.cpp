/*
 * Runs a paged list of daily quotes that can be filled by a database query, from the latest live
 * quotes or from a loaded clearing file. The rows live in records, and index maps a code and date
 * to a position there; it is filled as rows are drawn and must be cleared whenever records is
 * replaced. A click on a row button goes from the grid row through the index to the record, then
 * to the editor or the delete. listIsQuery remembers whether the list came from a query and may be
 * read again. File import and upload both write through ReplaceDailyQuote, row by row.
 */
#include "marketdata_ui/editors/PanelDailyQuote.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/SqlHelpers.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "marketdata_ui/editors/PanelInfoQoute.h"
#include "stores/DailyQuoteStore.h"
#include "stores/ScheduleOnCalendar.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"
#include "ui/widgets/WindowFit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// The last of the 15 columns set up in BuildUi. WriteCells and the upload address the other
// columns by plain numbers, so a change in the column order has to reach all of them.
constexpr int kButtonColumn = 14;

// Local time on a 24-hour clock; it stamps the rows that file import and upload write.
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

INSTRUMENT InstrumentOf(const QString& code)
{
    // The Latin-1 buffer lives until the end of this statement, so the pointer into it is valid
    // only during the call.
    return GetInstrumentId(code.toLatin1().constData());
}

// Picks the box by the step at which the write stopped. With insertBox false a failed insert shows
// no box: the upload passes false and leaves such rows to its closing count. A failed delete and
// an unknown outcome are reported either way.
void ShowWriteFailure(const DailyQuoteWrite& write, QWidget* parent, bool insertBox)
{
    if (write.step == DailyQuoteWrite::DeleteFailed)
        Dialogs::Critical(parent, QStringLiteral("未能正确删除数据"),
                          QStringLiteral("错误代码：") + write.errCode + QLatin1Char('\n') + write.statement);
    else if (write.step == DailyQuoteWrite::InsertFailed && insertBox)
        Dialogs::Critical(parent, QStringLiteral("未能正确插入数据库"),
                          QStringLiteral("错误代码：") + write.errCode + QLatin1Char('\n') + write.statement);
    else if (write.step == DailyQuoteWrite::Unknown)
        ShowOutcomeUnknownNotice(write.statement, parent);
}

// True only if the statement ran without error. A database error has already been shown when this
// returns false, but a missing database only reaches the console, so a false result does not mean
// that the user saw a box.
bool RunRowStatement(const QString& sql, QWidget* parent, const QString& failureTitle)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::printf("NO database loaded.\n");
        std::fflush(stdout);
        return false;
    }
    QString code;
    if (db->Exec(sql, &code))
        return true;
    // When the code says that the outcome is unknown, the statement may have taken effect, so it
    // is shown as a warning and not as a definite failure.
    Dialogs::Message(IsOutcomeUnknownCode(code) ? QMessageBox::Warning : QMessageBox::Critical, parent,
                     WriteFailureTitle(code, failureTitle), WriteFailureText(code, sql));
    return false;
}

// Falls back to today if no valid latest trading date is known, so the date fields start with a
// usable day.
QDate StartDate()
{
    const QDate latest = GetLatestTradingDate();
    return latest.isValid() ? latest : GetTodayDate();
}

} // namespace

bool InsertDailyQuoteRow(const DailyQuoteRow& row, QWidget* parent)
{
    return RunRowStatement(row.InsertSql(), parent, QStringLiteral("未能正确插入数据库"));
}

bool DeleteDailyQuoteRow(const DailyQuoteRow& row, QWidget* parent)
{
    return RunRowStatement(DailyQuoteDeleteSql(row), parent, QStringLiteral("未能正确删除数据"));
}

// Mode 0 offers the database query and mode 1 the clearing list; just one of their two buttons is
// visible. The mode also decides whether a loaded file goes to the database or stays in memory.
// BuildUi must run first because it creates those buttons, and without a database connection the
// opening query is skipped.
PanelDailyQuote::PanelDailyQuote(int mode)
    : mode(mode)
{
    setWindowTitle(QStringLiteral("日行情管理"));
    resize(1230, 930);
    BuildUi();
    queryButton->setVisible(mode == 0);
    clearingButton->setVisible(mode == 1);
    if (!PingDatabase())
        Dialogs::Critical(this, QStringLiteral("数据库错误:"), QStringLiteral("数据库连接已断开"));
    else if (mode == 0)
        OpenOnLatestQuotes();
}

void PanelDailyQuote::OpenOnLatestQuotes()
{
    // The newest day with quotes, not an empty list: the start day's closes
    // come in only after its close.
    const QDate day = QDate::fromString(
        LatestQuotedDay(toDate->date().toString(QStringLiteral("yyyyMMdd"))), QStringLiteral("yyyyMMdd"));
    // If no quoted day comes back, both fields keep their start date and the query runs all the
    // same, which may give an empty list.
    if (day.isValid()) {
        fromDate->setDate(day);
        toDate->setDate(day);
    }
    on_pushButton_query_data_clicked();
}

void PanelDailyQuote::BuildUi()
{
    auto* bar = new QHBoxLayout;
    // Creates, connects and adds a button in one go, so the calls below set the order in the bar.
    // The returned pointer is kept only for the two buttons that the constructor shows or hides by
    // mode.
    auto addButton = [&](const char* text, void (PanelDailyQuote::*slot)()) {
        auto* button = new QPushButton(QString::fromUtf8(text));
        connect(button, &QPushButton::clicked, this, slot);
        bar->addWidget(button);
        return button;
    };
    bar->addWidget(new QLabel(QStringLiteral("日期")));
    fromDate = new QDateEdit(StartDate());
    fromDate->setObjectName(QStringLiteral("fromDate"));
    fromDate->setCalendarPopup(true);
    fromDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bar->addWidget(fromDate);
    bar->addWidget(new QLabel(QStringLiteral("-")));
    toDate = new QDateEdit(StartDate());
    toDate->setObjectName(QStringLiteral("toDate"));
    toDate->setCalendarPopup(true);
    toDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bar->addWidget(toDate);
    bar->addWidget(new QLabel(QStringLiteral("数据来源")));
    sourceCombo = CreateDataFormatCombo(true);
    sourceCombo->setObjectName(QStringLiteral("sourceCombo"));
    bar->addWidget(sourceCombo);
    bar->addWidget(new QLabel(QStringLiteral("证券代码")));
    codeEdit = new QLineEdit;
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    codeEdit->setFixedWidth(130);
    bar->addWidget(codeEdit);
    addButton("重置条件", &PanelDailyQuote::on_pushButton_reset_data_clicked);
    queryButton = addButton("筛选", &PanelDailyQuote::on_pushButton_query_data_clicked);
    bar->addSpacerItem(new QSpacerItem(30, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    clearingButton = addButton("显示清算行情", &PanelDailyQuote::on_pushButton_show_clicked);
    addButton("从文件加载", &PanelDailyQuote::on_pushButton_load_file_clicked);
    addButton("新增日行情", &PanelDailyQuote::on_pushButton_add_data_clicked);
    addButton("当日最新行情", &PanelDailyQuote::on_pushButton_latest_clicked);
    addButton("上传行情", &PanelDailyQuote::on_pushButton_upload_clicked);
    bar->addSpacerItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));

    grid = new ExportTableWidget;
    table = grid;
    std::vector<HeaderColumn> columns;
    // The position in this list is the column number used elsewhere: 0 and 1 form the key that
    // RecordOfRow reads, 5 to 11 are the prices, 12 the update time, 13 the source and 14 the
    // buttons.
    const struct
    {
        const char* title;
        short width;
    } heads[] = {{"内部编码", 75}, {"日期", 80},    {"交易所", 75},   {"证券代码", 80}, {"证券简称", 160},
                 {"前收盘", 60},   {"开盘价", 60},  {"最高价", 60},   {"最低价", 60},   {"收盘价", 60},
                 {"前结算", 60},   {"结算价", 60},  {"更新时间", 160}, {"数据来源", 60}, {"操作", 120}};
    for (const auto& h : heads)
        AppendHeaderColumn({QString::fromUtf8(h.title), -1, h.width}, columns);
    SetTableHeader(grid, columns);
    // The hidden column holds the security code for RecordOfRow; the visible code in column 3
    // carries the same text.
    grid->setColumnHidden(0, true);
    WidenColumnsToFit(grid);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid);
    layout->addLayout(CreatePageBar());
}

void PanelDailyQuote::on_pushButton_query_data_clicked()
{
    const QString sql = DailyQuoteListSql(codeEdit->text().trimmed(), sourceCombo->currentText(),
                                          fromDate->date().toString(QStringLiteral("yyyyMMdd")),
                                          toDate->date().toString(QStringLiteral("yyyyMMdd")));
    // The query fills a local table, so a failed read leaves records, index and grid as they were.
    DailyQuoteTable loaded;
    if (!loaded.Query(sql)) {
        // Not "no quotes": the list shown stays, and the query can be asked again.
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return;
    }
    records = std::move(loaded);
    // The old positions refer to the list just replaced, so they have to go before ShowRange adds
    // the new ones.
    index.Clear();
    listIsQuery = true;
    const int n = static_cast<int>(records.size());
    SetRecordCount(n);
    // With 120 records and 50 rows per page this draws 0 to 49. With no records it asks for 0 to
    // -1, which empties the grid and draws nothing.
    ShowRange(0, std::min(n, GetRowsPerPage()) - 1);
}

// Clears the code and source filters only. The dates and the rows on screen stay until the next
// query.
void PanelDailyQuote::on_pushButton_reset_data_clicked()
{
    codeEdit->clear();
    sourceCombo->setCurrentIndex(0);
}

void PanelDailyQuote::on_pushButton_add_data_clicked()
{
    DailyQuoteRow empty;
    auto* editor = new PanelInfoQoute(&empty, 0, nullptr);
    // A new quote normally has a key that the index lacks, so ShowSavedQuote answers by running
    // the list's query again.
    connect(editor, &PanelInfoQoute::Saved, this, &PanelDailyQuote::ShowSavedQuote);
    editor->show();
}

// Draws one record as a new last row and enters its key in the index, without which the row's
// buttons could not find the record. The position must lie within records; both callers see to
// that.
void PanelDailyQuote::ShowRecord(int position)
{
    FillRow(&records[static_cast<size_t>(position)], grid->rowCount());
    index.Add(records[static_cast<size_t>(position)], position);
}

// Replaces the rows on screen by one page. The index is not cleared here: entries from pages drawn
// earlier stay correct as long as records is unchanged.
void PanelDailyQuote::ShowRange(int first, int last)
{
    grid->clearContents();
    grid->setRowCount(0);
    // Cuts the last page to what exists: asked for 100 to 149 with 120 records, it draws 100 to
    // 119.
    last = std::min({last, GetRecordCount() - 1, static_cast<int>(records.size()) - 1});
    for (int i = std::max(first, 0); i <= last; ++i)
        ShowRecord(i);
    FitColumns();
}

// Draws the whole list without paging, for the live and the clearing quotes. ShowRecord only adds
// to the index, so the caller must have cleared it after replacing records.
void PanelDailyQuote::ShowAllRows()
{
    // The footer counts what is on screen, not the last query's list.
    SetRecordCount(static_cast<int>(records.size()));
    grid->clearContents();
    grid->setRowCount(0);
    for (int i = 0; i < static_cast<int>(records.size()); ++i)
        ShowRecord(i);
    FitColumns();
}

// Runs after the cells are written, so that the widths take in the new texts.
void PanelDailyQuote::FitColumns()
{
    WidenColumnsToFit(grid);
    // The row buttons in the last column are the list's actions: the window
    // opens wide enough to show them beside every other column.
    WidenWindowForColumns(grid, ScreenRoomForWindows());
}

// Appends at the end of the grid and ignores the row it is handed. The record must point to a
// DailyQuoteRow, since the cast cannot check it.
void PanelDailyQuote::FillRow(void* record, int)
{
    const auto& quote = *static_cast<const DailyQuoteRow*>(record);
    const int row = grid->rowCount();
    InsertTableRow(grid, row, Qt::AlignRight);
    grid->setRowHeight(row, 40);

    // Both buttons sit in one container widget. GetClickedRow later recognises the row by that
    // container, the parent of the clicked button.
    auto* cell = new QWidget;
    auto* buttons = new QHBoxLayout(cell);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    auto* modify = new QPushButton(QStringLiteral("修改"));
    auto* remove = new QPushButton(QStringLiteral("删除"));
    modify->setFixedWidth(40);
    remove->setFixedWidth(40);
    buttons->addWidget(modify);
    buttons->addWidget(remove);
    connect(modify, &QPushButton::clicked, this, &PanelDailyQuote::on_cell_pb_modify_cliecked);
    connect(remove, &QPushButton::clicked, this, &PanelDailyQuote::on_cell_pb_delete_cliecked);
    grid->item(row, kButtonColumn)->setText(QString());  // the buttons cover the cell
    // The grid takes ownership of the container, so the buttons disappear with their row.
    grid->setCellWidget(row, kButtonColumn, cell);
    WriteCells(row, quote);
}

// Sets texts in existing cells only and leaves the button cell alone, so it serves a fresh row as
// well as the refresh after an edit.
void PanelDailyQuote::WriteCells(int row, const DailyQuoteRow& quote)
{
    const INSTRUMENT id = InstrumentOf(quote.SecuCode);
    const QStringList prices = DailyQuotePriceTexts(quote, GetPriceDecimals(id));
    const QString texts[] = {quote.SecuCode,
                             quote.Date,
                             FromLocal8(ExchangeNameOfMarket(static_cast<int>(MarketOfId(id)))),
                             quote.SecuCode,
                             FromLocal8(GetSecuName(id))};
    for (int c = 0; c < 5; ++c)
        grid->item(row, c)->setText(texts[c]);
    // Prices start at column 5 in the order pre-close, open, high, low, close, pre-settle, settle.
    // The upload reads them back by the same positions.
    for (int c = 0; c < prices.size(); ++c)
        grid->item(row, 5 + c)->setText(prices[c]);
    grid->item(row, 12)->setText(quote.OpDatetime);
    grid->item(row, 13)->setText(quote.Source);
}

// Finds the row at the time of the click by comparing containers. A row number stored when the
// button was made would be wrong once a row above it is deleted. It depends on sender(), so it
// works only inside a slot that a button's signal has called; otherwise it shows the notice and
// returns -1.
int PanelDailyQuote::GetClickedRow()
{
    auto* button = qobject_cast<QWidget*>(sender());
    QWidget* cell = button ? button->parentWidget() : nullptr;
    int row = -1;
    for (int r = 0; cell && r < grid->rowCount(); ++r)
        if (grid->cellWidget(r, kButtonColumn) == cell)
            row = r;
    if (row < 0 || row >= grid->rowCount()) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("您未选择有效行"));
        return -1;
    }
    return row;
}

// Turns a grid row into a position in records by the code and date in its cells; a negative result
// means that there is no such record.
int PanelDailyQuote::RecordOfRow(int row) const
{
    const QTableWidgetItem* code = grid->item(row, 0);
    const QTableWidgetItem* date = grid->item(row, 1);
    if (!code || !date)
        return -1;
    return index.Find(code->text(), date->text());
}

void PanelDailyQuote::on_cell_pb_modify_cliecked()
{
    const int row = GetClickedRow();
    if (row < 0)
        return;
    // The row number is not the position: on a page that shows records 50 to 99, row 0 belongs to
    // record 50.
    const int position = RecordOfRow(row);
    if (position < 0)
        return;
    auto* editor = new PanelInfoQoute(&records[static_cast<size_t>(position)], 1, nullptr);
    connect(editor, &PanelInfoQoute::Saved, this, &PanelDailyQuote::ShowSavedQuote);
    editor->show();
}

// Brings a saved quote into the list without a new query if its key is indexed. Since only drawn
// rows are indexed, a record on a page not yet opened counts as unknown and leads to the query
// too. A live or clearing list is left as it is in that case, because a query would replace it
// with other data.
void PanelDailyQuote::ShowSavedQuote(const DailyQuoteRow& saved)
{
    const int position = index.Find(saved.SecuCode, saved.Date);
    if (position < 0) {
        // A key the list does not hold yet: read the list again as its query does.
        if (listIsQuery)
            on_pushButton_query_data_clicked();
        return;
    }
    DailyQuoteRow& record = records[static_cast<size_t>(position)];
    const QString listedDate = record.Date;  // the key's text as the list holds it
    // The whole record is replaced, then the date gets its former text back, so the date column
    // keeps one format even if the editor writes dates differently.
    record = saved;
    record.Date = listedDate;
    // The record may belong to a page drawn earlier. Then no row matches and only records changes;
    // the new values appear when that page is drawn again.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (RecordOfRow(row) == position)
            WriteCells(row, record);
    FitColumns();
}

// Deletes one quote from the database after a confirmation that defaults to No, and takes the row
// off the screen only once the delete is known to be stored.
void PanelDailyQuote::on_cell_pb_delete_cliecked()
{
    const int row = GetClickedRow();
    if (row < 0)
        return;
    const int position = RecordOfRow(row);
    if (position < 0) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("删除行情内存异常"));
        return;
    }
    const DailyQuoteRow record = records[static_cast<size_t>(position)];
    const auto answer = Dialogs::Question(this, QStringLiteral("提示:"),
                                          QStringLiteral("是否删除'") + record.SecuName + QStringLiteral("'") +
                                              record.Date + QStringLiteral("的行情"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    DatabaseManager* db = GetDatabase();
    if (!db) {
        LOG_ERROR("NO database loaded: the quote of %s on %s is not deleted.", record.SecuCode.toUtf8().constData(),
                  record.Date.toUtf8().constData());
        Dialogs::Critical(this, windowTitle(), QStringLiteral("未连接数据库，删除“行情”失败"));
        return;
    }
    const QString what = QStringLiteral("of a daily quote delete");
    CommitResult result;
    // Only a failed delete statement fills this. If it is still empty at the end, the failure came
    // from beginning or committing the transaction, and the message takes its code from result.
    QString code;
    if (!db->Transaction())
        result = BeginFailed(*db, what);
    else if (!DeleteFromTableWhere(QStringLiteral("daily_quote"), DailyQuoteKeyWhere(record), &code))
        result = RollBackGroup(*db);
    else
        result = CommitOrRollBack(*db, what);
    if (result.Stored()) {
        Dialogs::Information(this, windowTitle(), QStringLiteral("删除“行情”成功"));
        // The record itself stays in records, because the index stores positions: erasing position
        // 3 would make the entry for 4 point at the former 5. Without its index entry the deleted
        // quote can no longer be reached through its key.
        index.Remove(record.SecuCode, record.Date);
        grid->removeRow(row);
        return;
    }
    // With an unknown outcome the row stays on screen, since the quote may or may not still be
    // stored.
    if (result.Unknown())
        Dialogs::Warning(this, windowTitle(), OutcomeUnknownText());
    else if (code == QLatin1String("1451"))
        Dialogs::Critical(this, windowTitle(), QStringLiteral("该行情正被使用，不能删除！"));
    else
        Dialogs::Critical(this, windowTitle(),
                          QStringLiteral("删除“行情”失败，错误代码：") +
                              (code.isEmpty() ? result.error.nativeErrorCode() : code));
}

void PanelDailyQuote::CollectLatestQuotes()
{
    std::vector<DailyQuoteRow> latest = LatestQuoteRows();
    // No live tick yet: the rows on screen stay rather than vanish unexplained.
    if (latest.empty()) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("尚未收到当日行情，没有最新行情可显示。"));
        return;
    }
    records = std::move(latest);
    // Marks the list as not repeatable by query, so saving a quote it lacks does not swap the live
    // rows for a database list.
    listIsQuery = false;
    grid->clearContents();
    grid->setRowCount(0);
    index.Clear();
    ShowAllRows();
}

void PanelDailyQuote::on_pushButton_latest_clicked()
{
    CollectLatestQuotes();
}

// Selects from the quotes that a file load in mode 1 left in memory, by the code typed and the
// date range, and reads nothing from the database. Unlike the live list, an empty result does
// replace the rows on screen.
void PanelDailyQuote::on_pushButton_show_clicked()
{
    const INSTRUMENT id = InstrumentOf(codeEdit->text());
    records = ClearingQuoteRows(clearingQuotes, id, DateToInt(fromDate->date()),
                                DateToInt(toDate->date()));
    listIsQuery = false;
    index.Clear();
    ShowAllRows();
}

// Reads a quote file and, depending on the mode, keeps its quotes for the clearing list or writes
// them to the database after a confirmation.
void PanelDailyQuote::on_pushButton_load_file_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开日行情文件"), QString(),
                                                  QStringLiteral("csv files (*.csv *.h5)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    const QString suffix = QFileInfo(path).suffix();
    std::vector<DailyQuote> quotes;
    int badCodes = 0;
    // The reader's return value is used as the number of lines with bad codes; a negative one is
    // raised to 0 so that it cannot lower the totals shown later.
    if (suffix == QLatin1String("csv"))
        badCodes = std::max(0, static_cast<int>(DailyQuote_CSV(path, quotes)));
    if (quotes.empty()) {
        LOG_ERROR("NOT read daily quote rightly from :%s!", path.toUtf8().constData());
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("加载日行情失败，请检查文件格式"));
        return;
    }
    // In mode 1 the quotes replace the previous clearing set and the grid stays unchanged;
    // on_pushButton_show_clicked draws them.
    if (mode == 1) {
        clearingQuotes = std::move(quotes);
        return;
    }
    // Counts only the quotes that were read. The question adds the bad codes: 95 quotes and 5 bad
    // codes are announced as 100.
    const int read = static_cast<int>(quotes.size());
    const auto answer =
        Dialogs::Question(this, QStringLiteral("提示："),
                          QStringLiteral("已经从文件加载%1条行情。\n是否插入数据库？").arg(read + badCodes),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    int loaded = 0;
    QString reason;
    // Rows are written one by one, so a failure does not stop the rest or undo earlier rows. Only
    // the last rejected code's reason is kept for the summary, while each failed write shows its
    // own box.
    for (const DailyQuote& quote : quotes) {
        const DailyQuoteRow row = FileQuoteRow(quote, suffix, Now());
        QString why;
        if (!CheckSecurityCode(row.SecuCode, why)) {
            reason = why;
            continue;
        }
        const DailyQuoteWrite write = ReplaceDailyQuote(row);
        if (write.ok())
            ++loaded;
        else
            ShowWriteFailure(write, nullptr, true);
    }
    Dialogs::Information(this, QStringLiteral("提示："), FileLoadSummary(loaded, read, badCodes, reason));
}

// Writes the rows now in the grid back to the database; with a paged list that is the current
// page, not all of records.
void PanelDailyQuote::on_pushButton_upload_clicked()
{
    int written = 0;
    QString reason;
    const int rows = grid->rowCount();
    for (int r = 0; r < rows; ++r) {
        // A cell without an item reads as empty text, so a gap in the grid does not end in a null
        // pointer.
        auto cell = [&](int c) {
            const QTableWidgetItem* item = grid->item(r, c);
            return item ? item->text() : QString();
        };
        QStringList prices;
        for (int c = 5; c <= 11; ++c)
            prices << cell(c);
        DailyQuoteRow row;
        // An indexed row starts from its full record. Its cells hold prices formatted with the
        // instrument's decimals, so WriteBackRow is given the same decimals along with the texts.
        const int position = RecordOfRow(r);
        if (position >= 0) {
            const DailyQuoteRow& record = records[static_cast<size_t>(position)];
            row = WriteBackRow(record, GetPriceDecimals(InstrumentOf(record.SecuCode)), prices, cell(13), Now());
        } else {
            // A row the index does not know: what its cells show.
            row.Date = cell(1);
            row.SecuCode = cell(3);
            row.SecuName = cell(4);
            row = WriteBackRow(row, -1, prices, cell(13), Now());
            // These follow WriteBackRow because its result replaces the whole row. Entry i comes
            // from column 5 + i, so prices[4] is column 9, the close; a text that is not a number
            // becomes 0.
            row.PreClose = prices[0].toDouble();
            row.Open = prices[1].toDouble();
            row.High = prices[2].toDouble();
            row.Low = prices[3].toDouble();
            row.Close = prices[4].toDouble();
            row.PreSettle = prices[5].toDouble();
            row.Settle = prices[6].toDouble();
        }
        QString why;
        // A rejected code skips the row without a box of its own; the last reason goes into the
        // summary.
        if (!CheckSecurityCode(row.SecuCode, why)) {
            reason = why;
            continue;
        }
        const DailyQuoteWrite write = ReplaceDailyQuote(row);
        if (write.ok())
            ++written;
        else
            ShowWriteFailure(write, this, false);
    }
    // Of 50 rows, 1 with a rejected code and 2 with failed writes give 47 written out of 50.
    Dialogs::Information(this, QStringLiteral("提示："), WriteBackSummary(written, rows, reason));
}
