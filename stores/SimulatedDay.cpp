#include "stores/SimulatedDay.h"

#include "app/AppThreadFlush.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/records/SysInfo.h"
#include "app/records/TradingRecords.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/DeskDay.h"
#include "stores/FeeMarginStore.h"
#include "stores/LineSettlement.h"
#include "stores/OrderEffects.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/TickStore.h"
#include "stores/TradeAmounts.h"
#include "stores/StatusNames.h"
#include "stores/TradeNames.h"
#include "stores/TradingHours.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

// A fill to keep, and whether the counter books it too (a fill this
// exchange made, not a ready-made one).
struct DayTrade
{
    Trade trade;
    bool forCounter = false;
    int32_t closed = -1;  // the closing part of a close-first fill
    QString user;         // whose fill the counter books: the holder of its account
    bool told = false;    // the counter heard of it already (made without a database)
    bool tookKept = false;  // took is known
    LineCostDelta took;     // what its closing part took off its line
};

// ForCounter of a fill the counter books: waiting for its answer (sent or
// not), or answered (booked, or refused for good). Only an answered fill of an
// earlier day is dropped with its day.
constexpr int kForCounterWaiting = 1;
constexpr int kForCounterAnswered = 2;

// A later record of a fill: the counter's mark and split stay once given.
void MergeDayTrade(DayTrade& kept, const DayTrade& later)
{
    const bool forCounter = kept.forCounter || later.forCounter;
    const int32_t closed = later.forCounter ? later.closed : kept.closed;
    const QString user = later.user.isEmpty() ? kept.user : later.user;
    const bool told = kept.told || later.told;
    const bool tookKept = kept.tookKept || later.tookKept;
    const LineCostDelta took = later.tookKept ? later.took : kept.took;
    kept = later;
    kept.forCounter = forCounter;
    kept.closed = closed;
    kept.user = user;
    kept.told = told;
    kept.tookKept = tookKept;
    kept.took = took;
}

// A record belongs to the trading day it was made in, whenever it is
// written: one written after midnight (a save that failed before it) is not
// the new day's, and one of a night session is the next trading day's, by
// the hours' one rule.
int32_t DayOfRecord(INSTRUMENT instrument, const PackedDateTime& made)
{
    const int32_t day = made.GetDate();
    return day > 0 ? TradingHours::TradingDayOf(instrument, day, made.GetMsOfDay()) : GetToday();
}

// False once the start found a day table it could not make: the day's
// records can never be stored then, and a group that wrote them would fail
// every save of the running lines.
std::atomic<bool> dayTablesUsable{true};

// The trading day this run took up (0 before a start did), and whether a
// take-up waits on the application's thread.
std::atomic<int32_t> runningDay{0};
std::atomic<bool> takeUpQueued{false};
// A day announced while no database was open: taken up once one is.
std::atomic<int32_t> owedDay{0};
// The day of a start whose reads failed: the start is made again once the
// database answers.
std::atomic<int32_t> startOwed{0};
// The database that day was taken up on: another one (a login elsewhere) is
// not this run's desk. Written on the application's thread only.
QString runningDatabase;

QString DatabaseIdentity(DatabaseManager& db)
{
    return db.Connection().hostName() + QLatin1Char('/') + db.Connection().databaseName();
}

void Flush();
void TellOwedDayTakenUp(int32_t tradingDay, int32_t date);

// What waits to be written, by order id and by fill key: a later record of
// the same order or fill replaces an earlier one.
struct Pending
{
    std::mutex mutex;
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
    std::map<ORDER_ID, TradeError> errors;
    // Fills the counter answered, by the day they are kept under.
    std::vector<std::pair<int32_t, Trade>> answered;
    AppThreadFlush flush{&Flush};
};

// What a group wrote, until it is known to be stored. A group that failed
// keeps them for the next group only: written alone, a fill's records would
// stand without its funds and positions.
struct GroupRecords
{
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
};
thread_local GroupRecords groupRecords;


// Never destroyed: a queued flush may run while statics are torn down.
Pending& Waiting()
{
    static Pending* const pending = new Pending;
    return *pending;
}

// The database when its connection is open, or opens again (a server away
// at a reopen left it closed).
DatabaseManager* OpenDatabase()
{
    DatabaseManager* db = GetDatabase();
    return db && db->EnsureOpen() ? db : nullptr;
}

template <class Record>
QByteArray Bytes(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

template <class Record>
bool FromBytes(const QByteArray& bytes, Record& out)
{
    if (bytes.size() != static_cast<int>(sizeof out))
        return false;
    std::memcpy(static_cast<void*>(&out), bytes.constData(), sizeof out);
    return true;
}

bool Exec(DatabaseManager& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db.Connection());
    return RunPrepared(db, query, sql, values);
}

// A database of an earlier version has no day tables (only a new database
// gets the whole schema), or tables without the columns added since: made
// as the schema makes them, in its dialect. Runs at the start, never inside
// a group (a table statement commits the open transaction on MariaDB). The
// tables or columns that could not be made, each with the reason.
QStringList AddDayTables(DatabaseManager& db)
{
    const bool server = db.IsServerDatabase();
    const QString integer = server ? QStringLiteral("INT") : QStringLiteral("INTEGER");
    const QString big = server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    const QString options = server ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString();
    const QStringList tables = db.Connection().tables();
    const QString orders =
        QStringLiteral("CREATE TABLE sim_day_order (TradeDate %1 NOT NULL, OrderId %2 NOT NULL, Account %1 NOT NULL, "
                       "Status %1 NOT NULL, Record BLOB NOT NULL, PRIMARY KEY (TradeDate, OrderId))%3")
            .arg(integer, big, options);
    const QString trades =
        QStringLiteral("CREATE TABLE sim_day_trade (TradeDate %1 NOT NULL, Source %1 NOT NULL, TradeNo %1 NOT NULL, "
                       "OrderId %2 NOT NULL, Account %1 NOT NULL, Record BLOB NOT NULL, ForCounter %1 NOT NULL "
                       "DEFAULT 0, Closed %1 NOT NULL DEFAULT -1, UserName VARCHAR(64) NOT NULL DEFAULT '', "
                       "CloseQuantity %1 NOT NULL DEFAULT -1, CloseCost DOUBLE NOT NULL DEFAULT 0, "
                       "CloseMargin DOUBLE NOT NULL DEFAULT 0, CloseTodayQuantity %1 NOT NULL DEFAULT 0, "
                       "CloseTodayCost DOUBLE NOT NULL DEFAULT 0, CloseTodayMargin DOUBLE NOT NULL DEFAULT 0, "
                       "PRIMARY KEY (TradeDate, Source, TradeNo))%3")
            .arg(integer, big, options);
    const QString errors = QStringLiteral("CREATE TABLE sim_day_error (TradeDate %1 NOT NULL, OrderId %2 NOT NULL, "
                                          "Record BLOB NOT NULL, PRIMARY KEY (TradeDate, OrderId))%3")
                               .arg(integer, big, options);
    // The running lines' day and today's part of each line.
    const QString runningDay =
        QStringLiteral("CREATE TABLE sim_running_day (Account %1 NOT NULL PRIMARY KEY, TradeDate %1 NOT NULL, "
                       "SettledDay %1 NOT NULL DEFAULT 0)%2")
            .arg(integer, options);
    const QString dayLine =
        QStringLiteral("CREATE TABLE sim_day_line (TradeDate %1 NOT NULL, Account %1 NOT NULL, Instrument %2 NOT NULL, "
                       "Slot %1 NOT NULL, Quantity %1 NOT NULL, Cost DOUBLE NOT NULL, Margin DOUBLE NOT NULL, "
                       "PRIMARY KEY (TradeDate, Account, Instrument, Slot))%3")
            .arg(integer, big, options);
    // Each line's late settlement, claimed once.
    const QString lateLine =
        QStringLiteral("CREATE TABLE sim_late_line (TradeDate %1 NOT NULL, Account %1 NOT NULL, Instrument %2 NOT "
                       "NULL, Slot %1 NOT NULL, SettledDay %1 NOT NULL, PRIMARY KEY (TradeDate, Account, Instrument, "
                       "Slot))%3")
            .arg(integer, big, options);
    QStringList failed;
    const auto run = [&](const QString& what, const QString& sql) {
        QSqlQuery query(db.Connection());
        if (query.exec(sql)) {
            LOG_INFO("%s: made for the simulated exchange's day", what.toUtf8().constData());
            return;
        }
        LOG_ERROR("%s: not made: %s", what.toUtf8().constData(), query.lastError().text().toUtf8().constData());
        failed << what + QStringLiteral(": ") + query.lastError().text();
    };
    for (const auto& table : {std::make_pair(QStringLiteral("sim_day_order"), orders),
                              std::make_pair(QStringLiteral("sim_day_trade"), trades),
                              std::make_pair(QStringLiteral("sim_day_error"), errors),
                              std::make_pair(QStringLiteral("sim_running_day"), runningDay),
                              std::make_pair(QStringLiteral("sim_day_line"), dayLine),
                              std::make_pair(QStringLiteral("sim_late_line"), lateLine)})
        if (!tables.contains(table.first))
            run(table.first, table.second);
    // The running day of an earlier version keeps no settled day.
    const QSqlRecord running = db.Connection().record(QStringLiteral("sim_running_day"));
    if (!running.isEmpty() && !running.contains(QStringLiteral("SettledDay")))
        run(QStringLiteral("sim_running_day.SettledDay"),
            QStringLiteral("alter table sim_running_day add column SettledDay %1 NOT NULL DEFAULT 0").arg(integer));
    // A day table of an earlier version lacks the counter's mark or split:
    // without the column every fill written would fail.
    const QSqlRecord columns = db.Connection().record(QStringLiteral("sim_day_trade"));
    if (!columns.isEmpty()) {
        for (const auto& column : {std::make_pair(QStringLiteral("ForCounter"), QStringLiteral("0")),
                                   std::make_pair(QStringLiteral("Closed"), QStringLiteral("-1"))})
            if (!columns.contains(column.first))
                run(QStringLiteral("sim_day_trade.") + column.first,
                    QStringLiteral("alter table sim_day_trade add column %1 %2 NOT NULL DEFAULT %3")
                        .arg(column.first, integer, column.second));
        // Nor whose fill the counter books.
        if (!columns.contains(QStringLiteral("UserName")))
            run(QStringLiteral("sim_day_trade.UserName"),
                QStringLiteral("alter table sim_day_trade add column UserName VARCHAR(64) NOT NULL DEFAULT ''"));
        // Nor what a close took off its line (CloseQuantity -1: not kept).
        for (const auto& column : {std::make_pair(QStringLiteral("CloseQuantity"), integer + QStringLiteral(" NOT NULL DEFAULT -1")),
                                   std::make_pair(QStringLiteral("CloseCost"), QStringLiteral("DOUBLE NOT NULL DEFAULT 0")),
                                   std::make_pair(QStringLiteral("CloseMargin"), QStringLiteral("DOUBLE NOT NULL DEFAULT 0")),
                                   std::make_pair(QStringLiteral("CloseTodayQuantity"), integer + QStringLiteral(" NOT NULL DEFAULT 0")),
                                   std::make_pair(QStringLiteral("CloseTodayCost"), QStringLiteral("DOUBLE NOT NULL DEFAULT 0")),
                                   std::make_pair(QStringLiteral("CloseTodayMargin"), QStringLiteral("DOUBLE NOT NULL DEFAULT 0"))})
            if (!columns.contains(column.first))
                run(QStringLiteral("sim_day_trade.") + column.first,
                    QStringLiteral("alter table sim_day_trade add column %1 %2").arg(column.first, column.second));
    }
    return failed;
}

