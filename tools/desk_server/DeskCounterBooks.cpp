#include "DeskCounterBooks.h"
#include "DeskDemoMarket.h"

#include "app/records/TradingRecords.h"
#include "foundation/DateNumbers.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/FeeMarginRows.h"
#include "stores/FillFees.h"
#include "stores/InstrumentIds.h"
#include "stores/LineSettlement.h"
#include "stores/OrderEffects.h"
#include "stores/SecuInfo.h"
#include "stores/TradingHours.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>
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

// The statements of the demo desk's file that write info_margin, info_fee
// and info_type: comment lines dropped, one statement per ";" at a line's end (the
// file keeps to that).
QStringList RateStatements()
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(kDemoDeskRiskSql).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    QStringList statements;
    const QRegularExpression margins(QStringLiteral("^insert\\s+(or\\s+ignore\\s+)?into\\s+info_(margin|fee|type)\\b"),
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
    // Of them the contracts opened today, their open value and margin.
    int32_t todayQuantity = 0;
    double todayCost = 0.0;
    double todayMargin = 0.0;
    // The trading day they are today's of (0: not known).
    int32_t todayDay = 0;
    // The close the line could not settle at for want of its price, and how
    // many of its contracts were to settle there (0: none).
    int32_t unsettledDay = 0;
    int32_t unsettledQuantity = 0;
};

bool ReadLine(QSqlDatabase& db, const QString& user, int32_t account, uint8_t slot, int64_t instrument, Line& line,
              bool* found)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Quantity, Cost, Margin, Multiplier, LastFill, TodayQuantity, TodayCost, "
                             "TodayMargin, TodayDay, UnsettledDay, UnsettledQuantity from counter_line_cost where "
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
        line.todayQuantity = q.value(5).toInt();
        line.todayCost = q.value(6).toDouble();
        line.todayMargin = q.value(7).toDouble();
        line.todayDay = q.value(8).toInt();
        line.unsettledDay = q.value(9).toInt();
        line.unsettledQuantity = q.value(10).toInt();
    }
    return true;
}

bool WriteLine(QSqlDatabase& db, const QString& user, int32_t account, uint8_t slot, int64_t instrument,
               const Line& line, bool found)
{
    const QVariantList values{line.quantity,     line.cost,          line.margin,
                              line.multiplier,   line.lastFill,      line.todayQuantity,
                              line.todayCost,    line.todayMargin,   line.todayDay,
                              line.unsettledDay, line.unsettledQuantity, user,
                              account,           int(slot),          static_cast<qlonglong>(instrument)};
    return Exec(db,
                found ? QStringLiteral("update counter_line_cost set Quantity=?, Cost=?, Margin=?, Multiplier=?, "
                                       "LastFill=?, TodayQuantity=?, TodayCost=?, TodayMargin=?, TodayDay=?, "
                                       "UnsettledDay=?, UnsettledQuantity=? where User=? and Account=? and Slot=? "
                                       "and Instrument=?")
                      : QStringLiteral("insert into counter_line_cost (Quantity, Cost, Margin, Multiplier, LastFill, "
                                       "TodayQuantity, TodayCost, TodayMargin, TodayDay, UnsettledDay, "
                                       "UnsettledQuantity, User, Account, Slot, Instrument) values "
                                       "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                values);
}

// `take` contracts of a part of `quantity` that carry cost and margin: their share.
std::pair<double, double> ShareOf(int32_t take, int32_t quantity, double cost, double margin)
{
    if (take <= 0 || quantity <= 0)
        return {0.0, 0.0};
    if (take >= quantity)
        return {cost, margin};
    const double share = static_cast<double>(take) / quantity;
    return {cost * share, margin * share};
}

// The counter's day as yyyymmdd: the desk's today.
int32_t Today()
{
    return GetToday();
}

// The counter's calendar: the one the server serves.
bool CounterOpenDay(int32_t yyyymmdd)
{
    return DemoOpenDay(IntToDate(yyyymmdd));
}

// The 交易时间段 of a futures contract's product in the counter's info_type,
// read as the workstation reads its own (the last readable row of the type).
// False without one.
bool ProductHours(QSqlDatabase& db, const QString& code, TradingHours::Sessions& hours)
{
    SecuInfo security;
    security.SecurityClass = SECU_FUTURES;
    const QByteArray latin = code.toLatin1();
    std::strncpy(security.Code, latin.constData(), sizeof security.Code - 1);
    const uint8_t type = SecuTypeOf(security);
    if (code.isEmpty() || type == SECU_TYPE_NONE)
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select ClassCode, TradingTime from info_type")))
        return false;
    bool found = false;
    while (q.next()) {
        TradingHours::Sessions read;
        if (TypeNumberOfCode(q.value(0).toString().toUtf8().constData()) == type &&
            TradingHours::Parse(q.value(1).toString(), read)) {
            hours = read;
            found = true;
        }
    }
    return found;
}

// The trading day a fill belongs to by the workstation's rule: a night
// session's is the next open day's (a Friday night's, past midnight too,
// Monday's); its date when its product has no hours on record.
int32_t TradingDayOfFill(QSqlDatabase& db, const Trade& fill, const QString& code)
{
    const int32_t date = fill.TradeTime.GetDate();
    TradingHours::Sessions hours;
    if (date <= 0 || !ProductHours(db, code, hours))
        return date;
    return TradingHours::TradingDayIn(hours, date, fill.TradeTime.GetMsOfDay(), CounterOpenDay);
}

// The fee row of a security for an account: its own, else account 0's; of
// several dated rows the one in force today, as the workstation takes it; a
// row's code may carry its market. False without one.
bool FeeRow(QSqlDatabase& db, int32_t account, const QString& code, double rates[3])
{
    if (code.isEmpty())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Account, Date, Fee1, Fee2, Fee3 from info_fee where Account in (?, 0) and "
                             "(Security=? or substr(Security, 1, ?)=?) order by Account<>?, rowid"));
    for (const QVariant& v : {QVariant(account), QVariant(code), QVariant(code.size() + 1),
                              QVariant(code + QLatin1Char('.')), QVariant(account)})
        q.addBindValue(v);
    if (!q.exec())
        return false;
    const int32_t today = Today();
    bool found = false;
    int32_t keptAccount = 0;
    int32_t keptDate = 0;
    while (q.next()) {
        const int32_t rowAccount = q.value(0).toInt();
        // A DATE column reads "2021-06-01".
        const int32_t date = q.value(1).toString().remove(QLatin1Char('-')).toInt();
        if (found && (rowAccount != keptAccount || !MarginRowRulesOver(date, keptDate, today)))
            continue;
        found = true;
        keptAccount = rowAccount;
        keptDate = date;
        for (int i = 0; i < 3; ++i)
            rates[i] = q.value(2 + i).toDouble();
    }
    return found;
}

