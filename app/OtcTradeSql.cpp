/*
 * Builds SQL text for the trade tables, runs it and does the close-out arithmetic on what comes
 * back. Writers pass their text to the database manager and report whether it ran; several have a
 * twin that only returns the statement, so a caller can run it elsewhere. Readers fetch through
 * queries of their own and subtract terminations from booked figures in memory. There are two
 * views of a close-out: the remaining-quantity and current-notional functions count each one
 * whatever its date, while the outstanding functions count those dated up to today. On failure a
 * reader gives an empty text, NaN, false or a fallback, depending on the function.
 */
#include "app/OtcTradeSql.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/RowTable.h"
#include "app/RowTables.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <limits>
#include <vector>

namespace {

bool Exec(const QString& sql)
{
    DatabaseManager* manager = GetDatabase();
    return manager && manager->Exec(sql);
}

// The values are positional with no column list, so the table's columns must stay in the order
// trade number, parameter name, value. Adding or moving a column there breaks both the insert and
// the replace form.
QString TierStatement(const char* verb, const QString& tradeId, const QString& paramName,
                      const QString& value)
{
    return QLatin1String(verb) + QLatin1String(" option_structure_tier values(") + SqlLiteral(tradeId) +
           QLatin1Char(',') + SqlLiteral(paramName) + QLatin1Char(',') + SqlLiteral(value) +
           QLatin1Char(')');
}

// A failed statement adds nothing, and the result is then the size the list already had. The count
// includes ids the caller put in before.
int CollectIds(const QString& sql, QStringList& ids)
{
    if (const std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql))
        while (query->next())
            ids << query->value(0).toString();
    return ids.size();
}

// Runs a reader statement of GetRemainingQuantity; a failure is logged.
std::unique_ptr<QSqlQuery> RunLogged(const QString& sql)
{
    QSqlError error;
    std::unique_ptr<QSqlQuery> query = RunOwnQuery(sql, &error);
    if (!query)
        LogSqlError(sql, error);
    return query;
}

} // namespace

bool InsertOptionStructureTier(const QString& tradeId, const QString& paramName, const QString& value,
                               QString* nativeCode)
{
    // Calls the manager directly because the local Exec helper has no way to hand back the native
    // error code.
    DatabaseManager* manager = GetDatabase();
    return manager && manager->Exec(TierStatement("insert into", tradeId, paramName, value), nativeCode);
}

bool ReplaceStructureTierRow(const QString& tradeId, const QString& paramName, const QString& value)
{
    return Exec(TierStatement("replace into", tradeId, paramName, value));
}

QString OptionStructureTierSql(bool replace, const QString& tradeId, const QString& paramName, const QString& value)
{
    return TierStatement(replace ? "replace into" : "insert into", tradeId, paramName, value);
}

QString UpdateOptionStructureParamSql(const QString& tradeId, const QString& paramName, const QString& value)
{
    return QLatin1String("update option_structure_tier set paramvalue =") + SqlLiteral(value) +
           QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1String(" and paramname = ") +
           SqlLiteral(paramName);
}

// 0 says that the statement ran, not that a row matched: an update that finds no such parameter
// also succeeds.
int UpdateOptionStructureParam(const QString& tradeId, const QString& paramName, const QString& value)
{
    return Exec(UpdateOptionStructureParamSql(tradeId, paramName, value)) ? 0 : -1;
}

int QueryOptionStructureTier(OptionStructureTierTable& table, const QString& tradeId)
{
    // Loaded into a table of its own first, so a failed load cannot leave the caller's table half
    // filled.
    OptionStructureTierTable read;
    if (!read.Load(QStringLiteral("option_structure_tier"), QLatin1String("where TradeID =") + SqlLiteral(tradeId)))
        return -1;
    table.insert(table.end(), read.begin(), read.end());
    return static_cast<int>(table.size());
}

// A NaN or infinite figure is written as null by SqlQuotedShortest, so it clears the stored column
// instead of keeping the earlier value.
QString UpdateStructureInitialPriceExactSql(const QString& tradeId, double initialPrice, double initialValue,
                                            double valuePerShare)
{
    return QLatin1String("update option_structure set UndrlygAssetInitialPrice = ") +
           SqlQuotedShortest(initialPrice) + QLatin1String(", InitialValue = ") + SqlQuotedShortest(initialValue) +
           QLatin1String(",  OptionValuePerShare =") + SqlQuotedShortest(valuePerShare) +
           QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1Char(';');
}

bool UpdateStructureInitialPriceExact(const QString& tradeId, double initialPrice, double initialValue,
                                      double valuePerShare)
{
    return Exec(UpdateStructureInitialPriceExactSql(tradeId, initialPrice, initialValue, valuePerShare));
}