// Said on the thread that owns the windows.
void TellDayTablesFailed(const QStringList& failed)
{
    const QString text = QStringLiteral("模拟交易所当日记录表无法建立，本次运行的委托与成交不会保存，"
                                        "重新启动后不能恢复：\n")
                         + failed.join(QLatin1Char('\n'));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        Dialogs::Warning(nullptr, QStringLiteral("当日记录"), text);
    else
        QMetaObject::invokeMethod(app, [text] { Dialogs::Warning(nullptr, QStringLiteral("当日记录"), text); },
                                  Qt::QueuedConnection);
}

// Takes what waits.
void TakeWaiting(std::map<ORDER_ID, Order>& orders, std::map<uint64_t, DayTrade>& trades,
                 std::map<ORDER_ID, TradeError>& errors)
{
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    orders.swap(pending.orders);
    trades.swap(pending.trades);
    errors.swap(pending.errors);
}

// The refused orders' reasons.
void WriteErrors(DatabaseManager& db, const std::map<ORDER_ID, TradeError>& errors)
{
    if (errors.empty() || !dayTablesUsable.load())
        return;
    const int32_t today = GetToday();
    OrderStore* store = OrderStore::Instance();
    for (const auto& item : errors) {
        // Kept under its order's day: a night session's is the next trading day's.
        Order order;
        const int32_t day = store && store->CopyOrder(item.first, order) && order.OrderTime.GetDate() > 0
                                ? DayOfRecord(order.Instrument, order.OrderTime)
                                : today;
        Exec(db, QStringLiteral("replace into sim_day_error (TradeDate, OrderId, Record) values (?,?,?)"),
             {day, static_cast<qlonglong>(item.first), Bytes(item.second)});
    }
}

// The statements of what was taken; with stopAtFailure false at the first
// that fails, else every one is tried (each failure is logged).
bool WriteTaken(DatabaseManager& db, const std::map<ORDER_ID, Order>& orders,
                const std::map<uint64_t, DayTrade>& trades, bool stopAtFailure)
{
    if (!dayTablesUsable.load())
        return true;  // said at the start; the running lines are saved without them
    OrderStore* store = OrderStore::Instance();
    bool all = true;
    for (auto& item : orders) {
        // The store holds the latest state: a copy handed on before a later
        // one (another thread's) never writes the older state last.
        Order order = item.second;
        if (store)
            store->CopyOrder(item.first, order);
        all = Exec(db,
                   QStringLiteral("replace into sim_day_order (TradeDate, OrderId, Account, Status, Record) "
                                  "values (?,?,?,?,?)"),
                   {DayOfRecord(order.Instrument, order.OrderTime), static_cast<qlonglong>(order.OrderId),
                    order.Account, static_cast<int>(order.Status), Bytes(order)}) && all;
        if (!all && stopAtFailure)
            return false;
    }
    for (const auto& item : trades) {
        const Trade& trade = item.second.trade;
        all = Exec(db,
                   QStringLiteral("replace into sim_day_trade (TradeDate, Source, TradeNo, OrderId, Account, "
                                  "Record, ForCounter, Closed, UserName, CloseQuantity, CloseCost, CloseMargin, "
                                  "CloseTodayQuantity, CloseTodayCost, CloseTodayMargin) "
                                  "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {DayOfRecord(trade.Instrument, trade.TradeTime), static_cast<int>(trade.Source), trade.TradeNo,
                    static_cast<qlonglong>(trade.OrderId), trade.Account, Bytes(trade),
                    item.second.forCounter ? kForCounterWaiting : 0, item.second.closed,
                    // Never NULL: a fill no user holds is kept under ''.
                    item.second.user.isEmpty() ? QStringLiteral("") : item.second.user,
                    item.second.tookKept ? item.second.took.quantity : -1, item.second.took.cost,
                    item.second.took.margin, item.second.took.todayQuantity, item.second.took.todayCost,
                    item.second.took.todayMargin}) && all;
        if (!all && stopAtFailure)
            return false;
    }
    return all;
}

// The records of orders that ended with an earlier day: not today's.
void ForgetWaitingOrders(const std::vector<ExpiredOrder>& expired)
{
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    for (const ExpiredOrder& gone : expired)
        pending.orders.erase(gone.order.OrderId);
}

// Writes what waits, on the connection's own thread.
void Flush()
{
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
    std::map<ORDER_ID, TradeError> errors;
    TakeWaiting(orders, trades, errors);
    std::vector<std::pair<int32_t, Trade>> answered;
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        answered.swap(pending.answered);
    }
    if (DatabaseManager* db = OpenDatabase()) {
        WriteTaken(*db, orders, trades, false);
        WriteErrors(*db, errors);
        // An answer not written is asked again: the fill goes at the next
        // login and the counter answers that it holds it.
        if (dayTablesUsable.load())
            for (const auto& fill : answered)
                Exec(*db,
                     QStringLiteral("update sim_day_trade set ForCounter=? where TradeDate=? and Source=? and "
                                    "TradeNo=? and ForCounter=?"),
                     {kForCounterAnswered, fill.first, static_cast<int>(fill.second.Source), fill.second.TradeNo,
                      kForCounterWaiting});
        return;
    }
    // No database (the link lost): they wait for it, a later record first.
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.answered.insert(pending.answered.end(), answered.begin(), answered.end());
    for (auto& item : orders)
        pending.orders.emplace(item.first, item.second);
    for (auto& item : trades) {
        const auto later = pending.trades.find(item.first);
        if (later == pending.trades.end()) {
            pending.trades.emplace(item.first, item.second);
            continue;
        }
        DayTrade merged = item.second;
        MergeDayTrade(merged, later->second);
        later->second = merged;
    }
    for (auto& item : errors)
        pending.errors.emplace(item.first, item.second);
}

// Set while a fill on the application's thread groups its writes: its
// records wait for the group.
thread_local int groupedWrites = 0;

// The connection belongs to the application's thread: another thread's record
// is written there, after what that thread has queued before.
void Schedule()
{
    Waiting().flush.Request(groupedWrites == 0);
}

// The accounts holding a local fund or position line.
std::set<int32_t> LocalLineAccounts(AccountManager& accounts)
{
    std::vector<Fund> funds;
    std::vector<Position1> positions;
    accounts.LocalAccounts().CopyFunds(funds);
    accounts.LocalAccounts().CopyPositions(positions);
    std::set<int32_t> ids;
    for (const Fund& fund : funds)
        ids.insert(fund.Account);
    for (const Position1& position : positions)
        ids.insert(position.Account);
    return ids;
}

const SecuInfo* FindSecurity(INSTRUMENT id)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->Find(id) : nullptr;
}

// What the account's fund lines saved of their day: the futures line's
// 静态权益 (NaN when none was saved, a line of an earlier version), 平仓盈亏
// and fees, the stock line's fees.
struct SavedFundDay
{
    double startOfDay = std::nan("");
    bool futures = false;
    FundDayFigures futuresFigures;
    bool stock = false;
    FundDayFigures stockFigures;
};

StoreRead<SavedFundDay> ReadFundDay(DatabaseManager& db, int32_t account)
{
    StoreRead<SavedFundDay> read;
    SavedFundDay& day = read.rows;
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query,
                     QStringLiteral("select BalanceBeginPerDay, PLPerDay, Commission from fund_account_fut_opt "
                                    "where TradeDate=? and Account=?"),
                     {QStringLiteral("0"), account}))
        return read;
    if (query.next()) {
        const double start = query.value(0).isNull() ? 0.0 : query.value(0).toDouble();
        if (start != 0.0)
            day.startOfDay = start;
        day.futures = true;
        day.futuresFigures.closeProfit = query.value(1).toDouble();
        day.futuresFigures.fees = query.value(2).toDouble();
    }
    query.finish();
    if (!RunPrepared(db, query,
                     QStringLiteral("select TotalFee from fund_account_stock where TradeDate=? and Account=?"),
                     {QStringLiteral("0"), account}))
        return read;
    if (query.next()) {
        day.stock = true;
        day.stockFigures.fees = query.value(0).toDouble();
    }
    read.whole = true;
    return read;
}

// The day's figures saved with the account's fund lines (a restart on the
// same day), put back.
void RestoreDayFigures(AccountManager& accounts, int32_t account, const SavedFundDay& day)
{
    if (day.futures)
        accounts.SetDayFigures(account, AT_Futures, day.futuresFigures);
    if (day.stock)
        accounts.SetDayFigures(account, AT_Stock, day.stockFigures);
}

// A price for contracts saved without their cost (by an earlier version):
// the previous day's settlement, else the last tick; 0 without either.
double PriceForUncosted(INSTRUMENT instrument)
{
    if (const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold())
        if (const PrevDayQuote* quote = quotes->Find(instrument))
            if (std::isfinite(quote->Settle) && quote->Settle > 0.0)
                return quote->Settle;
    Tick tick;
    const TickStore* ticks = TickStore::Instance();
    if (ticks && ticks->Get(instrument, tick) && std::isfinite(tick.Last) && tick.Last > 0.0)
        return tick.Last;
    return 0.0;
}

