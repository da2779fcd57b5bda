/*
 * Builds three paged list windows (instrument types, margins, stock options) and the dialog that
 * adds or changes one margin. A query press passes the trimmed filter text to ReadQuery, which
 * fills the page's row store; ShowQueried then sets the record count and asks for the first page,
 * and ShowRange and FillRow turn stored rows into table cells. An import takes a shorter path:
 * ImportAndList writes the imported rows straight into the table. Delete and modify go the other
 * way and read their row back from the cells, so headers, FillRow and those readers must agree on
 * column order.
 */
#include "refdata_ui/PanelLists.h"

#include "app/DatabaseManager.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "refdata_ui/RefDataWidgets.h"
#include "stores/InstrumentIds.h"
#include "stores/SecurityTexts.h"
#include "ui/widgets/ChoiceCombos.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace RefUi;

namespace {
// Turns pairs of UTF-8 title and width into header columns, in the order given. Editing is
// switched off as well, which matters because the delete and modify handlers read keys from the
// cells: the text there must stay what FillRow wrote.
void SetHeader(QTableWidget* table, const std::vector<std::pair<const char*, int>>& heads)
{
    std::vector<HeaderColumn> columns;
    for (const auto& h : heads)
        AppendHeaderColumn(columns, HeaderColumn{QString::fromUtf8(h.first), -1, static_cast<int16_t>(h.second)});
    SetTableHeader(table, columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Returns an empty path when the user cancels, after telling them so. Callers therefore only test
// for empty and leave without a second message.
QString ChooseImportFile(QWidget* parent, const QString& caption)
{
    const QString path = Dialogs::GetOpenFileName(parent, caption, QDir::currentPath(),
                                                  QObject::tr("csv files (*.csv)"));
    if (path.isEmpty())
        Dialogs::Information(parent, QString(), QStringLiteral("未选择文件!"));
    return path;
}

// Failures of an import are reported with their counts.
void ReportImport(QWidget* parent, const ListImport& result)
{
    if (result.readable && result.failed > 0)
        Dialogs::Critical(parent, QStringLiteral("请检查源文件："), result.Summary());
}

void ClearTable(QTableWidget* table)
{
    // clearContents leaves the header items in place; setting the row count to 0 then drops the
    // rows themselves.
    table->clearContents();
    table->setRowCount(0);
}

// Shows rows first..last of a store (the page bar asks for whole pages).
template <class Rows>
void ShowStoreRange(PanelPage* page, QTableWidget* table, Rows& rows, int first, int last)
{
    ClearTable(table);
    const int count = static_cast<int>(rows.size());
    // Both ends are clamped, because a whole page may reach past the last row. With 45 rows and a
    // request for 40..59 the loop stops at 44, and with an empty store it never starts.
    for (int i = std::max(first, 0); i <= std::min(last, count - 1); ++i)
        page->FillRow(&rows[i], page->AddRow());
    // Widening comes after the fill, since the widths depend on the cell texts.
    WidenColumnsToContents(table, table->columnCount() - 1);
}

// A fresh query read into `rows` whole. A failed read keeps the rows and the
// page shown and says so: an empty list would read as nothing stored.
template <class Rows>
bool ReadQuery(QWidget* page, Rows& rows, const QString& sql)
{
    // The query fills a local store first, and `rows` is replaced only after success. Reading
    // straight into `rows` would lose the old list on failure while the table still showed it.
    Rows read;
    if (!read.Query(sql)) {
        Dialogs::Warning(page, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return false;
    }
    rows = std::move(read);
    return true;
}

// The first page of a fresh query, or a box saying nothing matched (not for
// the query a window runs as it opens: the user has asked nothing yet).
template <class Rows>
void ShowQueried(PanelPage* page, const Rows& rows, bool announceEmpty = true)
{
    if (rows.empty()) {
        if (announceEmpty)
            Dialogs::Information(page, QStringLiteral("提示："), QStringLiteral("无符合条件结果"));
        // The count is set to 0 before the first page is asked for, so that the page bar no longer
        // works with the total of the previous query.
        page->SetRecordCount(0);
        page->ShowFirstPage();
        return;
    }
    const int count = static_cast<int>(rows.size());
    page->SetRecordCount(count);
    // The last index is inclusive, hence the minus one: 7 rows at 20 per page give 0..6, and 45
    // rows give 0..19.
    page->ShowRange(0, std::min(count, page->GetRowsPerPage()) - 1);
}

// Imports a chosen file and lists the rows stored from it; failures in a box.
template <class Row, class Import>
void ImportAndList(PanelPage* page, QTableWidget* table, const QString& caption, Import import)
{
    const QString path = ChooseImportFile(page, caption);
    if (path.isEmpty())
        return;
    std::vector<Row> stored;
    const ListImport result = import(path, stored);
    if (result.readable) {
        ClearTable(table);
        for (Row& row : stored) {
            const int r = table->rowCount();
            // The row is inserted before FillRow runs, because FillRow only writes cells into a
            // row that already exists.
            InsertTableRow(table, r, Qt::AlignRight);
            page->FillRow(&row, r);
        }
    }
    ReportImport(page, result);
}

// The filter bar: a code field under its label, then the buttons, then space.
QHBoxLayout* FilterBar(const QString& label, QLineEdit*& codeEdit, std::initializer_list<QWidget*> buttons)
{
    auto* bar = new QHBoxLayout;
    codeEdit = new QLineEdit;
    codeEdit->setFixedWidth(80);
    bar->addWidget(new QLabel(label));
    bar->addWidget(codeEdit);
    for (QWidget* button : buttons)
        bar->addWidget(button);
    bar->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding));
    return bar;
}
} // namespace

// ---- instrument types

PanelTypeInfo::PanelTypeInfo()
{
    setWindowTitle(QStringLiteral("品种信息"));
    auto* layout = new QVBoxLayout(this);
    exchangeBox = CreateExchangeAbbrCombo();
    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* load = new QPushButton(QStringLiteral("从文件加载"));
    load->hide();
    QHBoxLayout* bar = FilterBar(QStringLiteral("品种代码"), codeEdit, {query, load});
    // FilterBar starts with the code label, so inserting at 0 and 1 puts the exchange label and
    // box in front of it.
    bar->insertWidget(0, new QLabel(QStringLiteral("交易所")));
    bar->insertWidget(1, exchangeBox);
    layout->addLayout(bar);
    // The variable keeps the concrete type because AddDeleteRowAction and the deleteRowSignal
    // connection are used through it, while the rest of the page works with the general `table`
    // pointer.
    auto* t = new ExportTableWidget;
    AddDeleteRowAction(t);
    table = t;
    SetHeader(table, {{"内部编码", 90},   {"品种代码", 70},   {"品种简称", 90},   {"品种类型", 40},
                      {"交易所", 50},     {"合约乘数", 60},   {"交易单位", 60},   {"报价单位", 150},
                      {"价格最小变动单位", 120}, {"合约月份", 120}, {"交易时间段", 150}, {"交割类型", 60},
                      {"交割地点", 60},   {"交割等级", 50},   {"最小交割单位", 60}, {"有无夜盘", 40},
                      {"场内交易", 40}});
    layout->addWidget(table);
    layout->addLayout(CreatePageBar());
    connect(t, &TableWidget_Popmenu::deleteRowSignal, this, &PanelTypeInfo::on_delete_row_clicked);
    connect(query, &QPushButton::clicked, this, &PanelTypeInfo::on_pushButton_query_clicked);
    connect(load, &QPushButton::clicked, this, &PanelTypeInfo::on_pushButton_load_file_clicked);
    resize(1024, 768);
    Query(false);
}

void PanelTypeInfo::on_pushButton_query_clicked()
{
    Query(true);
}

void PanelTypeInfo::Query(bool announceEmpty)
{
    // A failed read skips ShowQueried, so the page bar and the table stay with the previous
    // result.
    if (ReadQuery(this, rows, InfoTypeQuerySql(exchangeBox->currentText().trimmed(), codeEdit->text().trimmed())))
        ShowQueried(this, rows, announceEmpty);
}

void PanelTypeInfo::ShowRange(int first, int last)
{
    ShowStoreRange(this, table, rows, first, last);
}

void PanelTypeInfo::FillRow(void* record, int r)
{
    const InfoTypeRow& row = *static_cast<const InfoTypeRow*>(record);
    // The 17 texts follow the 17 header titles one for one. A new column needs a title, a text
    // here and a higher loop limit. ClassCode must stay in column 0, where the delete handler
    // looks for its key.
    const QString texts[] = {row.ClassCode,     row.ClassAbbr,   row.Name,  row.Type,
                             ExchangeShortNameOfCode(row.Exchange), QString::number(row.Multiplier),
                             row.TradingUnit,   row.QuoteUnit,   row.PriceTick, row.Month, row.Time,
                             row.DeliveryType,  row.DeliveryPlace, row.DeliveryGrade, row.DeliveryUnit,
                             row.Night,         row.Inhouse};
    for (int c = 0; c < 17; ++c)
        SetCellText(table, r, c, texts[c]);
}

void PanelTypeInfo::on_delete_row_clicked(int r, int)
{
    // The key is read before anything is removed, and the table row goes only after the deletion
    // succeeded, so a failed one leaves the row in view.
    const QString classCode = CellText(table, r, 0);
    if (DeleteInfoType(classCode)) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("删除成功！"));
        table->removeRow(r);
    } else {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("删除失败！"));
    }
}

