// The account store's loads from the database: the user's account ids, the
// physical and child fund accounts, and the funds and positions of the day
// tables.

#include "stores/AccountManager.h"

#include "app/DatabaseManager.h"
#include "app/OwnQuery.h"
#include "app/Facade.h"
#include "app/records/AccountTables.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "stores/FundPositionTables.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/RowQuery.h"
#include "stores/StoredLines.h"
#include "stores/TradeNames.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Latin-1 into a fixed field, '?' for what Latin-1 cannot hold, cut to leave
// room for the terminator.
template <size_t N>
void CopyLatin1(char (&field)[N], const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // The whole field is zeroed first, so a short text leaves no old bytes behind it and the last
    // byte stays zero. In a field of 8, a text of 10 characters keeps its first 7.
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), std::min<size_t>(bytes.size(), N - 1));
}

// Surrounding blanks are ignored, so " 42 " gives 42. Empty text, "12a" and a number too large for
// 32 bits give 0, so a caller cannot tell a stored 0 from an unreadable value.
int32_t DecimalOrZero(const QString& text)
{
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QByteArray Location()
{
    const QByteArray location = DatabaseLocation();
    return location.isEmpty() ? QByteArray("-") : location;
}

void AddLoadRecord(int32_t kind, int64_t count, const char* table, const QByteArray& filter,
                   const QByteArray* location)
{
    OpenDiskInfo info;
    info.Kind = kind;
    info.RowCount = count;
    info.Table = table;
    info.Filter = filter;
    // A null location leaves Source and Location at their defaults; RecordDayTableLoad passes null
    // for the day tables.
    if (location) {
        info.Source = "Database";
        info.Location = *location;
    }
    OpenDiskInfoLog::Add(info);
}

} // namespace

PhysicalAccount MakePhysicalAccount(const AccountPhysicalRow& row)
{
    PhysicalAccount account;
    account.Account = row.Account;
    // The default child and the two ports arrive as text. Unreadable text becomes 0 here and does
    // not fail the load.
    account.DefaultChild = DecimalOrZero(row.DefaultChild);
    account.State = AccountStateOfName(row.AccountState);
    CopyLatin1(account.Division, row.Division);
    CopyLatin1(account.CounterType, row.CounterType);
    CopyLatin1(account.AccountName, row.AccountName);
    CopyLatin1(account.CounterAddress, row.CounterAddress);
    account.TradePort = DecimalOrZero(row.TradePort);
    account.QuotePort = DecimalOrZero(row.QuotePort);
    CopyLatin1(account.BrokerName, row.BrokerName);
    CopyLatin1(account.BrokerID, row.BrokerID);
    CopyLatin1(account.LoginID, row.LoginID);
    CopyLatin1(account.LoginPassword, row.LoginPassword);
    CopyLatin1(account.PortfolioCode, row.PortfolioCode);
    CopyLatin1(account.AuthCode, row.AuthCode);
    CopyLatin1(account.AppID, row.AppID);
    CopyLatin1(account.FundAccountCode, row.FundAccountCode);
    CopyLatin1(account.SecurityAccountCode, row.SecurityAccountCode);
    account.Projects = row.Projects;
    return account;
}

ChildFundAccount MakeChildFundAccount(const AccountChildFundRow& row)
{
    ChildFundAccount account;
    account.Account = row.Account;
    account.ParentAccount = row.ParentAccount;
    account.AccountType = AccountTypeOfName(row.Division);
    return account;
}