// The costs, margins and marks saved with the account's running futures and
// options lines.
StoreRead<std::vector<LineCostDelta>> SavedLineCosts(DatabaseManager& db, int32_t account)
{
    StoreRead<std::vector<LineCostDelta>> read;
    std::vector<LineCostDelta>& lines = read.rows;
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query,
                     QStringLiteral("select SecuCode, Direction, Hedge, Position, Margin, Cost, MarketValue from "
                                    "position_fut_opt where TradeDate=? and Account=?"),
                     {QStringLiteral("0"), QString::number(account)}))
        return read;
    read.whole = true;
    while (query.next()) {
        const INSTRUMENT instrument = GetInstrumentId(ToLocal8(query.value(0).toString()).constData());
        const SecuInfo* security = FindSecurity(instrument);
        const double quantity = query.value(3).toDouble();
        if (!security || !(quantity >= 1.0 && quantity < 2e9) ||
            (security->SecurityClass != SECU_FUTURES && security->SecurityClass != SECU_OPTION))
            continue;
        LineCostDelta line;
        line.account = account;
        line.instrument = instrument;
        line.slot = static_cast<uint8_t>(
            PositionSlotOfDirectionHedge(query.value(1).toString(), query.value(2).toString()));
        line.marked = security->SecurityClass == SECU_FUTURES;
        line.fundKind = security->SecurityClass == SECU_OPTION &&
                                (security->Market == MARKET_SSE || security->Market == MARKET_SZSE)
                            ? AT_EtfOption
                            : AT_Futures;
        line.multiplier = std::max(GetContractMultiplier(instrument), 1);
        line.quantity = static_cast<int32_t>(quantity);
        line.margin = query.value(4).toDouble();
        line.cost = query.value(5).toDouble();
        const double value = query.value(6).toDouble();
        line.price = value > 0.0 ? value / (line.quantity * line.multiplier) : 0.0;
        if (!(line.cost > 0.0)) {
            const double price = line.price > 0.0 ? line.price : PriceForUncosted(instrument);
            if (!(price > 0.0)) {
                LOG_WARN("The running line of %s in account %d has no cost and no price: its margin is not known",
                         security->Code, account);
                continue;
            }
            line.price = price;
            line.cost = price * line.quantity * line.multiplier;
            const bool takesMargin = line.marked || !IsLongSlot(line.slot);
            line.margin = takesMargin ? CalcMargin(account, instrument, line.quantity, price) : 0.0;
        }
        lines.push_back(line);
    }
    return read;
}

// What a start found of the lines' days: the accounts whose lines came with
// today's parts, and of their stock lines the shares saved as bought today.
struct TakenUp
{
    std::set<int32_t> withParts;
    std::map<std::pair<int32_t, INSTRUMENT>, int32_t> boughtToday;
};

// Today's parts saved with the lines: the futures and options parts join the
// lines' costs; a stock line's shares bought today sell from the next day
// (the saved line has them all sellable).
void AddTodaysParts(AccountManager& accounts, int32_t account, const std::vector<TodaysPart>& parts,
                    std::vector<LineCostDelta>& lines, TakenUp& takenUp)
{
    for (const TodaysPart& part : parts) {
        if (part.slot == PS_Stock) {
            takenUp.boughtToday[{account, part.instrument}] += part.quantity;
            // A login again finds the session's count holding them back already.
            accounts.HoldBackBoughtToday(account, part.instrument, part.quantity);
            continue;
        }
        for (LineCostDelta& line : lines) {
            if (line.instrument != part.instrument || line.slot != part.slot)
                continue;
            line.todayQuantity = std::min(part.quantity, line.quantity);
            line.todayCost = part.cost;
            line.todayMargin = part.margin;
        }
    }
}

// The one settlement of a new trading day, whatever took the day up (a start,
// or the desk's announcement of the day on a running desk): each account's
// lines settled at the previous trading day's prices by the counter's rule,
// its fund lines starting the day from the settled balance. A line without a
// price is said.
void SettleForNewDay(const SettlementPrices& prices, AccountManager& accounts,
                     std::map<int32_t, std::vector<LineCostDelta>>& lines, int32_t today)
{
    if (lines.empty())
        return;
    std::vector<UnsettledLine> unsettled;
    for (auto& account : lines) {
        std::map<uint8_t, double> settled;
        const size_t missing = unsettled.size();
        SettleLines(prices, account.second, settled, unsettled);
        accounts.StartNewDay(account.first, account.second, settled);
        // A line left without a price leaves the account settled where it was.
        if (unsettled.size() == missing)
            NoteSettledDay(account.first, prices.Day());
    }
    SayUnsettled(unsettled, prices.Day());
    LOG_INFO("The running lines of %d accounts settled for the day of %d at the settlement prices of %d",
             static_cast<int>(lines.size()), today, prices.Day());
}

std::atomic<bool> owedRetryQueued{false};
// The day whose take-up was last said to fail for want of a read.
std::atomic<int32_t> notReadSaid{0};

// Says once a day what the take-up could not read: a log line and a system message.
void SayTakeUpNotRead(int32_t day, const QString& what)
{
    if (notReadSaid.exchange(day) == day)
        return;
    const QString text =
        QStringLiteral("%1交易日未能接续：读取%2失败，持仓与资金保持不变，稍后重试").arg(day).arg(what);
    LOG_WARN("%s", text.toUtf8().constData());
    SysInfo info(SIS_PS, 5 /* 系统 */, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::Post(info);
}


// Tries the owed day again a while later, on the application's thread.
void RetryOwedDayLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || owedRetryQueued.exchange(true))
        return;
    QTimer::singleShot(10000, app, [] {
        owedRetryQueued.store(false);
        if (SimulatedDayOwed() && !TakeUpOwedTradingDay())
            RetryOwedDayLater();
    });
}

// What the fund lines of the account hold frozen, by kind.
std::map<uint8_t, double> FrozenOf(AccountManager& accounts, int32_t account)
{
    std::vector<Fund> funds;
    accounts.LocalAccounts().CopyFunds(funds);
    std::map<uint8_t, double> frozen;
    for (const Fund& fund : funds)
        if (fund.Account == account && fund.Frozen != 0.0)
            frozen[fund.AccountType] += fund.Frozen;
    return frozen;
}

// What this run's working orders froze, frozen again on the account's
// reloaded fund lines.
void Freeze(AccountManager& accounts, int32_t account, const std::map<uint8_t, double>& frozen)
{
    for (const auto& kind : frozen) {
        Fund delta;
        delta.Account = account;
        delta.AccountType = kind.first;
        delta.Frozen = kind.second;
        delta.Available = -kind.second;
        accounts.AddFundDelta(delta);
    }
}

// The fills of this run no stored group holds: those a failed save kept for
// the next group, and those still waiting to be written.
std::vector<DayTrade> UnstoredFills()
{
    std::map<uint64_t, DayTrade> fills = groupRecords.trades;
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        for (const auto& item : pending.trades) {
            const auto kept = fills.find(item.first);
            if (kept == fills.end())
                fills.emplace(item.first, item.second);
            else
                MergeDayTrade(kept->second, item.second);
        }
    }
    std::vector<DayTrade> out;
    for (const auto& item : fills)
        out.push_back(item.second);
    std::stable_sort(out.begin(), out.end(), [](const DayTrade& a, const DayTrade& b) {
        const int32_t dateA = a.trade.TradeTime.GetDate();
        const int32_t dateB = b.trade.TradeTime.GetDate();
        return dateA != dateB ? dateA < dateB : a.trade.TradeTime.GetMsOfDay() < b.trade.TradeTime.GetMsOfDay();
    });
    return out;
}

// Applies again the account's unstored fills of the days `of` takes. lines
// (when given, the account's saved lines about to be settled) become the
// lines with them: the saved costs restored first, the fills added, every
// contract then one of an earlier day. True when one was applied.
bool ApplyUnstoredFills(AccountManager& accounts, int32_t account, const std::vector<DayTrade>& unstored,
                        const std::function<bool(int32_t)>& of, std::vector<LineCostDelta>* lines,
                        double startOfDay = std::nan(""))
{
    bool any = false;
    for (const DayTrade& fill : unstored) {
        if (fill.trade.Account != account || !of(DayOfRecord(fill.trade.Instrument, fill.trade.TradeTime)))
            continue;
        if (!any && lines)
            accounts.RestoreLineCosts(account, *lines, startOfDay);
        any = true;
        ApplyFillAgain(fill.trade, fill.forCounter ? fill.closed : -1);
        LOG_WARN("Fill %d of account %d (%d %s) was not in the stored lines: applied again", fill.trade.TradeNo,
                 account, fill.trade.MatchedQuantity, GetSecuCode2(fill.trade.Instrument));
    }
    if (any && lines) {
        *lines = accounts.CopyLineCosts(account);
        for (LineCostDelta& line : *lines) {
            line.todayQuantity = 0;
            line.todayCost = 0.0;
            line.todayMargin = 0.0;
        }
    }
    return any;
}

// This run's fills of an earlier day that lines another workstation took up
// lack (their save failed): applied to the lines as stored, their contracts
// settled at the earlier day's prices as this desk's own take-up settles
// them, what they booked (their settlement, fees, closes) entering the day's
// 期初权益; the day's figures and today's parts stay as stored. True when one
// was applied.
bool SettleUnstoredEarlierFills(AccountManager& accounts, int32_t account, const std::vector<DayTrade>& unstored,
                                const SettlementPrices& prices, int32_t today)
{
    const auto fundOf = [&accounts, account](Fund& out) {
        std::vector<Fund> funds;
        accounts.LocalAccounts().CopyFunds(funds);
        for (const Fund& fund : funds)
            if (fund.Account == account && fund.AccountType == AT_Futures) {
                out = fund;
                return true;
            }
        return false;
    };
    Fund before;
    const bool futures = fundOf(before);
    const FundDayFigures dayBefore = accounts.ReadDayFigures(account, AT_Futures);
    const std::map<uint8_t, double> frozen = FrozenOf(accounts, account);
    const std::vector<LineCostDelta> linesBefore = accounts.CopyLineCosts(account);
    if (!ApplyUnstoredFills(accounts, account, unstored, [today](int32_t made) { return made < today; }, nullptr))
        return false;
    Fund after;
    fundOf(after);
    std::vector<LineCostDelta> lines = accounts.CopyLineCosts(account);
    std::map<uint8_t, double> settled;
    for (LineCostDelta& line : lines) {
        LineCostDelta was;
        bool held = false;
        for (const LineCostDelta& old : linesBefore)
            if (old.instrument == line.instrument && old.slot == line.slot) {
                was = old;
                held = true;
            }
        // No fill of today marks the line, an earlier day's close neither:
        // it stands where it stood.
        if (held && was.price > 0.0)
            line.price = was.price;
        // The fills' contracts stand as today's part: they are the earlier day's.
        const int32_t added = line.todayQuantity - was.todayQuantity;
        if (added <= 0)
            continue;
        const double addedCost = line.todayCost - was.todayCost;
        const double addedMargin = line.todayMargin - was.todayMargin;
        line.todayQuantity = was.todayQuantity;
        line.todayCost = was.todayCost;
        line.todayMargin = was.todayMargin;
        double price = 0.0;
        LineToSettle settling;
        settling.isLong = IsLongSlot(line.slot);
        settling.quantity = added;
        settling.multiplier = line.multiplier;
        settling.cost = addedCost;
        double booked = 0.0;
        if (!line.marked || !prices.Find(line.instrument, price) || !SettleFuturesLine(settling, price, booked))
            continue;  // kept at their own cost, as a line without a price is
        settled[line.fundKind] += booked;
        line.cost += settling.cost - addedCost;
        const double margin = CalcMargin(account, line.instrument, added, price);
        if (margin >= 0.0)
            line.margin += margin - addedMargin;
        // The line stands where it stood (no fill of today marks it), a new
        // one at the settlement price.
        line.price = held && was.price > 0.0 ? was.price : price;
    }
    // What the fills booked into the balance is the earlier day's.
    const double startOfDay =
        futures ? before.InitialEquity + (after.Balance - before.Balance) : std::nan("");
    accounts.RestoreLineCosts(account, lines, startOfDay);
    accounts.SettleLate(account, lines, settled);
    accounts.SetDayFigures(account, AT_Futures, dayBefore);
    Freeze(accounts, account, frozen);
    return true;
}