void PanelTypeInfo::on_pushButton_load_file_clicked()
{
    ImportAndList<InfoTypeRow>(this, table, QStringLiteral("打开股票期权信息文件"), ImportInfoTypeFile);
}

// ---- margins

PanelMargin::PanelMargin()
{
    setWindowTitle(QStringLiteral("合约保证金"));
    auto* layout = new QVBoxLayout(this);
    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* import = new QPushButton(QStringLiteral("导入"));
    auto* add = new QPushButton(QStringLiteral("新增"));
    import->hide();
    QHBoxLayout* bar = FilterBar(QStringLiteral("证券代码"), codeEdit, {query, import});
    bar->addWidget(add);
    layout->addLayout(bar);
    table = new ExportTableWidget;
    SetHeader(table, {{"账号", 80}, {"日期", 70}, {"证券代码", 135}, {"保证金\n比例", 100}, {"保证金\n金额", 100},
                      {"操作", 100}});
    layout->addWidget(table);
    layout->addLayout(CreatePageBar());
    connect(query, &QPushButton::clicked, this, &PanelMargin::on_pushButton_query_clicked);
    connect(import, &QPushButton::clicked, this, &PanelMargin::on_pushButton_import_clicked);
    connect(add, &QPushButton::clicked, this, &PanelMargin::on_pushButton_add_clicked);
    resize(700, 800);
    // Opens on the stored margins, as the instrument types do.
    Query(false);
}

