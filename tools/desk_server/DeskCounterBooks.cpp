#include "DeskCounterBooks.h"

#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"
#include "stores/AccountManager.h"
#include "stores/FeeMarginRows.h"
#include "stores/OrderEffects.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <vector>

// db/demo_desk_risk.sql, built in (DemoDeskRiskSql.cpp is made from it).
extern const char* const kDemoDeskRiskSql;

namespace CounterBooks {

namespace {

bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error = nullptr)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    LOG_ERROR("Desk server: counter books: %s", q.lastError().text().toUtf8().constData());
    return false;
}

// The statements of the demo desk's file that write info_margin: comment
// lines dropped, one statement per ";" at a line's end (the file keeps to that).
QStringList MarginStatements()
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(kDemoDeskRiskSql).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    QStringList statements;
    const QRegularExpression margins(QStringLiteral("^insert\\s+(or\\s+ignore\\s+)?into\\s+info_margin\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const QString& part : lines.join(QLatin1Char('\n')).split(QRegularExpression(QStringLiteral(";\\s*\\n"))))
        if (margins.match(part.trimmed()).hasMatch())
            statements << part.trimmed();
    return statements;
}

// What the counter knows of a contract from the securities it sends the
// workstations: its code (without market) and multiplier; 1 without a row.
struct Contract
{
    QString code;
    double multiplier = 1.0;
};

Contract ContractOf(QSqlDatabase& db, int64_t instrument)
{
    Contract c;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select SecuCode, Multiplier from secu_basic_info where InnerCode=?"));
    q.addBindValue(static_cast<qlonglong>(instrument));
    if (q.exec() && q.next()) {
        c.code = q.value(0).toString();
        c.multiplier = std::max(q.value(1).toDouble(), 1.0);
    }
    return c;
}

struct Line
{
    int32_t quantity = 0;
    double cost = 0.0;  // open value: price x quantity x multiplier
    double margin = 0.0;
    double multiplier = 1.0;
    double lastFill = 0.0;
};

bool ReadLine(QSqlDatabase& db, const QString& user, int32_t account, uint8_t slot, int64_t instrument, Line& line,
              bool* found)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Quantity, Cost, Margin, Multiplier, LastFill from counter_line_cost where "
                             "User=? and Account=? and Slot=? and Instrument=?"));
    for (const QVariant& v : {QVariant(user), QVariant(account), QVariant(int(slot)),
                              QVariant(static_cast<qlonglong>(instrument))})
        q.addBindValue(v);
    if (!q.exec())
        return false;
    *found = q.next();
    if (*found) {
        line.quantity = q.value(0).toInt();
        line.cost = q.value(1).toDouble();
        line.margin = q.value(2).toDouble();
        line.multiplier = q.value(3).toDouble();
        line.lastFill = q.value(4).toDouble();
    }
    return true;
}

bool WriteLine(QSqlDatabase& db, const QString& user, int32_t account, uint8_t slot, int64_t instrument,
               const Line& line, bool found)
{
    const QVariantList values{line.quantity, line.cost,    line.margin,         line.multiplier,
                              line.lastFill, user,         account,             int(slot),
                              static_cast<qlonglong>(instrument)};
    return Exec(db,
                found ? QStringLiteral("update counter_line_cost set Quantity=?, Cost=?, Margin=?, Multiplier=?, "
                                       "LastFill=? where User=? and Account=? and Slot=? and Instrument=?")
                      : QStringLiteral("insert into counter_line_cost (Quantity, Cost, Margin, Multiplier, LastFill, "
                                       "User, Account, Slot, Instrument) values (?,?,?,?,?,?,?,?,?)"),
                values);
}

} // namespace

bool AddTables(QSqlDatabase& db, QString* error)
{
    const char* tables[] = {
        // One row per (user, account, side slot, contract) the counter booked
        // a futures fill of: the open contracts, their open value and the
        // margin they took, the contract's multiplier and the line's last fill
        // price (its mark while the market has none).
        "CREATE TABLE IF NOT EXISTS counter_line_cost (User TEXT NOT NULL, Account INTEGER NOT NULL, Slot INTEGER "
        "NOT NULL, Instrument INTEGER NOT NULL, Quantity INTEGER NOT NULL, Cost REAL NOT NULL, Margin REAL NOT "
        "NULL, Multiplier REAL NOT NULL, LastFill REAL NOT NULL, PRIMARY KEY (User, Account, Slot, Instrument))",
        // As the workstation's table.
        "CREATE TABLE IF NOT EXISTS info_margin (Account INTEGER NOT NULL, Date INTEGER NOT NULL, Instrument TEXT "
        "NOT NULL, Margin1 REAL, Margin2 REAL, PRIMARY KEY (Account, Date, Instrument))"};
    for (const char* sql : tables)
        if (!Exec(db, QString::fromLatin1(sql), {}, error))
            return false;
    const QStringList margins = MarginStatements();
    if (margins.isEmpty()) {
        if (error)
            *error = QStringLiteral("db/demo_desk_risk.sql holds no margin rates");
        return false;
    }
    for (const QString& sql : margins)
        if (!Exec(db, sql, {}, error))
            return false;
    return true;
}

