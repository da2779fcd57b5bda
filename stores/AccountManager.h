#pragma once

#include "app/records/TradingRecords.h"
#include "stores/StoreRead.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <tuple>
#include <unordered_set>
#include <vector>

struct AccountPhysicalRow;
struct AccountChildFundRow;

// The trade accounts of the logged-in user with their funds and positions.
//
// Locking: one plain mutex of the store guards both account maps, every stored
// fund and position, and the account lists. Each public operation below takes
// it once (never again from inside), so the GUI thread, the network thread and
// the algorithmic-order thread may all call them. Stored records are handed
// out by pointer (panels key their rows on them); a reader on another thread
// than the writers takes its values with the Read / Copy operations, which copy
// under the mutex.

constexpr int kPositionSlotCount = 5;

// Slots 0 (stock), 1 (long speculation) and 3 (long hedge).
bool IsLongSlot(uint8_t slot);
// account * 4 + kind: the row key of a fund line in the funds panel.
int32_t FundRowKey(int32_t account, uint8_t kind);
// 1 for "正常"; -1 for "停用", "冻结" and any other text.
int32_t AccountStateOfName(const QString& name);

class TradeAccount
{
public:
    using PositionMap = std::unordered_map<INSTRUMENT, std::unique_ptr<Position1>>;

    // `guard` is the store's mutex; a free-standing account has none.
    explicit TradeAccount(int32_t id, std::mutex* guard = nullptr);
    TradeAccount(const TradeAccount&) = delete;
    TradeAccount& operator=(const TradeAccount&) = delete;

    int32_t Id() const { return id; }

    // Store a copy unless one of the record's kind (fund) or of its instrument
    // in its slot (position) is there already: then the repeat is logged and
    // false returned. A position whose slot is above 4 is refused.
    bool AddFund(const Fund& fund);
    bool AddPosition(const Position1& position);
    Position1* FindPosition(INSTRUMENT instrument, uint8_t slot);
    Fund* FindFund(uint8_t kind);
    // Funds in ascending kind; positions slot 0 to 4.
    void GetFunds(std::vector<Fund*>& out);
    void GetPositions(std::vector<Position1*>& out);
    void CopyFunds(std::vector<Fund>& out) const;
    void CopyPositions(std::vector<Position1>& out) const;

    // Market values from the latest ticks (AccountMarketValues.cpp). The
    // positions are copied under the store mutex first; prices come from the
    // tick store and the previous-day quotes. A missing price never stops a
    // computation: that position adds nothing.
    //
    // Every present output is set to 0, then each position adds its value to
    // one of them: repos (quantity x 100) and money-market funds to the
    // cash-like sum, other stock-slot holdings to the stock sum, derivatives
    // (short slots negative, times the contract multiplier) to the futures or
    // options sum. A position without a usable tick is logged.
    void CalcMV(double* stock, double* cashLike, double* futures, double* options) const;
    // Adds (without resetting) the value of the holdings of one instrument;
    // a derivative's slots are netted, short against long. A missing tick is
    // reported once per run through ReportMissingData, not logged.
    void CalcMVOfInstrument(INSTRUMENT instrument, double* stock, double* cashLike, double* futures,
                            double* options) const;
    // Net market value of every position: long slots add, short slots subtract.
    double CalcNetMV(bool excludeRepo) const;
    // The same at the prices given (an instrument without one at its latest
    // tick's, which is added to them): an account valued again at the prices
    // of an earlier valuation. unpriced (when given) counts the holdings left
    // out for want of a price.
    double CalcNetMVAt(bool excludeRepo, std::unordered_map<INSTRUMENT, double>& prices,
                       int32_t* unpriced = nullptr) const;
    // Net quantity of one instrument: the stock slot, or long minus short
    // speculation (plus long minus short hedge for CFFEX index contracts).
    int32_t GetNetPosition(INSTRUMENT instrument) const;
    // Net value at the previous day's close (stock slot) and settlement
    // (derivatives); 0 with a critical line while no previous-day quotes exist.
    double GetPreMV(bool includeStock, bool excludeRepo) const;

private:
    friend class AccountMap;
    friend class AccountManager;