bool UpdateOptionStructureVolatility(const QString& tradeId, double volatility)
{
    const QString sql = QLatin1String("update option_structure set Volatility = ") + SqlQuotedShortest(volatility) +
                        QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1Char(';');
    return Exec(sql);
}

bool UpdateTransactionTerms(const QString& tradeId, int32_t startDate, int32_t expirationDate,
                            const QString& underlyingCode)
{
    const QString sql = QLatin1String("update transaction_info set StartDate = '") + QString::number(startDate) +
                        QLatin1String("', ExpirationDate = '") + QString::number(expirationDate) +
                        QLatin1String("', UndrlygAssetContract = ") + SqlLiteral(underlyingCode) +
                        QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1Char(';');
    return Exec(sql);
}

bool UpdateBookedLegTexts(const QString& tradeId, const QString& structureType, const QString& exchange,
                          const QString& direction, int32_t settlementDate)
{
    // Both updates share this where text, including the semicolon that ends them. The second one
    // runs only when the first succeeded.
    const QString where = QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1Char(';');
    return Exec(QLatin1String("update option_structure set OptionStructureType = ") + SqlLiteral(structureType) +
                where) &&
           Exec(QLatin1String("update transaction_info set UndrlygAssetTradgPlc = ") + SqlLiteral(exchange) +
                QLatin1String(", Direction = ") + SqlLiteral(direction) + QLatin1String(", SettlementDate = '") +
                QString::number(settlementDate) + QLatin1Char('\'') + where);
}

QString UpdateTradeUnderlyingQtySql(const QString& tradeId, double quantity)
{
    // The shortest exact text (1000 for 1000.0, 285.71428571428572 exact):
    // the readers split the text at "," and parse each part as a number.
    QString text = QStringLiteral("null");
    // Only a finite number gets quotes. The null must stay bare, since in quotes it would be
    // stored as a four-letter text that the readers would then split and parse.
    if (std::isfinite(quantity))
        text = QLatin1Char('\'') + StoredNumberText(quantity) + QLatin1Char('\'');
    return QLatin1String("update transaction_info set UndrlygAssetQty = ") + text +
           QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1Char(';');
}

bool UpdateTradeUnderlyingQty(const QString& tradeId, double quantity)
{
    return Exec(UpdateTradeUnderlyingQtySql(tradeId, quantity));
}

// A row whose OperationType is null appears neither here nor in ListSelfTradeIds, because an SQL
// comparison with null is not true.
int ListClientTradeIds(QStringList& ids)
{
    return CollectIds(QStringLiteral("select TradeID from transaction_info where OperationType!='SELF'"), ids);
}

int ListSelfTradeIds(QStringList& ids)
{
    return CollectIds(QStringLiteral("select TradeID from transaction_info where OperationType='SELF'"), ids);
}

// Ids are compared as text, so the result is the highest number only among ids of equal length: T9
// sorts above T10. With no match, max still gives one row holding null, which FirstValueText turns
// into "0".
QString GetMaxTransactionTradeId()
{
    return FirstValueText(QStringLiteral("select max(tradeid) from transaction_info where TradeID like 'T%'"),
                          QStringLiteral("0"));
}

// A pricing number may stand in just one of the two tables, so both are searched before the
// maximum is taken. The derived table needs an alias on a MySQL server, whatever its spelling.
QString GetMaxStructureTradeId()
{
    return FirstValueText(QStringLiteral("select max(TradeID) from (select TradeID from option_structure union "
                                         "select TradeID from option_structure_tier) structrue where TradeID "
                                         "like 'P%';"),
                          QStringLiteral("0"));
}

QString GetMaxSettlementId()
{
    return FirstValueText(
        QStringLiteral("select max(SettlementID) from termination_info where SettlementID like 'T%';"),
        QStringLiteral("0"));
}

QString GetCurrentNotional(const QString& tradeId)
{
    // Counted from the rows: the last close-out's CurrentNotionalAmt misses a
    // notional saved since, and the close-out would leave the difference live.
    const std::unique_ptr<QSqlQuery> trade = RunLogged(
        QLatin1String("Select NotinalPrincipleAmt from transaction_info where TradeID = ") + SqlLiteral(tradeId));
    if (!trade || !trade->next())
        return QString();
    const QVariant booked = trade->value(0);
    double closedQuantity = 0;
    double closedNotional = 0;
    if (!SumClosedOut(tradeId, closedQuantity, closedNotional))
        return QString();
    // ok starts false and a null booked value never sets it. Null and unreadable text therefore
    // both reach SqlNumber as NaN, instead of counting as 0 and giving a negative remainder. A
    // booked 1000000 with 250000 closed gives 750000 to two decimals.
    bool ok = false;
    const double notional = booked.isNull() ? std::nan("") : booked.toDouble(&ok);
    return SqlNumber(ok ? notional - closedNotional : std::nan(""), 2);
}

