/*
 * Builds the select, insert and update statements for the points of three market-curve tables and
 * runs them. A point is filled from a row's texts by FromTexts; its SelectSql then decides by key
 * whether the row exists, and the shared helpers either skip or insert (InsertIfAbsent) or update
 * or insert (Save and the two Upsert functions). Look-ups run through RunOwnQuery and writes
 * through the Exec of the DatabaseManager. Reading whole curves goes the other way: SelectRows
 * returns plain text rows in the column order that FromTexts expects.
 */
#include "app/records/CurvePoints.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Lets FromTexts accept a short list: with five texts, asking for column 6 gives an empty text
// instead of an index out of range.
QString At(const QStringList& columns, int i)
{
    return i < columns.size() ? columns.at(i) : QString();
}

// A rate column: an empty text (a NULL read back) goes in as null, not as ''
// which a numeric column of a strict server refuses.
QString RateValue(const QString& text)
{
    return SqlQuote(text.trimmed());
}

// "%.4f" of the text as a number; a text that is no number is null rather
// than a made-up zero.
// A number in its shortest exact form (0.18255 stays 0.18255, as its update
// writes it); "null" for a text that is no number.
QString ShortestNumber(const QString& text)
{
    bool ok = false;
    const double x = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(x) ? StoredNumberText(x) : QStringLiteral("null");
}

// An update writes its value bare, as the column is numeric; anything that
// is not a plain number goes in quoted so it can never change the statement.
QString BareNumber(const QString& text)
{
    // Needs at least one digit, so "0.18", "-.5", "5." and "1e-3" pass, while "1,5", "nan" and a
    // lone "." do not. Both anchors matter: without them a text that merely contains a number
    // would go in bare. Being static, the pattern is compiled once.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    return number.match(trimmed).hasMatch() ? trimmed : SqlQuote(trimmed);
}

// Asks for more than a manager: the connection must be open as well.
bool HasDatabase()
{
    DatabaseManager* manager = GetDatabase();
    return manager && manager->Connection().isOpen();
}

// The caller's three statements must share one key, since the row found by the select is the one
// the update is meant to change. Returns the result of the write, not whether a row was found.
bool UpdateOrInsert(const QString& selectSql, const QString& updateSql, const QString& insertSql)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return false;
    bool found = false;
    {
        // A look-up that fails counts as no row: the insert then tells.
        const std::unique_ptr<QSqlQuery> query = RunOwnQuery(selectSql);
        // The query lives only in this block, so its result set is released before the write
        // starts.
        found = query && query->next();
    }
    return manager->Exec(found ? updateSql : insertSql);
}

// The table name is joined into the statement as it stands, because a name cannot be quoted like a
// value. This fixed list is what keeps other texts out of that place.
bool IsCurveTable(const QString& table)
{
    return table == QLatin1String("dividend_rate") || table == QLatin1String("risk_free_rate") ||
           table == QLatin1String("volatility_surface");
}

// Appends to `rows` and returns their total, so the result includes rows the list held before. A
// list of 3 that gains 2 returns 5; an unlisted table returns 3 and runs nothing.
int SelectRows(std::vector<QStringList>& rows, const QString& table, const QString& tail, int columns)
{
    if (!GetDatabase())
        return 0;
    if (!IsCurveTable(table))
        return static_cast<int>(rows.size());
    const std::unique_ptr<QSqlQuery> query =
        RunOwnQuery(QLatin1String("select * from ") + table + QLatin1Char(' ') + tail + QLatin1Char(';'));
    while (query && query->next()) {
        QStringList row;
        // A result with fewer columns than asked for is padded with empty texts, so each row has
        // exactly `columns` entries and callers can index it without a check.
        const int available = query->record().count();
        for (int i = 0; i < columns; ++i)
            row << (i < available ? query->value(i).toString() : QString());
        rows.push_back(row);
    }
    return static_cast<int>(rows.size());
}