    bool AddFundUnlocked(const Fund& fund);
    bool AddPositionUnlocked(const Position1& position);
    Position1* FindPositionUnlocked(INSTRUMENT instrument, uint8_t slot) const;
    Fund* FindFundUnlocked(uint8_t kind) const;
    void GetFundsUnlocked(std::vector<Fund*>& out) const;
    void GetPositionsUnlocked(std::vector<Position1*>& out) const;

    const int32_t id;
    std::mutex* const guard;
    PositionMap positions[kPositionSlotCount];
    std::map<uint8_t, std::unique_ptr<Fund>> funds;
};

// Accounts by id, each created on first use. The store keeps two of them: the
// local map (the desk's own running lines) and the counter map (what a broker
// counter reported).
class AccountMap
{
public:
    explicit AccountMap(std::mutex* guard = nullptr);
    ~AccountMap();
    AccountMap(const AccountMap&) = delete;
    AccountMap& operator=(const AccountMap&) = delete;

    TradeAccount* Find(int32_t account);
    TradeAccount* GetOrCreate(int32_t account);
    // A new position gets today's date and zero quantities; null for a slot
    // above 4.
    Position1* GetOrCreatePosition(int32_t account, INSTRUMENT instrument, uint8_t slot);
    Fund* FindFund(int32_t account, uint8_t kind);
    bool AddFund(const Fund& fund);
    bool AddPosition(const Position1& position);
    // Copy the whole pushed record over the stored one, creating it first.
    Fund* SetFund(const Fund& fund);
    Position1* SetPosition(const Position1& position);
    // Delete every fund (or position) record; the accounts stay. Pointers to
    // the deleted records are invalid afterwards.
    void ClearFunds();
    void ClearPositions();
    void CollectFunds(std::vector<Fund*>& out);
    void CollectPositions(std::vector<Position1*>& out);
    // Accounts 10001 and above, ascending by id.
    void GetTradeAccounts(std::vector<TradeAccount*>& out);

    void CopyFunds(std::vector<Fund>& out) const;
    void CopyPositions(std::vector<Position1>& out) const;
    // The values of one stored record, taken under the store mutex.
    Fund Read(const Fund& stored) const;
    Position1 Read(const Position1& stored) const;

private:
    friend class AccountManager;

    TradeAccount* FindUnlocked(int32_t account) const;
    TradeAccount* GetOrCreateUnlocked(int32_t account);
    Position1* GetOrCreatePositionUnlocked(int32_t account, INSTRUMENT instrument, uint8_t slot);
    Fund* FindFundUnlocked(int32_t account, uint8_t kind) const;
    void CollectFundsUnlocked(std::vector<Fund*>& out) const;
    void CollectPositionsUnlocked(std::vector<Position1*>& out) const;
    // Takes an account (every account for 0) out of the map for a reload. Its
    // records stay alive, so pointers that windows still hold never dangle.
    void RetireUnlocked(int32_t account);
    // The account of that id retired last; null when none was.
    TradeAccount* LastRetiredUnlocked(int32_t account) const;

    std::mutex* const guard;
    std::unordered_map<int32_t, std::unique_ptr<TradeAccount>> accounts;
    std::vector<std::unique_ptr<TradeAccount>> retired;
};

// One account_physical row as the store keeps it. Texts are Latin-1 (other
// characters become '?'), cut to fit and NUL-terminated.
struct PhysicalAccount
{
    int32_t Account = 0;
    int32_t DefaultChild = 0;
    int32_t State = -1;
    char Division[16] = {};
    char CounterType[32] = {};
    char AccountName[32] = {};
    char CounterAddress[256] = {};
    int32_t TradePort = 0;
    int32_t QuotePort = 0;
    char BrokerName[64] = {};
    char BrokerID[32] = {};
    char LoginID[16] = {};
    char LoginPassword[16] = {};
    char PortfolioCode[16] = {};
    char AuthCode[64] = {};
    char AppID[32] = {};
    char FundAccountCode[32] = {};
    char SecurityAccountCode[32] = {};
    QJsonObject Projects;
};
PhysicalAccount MakePhysicalAccount(const AccountPhysicalRow& row);