// A fill as the day tables keep it: with the split the book made of it and
// what its close took off its line (tookKept false: a row of an earlier
// version, which kept none).
struct KeptFill
{
    Trade trade;
    int32_t closed = -1;
    bool tookKept = false;
    LineCostDelta took;
};

// The kept fills a statement reads (its values bound), in its order. Day
// tables that could not be made may lack the columns added since: of those
// the fills alone are read.
StoreRead<std::vector<KeptFill>> ReadKeptFills(DatabaseManager& db, const QString& where, const QVariantList& values)
{
    StoreRead<std::vector<KeptFill>> read;
    const bool whole = dayTablesUsable.load();
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    const QString columns = whole ? QStringLiteral("Record, Closed, CloseQuantity, CloseCost, CloseMargin, "
                                                   "CloseTodayQuantity, CloseTodayCost, CloseTodayMargin")
                                  : QStringLiteral("Record");
    read.whole = RunPrepared(db, query, QStringLiteral("select %1 from sim_day_trade %2").arg(columns, where), values);
    while (read.whole && query.next()) {
        KeptFill fill;
        if (!FromBytes(query.value(0).toByteArray(), fill.trade)) {
            LOG_ERROR("A stored fill of the day has %d bytes: left out", query.value(0).toByteArray().size());
            continue;
        }
        if (whole) {
            fill.closed = query.value(1).toInt();
            fill.tookKept = query.value(2).toInt() >= 0;
            fill.took.quantity = std::max(query.value(2).toInt(), 0);
            fill.took.cost = query.value(3).toDouble();
            fill.took.margin = query.value(4).toDouble();
            fill.took.todayQuantity = query.value(5).toInt();
            fill.took.todayCost = query.value(6).toDouble();
            fill.took.todayMargin = query.value(7).toDouble();
        }
        read.rows.push_back(fill);
    }
    return read;
}

// What a take-up reads of one account before it acts on any: its day stamp,
// whether the day tables keep a fill of the new day for it, its stored lines
// with their costs, the figures of their day and today's parts.
struct AccountRead
{
    RunningDayStamp stamp;
    bool todaysFills = false;
    // The fills of the new day or later made before its date (a night
    // session's), which the stored lines of the ended day hold.
    std::vector<KeptFill> nightFills;
    AccountManager::StoredAccountLines lines;
    std::vector<LineCostDelta> costs;
    SavedFundDay fundDay;
    std::vector<TodaysPart> parts;
};

// Whether a fill can be taken off the lines it was stored with: a futures or
// options fill that opened, or one that closed with what it took off its line
// kept (a row of an earlier version kept none).
bool TakesOff(const KeptFill& fill)
{
    const SecuInfo* security = FindSecurity(fill.trade.Instrument);
    return security && (fill.trade.Offset == OF_Open || fill.tookKept)
           && (security->SecurityClass == SECU_FUTURES || security->SecurityClass == SECU_OPTION);
}

// Of the account's fills kept for `day` or a later trading day, those made
// before the date `day` (a night session's, stored with the lines of the day
// that ended) go to night in the order of their times; true when one was made
// on the date itself or later. A night fill that cannot be taken off (a close
// kept by an earlier version) leaves the night empty: the ended day settles
// with it as it stands (said).
bool SplitNightFills(const std::vector<KeptFill>& kept, int32_t account, int32_t day, std::vector<KeptFill>& night)
{
    bool ofTheDate = false;
    night.clear();
    for (const KeptFill& fill : kept) {
        if (fill.trade.Account != account)
            continue;
        const int32_t made = fill.trade.TradeTime.GetDate();
        if (made > 0 && made < day)
            night.push_back(fill);
        else
            ofTheDate = true;
    }
    for (const KeptFill& fill : night) {
        if (TakesOff(fill))
            continue;
        LOG_WARN("Fill %d of account %d, a night session's of %d, kept without what it closed: the ended day "
                 "settles with it",
                 fill.trade.TradeNo, account, DayOfRecord(fill.trade.Instrument, fill.trade.TradeTime));
        night.clear();
        break;
    }
    std::stable_sort(night.begin(), night.end(), [](const KeptFill& a, const KeptFill& b) {
        const int32_t dateA = a.trade.TradeTime.GetDate();
        const int32_t dateB = b.trade.TradeTime.GetDate();
        return dateA != dateB ? dateA < dateB : a.trade.TradeTime.GetMsOfDay() < b.trade.TradeTime.GetMsOfDay();
    });
    return ofTheDate;
}

// The fills the day tables keep for the account of `day` or a later trading
// day (a night session's belong to the next one).
StoreRead<std::vector<KeptFill>> ReadFillsFrom(DatabaseManager& db, int32_t account, int32_t day)
{
    return ReadKeptFills(db, QStringLiteral("where TradeDate>=? and Account=? order by TradeDate, Source, TradeNo"),
                         {day, account});
}

// The night fills the stored lines hold, taken off them before the ended day
// settles (applied again after, as the new day's): the lines become those
// without them, every contract then one of an earlier day. True when one was.
bool TakeNightFillsOff(AccountManager& accounts, int32_t account, const std::vector<KeptFill>& night,
                       std::vector<LineCostDelta>& lines, double startOfDay)
{
    if (night.empty())
        return false;
    accounts.RestoreLineCosts(account, lines, startOfDay);
    for (auto it = night.rbegin(); it != night.rend(); ++it)
        TakeFillOff(it->trade, it->closed, it->took);
    lines = accounts.CopyLineCosts(account);
    for (LineCostDelta& line : lines) {
        line.todayQuantity = 0;
        line.todayCost = 0.0;
        line.todayMargin = 0.0;
    }
    return true;
}

// The night fills taken off, applied again after the settlement: the new
// day's parts at their own prices, their fees in its figures.
void ApplyNightFillsAgain(const std::vector<KeptFill>& night)
{
    for (const KeptFill& fill : night) {
        ApplyFillAgain(fill.trade, fill.closed);
        LOG_INFO("Fill %d of account %d, a night session's, kept out of the settlement: the day of %d's",
                 fill.trade.TradeNo, fill.trade.Account, DayOfRecord(fill.trade.Instrument, fill.trade.TradeTime));
    }
}

// Reads one account for a take-up of `today`; failed names what was not read.
bool ReadAccount(DatabaseManager& db, int32_t account, int32_t today, AccountRead& out, QString& failed)
{
    const QString of = QStringLiteral("账户%1").arg(account);
    if (dayTablesUsable.load()) {
        const StoreRead<RunningDayStamp> stamp = ReadRunningDay(db, account);
        const StoreRead<std::vector<KeptFill>> fills = ReadFillsFrom(db, account, today);
        if (!stamp.whole || !fills.whole) {
            failed = of + QStringLiteral("的当日记录");
            return false;
        }
        out.stamp = stamp.rows;
        out.todaysFills = SplitNightFills(fills.rows, account, today, out.nightFills);
    }
    StoreRead<AccountManager::StoredAccountLines> lines = AccountManager::ReadAccountLines(0, account, QString());
    StoreRead<std::vector<LineCostDelta>> costs;
    StoreRead<SavedFundDay> fundDay;
    if (lines.whole)
        costs = SavedLineCosts(db, account);
    if (costs.whole)
        fundDay = ReadFundDay(db, account);
    if (!fundDay.whole) {
        failed = of + QStringLiteral("的资金与持仓");
        return false;
    }
    out.lines = std::move(lines.rows);
    out.costs = std::move(costs.rows);
    out.fundDay = fundDay.rows;
    if (dayTablesUsable.load() && (out.stamp.day >= today || out.todaysFills)) {
        StoreRead<std::vector<TodaysPart>> parts = ReadTodaysParts(db, account, today);
        if (!parts.whole) {
            failed = of + QStringLiteral("的今日持仓");
            return false;
        }
        out.parts = std::move(parts.rows);
    }
    return true;
}

// The account's lines as stored for `today` (another workstation took the
// day up for it, or they hold a fill of it): put in place as a start puts
// them (their settlement, their day's figures and parts), and what this run's
// working orders froze is frozen again.
void TakeUpAsStored(AccountManager& accounts, int32_t account, int32_t today, AccountRead& read, TakenUp* start)
{
    DropPendingClaim(account);  // nothing of this desk's settlement stands
    const std::map<uint8_t, double> frozen = FrozenOf(accounts, account);
    accounts.TakeAccountLines(0, account, read.lines);
    NoteSettledDay(account, read.stamp.settledDay);
    TakenUp own;
    TakenUp& takenUp = start ? *start : own;
    AddTodaysParts(accounts, account, read.parts, read.costs, takenUp);
    takenUp.withParts.insert(account);
    accounts.RestoreLineCosts(account, read.costs, read.fundDay.startOfDay);
    RestoreDayFigures(accounts, account, read.fundDay);
    Freeze(accounts, account, frozen);
    NoteLinesStored(account);
}

// Another workstation took the day up for the account and stored its lines:
// they are read and put in place as stored. A read that fails leaves the
// account as it was (said): false.
bool ReloadTakenUpAccount(DatabaseManager& db, AccountManager& accounts, int32_t account, int32_t today,
                          TakenUp* start = nullptr)
{
    AccountRead read;
    QString failed;
    if (!ReadAccount(db, account, today, read, failed)) {
        LOG_WARN("The lines of account %d taken up for %d elsewhere could not be read: kept as they are", account,
                 today);
        return false;
    }
    TakeUpAsStored(accounts, account, today, read, start);
    LOG_INFO("The lines of account %d were taken up for %d by another workstation: loaded again", account, today);
    return true;
}

