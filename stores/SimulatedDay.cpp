#include "stores/SimulatedDay.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/OrderEffects.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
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
};

// What waits to be written, by order id and by fill key: a later record of
// the same order or fill replaces an earlier one.
struct Pending
{
    std::mutex mutex;
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
    std::map<ORDER_ID, TradeError> errors;
    bool flushQueued = false;
};

// Never destroyed: a queued flush may run while statics are torn down.
Pending& Waiting()
{
    static Pending* const pending = new Pending;
    return *pending;
}

DatabaseManager* OpenDatabase()
{
    DatabaseManager* db = GetDatabase();
    return db && db->Connection().isOpen() ? db : nullptr;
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

// A day table of an earlier version lacks the counter's mark: without the
// column every fill written would fail, and a restart would lose the day.
void AddCounterMark(DatabaseManager& db)
{
    const QSqlRecord columns = db.Connection().record(QStringLiteral("sim_day_trade"));
    if (columns.isEmpty() || columns.contains(QStringLiteral("ForCounter")))
        return;
    QSqlQuery query(db.Connection());
    if (!query.exec(QStringLiteral("alter table sim_day_trade add column ForCounter INT NOT NULL DEFAULT 0")))
        LOG_WARN("sim_day_trade: column ForCounter not added: %s", query.lastError().text().toUtf8().constData());
}

// A desk database made before the rejections were kept gets their table.
void AddErrorTable(DatabaseManager& db)
{
    static std::atomic<bool> added{false};
    if (added.load())
        return;
    QSqlQuery query(db.Connection());
    if (query.exec(QStringLiteral("create table if not exists sim_day_error (TradeDate INT NOT NULL, OrderId BIGINT "
                                  "NOT NULL, Record BLOB NOT NULL, PRIMARY KEY (TradeDate, OrderId))")))
        added.store(true);
    else
        LOG_WARN("sim_day_error: table not added: %s", query.lastError().text().toUtf8().constData());
}

// Writes what waits, on the connection's own thread.
void Flush()
{
    std::map<ORDER_ID, Order> orders;
    std::map<uint64_t, DayTrade> trades;
    std::map<ORDER_ID, TradeError> errors;
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        orders.swap(pending.orders);
        trades.swap(pending.trades);
        errors.swap(pending.errors);
    }
    DatabaseManager* db = OpenDatabase();
    if (!db)
        return;
    const int32_t today = GetToday();
    OrderStore* store = OrderStore::Instance();
    for (auto& item : orders) {
        // The store holds the latest state: a copy handed on before a later
        // one (another thread's) never writes the older state last.
        Order order = item.second;
        if (store)
            store->CopyOrder(item.first, order);
        Exec(*db,
             QStringLiteral("replace into sim_day_order (TradeDate, OrderId, Account, Status, Record) "
                            "values (?,?,?,?,?)"),
             {today, static_cast<qlonglong>(order.OrderId), order.Account, static_cast<int>(order.Status),
              Bytes(order)});
    }
    for (const auto& item : trades) {
        const Trade& trade = item.second.trade;
        Exec(*db,
             QStringLiteral("replace into sim_day_trade (TradeDate, Source, TradeNo, OrderId, Account, Record, "
                            "ForCounter) values (?,?,?,?,?,?,?)"),
             {today, static_cast<int>(trade.Source), trade.TradeNo, static_cast<qlonglong>(trade.OrderId),
              trade.Account, Bytes(trade), item.second.forCounter ? 1 : 0});
    }
    if (!errors.empty())
        AddErrorTable(*db);
    for (const auto& item : errors)
        Exec(*db, QStringLiteral("replace into sim_day_error (TradeDate, OrderId, Record) values (?,?,?)"),
             {today, static_cast<qlonglong>(item.first), Bytes(item.second)});
}

// The connection belongs to the application's thread: another thread's record
// is written there, after what that thread has queued before.
void Schedule()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Flush();
        return;
    }
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        if (pending.flushQueued)
            return;
        pending.flushQueued = true;
    }
    QMetaObject::invokeMethod(
        app,
        [] {
            {
                Pending& pending = Waiting();
                std::lock_guard<std::mutex> lock(pending.mutex);
                pending.flushQueued = false;
            }
            Flush();
        },
        Qt::QueuedConnection);
}

const SecuInfo* FindSecurity(INSTRUMENT id)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    return securities ? securities->Find(id) : nullptr;
}

// The margin saved with the running fund line; 0 when there is none.
double SavedMargin(DatabaseManager& db, int32_t account)
{
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query,
                     QStringLiteral("select MarginOccupied from fund_account_fut_opt where TradeDate=? and Account=?"),
                     {QStringLiteral("0"), account}))
        return 0.0;
    return query.next() ? query.value(0).toDouble() : 0.0;
}