void PanelMargin::ShowRange(int first, int last)
{
    // The base class call comes first so that the widths are measured on the new page's texts.
    PanelPage::ShowRange(first, last);
    WidenColumnsToContents(table, 4);
}

void* PanelMargin::GetRecord(int index)
{
    // Returns nullptr for an index outside the store, which FillRow accepts by doing nothing. The
    // pointer leads into `rows` and is good only until the next successful query replaces the
    // store.
    return index >= 0 && index < static_cast<int>(rows.size()) ? &rows[index] : nullptr;
}

void PanelMargin::FillRow(void* record, int r)
{
    if (!record)
        return;
    const InfoMarginRow& row = *static_cast<const InfoMarginRow*>(record);
    table->setRowHeight(r, 40);
    // SLOT() turns the slot names into strings that Qt resolves at run time. Renaming a slot in
    // the class without changing these strings still compiles, but the buttons then no longer
    // reach it.
    PutModifyDeleteCell(table, r, 5, this, SLOT(on_cell_button_modify_cliecked()),
                        SLOT(on_cell_button_delete_cliecked()));
    SetCellText(table, r, 0, QString::number(row.Account));
    SetCellText(table, r, 1, QString::number(row.Date));
    SetCellText(table, r, 2, row.Instrument);
    // The ratio is shown with four decimals and the amount with two. RowOfTable reads these texts
    // back, so the modify dialog starts from the displayed values: a ratio of 0.123456 arrives
    // there as 0.1235.
    SetCellText(table, r, 3, QString::number(row.Margin1, 'f', 4));
    SetCellText(table, r, 4, QString::number(row.Margin2, 'f', 2));
}