// Stores the lines with the claims pending. Another workstation may have
// stored a claimed settlement since this desk read the lines: the accounts it
// stored are read as stored, the rest claimed again. A store that fails keeps
// the claims for the next save. The accounts read as stored.
std::set<int32_t> StoreClaims(DatabaseManager& db, AccountManager& accounts, size_t rounds, TakenUp* takenUp)
{
    std::set<int32_t> readAsStored;
    for (size_t round = 0; round <= rounds; ++round) {
        const TakenUpDayStore stored = SaveClaimedLines();
        if (stored == TakenUpDayStore::Failed)
            LOG_WARN("The settlement of the running lines was not stored: the next save claims it again");
        if (stored != TakenUpDayStore::TakenElsewhere)
            break;
        bool reloaded = false;
        for (const auto& claim : PendingClaims()) {
            if (!ClaimStoredElsewhere(db, claim.first, claim.second)
                || !ReloadTakenUpAccount(db, accounts, claim.first, claim.second.day, takenUp))
                continue;
            readAsStored.insert(claim.first);
            reloaded = true;
        }
        // Accounts this desk only stamped, settled elsewhere since it read them.
        for (const auto& behind : TakeStampsBehind()) {
            if (!ReloadTakenUpAccount(db, accounts, behind.first, behind.second, takenUp))
                continue;
            readAsStored.insert(behind.first);
            reloaded = true;
        }
        if (!reloaded)
            break;  // the stamps moved under the claims again: they wait for the next save
    }
    return readAsStored;
}

// What a start reads of one account before it acts on any: the day its lines
// were kept for with the settled day beside it, their costs, the figures of
// their day and, kept for today, today's parts.
struct StartAccountRead
{
    RunningDayStamp stamp;
    std::vector<LineCostDelta> costs;
    SavedFundDay fundDay;
    std::vector<TodaysPart> parts;
};

// dayRecords: the accounts with orders or fills of today kept (whose lines an
// account without a kept day takes as today's); todaysFills: those with a
// fill of today made on its date; nightFills: the fills of today made the
// night before (taken off the lines of the ended day before they settle).
bool TakenAsToday(const StartAccountRead& read, int32_t account, int32_t today, const std::set<int32_t>& dayRecords,
                  const std::set<int32_t>& todaysFills)
{
    const int32_t kept = dayTablesUsable.load() ? read.stamp.day : 0;
    const bool byStamp = kept > 0 ? kept >= today : dayRecords.count(account) > 0;
    return byStamp || todaysFills.count(account) > 0;
}

// Reads one account for a start of `today`; failed names what was not read.
bool ReadStartAccount(DatabaseManager& db, int32_t account, int32_t today, StartAccountRead& out, QString& failed)
{
    const QString of = QStringLiteral("账户%1").arg(account);
    StoreRead<std::vector<LineCostDelta>> costs = SavedLineCosts(db, account);
    if (!costs.whole) {
        failed = of + QStringLiteral("的资金与持仓");
        return false;
    }
    out.costs = std::move(costs.rows);
    if (dayTablesUsable.load()) {
        const StoreRead<RunningDayStamp> stamp = ReadRunningDay(db, account);
        if (!stamp.whole) {
            failed = of + QStringLiteral("的当日记录");
            return false;
        }
        out.stamp = stamp.rows;
        if (out.stamp.day == today) {
            StoreRead<std::vector<TodaysPart>> parts = ReadTodaysParts(db, account, today);
            if (!parts.whole) {
                failed = of + QStringLiteral("的今日持仓");
                return false;
            }
            out.parts = std::move(parts.rows);
        }
    }
    const StoreRead<SavedFundDay> fundDay = ReadFundDay(db, account);
    if (!fundDay.whole) {
        failed = of + QStringLiteral("的资金与持仓");
        return false;
    }
    out.fundDay = fundDay.rows;
    return true;
}

// The start's settlement from what it read (every account's read whole, the
// settlement prices when one settles).
TakenUp SettleFunds(DatabaseManager& db, AccountManager& accounts, std::map<int32_t, StartAccountRead>& reads,
                    const SettlementPrices* prices, const std::set<int32_t>& dayRecords,
                    const std::set<int32_t>& todaysFills, const std::map<int32_t, std::vector<KeptFill>>& nightFills)
{
    const int32_t today = GetToday();
    const bool keepsDays = dayTablesUsable.load();
    if (keepsDays) {
        Exec(db, QStringLiteral("delete from sim_day_line where TradeDate<?"), {today});
        Exec(db, QStringLiteral("delete from sim_late_line where TradeDate<?"), {today});
    }
    std::map<int32_t, std::vector<LineCostDelta>> toSettle;
    TakenUp takenUp;
    for (auto& item : reads) {
        const int32_t account = item.first;
        StartAccountRead& read = item.second;
        const int32_t kept = keepsDays ? read.stamp.day : 0;
        if (keepsDays)
            NoteSettledDay(account, read.stamp.settledDay);
        const bool todays = TakenAsToday(read, account, today, dayRecords, todaysFills);
        if (todays && !(kept > 0 ? kept >= today : dayRecords.count(account) > 0)) {
            // Lines saved after a fill of today hold it: settling them at an
            // earlier close would re-base today's contracts.
            LOG_WARN("The running lines of account %d were kept for %d but hold fills of %d: taken as today's, "
                     "not settled again",
                     account, kept, today);
        }
        if (todays) {
            // Saved by this version today: the lines came with their parts.
            if (kept == today) {
                AddTodaysParts(accounts, account, read.parts, read.costs, takenUp);
                takenUp.withParts.insert(account);
            }
            accounts.RestoreLineCosts(account, read.costs, read.fundDay.startOfDay);
            RestoreDayFigures(accounts, account, read.fundDay);
            NoteLinesStored(account);
            continue;
        }
        const auto night = nightFills.find(account);
        if (night != nightFills.end())
            TakeNightFillsOff(accounts, account, night->second, read.costs, read.fundDay.startOfDay);
        toSettle.emplace(account, std::move(read.costs));
    }
    if (!toSettle.empty() && prices)
        SettleForNewDay(*prices, accounts, toSettle, today);
    for (const auto& night : nightFills) {
        if (!toSettle.count(night.first))
            continue;
        // The day's figures are the night's fills' alone.
        std::vector<Fund> funds;
        accounts.LocalAccounts().CopyFunds(funds);
        for (const Fund& fund : funds)
            if (fund.Account == night.first)
                accounts.SetDayFigures(fund.Account, fund.AccountType, FundDayFigures());
        ApplyNightFillsAgain(night.second);
    }
    std::vector<int32_t> settledHere;
    for (const auto& item : reads)
        if (toSettle.count(item.first))
            settledHere.push_back(item.first);
        else if (keepsDays)
            StampRunningDay({item.first}, today);
    if (settledHere.empty())
        return takenUp;
    if (!keepsDays) {
        SaveLocalFundsAndPositions();
        return takenUp;
    }
    // The settlement is stored with the claim of the day: another workstation
    // may have taken the day up since the stamps were read.
    KeepClaimPending(settledHere, today, 0, false);
    StoreClaims(db, accounts, reads.size(), &takenUp);
    return takenUp;
}

// The records of the day a statement reads; false when it failed.
template <class Record>
bool LoadRecords(DatabaseManager& db, const QString& sql, int32_t today, std::vector<Record>& out)
{
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query, sql, {today}))
        return false;
    while (query.next()) {
        Record record;
        if (FromBytes(query.value(0).toByteArray(), record))
            out.push_back(record);
        else
            LOG_ERROR("A stored record of the day has %d bytes: left out", query.value(0).toByteArray().size());
    }
    return true;
}

} // namespace

void RecordDayOrder(const Order& order)
{
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.orders[order.OrderId] = order;
    }
    Schedule();
}

void RecordDayOrderError(const TradeError& error)
{
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.errors[error.OrderId] = error;
    }
    Schedule();
}

void RecordDayTrade(const Trade& trade, bool forCounter, int32_t closed, bool told, const LineCostDelta* took)
{
    DayTrade later;
    later.trade = trade;
    if (took) {
        later.tookKept = true;
        later.took = *took;
    }
    later.forCounter = forCounter;
    later.closed = forCounter ? closed : -1;
    // The counter books it under the user who holds its account now.
    if (forCounter)
        if (const AccountManager* accounts = AccountManager::Instance())
            if (accounts->IsAccountLoaded(trade.Account))
                later.user = accounts->UserName();
    later.told = told;
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        // Once the counter's, always: an earlier record still waiting keeps it.
        const auto found = pending.trades.find(FillKey(trade));
        if (found == pending.trades.end())
            pending.trades.emplace(FillKey(trade), later);
        else
            MergeDayTrade(found->second, later);
    }
    Schedule();
}

namespace {

// The running lines are saved with the whole holding sellable, as a later
// day finds it; a cash security bought today sells only from tomorrow.
void HoldBackTodaysBuy(AccountManager& accounts, const Trade& trade)
{
    const SecuInfo* security = FindSecurity(trade.Instrument);
    if (!security || !AddsHoldingSellableLater(security->SecurityClass, trade.Direction, trade.Offset))
        return;
    Position1 delta;
    delta.Account = trade.Account;
    delta.Instrument = trade.Instrument;
    delta.Slot = PS_Stock;
    delta.Available = -trade.MatchedQuantity;
    int32_t available = 0;
    if (accounts.AddSellDelta(delta, trade.MatchedQuantity, available))
        return;
    // The saved line holds less sellable than today's buys (its last save
    // failed): none of it sells today, and the quantity never goes below 0.
    if (available > 0) {
        delta.Available = -available;
        accounts.AddPositionDelta(delta);
    }
    LOG_WARN("Restored fill %d: today's buy of %d %s is more than the %d sellable the saved position holds; "
             "sellable set to 0",
             trade.TradeNo, trade.MatchedQuantity, GetSecuCode2(trade.Instrument), available);
}

// Says a working order that ended with its trading day, with what it released.
void SayExpiredOrder(const Order& order, int32_t day, double releasedFunds, int32_t releasedQuantity)
{
    QString released = QStringLiteral("释放冻结资金%1").arg(releasedFunds, 0, 'f', 2);
    if (releasedQuantity > 0)
        released += QStringLiteral("、冻结数量%1").arg(releasedQuantity);
    const QString text = QStringLiteral("委托%1（账户%2 %3 %4%5 %6@%7，未成交%8）已随%9交易日结束失效，%10")
                             .arg(order.OrderId)
                             .arg(order.Account)
                             .arg(FromLocal8(GetSecuCode(order.Instrument)))
                             .arg(FromLocal8(OrderSideName(static_cast<int8_t>(order.Direction))))
                             .arg(FromLocal8(OffsetFlagLabel(static_cast<int8_t>(order.Offset))))
                             .arg(order.Quantity)
                             .arg(order.Price, 0, 'f', 2)
                             .arg(order.Unfilled)
                             .arg(day)
                             .arg(released);
    LOG_WARN("%s", text.toUtf8().constData());
    SysInfo info(SIS_PS, 2 /* 订单 */, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::Post(info);
}

// The working orders kept of days before `today`, each with its day.
StoreRead<std::vector<std::pair<int32_t, Order>>> ReadEarlierWorkingOrders(DatabaseManager& db, int32_t today)
{
    StoreRead<std::vector<std::pair<int32_t, Order>>> read;
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query,
                     QStringLiteral("select TradeDate, Record from sim_day_order where TradeDate<? "
                                    "order by TradeDate, OrderId"),
                     {today}))
        return read;
    read.whole = true;
    while (query.next()) {
        Order order;
        if (FromBytes(query.value(1).toByteArray(), order) && IsAcceptedWorkingStatus(order.Status)
            && order.Unfilled > 0)
            read.rows.emplace_back(query.value(0).toInt(), order);
    }
    return read;
}

