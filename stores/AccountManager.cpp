/*
 * Keeps each account's funds and positions in memory, in one map for the local books and one for
 * what a counter reported. The manager, both maps and their accounts share a single non-recursive
 * mutex: public methods take it, and those ending in Unlocked expect it held. Rows live on the
 * heap, so pointers to them stay valid while other rows are added, but the lock is gone once a
 * pointer is returned. Order holds check and book in one locked step, and fund deltas end in an
 * equity refresh over the line costs.
 */
#include "stores/AccountManager.h"

#include "app/Facade.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace {

// The store constructed last. It is atomic because Instance reads it without taking any lock.
std::atomic<AccountManager*> registeredStore{nullptr};
// A turn's copy computed on by this thread (AccountManager::ComputeOn).
thread_local AccountManager* computedOn = nullptr;

// Locks the store mutex when there is one (a free-standing map has none).
class GuardLock
{
public:
    explicit GuardLock(std::mutex* guard) : guard(guard)
    {
        if (guard)
            guard->lock();
    }
    ~GuardLock()
    {
        if (guard)
            guard->unlock();
    }
    // A copied lock would unlock the mutex a second time, so copying is ruled out.
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;

private:
    std::mutex* guard;
};

// The slot indexes the array of position maps directly, so it has to pass this test before each
// such access.
bool ValidSlot(uint8_t slot)
{
    return slot < kPositionSlotCount;
}

void LogRefusedSlot(int32_t account, INSTRUMENT instrument, uint8_t slot)
{
    LOG_ERROR("Position: %d %lld slot %d refused", account, static_cast<long long>(instrument),
              static_cast<int>(slot));
}

} // namespace

// Stock counts as long. Any other value, even an invalid slot, answers false and is treated as
// short by the floating profit.
bool IsLongSlot(uint8_t slot)
{
    return slot == PS_Stock || slot == PS_LongSpeculation || slot == PS_LongHedge;
}

// Packs account and fund kind into one number, so the kind has to stay within 0 to 3: a kind of 4
// would give the key of the next account's kind 0.
int32_t FundRowKey(int32_t account, uint8_t kind)
{
    return account * 4 + kind;
}

// Only the exact text gives 1; an empty or unknown name gives -1.
int32_t AccountStateOfName(const QString& name)
{
    return name == QStringLiteral("正常") ? 1 : -1;
}

// ---------------------------------------------------------------- TradeAccount

TradeAccount::TradeAccount(int32_t id, std::mutex* guard) : id(id), guard(guard) {}

// Like the other public methods here, it locks and hands over to its Unlocked twin. Calling it
// while holding the same mutex would deadlock.
bool TradeAccount::AddFund(const Fund& fund)
{
    GuardLock lock(guard);
    return AddFundUnlocked(fund);
}

bool TradeAccount::AddPosition(const Position1& position)
{
    GuardLock lock(guard);
    return AddPositionUnlocked(position);
}

// The pointer outlives the lock, so its fields can change under the reader; AccountMap::Read gives
// a consistent copy of the row.
Position1* TradeAccount::FindPosition(INSTRUMENT instrument, uint8_t slot)
{
    GuardLock lock(guard);
    return FindPositionUnlocked(instrument, slot);
}

Fund* TradeAccount::FindFund(uint8_t kind)
{
    GuardLock lock(guard);
    return FindFundUnlocked(kind);
}

void TradeAccount::GetFunds(std::vector<Fund*>& out)
{
    GuardLock lock(guard);
    GetFundsUnlocked(out);
}

void TradeAccount::GetPositions(std::vector<Position1*>& out)
{
    GuardLock lock(guard);
    GetPositionsUnlocked(out);
}

void TradeAccount::CopyFunds(std::vector<Fund>& out) const
{
    GuardLock lock(guard);
    for (const auto& entry : funds)
        out.push_back(*entry.second);
}

void TradeAccount::CopyPositions(std::vector<Position1>& out) const
{
    GuardLock lock(guard);
    std::vector<Position1*> stored;
    GetPositionsUnlocked(stored);
    for (const Position1* position : stored)
        out.push_back(*position);
}

bool TradeAccount::AddFundUnlocked(const Fund& fund)
{
    // The lookup creates an empty entry for a new kind. A filled one is left as it is and the
    // repeat refused; replacing a row is the job of AccountMap::SetFund.
    auto& slot = funds[fund.AccountType];
    if (slot) {
        LOG_ERROR("Fund: %d %d repeated", fund.Account, static_cast<int>(fund.AccountType));
        return false;
    }
    slot = std::make_unique<Fund>(fund);
    return true;
}