void PanelMargin::on_pushButton_query_clicked()
{
    Query(true);
}

void PanelMargin::Query(bool announceEmpty)
{
    if (ReadQuery(this, rows, MarginQuerySql(codeEdit->text().trimmed())))
        ShowQueried(this, rows, announceEmpty);
}

// Reverses FillRow: columns 0 to 4 are parsed back into a row. The table, not the store, is the
// source, which also makes it work for rows listed by an import.
InfoMarginRow PanelMargin::RowOfTable(int r) const
{
    InfoMarginRow row;
    row.Account = CellText(table, r, 0).toInt();
    row.Date = CellText(table, r, 1).toInt();
    row.Instrument = CellText(table, r, 2);
    row.Margin1 = CellText(table, r, 3).toDouble();
    row.Margin2 = CellText(table, r, 4).toDouble();
    return row;
}

void PanelMargin::on_cell_button_delete_cliecked()
{
    // The row is found from the button that sent the signal, so this works only inside a slot
    // started by such a button. A negative result means no row belongs to it.
    const int r = RowOfCellButton(table, sender(), this);
    if (r < 0)
        return;
    if (Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("是否删除？"),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const InfoMarginRow row = RowOfTable(r);
    QString reason;
    if (!CheckSecurityCode(row.Instrument, reason)) {
        Dialogs::Critical(this, QStringLiteral("证券代码错误："), reason);
        return;
    }
    QString err;
    // Three outcomes are kept apart. Success removes the table row; an unknown outcome gives a
    // warning and leaves the row, as it may or may not still be stored; any other error is shown
    // with its own text and also leaves the row.
    if (DeleteMargin(row, &err)) {
        Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("删除成功！"));
        table->removeRow(r);
    } else if (IsOutcomeUnknownCode(err)) {
        Dialogs::Warning(this, WriteFailureTitle(err, QString()), OutcomeUnknownText());
    } else {
        Dialogs::Critical(this, QStringLiteral("错误:"), err);
    }
}

void PanelMargin::on_cell_button_modify_cliecked()
{
    const int r = RowOfCellButton(table, sender(), this);
    if (r < 0)
        return;
    // Passing false selects change mode, and SetRow then fills the form and locks the fields that
    // identify the margin.
    PanelInfoMargin dialog(false);
    dialog.SetRow(RowOfTable(r));
    Dialogs::Exec(&dialog);
}

void PanelMargin::on_pushButton_add_clicked()
{
    PanelInfoMargin dialog(true);
    Dialogs::Exec(&dialog);
}

void PanelMargin::on_pushButton_import_clicked()
{
    ImportAndList<InfoMarginRow>(this, table, QStringLiteral("打开保证金参数文件"), ImportMarginFile);
}

// `add` decides the title here, and later the kind of write and the message texts. Labels and
// fields are paired by index, so both arrays must keep the same order.
PanelInfoMargin::PanelInfoMargin(bool add) : add(add)
{
    setWindowTitle(add ? QStringLiteral("账户保证金") : QStringLiteral("修改账户保证金"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout(this);
    accountEdit = new QLineEdit;
    dateEdit = new QDateEdit(GetTodayDate());
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    codeEdit = new QLineEdit;
    margin1Edit = new QLineEdit;
    margin2Edit = new QLineEdit;
    const char* labels[] = {"账号", "日期", "证券代码", "保证金比例", "保证金金额"};
    QWidget* fields[] = {accountEdit, dateEdit, codeEdit, margin1Edit, margin2Edit};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i])), i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("保存"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 6, 0, 1, 2);
    connect(save, &QPushButton::clicked, this, &PanelInfoMargin::on_pushButton_save_clicked);
    connect(cancel, &QPushButton::clicked, this, &PanelInfoMargin::on_pushButton_cancel_clicked);
}