// False has three meanings here: no database, a key already present, or a failed insert. Callers
// cannot tell them apart from the result.
bool InsertUnlessFound(const QString& selectSql, const QString& insertSql)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return false;
    {
        const std::unique_ptr<QSqlQuery> query = RunOwnQuery(selectSql);
        // A look-up that fails does not stop the insert, whose own result then decides.
        if (query && query->next())
            return false;
    }
    return manager->Exec(insertSql);
}

} // namespace

void DividendRatePoint::FromTexts(const QStringList& columns)
{
    UndrlygSecuCode = At(columns, 0);
    Source = At(columns, 1);
    Date = At(columns, 2);
    Duration = At(columns, 3);
    InterestRate = At(columns, 4);
}

QString DividendRatePoint::SelectSql() const
{
    // Four columns form the key. InterestRate stays out, so a point with a new rate still finds
    // its stored row.
    return QLatin1String("select * from dividend_rate where UndrlygSecuCode = ") + SqlLiteral(UndrlygSecuCode) +
           QLatin1String(" and Source =") + SqlLiteral(Source) + QLatin1String(" and Date =") + SqlLiteral(Date) +
           QLatin1String(" and Duration =") + SqlLiteral(Duration);
}

QString DividendRatePoint::InsertSql() const
{
    // The values follow the table order without column names. Only the rate goes through
    // RateValue, because it may be missing.
    return QLatin1String("insert into dividend_rate values(") + SqlLiteral(UndrlygSecuCode) + QLatin1Char(',') +
           SqlLiteral(Source) + QLatin1Char(',') + SqlLiteral(Date) + QLatin1Char(',') + SqlLiteral(Duration) +
           QLatin1Char(',') + RateValue(InterestRate) + QLatin1Char(')');
}

QString DividendRatePoint::UpdateSql() const
{
    // Changes the rate alone; the where clause repeats the key of SelectSql and has to be kept in
    // step with it.
    return QLatin1String("update dividend_rate set InterestRate =") + BareNumber(InterestRate) +
           QLatin1String(" where UndrlygSecuCode = ") + SqlLiteral(UndrlygSecuCode) + QLatin1String(" and Source = ") +
           SqlLiteral(Source) + QLatin1String(" and Date =") + SqlLiteral(Date) + QLatin1String(" and Duration =") +
           SqlLiteral(Duration);
}

bool DividendRatePoint::InsertIfAbsent() const
{
    return InsertUnlessFound(SelectSql(), InsertSql());
}

void RiskFreeRatePoint::FromTexts(const QStringList& columns)
{
    // The same layout as a dividend point, except that the first key column is ClassAbbr.
    ClassAbbr = At(columns, 0);
    Source = At(columns, 1);
    Date = At(columns, 2);
    Duration = At(columns, 3);
    InterestRate = At(columns, 4);
}

QString RiskFreeRatePoint::SelectSql() const
{
    return QLatin1String("select * from risk_free_rate where ClassAbbr = ") + SqlLiteral(ClassAbbr) +
           QLatin1String(" and Source = ") + SqlLiteral(Source) + QLatin1String(" and Date =") + SqlLiteral(Date) +
           QLatin1String(" and Duration = ") + SqlLiteral(Duration);
}

QString RiskFreeRatePoint::InsertSql() const
{
    return QLatin1String("insert into risk_free_rate values(") + SqlLiteral(ClassAbbr) + QLatin1Char(',') +
           SqlLiteral(Source) + QLatin1Char(',') + SqlLiteral(Date) + QLatin1Char(',') + SqlLiteral(Duration) +
           QLatin1Char(',') + RateValue(InterestRate) + QLatin1Char(')');
}

QString RiskFreeRatePoint::UpdateSql() const
{
    return QLatin1String("update risk_free_rate set InterestRate = ") + BareNumber(InterestRate) +
           QLatin1String(" where ClassAbbr = ") + SqlLiteral(ClassAbbr) + QLatin1String(" and Source = ") +
           SqlLiteral(Source) + QLatin1String(" and Date =") + SqlLiteral(Date) + QLatin1String(" and Duration = ") +
           SqlLiteral(Duration);
}