// The price a contract settled at on a day (daily_quote: its Settle, else its
// Close), or false.
bool SettlementPrice(QSqlDatabase& db, const QString& code, const QString& day, double* price)
{
    if (code.isEmpty())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Settle, Close from daily_quote where Date=? and (SecuCode=? or "
                             "substr(SecuCode, 1, ?)=?)"));
    for (const QVariant& v : {QVariant(day), QVariant(code), QVariant(code.size() + 1),
                              QVariant(code + QLatin1Char('.'))})
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return false;
    const auto valueOf = [&q](int i) { return q.value(i).isNull() ? std::nan("") : q.value(i).toDouble(); };
    return SettlementPriceOfQuote(valueOf(0), valueOf(1), *price);
}

// What one part of a fill did to its fund: 平仓盈亏, margin taken (+) or
// given back (-), and how many contracts of today it closed.
struct PartEffect
{
    double profit = 0.0;
    double margin = 0.0;
    int32_t closedToday = 0;
};

// A part of a night session's fill as booked (counter_night_part).
struct NightPart
{
    int32_t day = 0;  // the night's trading day
    uint8_t slot = 0;
    int64_t instrument = 0;
    uint8_t offset = 0;
    bool closeFirst = false;
    int32_t quantity = 0;
    double price = 0.0;
    double moved = 0.0;   // 平仓盈亏 less fee
    double margin = 0.0;  // taken (+) or given back (-)
    Line delta;           // what it did to its line
};

// Books an opening or closing part of `quantity` at `price` into a line: an
// opening adds to its cost (and today's part) and takes price x quantity x
// multiplier x rate of margin; a close gives back its share of the margin and
// books (close - open) x quantity x multiplier, today's contracts and the
// earlier ones each at their own average (today's first where the exchange
// closes them first, as the workstation does; the earlier ones first for the
// closing part of a close-first fill, whole or split).
PartEffect ApplyPart(Line& line, int64_t instrument, uint8_t slot, uint8_t offset, bool closeFirst, int32_t quantity,
                     double price, double rate)
{
    PartEffect effect;
    const double value = price * quantity * line.multiplier;
    if (offset == OF_Open) {
        effect.margin = value * rate;
        line.quantity += quantity;
        line.cost += value;
        line.margin += effect.margin;
        line.todayQuantity += quantity;
        line.todayCost += value;
        line.todayMargin += effect.margin;
        return effect;
    }
    SecuInfo security;
    security.SecurityClass = SECU_FUTURES;
    security.Market = static_cast<uint8_t>(MarketOfId(instrument));
    const int32_t held = std::max(line.quantity, 0);
    const int32_t today = std::min(std::max(line.todayQuantity, 0), held);
    const int32_t closed = std::min(quantity, held);
    effect.closedToday = CloseTakesTodayFirst(security, closeFirst ? uint8_t(OF_CloseOldFirst) : offset)
                             ? std::min(closed, today)
                             : std::max(0, closed - (held - today));
    const auto todays = ShareOf(effect.closedToday, today, line.todayCost, line.todayMargin);
    const auto earlier = ShareOf(closed - effect.closedToday, held - today, line.cost - line.todayCost,
                                 line.margin - line.todayMargin);
    const double cost = todays.first + earlier.first;
    const double released = todays.second + earlier.second;
    const double closedValue = price * closed * line.multiplier - cost;
    effect.profit = IsLongSlot(slot) ? closedValue : -closedValue;
    effect.margin = -released;
    line.quantity -= closed;
    line.cost -= cost;
    line.margin -= released;
    line.todayQuantity -= effect.closedToday;
    line.todayCost -= todays.first;
    line.todayMargin -= todays.second;
    if (line.quantity <= 0) {
        // Nothing open: no cost or margin is left over from rounding.
        line = Line{0, 0.0, 0.0, line.multiplier, line.lastFill, 0, 0.0, 0.0};
    } else if (line.todayQuantity <= 0) {
        line.todayQuantity = 0;
        line.todayCost = 0.0;
        line.todayMargin = 0.0;
    }
    return effect;
}

} // namespace