// Day orders end with their day, as at an exchange: the working orders of an
// earlier day are gone at the first start of a later one, and what their
// unfilled parts tied up is free again (the running lines were saved without
// it). Each is said, with what it released.
void SayExpiredOrders(const std::vector<std::pair<int32_t, Order>>& earlier)
{
    int expired = 0;
    double releasedFunds = 0.0;
    for (const auto& kept : earlier) {
        const Order& order = kept.second;
        const int32_t day = kept.first;
        // A close-first order froze margin for the part it opened: split as
        // the exchange splits it, from what the saved lines may close.
        Fund funds;
        std::vector<Position1> quantities;
        if (const SecuInfo* security = FindSecurity(order.Instrument))
            RestTiedUpNow(order, *security, funds, quantities);
        int32_t closing = 0;
        for (const Position1& part : quantities)
            closing += std::max(part.Frozen, 0);
        ++expired;
        releasedFunds += funds.Frozen;
        SayExpiredOrder(order, day, funds.Frozen, closing);
    }
    if (expired > 0)
        LOG_INFO("%d working orders of an earlier day expired, %.2f of frozen funds released", expired,
                 releasedFunds);
}

// A line saved with today's part holds every buy of the day that reached the
// save. The day's buys beyond it (the fills of a save that did not reach the
// lines) are applied again, the latest first: their shares join the total,
// sellable from the next day, and their cash leaves the fund. True when one was.
bool ReapplyUnsavedBuys(AccountManager& accounts, const std::vector<Trade>& fills, const TakenUp& takenUp)
{
    std::map<std::pair<int32_t, INSTRUMENT>, int32_t> missing;
    for (const Trade& fill : fills) {
        const SecuInfo* security = FindSecurity(fill.Instrument);
        if (takenUp.withParts.count(fill.Account) && security
            && AddsHoldingSellableLater(security->SecurityClass, fill.Direction, fill.Offset))
            missing[{fill.Account, fill.Instrument}] += fill.MatchedQuantity;
    }
    for (auto& line : missing) {
        const auto saved = takenUp.boughtToday.find(line.first);
        line.second -= saved == takenUp.boughtToday.end() ? 0 : saved->second;
    }
    bool applied = false;
    for (auto it = fills.rbegin(); it != fills.rend(); ++it) {
        const auto line = missing.find({it->Account, it->Instrument});
        if (line == missing.end() || line->second <= 0)
            continue;
        const SecuInfo* security = FindSecurity(it->Instrument);
        Trade unsaved = *it;
        unsaved.MatchedQuantity = std::min(line->second, it->MatchedQuantity);
        line->second -= unsaved.MatchedQuantity;
        Order placed;
        unsaved.ToOrder(placed);
        Fund fundDelta;
        Position1 positionDelta;
        placed.CalcSubmitEffect(*security, fundDelta, positionDelta);
        unsaved.CalcFillEffect(placed, fundDelta, positionDelta);
        accounts.AddFundDelta(fundDelta);
        accounts.AddPositionDelta(positionDelta);
        applied = true;
        LOG_WARN("Restored fill %d: %d %s of today's buy were not in the saved position; applied again",
                 it->TradeNo, unsaved.MatchedQuantity, GetSecuCode2(it->Instrument));
    }
    return applied;
}

} // namespace

namespace {

// What one round of a late settlement did: the accounts it settled in full
// here, and those another workstation had settled first (read as stored).
struct LateRound
{
    bool stored = false;  // something was settled and saved
    int settledHere = 0;
    std::set<int32_t> readAsStored;
};

// Stores a late settlement with its claims: of each account settled in full
// its settled day and the lines it booked, of one settled only in part the
// lines it booked.
LateRound StoreLateSettlement(DatabaseManager& db, AccountManager& accounts, size_t rounds,
                              const std::map<int32_t, PendingClaim>& claims, const std::vector<int32_t>& settled)
{
    LateRound done;
    done.stored = true;
    if (!dayTablesUsable.load()) {
        SaveLocalFundsAndPositions();
        done.settledHere = static_cast<int>(settled.size());
        return done;
    }
    for (const auto& claim : claims)
        KeepClaimPending(claim.first, claim.second);
    done.readAsStored = StoreClaims(db, accounts, rounds, nullptr);
    for (int32_t account : settled)
        done.settledHere += done.readAsStored.count(account) ? 0 : 1;
    return done;
}

// One round of the late settlement of the running day's accounts (only: those
// of them, or all when null).
LateRound SettleLateRound(DatabaseManager& db, AccountManager& accounts, const SettlementPrices& prices,
                          const std::set<int32_t>& ids, const std::set<int32_t>* only, int32_t today)
{
    std::vector<int32_t> settledAll;
    std::map<int32_t, PendingClaim> claims;
    bool moved = false;
    for (int32_t account : ids) {
        if ((only && !only->count(account)) || SettledDayOf(account) >= prices.Day())
            continue;
        std::vector<LineCostDelta> settledLines;
        std::map<uint8_t, double> settled;
        PendingClaim claim;
        claim.day = today;
        claim.settledDay = prices.Day();
        claim.late = true;
        bool owed = false;
        bool missing = false;
        for (LineCostDelta line : accounts.CopyLineCosts(account)) {
            // Only the contracts of earlier days: today's were opened at their own price.
            const int32_t earlier = line.quantity - line.todayQuantity;
            if (!line.marked || earlier <= 0)
                continue;
            owed = true;
            double price = 0.0;
            LineToSettle settling;
            settling.isLong = IsLongSlot(line.slot);
            settling.quantity = earlier;
            settling.multiplier = line.multiplier;
            settling.cost = line.cost - line.todayCost;
            double booked = 0.0;
            if (!prices.Find(line.instrument, price) || !SettleFuturesLine(settling, price, booked)) {
                missing = true;
                continue;
            }
            // A line the take-up settled stands at the price already: it books nothing.
            settled[line.fundKind] += booked;
            if (std::abs(booked) >= 0.005)
                claim.lines.emplace(line.instrument, line.slot);
            line.cost = settling.cost + line.todayCost;
            const double margin = CalcMargin(account, line.instrument, earlier, price);
            if (margin >= 0.0)
                line.margin = margin + line.todayMargin;
            line.price = price;  // where a line no price of today reached stands
            settledLines.push_back(line);
        }
        if (!owed)
            continue;
        if (!settledLines.empty()) {
            accounts.SettleLate(account, settledLines, settled);
            moved = true;
        }
        if (missing) {
            // Booked only once each; the account waits for the rest.
            claim.partly = true;
            if (!claim.lines.empty())
                claims.emplace(account, claim);
            continue;
        }
        NoteSettledDay(account, prices.Day());
        settledAll.push_back(account);
        claims.emplace(account, claim);
        double total = 0.0;
        for (const auto& kind : settled)
            total += kind.second;
        LOG_INFO("Account %d settled at the settlement prices of %d, stored after the day was taken up: %.2f booked",
                 account, prices.Day(), total);
    }
    if (claims.empty() && !moved)
        return LateRound();
    return StoreLateSettlement(db, accounts, ids.size(), claims, settledAll);
}

// The late settlement of the running day's accounts (only: those of them, or
// all when null). An account another workstation settled first in part is
// read as stored and settled again from there: its lines that still wait for
// this desk's settlement.
int SettleLateLinesOf(const std::set<int32_t>* only)
{
    const int32_t today = runningDay.load();
    DatabaseManager* db = OpenDatabase();
    AccountManager* accounts = AccountManager::Instance();
    if (today == 0 || !db || !accounts || DatabaseIdentity(*db) != runningDatabase)
        return 0;
    const SettlementPrices prices(*db, today);
    if (prices.Day() == 0)
        return 0;
    const std::set<int32_t> ids = LocalLineAccounts(*accounts);
    int settledHere = 0;
    bool any = false;
    std::set<int32_t> again;
    const std::set<int32_t>* round = only;
    for (size_t pass = 0; pass <= ids.size(); ++pass) {
        const LateRound done = SettleLateRound(*db, *accounts, prices, ids, round, today);
        settledHere += done.settledHere;
        any = any || done.stored;
        again.clear();
        for (int32_t account : done.readAsStored)
            if (SettledDayOf(account) < prices.Day())
                again.insert(account);
        if (again.empty())
            break;
        round = &again;
    }
    if (any)
        ShowLocalLines();
    return settledHere;
}

// The running desk takes each new day up from the desk's announcement, and a
// day's settlement prices when they are stored.
void SubscribeToDeskDay()
{
    static bool subscribed = false;
    if (subscribed)
        return;
    subscribed = true;
    DeskDay& desk = DeskDay::Instance();
    QObject::connect(&desk, &DeskDay::NewTradingDay, &desk, [](int32_t day, int32_t) { TakeUpNewTradingDay(day); });
    // A closed date settles the ended day as a start on it would: the lines
    // stand for that date, settled at the ended day's prices.
    QObject::connect(&desk, &DeskDay::DateMovedOn, &desk, [](int32_t date, int32_t) { TakeUpNewTradingDay(date); });
    QObject::connect(&desk, &DeskDay::ClosesStored, &desk, [](int32_t) { SettleLateLines(); });
}

} // namespace

int SettleLateLines()
{
    return SettleLateLinesOf(nullptr);
}

void StorePendingClaims()
{
    DatabaseManager* db = OpenDatabase();
    AccountManager* accounts = AccountManager::Instance();
    if (!db || !accounts)
        return;
    if (!StoreClaims(*db, *accounts, LocalLineAccounts(*accounts).size(), nullptr).empty())
        ShowLocalLines();
}

