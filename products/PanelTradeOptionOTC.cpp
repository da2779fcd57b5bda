/*
 * Builds the option trade list page and moves data from its filters to its table. A query reads
 * the whole result into rows, then sets the record count and asks for the first page; ShowRange
 * copies just the requested slice into the table through FillRow. Paging therefore works on the
 * rows in memory and does not read again. Changing or resetting a filter leaves the table as it is
 * until the next query.
 */
#include "products/PanelTradeOptionOTC.h"

#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "products/PanelInputTradeOptionOTC.h"
#include "products/TradeListTables.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

PanelTradeOptionOTC::PanelTradeOptionOTC()
{
    BuildForm();
}

// The widgets are created without a parent; they get one when their layouts are added to the page
// layout, which is installed on this panel.
void PanelTradeOptionOTC::BuildForm()
{
    auto dateEdit = [] {
        auto* edit = new QDateEdit;
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setMaximumDate(QDate(2999, 12, 31));
        return edit;
    };
    dateEdit_tradeFrom = dateEdit();
    dateEdit_tradeTo = dateEdit();
    dateEdit_expiryFrom = dateEdit();
    dateEdit_expiryTo = dateEdit();
    lineEdit_underlying = new QLineEdit;
    comboBox_structure = CreateStructureTypeCombo();
    // Fills in the default filters, and must come after all six filter widgets exist because the
    // slot writes to each of them.
    on_pushButton_reset_clicked();

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("成交日期")));
    filters->addWidget(dateEdit_tradeFrom);
    filters->addWidget(dateEdit_tradeTo);
    filters->addWidget(new QLabel(QStringLiteral("到期日期")));
    filters->addWidget(dateEdit_expiryFrom);
    filters->addWidget(dateEdit_expiryTo);
    filters->addWidget(new QLabel(QStringLiteral("标的代码")));
    filters->addWidget(lineEdit_underlying);
    filters->addWidget(new QLabel(QStringLiteral("期权结构")));
    filters->addWidget(comboBox_structure);
    filters->addStretch();

    auto button = [](const QString& text) { return new QPushButton(text); };
    QPushButton* query = button(QStringLiteral("查询"));
    QPushButton* reset = button(QStringLiteral("恢复筛选"));
    QPushButton* add = button(QStringLiteral("新增"));
    // The slots are connected by hand here, so a new button needs its own connect line whatever
    // its slot is called.
    connect(query, &QPushButton::clicked, this, &PanelTradeOptionOTC::on_pushButton_query_clicked);
    connect(reset, &QPushButton::clicked, this, &PanelTradeOptionOTC::on_pushButton_reset_clicked);
    connect(add, &QPushButton::clicked, this, &PanelTradeOptionOTC::on_pushButton_add_clicked);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(query);
    buttons->addWidget(reset);
    buttons->addWidget(add);
    // The table's context menu exports; these two stay without an action.
    buttons->addWidget(button(QStringLiteral("导入")));
    buttons->addWidget(button(QStringLiteral("导出")));
    buttons->addStretch();

    tableWidget = new ExportTableWidget;
    // The same widget is also stored in table, a member this class does not declare itself; both
    // pointers must name one object.
    table = tableWidget;
    std::vector<HeaderColumn> columns;
    const QStringList titles = TradeOptionList::ColumnTitles();
    // Titles and widths are looked up by the same index, which is also the column FillRow writes
    // to, so the order of ColumnTitles has to match that of RowTexts.
    for (int c = 0; c < titles.size(); ++c)
        columns.push_back({titles[c], static_cast<std::int16_t>(c),
                           static_cast<std::int16_t>(TradeOptionList::ColumnWidth(c))});
    TradeListTables::StyleTable(tableWidget, columns);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* page = new QVBoxLayout(this);
    page->addLayout(filters);
    page->addSpacing(10);
    page->addLayout(buttons);
    page->addWidget(tableWidget);
    page->addLayout(CreatePageBar());
}

// Takes a snapshot of the widgets as they stand; the structure goes over as the combo's text, not
// its index.
TradeOptionList::Filters PanelTradeOptionOTC::CurrentFilters() const
{
    TradeOptionList::Filters f;
    f.tradeFrom = dateEdit_tradeFrom->date();
    f.tradeTo = dateEdit_tradeTo->date();
    f.expiryFrom = dateEdit_expiryFrom->date();
    f.expiryTo = dateEdit_expiryTo->date();
    f.structureType = comboBox_structure->currentText();
    f.underlying = lineEdit_underlying->text();
    return f;
}

void PanelTradeOptionOTC::on_pushButton_query_clicked()
{
    // A negative result means the read failed; an empty result is a success and is handled below.
    if (TradeOptionList::QueryRows(rows, CurrentFilters()) < 0) {
        // Not "no result": the rows shown stay, and the query can be asked again.
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return;
    }
    // An empty result still goes on to the paging calls, so the count becomes 0 and the trades of
    // the previous query leave the table.
    if (rows.empty())
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("无符合条件结果"));
    SetRecordCount(static_cast<int>(rows.size()));
    ShowFirstPage();
}

void PanelTradeOptionOTC::on_pushButton_reset_clicked()
{
    // The defaults are worked out from today's date at each call, so a panel left open overnight
    // gets the new day's range on reset.
    const TradeOptionList::Filters f = TradeOptionList::DefaultFilters(GetTodayDate());
    dateEdit_tradeFrom->setDate(f.tradeFrom);
    dateEdit_tradeTo->setDate(f.tradeTo);
    dateEdit_expiryFrom->setDate(f.expiryFrom);
    dateEdit_expiryTo->setDate(f.expiryTo);
    comboBox_structure->setCurrentIndex(0);
    lineEdit_underlying->clear();
}

void PanelTradeOptionOTC::on_pushButton_add_clicked()
{
    // The entry window is a shared instance, so it is reset before it is shown. raise() is needed
    // as well, because show() does not bring forward a window that is already visible.
    PanelInputTradeOptionOTC* entry = PanelInputTradeOptionOTC::Instance();
    entry->ResetForNewTrade();
    entry->show();
    entry->raise();
}

// Both ends are inclusive indexes into rows. With 45 rows, a request for 40 to 59 is cut to 40 to
// 44 and fills five table rows, record 40 landing in table row 0.
void PanelTradeOptionOTC::ShowRange(int first, int last)
{
    // Cleared before the range is checked, so an empty result (last becomes -1) leaves a blank
    // table instead of the old page.
    tableWidget->setRowCount(0);
    const int count = static_cast<int>(rows.size());
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last)
        return;
    // Repainting is held back while the cells are filled. The early return sits above this line,
    // so updates are always switched on again.
    tableWidget->setUpdatesEnabled(false);
    tableWidget->setRowCount(last - first + 1);
    for (int i = first; i <= last; ++i)
        FillRow(&rows[static_cast<size_t>(i)], i - first);
    tableWidget->setUpdatesEnabled(true);
}

// The record must point to a CounterpartyTradeReportRow, as the cast cannot check it. The row is a
// table row, not an index into rows, and must already exist, because setItem does not add rows.
void PanelTradeOptionOTC::FillRow(void* record, int row)
{
    const QStringList texts = TradeOptionList::RowTexts(*static_cast<const CounterpartyTradeReportRow*>(record));
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the item and deletes it when the row is removed.
        tableWidget->setItem(row, c, item);
    }
}