void PanelInfoMargin::SetRow(const InfoMarginRow& row)
{
    accountEdit->setText(QString::number(row.Account));
    // The date travels as a number in yyyyMMdd form: 20240315 becomes the text "20240315" and then
    // 15 March 2024. Saving turns it back with DateToInt.
    dateEdit->setDate(QDate::fromString(QString::number(row.Date), QStringLiteral("yyyyMMdd")));
    codeEdit->setText(row.Instrument);
    margin1Edit->setText(QString::number(row.Margin1, 'f', 4));
    margin2Edit->setText(QString::number(row.Margin2, 'f', 2));
    // Account, date and security code together identify the stored margin. They are locked so that
    // a change addresses the same row and only the two margins can differ.
    accountEdit->setEnabled(false);
    dateEdit->setEnabled(false);
    codeEdit->setEnabled(false);
}

void PanelInfoMargin::on_pushButton_cancel_clicked()
{
    reject();
}

void PanelInfoMargin::on_pushButton_save_clicked()
{
    InfoMarginRow row;
    row.Account = accountEdit->text().toInt();
    row.Instrument = codeEdit->text();
    row.Margin1 = margin1Edit->text().toDouble();
    row.Margin2 = margin2Edit->text().toDouble();
    row.Date = DateToInt(dateEdit->date());
    QString reason;
    // A rejected code returns before anything is written and leaves the dialog open, so the user
    // can correct the input.
    if (!CheckSecurityCode(row.Instrument, reason)) {
        Dialogs::Critical(this, QStringLiteral("证券代码错误："), reason);
        return;
    }
    if (SaveMargin(row, add))
        Dialogs::Information(this, QStringLiteral("提示:"), add ? QStringLiteral("保存成功！") : QStringLiteral("修改成功！"));
    else
        Dialogs::Critical(this, QStringLiteral("错误:"), add ? QStringLiteral("保存失败！") : QStringLiteral("修改失败！"));
    accept();
}

// ---- stock options

PanelStockOptionInfo::PanelStockOptionInfo()
{
    setWindowTitle(QStringLiteral("股票期权信息"));
    auto* layout = new QVBoxLayout(this);
    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* load = new QPushButton(QStringLiteral("从文件加载"));
    layout->addLayout(FilterBar(QStringLiteral("合约代码"), codeEdit, {query, load}));
    table = new ExportTableWidget;
    SetHeader(table, {{"日期", 80}, {"期权代码", 120}, {"期权简称", 160}, {"合约乘数", 70}});
    layout->addWidget(table);
    layout->addLayout(CreatePageBar());
    connect(query, &QPushButton::clicked, this, &PanelStockOptionInfo::on_pushButton_query_clicked);
    connect(load, &QPushButton::clicked, this, &PanelStockOptionInfo::on_pushButton_load_file_clicked);
}

void PanelStockOptionInfo::on_pushButton_query_clicked()
{
    if (ReadQuery(this, rows, StockOptionQuerySql(codeEdit->text().trimmed())))
        ShowQueried(this, rows);
}

void PanelStockOptionInfo::ShowRange(int first, int last)
{
    ShowStoreRange(this, table, rows, first, last);
}

void PanelStockOptionInfo::FillRow(void* record, int r)
{
    const InfoStockOptionRow& row = *static_cast<const InfoStockOptionRow*>(record);
    // The four columns follow the header order set in the constructor: date, option code, short
    // name, multiplier.
    SetCellText(table, r, 0, QString::number(row.Date));
    SetCellText(table, r, 1, row.SecuCode);
    SetCellText(table, r, 2, row.Abbr);
    SetCellText(table, r, 3, QString::number(row.Multiplier));
}

void PanelStockOptionInfo::on_pushButton_load_file_clicked()
{
    // The import's row type matches the cast in FillRow above; the two have to change together.
    ImportAndList<InfoStockOptionRow>(this, table, QStringLiteral("打开股票期权信息文件"), ImportStockOptionFile);
}