// One account_child_fund row: a trade account's link to a physical account.
struct ChildFundAccount
{
    int32_t Account = 0;
    int32_t ParentAccount = 0;
    int32_t AccountType = 0;
};
ChildFundAccount MakeChildFundAccount(const AccountChildFundRow& row);

// What the open contracts of a futures or options line carry, kept beside the
// line by the account store (the position record has no room for it): how
// many contracts it is of, what they were opened at (price x quantity x
// multiplier, summed over the fills that opened them; a settlement moves it to
// the settlement price), the margin they took, and the last price they were
// marked at. A close gives back the margin and open value of what it closes,
// at the average of the part it closes (today's or the earlier one), and
// books the rest of its price as the close's P&L.
struct LineCost
{
    int32_t quantity = 0;
    double cost = 0.0;
    double margin = 0.0;
    double mark = 0.0;        // 0: not marked yet
    double multiplier = 1.0;
    uint8_t fundKind = AT_Futures;
    bool marked = false;      // a future: marked to the last price into the dynamic equity
    // The part opened today (of quantity, cost and margin); the rest was
    // opened earlier and carries the last settlement as its cost.
    int32_t todayQuantity = 0;
    double todayCost = 0.0;
    double todayMargin = 0.0;
    // The mark is a price of the day taken up (a tick or a fill since), not
    // one carried over from an earlier day by a take-up.
    bool markOfToday = false;
};

// A change of a line's cost, or the whole of it for a restore: the line, its
// fund line and kind of contract, and the quantity, open value and margin
// added (negative for a close). price: the line's mark from now on (0: kept).
struct LineCostDelta
{
    int32_t account = 0;
    INSTRUMENT instrument = 0;
    uint8_t slot = 0;
    uint8_t fundKind = AT_Futures;
    bool marked = false;
    double multiplier = 1.0;
    int32_t quantity = 0;
    double cost = 0.0;
    double margin = 0.0;
    double price = 0.0;
    // Of quantity, cost and margin: the change of the part opened today.
    int32_t todayQuantity = 0;
    double todayCost = 0.0;
    double todayMargin = 0.0;
};

// What a fund line booked today beside its balance: the 平仓盈亏 of its
// futures closes (from the settlement for contracts opened before today) and
// the 手续费 of its fills. Both are in the balance already.
struct FundDayFigures
{
    double closeProfit = 0.0;
    double fees = 0.0;
};

// A fund's 持仓盈亏, one figure for every window that shows it: what its open
// lines made since the day began, the day's P&L less its closes with its fees
// given back. Measured from the lines' cost (动态权益 - 余额) it would hold
// yesterday's floating again on a day that starts without yesterday's
// settlement. A stock fund has none (0).
double FundHoldingPL(const Fund& fund, const FundDayFigures& day);

// Whether the process's user may see and book `account`: every account
// without a store or before a login, else only the accounts bound to the
// user. A registration made in another user's session is not his.
bool IsOwnAccount(int32_t account);

class AccountManager
{
public:
    // Registers the store as the process's account store; loads the user's
    // accounts when `load` is set.
    AccountManager(const QString& userName, bool load);
    // No user: every child fund account counts; the account records are
    // loaded at once.
    AccountManager();
    ~AccountManager();
    AccountManager(const AccountManager&) = delete;
    AccountManager& operator=(const AccountManager&) = delete;

    // The registered store; null before one is built.
    static AccountManager* Instance();

    AccountMap& LocalAccounts() { return localAccounts; }
    AccountMap& CounterAccounts() { return counterAccounts; }

    QString UserName() const;
    void SetUserName(const QString& name);