// Each futures or options fund from its equity and saved margin, nothing
// frozen: what the loaded line's available amount kept of an earlier run's
// margin and orders is gone. The working orders freeze theirs again after.
void SettleFunds(DatabaseManager& db, AccountManager& accounts)
{
    std::vector<Fund> funds;
    accounts.LocalAccounts().CopyFunds(funds);
    for (const Fund& fund : funds) {
        if (fund.AccountType == AT_Stock)
            continue;
        const double margin = SavedMargin(db, fund.Account);
        Fund delta;
        delta.Account = fund.Account;
        delta.AccountType = fund.AccountType;
        delta.Margin = margin - fund.Margin;
        delta.Frozen = -fund.Frozen;
        delta.Available = (fund.Balance - margin) - fund.Available;
        accounts.AddFundDelta(delta);
    }
}

template <class Record>
void LoadRecords(DatabaseManager& db, const QString& sql, int32_t today, std::vector<Record>& out)
{
    QSqlQuery query(db.Connection());
    query.setForwardOnly(true);
    if (!RunPrepared(db, query, sql, {today}))
        return;
    while (query.next()) {
        Record record;
        if (FromBytes(query.value(0).toByteArray(), record))
            out.push_back(record);
        else
            LOG_ERROR("A stored record of the day has %d bytes: left out", query.value(0).toByteArray().size());
    }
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

void RecordDayTrade(const Trade& trade, bool forCounter)
{
    {
        Pending& pending = Waiting();
        std::lock_guard<std::mutex> lock(pending.mutex);
        DayTrade& kept = pending.trades[FillKey(trade)];
        kept.trade = trade;
        // Once the counter's, always: an earlier record still waiting keeps it.
        kept.forCounter = kept.forCounter || forCounter;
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

} // namespace

int RestoreSimulatedDay()
{
    DatabaseManager* db = OpenDatabase();
    OrderStore* store = OrderStore::Instance();
    AccountManager* accounts = AccountManager::Instance();
    if (!db || !store || !accounts)
        return 0;
    AddCounterMark(*db);
    AddErrorTable(*db);
    Flush();  // nothing of this run waits behind the restore
    const int32_t today = GetToday();
    Exec(*db, QStringLiteral("delete from sim_day_order where TradeDate<?"), {today});
    Exec(*db, QStringLiteral("delete from sim_day_trade where TradeDate<?"), {today});
    Exec(*db, QStringLiteral("delete from sim_day_error where TradeDate<?"), {today});

    std::vector<Order> orders;
    std::vector<Trade> trades;
    LoadRecords(*db, QStringLiteral("select Record from sim_day_order where TradeDate=? order by OrderId"), today,
                orders);
    LoadRecords(*db,
                QStringLiteral("select Record from sim_day_trade where TradeDate=? order by Source, TradeNo"),
                today, trades);
    std::vector<TradeError> errors;
    LoadRecords(*db, QStringLiteral("select Record from sim_day_error where TradeDate=? order by OrderId"), today,
                errors);
    // Filed as they came: the fills list shows them in the order of their times.
    std::stable_sort(trades.begin(), trades.end(), [](const Trade& a, const Trade& b) {
        const int32_t dateA = a.TradeTime.GetDate();
        const int32_t dateB = b.TradeTime.GetDate();
        return dateA != dateB ? dateA < dateB : a.TradeTime.GetMsOfDay() < b.TradeTime.GetMsOfDay();
    });

    SettleFunds(*db, *accounts);
    int filed = 0;
    for (const Order& order : orders) {
        KeepLocalNumbersAbove(order.OrderId);
        const bool known = store->FindOrder(order.OrderId) != nullptr;
        if (!known) {
            store->UpdateOrder(order);
            ++filed;
        }
        // Only an order this book accepted works here.
        if (!IsAcceptedWorkingStatus(order.Status) || order.Unfilled <= 0)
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
    for (const Trade& trade : trades) {
        if (trade.Source == FS_Local)
            KeepLocalTradeNumbersAbove(trade.TradeNo);
        if (store->AddTrade(trade) == nullptr)
            continue;  // a second login: its lines kept what this run held back
        ++fills;
        HoldBackTodaysBuy(*accounts, trade);
    }
    if (filed > 0 || fills > 0)
        LOG_INFO("The day of %d restored: %d orders, %d fills", today, filed, fills);
    return filed;
}

void LoadDayFillsForCounter(std::vector<Trade>& out)
{
    DatabaseManager* db = OpenDatabase();
    if (!db)
        return;
    Flush();
    LoadRecords(*db,
                QStringLiteral("select Record from sim_day_trade where TradeDate=? and ForCounter=1 "
                               "order by Source, TradeNo"),
                GetToday(), out);
}

void DropWaitingDayRecordsForTests()
{
    Pending& pending = Waiting();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.orders.clear();
    pending.trades.clear();
    pending.errors.clear();
}