double MarginRate(QSqlDatabase& db, int32_t account, int64_t instrument)
{
    const QString code = ContractOf(db, instrument).code;
    if (code.isEmpty())
        return 1.0;
    // A row's code may carry its market ("IF2106.CFE"). The account's own
    // rows before account 0's; of them the one in force today, as the
    // workstation takes it.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Account, Date, Margin1 from info_margin where Account in (?, 0) and "
                             "(Instrument=? or substr(Instrument, 1, ?)=?) order by Account<>?, rowid"));
    for (const QVariant& v : {QVariant(account), QVariant(code), QVariant(code.size() + 1),
                              QVariant(code + QLatin1Char('.')), QVariant(account)})
        q.addBindValue(v);
    if (!q.exec())
        return 1.0;
    const int32_t today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt();
    bool found = false;
    int32_t keptAccount = 0;
    int32_t keptDate = 0;
    double rate = 1.0;
    while (q.next()) {
        const int32_t rowAccount = q.value(0).toInt();
        const int32_t date = q.value(1).toInt();
        if (found && (rowAccount != keptAccount || !MarginRowRulesOver(date, keptDate, today)))
            continue;
        found = true;
        keptAccount = rowAccount;
        keptDate = date;
        rate = q.value(2).toDouble();
    }
    return rate;
}

bool BookFuturesPart(QSqlDatabase& db, const QString& user, const Trade& fill, uint8_t offset, int32_t quantity)
{
    if (quantity <= 0)
        return true;
    Position1 side;
    PositionSlotOfOrder(fill.Direction, offset, fill.HedgeFlag, side);
    Line line;
    bool found = false;
    if (!ReadLine(db, user, fill.Account, side.Slot, fill.Instrument, line, &found))
        return false;
    const Contract contract = ContractOf(db, fill.Instrument);
    line.multiplier = contract.multiplier;
    line.lastFill = fill.MatchedPrice;
    const double value = fill.MatchedPrice * quantity * contract.multiplier;
    double margin = 0.0;  // taken (+) or given back (-)
    double profit = 0.0;
    if (offset == OF_Open) {
        margin = value * MarginRate(db, fill.Account, fill.Instrument);
        line.quantity += quantity;
        line.cost += value;
        line.margin += margin;
    } else {
        // At the line's average: the closed contracts' share of its open
        // value and margin.
        const int32_t closed = std::min(quantity, std::max(line.quantity, 0));
        const double share = line.quantity > 0 ? static_cast<double>(closed) / line.quantity : 0.0;
        const double cost = closed == line.quantity ? line.cost : line.cost * share;
        const double released = closed == line.quantity ? line.margin : line.margin * share;
        const double closedValue = fill.MatchedPrice * closed * contract.multiplier - cost;
        profit = IsLongSlot(side.Slot) ? closedValue : -closedValue;
        margin = -released;
        line.quantity -= closed;
        line.cost -= cost;
        line.margin -= released;
        if (line.quantity <= 0) {
            // Nothing open: no cost or margin is left over from rounding.
            line.quantity = 0;
            line.cost = 0.0;
            line.margin = 0.0;
        }
    }
    return WriteLine(db, user, fill.Account, side.Slot, fill.Instrument, line, found) &&
           Exec(db,
                QStringLiteral("update counter_fund set Balance=Balance+?, DynamicEquity=DynamicEquity+?, "
                               "TodayPL=TodayPL+?, Margin=Margin+?, Available=Available+? where User=? and "
                               "Account=? and Kind=?"),
                {profit, profit, profit, margin, profit - margin, user, fill.Account, int(AT_Futures)});
}

void AddPositionPL(QSqlDatabase& db, const QString& user, Fund& fund, const PriceOf& latestPrice)
{
    if (fund.AccountType != AT_Futures)
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Slot, Instrument, Quantity, Cost, Multiplier, LastFill from counter_line_cost "
                             "where User=? and Account=? and Quantity>0"));
    q.addBindValue(user);
    q.addBindValue(fund.Account);
    if (!q.exec())
        return;
    double floating = 0.0;
    while (q.next()) {
        const uint8_t slot = static_cast<uint8_t>(q.value(0).toInt());
        const int64_t instrument = q.value(1).toLongLong();
        double mark = q.value(5).toDouble();
        double latest = 0.0;
        if (latestPrice && latestPrice(instrument, &latest) && std::isfinite(latest) && latest > 0.0)
            mark = latest;
        const double value = mark * q.value(2).toInt() * q.value(4).toDouble() - q.value(3).toDouble();
        floating += IsLongSlot(slot) ? value : -value;
    }
    fund.DynamicEquity += floating;
    fund.Available += floating;
    fund.TodayPL += floating;
}

bool DropLines(QSqlDatabase& db, int32_t account)
{
    return Exec(db, QStringLiteral("delete from counter_line_cost where Account=?"), {account});
}

} // namespace CounterBooks
