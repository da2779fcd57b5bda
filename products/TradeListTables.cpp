/*
 * Shared set-up for the trade-list windows: draws their headers, fills and clears their rows,
 * shows one leg in the parameter table and answers the buttons inside that table. No state is kept
 * here; the table passed in holds it all. A header has to be set before rows go in, because texts
 * are placed by column number. The button handlers start from the signal's sender and turn its
 * position in the table into a column, so they follow the table as columns come and go.
 */
#include "products/TradeListTables.h"

#include "foundation/DialogSeam.h"
#include "pricing/params/OptionStructure.h"
#include "products/ProductHooks.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace TradeListTables {

void StyleTable(QTableWidget* table, std::vector<HeaderColumn>& columns)
{
    SetTableHeader(table, columns);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void SetTradeTableHeader(QTableWidget* table, bool pricingNumber)
{
    const struct
    {
        const char* title;
        int width;
    } columns[] = {{"部门", 70},       {"簿记账号", 80}, {"簿记状态", 60}, {"交易对手方编号", 120},
                   {"执行部门", 80},   {"交易员", 80},   {"成交编号", 100}, {"成交\n类别", 50},
                   {"成交状态", 80},   {"达成日", 80},   {"起始日", 80},   {"到期日", 80},
                   {"终止日", 80},     {"标的代码", 80}, {"结构名称", 80}, {"期初价格", 80},
                   {"名义本金", 120},  {"成交\n波动率", 60}};
    std::vector<HeaderColumn> header;
    for (const auto& c : columns)
        AppendHeaderColumn({QString::fromUtf8(c.title), -1, static_cast<std::int16_t>(c.width)}, header);
    // Retitled while the header is still only a vector; StyleTable below puts it on the table.
    if (pricingNumber)
        header[6].Title = QStringLiteral("定价编号");
    StyleTable(table, header);
    // Hidden columns keep their numbers, so the 18 texts of a row still fall under their own
    // titles.
    table->hideColumn(0);
    table->hideColumn(8);
}

void SetParamTableHeader(QTableWidget* table)
{
    std::vector<HeaderColumn> header;
    AppendHeaderColumn({QStringLiteral("参数名称"), -1, 150}, header);
    AppendHeaderColumn({QStringLiteral("参数值"), -1, 150}, header);
    StyleTable(table, header);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setMaximumWidth(350);
}

void LayOutPage(QWidget* window, QLayout* bar, QLayout* lists, QTableWidget* param)
{
    auto* page = new QVBoxLayout(window);
    page->addLayout(bar);
    auto* body = new QHBoxLayout;
    page->addLayout(body);
    body->addLayout(lists);
    body->addWidget(param);
}

void ClearRows(QTableWidget* table)
{
    // A read-failed row lies across the columns, and clearContents drops items but not spans, so
    // the spans are reset on their own.
    table->clearSpans();
    table->clearContents();
    table->setRowCount(0);
}

void ShowReadFailed(QTableWidget* table)
{
    ShowReadFailedRow(table);
}

void InsertTextRow(QTableWidget* table, int row, const QString* texts, std::size_t count)
{
    // The count must not exceed the table's columns: item() gives null past the last one.
    InsertTableRow(table, row, Qt::AlignRight);
    for (std::size_t c = 0; c < count; ++c)
        table->item(row, static_cast<int>(c))->setText(texts[c]);
    // Numbers such as "P20261214…" outgrow the widths the header was drawn with.
    WidenColumnsToFitRow(table, row);
}

std::optional<QString> CurrentText(const QTableWidget* table, int column)
{
    const int row = table->currentRow();
    if (row < 0)
        return std::nullopt;
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The width limit only grows: from 350, a leg that needs 420 raises it to 420, and a later one
// that needs 300 leaves it there.
void ShowLeg(QObject* window, QTableWidget* param, const OptionStructure& leg)
{
    ProductHooks::FillParamTable(
        param, {leg}, [window](QPushButton* button) { ConnectButtonToX(window, button); },
        [window](QPushButton* button) { ConnectButtonToO(window, button); });
    // The leg's column widens to its values (a snowball's reaches past the
    // pane's as-built width): the pane follows it rather than hide them.
    param->setMaximumWidth(std::max(param->maximumWidth(), TableWidthForColumns(param)));
    KeepTableWideForColumns(param);
}

// The button sits inside a cell widget, so it is that parent's top-left corner that indexAt
// resolves to a cell. Silent covers only a sender without such a parent; a cell widget over no
// column still brings the notice. The row is written only on success and keeps its former value
// when -1 comes back.
int ColumnOfSender(QWidget* window, QObject* sender, QTableWidget* param, NoCell noCell, int* row)
{
    auto* button = qobject_cast<QPushButton*>(sender);
    QWidget* cell = button ? button->parentWidget() : nullptr;
    if (!cell && noCell == NoCell::Silent)
        return -1;
    if (cell) {
        const QModelIndex index = param->indexAt(cell->frameGeometry().topLeft());
        if (index.isValid() && index.column() >= 0 && index.column() < param->columnCount()) {
            if (row)
                *row = index.row();
            return index.column();
        }
    }
    Dialogs::Information(window, QStringLiteral("提示:"), QStringLiteral("您未选择有效列"));
    return -1;
}

void RemoveSenderColumn(QWidget* window, QObject* sender, QTableWidget* param, NoCell noCell)
{
    // The button may go while the question is open.
    const QPointer<QObject> button(sender);
    if (Dialogs::Question(window, QStringLiteral("提示:"), QStringLiteral("是否删除当前列？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Looked up after the answer, since columns may have shifted while the question stood open. If
    // the button has gone, the pointer is null and noCell decides between notice and silence.
    const int column = ColumnOfSender(window, button.data(), param, noCell);
    if (column >= 0)
        param->removeColumn(column);
}

void OpenSenderSchedule(QWidget* window, QObject* sender, QTableWidget* param, NoCell noCell)
{
    const int column = ColumnOfSender(window, sender, param, noCell);
    if (column >= 0)
        ProductHooks::OpenObservationEditor(param, column, true);
}

} // namespace TradeListTables