bool AddTables(QSqlDatabase& db, QString* error)
{
    const char* tables[] = {
        // One row per (user, account, side slot, contract) the counter booked
        // a futures fill of: the open contracts, their open value and the
        // margin they took, the contract's multiplier and the line's last fill
        // price or settlement (its mark while the market has none), and the
        // part of them opened today; of these, the part a night session opened
        // for a later trading day (NightDay), with its fee. TodayDay: the
        // trading day today's part is of; UnsettledDay and UnsettledQuantity:
        // a close the line missed for want of its price, settled once stored.
        "CREATE TABLE IF NOT EXISTS counter_line_cost (User TEXT NOT NULL, Account INTEGER NOT NULL, Slot INTEGER "
        "NOT NULL, Instrument INTEGER NOT NULL, Quantity INTEGER NOT NULL, Cost REAL NOT NULL, Margin REAL NOT "
        "NULL, Multiplier REAL NOT NULL, LastFill REAL NOT NULL, TodayQuantity INTEGER NOT NULL DEFAULT 0, "
        "TodayCost REAL NOT NULL DEFAULT 0, TodayMargin REAL NOT NULL DEFAULT 0, NightDay INTEGER NOT NULL DEFAULT "
        "0, NightQuantity INTEGER NOT NULL DEFAULT 0, NightCost REAL NOT NULL DEFAULT 0, NightMargin REAL NOT NULL "
        "DEFAULT 0, NightFee REAL NOT NULL DEFAULT 0, TodayDay INTEGER NOT NULL DEFAULT 0, UnsettledDay INTEGER NOT "
        "NULL DEFAULT 0, UnsettledQuantity INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (User, Account, Slot, "
        "Instrument))",
        // As the workstation's tables.
        "CREATE TABLE IF NOT EXISTS info_margin (Account INTEGER NOT NULL, Date INTEGER NOT NULL, Instrument TEXT "
        "NOT NULL, Margin1 REAL, Margin2 REAL, PRIMARY KEY (Account, Date, Instrument))",
        "CREATE TABLE IF NOT EXISTS info_fee (Account INTEGER NOT NULL, Date TEXT NOT NULL, Type INTEGER NOT NULL "
        "DEFAULT 0, Security TEXT NOT NULL, Method INTEGER NOT NULL DEFAULT 0, Fee1 REAL, Fee2 REAL, Fee3 REAL, "
        "PRIMARY KEY (Account, Date, Security))",
        // The last trading day whose close the counter settled at (one row).
        "CREATE TABLE IF NOT EXISTS counter_settled_day (Day INTEGER NOT NULL)",
        // Of each account, the last close all its lines settled at (a line
        // without a price leaves it where it was).
        "CREATE TABLE IF NOT EXISTS counter_settled_account (User TEXT NOT NULL, Account INTEGER NOT NULL, Day "
        "INTEGER NOT NULL, PRIMARY KEY (User, Account))",
        // The accounts a night session's fill closed in, by the trading day
        // of the night: their night is taken off their lines before the
        // ended day settles (counter_night_part), as the workstation does.
        "CREATE TABLE IF NOT EXISTS counter_night_close (User TEXT NOT NULL, Account INTEGER NOT NULL, Day INTEGER "
        "NOT NULL, PRIMARY KEY (User, Account, Day))",
        // Each part of a night session's futures fill, in the order booked
        // (rowid), by the trading day of the night: its offset, quantity and
        // price, what it moved the balance by (平仓盈亏 less fee) and the
        // margin, and what it did to its line. A night that closed is taken
        // off its lines by them before the ended day settles, and applied
        // again after.
        "CREATE TABLE IF NOT EXISTS counter_night_part (User TEXT NOT NULL, Account INTEGER NOT NULL, Day INTEGER "
        "NOT NULL, Slot INTEGER NOT NULL, Instrument INTEGER NOT NULL, Offset INTEGER NOT NULL, CloseFirst INTEGER "
        "NOT NULL, Quantity INTEGER NOT NULL, Price REAL NOT NULL, Moved REAL NOT NULL, Margin REAL NOT NULL, "
        "DeltaQuantity INTEGER NOT NULL, DeltaCost REAL NOT NULL, DeltaMargin REAL NOT NULL, DeltaTodayQuantity "
        "INTEGER NOT NULL, DeltaTodayCost REAL NOT NULL, DeltaTodayMargin REAL NOT NULL)",
        // The products' hours (TradingTime), as the workstation's table.
        "CREATE TABLE IF NOT EXISTS info_type (ClassCode TEXT NOT NULL, ClassAbbr TEXT NOT NULL DEFAULT '', "
        "ClassName TEXT NOT NULL DEFAULT '', ClassType TEXT NOT NULL DEFAULT '', Exchange TEXT NOT NULL DEFAULT '', "
        "Contract TEXT NOT NULL DEFAULT '', Multiplier INTEGER NOT NULL DEFAULT 0, TradingUnit TEXT NOT NULL "
        "DEFAULT '', QuoteUnit TEXT NOT NULL DEFAULT '', PriceTick TEXT NOT NULL DEFAULT '', ContractMonth TEXT NOT "
        "NULL DEFAULT '', TradingTime TEXT NOT NULL DEFAULT '', DeliveryType TEXT NOT NULL DEFAULT '', "
        "DeliveryPlace TEXT NOT NULL DEFAULT '', DeliveryGrade TEXT NOT NULL DEFAULT '', DeliveryUnit TEXT NOT NULL "
        "DEFAULT '', NightTrading TEXT NOT NULL DEFAULT '', Inhouse TEXT NOT NULL DEFAULT '')"};
    for (const char* sql : tables)
        if (!Exec(db, QString::fromLatin1(sql), {}, error))
            return false;
    // Columns a file of an earlier counter lacks, each group told by its
    // first: today's part; a night's part; the day of today's part and a
    // settlement owed (a line of such a file settles no late price: what it
    // missed is not known).
    const std::vector<const char*> added[] = {
        {"TodayQuantity INTEGER NOT NULL DEFAULT 0", "TodayCost REAL NOT NULL DEFAULT 0",
         "TodayMargin REAL NOT NULL DEFAULT 0"},
        {"NightDay INTEGER NOT NULL DEFAULT 0", "NightQuantity INTEGER NOT NULL DEFAULT 0",
         "NightCost REAL NOT NULL DEFAULT 0", "NightMargin REAL NOT NULL DEFAULT 0", "NightFee REAL NOT NULL DEFAULT 0"},
        {"TodayDay INTEGER NOT NULL DEFAULT 0", "UnsettledDay INTEGER NOT NULL DEFAULT 0",
         "UnsettledQuantity INTEGER NOT NULL DEFAULT 0"}};
    QSqlQuery probe(db);
    for (const std::vector<const char*>& columns : added) {
        const QString first = QString::fromLatin1(columns.front()).section(QLatin1Char(' '), 0, 0);
        if (probe.exec(QStringLiteral("select %1 from counter_line_cost limit 0").arg(first)))
            continue;
        probe.finish();
        for (const char* column : columns)
            if (!Exec(db, QStringLiteral("ALTER TABLE counter_line_cost ADD COLUMN %1").arg(QLatin1String(column)), {},
                      error))
                return false;
    }
    const QStringList rates = RateStatements();
    if (rates.isEmpty()) {
        if (error)
            *error = QStringLiteral("db/demo_desk_risk.sql holds no margin rates");
        return false;
    }
    for (const QString& sql : rates)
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
    const int32_t today = Today();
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

double FillFee(QSqlDatabase& db, const Trade& fill, int32_t quantity, int32_t closedToday)
{
    const Contract contract = ContractOf(db, fill.Instrument);
    double rates[3] = {0.0, 0.0, 0.0};
    if (!FeeRow(db, fill.Account, contract.code, rates))
        return 0.0;
    const bool cash = IsCashSecurityClass(SecurityClassOfId(fill.Instrument));
    return FeeOfRates(rates[0], rates[1], rates[2], fill.MatchedPrice * (cash ? 1.0 : contract.multiplier), quantity,
                      closedToday);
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
    const double rate = offset == OF_Open ? MarginRate(db, fill.Account, fill.Instrument) : 0.0;
    const bool closeFirst = fill.Offset == OF_CloseOldFirst || fill.SplitFrom == OF_CloseOldFirst;
    // Contracts opened on an earlier trading day are not today's, whether or
    // not a close was settled between (a fill of a closed date, Monday after
    // it): the close-today fee is the exchange's for the fill's own day. A
    // night's fill before the date moves on meets the day's lines as the
    // workstation's does; the take-up sorts the night out.
    const int32_t tradingDay = TradingDayOfFill(db, fill, contract.code);
    if (line.todayDay != 0 && std::min(tradingDay, Today()) > line.todayDay) {
        line.todayQuantity = 0;
        line.todayCost = 0.0;
        line.todayMargin = 0.0;
        line.todayDay = 0;
    }
    const Line before = line;
    const PartEffect effect =
        ApplyPart(line, fill.Instrument, side.Slot, offset, closeFirst, quantity, fill.MatchedPrice, rate);
    if (offset == OF_Open)
        line.todayDay = std::max(line.todayDay, tradingDay);
    const double margin = effect.margin;
    const double profit = effect.profit;
    const int32_t closedToday = effect.closedToday;
    const double fee = FillFee(db, fill, quantity, closedToday);
    const double moved = profit - fee;
    if (!WriteLine(db, user, fill.Account, side.Slot, fill.Instrument, line, found) ||
        !Exec(db,
              QStringLiteral("update counter_fund set Balance=Balance+?, DynamicEquity=DynamicEquity+?, "
                             "TodayPL=TodayPL+?, Margin=Margin+?, Available=Available+? where User=? and "
                             "Account=? and Kind=?"),
              {moved, moved, moved, margin, moved - margin, user, fill.Account, int(AT_Futures)}))
        return false;
    // A night session's fill is the next trading day's: the day that ends
    // before it settles without it (OpenDay). A plain opening is kept apart
    // on its line; any other part (a close, a 先平's opening part) marks the
    // account's night as one to take off its lines part by part.
    if (tradingDay <= fill.TradeTime.GetDate())
        return true;
    // Every part of the night, with what it did to its line and fund: a
    // night that closed is taken off its lines before the ended day settles,
    // and applied again after, as the workstation does.
    if (!Exec(db,
              QStringLiteral("insert into counter_night_part (User, Account, Day, Slot, Instrument, Offset, "
                             "CloseFirst, Quantity, Price, Moved, Margin, DeltaQuantity, DeltaCost, DeltaMargin, "
                             "DeltaTodayQuantity, DeltaTodayCost, DeltaTodayMargin) values "
                             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
              {user, fill.Account, tradingDay, int(side.Slot), static_cast<qlonglong>(fill.Instrument), int(offset),
               int(closeFirst), quantity, fill.MatchedPrice, moved, margin, line.quantity - before.quantity,
               line.cost - before.cost, line.margin - before.margin, line.todayQuantity - before.todayQuantity,
               line.todayCost - before.todayCost, line.todayMargin - before.todayMargin}))
        return false;
    if (offset != OF_Open || fill.Offset != OF_Open || fill.SplitFrom == OF_CloseOldFirst)
        return Exec(db,
                    QStringLiteral("insert or ignore into counter_night_close (User, Account, Day) values (?,?,?)"),
                    {user, fill.Account, tradingDay});
    return Exec(db,
                QStringLiteral("update counter_line_cost set NightDay=?, NightQuantity=NightQuantity+?, "
                               "NightCost=NightCost+?, NightMargin=NightMargin+?, NightFee=NightFee+? where User=? "
                               "and Account=? and Slot=? and Instrument=?"),
                {tradingDay, quantity, value, margin, fee, user, fill.Account, int(side.Slot),
                 static_cast<qlonglong>(fill.Instrument)});
}

namespace {

// The lines a settlement left at their cost for want of a price settle once
// it is stored, as the workstation settles late: the contracts of earlier
// days move to the price, their 持仓盈亏 entering the balance and the day's
// 期初权益, their margin taken again at it; today's stay at their own price.
// An account whose lines all settled is settled at that close. False when a
// statement fails (nothing is settled then).
bool SettleLateLines(QSqlDatabase& db, int32_t close)
{
    struct Owed
    {
        QString user;
        int32_t account;
        uint8_t slot;
        int64_t instrument;
    };
    std::vector<Owed> owed;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select User, Account, Slot, Instrument from counter_line_cost where "
                                   "UnsettledDay<>0")))
            return false;
        while (q.next())
            owed.push_back({q.value(0).toString(), q.value(1).toInt(), static_cast<uint8_t>(q.value(2).toInt()),
                            q.value(3).toLongLong()});
    }
    if (owed.empty())
        return true;
    if (!db.transaction())
        return false;
    bool ok = true;
    std::set<std::pair<QString, int32_t>> settledAccounts;
    for (const Owed& o : owed) {
        Line line;
        bool found = false;
        ok = ok && ReadLine(db, o.user, o.account, o.slot, o.instrument, line, &found);
        if (!ok || !found)
            continue;
        const QString day = QString::number(line.unsettledDay);
        double price = 0.0;
        if (!SettlementPrice(db, ContractOf(db, o.instrument).code, day, &price))
            continue;
        const int32_t earlier = std::max(line.quantity - std::max(line.todayQuantity, 0), 0);
        LineToSettle settling;
        settling.isLong = IsLongSlot(o.slot);
        settling.quantity = std::min(line.unsettledQuantity, earlier);
        settling.multiplier = line.multiplier;
        const auto share = ShareOf(settling.quantity, earlier, line.cost - line.todayCost,
                                   line.margin - line.todayMargin);
        settling.cost = share.first;
        double floating = 0.0;
        double margin = 0.0;
        if (settling.quantity > 0 && SettleFuturesLine(settling, price, floating)) {
            margin = settling.cost * MarginRate(db, o.account, o.instrument) - share.second;
            line.cost += settling.cost - share.first;
            line.margin += margin;
        }
        LOG_INFO("Desk server: counter: %d of %s (account %d) settled late at %.4f, the close of %s",
                 settling.quantity, ContractOf(db, o.instrument).code.toUtf8().constData(), o.account, price,
                 day.toUtf8().constData());
        line.unsettledDay = 0;
        line.unsettledQuantity = 0;
        ok = WriteLine(db, o.user, o.account, o.slot, o.instrument, line, true) &&
             Exec(db,
                  QStringLiteral("update counter_fund set Balance=Balance+?, DynamicEquity=DynamicEquity+?, "
                                 "InitialEquity=InitialEquity+?, Margin=Margin+?, Available=Available+? where "
                                 "User=? and Account=? and Kind=?"),
                  {floating, floating, floating, margin, floating - margin, o.user, o.account, int(AT_Futures)});
        settledAccounts.insert({o.user, o.account});
    }
    for (const auto& account : settledAccounts) {
        if (!ok)
            break;
        QSqlQuery left(db);
        left.prepare(QStringLiteral("select 1 from counter_line_cost where User=? and Account=? and "
                                    "UnsettledDay<>0 limit 1"));
        left.addBindValue(account.first);
        left.addBindValue(account.second);
        ok = left.exec();
        const bool owes = ok && left.next();
        left.finish();
        if (ok && !owes)
            ok = Exec(db,
                      QStringLiteral("insert or replace into counter_settled_account (User, Account, Day) values "
                                     "(?,?,?)"),
                      {account.first, account.second, close});
    }
    if (ok && db.commit())
        return true;
    db.rollback();
    LOG_ERROR("Desk server: counter: the lines owed a settlement are not settled");
    return false;
}

} // namespace