// The rows are gathered in a local set without the mutex and swapped in under it, so a reader
// holding the mutex sees the old ids or the new ones, not a mixture. A failed read returns false
// in one of two states: ids already held for this user stay, while ids of another user are dropped
// and this user is marked unread.
bool AccountManager::LoadUserAccountIds()
{
    // The name is taken once, so the query, the comparison with idsUser and the marks below all
    // concern the same user.
    const QString user = UserName();
    std::unordered_set<int32_t> ids;
    bool read = false;
    // The user name is bound, never spliced into the statement.
    static const QString sql = QStringLiteral("select ClientAccount from account_user where User=?");
    LOG_DEBUG("%s [User=%s]", sql.toUtf8().constData(), SqlLiteral(user).toUtf8().constData());
    // Prepared, run and fetched under the layer's rule: a session the server
    // ended is opened again, and a failure counts in the outage.
    if (DatabaseManager* manager = GetDatabase())
        read = manager->Connection().isValid() &&
               ReadPreparedRows(*manager, sql, {user},
                                [&ids](const QSqlQuery& query) { ids.insert(query.value(0).toInt()); });
    if (!read)
        ids.clear();
    std::lock_guard<std::mutex> lock(mutex);
    if (read) {
        userAccountIds.swap(ids);
        idsUser = user;
        idsUnreadUser.clear();
        return true;
    }
    const bool held = idsUser == user;
    if (SayFailedRead(QStringLiteral("The account ids of user %1 could not be read").arg(user)))
        LOG_ERROR("The account ids of user %s could not be read: %s", user.toUtf8().constData(),
                  held ? "the ids held are kept" : "none is taken as his");
    if (held)
        return false;
    // Another user's ids are never his.
    userAccountIds.clear();
    idsUser.clear();
    // From here UserAccountIdsRead answers false while this user is the current one, until a later
    // load succeeds and clears the mark.
    idsUnreadUser = user;
    return false;
}

// Account 0 stands for every account in the calls below. Trade accounts, line costs, child records
// and ids go; physicalAccounts is left as it is.
void AccountManager::DropUserAccounts()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        localAccounts.RetireUnlocked(0);
        counterAccounts.RetireUnlocked(0);
        DropLineCostsUnlocked(0);
        childFundAccounts.clear();
        userAccountIds.clear();
        idsUser.clear();
        // The ids were just emptied, so the current user is marked unread. Otherwise the empty set
        // would pass for a user who has no accounts.
        idsUnreadUser = userName;
    }
    StoredLinesOf(serial)->Forget(0);
}

// Tells an id set that was read and is empty from one that could not be read. Having no user
// counts as read, and a mark left for a different user does not count against the current one.
bool AccountManager::UserAccountIdsRead() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return userName.isEmpty() || idsUnreadUser != userName;
}

bool AccountManager::LoadAccountRecords()
{
    const QByteArray location = Location();

    // Both read whole before anything held is replaced: a failed read is no
    // table without accounts. (Without a database there are none to read.)
    AccountPhysicalTable physicalRows;
    AccountChildFundTable childRows;
    // The && stops at the first failure, so the child table is not asked for when the physical one
    // could not be read.
    const bool read = physicalRows.Load(QStringLiteral("account_physical"), QString()) &&
                      childRows.Load(QStringLiteral("account_child_fund"), QString());
    // Without a database a false result is no error: control goes on, refills both maps from the
    // rows at hand and returns true.
    if (!read && GetDatabase()) {
        if (SayFailedRead(QStringLiteral("The account records could not be read")))
            LOG_ERROR("The account records could not be read: the records held stay as they were");
        return false;
    }

    {
        // A second load (another login) starts from empty instead of keeping
        // every account twice.
        std::lock_guard<std::mutex> lock(mutex);
        physicalAccounts.clear();
        childFundAccounts.clear();
        for (const AccountPhysicalRow& row : physicalRows)
            physicalAccounts.emplace(row.Account, std::make_unique<PhysicalAccount>(MakePhysicalAccount(row)));
        // Child rows must pass IsAccountLoadedUnlocked, while the physical accounts above are
        // taken without that test.
        for (const AccountChildFundRow& row : childRows)
            if (IsAccountLoadedUnlocked(row.Account))
                childFundAccounts.emplace(row.Account,
                                          std::make_unique<ChildFundAccount>(MakeChildFundAccount(row)));
    }
    AddLoadRecord(ODI_PhysicalAccounts, static_cast<int64_t>(physicalRows.size()), "account_physical", "-",
                  &location);
    // The count is of rows read, not of records kept: with 10 child rows of which 3 pass the test
    // above, the record says 10.
    AddLoadRecord(ODI_TradeAccounts, static_cast<int64_t>(childRows.size()), "account_child_fund", "-",
                  &location);
    return true;
}