    // LoadUserAccountIds (with a user name), then LoadAccountRecords; false
    // when either read failed.
    bool LoadAccounts();
    // The user's account ids; false when the read failed. A failed read keeps
    // the ids held for the same user (never an empty set, which would make
    // every book another's); another user's are not kept, and his count as
    // unread until a read succeeds.
    bool LoadUserAccountIds();
    // False while the current user's ids could not be read (a failed read
    // and none whole since).
    bool UserAccountIdsRead() const;
    // Lets go of every account of the user before (a change of user whose
    // reads failed): no account id, child fund account, local or counter line
    // is held until a read succeeds, and the ids count as unread. The records
    // stay alive (retired) for the pointers windows still hold.
    void DropUserAccounts();
    // Physical and child fund accounts, from empty; a read that fails keeps
    // the records held (said once): false.
    bool LoadAccountRecords();
    // Every user account's funds and positions of that trade date, into an
    // emptied local map; the data-load log gets the rows of all of them. A
    // read that fails replaces nothing (said once): false.
    bool LoadFundsAndPositions(int32_t tradeDate);
    // One account (0: every account) of one trade date; the account's earlier
    // local lines are replaced, never added to. A reload of the running lines
    // (trade date 0) within a session keeps what only the session knows of
    // each position: the saved lines count every share as available and know
    // no working order, so the totals follow the tables while the available
    // quantity rises no higher than the session's (moved only by what the
    // tables' total gained or lost since), and working orders keep their
    // frozen and unfilled quantities. A read that fails leaves the account's
    // lines as they were (said once): false.
    bool LoadAccountFundsAndPositions(int32_t tradeDate, int32_t account, const QString& tablePrefix);
    // The same in two steps, for a take-up that reads every account before it
    // acts on one: the day tables' lines of the account (0: every account),
    // failed when a statement of the read failed; then a whole read put in
    // place of the account's lines, as above.
    struct StoredAccountLines
    {
        std::vector<Fund> funds;
        std::vector<Position1> positions;
        int stockFunds = 0;
        int stockPositions = 0;
    };
    static StoreRead<StoredAccountLines> ReadAccountLines(int32_t tradeDate, int32_t account,
                                                          const QString& tablePrefix);
    void TakeAccountLines(int32_t tradeDate, int32_t account, const StoredAccountLines& lines);
    // Subscribes ticks of every instrument held locally; nothing without a store.
    static void SubscribePositionQuotes();

    // Adds initial equity, balance, available, frozen and margin to the local
    // fund of (account, kind); null (and nothing created) when there is none.
    Fund* AddFundDelta(const Fund& delta);
    // Adds the four quantities to the local position, creating it (and the
    // account) when absent; null for a slot above 4.
    Position1* AddPositionDelta(const Position1& delta);

    // Adds a (negative) sellable delta to a local position line, only when
    // the line's available quantity is at least `quantity`, checked and added
    // under one lock. Otherwise nothing changes, the result is null and
    // `available` holds the line's available quantity (0 without a line).
    Position1* AddSellDelta(const Position1& delta, int32_t quantity, int32_t& available);

    // Shares bought today sell from the next day: the stock line's sellable
    // quantity is at most what it holds less what working sells hold and
    // `bought`. A lower one stays (the session's own count): held back a
    // second time (a login again), the same shares change nothing.
    void HoldBackBoughtToday(int32_t account, INSTRUMENT instrument, int32_t bought);

    // What accepting an order ties up, added in one step with the checks a
    // counter makes, so that two orders at once never pass on the same held
    // quantity or the same funds. Under one lock: the position line of
    // positions[closing] (when closing >= 0) must have `closingQuantity`
    // available, and the fund line of the fund delta, when the account has
    // one, must have what the delta takes from it (-fund.Available) available.
    // Then every delta is added; otherwise nothing changes.
    enum class HoldResult { Added, QuantityShort, FundsShort };
    struct OrderHold
    {
        Fund* fund = nullptr;                 // the stored fund line; null without one
        std::vector<Position1*> positions;    // the stored lines, in the order of the deltas
        int32_t held = 0;                     // the closing line's available quantity
        double fundsAvailable = 0.0;          // the fund line's available
    };
    HoldResult AddOrderHold(const Fund& fund, const std::vector<Position1>& positions, int closing,
                            int32_t closingQuantity, OrderHold& out);
    void GetAllFunds(std::vector<Fund*>& out);
    void GetAllPositions(std::vector<Position1*>& out);

    // A futures or options fund line (not a stock line) keeps the account as
    // a futures counter does: 动态权益 (DynamicEquity) = Balance (静态权益 +
    // 平仓盈亏, premiums paid and received) + 持仓盈亏 of the open futures
    // marked at their last price; 可用 (Available) = DynamicEquity - Margin -
    // Frozen, below 0 when a mark takes it there; TodayPL = DynamicEquity -
    // InitialEquity. AddFundDelta and the operations below keep them so.

