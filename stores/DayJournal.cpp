// The day's journal: the orders, fills and refusals of the simulated
// exchange's day kept in the day tables, written with the running lines by
// the save's group, or on the connection's thread when no group runs.
#include "stores/SimulatedDay.h"
#include "stores/SimulatedDayParts.h"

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
#include "stores/DayTurn.h"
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

using namespace DayParts;

namespace {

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

} // namespace

namespace DayParts {

int32_t DayOfRecord(INSTRUMENT instrument, const PackedDateTime& made)
{
    const int32_t day = made.GetDate();
    return day > 0 ? TradingHours::TradingDayOf(instrument, day, made.GetMsOfDay()) : GetToday();
}

// False once the start found a day table it could not make: the day's
// records can never be stored then, and a group that wrote them would fail
// every save of the running lines.
std::atomic<bool> dayTablesUsable{true};

} // namespace DayParts

namespace {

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
    // A group that writes some accounts' lines only (a turn's copy) writes
    // their records only: the rest wait for a group that writes their lines.
    bool partial = false;
    std::set<ORDER_ID> writtenOrders;
    std::set<uint64_t> writtenTrades;
    // Fills of a group whose commit met a lost link: the lines in place hold
    // them, and the stored lines may (the commit may have gone through), so
    // no turn applies them again; the next group writes them once more.
    std::set<uint64_t> outcomeUnknown;
};
thread_local GroupRecords groupRecords;

// Never destroyed: a queued flush may run while statics are torn down.
Pending& Waiting()
{
    static Pending* const pending = new Pending;
    return *pending;
}

} // namespace

namespace DayParts {

DatabaseManager* OpenDatabase()
{
    DatabaseManager* db = GetDatabase();
    return db && db->EnsureOpen() ? db : nullptr;
}

bool Exec(DatabaseManager& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db.Connection());
    return RunPrepared(db, query, sql, values);
}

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

} // namespace DayParts