// Runs after a reload with the mutex held and carries the session's quantities from the last
// retired copy into the new lines. Available follows the change in Total, capped by the tables'
// figure and floored at 0. With an old Total of 1000 and Available of 600, a reload showing 1200
// for both gives min(1200, 600 + 200) = 800, and one showing a Total of 300 gives max(0, 600 -
// 700) = 0.
void AccountManager::KeepSessionQuantitiesUnlocked(int32_t account)
{
    const TradeAccount* before = localAccounts.LastRetiredUnlocked(account);
    // Without a retired copy there is no earlier state to carry over, and the tables' quantities
    // stand.
    if (!before)
        return;
    std::vector<Position1*> lines;
    before->GetPositionsUnlocked(lines);
    // This is null when the reload brought nothing for the account. The old lines are still
    // walked, because their frozen and unfilled quantities must survive.
    TradeAccount* now = localAccounts.FindUnlocked(account);
    for (const Position1* old : lines) {
        Position1* line = now ? now->FindPositionUnlocked(old->Instrument, old->Slot) : nullptr;
        if (!line) {
            // The tables no longer have this line. With nothing frozen or unfilled it may go;
            // otherwise it is created again so that those quantities still have a line to stand
            // on.
            if (old->Frozen == 0 && old->Unfilled == 0)
                continue;
            line = localAccounts.GetOrCreatePositionUnlocked(account, old->Instrument, old->Slot);
            if (!line)
                continue;
        }
        // What the tables' total gained or lost since (another writer) moves
        // the available quantity; nothing else makes more of it available.
        line->Available = std::max(0, std::min(line->Available, old->Available + (line->Total - old->Total)));
        // The larger figure wins: 100 in the tables against 300 in the session gives 300. Unfilled
        // below is different: the session's figure replaces the tables' one even when it is lower.
        line->Frozen = std::max(line->Frozen, old->Frozen);
        line->Unfilled = old->Unfilled;
    }
}

namespace {

void SayLinesNotRead(int32_t tradeDate, int32_t account)
{
    const QString line = QStringLiteral("The funds and positions of %1 (trade date %2) could not be read")
                             .arg(account == 0 ? QStringLiteral("every account") : QString::number(account))
                             .arg(tradeDate);
    if (SayFailedRead(line))
        LOG_ERROR("%s: the lines held stay as they were", line.toUtf8().constData());
}

} // namespace

// Works in three steps: read the lines of each account id, retire what is held, then take the new
// lines in. A failed read returns before the second step. With no account ids the store ends up
// empty and the result is still true.
bool AccountManager::LoadFundsAndPositions(int32_t tradeDate)
{
    // Every account read before anything is replaced: a read that fails
    // leaves the lines held as they were.
    std::vector<std::pair<int32_t, StoredAccountLines>> reads;
    for (int32_t account : UserAccountIds()) {
        StoreRead<StoredAccountLines> read = ReadAccountLines(tradeDate, account, QString());
        if (!read.whole) {
            SayLinesNotRead(tradeDate, account);
            return false;
        }
        reads.emplace_back(account, std::move(read.rows));
    }
    {
        // Reload from empty: lines of an earlier login (or another user) must
        // neither stay nor be added to.
        std::lock_guard<std::mutex> lock(mutex);
        // The accounts are retired before the new lines come in because, for trade date 0,
        // TakeAccountLines goes back to the last retired copy to recover the session's quantities.
        localAccounts.RetireUnlocked(0);
        DropLineCostsUnlocked(0);
    }
    StoredLinesOf(serial)->Forget(0);
    // The log keeps one record a kind: it counts the rows of every account,
    // not those of whichever account came first.
    DayTableCounts all;
    for (const auto& read : reads) {
        // TakeAccountLines locks the mutex itself, and one thread cannot take a std::mutex twice,
        // so the locked block above has to end before this call.
        TakeAccountLines(tradeDate, read.first, read.second);
        const DayTableCounts one = CountsOf(read.second);
        all.stockFunds += one.stockFunds;
        all.futuresFunds += one.futuresFunds;
        all.stockPositions += one.stockPositions;
        all.futuresPositions += one.futuresPositions;
    }
    RecordDayTableLoad(all, tradeDate);
    return true;
}

// Reloads one account by the same read-then-take order, so a failed read changes nothing held. The
// prefix goes to the read alone; the load records name the plain tables whatever prefix was given.
bool AccountManager::LoadAccountFundsAndPositions(int32_t tradeDate, int32_t account, const QString& tablePrefix)
{
    const StoreRead<StoredAccountLines> read = ReadAccountLines(tradeDate, account, tablePrefix);
    if (!read.whole) {
        SayLinesNotRead(tradeDate, account);
        return false;
    }
    TakeAccountLines(tradeDate, account, read.rows);
    RecordDayTableLoad(CountsOf(read.rows), tradeDate);
    return true;
}