bool RiskFreeRatePoint::InsertIfAbsent() const
{
    return InsertUnlessFound(SelectSql(), InsertSql());
}

void VolSurfacePoint::FromTexts(const QStringList& columns)
{
    // Here Date comes before Source, the reverse of the two rate tables, so a row of texts cannot
    // be passed between the kinds of point.
    UndrlygSecuCode = At(columns, 0);
    Date = At(columns, 1);
    Source = At(columns, 2);
    Scenario = At(columns, 3);
    Duration = At(columns, 4);
    UndrlygPrice = At(columns, 5);
    Volatility = At(columns, 6);
}

QString VolSurfacePoint::SelectSql() const
{
    // The price level belongs to the key, so one code, date, source and duration can hold a
    // volatility for each level. Scenario does not: a point differing only in that finds the
    // stored row.
    return QLatin1String("select * from volatility_surface where UndrlygSecuCode = ") + SqlLiteral(UndrlygSecuCode) +
           QLatin1String(" and Date =") + SqlLiteral(Date) + QLatin1String(" and Source =") + SqlLiteral(Source) +
           QLatin1String(" and Duration =") + SqlLiteral(Duration) + QLatin1String(" and UndrlygPrice =") +
           SqlLiteral(UndrlygPrice);
}

QString VolSurfacePoint::InsertSql() const
{
    // Price and volatility are written as numbers in shortest form, so a text such as "0.1800" is
    // stored by its value and not by its spelling.
    return QLatin1String("insert into volatility_surface values(") + SqlLiteral(UndrlygSecuCode) + QLatin1Char(',') +
           SqlLiteral(Date) + QLatin1Char(',') + SqlLiteral(Source) + QLatin1Char(',') + SqlLiteral(Scenario) +
           QLatin1Char(',') + SqlLiteral(Duration) + QLatin1Char(',') + ShortestNumber(UndrlygPrice) + QLatin1Char(',') +
           ShortestNumber(Volatility) + QLatin1Char(')');
}

QString VolSurfacePoint::UpdateSql() const
{
    // Only Volatility is rewritten; the Scenario of the stored row stays, even when this point
    // carries another one.
    return QLatin1String("update volatility_surface set Volatility =") + BareNumber(Volatility) +
           QLatin1String(" where UndrlygSecuCode = ") + SqlLiteral(UndrlygSecuCode) + QLatin1String(" and Date =") +
           SqlLiteral(Date) + QLatin1String(" and Source =") + SqlLiteral(Source) + QLatin1String(" and Duration =") +
           SqlLiteral(Duration) + QLatin1String(" and UndrlygPrice =") + SqlLiteral(UndrlygPrice);
}

bool VolSurfacePoint::InsertIfAbsent() const
{
    return InsertUnlessFound(SelectSql(), InsertSql());
}

bool VolSurfacePoint::Save() const
{
    // Checked before the look-up, because UpdateOrInsert itself tests only that a manager exists.
    if (!HasDatabase())
        return false;
    return UpdateOrInsert(SelectSql(), UpdateSql(), InsertSql());
}

bool UpsertDividendRatePoint(const DividendRatePoint& point)
{
    return UpdateOrInsert(point.SelectSql(), point.UpdateSql(), point.InsertSql());
}

bool UpsertRiskFreeRatePoint(const RiskFreeRatePoint& point)
{
    return UpdateOrInsert(point.SelectSql(), point.UpdateSql(), point.InsertSql());
}

int SelectRateRows(std::vector<QStringList>& rows, const QString& table, const QString& tail)
{
    // Five is the column count of both rate tables and the number of texts their FromTexts reads.
    return SelectRows(rows, table, tail, 5);
}

int SelectSurfaceRows(std::vector<QStringList>& rows, const QString& table, const QString& tail)
{
    // Seven columns, matching VolSurfacePoint::FromTexts from the code to the volatility.
    return SelectRows(rows, table, tail, 7);
}
