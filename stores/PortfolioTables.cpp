/*
 * Converts the portfolio tree's rows and settlement records from SQL result columns, read by
 * position, and builds the insert statement for a settlement.
 */
#include "stores/PortfolioTables.h"

#include "foundation/SqlText.h"

#include <QChar>

namespace {

// Decimals written for values 1 to 16.
constexpr int kDecimals[PortfolioSettlement::kValueCount] = {2, 2, 2, 2, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2};

} // namespace

void AccountPortfolioRow::ReadFrom(const SqlRow& row)
{
    Id = row.Int(0);
    Name = row.Text(1);
    const int code = static_cast<int>(row.Double(2));
    // The column holds a character code: 65 gives "A", while 0, negatives and codes above 0xFFFF
    // give no mark.
    Mark = code > 0 && code <= 0xFFFF ? QString(QChar(static_cast<ushort>(code))) : QString();
    ParentId = row.Int(3);
    Kind = row.Int(4);
}

void PortfolioSettlement::ReadFromQuery(const SqlRow& row)
{
    Date = row.Int(0);
    Id = row.Int(1);
    const QByteArray flag = row.Text(2).toLatin1();
    // An empty flag is held as 0, which InsertSql passes on as a null string.
    Flag = flag.isEmpty() ? 0 : flag.at(0);
    for (int i = 0; i < kValueCount; ++i)
        Values[i] = row.Double(3 + i);
}

QString PortfolioSettlement::InsertSql() const
{
    // No column names are given, so the order must match the table's, as in ReadFromQuery.
    QString sql = QLatin1String("insert into account_portfolio_settle values ('") + QString::number(Date) +
                  QLatin1String("','") + QString::number(Id) + QLatin1String("',") +
                  SqlLiteral(Flag ? QString(QLatin1Char(Flag)) : QString());
    for (int i = 0; i < kValueCount; ++i)
        sql += QLatin1Char(',') + SqlQuotedNumber(Values[i], kDecimals[i]);
    return sql + QLatin1String(");");
}