void AccountManager::RecordDayTableLoad(const DayTableCounts& counts, int32_t tradeDate)
{
    const QByteArray filter = QByteArray::number(tradeDate);
    AddLoadRecord(ODI_StockFunds, counts.stockFunds, "fund_account_stock", filter, nullptr);
    AddLoadRecord(ODI_FuturesFunds, counts.futuresFunds, "fund_account_fut_opt", filter, nullptr);
    AddLoadRecord(ODI_StockPositions, counts.stockPositions, "position_stock", filter, nullptr);
    AddLoadRecord(ODI_FuturesPositions, counts.futuresPositions, "position_fut_opt", filter, nullptr);
}

// Positions are asked for only once the funds came whole, and whole is set only when both did.
// Callers must test it before they use the rows, which may be incomplete otherwise.
StoreRead<AccountManager::StoredAccountLines> AccountManager::ReadAccountLines(int32_t tradeDate, int32_t account,
                                                                             const QString& tablePrefix)
{
    StoreRead<StoredAccountLines> read;
    bool funds = false;
    bool positions = false;
    // Stock and futures funds go into one vector, and the returned number is that of the stock
    // rows. CountsOf depends on this, and on the same arrangement for the positions.
    read.rows.stockFunds = LoadFunds(tradeDate, account, DT_Both, read.rows.funds, tablePrefix, &funds);
    if (funds)
        read.rows.stockPositions =
            LoadPositions(tradeDate, account, DT_Both, read.rows.positions, tablePrefix, &positions);
    read.whole = funds && positions;
    return read;
}

AccountManager::DayTableCounts AccountManager::CountsOf(const StoredAccountLines& lines) const
{
    DayTableCounts counts;
    counts.stockFunds = lines.stockFunds;
    // The futures count is the remainder: 5 funds of which 3 are stock leave 2.
    counts.futuresFunds = static_cast<int64_t>(lines.funds.size()) - lines.stockFunds;
    counts.stockPositions = lines.stockPositions;
    counts.futuresPositions = static_cast<int64_t>(lines.positions.size()) - lines.stockPositions;
    return counts;
}

// Takes the mutex in several separate sections, so the caller must not hold it. The funds go in
// before the positions, and the session's quantities are merged last, when the totals they are
// compared with are complete.
void AccountManager::TakeAccountLines(int32_t tradeDate, int32_t account, const StoredAccountLines& lines)
{
    const std::vector<Fund>& funds = lines.funds;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The table lines replace what the account held, so loading twice
        // never doubles a position.
        localAccounts.RetireUnlocked(account);
        // The running day's restore gives the lines their costs again.
        DropLineCostsUnlocked(account);
        // This runs with the mutex held, so Forget must not lock this store's mutex itself.
        StoredLinesOf(serial)->Forget(account);
        for (const Fund& fund : funds)
            if (IsAccountLoadedUnlocked(fund.Account))
                localAccounts.GetOrCreateUnlocked(fund.Account)->AddFundUnlocked(fund);
    }
    for (const Position1& row : lines.positions) {
        std::lock_guard<std::mutex> lock(mutex);
        Position1* stored = localAccounts.GetOrCreatePositionUnlocked(row.Account, row.Instrument, row.Slot);
        // Positions have no IsAccountLoadedUnlocked test of their own here, unlike the funds
        // above; a row for which no line is given is skipped.
        if (!stored)
            continue;
        // Several rows of one account, instrument and slot add up.
        stored->Total += row.Total;
        stored->Available += row.Available;
        stored->Unfilled += row.Unfilled;
        stored->Frozen += row.Frozen;
    }
    // The session's quantities are merged for trade date 0 alone. Lines of a named date stay as
    // the tables have them.
    if (tradeDate == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int32_t> accounts;
        if (account != 0) {
            accounts.push_back(account);
        } else {
            // The ids are copied first, so the map is not being walked while
            // KeepSessionQuantitiesUnlocked may add lines to the store.
            for (const auto& entry : localAccounts.accounts)
                accounts.push_back(entry.first);
        }
        for (int32_t id : accounts)
            KeepSessionQuantitiesUnlocked(id);
    }
}