bool TradeAccount::AddPositionUnlocked(const Position1& position)
{
    if (!ValidSlot(position.Slot)) {
        LogRefusedSlot(position.Account, position.Instrument, position.Slot);
        return false;
    }
    auto& stored = positions[position.Slot][position.Instrument];
    if (stored) {
        LOG_ERROR("Position: %d %lld repeated", position.Account,
                  static_cast<long long>(position.Instrument));
        return false;
    }
    stored = std::make_unique<Position1>(position);
    return true;
}

// Null both for an invalid slot and for a line that is not held. The row can be changed through
// the pointer although the method is const.
Position1* TradeAccount::FindPositionUnlocked(INSTRUMENT instrument, uint8_t slot) const
{
    if (!ValidSlot(slot))
        return nullptr;
    const auto found = positions[slot].find(instrument);
    return found == positions[slot].end() ? nullptr : found->second.get();
}

Fund* TradeAccount::FindFundUnlocked(uint8_t kind) const
{
    const auto found = funds.find(kind);
    return found == funds.end() ? nullptr : found->second.get();
}

void TradeAccount::GetFundsUnlocked(std::vector<Fund*>& out) const
{
    for (const auto& entry : funds)
        out.push_back(entry.second.get());
}

void TradeAccount::GetPositionsUnlocked(std::vector<Position1*>& out) const
{
    for (const PositionMap& slot : positions)
        for (const auto& entry : slot)
            out.push_back(entry.second.get());
}

// ------------------------------------------------------------------ AccountMap

AccountMap::AccountMap(std::mutex* guard) : guard(guard) {}

AccountMap::~AccountMap() = default;

TradeAccount* AccountMap::Find(int32_t account)
{
    GuardLock lock(guard);
    return FindUnlocked(account);
}

TradeAccount* AccountMap::GetOrCreate(int32_t account)
{
    GuardLock lock(guard);
    return GetOrCreateUnlocked(account);
}

Position1* AccountMap::GetOrCreatePosition(int32_t account, INSTRUMENT instrument, uint8_t slot)
{
    GuardLock lock(guard);
    return GetOrCreatePositionUnlocked(account, instrument, slot);
}

Fund* AccountMap::FindFund(int32_t account, uint8_t kind)
{
    GuardLock lock(guard);
    return FindFundUnlocked(account, kind);
}

bool AccountMap::AddFund(const Fund& fund)
{
    GuardLock lock(guard);
    // The account's Unlocked method is needed here: the account shares this map's mutex, so its
    // public AddFund would wait for a lock this thread already holds.
    return GetOrCreateUnlocked(fund.Account)->AddFundUnlocked(fund);
}

bool AccountMap::AddPosition(const Position1& position)
{
    GuardLock lock(guard);
    // Tested before the account is looked up, so a refused position does not leave an empty
    // account behind.
    if (!ValidSlot(position.Slot)) {
        LogRefusedSlot(position.Account, position.Instrument, position.Slot);
        return false;
    }
    return GetOrCreateUnlocked(position.Account)->AddPositionUnlocked(position);
}

// Overwrites an existing row in place instead of replacing the object, so pointers handed out
// earlier see the new values.
Fund* AccountMap::SetFund(const Fund& fund)
{
    GuardLock lock(guard);
    auto& stored = GetOrCreateUnlocked(fund.Account)->funds[fund.AccountType];
    if (!stored)
        stored = std::make_unique<Fund>();
    *stored = fund;
    return stored.get();
}

// Creates the line when missing and then overwrites all of it; null when the slot is refused.
Position1* AccountMap::SetPosition(const Position1& position)
{
    GuardLock lock(guard);
    Position1* stored = GetOrCreatePositionUnlocked(position.Account, position.Instrument, position.Slot);
    if (stored)
        *stored = position;
    return stored;
}

// Destroys the rows but keeps the accounts. Fund pointers taken before must not be used
// afterwards, in contrast to RetireUnlocked, which keeps the objects alive.
void AccountMap::ClearFunds()
{
    GuardLock lock(guard);
    for (auto& entry : accounts)
        entry.second->funds.clear();
}

void AccountMap::ClearPositions()
{
    GuardLock lock(guard);
    for (auto& entry : accounts)
        for (auto& slot : entry.second->positions)
            slot.clear();
}