// Works leg by leg on comma-joined texts. A stored "100,50" with terminations "30,10" and "20,5"
// leaves 100-30-20 = 50 and 50-10-5 = 35, so the answer is "50,35".
QString GetRemainingQuantity(const QString& tradeId)
{
    const std::unique_ptr<QSqlQuery> trade = RunLogged(
        QLatin1String("Select UndrlygAssetQty from transaction_info where TradeID = ") + SqlLiteral(tradeId));
    if (!trade)
        return QString();
    QStringList quantities;
    if (trade->next()) {
        const QString stored = trade->value(0).toString();
        // Splitting an empty text yields one empty part, which would pass for a leg of quantity 0.
        // The check keeps an empty quantity, like a trade that is not stored, at no legs and so an
        // empty answer.
        if (!stored.isEmpty())
            quantities = stored.split(QLatin1Char(','));
    }

    const std::unique_ptr<QSqlQuery> terminations = RunLogged(
        QLatin1String("Select TerminationQty from termination_info where TradeID = ") + SqlLiteral(tradeId));
    if (!terminations)
        return QString();
    std::vector<QStringList> terminated;
    while (terminations->next())
        terminated.push_back(terminations->value(0).toString().split(QLatin1Char(',')));
    // Without terminations the stored parts go back as they were written, with no parsing or
    // reformatting.
    if (terminated.empty())
        return quantities.join(QLatin1Char(','));

    QStringList remaining;
    for (int leg = 0; leg < quantities.size(); ++leg) {
        std::vector<double> closed;
        for (const QStringList& parts : terminated) {
            // A termination written for another number of legs ends the sum.
            if (parts.size() != quantities.size())
                break;
            closed.push_back(parts[leg].trimmed().toDouble());
        }
        remaining << StoredNumberText(QuantityLeft(quantities[leg].trimmed().toDouble(), closed));
    }
    return remaining.join(QLatin1Char(','));
}

// The tolerance scales with the booked quantity: for 1000 it is 1e-9. Booked 0.3 less three times
// 0.1 leaves about -2.8e-17 in doubles, well under 3e-13, and becomes 0. Closing more than was
// booked gives a negative result, which is kept.
double QuantityLeft(double booked, const std::vector<double>& closed)
{
    double left = booked;
    for (double quantity : closed)
        left -= quantity;
    if (std::fabs(left) <= 1e-12 * std::fabs(booked))
        return 0.0;
    return WithoutRoundingNoise(left);
}

bool SumClosedOut(const QString& tradeId, double& quantity, double& notional)
{
    const QString sql =
        QLatin1String("select TerminationQty, TerminationNotionalAmt from termination_info where TradeID = ") +
        SqlLiteral(tradeId);
    const std::unique_ptr<QSqlQuery> query = RunLogged(sql);
    if (!query)
        return false;
    // Summed in locals and handed over only after the last row, so the caller's values stay
    // untouched on failure.
    double quantities = 0;
    double notionals = 0;
    // Rows that fail after the first ones are no sum: fewer close-outs would
    // read as more left to close.
    QSqlError fetch;
    const bool whole = FetchEveryRow(
        *query,
        [&](const QSqlQuery& row) {
            // Only the first leg's quantity is added: "30,10" counts 30. Even an empty text splits
            // into one part, so front() has an element to return.
            quantities += row.value(0).toString().split(QLatin1Char(',')).front().trimmed().toDouble();
            if (!row.value(1).isNull())
                notionals += row.value(1).toDouble();
        },
        &fetch);
    if (!whole) {
        LogSqlError(sql, fetch);
        return false;
    }
    quantity = quantities;
    notional = notionals;
    return true;
}

// The result of the read can be ignored because a failure leaves sum at the NaN it starts with.
double SumTerminatedNotional(const QString& tradeId, int32_t date)
{
    double sum = std::numeric_limits<double>::quiet_NaN();
    ReadTerminatedNotional(tradeId, date, sum);
    return sum;
}

// The group by matters: without it, a trade with no terminations would still yield one row holding
// null. A null sum, where no termination has a known notional, is skipped too, so both cases end
// as NaN.
bool ReadTerminatedNotional(const QString& tradeId, int32_t date, double& sum)
{
    double read = std::numeric_limits<double>::quiet_NaN();
    if (!RunRowQuery(QLatin1String("select sum(TerminationNotionalAmt) from termination_info where tradeid = ") +
                         SqlLiteral(tradeId) + QLatin1String(" and TerminationDate <= '") + QString::number(date) +
                         QLatin1String("' group by tradeid;"),
                     nullptr, nullptr, [&](const SqlRow& row) {
                         if (std::isnan(read) && !row.Value(0).isNull())
                             read = row.Double(0);
                     }))
        return false;
    sum = read;
    return true;
}