namespace {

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

// Set while a flush stores the waiting fills with the running lines: a
// record made meanwhile waits for that save.
thread_local bool storingWaitingFills = false;

// Whether a fill whose lines are in place waits (its record comes with what
// it took off them): one of a thread still applying it waits for that
// thread's save.
bool WaitingFills()
{
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    for (const auto& item : pending.trades)
        if (item.second.tookKept)
            return true;
    return false;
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

} // namespace

namespace DayParts {

void ForgetWaitingOrders(const std::vector<ExpiredOrder>& expired)
{
    for (const ExpiredOrder& gone : expired)
        groupRecords.orders.erase(gone.order.OrderId);
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    for (const ExpiredOrder& gone : expired)
        pending.orders.erase(gone.order.OrderId);
}

void Flush()
{
    // While the day or the start is owed, the stored lines are an earlier
    // day's: an order's or a fill's records written alone would stand beside
    // lines that lack them (taken for lines that hold them). They wait for the
    // turn's store, which keeps the fills.
    const bool owed = SimulatedDayOwed();
    DatabaseManager* db = OpenDatabase();
    // A fill's records go only with the lines it changed: once the database
    // answers again, what waited is stored by a save of the running lines,
    // in its one transaction, before anything else is written.
    if (db && !owed && !storingWaitingFills && WaitingFills()) {
        storingWaitingFills = true;
        SaveLocalFundsAndPositions();
        storingWaitingFills = false;
    }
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
    if (db && !owed && trades.empty()) {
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
    // A refusal's reason stands alone: it is no part of a fill.
    if (db) {
        WriteErrors(*db, errors);
        errors.clear();
    }
    // No database (the link lost), the day owed, or fills no save took (a
    // turn runs): they wait with their orders, a later record first.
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

} // namespace DayParts

namespace {

// Set while a fill on the application's thread groups its writes: its
// records wait for the group.
thread_local int groupedWrites = 0;

// The connection belongs to the application's thread: another thread's record
// is written there, after what that thread has queued before.
void Schedule()
{
    Waiting().flush.Request(groupedWrites == 0);
}

} // namespace

namespace DayParts {

bool SettleUnknownOutcomes(DatabaseManager& db)
{
    // Without the day's records a save wrote the lines alone: nothing tells.
    if (groupRecords.outcomeUnknown.empty() || !dayTablesUsable.load())
        return true;
    for (auto key = groupRecords.outcomeUnknown.begin(); key != groupRecords.outcomeUnknown.end();) {
        const auto kept = groupRecords.trades.find(*key);
        // Only a fill the counter books and has not heard of (this run's
        // group was never told) keeps its row until the counter answers: a
        // take-up removes an ended day's answered rows only. Another's row
        // may have gone with its day: left unknown.
        if (kept == groupRecords.trades.end() || !kept->second.forCounter || kept->second.told) {
            ++key;
            continue;
        }
        const Trade& trade = kept->second.trade;
        const int32_t day = DayOfRecord(trade.Instrument, trade.TradeTime);
        bool found = false;
        static const QString row =
            QStringLiteral("select 1 from sim_day_trade where TradeDate=? and Source=? and TradeNo=?");
        if (!ReadPreparedRows(db, row, {day, static_cast<int>(trade.Source), trade.TradeNo},
                              [&found](const QSqlQuery&) { found = true; }))
            return false;
        // A later day taken up by any workstation (for any account: its
        // clean-up removes every account's answered rows of earlier days)
        // may have removed the row once the counter answered it from the
        // stored rows: the outcome stays unknown.
        int32_t stamped = 0;
        if (!found && !ReadPreparedRows(db, QStringLiteral("select max(TradeDate) from sim_running_day"), {},
                                        [&stamped](const QSqlQuery& query) { stamped = query.value(0).toInt(); }))
            return false;
        // Stored: the stored lines hold it. Not stored: it waits as any
        // fill of a failed save does, and a turn applies it.
        key = found || stamped > day ? std::next(key) : groupRecords.outcomeUnknown.erase(key);
    }
    return true;
}

std::vector<DayTrade> UnstoredFills()
{
    std::map<uint64_t, DayTrade> fills = groupRecords.trades;
    for (uint64_t key : groupRecords.outcomeUnknown)
        fills.erase(key);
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

StoreRead<std::vector<KeptFill>> ReadKeptFills(DatabaseManager& db, const QString& where, const QVariantList& values)
{
    StoreRead<std::vector<KeptFill>> read;
    const bool whole = dayTablesUsable.load();
    const QString columns = whole ? QStringLiteral("Record, Closed, CloseQuantity, CloseCost, CloseMargin, "
                                                   "CloseTodayQuantity, CloseTodayCost, CloseTodayMargin")
                                  : QStringLiteral("Record");
    const QString sql = QStringLiteral("select %1 from sim_day_trade %2").arg(columns, where);
    read.whole = ReadPreparedRows(db, sql, values, [&](const QSqlQuery& query) {
        KeptFill fill;
        if (!FromBytes(query.value(0).toByteArray(), fill.trade)) {
            LOG_ERROR("A stored fill of the day has %d bytes: left out", query.value(0).toByteArray().size());
            return;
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
    });
    return read;
}

} // namespace DayParts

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

bool WriteWaitingDayRecords(DatabaseManager& db, const std::set<int32_t>* only)
{
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
    std::map<ORDER_ID, TradeError> errors;
    TakeWaiting(orders, trades, errors);
    // A refusal's reason stands alone: it is no part of a fill.
    WriteErrors(db, errors);
    AddToGroup(orders, trades);
    groupRecords.partial = only != nullptr;
    groupRecords.writtenOrders.clear();
    groupRecords.writtenTrades.clear();
    if (!only)
        return WriteTaken(db, groupRecords.orders, groupRecords.trades, true);
    std::map<ORDER_ID, Order> ownOrders;
    std::map<uint64_t, DayTrade> ownTrades;
    for (const auto& item : groupRecords.orders)
        if (only->count(item.second.Account)) {
            ownOrders.insert(item);
            groupRecords.writtenOrders.insert(item.first);
        }
    for (const auto& item : groupRecords.trades)
        if (only->count(item.second.trade.Account)) {
            ownTrades.insert(item);
            groupRecords.writtenTrades.insert(item.first);
        }
    return WriteTaken(db, ownOrders, ownTrades, true);
}

std::vector<CounterFill> EndDayRecordsGroup(WriteOutcome outcome)
{
    std::vector<CounterFill> told;
    const bool partial = groupRecords.partial;
    groupRecords.partial = false;
    if (outcome != WriteOutcome::Stored) {
        if (outcome == WriteOutcome::Unknown)
            for (const auto& item : groupRecords.trades)
                if (!partial || groupRecords.writtenTrades.count(item.first))
                    groupRecords.outcomeUnknown.insert(item.first);
        groupRecords.writtenOrders.clear();
        groupRecords.writtenTrades.clear();
        return told;
    }
    // Marked since the last stored group: each is handed back once.
    for (const auto& item : groupRecords.trades)
        if (item.second.forCounter && !item.second.told && (!partial || groupRecords.writtenTrades.count(item.first)))
            told.push_back({item.second.trade, item.second.closed,
                            DayOfRecord(item.second.trade.Instrument, item.second.trade.TradeTime), item.second.user});
    std::stable_sort(told.begin(), told.end(),
                     [](const CounterFill& a, const CounterFill& b) { return a.trade.TradeNo < b.trade.TradeNo; });
    if (!partial) {
        groupRecords = GroupRecords();
        return told;
    }
    for (ORDER_ID id : groupRecords.writtenOrders)
        groupRecords.orders.erase(id);
    for (uint64_t key : groupRecords.writtenTrades) {
        groupRecords.trades.erase(key);
        groupRecords.outcomeUnknown.erase(key);
    }
    groupRecords.writtenOrders.clear();
    groupRecords.writtenTrades.clear();
    return told;
}

namespace DayParts {

void QueueCounterAnswer(int32_t day, const Trade& fill)
{
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.answered.emplace_back(day, fill);
    }
    Schedule();
}

void DropJournalForTests()
{
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.orders.clear();
    pending.trades.clear();
    pending.errors.clear();
    pending.answered.clear();
    groupRecords = GroupRecords();
    dayTablesUsable.store(true);
}

} // namespace DayParts