    // The cost of a local line; a default one when none is kept.
    LineCost ReadLineCost(int32_t account, INSTRUMENT instrument, uint8_t slot) const;
    // A local line and its cost in one step, as a fill adds them: what a close
    // may take of today's part is never read from the line before a fill and
    // the cost after it. A zero line when there is none.
    void ReadLineWithCost(int32_t account, INSTRUMENT instrument, uint8_t slot, Position1& line,
                          LineCost& cost) const;
    // Tells this store from every other of the process (a new login builds a
    // new one): what was said of the lines of an earlier store is not held
    // against this one.
    uint64_t Serial() const { return serial; }
    // A fill's deltas in one step: the fund delta, the position deltas and the
    // changes of the lines' costs, then the equity of the fund lines touched.
    // positionsOut gets the stored lines in the order of the deltas.
    // figures: what the fill adds to its fund line's day figures.
    Fund* AddFillDeltas(const Fund& fund, const std::vector<Position1>& positions,
                        const std::vector<LineCostDelta>& costs, std::vector<Position1*>& positionsOut,
                        const FundDayFigures& figures = FundDayFigures());
    // The day figures of a local fund line; zero when none were booked.
    FundDayFigures ReadDayFigures(int32_t account, uint8_t kind) const;
    // Those of a restart on the same day, as saved.
    void SetDayFigures(int32_t account, uint8_t kind, const FundDayFigures& figures);
    // Marks every local line of the instrument at the price (ignored unless
    // finite and above 0); the fund lines whose equity moved go to `changed`.
    // True when one did. Any thread (ticks come on the network thread).
    bool MarkPrice(INSTRUMENT instrument, double price, std::vector<Fund*>& changed);
    // The running day of an account taken up again (a restart): its lines'
    // costs replaced by these, then each futures or options fund line of
    // the account holds the margin of its lines, nothing frozen, and its
    // equity from them. startOfDay (when finite) is the day's 静态权益 of the
    // futures line. A line's mark is a price of the day where it is the
    // instrument's in marksOfToday (none given: the account's lines' marks of
    // the day before the restore).
    void RestoreLineCosts(int32_t account, const std::vector<LineCostDelta>& lines, double startOfDay,
                          const std::map<INSTRUMENT, double>* marksOfToday = nullptr);
    // The account's running futures and options lines as they stand, each
    // whole (its mark as price), for a settlement of the running day.
    std::vector<LineCostDelta> CopyLineCosts(int32_t account) const;
    // A new trading day (a start, or the desk's announcement of it): the
    // lines as settled at the last settlement (their costs, margins and
    // marks), the 持仓盈亏 the settlement booked added to each fund line's
    // balance by kind, then restored as above, nothing frozen (the caller
    // freezes again what this run's working orders hold); every fund line's
    // 期初权益 is its balance (a line left unsettled floats from its cost in
    // the new day's 今日盈亏, as the counter counts it).
    void StartNewDay(int32_t account, const std::vector<LineCostDelta>& settledLines,
                     const std::map<uint8_t, double>& settled);
    // A settlement price that came after the day was taken up: each line's
    // cost and margin become these (the lines' earlier parts settled, today's
    // parts as they were), and the 持仓盈亏 booked enters each fund line's
    // balance and its 期初权益 by kind, as the day's start would have held it.
    // A marked line no price of the day reached since the take-up stands at
    // the settlement price (the line's price), as a start then marks it; one
    // that was priced today keeps its mark.
    void SettleLate(int32_t account, const std::vector<LineCostDelta>& settledLines,
                    const std::map<uint8_t, double>& settled);

    // A turn of the day works on a copy and replaces what the desk holds
    // last, once its result is stored. The copy: a store of the same user's
    // ids holding no account, never the process's store.
    static std::unique_ptr<AccountManager> ScratchOf(const AccountManager& from);
    // While one lives, Instance() on the calling thread is the copy: the
    // arithmetic of a fill reads the lines it works on, not the desk's.
    class ComputeOn
    {
    public:
        explicit ComputeOn(AccountManager& scratch);
        ~ComputeOn();
        ComputeOn(const ComputeOn&) = delete;
        ComputeOn& operator=(const ComputeOn&) = delete;

