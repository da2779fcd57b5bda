/*
 * Finds trade numbers that have parameter rows but no deal row, then turns each number's
 * name/value rows into one list row of text cells. The two queries run separately, so a caller
 * lists the numbers first and asks for the cells of each.
 */
#include "products/DraftBox.h"

#include "app/OtcTradeSql.h"
#include "app/RowTable.h"
#include "app/RowTables.h"
#include "app/SqlHelpers.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "products/EntryTrade.h"

namespace DraftBox {

namespace {

// Parameter names shown in the list, by column.
const struct
{
    // Indexes the cell array unchecked, so it must stay below kColumnCount.
    int column;
    const char* name;
} kShown[] = {{10, "起始日"}, {11, "到期日"}, {13, "标的物"}, {14, "结构"},
              {15, "期初价格"}, {16, "名义本金"}, {17, "波动率"}};

const int kPriceColumn = 15;  // this and the columns after it hold numbers
const int kNotionalColumn = 16;

} // namespace

std::vector<QString> QueryDraftNumbers(bool* whole)
{
    std::vector<QString> numbers;
    const bool read =
        QueryColumnValues(QStringLiteral("SELECT DISTINCT TradeID from option_structure_tier where TradeID not in "
                                         "(SELECT DISTINCT TradeID from transaction_info)"),
                          numbers);
    if (whole)
        *whole = read;
    // Rows gathered before a failure are dropped, so a partial list is never returned.
    if (!read)
        numbers.clear();
    return numbers;
}

std::array<QString, kColumnCount> DraftCells(const QString& number, bool* whole)
{
    if (whole)
        *whole = true;
    std::array<QString, kColumnCount> cells;
    cells.fill(QStringLiteral("-"));
    cells[kNumberColumn] = number;
    // No number: the clause builder would drop the condition and read every draft.
    if (number.isEmpty())
        return cells;
    OptionStructureTierTable rows;
    if (!rows.Query(QStringLiteral("select * from option_structure_tier ") +
                    BuildWhereClause({number}, {QStringLiteral("TradeID")}) + QLatin1Char(';'))) {
        // The cells returned here look like those of a draft without parameters; only this flag
        // tells them apart.
        if (whole)
            *whole = false;
        return cells;
    }
    // Column 16 also passes the >= 15 test, so the notional is matched first; 15 and 17 go through
    // FieldNumberText, 10 to 14 stay raw. If a name repeats, the last row wins.
    for (const OptionStructureTierRow& row : rows)
        for (const auto& shown : kShown)
            if (row.ParamName == QString::fromUtf8(shown.name))
                cells[shown.column] = shown.column == kNotionalColumn ? FormatThousands(row.ParamValue.toDouble(), 2)
                                      : shown.column >= kPriceColumn ? FieldNumberText(row.ParamValue)
                                                                     : row.ParamValue;
    return cells;
}

} // namespace DraftBox
