#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class QJsonObject;
class QStringList;
struct AccountInstrumentHedge;
struct Fund;
struct Order;
struct Position1;
struct Tick;
struct Trade;
struct TradeError;
struct ZebOTCRspInfo;

// The receivers of server messages that live above the network layer: window
// forwarders, dialog relays, the hedge managers and the algorithmic trader.
// They register here when they come into being, so the dispatch on a link's
// I/O thread reaches them without this library linking to theirs.

// One forwarding operation of a window or dialog. The window installs it when
// it opens and clears it before it goes away. A call runs under the hook's
// lock, so once Clear has returned no call is under way and the window may be
// destroyed. The installed function runs on the caller's thread (a link's I/O
// thread): it only emits a signal, which Qt queues to the GUI thread, and
// never touches the hook itself.
template <class... Args>
class Hook
{
public:
    using Fn = std::function<void(Args...)>;

    void Install(Fn fn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        target = std::move(fn);
    }
    void Clear() { Install(nullptr); }
    bool Installed() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<bool>(target);
    }
    // False when nothing is installed.
    bool Call(Args... args) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!target)
            return false;
        target(args...);
        return true;
    }

private:
    mutable std::mutex mutex;
    Fn target;
};

// What the dispatch asks of a hedge manager. Its implementation guards its
// own state; entries handed out stay valid while the manager lives.
class HedgeTarget
{
public:
    // The entry of the order's account and instrument, or null; true when it changed.
    virtual bool OnOrder(const Order& order, AccountInstrumentHedge*& entry) = 0;
    virtual bool OnTrade(const Trade& trade, AccountInstrumentHedge*& entry) = 0;
    // Appends every entry the tick changed.
    virtual void OnTick(const Tick& tick, int flag, std::vector<AccountInstrumentHedge*>& changed) = 0;
    // A position of the account store changed (after a fill or an order took
    // effect); appends every entry that changed with it.
    virtual void OnPosition(int32_t account, int64_t instrument, std::vector<AccountInstrumentHedge*>& changed)
    {
        (void)account;
        (void)instrument;
        (void)changed;
    }
    // The account store's accounts were replaced (a login loaded them
    // afresh): appends every entry that changed with it.
    virtual void OnAccountsReplaced(std::vector<AccountInstrumentHedge*>& changed) { (void)changed; }
    // A trader cancels and re-sends an order of the hedge line (account,
    // underlying): it decides nothing from hold true until hold false.
    virtual void HoldLine(int32_t account, int64_t underlying, bool hold)
    {
        (void)account;
        (void)underlying;
        (void)hold;
    }

protected:
    ~HedgeTarget() = default;
};

// What the dispatch asks of the algorithmic trader.
class AlgoTarget
{
public:
    virtual void OnOrder(const Order& order) = 0;
    virtual void OnTrade(const Trade& trade) = 0;
    // The reason a book gave for refusing an order, after the refused order.
    virtual void OnOrderError(const TradeError& error) { (void)error; }

protected:
    ~AlgoTarget() = default;
};

namespace DispatchTargets {

// The two hedge managers: 0 the desk books, 1 the other books (risk monitor).
enum HedgeMode { DeskHedge = 0, RiskHedge = 1 };

// Process-wide engines: null until trading starts, then never destroyed
// before the process ends.
void SetHedgeManager(int mode, HedgeTarget* manager);
HedgeTarget* GetHedgeManager(int mode);
void SetAlgoTrader(AlgoTarget* trader);
AlgoTarget* GetAlgoTrader();

// Window forwarders. The orders panel forwards only while it is updating
// (its own check, inside the installed function).
Hook<Order*>& OrdersPanel();
Hook<TradeError*>& OrderErrorsPanel();
Hook<Trade*>& DealsPanel();
Hook<Fund*>& FundsPanel();
Hook<Position1*>& PositionsPanel();
Hook<AccountInstrumentHedge*>& DeskHedgePanel();
Hook<AccountInstrumentHedge*>& RiskMonitorPanel();
// The main window's note of a lost server link.
Hook<>& MainWindowDisconnect();

// Dialog relays: results reach only an open dialog; nothing is kept for a
// dialog that opens later.
Hook<const ZebOTCRspInfo&>& LoginResult();
Hook<const ZebOTCRspInfo&>& ChangePasswordResult();
// Registration and retrieve-password results (the dialog tells them apart by
// the request kind).
Hook<const ZebOTCRspInfo&>& RegisterResult();
Hook<bool>& VerificationCodeResult();

// Writes the rows of a table reply into the local database and fills the
// summary (table, status, row count, error message); true when saved. Runs on
// the GUI thread, the thread of the shared database connection.
using TableSaver = std::function<bool(const QJsonObject& reply, QStringList& summary)>;
void InstallTableSaver(TableSaver saver);
// Without a saver the reply is not saved: the summary is filled from the
// reply, the failure logged, and the answer is false.
bool SaveTableData(const QJsonObject& reply, QStringList& summary);

} // namespace DispatchTargets