    private:
        AccountManager* const before;
    };
    // Copies the account's lines into the copy as this store holds them: its
    // funds and positions (and, without them, the session's last retired
    // ones), its lines' costs, day figures and what its available holds of
    // their marks.
    void CopyAccountInto(int32_t account, AccountManager& scratch) const;
    // The account's lines become those the copy holds. The records held so far
    // retire (pointers that windows hold stay valid). reloaded: the copy read
    // them from the tables, so the next save writes them whole.
    void TakeAccountFrom(const AccountManager& scratch, int32_t account, bool reloaded);

    // True for every id without a user name; else only for the user's ids.
    bool IsAccountLoaded(int32_t account) const;
    // Whether `user` is the store's user, or the store has none yet (before a
    // login, every account counts and the login loads from empty).
    bool HoldsUser(const QString& user) const;
    std::vector<int32_t> UserAccountIds() const;
    void GetPhysicalAccounts(int32_t account, std::vector<PhysicalAccount>& out) const;
    void GetChildFundAccounts(int32_t account, std::vector<ChildFundAccount>& out) const;

private:
    struct ScratchTag
    {
    };
    // The copy shares the store's serial: what the store stored is what
    // the copy's lines are measured against, and what a save of the copy
    // stores is the store's once the copy is put in place.
    AccountManager(ScratchTag, uint64_t serialOf);
    // The account's records copied into another map's account of the same id.
    static void CopyRecordsUnlocked(const TradeAccount& from, TradeAccount& to);
    bool IsAccountLoadedUnlocked(int32_t account) const;
    Position1* AddPositionDeltaUnlocked(const Position1& delta);
    Fund* AddFundDeltaUnlocked(const Fund& delta);
    // Rows read from the four day tables by one load.
    struct DayTableCounts
    {
        int64_t stockFunds = 0, futuresFunds = 0, stockPositions = 0, futuresPositions = 0;
    };
    DayTableCounts CountsOf(const StoredAccountLines& lines) const;
    static void RecordDayTableLoad(const DayTableCounts& counts, int32_t tradeDate);
    // The session's part of the account's retired positions, added to its reloaded lines.
    void KeepSessionQuantitiesUnlocked(int32_t account);
    // Line costs (AccountLineCosts.cpp).
    using LineKey = std::tuple<int32_t, INSTRUMENT, uint8_t>;
    void AddLineCostUnlocked(const LineCostDelta& delta);
    // Moves the fund line's dynamic equity and today's P&L by a change of its
    // balance and start-of-day equity just added, and these and available by
    // what its lines' 持仓盈亏 moved since last time.
    void RefreshEquityUnlocked(Fund& fund, double balanceDelta, double initialDelta);
    // Forgets the costs of an account's lines (0: every account), for a reload.
    void DropLineCostsUnlocked(int32_t account);
    // marksOfToday: the prices of the day by instrument; a line marked at
    // one keeps it as such, any other mark counts as carried over.
    void RestoreLineCostsUnlocked(int32_t account, const std::vector<LineCostDelta>& lines, double startOfDay,
                                  const std::map<INSTRUMENT, double>& marksOfToday);
    std::map<LineKey, LineCost> lineCosts;
    static inline std::atomic<uint64_t> serials{0};
    const uint64_t serial = ++serials;
    // The 持仓盈亏 each fund line's available holds, by FundRowKey.
    std::unordered_map<int32_t, double> floatingInAvailable;
    std::unordered_map<int32_t, FundDayFigures> dayFigures;  // by FundRowKey

    mutable std::mutex mutex;
    AccountMap localAccounts;
    AccountMap counterAccounts;
    std::unordered_multimap<int32_t, std::unique_ptr<ChildFundAccount>> childFundAccounts;
    std::unordered_multimap<int32_t, std::unique_ptr<PhysicalAccount>> physicalAccounts;
    QString userName;
    std::unordered_set<int32_t> userAccountIds;
    QString idsUser;        // the user whose ids userAccountIds holds, once read
    QString idsUnreadUser;  // the user whose ids the last read failed to give
};
