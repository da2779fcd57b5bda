#include "stores/FeeMarginRows.h"

namespace {
int32_t DateDigits(const SqlRow& row, int column)
{
    return row.Text(column).remove(QLatin1Char('-')).toInt();
}
} // namespace

void InfoFeeRow::ReadFrom(const SqlRow& row)
{
    Account = row.Int(0);
    Date = DateDigits(row, 1);
    Type = row.Int(2);
    Security = row.Text(3);
    Method = static_cast<int32_t>(row.Double(4));
    Fee1 = row.Double(5);
    Fee2 = row.Double(6);
    Fee3 = row.Double(7);
}

void InfoMarginRow::ReadFrom(const SqlRow& row)
{
    Account = row.Int(0);
    Date = DateDigits(row, 1);
    Instrument = row.Text(2);
    Margin1 = row.Double(3);
    Margin2 = row.Double(4);
}
