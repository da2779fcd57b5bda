/*
 * Shows deals in a table and lets the user load, query, delete and apply them. CSV files fill the
 * loaded vector, which the plain query filters into the table and the apply button passes to the
 * local stores. Database queries and gateway files go straight to the table and leave loaded
 * alone, so what is visible need not be what gets applied. Rows are written by WriteRow from
 * DealRowTexts, and a delete identifies its deal from the cell texts of the row.
 */
#include "trading/deals/PanelDealList.h"

#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "stores/SecuInfoManager.h"
#include "trading/deals/DealImport.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

int32_t DateNumber(const QDateTimeEdit* edit)
{
    return DateToInt(edit->date());
}

} // namespace

PanelDealList::PanelDealList(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(U("成交列表"));
    resize(1400, 700);
    auto* grid = new QGridLayout(this);
    beginDate = new QDateTimeEdit(GetTodayDate(), this);
    endDate = new QDateTimeEdit(GetTodayDate(), this);
    for (QDateTimeEdit* edit : {beginDate, endDate}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
    }
    account = new QComboBox(this);
    account->setEditable(true);
    // The empty first entry stands for no account filter: its text converts to 0, which
    // FilterDeals takes as any account. Reset returns to this index.
    account->addItem(QString());
    code = new QComboBox(this);
    code->setEditable(true);
    code->addItem(QString());
    grid->addWidget(new QLabel(U("开始日期："), this), 0, 0);
    grid->addWidget(beginDate, 0, 1);
    grid->addWidget(new QLabel(U("结束日期："), this), 0, 2);
    grid->addWidget(endDate, 0, 3);
    grid->addWidget(new QLabel(U("账号："), this), 0, 4);
    grid->addWidget(account, 0, 5);
    grid->addWidget(new QLabel(U("证券代码："), this), 0, 6);
    grid->addWidget(code, 0, 7);

    // Pairs each caption with its slot. The array order is the order on screen, and the eight
    // buttons fill the eight grid columns that the table spans below.
    struct ButtonSlot
    {
        const char* text;
        void (PanelDealList::*slot)();
    } buttons[] = {
        {"查询", &PanelDealList::on_pushButton_query_clicked},
        {"查询数据库", &PanelDealList::on_pushButton_query_db_clicked},
        {"读入成交文件", &PanelDealList::on_pushButton_load_csv_clicked},
        {"读入简易成交文件", &PanelDealList::on_pushButton_load_csv_simple_clicked},
        {"读入网关回报", &PanelDealList::on_pushButton_load_gw_clicked},
        {"应用成交", &PanelDealList::on_pushButton_apply_clicked},
        {"重置", &PanelDealList::on_pushButton_reset_clicked},
        {"清空", &PanelDealList::on_pushButton_clear_clicked},
    };
    int column = 0;
    for (const ButtonSlot& b : buttons) {
        auto* button = new QPushButton(U(b.text), this);
        grid->addWidget(button, 1, column++);
        connect(button, &QPushButton::clicked, this, b.slot);
    }

    table = new QTableWidget(this);
    std::vector<HeaderColumn> columns;
    // The columns must follow the order of DealRowTexts, because WriteRow fills cells by position
    // and the delete reads columns 0, 4, 9 and 13.
    const std::pair<const char*, int> header[] = {
        {"交易日", 80},  {"时间", 70},     {"成交编号", 80}, {"策略", 50},     {"账号", 70},   {"组合编号", 70},
        {"订单编号", 90}, {"证券代码", 80}, {"证券简称", 100}, {"买卖", 50},    {"开平", 50},   {"成交价格", 80},
        {"成交数量", 80}, {"合同编号", 100}, {"投套", 50},     {"撤单", 40}};
    for (const auto& c : header)
        AppendHeaderColumn(columns, HeaderColumn{U(c.first), -1, static_cast<int16_t>(c.second)});
    SetTableHeader(table, columns);
    // Cells must stay as written, since their texts are what identifies the deal to delete in the
    // database.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->addWidget(table, 2, 0, 1, 8);
    grid->setRowStretch(2, 1);
    connect(table, &QTableWidget::cellDoubleClicked, this, &PanelDealList::on_tableWidget_cellDoubleClicked);
    // The delete of a row goes on its context request.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // There is no menu: the request itself runs the delete. The position is in viewport
    // coordinates, as rowAt expects, and rowAt gives -1 below the last row.
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = table->rowAt(at.y());
        if (row >= 0)
            on_delete_db_clicked(row, table->columnAt(at.x()));
    });
}

PanelDealList::~PanelDealList() = default;

void PanelDealList::WriteRow(int row, const Trade& deal)
{
    InsertTableRow(table, row, Qt::AlignRight);
    const QStringList texts = DealImport::DealRowTexts(deal);
    for (int c = 0; c < texts.size(); ++c)
        SetCellText(table, row, c, texts[c]);
}

