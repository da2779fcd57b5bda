/*
 * Maps info_fee and info_margin rows to structs by column position, builds the SQL that writes
 * margins back, and decides which of two dated rows is in force.
 */
#include "stores/FeeMarginRows.h"

#include "foundation/SqlText.h"

namespace {
int32_t DateDigits(const SqlRow& row, int column)
{
    // Text that is still no integer without its dashes gives 0, which MarginRowRulesOver ranks as
    // the oldest date in force.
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

bool MarginRowRulesOver(int32_t candidate, int32_t kept, int32_t today)
{
    const bool candidateInForce = candidate <= today;
    const bool keptInForce = kept <= today;
    if (candidateInForce != keptInForce)
        return candidateInForce;
    // With today 20210601, 20210528 beats 20210501, while of two future rows 20210603 beats
    // 20210610. Equal dates return false, so the row already kept stays.
    return candidateInForce ? candidate > kept : candidate < kept;
}

void InfoMarginRow::ReadFrom(const SqlRow& row)
{
    Account = row.Int(0);
    Date = DateDigits(row, 1);
    Instrument = row.Text(2);
    Margin1 = row.Double(3);
    Margin2 = row.Double(4);
}

namespace {
QString Quoted(const QString& text)
{
    return SqlLiteral(text);
}
} // namespace

QString InfoMarginRow::InsertSql() const
{
    // No column names are given, so the values must follow the table's column order.
    return QStringLiteral("insert into info_margin values(") + Quoted(QString::number(Account)) + QLatin1Char(',') +
           Quoted(QString::number(Date)) + QLatin1Char(',') + Quoted(Instrument) + QLatin1Char(',') +
           SqlQuotedNumber(Margin1, 4) + QLatin1Char(',') + SqlQuotedNumber(Margin2, 2) + QStringLiteral(");");
}

QString InfoMarginRow::UpdateSql() const
{
    return QStringLiteral("update info_margin set Margin1=") + SqlQuotedNumber(Margin1, 4) +
           QStringLiteral(",Margin2=") + SqlQuotedNumber(Margin2, 2) + QStringLiteral(" where Account=") +
           Quoted(QString::number(Account)) + QStringLiteral("and Date=") + Quoted(QString::number(Date)) +
           QStringLiteral(" and Instrument=") + Quoted(Instrument) + QLatin1Char(';');
}