// A trade with no termination by that date gets no entry, while one whose notionals are all null
// gets 0, not the NaN of ReadTerminatedNotional. The map is not cleared first; entries of the same
// trade are overwritten.
bool SumTerminatedNotionalByTrade(int32_t date, std::map<QString, double>& out)
{
    const std::unique_ptr<QSqlQuery> query =
        RunLogged(QLatin1String("select tradeid, sum(TerminationNotionalAmt) from termination_info where "
                                "TerminationDate <= '") +
                  QString::number(date) + QLatin1String("' group by tradeid;"));
    if (!query)
        return false;
    while (query->next())
        out[query->value(0).toString()] = query->value(1).isNull() ? 0.0 : query->value(1).toDouble();
    return true;
}

// When the read fails the booked quantity comes back, the same answer as for a trade without
// close-outs.
double OutstandingQuantity(const QString& tradeId, double booked)
{
    const std::unique_ptr<QSqlQuery> query = RunOwnQuery(
        QLatin1String("select TerminationQty from termination_info where tradeid = ") + SqlLiteral(tradeId) +
        QLatin1String(" and TerminationDate <= '") + QString::number(GetToday()) + QLatin1String("';"));
    if (!query)
        return booked;
    std::vector<double> closed;
    while (query->next())
        closed.push_back(query->value(0).toString().trimmed().toDouble());
    return QuantityLeft(booked, closed);
}

double OutstandingNotional(const QString& tradeId, double booked)
{
    // Set beforehand so that a failed read answers the booked notional. Callers that must tell the
    // two apart use ReadOutstandingNotional.
    double left = booked;
    ReadOutstandingNotional(tradeId, booked, left);
    return left;
}

bool ReadOutstandingNotional(const QString& tradeId, double booked, double& left)
{
    double closed = 0.0;
    if (!ReadTerminatedNotional(tradeId, GetToday(), closed))
        return false;
    // NaN means that no known notional was closed, and subtracting it would turn the whole result
    // into NaN.
    left = std::isnan(closed) ? booked : booked - closed;
    return true;
}

bool TerminationVolatilitiesAsFractions()
{
    // An update returns no rows; a non-null query here only says that the statement ran.
    return RunLogged(QLatin1String("update termination_info set TerminationVolatility = TerminationVolatility / 100 "
                                   "where TerminationVolatility > 2"))
           != nullptr;
}

bool ClearingQuantitiesAsFractions()
{
    DatabaseManager* db = GetDatabase();
    // SQLite keeps a fraction in a column declared INTEGER as it is given.
    if (!db || !db->IsServerDatabase())
        return true;
    // The column types are read from the live table, so only columns not yet of a double type are
    // altered. A missing column comes back as an invalid field and is passed over.
    const QSqlRecord columns = db->Connection().record(QStringLiteral("otc_clear_detail"));
    QStringList changes;
    for (const char* name : {"CurrentUndrlygAssetQty", "CumTermUndrlygAssetQty"}) {
        const QSqlField field = columns.field(QLatin1String(name));
        if (field.isValid() && field.type() != QVariant::Double)
            changes << QLatin1String("MODIFY ") + QLatin1String(name) + QLatin1String(" DOUBLE NULL");
    }
    if (changes.isEmpty())
        return true;
    // Both changes go into one ALTER, so the table is altered by a single statement.
    return RunLogged(QLatin1String("ALTER TABLE otc_clear_detail ") + changes.join(QLatin1String(", "))) != nullptr;
}

bool GetLatestClearState(const QString& tradeId, QString& state, QString& date)
{
    // Newest date first, and only the first row is read. The outputs are assigned after that row
    // is found.
    const std::unique_ptr<QSqlQuery> query =
        RunOwnQuery(QLatin1String("select Date, TradeState from otc_clear_detail where TradeID = ") +
                    SqlLiteral(tradeId) + QLatin1String(" order by date desc;"));
    if (!query || !query->next())
        return false;
    date = query->value(0).toString();
    state = query->value(1).toString();
    return true;
}

// NaN stands for no row or a failed statement. A null CurrentValue in the latest row reads as 0.
double FindOtcClearCurrentValue(const QString& tradeId)
{
    const std::unique_ptr<QSqlQuery> query =
        RunOwnQuery(QLatin1String("select CurrentValue from otc_clear_detail where TradeID = ") +
                    SqlLiteral(tradeId) + QLatin1String("order by date desc limit 1"));
    if (!query || !query->next())
        return std::numeric_limits<double>::quiet_NaN();
    return query->value(0).toDouble();
}

// Folds NaN into 0, so a stored 0 and a trade without clearing rows look alike here.
double GetOtcClearCurrentValue(const QString& tradeId)
{
    const double value = FindOtcClearCurrentValue(tradeId);
    return std::isnan(value) ? 0.0 : value;
}