int RestoreSimulatedDay()
{
    SubscribeToDeskDay();
    DatabaseManager* db = OpenDatabase();
    OrderStore* store = OrderStore::Instance();
    AccountManager* accounts = AccountManager::Instance();
    if (!db || !store || !accounts)
        return 0;
    const int32_t startDay = GetToday();
    runningDatabase = DatabaseIdentity(*db);
    const QStringList failed = AddDayTables(*db);
    dayTablesUsable.store(failed.isEmpty());
    if (!failed.isEmpty())
        TellDayTablesFailed(failed);
    Flush();  // nothing of this run waits behind the restore
    const int32_t today = startDay;

    // Everything the start acts on is read first: a read that fails leaves
    // the lines as loaded, the rows and stamps as stored, and the day owed.
    QString notRead;
    const StoreRead<std::vector<std::pair<int32_t, Order>>> earlier = ReadEarlierWorkingOrders(*db, today);
    std::vector<Order> orders;
    std::vector<Trade> trades;
    std::vector<TradeError> errors;
    bool recordsRead = earlier.whole;
    // A night session's records are kept under the trading day it belongs to,
    // a later one than the date.
    recordsRead =
        LoadRecords(*db, QStringLiteral("select Record from sim_day_order where TradeDate>=? order by OrderId"), today,
                    orders)
        && recordsRead;
    StoreRead<std::vector<KeptFill>> kept =
        ReadKeptFills(*db, QStringLiteral("where TradeDate>=? order by Source, TradeNo"), {today});
    recordsRead = kept.whole && recordsRead;
    recordsRead =
        LoadRecords(*db, QStringLiteral("select Record from sim_day_error where TradeDate>=? order by OrderId"), today,
                    errors)
        && recordsRead;
    // Day tables that could not be made were said; what they hold is read as far as it goes.
    if (!recordsRead && dayTablesUsable.load())
        notRead = QStringLiteral("模拟交易所的当日委托与成交");
    // Filed as they came: the fills list shows them in the order of their times.
    std::stable_sort(kept.rows.begin(), kept.rows.end(), [](const KeptFill& a, const KeptFill& b) {
        const int32_t dateA = a.trade.TradeTime.GetDate();
        const int32_t dateB = b.trade.TradeTime.GetDate();
        return dateA != dateB ? dateA < dateB : a.trade.TradeTime.GetMsOfDay() < b.trade.TradeTime.GetMsOfDay();
    });
    for (const KeptFill& fill : kept.rows)
        trades.push_back(fill.trade);
    // Records made before today's date (a night session's) came with lines
    // kept for the day before, which settle without their fills.
    std::set<int32_t> dayRecords;
    std::set<int32_t> todaysFills;
    std::map<int32_t, std::vector<KeptFill>> nightFills;
    for (const Order& order : orders)
        if (order.OrderTime.GetDate() >= today)
            dayRecords.insert(order.Account);
    for (const Trade& trade : trades) {
        if (trade.TradeTime.GetDate() > 0 && trade.TradeTime.GetDate() < today) {
            nightFills[trade.Account];
            continue;
        }
        dayRecords.insert(trade.Account);
        todaysFills.insert(trade.Account);
    }
    for (auto it = nightFills.begin(); it != nightFills.end();) {
        if (SplitNightFills(kept.rows, it->first, today, it->second))
            todaysFills.insert(it->first);  // one of the date too: taken as today's, as stored
        if (it->second.empty() || todaysFills.count(it->first))
            it = nightFills.erase(it);
        else
            ++it;
    }
    std::map<int32_t, StartAccountRead> reads;
    const std::set<int32_t> ids = LocalLineAccounts(*accounts);
    bool settles = false;
    for (auto it = ids.begin(); notRead.isEmpty() && it != ids.end(); ++it) {
        StartAccountRead& read = reads[*it];
        if (ReadStartAccount(*db, *it, today, read, notRead))
            settles = settles || !TakenAsToday(read, *it, today, dayRecords, todaysFills);
    }
    std::unique_ptr<SettlementPrices> prices;
    if (notRead.isEmpty() && settles) {
        prices.reset(new SettlementPrices(*db, today));
        if (!prices->Whole())
            notRead = QStringLiteral("%1的结算价").arg(today);
    }
    if (!notRead.isEmpty()) {
        // Nothing below runs on what was not read; the start is made again
        // once the database answers.
        runningDay.store(0);
        startOwed.store(today);
        SayTakeUpNotRead(today, notRead);
        RetryOwedDayLater();
        return 0;
    }
    startOwed.store(0);
    runningDay.store(startDay);  // the start takes the day up: nothing below takes it up again
    // A start takes an owed day up as well; what waited for it is told below.
    const int32_t owedBefore = owedDay.load();
    const bool owedTakenUp = owedBefore != 0 && owedBefore <= startDay;
    if (owedBefore <= startDay)
        owedDay.store(0);

    SayExpiredOrders(earlier.rows);
    {
        // A second login on a later day: this run's book still holds the
        // earlier day's orders, and the reloaded lines nothing for them.
        GroupedDayWrites grouped;
        ForgetWaitingOrders(ExpireWorkingOrdersBefore(today, false));
    }
    Exec(*db, QStringLiteral("delete from sim_day_order where TradeDate<?"), {today});
    // A fill of an earlier day the counter has not answered stays until it does.
    Exec(*db, QStringLiteral("delete from sim_day_trade where TradeDate<? and ForCounter<>?"),
         {today, kForCounterWaiting});
    Exec(*db, QStringLiteral("delete from sim_day_error where TradeDate<?"), {today});

    const TakenUp takenUp = SettleFunds(*db, *accounts, reads, prices.get(), dayRecords, todaysFills, nightFills);
    int filed = 0;
    for (const Order& order : orders) {
        KeepLocalNumbersAbove(order.OrderId);
        const bool known = store->FindOrder(order.OrderId) != nullptr;
        if (!known) {
            store->UpdateOrder(order);
            ++filed;
        }
        // Only an order this book accepted works here; another user's order
        // ties up nothing of the logged-in user's accounts.
        if (!IsAcceptedWorkingStatus(order.Status) || order.Unfilled <= 0 || !accounts->IsAccountLoaded(order.Account))
            continue;
        const SecuInfo* security = FindSecurity(order.Instrument);
        if (!security) {
            LOG_ERROR("Working order %lld of the day hit INVALID instrument:%lld",
                      static_cast<long long>(order.OrderId), static_cast<long long>(order.Instrument));
            continue;
        }
        Fund fundDelta;
        std::vector<Position1> positionDeltas;
        TieUpWorkingRest(order, *security, !known, fundDelta, positionDeltas);
        accounts->AddFundDelta(fundDelta);
        // A second login keeps the quantities of its own working orders.
        if (!known)
            for (const Position1& delta : positionDeltas)
                accounts->AddPositionDelta(delta);
    }
    // A refused order keeps its reason (状态信息).
    std::set<ORDER_ID> dayOrders;
    for (const Order& order : orders)
        dayOrders.insert(order.OrderId);
    for (const TradeError& error : errors) {
        OrderEntryCopy entry;
        if (dayOrders.count(error.OrderId) && !(store->CopyEntry(error.OrderId, entry) && entry.hasError))
            store->SetOrderError(error);
    }
    int fills = 0;
    std::vector<Trade> filedFills;
    for (const Trade& trade : trades) {
        if (trade.Source == FS_Local)
            KeepLocalTradeNumbersAbove(trade.TradeNo);
        if (store->AddTrade(trade) == nullptr)
            continue;  // a second login: its lines kept what this run held back
        ++fills;
        filedFills.push_back(trade);
        // Lines saved with today's parts hold back today's buys already;
        // another user's fill is his lines' affair.
        if (!takenUp.withParts.count(trade.Account) && accounts->IsAccountLoaded(trade.Account))
            HoldBackTodaysBuy(*accounts, trade);
    }
    if (ReapplyUnsavedBuys(*accounts, filedFills, takenUp))
        SaveLocalFundsAndPositions();
    // The running lines kept for today may wait for a settlement price that
    // came while no desk ran.
    SettleLateLinesOf(&takenUp.withParts);
    if (filed > 0 || fills > 0)
        LOG_INFO("The day of %d restored: %d orders, %d fills", today, filed, fills);
    if (owedTakenUp)
        TellOwedDayTakenUp(startDay, startDay);
    return filed;
}

GroupedDayWrites::GroupedDayWrites()
{
    ++groupedWrites;
}

GroupedDayWrites::~GroupedDayWrites()
{
    // What the group did not write (no group ran) is written now.
    if (--groupedWrites == 0)
        Schedule();
}


namespace {

// What waited is the later state of an order or fill a failed group kept.
void AddToGroup(const std::map<ORDER_ID, Order>& orders, const std::map<uint64_t, DayTrade>& trades)
{
    for (const auto& item : orders)
        groupRecords.orders[item.first] = item.second;
    for (const auto& item : trades) {
        const auto found = groupRecords.trades.find(item.first);
        if (found == groupRecords.trades.end())
            groupRecords.trades.emplace(item.first, item.second);
        else
            MergeDayTrade(found->second, item.second);
    }
}

} // namespace

void HoldWaitingDayRecordsForGroup()
{
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        orders.swap(pending.orders);
        trades.swap(pending.trades);
    }
    AddToGroup(orders, trades);
}

bool WriteWaitingDayRecords(DatabaseManager& db)
{
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
    std::map<ORDER_ID, TradeError> errors;
    TakeWaiting(orders, trades, errors);
    // A refusal's reason stands alone: it is no part of a fill.
    WriteErrors(db, errors);
    AddToGroup(orders, trades);
    return WriteTaken(db, groupRecords.orders, groupRecords.trades, true);
}

std::vector<CounterFill> EndDayRecordsGroup(bool stored)
{
    std::vector<CounterFill> told;
    if (!stored)
        return told;
    // Marked since the last stored group: each is handed back once.
    for (const auto& item : groupRecords.trades)
        if (item.second.forCounter && !item.second.told)
            told.push_back({item.second.trade, item.second.closed,
                            DayOfRecord(item.second.trade.Instrument, item.second.trade.TradeTime), item.second.user});
    std::stable_sort(told.begin(), told.end(),
                     [](const CounterFill& a, const CounterFill& b) { return a.trade.TradeNo < b.trade.TradeNo; });
    groupRecords = GroupRecords();
    return told;
}

void LoadDayFillsForCounter(std::vector<CounterFill>& out)
{
    DatabaseManager* db = OpenDatabase();
    if (!db || !dayTablesUsable.load())
        return;
    Flush();
    QSqlQuery query(db->Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(*db, query,
                     QStringLiteral("select Record, Closed, TradeDate, UserName from sim_day_trade where "
                                    "ForCounter=? order by TradeDate, Source, TradeNo"),
                     {kForCounterWaiting}))
        return;
    while (query.next()) {
        CounterFill fill;
        if (!FromBytes(query.value(0).toByteArray(), fill.trade)) {
            LOG_ERROR("A stored fill of the day has %d bytes: left out", query.value(0).toByteArray().size());
            continue;
        }
        fill.closed = query.value(1).isNull() ? -1 : query.value(1).toInt();
        fill.day = query.value(2).toInt();
        fill.user = query.value(3).toString();
        out.push_back(fill);
    }
}

bool HoldsDayFillsForCounter(int32_t day)
{
    DatabaseManager* db = OpenDatabase();
    if (!db || !db->Connection().tables().contains(QStringLiteral("sim_day_trade")))
        return false;
    QSqlQuery query(db->Connection());
    query.setForwardOnly(true);
    // One the counter has not answered may be of an earlier day.
    return RunPrepared(*db, query,
                       QStringLiteral("select 1 from sim_day_trade where (TradeDate>=? and ForCounter<>0) or "
                                      "ForCounter=? limit 1"),
                       {day, kForCounterWaiting})
           && query.next();
}