void AccountMap::CollectFunds(std::vector<Fund*>& out)
{
    GuardLock lock(guard);
    CollectFundsUnlocked(out);
}

void AccountMap::CollectPositions(std::vector<Position1*>& out)
{
    GuardLock lock(guard);
    CollectPositionsUnlocked(out);
}

// Lists only accounts with ids above 10000. The sort covers the whole vector, including entries
// the caller already had in it.
void AccountMap::GetTradeAccounts(std::vector<TradeAccount*>& out)
{
    {
        GuardLock lock(guard);
        for (const auto& entry : accounts)
            if (entry.first > 10000)
                out.push_back(entry.second.get());
    }
    std::sort(out.begin(), out.end(),
              [](const TradeAccount* a, const TradeAccount* b) { return a->Id() < b->Id(); });
}

void AccountMap::CopyFunds(std::vector<Fund>& out) const
{
    GuardLock lock(guard);
    std::vector<Fund*> stored;
    CollectFundsUnlocked(stored);
    for (const Fund* fund : stored)
        out.push_back(*fund);
}

void AccountMap::CopyPositions(std::vector<Position1>& out) const
{
    GuardLock lock(guard);
    std::vector<Position1*> stored;
    CollectPositionsUnlocked(stored);
    for (const Position1* position : stored)
        out.push_back(*position);
}

// Takes a reference to a stored row and copies it under the lock, so the fields of the copy belong
// together. The row itself has to be alive still.
Fund AccountMap::Read(const Fund& stored) const
{
    GuardLock lock(guard);
    return stored;
}

Position1 AccountMap::Read(const Position1& stored) const
{
    GuardLock lock(guard);
    return stored;
}

TradeAccount* AccountMap::FindUnlocked(int32_t account) const
{
    const auto found = accounts.find(account);
    return found == accounts.end() ? nullptr : found->second.get();
}

// A new account receives the map's own mutex pointer, so its methods and the map's exclude each
// other.
TradeAccount* AccountMap::GetOrCreateUnlocked(int32_t account)
{
    auto& stored = accounts[account];
    if (!stored)
        stored = std::make_unique<TradeAccount>(account, guard);
    return stored.get();
}

Position1* AccountMap::GetOrCreatePositionUnlocked(int32_t account, INSTRUMENT instrument, uint8_t slot)
{
    if (!ValidSlot(slot)) {
        LogRefusedSlot(account, instrument, slot);
        return nullptr;
    }
    auto& stored = GetOrCreateUnlocked(account)->positions[slot][instrument];
    // A new line gets its identity and today's date at once, because the delta methods only add
    // amounts and never fill these in.
    if (!stored) {
        stored = std::make_unique<Position1>();
        stored->Slot = slot;
        stored->Account = account;
        stored->Instrument = instrument;
        stored->LineDate = GetToday();
    }
    return stored.get();
}

Fund* AccountMap::FindFundUnlocked(int32_t account, uint8_t kind) const
{
    const TradeAccount* found = FindUnlocked(account);
    return found ? found->FindFundUnlocked(kind) : nullptr;
}

void AccountMap::CollectFundsUnlocked(std::vector<Fund*>& out) const
{
    for (const auto& entry : accounts)
        entry.second->GetFundsUnlocked(out);
}

void AccountMap::CollectPositionsUnlocked(std::vector<Position1*>& out) const
{
    for (const auto& entry : accounts)
        entry.second->GetPositionsUnlocked(out);
}

// Moves the accounts aside instead of destroying them, so that pointers other code still holds
// stay valid. Account 0 retires all of them.
void AccountMap::RetireUnlocked(int32_t account)
{
    if (account == 0) {
        for (auto& entry : accounts)
            retired.push_back(std::move(entry.second));
        accounts.clear();
        return;
    }
    const auto found = accounts.find(account);
    if (found == accounts.end())
        return;
    retired.push_back(std::move(found->second));
    accounts.erase(found);
}

TradeAccount* AccountMap::LastRetiredUnlocked(int32_t account) const
{
    // An id can be retired more than once; searching from the end finds the latest.
    for (auto it = retired.rbegin(); it != retired.rend(); ++it)
        if ((*it)->Id() == account)
            return it->get();
    return nullptr;
}

// -------------------------------------------------------------- AccountManager

AccountManager::AccountManager(const QString& name, bool load)
    : localAccounts(&mutex), counterAccounts(&mutex), userName(name)
{
    registeredStore.store(this);
    if (load)
        LoadAccounts();
}