bool OpenDay(QSqlDatabase& db)
{
    const QDate closeDay = DemoLastCloseDay(IntToDate(Today()));
    if (!closeDay.isValid())
        return true;
    const int32_t close = DateToInt(closeDay);
    int32_t settled = 0;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select max(Day) from counter_settled_day")))
            return false;
        if (q.next())
            settled = q.value(0).toInt();
    }
    if (settled >= close)
        return SettleLateLines(db, close);
    if (!db.transaction())
        return false;
    bool ok = Exec(db, QStringLiteral("delete from counter_settled_day"), {}) &&
              Exec(db, QStringLiteral("insert into counter_settled_day (Day) values (?)"), {close});
    // Lines held at the first activity of a day are an earlier day's, the
    // counter's first day's too: each settles at the last close. What a night
    // session opened for a later trading day stays out (as the workstation
    // takes its night's fills off), the new day's part at its own price and
    // its fee in the new day's figures. A night that closed is taken off its
    // lines part by part and applied again after the settlement, as what a
    // close takes depends on the lines it meets; only a file that kept no
    // parts of it settles the night with the ended day as it stands.
    if (ok) {
        struct Settled
        {
            QString user;
            int32_t account;
            uint8_t slot;
            int64_t instrument;
            Line line;
            int32_t nightDay;
            Line night;
            double nightFee;
        };
        std::vector<Settled> lines;
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("select User, Account, Slot, Instrument, Quantity, Cost, Margin, Multiplier, "
                                   "LastFill, NightDay, NightQuantity, NightCost, NightMargin, NightFee, "
                                   "UnsettledDay, UnsettledQuantity from counter_line_cost where Quantity>0"));
        while (ok && q.next()) {
            Settled s{q.value(0).toString(), q.value(1).toInt(), static_cast<uint8_t>(q.value(2).toInt()),
                      q.value(3).toLongLong(), Line(), q.value(9).toInt(), Line(), q.value(13).toDouble()};
            s.line.quantity = q.value(4).toInt();
            s.line.cost = q.value(5).toDouble();
            s.line.margin = q.value(6).toDouble();
            s.line.multiplier = q.value(7).toDouble();
            s.line.lastFill = q.value(8).toDouble();
            s.night.quantity = q.value(10).toInt();
            s.night.cost = q.value(11).toDouble();
            s.night.margin = q.value(12).toDouble();
            s.line.unsettledDay = q.value(14).toInt();
            s.line.unsettledQuantity = q.value(15).toInt();
            lines.push_back(s);
        }
        q.finish();
        std::set<std::pair<QString, int32_t>> nightClosed;
        if (ok) {
            q.prepare(QStringLiteral("select User, Account from counter_night_close where Day>?"));
            q.addBindValue(close);
            ok = q.exec();
        }
        while (ok && q.next())
            nightClosed.insert({q.value(0).toString(), q.value(1).toInt()});
        q.finish();
        // The night's parts of the accounts whose night closed, in the order
        // booked.
        std::map<std::pair<QString, int32_t>, std::vector<NightPart>> nightParts;
        if (ok) {
            q.prepare(QStringLiteral("select User, Account, Slot, Instrument, Offset, CloseFirst, Quantity, Price, "
                                     "Moved, Margin, DeltaQuantity, DeltaCost, DeltaMargin, DeltaTodayQuantity, "
                                     "DeltaTodayCost, DeltaTodayMargin, Day from counter_night_part where Day>? order "
                                     "by rowid"));
            q.addBindValue(close);
            ok = q.exec();
        }
        while (ok && q.next()) {
            const std::pair<QString, int32_t> account{q.value(0).toString(), q.value(1).toInt()};
            if (!nightClosed.count(account))
                continue;
            NightPart part;
            part.slot = static_cast<uint8_t>(q.value(2).toInt());
            part.instrument = q.value(3).toLongLong();
            part.offset = static_cast<uint8_t>(q.value(4).toInt());
            part.closeFirst = q.value(5).toInt() != 0;
            part.quantity = q.value(6).toInt();
            part.price = q.value(7).toDouble();
            part.moved = q.value(8).toDouble();
            part.margin = q.value(9).toDouble();
            part.delta.quantity = q.value(10).toInt();
            part.delta.cost = q.value(11).toDouble();
            part.delta.margin = q.value(12).toDouble();
            part.delta.todayQuantity = q.value(13).toInt();
            part.delta.todayCost = q.value(14).toDouble();
            part.delta.todayMargin = q.value(15).toDouble();
            part.day = q.value(16).toInt();
            nightParts[account].push_back(part);
        }
        q.finish();
        // (user, account): the 持仓盈亏 booked and the margin taken anew.
        std::map<std::pair<QString, int32_t>, std::pair<double, double>> funds;
        // (user, account): what the night's fills kept out moved the balance
        // by (their fees, and the 平仓盈亏 of a night that closed): the new
        // day's.
        std::map<std::pair<QString, int32_t>, double> nightMoved;
        std::set<std::pair<QString, int32_t>> unsettled;
        const QString day = closeDay.toString(QStringLiteral("yyyyMMdd"));
        // A night that closed: its fills are taken off their lines, the lines
        // as the ended day left them settle, and the fills apply again as the
        // new day's, a close then booking from the settlement price and giving
        // back the margin taken at it, as the workstation does.
        std::set<std::tuple<QString, int32_t, uint8_t, int64_t>> takenApart;
        for (const auto& night : nightParts) {
            const QString& user = night.first.first;
            const int32_t account = night.first.second;
            std::map<std::pair<uint8_t, int64_t>, Line> nightLines;
            double moved = 0.0;
            double margin = 0.0;
            for (const NightPart& part : night.second) {
                const std::pair<uint8_t, int64_t> key{part.slot, part.instrument};
                if (!nightLines.count(key)) {
                    Line line;
                    bool found = false;
                    ok = ok && ReadLine(db, user, account, part.slot, part.instrument, line, &found);
                    nightLines[key] = line;
                }
                Line& line = nightLines[key];
                line.quantity -= part.delta.quantity;
                line.cost -= part.delta.cost;
                line.margin -= part.delta.margin;
                moved -= part.moved;
                margin -= part.margin;
            }
            for (auto& held : nightLines) {
                if (!ok)
                    break;
                Line& line = held.second;
                takenApart.insert({user, account, held.first.first, held.first.second});
                const QString code = ContractOf(db, held.first.second).code;
                double price = 0.0;
                double floating = 0.0;
                LineToSettle settling;
                settling.isLong = IsLongSlot(held.first.first);
                settling.quantity = line.quantity;
                settling.multiplier = line.multiplier;
                settling.cost = line.cost;
                if (line.quantity <= 0) {
                    line = Line{0, 0.0, 0.0, line.multiplier, line.lastFill, 0, 0.0, 0.0};
                } else if (SettlementPrice(db, code, day, &price) && SettleFuturesLine(settling, price, floating)) {
                    const double settledMargin = settling.cost * MarginRate(db, account, held.first.second);
                    moved += floating;
                    margin += settledMargin - line.margin;
                    line.cost = settling.cost;
                    line.margin = settledMargin;
                    line.lastFill = price;
                    line.unsettledDay = 0;
                    line.unsettledQuantity = 0;
                } else {
                    unsettled.insert(night.first);
                    line.unsettledDay = close;
                    line.unsettledQuantity = line.quantity;
                    LOG_WARN("Desk server: counter: no settlement price of %s for %s (account %d): the line keeps "
                             "its cost",
                             code.isEmpty() ? "an unknown contract" : code.toUtf8().constData(),
                             day.toUtf8().constData(), account);
                }
                // Every contract held at the ended day's end is an earlier day's now.
                line.todayQuantity = 0;
                line.todayCost = 0.0;
                line.todayMargin = 0.0;
                line.todayDay = 0;
            }
            auto& fund = funds[night.first];
            double newDay = 0.0;
            for (const NightPart& part : night.second) {
                if (!ok)
                    break;
                Line& line = nightLines[{part.slot, part.instrument}];
                const double rate = part.offset == OF_Open ? MarginRate(db, account, part.instrument) : 0.0;
                const PartEffect effect = ApplyPart(line, part.instrument, part.slot, part.offset, part.closeFirst,
                                                    part.quantity, part.price, rate);
                line.lastFill = part.price;
                if (part.offset == OF_Open)
                    line.todayDay = std::max(line.todayDay, part.day);
                Trade fill;
                fill.Account = account;
                fill.Instrument = part.instrument;
                fill.MatchedPrice = part.price;
                const double partMoved = effect.profit - FillFee(db, fill, part.quantity, effect.closedToday);
                newDay += partMoved;
                moved += partMoved;
                margin += effect.margin;
            }
            for (const auto& held : nightLines)
                ok = ok && WriteLine(db, user, account, held.first.first, held.first.second, held.second, true);
            fund.first += moved;
            fund.second += margin;
            nightMoved[night.first] += newDay;
            LOG_INFO("Desk server: counter: the night of account %d closed: taken off its lines for the settlement "
                     "of %s and applied again as the new day's",
                     account, day.toUtf8().constData());
        }
        for (Settled& s : lines) {
            if (!ok)
                break;
            if (takenApart.count({s.user, s.account, s.slot, s.instrument}))
                continue;
            const QString code = ContractOf(db, s.instrument).code;
            // The night's part kept out of the settlement.
            Line kept;
            double keptFee = 0.0;
            if (s.nightDay > close && s.night.quantity > 0) {
                if (nightClosed.count({s.user, s.account})) {
                    // A night closed of a file that kept none of its parts.
                    LOG_WARN("Desk server: counter: a night session's fill of account %d closed: %s settles with "
                             "the night's fills of %d",
                             s.account, day.toUtf8().constData(), s.nightDay);
                } else {
                    kept.quantity = std::min(s.night.quantity, s.line.quantity);
                    const auto share = ShareOf(kept.quantity, s.night.quantity, s.night.cost, s.night.margin);
                    kept.cost = share.first;
                    kept.margin = share.second;
                    keptFee = ShareOf(kept.quantity, s.night.quantity, s.nightFee, 0.0).first;
                    nightMoved[{s.user, s.account}] -= keptFee;
                    LOG_INFO("Desk server: counter: %d of %s opened in the night of %d kept out of the settlement "
                             "of %s",
                             kept.quantity, code.toUtf8().constData(), s.nightDay, day.toUtf8().constData());
                }
            }
            double price = 0.0;
            LineToSettle settling;
            settling.isLong = IsLongSlot(s.slot);
            settling.quantity = s.line.quantity - kept.quantity;
            settling.multiplier = s.line.multiplier;
            settling.cost = s.line.cost - kept.cost;
            double floating = 0.0;
            if (settling.quantity <= 0) {
                // The night's alone: nothing of the ended day to settle.
                s.line.unsettledDay = 0;
                s.line.unsettledQuantity = 0;
            } else if (SettlementPrice(db, code, day, &price) && SettleFuturesLine(settling, price, floating)) {
                const double margin = settling.cost * MarginRate(db, s.account, s.instrument);
                auto& fund = funds[{s.user, s.account}];
                fund.first += floating;
                fund.second += margin - (s.line.margin - kept.margin);
                s.line.cost = settling.cost + kept.cost;
                s.line.margin = margin + kept.margin;
                if (kept.quantity == 0)
                    s.line.lastFill = price;
                s.line.unsettledDay = 0;
                s.line.unsettledQuantity = 0;
            } else {
                unsettled.insert({s.user, s.account});
                // Settled once the price is stored (SettleLateLines).
                s.line.unsettledDay = close;
                s.line.unsettledQuantity = settling.quantity;
                LOG_WARN("Desk server: counter: no settlement price of %s for %s (account %d): the line keeps its "
                         "cost and its mark %.4f",
                         code.isEmpty() ? "an unknown contract" : code.toUtf8().constData(),
                         day.toUtf8().constData(), s.account, s.line.lastFill);
            }
            // Every contract held is an earlier day's now, but the night's.
            s.line.todayQuantity = kept.quantity;
            s.line.todayCost = kept.cost;
            s.line.todayMargin = kept.margin;
            s.line.todayDay = kept.quantity > 0 ? s.nightDay : 0;
            ok = WriteLine(db, s.user, s.account, s.slot, s.instrument, s.line, true);
        }
        ok = ok &&
             Exec(db,
                  QStringLiteral("update counter_line_cost set NightDay=0, NightQuantity=0, NightCost=0, "
                                 "NightMargin=0, NightFee=0 where NightDay<>0"),
                  {}) &&
             Exec(db, QStringLiteral("delete from counter_night_close"), {}) &&
             Exec(db, QStringLiteral("delete from counter_night_part"), {});
        for (const auto& fund : funds) {
            const double floating = fund.second.first;
            const double margin = fund.second.second;
            ok = ok && Exec(db,
                            QStringLiteral("update counter_fund set Balance=Balance+?, DynamicEquity=DynamicEquity+?, "
                                           "Margin=Margin+?, Available=Available+? where User=? and Account=? and "
                                           "Kind=?"),
                            {floating, floating, margin, floating - margin, fund.first.first, fund.first.second,
                             int(AT_Futures)});
        }
        // Each account settled whole is settled at this close.
        if (ok) {
            std::set<std::pair<QString, int32_t>> accounts;
            QSqlQuery held(db);
            ok = held.exec(QStringLiteral("select distinct User, Account from counter_fund"));
            while (ok && held.next())
                accounts.insert({held.value(0).toString(), held.value(1).toInt()});
            held.finish();
            for (const auto& account : accounts)
                if (ok && !unsettled.count(account))
                    ok = Exec(db,
                              QStringLiteral("insert or replace into counter_settled_account (User, Account, Day) "
                                             "values (?,?,?)"),
                              {account.first, account.second, close});
        }
        // The new day starts from the balance; shares bought earlier sell now.
        // The equity too: a stock fund's of an older file lags its balance.
        ok = ok &&
             Exec(db, QStringLiteral("update counter_fund set InitialEquity=Balance, TodayPL=0, DynamicEquity=Balance"),
                  {}) &&
             Exec(db, QStringLiteral("update counter_position set Available=Total where Slot=?"), {int(PS_Stock)});
        // The night's fees and 平仓盈亏 are the new day's.
        for (const auto& night : nightMoved)
            ok = ok && Exec(db,
                            QStringLiteral("update counter_fund set InitialEquity=InitialEquity-?, TodayPL=TodayPL+? "
                                           "where User=? and Account=? and Kind=?"),
                            {night.second, night.second, night.first.first, night.first.second, int(AT_Futures)});
        if (ok)
            LOG_INFO("Desk server: counter settled %d futures lines at the close of %s",
                     static_cast<int>(lines.size()), day.toUtf8().constData());
    }
    if (ok && db.commit())
        return true;
    db.rollback();
    LOG_ERROR("Desk server: counter: the day after %d is not taken up", settled);
    return false;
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

int32_t SettledDayOf(QSqlDatabase& db, const QString& user, int32_t account)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Day from counter_settled_account where User=? and Account=?"));
    q.addBindValue(user);
    q.addBindValue(account);
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool DropLines(QSqlDatabase& db, int32_t account)
{
    // Lines set anew hold no night to take off them.
    return Exec(db, QStringLiteral("delete from counter_line_cost where Account=?"), {account}) &&
           Exec(db, QStringLiteral("delete from counter_night_part where Account=?"), {account}) &&
           Exec(db, QStringLiteral("delete from counter_night_close where Account=?"), {account});
}

} // namespace CounterBooks