void DropWaitingDayRecordsForTests()
{
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.orders.clear();
    pending.trades.clear();
    pending.errors.clear();
    pending.answered.clear();
    groupRecords = GroupRecords();
    dayTablesUsable.store(true);
    runningDay.store(0);
    owedDay.store(0);
    startOwed.store(0);
    notReadSaid.store(0);
    runningDatabase.clear();
}

void RecordCounterAnswered(int32_t day, const Trade& fill)
{
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.answered.emplace_back(day, fill);
    }
    Schedule();
}

namespace {

// Of a new day, shares bought earlier sell: each stock line's sellable
// quantity is all it holds but what working sells hold.
void FreeEarlierBuys(AccountManager& accounts)
{
    std::vector<Position1> positions;
    accounts.LocalAccounts().CopyPositions(positions);
    for (const Position1& position : positions) {
        if (position.Slot != PS_Stock)
            continue;
        Position1 delta;
        delta.Account = position.Account;
        delta.Instrument = position.Instrument;
        delta.Slot = PS_Stock;
        delta.Available = std::max(position.Total - std::max(position.Frozen, 0), 0) - position.Available;
        if (delta.Available != 0)
            accounts.AddPositionDelta(delta);
    }
}

} // namespace

namespace {

std::function<void(int32_t)>& OwedDayHook()
{
    static auto* const hook = new std::function<void(int32_t)>;
    return *hook;
}

// What waited for an owed day takes it up, the previous closes of a new
// trading day first (their reading at the announcement found no database);
// the hook gets the date, a closed one too, as a start on it would take it.
void TellOwedDayTakenUp(int32_t tradingDay, int32_t date)
{
    if (tradingDay != 0)
        PrevDayQuoteStore::TakeUpDay(tradingDay);
    if (OwedDayHook())
        OwedDayHook()(date);
}

} // namespace


int32_t SimulatedRunningDay()
{
    return runningDay.load();
}

bool SimulatedDayOwed()
{
    return owedDay.load() != 0 || startOwed.load() != 0;
}

bool SimulatedStartOwed()
{
    return startOwed.load() != 0;
}

void SetOwedDayTakenUpHook(std::function<void(int32_t day)> hook)
{
    OwedDayHook() = std::move(hook);
}

bool TakeUpOwedTradingDay()
{
    if (startOwed.load() != 0) {
        // The start itself, made again on the application's thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(app, [] { TakeUpOwedTradingDay(); }, Qt::QueuedConnection);
            return false;
        }
        if (!OpenDatabase())
            return false;
        RestoreSimulatedDay();
        if (startOwed.load() != 0)
            return false;
        ShowLocalLines();
        return true;
    }
    const int32_t day = owedDay.load();
    return day != 0 && TakeUpNewTradingDay(day);
}

bool TakeUpNewTradingDay(int32_t today)
{
    int32_t day = runningDay.load();
    if (day == 0 || today <= day)
        return false;
    // The database and the windows belong to the application's thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        if (!takeUpQueued.exchange(true))
            QMetaObject::invokeMethod(
                app,
                [today] {
                    takeUpQueued.store(false);
                    TakeUpNewTradingDay(today);
                },
                Qt::QueuedConnection);
        return false;
    }
    DatabaseManager* db = OpenDatabase();
    if (!db) {
        // Settled in memory alone, the day would never be stored settled:
        // it waits for the database.
        int32_t owed = owedDay.load();
        while (owed < today && !owedDay.compare_exchange_weak(owed, today)) {
        }
        LOG_WARN("The day of %d is not taken up yet: no open database", today);
        RetryOwedDayLater();
        return false;
    }
    if (DatabaseIdentity(*db) != runningDatabase)
        return false;
    if (!runningDay.compare_exchange_strong(day, today))
        return false;
    int32_t owed = owedDay.load();
    while (owed != 0 && owed <= today && !owedDay.compare_exchange_weak(owed, 0)) {
    }
    // What waited for an owed day takes up the date; the previous closes
    // only a trading day skipped, if any.
    const int32_t tradingDay = DeskDay::OpenDayAtOrBefore(today);
    const int32_t skippedDay = tradingDay > day ? tradingDay : 0;
    const bool wasOwed = owed != 0 && owed <= today;

    AccountManager* accounts = AccountManager::Instance();
    // Everything the take-up acts on is read first: a read that fails leaves
    // the day owed and the lines, orders and stamps as they were, and the
    // take-up is tried again.
    const std::set<int32_t> ids = accounts ? LocalLineAccounts(*accounts) : std::set<int32_t>();
    std::map<int32_t, AccountRead> reads;
    QString failed;
    const SettlementPrices prices(*db, today);
    if (!prices.Whole())
        failed = QStringLiteral("%1的结算价").arg(today);
    for (auto it = ids.begin(); failed.isEmpty() && it != ids.end(); ++it)
        ReadAccount(*db, *it, today, reads[*it], failed);
    FeeMarginStore* rates = FeeMarginStore::Instance();
    // The margins of the new day's rows are what the settled lines take.
    if (failed.isEmpty() && rates && !rates->TakeUpDay(today))
        failed = QStringLiteral("%1的保证金与手续费率").arg(today);
    if (!failed.isEmpty()) {
        runningDay.store(day);
        int32_t owedNow = owedDay.load();
        while (owedNow < today && !owedDay.compare_exchange_weak(owedNow, today)) {
        }
        SayTakeUpNotRead(today, failed);
        RetryOwedDayLater();
        return false;
    }
    LOG_INFO("The trading day turned from %d to %d under a running desk: taken up", day, today);
    // This run's fills its saves never stored: the tables lack them, so each
    // is applied again to the stored lines, an earlier day's before the
    // settlement, one of the new day (made while the day was owed) after it.
    // Their records wait for the take-up's store, never written alone.
    HoldWaitingDayRecordsForGroup();
    const std::vector<DayTrade> unstored = UnstoredFills();

    std::vector<ExpiredOrder> expired;
    {
        GroupedDayWrites grouped;
        expired = ExpireWorkingOrdersBefore(today, true);
        ForgetWaitingOrders(expired);
    }
    for (const ExpiredOrder& gone : expired)
        SayExpiredOrder(gone.order, gone.day, gone.releasedFunds, gone.releasedQuantity);

    if (!accounts) {
        LOG_WARN("The day of %d is not settled: no accounts", today);
        if (wasOwed)
            TellOwedDayTakenUp(skippedDay, today);
        return true;
    }
    // Rows of earlier days go; one left by a failed statement goes next time.
    for (const char* table : {"sim_day_order", "sim_day_error", "sim_day_line", "sim_late_line"})
        Exec(*db, QStringLiteral("delete from %1 where TradeDate<?").arg(QLatin1String(table)), {today});
    // A fill the counter has not answered stays, whoever's it is, until it does.
    Exec(*db, QStringLiteral("delete from sim_day_trade where TradeDate<? and ForCounter<>?"),
         {today, kForCounterWaiting});

    // The day is settled from the stored lines, as a start settles it: this
    // run's copy may lack what another workstation stored since. Each round
    // claims the day for the accounts it settled; one that another
    // workstation claimed meanwhile is read as stored in the next round.
    for (size_t round = 0; round <= ids.size(); ++round) {
        if (round > 0) {
            // Read again: another workstation stored meanwhile.
            reads.clear();
            for (auto it = ids.begin(); failed.isEmpty() && it != ids.end(); ++it)
                ReadAccount(*db, *it, today, reads[*it], failed);
            if (!failed.isEmpty()) {
                // The settlement stands here; the next save claims it again.
                LOG_WARN("The day of %d: %s could not be read again; the next save claims the settlement again",
                         today, failed.toUtf8().constData());
                break;
            }
        }
        std::map<int32_t, std::vector<LineCostDelta>> lines;
        std::map<int32_t, std::map<uint8_t, double>> frozen;
        std::vector<int32_t> settledHere;
        for (int32_t account : ids) {
            AccountRead& read = reads[account];
            if (dayTablesUsable.load() && read.stamp.day >= today) {
                TakeUpAsStored(*accounts, account, today, read, nullptr);
                LOG_INFO("The lines of account %d were taken up for %d by another workstation: loaded again",
                         account, today);
                // This run's fills the stored lines lack are kept, as at a
                // take-up of its own.
                SettleUnstoredEarlierFills(*accounts, account, unstored, prices, today);
                ApplyUnstoredFills(*accounts, account, unstored, [today](int32_t made) { return made >= today; },
                                   nullptr);
                continue;
            }
            if (dayTablesUsable.load() && read.todaysFills) {
                // As at a start: lines stored after a fill of the new day hold
                // it, and an earlier close would re-base its contracts.
                LOG_WARN("The running lines of account %d hold fills of %d stored before the take-up: taken as "
                         "that day's, not settled again",
                         account, today);
                TakeUpAsStored(*accounts, account, today, read, nullptr);
                StampRunningDay({account}, today);
                continue;
            }
            settledHere.push_back(account);
            frozen[account] = FrozenOf(*accounts, account);
            accounts->TakeAccountLines(0, account, read.lines);
            lines[account] = read.costs;
            ApplyUnstoredFills(*accounts, account, unstored, [today](int32_t made) { return made < today; },
                               &lines[account], read.fundDay.startOfDay);
            TakeNightFillsOff(*accounts, account, read.nightFills, lines[account], read.fundDay.startOfDay);
        }
        SettleForNewDay(prices, *accounts, lines, today);
        // The day's figures start at 0 for the accounts settled here; what
        // this run's orders of the new day froze is frozen again (the stored
        // lines hold nothing frozen).
        std::vector<Fund> funds;
        accounts->LocalAccounts().CopyFunds(funds);
        for (const Fund& fund : funds)
            if (lines.count(fund.Account))
                accounts->SetDayFigures(fund.Account, fund.AccountType, FundDayFigures());
        for (const auto& account : frozen)
            Freeze(*accounts, account.first, account.second);
        FreeEarlierBuys(*accounts);
        for (int32_t account : settledHere)
            ApplyNightFillsAgain(reads[account].nightFills);
        for (int32_t account : settledHere)
            ApplyUnstoredFills(*accounts, account, unstored, [today](int32_t made) { return made >= today; },
                               nullptr);
        if (!dayTablesUsable.load()) {
            SaveLocalFundsAndPositions();
            break;
        }
        const TakenUpDayStore stored = SaveTakenUpDay(settledHere, today);
        if (stored == TakenUpDayStore::TakenElsewhere)
            continue;
        if (stored == TakenUpDayStore::Failed) {
            // The settlement stands here; the next save stores it under its claim.
            LOG_WARN("The settlement of the day of %d was not stored: the next save claims it again", today);
        }
        break;
    }
    ShowLocalLines();
    if (wasOwed)
        TellOwedDayTakenUp(skippedDay, today);
    return true;
}