// Loads the account records without a user name. With the name empty, IsAccountLoadedUnlocked
// accepts every account.
AccountManager::AccountManager() : localAccounts(&mutex), counterAccounts(&mutex)
{
    registeredStore.store(this);
    LoadAccountRecords();
}

AccountManager::~AccountManager()
{
    AccountManager* self = this;
    // Clears the registration only if it still names this store; a store constructed later stays
    // registered.
    registeredStore.compare_exchange_strong(self, nullptr);
}

// The thread's own copy goes before the registered store. The result is null when there is
// neither, which callers have to check.
AccountManager* AccountManager::Instance()
{
    return computedOn ? computedOn : registeredStore.load();
}

// Redirects Instance for this thread only. The previous target is kept and put back by the
// destructor, so these objects can nest, but they have to end on the same thread in reverse order.
AccountManager::ComputeOn::ComputeOn(AccountManager& scratch) : before(computedOn)
{
    computedOn = &scratch;
}

AccountManager::ComputeOn::~ComputeOn()
{
    computedOn = before;
}

QString AccountManager::UserName() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return userName;
}

void AccountManager::SetUserName(const QString& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    userName = name;
}

bool AccountManager::LoadAccounts()
{
    {
        // What a counter reported is of the accounts of the user who asked:
        // a login (another user's too) starts from none.
        std::lock_guard<std::mutex> lock(mutex);
        counterAccounts.RetireUnlocked(0);
    }
    // The block above has released the mutex, which UserName takes itself. An empty name counts as
    // success without loading ids, and the records are loaded even when the ids failed.
    const bool ids = UserName().isEmpty() || LoadUserAccountIds();
    const bool records = LoadAccountRecords();
    return ids && records;
}

void AccountManager::SubscribePositionQuotes()
{
    AccountManager* store = Instance();
    if (!store)
        return;
    // The set reduces several accounts or slots holding one instrument to a single subscription.
    // The subscriptions are made after the lock is released, so the store is not blocked by them.
    std::set<INSTRUMENT> instruments;
    {
        std::lock_guard<std::mutex> lock(store->mutex);
        std::vector<Position1*> positions;
        store->localAccounts.CollectPositionsUnlocked(positions);
        for (const Position1* position : positions)
            instruments.insert(position->Instrument);
    }
    for (INSTRUMENT instrument : instruments)
        SubscribeTick(instrument);
    LOG_INFO("注册持仓合约行情数量：%d", static_cast<int>(instruments.size()));
}

Fund* AccountManager::AddFundDelta(const Fund& delta)
{
    std::lock_guard<std::mutex> lock(mutex);
    return AddFundDeltaUnlocked(delta);
}

// The caller holds the mutex. DynamicEquity and TodayPL of the delta are not read; the refresh
// derives them from the balance, the starting equity and the line costs. A missing fund is not
// created, and null is returned.
Fund* AccountManager::AddFundDeltaUnlocked(const Fund& delta)
{
    Fund* fund = localAccounts.FindFundUnlocked(delta.Account, delta.AccountType);
    if (!fund)
        return nullptr;
    fund->InitialEquity += delta.InitialEquity;
    fund->Balance += delta.Balance;
    fund->Available += delta.Available;
    fund->Frozen += delta.Frozen;
    fund->Margin += delta.Margin;
    RefreshEquityUnlocked(*fund, delta.Balance, delta.InitialEquity);
    return fund;
}

// Creates the line when it is missing, where a fund delta does not create a fund. Null means that
// the slot was refused.
Position1* AccountManager::AddPositionDeltaUnlocked(const Position1& delta)
{
    Position1* position = localAccounts.GetOrCreatePositionUnlocked(delta.Account, delta.Instrument, delta.Slot);
    if (!position)
        return nullptr;
    position->Total += delta.Total;
    position->Available += delta.Available;
    position->Unfilled += delta.Unfilled;
    position->Frozen += delta.Frozen;
    return position;
}

Position1* AccountManager::AddPositionDelta(const Position1& delta)
{
    std::lock_guard<std::mutex> lock(mutex);
    return AddPositionDeltaUnlocked(delta);
}

// Check and booking share one lock, so two sells cannot both take the same quantity. With 300
// available, a sell of 500 books nothing, returns null and reports 300.
Position1* AccountManager::AddSellDelta(const Position1& delta, int32_t quantity, int32_t& available)
{
    std::lock_guard<std::mutex> lock(mutex);
    TradeAccount* account = localAccounts.FindUnlocked(delta.Account);
    const Position1* held = account ? account->FindPositionUnlocked(delta.Instrument, delta.Slot) : nullptr;
    available = held ? held->Available : 0;
    return available < quantity ? nullptr : AddPositionDeltaUnlocked(delta);
}