// Replaces the whole table, so row i shows deals[i].
void PanelDealList::ShowDeals(const std::vector<Trade>& deals)
{
    table->clearContents();
    table->setRowCount(0);
    for (size_t i = 0; i < deals.size(); ++i)
        WriteRow(static_cast<int>(i), deals[i]);
}

void PanelDealList::on_pushButton_query_clicked()
{
    // Kept in a local because the pointer from constData is valid only as long as the byte array
    // lives.
    const QByteArray codeText = code->currentText().trimmed().toLatin1();
    // Filters only the deals in memory. Empty account text becomes 0 and so matches every account.
    ShowDeals(DealImport::FilterDeals(loaded, DateNumber(beginDate), DateNumber(endDate),
                                      account->currentText().toInt(), GetInstrumentId(codeText.constData())));
}

void PanelDealList::on_pushButton_query_db_clicked()
{
    std::vector<Trade> deals;
    // If the query fails, deals stays empty and the table is cleared. The result is not stored in
    // loaded, so Apply does not act on it.
    DealImport::QueryDeals(DealImport::TransactionsWhere(code->currentText().trimmed(),
                                                         account->currentText().trimmed(), DateNumber(beginDate),
                                                         DateNumber(endDate)),
                           deals);
    ShowDeals(deals);
}

void PanelDealList::on_delete_db_clicked(int row, int)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c) {
        // A cell without an item gives an empty text, which keeps the later texts at their column
        // index.
        const QTableWidgetItem* item = table->item(row, c);
        texts << (item ? item->text() : QString());
    }
    // The range is tested first, so an invalid row never reaches the database. The table row goes
    // only after the delete has succeeded, and loaded is not changed.
    if (row >= 0 && row < table->rowCount() && DealImport::DeleteDealOfRow(texts)) {
        Dialogs::Information(this, U("提示:"), U("删除成功!"));
        table->removeRow(row);
    } else {
        Dialogs::Critical(this, U("错误:"), U("删除失败！"));
    }
}

// Returns false only when no file was chosen, in which case loaded keeps its earlier deals. Any
// chosen file replaces them, even one that yields no deals and brings up the error message.
bool PanelDealList::LoadCsv(bool shortRows)
{
    const QString path = Dialogs::GetOpenFileName(this, U("CSV文件"), QDir::currentPath(),
                                                  QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), U("未选择文件."));
        return false;
    }
    std::vector<Trade> deals;
    const int count =
        shortRows ? DealImport::LoadDealCsvShort(path, deals) : DealImport::LoadDealCsv(path, deals);
    if (count > 0)
        Dialogs::Information(this, U("提示："), U("从文件：") + path + U("读入") + QString::number(count) + U("条成交记录"));
    else
        Dialogs::Critical(this, U("错误："), U("未从文件：") + path + U("读入成交记录"));
    loaded.swap(deals);
    return true;
}

void PanelDealList::on_pushButton_load_csv_clicked()
{
    // The table is not touched; the deals appear with the next query, which applies the filters.
    LoadCsv(false);
}

void PanelDealList::on_pushButton_load_csv_simple_clicked()
{
    if (!LoadCsv(true))
        return;
    // Shown directly after loading, without the date, account and code filters.
    for (size_t i = 0; i < loaded.size(); ++i)
        WriteRow(static_cast<int>(i), loaded[i]);
}

void PanelDealList::on_pushButton_load_gw_clicked()
{
    const QString path =
        Dialogs::GetOpenFileName(this, QStringLiteral("Open GW return"), QDir::currentPath(), QStringLiteral("csv files (*.*)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), U("未选中文件"));
        return;
    }
    // Cleared only once a file has been chosen, so cancelling the dialog keeps the current rows.
    table->clearContents();
    table->setRowCount(0);
    KeyFile file;
    file.Open(path, true);
    // Taken before Close, which empties the records. The trades are copies, so they outlive the
    // file object.
    const std::vector<Trade> deals = file.Trades();
    file.Close();
    for (size_t i = 0; i < deals.size(); ++i)
        WriteRow(static_cast<int>(i), deals[i]);
}

void PanelDealList::on_pushButton_apply_clicked()
{
    QString refusal;
    // Works on the whole of loaded, whatever the filters or the table show. A message appears only
    // if the run was stopped by an owed day.
    const int applied = DealImport::ApplyDeals(loaded, &refusal);
    if (!refusal.isEmpty())
        Dialogs::Warning(this, QStringLiteral("提示："),
                         QStringLiteral("已补充%1笔，其余未补充：%2").arg(applied).arg(refusal));
}

void PanelDealList::on_pushButton_reset_clicked()
{
    // Resets the inputs only; the table and loaded stay as they are until the next query.
    beginDate->setDate(GetTodayDate());
    endDate->setDate(GetTodayDate());
    account->setCurrentIndex(0);
    code->setCurrentText(QString());
}

void PanelDealList::on_pushButton_clear_clicked()
{
    // Empties the view but not loaded, so a query can bring the deals back.
    table->clearContents();
    table->setRowCount(0);
}

void PanelDealList::on_tableWidget_cellDoubleClicked(int, int)
{
}
