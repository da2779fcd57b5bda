/*
 * Turns one table row into an option structure and inserts it in the database. Column 0 gives the
 * trade number and eight fixed columns give the named parameters. A null table or a row out of
 * range is ignored without a word, while a table that is too narrow is logged.
 */
#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include "foundation/Logger.h"
#include "pricing/params/OptionStructure.h"

#include <QTableWidget>

namespace {

// A cell that was never set has no item in a QTableWidget; it reads as empty text, so a row with
// gaps is still stored.
QString CellText(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

void StoreSnowballCsvRow(QTableWidget* table, int row)
{
    if (!table || row < 0 || row >= table->rowCount())
        return;
    // Column 9 is the last one read: a narrower file is not a snowball list.
    if (table->columnCount() < 10) {
        LOG_WARN("Snowball row %d not stored: %d columns, 10 needed.", row, table->columnCount());
        return;
    }
    OptionStructure product;
    product.SetTradeNo(CellText(table, row, 0));
    // Column 6 is not used.
    const struct
    {
        const char* name;
        int column;
    } params[] = {{"产品名称", 1}, {"起始日", 2}, {"期限", 3},       {"标的物", 4},
                  {"期初价格", 5}, {"敲出票息", 7}, {"敲入障碍价", 8}, {"已经敲入", 9}};
    for (const auto& param : params)
        product.AddParam(QString::fromUtf8(param.name), CellText(table, row, param.column));
    product.InsertDb();
}