void AccountManager::HoldBackBoughtToday(int32_t account, INSTRUMENT instrument, int32_t bought)
{
    std::lock_guard<std::mutex> lock(mutex);
    TradeAccount* held = localAccounts.FindUnlocked(account);
    Position1* line = held ? held->FindPositionUnlocked(instrument, PS_Stock) : nullptr;
    if (!line)
        return;
    // With 1000 in total, 200 frozen and 300 bought today, 500 can be sold, so an Available of 800
    // is cut to 500. A positive value already below the limit is kept, and the result is never
    // negative.
    const int32_t sellable = std::max(line->Total - std::max(line->Frozen, 0) - std::max(bought, 0), 0);
    line->Available = std::max(std::min(line->Available, sellable), 0);
}

// Both tests come before the first write, so a refused order leaves funds and positions as they
// were. `out` then tells what was available.
AccountManager::HoldResult AccountManager::AddOrderHold(const Fund& fund, const std::vector<Position1>& positions,
                                                        int closing, int32_t closingQuantity, OrderHold& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    out = OrderHold();
    TradeAccount* account = localAccounts.FindUnlocked(fund.Account);
    // `closing` is the index of the position being closed; a negative or too large index skips the
    // quantity test.
    if (closing >= 0 && closing < static_cast<int>(positions.size())) {
        const Position1& line = positions[static_cast<size_t>(closing)];
        const Position1* held = account ? account->FindPositionUnlocked(line.Instrument, line.Slot) : nullptr;
        out.held = held ? held->Available : 0;
        if (out.held < closingQuantity)
            return HoldResult::QuantityShort;
    }
    Fund* stored = localAccounts.FindFundUnlocked(fund.Account, fund.AccountType);
    // Without a fund row nothing is tested or booked on the funds and out.fund stays as reset, yet
    // the position holds are still added.
    if (stored) {
        out.fundsAvailable = stored->Available;
        // A cent of rounding never refuses an order the funds carry.
        const double taken = -fund.Available;
        // A hold carries a negative Available. Taking 5000 from 4999.997 is short by 0.003 and
        // passes; from 4999.98 it is short by 0.02 and is refused. A delta that gives funds back
        // is not tested.
        if (taken > 0.0 && taken - stored->Available > 0.005)
            return HoldResult::FundsShort;
        stored->InitialEquity += fund.InitialEquity;
        stored->Balance += fund.Balance;
        stored->Available += fund.Available;
        stored->Frozen += fund.Frozen;
        stored->Margin += fund.Margin;
        out.fund = stored;
    }
    for (const Position1& delta : positions)
        out.positions.push_back(AddPositionDeltaUnlocked(delta));
    return HoldResult::Added;
}

void AccountManager::GetAllFunds(std::vector<Fund*>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    localAccounts.CollectFundsUnlocked(out);
}

void AccountManager::GetAllPositions(std::vector<Position1*>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    localAccounts.CollectPositionsUnlocked(out);
}

bool AccountManager::IsAccountLoaded(int32_t account) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return IsAccountLoadedUnlocked(account);
}

bool IsOwnAccount(int32_t account)
{
    const AccountManager* store = AccountManager::Instance();
    // Without a store there is no user to restrict to, so every account counts as own.
    return !store || store->IsAccountLoaded(account);
}

bool AccountManager::HoldsUser(const QString& user) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return userName.isEmpty() || userName == user;
}

// An empty user name stands for no restriction; otherwise only the ids loaded for the user count.
// The caller holds the mutex.
bool AccountManager::IsAccountLoadedUnlocked(int32_t account) const
{
    return userName.isEmpty() || userAccountIds.count(account) > 0;
}

std::vector<int32_t> AccountManager::UserAccountIds() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return std::vector<int32_t>(userAccountIds.begin(), userAccountIds.end());
}

void AccountManager::GetPhysicalAccounts(int32_t account, std::vector<PhysicalAccount>& out) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // One account can have several entries; each is copied out under the lock. An account without
    // any leaves `out` unchanged.
    const auto range = physicalAccounts.equal_range(account);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(*it->second);
}

void AccountManager::GetChildFundAccounts(int32_t account, std::vector<ChildFundAccount>& out) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto range = childFundAccounts.equal_range(account);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(*it->second);
}