AccountManager::AccountManager(ScratchTag, uint64_t serialOf)
    : serial(serialOf), localAccounts(&mutex), counterAccounts(&mutex)
{
}

// The scratch starts with the user and his ids but no accounts. CopyAccountInto then fills in an
// account, and TakeAccountFrom brings the result back.
std::unique_ptr<AccountManager> AccountManager::ScratchOf(const AccountManager& from)
{
    std::unique_ptr<AccountManager> scratch(new AccountManager(ScratchTag{}, from.serial));
    // Locking the source is enough, as no other thread can know the new scratch yet.
    std::lock_guard<std::mutex> lock(from.mutex);
    scratch->userName = from.userName;
    scratch->userAccountIds = from.userAccountIds;
    scratch->idsUser = from.idsUser;
    scratch->idsUnreadUser = from.idsUnreadUser;
    return scratch;
}

// Both accounts are walked or changed without locking here; CopyAccountInto and TakeAccountFrom
// hold the mutexes of both managers around the call.
void AccountManager::CopyRecordsUnlocked(const TradeAccount& from, TradeAccount& to)
{
    std::vector<Fund*> funds;
    std::vector<Position1*> positions;
    from.GetFundsUnlocked(funds);
    from.GetPositionsUnlocked(positions);
    for (const Fund* fund : funds)
        to.AddFundUnlocked(*fund);
    for (const Position1* position : positions)
        to.AddPositionUnlocked(*position);
}

void AccountManager::CopyAccountInto(int32_t account, AccountManager& scratch) const
{
    // Both mutexes are taken together without risk of deadlock, whichever order another thread
    // names them in. The two managers must be different objects, since the same mutex cannot be
    // locked twice.
    std::scoped_lock lock(mutex, scratch.mutex);
    if (const TradeAccount* held = localAccounts.FindUnlocked(account)) {
        CopyRecordsUnlocked(*held, *scratch.localAccounts.GetOrCreateUnlocked(account));
    } else if (const TradeAccount* last = localAccounts.LastRetiredUnlocked(account)) {
        // A reload of the account keeps the session's part of these.
        auto copy = std::make_unique<TradeAccount>(account, &scratch.mutex);
        CopyRecordsUnlocked(*last, *copy);
        // The copy goes among the retired accounts, not the held ones, so the scratch does not
        // show the account as held, yet KeepSessionQuantitiesUnlocked can find it there.
        scratch.localAccounts.retired.push_back(std::move(copy));
    }
    // Costs the scratch already had for the account go first, so a line that has no cost in the
    // source does not keep an old one.
    scratch.DropLineCostsUnlocked(account);
    for (const auto& entry : lineCosts)
        if (std::get<0>(entry.first) == account)
            scratch.lineCosts[entry.first] = entry.second;
    for (const auto& entry : floatingInAvailable)
        if (entry.first / 4 == account)
            scratch.floatingInAvailable[entry.first] = entry.second;
    for (const auto& entry : dayFigures)
        if (entry.first / 4 == account)
            scratch.dayFigures[entry.first] = entry.second;
}

// Replaces the account's records and figures with those of the scratch under both locks, so a
// reader holding this mutex does not see the account half replaced.
void AccountManager::TakeAccountFrom(const AccountManager& scratch, int32_t account, bool reloaded)
{
    std::scoped_lock lock(mutex, scratch.mutex);
    localAccounts.RetireUnlocked(account);
    DropLineCostsUnlocked(account);
    // The stored lines are forgotten only when the caller says the account was reloaded; otherwise
    // they stay as they are.
    if (reloaded)
        StoredLinesOf(serial)->Forget(account);
    // If the scratch does not hold the account, nothing is copied and the account stays retired
    // here.
    if (const TradeAccount* turned = scratch.localAccounts.FindUnlocked(account))
        CopyRecordsUnlocked(*turned, *localAccounts.GetOrCreateUnlocked(account));
    for (const auto& entry : scratch.lineCosts)
        if (std::get<0>(entry.first) == account)
            lineCosts[entry.first] = entry.second;
    for (const auto& entry : scratch.floatingInAvailable)
        if (entry.first / 4 == account)
            floatingInAvailable[entry.first] = entry.second;
    for (const auto& entry : scratch.dayFigures)
        if (entry.first / 4 == account)
            dayFigures[entry.first] = entry.second;
}
