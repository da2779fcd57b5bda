/*
 * Tests the store against a real database, run once per backend and once with no database
 * installed. A fixture registers three securities, then fills the tables from a script; a store
 * reads the accounts of its user and after that their funds and positions of a trade date. The
 * user's accounts have to be known first, since they decide which day lines are kept. Expected
 * values mirror the script's rows, and the tests follow them through first loads, reloads, a
 * change of user and rows written back. The log of data loads is global, so it is reset around the
 * tests.
 */
#include "StoreTestSupport.h"

#include "app/Facade.h"
#include "app/records/AccountTables.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/FundPositionTables.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/SecuInfoManager.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using StoreTest::InstalledDb;
using TestDb::Backend;

namespace {

// The day tables hold codes, and the fixture registers these ids for them, so a loaded row can be
// found again by its id.
constexpr INSTRUMENT kPufa = 180000000000600000LL;
constexpr INSTRUMENT kVanke = 280000000000000002LL;
constexpr INSTRUMENT kIf2406 = 310805240600000000LL;

// Leaves the remaining fields at their defaults. The code is copied unchecked and must fit its
// field.
SecuInfo MakeSecurity(INSTRUMENT id, const char* code, uint8_t cls, uint8_t market)
{
    SecuInfo security;
    security.Id = id;
    std::strcpy(security.Code, code);
    security.SecurityClass = cls;
    security.Market = market;
    return security;
}

// A fragment is enough to match, so the expected text can leave out whatever surrounds it in the
// message.
bool Logged(const QStringList& messages, const QString& text)
{
    for (const QString& message : messages)
        if (message.contains(text))
            return true;
    return false;
}

// The day tables of one account as the store holds them, for comparing loads.
struct AccountLines
{
    // The lines are held by value, so a snapshot taken before a reload keeps its old numbers for
    // comparison.
    std::vector<Fund> funds;
    std::vector<Position1> positions;
};

// An unknown account yields empty lists and not an error, so a test that needs the account has to
// check the sizes.
AccountLines LinesOf(AccountManager& store, int32_t account)
{
    AccountLines lines;
    if (TradeAccount* found = store.LocalAccounts().Find(account)) {
        found->CopyFunds(lines.funds);
        found->CopyPositions(lines.positions);
    }
    return lines;
}

// The result points into the given lines. A temporary may be passed if the pointer is used within
// the same expression, but keeping the pointer longer needs a named snapshot.
const Position1* PositionIn(const AccountLines& lines, INSTRUMENT instrument, uint8_t slot)
{
    for (const Position1& position : lines.positions)
        if (position.Instrument == instrument && position.Slot == slot)
            return &position;
    return nullptr;
}

// Null means the kind was not loaded. The same lifetime rule holds as for positions.
const Fund* FundIn(const AccountLines& lines, uint8_t kind)
{
    for (const Fund& fund : lines.funds)
        if (fund.AccountType == kind)
            return &fund;
    return nullptr;
}

class AccountStoreDb : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        // Just these codes are known. Rows of the script with other codes can't be mapped to an
        // instrument, which the first test uses to check the log.
        securities.AddSecuInfo(MakeSecurity(kPufa, "600000", 8, 1));
        securities.AddSecuInfo(MakeSecurity(kVanke, "000002", 8, 2));
        securities.AddSecuInfo(MakeSecurity(kIf2406, "IF2406", 1, 3));
        InstallSecuInfoManager(&securities);
        OpenDiskInfoLog::ResetForTests();
        db = std::make_unique<InstalledDb>(GetParam(), QStringList{QStringLiteral("account_store.sql")});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }
    // The database goes first, while the securities it was used with are still installed. As this
    // also runs after a failed set-up, each step has to work when nothing was installed.
    void TearDown() override
    {
        db.reset();
        InstallSecuInfoManager(nullptr);
        OpenDiskInfoLog::ResetForTests();
    }

    SecuInfoManager securities;
    std::unique_ptr<InstalledDb> db;
};

} // namespace

TEST_P(AccountStoreDb, LoginLoadsTheUsersAccountsFundsAndPositions)
{
    // The second argument makes the constructor load the accounts at once; the tests that pass
    // false call the load themselves.
    AccountManager store(QStringLiteral("trader1"), true);
    // Sorted before comparing, so the test does not depend on the order in which the ids are
    // returned.
    std::vector<int32_t> ids = store.UserAccountIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{10001, 10002}));
    EXPECT_TRUE(store.IsAccountLoaded(10002));
    EXPECT_FALSE(store.IsAccountLoaded(10003));

    // Every physical account is kept, both rows of 90001 included.
    std::vector<PhysicalAccount> physical;
    store.GetPhysicalAccounts(90001, physical);
    ASSERT_EQ(physical.size(), 2u);
    // Emptied between the calls so that each count belongs to one account.
    physical.clear();
    store.GetPhysicalAccounts(90002, physical);
    ASSERT_EQ(physical.size(), 1u);
    // Child fund links only of the user's accounts.
    std::vector<ChildFundAccount> links;
    store.GetChildFundAccounts(10001, links);
    // Account 10001 has two links and 10002 has one, so three are kept of the five rows that the
    // load log reports further down.
    EXPECT_EQ(links.size(), 2u);
    links.clear();
    store.GetChildFundAccounts(10002, links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].AccountType, AT_EtfOption);
    EXPECT_EQ(links[0].ParentAccount, 90001);
    links.clear();
    store.GetChildFundAccounts(10003, links);
    EXPECT_TRUE(links.empty());

    // Funds and positions are loaded for trade date 0, which holds the running lines. The mark
    // comes just before, so the two messages about unknown codes stem from this load.
    const int mark = TestLog::Mark();
    store.LoadFundsAndPositions(0);
    const QStringList log = TestLog::MessagesSince(mark);
    EXPECT_TRUE(Logged(log, "position_stock of 999999 is NOT recognized."));
    EXPECT_TRUE(Logged(log, "position_fut_opt of XX9999 is NOT recognized."));

    const AccountLines first = LinesOf(store, 10001);
    ASSERT_EQ(first.funds.size(), 2u);
    const Fund* stock = FundIn(first, AT_Stock);
    ASSERT_NE(stock, nullptr);
    // A fund keeps the trade date it was loaded for, here 0, while the position checked below is
    // stamped with today.
    EXPECT_EQ(stock->LineDate, 0);
    EXPECT_DOUBLE_EQ(stock->InitialEquity, 480000.0);
    EXPECT_DOUBLE_EQ(stock->Balance, 500000.0);
    EXPECT_DOUBLE_EQ(stock->Available, 500000.0) << "the stock table's FundAvail is not read";
    EXPECT_DOUBLE_EQ(stock->Frozen, 20000.0);
    const Fund* futures = FundIn(first, AT_Futures);
    ASSERT_NE(futures, nullptr);
    // One equity figure of the futures table fills initial equity, balance and dynamic equity.
    // Available comes with its own value, and frozen, margin and profit start at zero.
    EXPECT_DOUBLE_EQ(futures->InitialEquity, 1000000.0);
    EXPECT_DOUBLE_EQ(futures->Balance, 1000000.0);
    EXPECT_DOUBLE_EQ(futures->DynamicEquity, 1000000.0);
    EXPECT_DOUBLE_EQ(futures->Available, 400000.0);
    EXPECT_DOUBLE_EQ(futures->Frozen, 0.0);
    EXPECT_DOUBLE_EQ(futures->Margin, 0.0);
    EXPECT_DOUBLE_EQ(futures->TodayPL, 0.0);

    ASSERT_EQ(first.positions.size(), 3u);
    // Rows that share account, instrument and slot are merged by adding, so the account ends up
    // with three positions from four rows.
    const Position1* pufa = PositionIn(first, kPufa, PS_Stock);
    ASSERT_NE(pufa, nullptr);
    EXPECT_EQ(pufa->Total, 600) << "two rows of one line add up";
    EXPECT_EQ(pufa->Available, 400);
    EXPECT_EQ(pufa->Frozen, 20);
    EXPECT_EQ(pufa->LineDate, GetToday());
    const Position1* shortHedge = PositionIn(first, kIf2406, PS_ShortHedge);
    ASSERT_NE(shortHedge, nullptr);
    // Quantities are read as fractions and cut to whole numbers, not rounded: 10.9 becomes 10.
    EXPECT_EQ(shortHedge->Total, 10) << "10.9 truncated";
    EXPECT_EQ(shortHedge->Available, 9);
    EXPECT_EQ(shortHedge->Frozen, 1);
    ASSERT_NE(PositionIn(first, kIf2406, PS_LongSpeculation), nullptr);
    EXPECT_EQ(PositionIn(first, kIf2406, PS_LongSpeculation)->Total, 3);

    const AccountLines second = LinesOf(store, 10002);
    ASSERT_EQ(second.funds.size(), 1u);
    EXPECT_DOUBLE_EQ(second.funds[0].Balance, 70000.0);
    // Truncating 0.5 gives 0, and such a line is dropped entirely instead of being kept with a
    // zero total.
    ASSERT_EQ(second.positions.size(), 2u) << "the 0.5 line truncates to nothing";
    ASSERT_NE(PositionIn(second, kVanke, PS_Stock), nullptr);
    ASSERT_NE(PositionIn(second, kIf2406, PS_Stock), nullptr) << "an unknown direction is the stock slot";
    EXPECT_EQ(PositionIn(second, kIf2406, PS_Stock)->Total, 2);

    EXPECT_EQ(store.LocalAccounts().Find(10003), nullptr) << "another user's account";

    // The data-load log records each kind once.
    const OpenDiskInfo* physicalLoad = OpenDiskInfoLog::Find(ODI_PhysicalAccounts);
    ASSERT_NE(physicalLoad, nullptr);
    // Two rows for 90001 and one for 90002 make three.
    EXPECT_EQ(physicalLoad->RowCount, 3);
    EXPECT_EQ(physicalLoad->Source, QByteArray("Database"));
    EXPECT_EQ(physicalLoad->Table, QByteArray("account_physical"));
    const OpenDiskInfo* childLoad = OpenDiskInfoLog::Find(ODI_TradeAccounts);
    ASSERT_NE(childLoad, nullptr);
    EXPECT_EQ(childLoad->RowCount, 5) << "rows read, kept or not";
    const char* dayTables[] = {"fund_account_stock", "fund_account_fut_opt", "position_stock", "position_fut_opt"};
    // The rows of both accounts (they were those of whichever account came
    // first): stock funds of 10001 and 10002; the futures fund of 10001; the
    // stock positions 600000 (two rows) of 10001 and 000002 of 10002 (the
    // empty and the unknown line are no position); the futures lines IF2406
    // short hedge and long speculation of 10001 and one of 10002 (0.5 is none).
    const int64_t rowsRead[] = {2, 1, 3, 3};
    // The kind is used as an offset into both arrays, so the four load kinds must be consecutive
    // and the arrays must follow their order. The filter recorded with each load is the trade date
    // as text.
    for (int kind = ODI_StockFunds; kind <= ODI_FuturesPositions; ++kind) {
        const OpenDiskInfo* load = OpenDiskInfoLog::Find(kind);
        ASSERT_NE(load, nullptr) << kind;
        EXPECT_EQ(load->Table, QByteArray(dayTables[kind - ODI_StockFunds]));
        EXPECT_EQ(load->Filter, QByteArray("0"));
        EXPECT_EQ(load->RowCount, rowsRead[kind - ODI_StockFunds]) << load->Table.constData();
    }
}

TEST_P(AccountStoreDb, PhysicalAccountTextsAreCutAndConverted)
{
    AccountManager store(QStringLiteral("trader1"), true);
    std::vector<PhysicalAccount> rows;
    store.GetPhysicalAccounts(90001, rows);
    ASSERT_EQ(rows.size(), 2u);
    // The two rows may come in either order, so the active one is picked by its state of 1.
    const PhysicalAccount& main = rows[0].State == 1 ? rows[0] : rows[1];
    EXPECT_EQ(main.DefaultChild, 10001);
    EXPECT_EQ(main.TradePort, 41205);
    EXPECT_EQ(main.QuotePort, 41213);
    EXPECT_STREQ(main.CounterType, "CTP");
    EXPECT_STREQ(main.BrokerID, "B001");
    EXPECT_STREQ(main.LoginID, "L001");
    EXPECT_STREQ(main.LoginPassword, "pw-9001");
    EXPECT_STREQ(main.AuthCode, "AUTH01");
    EXPECT_STREQ(main.Division, "134");
    EXPECT_EQ(main.Projects.value(QString::fromUtf8("Orvo用户")).toString(), QStringLiteral("u1"));

    rows.clear();
    store.GetPhysicalAccounts(90002, rows);
    ASSERT_EQ(rows.size(), 1u);
    const PhysicalAccount& other = rows[0];
    EXPECT_EQ(other.State, -1) << "冻结";
    // A text that is no number is read as 0 and does not reject the row, and a port is treated
    // alike.
    EXPECT_EQ(other.DefaultChild, 0) << "not a number";
    EXPECT_EQ(other.TradePort, 0);
    // An overlong name fills the field up to its last byte, which stays the terminator.
    EXPECT_EQ(std::strlen(other.AccountName), sizeof other.AccountName - 1) << "cut to its field";
    // Each of the four Chinese characters becomes one question mark, and the blank that follows
    // survives.
    EXPECT_EQ(std::string(other.AccountName, 5), "???? ") << "Chinese is outside Latin-1";
    EXPECT_TRUE(other.Projects.isEmpty()) << "an unreadable Projects text";
}

TEST_P(AccountStoreDb, UserNamesReachTheQueryAsOneValue)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> ids;
    };
    // The first name contains both kinds of quote and belongs to a real user, so it must still
    // find its account. The next two would select every row if their text became part of the
    // condition; as plain values they match no user.
    const Case cases[] = {
        {"o'brien\"x", {10004}},
        {"x\" or \"1\"=\"1", {}},
        {"x' or '1'='1", {}},
        {"trader2", {10003}},
        {"nobody", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor is told not to load, so the query for the user's ids runs by itself.
        AccountManager store(QString::fromUtf8(c.name), false);
        store.LoadUserAccountIds();
        EXPECT_EQ(store.UserAccountIds(), c.ids);
        // All four ids of the script are tried, so an id that belongs to someone else is tested as
        // well as the user's own.
        for (int32_t id : {10001, 10002, 10003, 10004}) {
            const bool expected = std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
            EXPECT_EQ(store.IsAccountLoaded(id), expected) << id;
        }
    }
}

TEST_P(AccountStoreDb, SecondLoginReloadsFromEmpty)
{
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadAccounts();
    store.LoadFundsAndPositions(0);
    const AccountLines before = LinesOf(store, 10001);
    // Keeps a raw pointer to a line of the first load, to be read again after the map has been
    // refilled.
    Position1* held = store.LocalAccounts().Find(10001)->FindPosition(kPufa, PS_Stock);
    ASSERT_NE(held, nullptr);

    // The same user logs in again on the same store.
    store.LoadAccounts();
    store.LoadFundsAndPositions(0);
    const AccountLines after = LinesOf(store, 10001);
    ASSERT_EQ(after.positions.size(), before.positions.size());
    // The script's two rows add up to 600. If the reload added to the lines already there, this
    // would be 1200.
    EXPECT_EQ(PositionIn(after, kPufa, PS_Stock)->Total, 600) << "not doubled";
    EXPECT_EQ(PositionIn(after, kIf2406, PS_ShortHedge)->Total, 10);
    ASSERT_EQ(after.funds.size(), 2u);
    EXPECT_DOUBLE_EQ(FundIn(after, AT_Stock)->Balance, 500000.0);
    std::vector<PhysicalAccount> physical;
    store.GetPhysicalAccounts(90001, physical);
    EXPECT_EQ(physical.size(), 2u) << "physical accounts not doubled";
    std::vector<ChildFundAccount> links;
    store.GetChildFundAccounts(10001, links);
    EXPECT_EQ(links.size(), 2u) << "links not doubled";
    // A line handed out before the reload still reads (it is retired, not freed).
    EXPECT_EQ(held->Total, 600);

    // Another user on the same store sees only their own lines.
    store.SetUserName(QStringLiteral("trader2"));
    // The new name takes effect through these two loads, in this order: the accounts first, then
    // the lines of those accounts.
    store.LoadAccounts();
    store.LoadFundsAndPositions(0);
    EXPECT_EQ(store.LocalAccounts().Find(10001), nullptr);
    EXPECT_EQ(store.LocalAccounts().Find(10002), nullptr);
    const AccountLines third = LinesOf(store, 10003);
    ASSERT_EQ(third.positions.size(), 1u);
    EXPECT_EQ(third.positions[0].Total, 7);
    ASSERT_EQ(third.funds.size(), 2u);
    // The links of the former user's account must be gone too, not just its funds and positions.
    links.clear();
    store.GetChildFundAccounts(10001, links);
    EXPECT_TRUE(links.empty());
}

// A change of user leaves none of the former user's accounts in the store:
// neither his running lines nor what the counter reported of his accounts
// (柜台比对 of trader1's 10001), and none of his accounts counts as the new
// user's. Back at trader1, trader2's 10003 is gone the same way.
TEST_P(AccountStoreDb, AChangeOfUserLeavesNoneOfTheFormerUsersAccounts)
{
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadAccounts();
    store.LoadFundsAndPositions(0);
    // The loads fill the local map, so the counter's lines are put in by hand. Both kinds are
    // added because each is checked separately after the change.
    Fund reported;
    reported.Account = 10001;
    reported.AccountType = AT_Stock;
    reported.Balance = 123.0;
    ASSERT_TRUE(store.CounterAccounts().AddFund(reported));
    Position1 held;
    held.Account = 10001;
    held.Instrument = kPufa;
    held.Slot = PS_Stock;
    held.Total = 5;
    ASSERT_TRUE(store.CounterAccounts().AddPosition(held));

    struct Step
    {
        const char* user;
        std::vector<int32_t> own, former;
    };
    // The second step goes back to the first user, so both users take the part of the former one
    // once.
    const Step steps[] = {{"trader2", {10003}, {10001, 10002}}, {"trader1", {10001, 10002}, {10003}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.user);
        store.SetUserName(QString::fromLatin1(step.user));
        store.LoadAccounts();
        store.LoadFundsAndPositions(0);
        // Three places could still know a former account: the list of loaded ids, the local map
        // and the counter map.
        for (int32_t account : step.former) {
            EXPECT_FALSE(store.IsAccountLoaded(account)) << account;
            EXPECT_EQ(store.LocalAccounts().Find(account), nullptr) << account;
            EXPECT_EQ(store.CounterAccounts().Find(account), nullptr) << account;
        }
        for (int32_t account : step.own)
            EXPECT_NE(store.LocalAccounts().Find(account), nullptr) << account;
        // Goes through every local fund as well, which would also catch an account that the step
        // does not list as former.
        std::vector<Fund*> funds;
        store.GetAllFunds(funds);
        for (const Fund* fund : funds)
            EXPECT_NE(std::find(step.own.begin(), step.own.end(), fund->Account), step.own.end()) << fund->Account;
        // In the second step 10001 belongs to the current user again, yet the counter lines
        // reported earlier must not come back with it.
        std::vector<Fund> counterFunds;
        store.CounterAccounts().CopyFunds(counterFunds);
        EXPECT_TRUE(counterFunds.empty());
        std::vector<Position1> counterPositions;
        store.CounterAccounts().CopyPositions(counterPositions);
        EXPECT_TRUE(counterPositions.empty());
    }
}

// A second login within the session reloads the running lines; the tables
// count every saved share as available and know no working order, so what
// only the session knows stays: in 10001, 600 600000 loaded (400 available,
// 20 frozen), 100 bought today, a working sell of 150 and a working buy of
// 300 000002.
TEST_P(AccountStoreDb, AReloadKeepsWhatOnlyTheSessionKnows)
{
    AccountManager store(QStringLiteral("trader1"), true);
    store.LoadFundsAndPositions(0);
    // These numbers are the base of the arithmetic below: of the 600 held, 400 can be sold, so 200
    // are already unavailable at the first load.
    const AccountLines first = LinesOf(store, 10001);
    const Position1* loaded = PositionIn(first, kPufa, PS_Stock);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->Total, 600);
    ASSERT_EQ(loaded->Available, 400);
    ASSERT_EQ(loaded->Frozen, 20);
    const Position1* hedged = PositionIn(first, kIf2406, PS_ShortHedge);
    ASSERT_NE(hedged, nullptr);
    // Kept as the reference for a line that no delta touches.
    const Position1 hedge = *hedged;

    // Leaves the slot at its default, which is the stock slot looked up later. The assertion
    // returns from this lambda alone, so the test itself goes on after a failure.
    auto delta = [&](INSTRUMENT instrument, int32_t total, int32_t available, int32_t frozen, int32_t unfilled) {
        Position1 d;
        d.Account = 10001;
        d.Instrument = instrument;
        d.Total = total;
        d.Available = available;
        d.Frozen = frozen;
        d.Unfilled = unfilled;
        ASSERT_NE(store.AddPositionDelta(d), nullptr);
    };
    delta(kPufa, 100, 0, 0, 0);        // bought today: 700 held, 400 sellable
    delta(kPufa, 0, -150, 150, 150);   // a working sell: 250 sellable, 170 frozen
    // The delta has no total, but it still creates a line, which then exists only in the session
    // and has no row in the tables.
    delta(kVanke, 0, 0, 0, 300);       // a working buy of a stock not held
    // The fill's save wrote the line as the day tables keep it: 700, all available.
    ASSERT_TRUE(db->Exec(QStringLiteral("delete from position_stock where TradeDate='0' and Account='10001' "
                                        "and SecuCode='600000'")));
    // The two rows deleted above carried the bare code, while this one carries the code with its
    // market suffix. Both forms must lead to the same instrument.
    PositionStockRow saved;
    saved.TradeDate = QStringLiteral("0");
    saved.Account = QStringLiteral("10001");
    saved.SecuCode = QStringLiteral("600000.SH");
    saved.Position = 700;
    saved.Available = 700;
    QString sql;
    ASSERT_TRUE(db->Exec(InsertPositionStock(saved, sql, QString())));

    // The table offers 700 and the session 250, so 450 are held back: 200 from the first load, 100
    // bought today and 150 in the working sell. The second round shows that these 450 are not
    // subtracted again.
    for (int reload = 0; reload < 2; ++reload) {
        store.LoadFundsAndPositions(0);
        const AccountLines lines = LinesOf(store, 10001);
        const Position1* pufa = PositionIn(lines, kPufa, PS_Stock);
        ASSERT_NE(pufa, nullptr);
        EXPECT_EQ(pufa->Total, 700) << reload;
        EXPECT_EQ(pufa->Available, 250) << "today's 100 and the working 150 stay unavailable; " << reload;
        EXPECT_EQ(pufa->Frozen, 170) << reload;
        EXPECT_EQ(pufa->Unfilled, 150) << reload;
        // No row backs this line, so a reload that rebuilt the positions from the tables alone
        // would lose the working buy.
        const Position1* vanke = PositionIn(lines, kVanke, PS_Stock);
        ASSERT_NE(vanke, nullptr) << "the working buy keeps its line";
        EXPECT_EQ(vanke->Total, 0);
        EXPECT_EQ(vanke->Unfilled, 300);
        // A line the session did not touch reads as the tables say, never held back twice.
        const Position1* future = PositionIn(lines, kIf2406, PS_ShortHedge);
        ASSERT_NE(future, nullptr);
        EXPECT_EQ(future->Total, hedge.Total);
        EXPECT_EQ(future->Available, hedge.Available);
        EXPECT_EQ(future->Frozen, hedge.Frozen);
    }

    // Another writer sold 200 of the saved line meanwhile: the total follows
    // the tables, and the 200 came off what could be sold.
    ASSERT_TRUE(db->Exec(QStringLiteral("update position_stock set Position=500, Available=500 "
                                        "where TradeDate='0' and Account='10001' and SecuCode='600000.SH'")));
    // The same 450 stay held back from the new saved quantity, so 500 leaves 50 to sell.
    store.LoadFundsAndPositions(0);
    const AccountLines afterSale = LinesOf(store, 10001);
    const Position1* sold = PositionIn(afterSale, kPufa, PS_Stock);
    ASSERT_NE(sold, nullptr);
    EXPECT_EQ(sold->Total, 500);
    EXPECT_EQ(sold->Available, 50);
}

TEST_P(AccountStoreDb, ReloadOfOneAccountFollowsTheDayTables)
{
    AccountManager store(QStringLiteral("trader1"), true);
    store.LoadFundsAndPositions(0);
    // The simulated exchange's save rewrites lines of trade date 0.
    ASSERT_TRUE(db->Exec(QStringLiteral("update position_stock set Position=150, Available=150 "
                                        "where TradeDate='0' and Account='10002' and SecuCode='000002'")));
    // The row combines the Chinese words for buy and hedge, which must land in the long hedge
    // slot.
    PositionFutOptRow row;
    row.TradeDate = QStringLiteral("0");
    row.Account = QStringLiteral("10002");
    row.SecuCode = QStringLiteral("IF2406");
    row.Direction = QString::fromUtf8("买");
    row.Hedge = QString::fromUtf8("套保");
    row.Position = 4;
    row.Available = 4;
    QString sql;
    ASSERT_TRUE(db->Exec(InsertPositionFutOpt(row, sql, QString())));

    // Reloads one account in place, while the store keeps the other's lines.
    store.LoadAccountFundsAndPositions(0, 10002, QString());
    const AccountLines lines = LinesOf(store, 10002);
    // The three lines are the stock, the futures line with the unknown direction that was there
    // before, and the long hedge just inserted.
    ASSERT_EQ(lines.positions.size(), 3u);
    EXPECT_EQ(PositionIn(lines, kVanke, PS_Stock)->Total, 150) << "replaced, not added to";
    EXPECT_EQ(PositionIn(lines, kIf2406, PS_LongHedge)->Total, 4);
    EXPECT_EQ(lines.funds.size(), 1u);
    // The other account stays as it was.
    EXPECT_EQ(PositionIn(LinesOf(store, 10001), kPufa, PS_Stock)->Total, 600);
}

TEST_P(AccountStoreDb, LoadersReadTheChosenTablesAndDay)
{
    // The return values count what came from the stock table, while the vectors receive the rows
    // of both tables. For 10001 with both tables, LoadFunds returns 1 and appends 2. Account 0
    // stands for every account.
    struct Case
    {
        const char* name;
        int32_t tradeDate;
        int32_t account;
        int selector;
        int stockFunds;
        size_t funds;
        int stockPositions;
        size_t positions;
    };
    // The first case expects four positions for 10001 where the store showed three: the loaders
    // hand over one entry per row, and merging equal lines is left to the store.
    const Case cases[] = {
        {"both tables, one account", 0, 10001, DT_Both, 1, 2, 2, 4},
        {"stock table only", 0, 10001, DT_Stock, 1, 1, 2, 2},
        {"futures table only", 0, 10001, DT_FutOpt, 0, 1, 0, 2},
        {"every account", 0, 0, DT_Both, 3, 5, 4, 7},
        {"another trade date", 20240105, 0, DT_Both, 1, 1, 1, 1},
        {"no such selector", 0, 0, 7, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One element is already there, so a loader that cleared the vector would miss the
        // expected size by one. The date check below starts at index 1 for the same reason.
        std::vector<Fund> funds(1);  // loaders append
        EXPECT_EQ(LoadFunds(c.tradeDate, c.account, c.selector, funds, QString()), c.stockFunds);
        EXPECT_EQ(funds.size(), c.funds + 1);
        std::vector<Position1> positions;
        EXPECT_EQ(LoadPositions(c.tradeDate, c.account, c.selector, positions, QString()), c.stockPositions);
        EXPECT_EQ(positions.size(), c.positions);
        for (size_t i = 1; i < funds.size(); ++i)
            EXPECT_EQ(funds[i].LineDate, c.tradeDate);
    }
    // A prefix naming no plain table runs nothing.
    std::vector<Fund> funds;
    const int mark = TestLog::Mark();
    // The prefix becomes part of a table name, which can't be passed as a bound value, so an
    // unsuitable one is refused as a whole: nothing is returned and a message is logged.
    EXPECT_EQ(LoadFunds(0, 0, DT_Both, funds, QStringLiteral("x;drop table account_user;--")), 0);
    EXPECT_TRUE(funds.empty());
    EXPECT_TRUE(Logged(TestLog::MessagesSince(mark), "Day table prefix refused"));
    // Reading the table named in the prefix shows that it still exists with its four rows.
    AccountUserTable users;
    EXPECT_TRUE(users.Load(QStringLiteral("account_user"), QString()));
    EXPECT_EQ(users.size(), 4u);
}

// Rows written by the insert builders read back field for field, texts with
// quotes and backslashes included.
TEST_P(AccountStoreDb, InsertedRowsReadBackUnchanged)
{
    // Collects characters that break careless SQL building: single and doubled quotes, a
    // backslash, which MariaDB treats as an escape by default and SQLite does not, Chinese text,
    // and %1, which QString::arg would replace.
    const QString tricky = QString::fromUtf8("O'Neil \\ 资金 '' %1");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    FundAccountStockRow stock;
    stock.TradeDate = QStringLiteral("20240110");
    stock.Account = 20001;
    stock.SecurityFundAccountCode = tricky;
    stock.FundBalanceCurrent = 1234.56;
    // SQL has no portable literal for NaN, so it is written as null and comes back as 0, the one
    // value here that does not survive the round trip.
    stock.ActualInterest = nan;
    stock.Currency = QStringLiteral("USD");
    FundAccountFutOptRow futures;
    futures.Account = 20001;
    futures.TradeDate = QStringLiteral("20240110");
    futures.ClientEquity = 1234.5678;
    futures.FrozenFund = -3.25;
    futures.Currency = QStringLiteral("a'b\\c");
    PositionStockRow position;
    position.TradeDate = QStringLiteral("20240110");
    position.Account = QStringLiteral("20001");
    position.SecuCode = QStringLiteral("600000");
    position.SecuName = tricky;
    position.Position = 42;
    position.PendingQuantity = -1;
    position.MarketValue = 99.99;
    PositionFutOptRow derivative;
    derivative.TradeDate = QStringLiteral("20240110");
    derivative.Account = QStringLiteral("20001");
    derivative.SecuCode = QStringLiteral("IF2406");
    derivative.Direction = QString::fromUtf8("卖");
    derivative.Hedge = QString::fromUtf8("投机");
    derivative.Position = 7;
    derivative.Strike = 3.5;
    derivative.UndrlygCode = tricky;
    derivative.Covered = QStringLiteral("'");

    // The builders share this string, so each statement is executed before the next one is built.
    QString sql;
    QString error;
    ASSERT_TRUE(db->Exec(InsertFundAccountStock(stock, sql, QString()), &error)) << error.toStdString();
    ASSERT_TRUE(db->Exec(InsertFundAccountFutOpt(futures, sql, QString()), &error)) << error.toStdString();
    ASSERT_TRUE(db->Exec(InsertPositionStock(position, sql, QString()), &error)) << error.toStdString();
    ASSERT_TRUE(db->Exec(InsertPositionFutOpt(derivative, sql, QString()), &error)) << error.toStdString();

    // The inserted rows use a day of their own, so finding exactly one row per table means that it
    // is the row written here.
    const QString where = QStringLiteral(" where TradeDate='20240110'");
    FundAccountStockTable stocks;
    ASSERT_TRUE(stocks.Load(QStringLiteral("fund_account_stock"), where));
    ASSERT_EQ(stocks.size(), 1u);
    EXPECT_EQ(stocks[0].SecurityFundAccountCode, tricky);
    EXPECT_EQ(stocks[0].Account, 20001);
    EXPECT_DOUBLE_EQ(stocks[0].FundBalanceCurrent, 1234.56);
    EXPECT_DOUBLE_EQ(stocks[0].ActualInterest, 0.0) << "NaN is stored as null";
    EXPECT_EQ(stocks[0].Currency, QStringLiteral("USD"));

    FundAccountFutOptTable futureRows;
    ASSERT_TRUE(futureRows.Load(QStringLiteral("fund_account_fut_opt"), where));
    ASSERT_EQ(futureRows.size(), 1u);
    EXPECT_DOUBLE_EQ(futureRows[0].ClientEquity, 1234.5678);
    EXPECT_DOUBLE_EQ(futureRows[0].FrozenFund, -3.25);
    EXPECT_EQ(futureRows[0].Currency, QStringLiteral("a'b\\c"));

    PositionStockTable positions;
    ASSERT_TRUE(positions.Load(QStringLiteral("position_stock"), where));
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].SecuName, tricky);
    EXPECT_EQ(positions[0].Position, 42);
    // The negative quantity has to keep its sign, as does the frozen amount above.
    EXPECT_EQ(positions[0].PendingQuantity, -1);
    EXPECT_DOUBLE_EQ(positions[0].MarketValue, 99.99);

    PositionFutOptTable derivatives;
    ASSERT_TRUE(derivatives.Load(QStringLiteral("position_fut_opt"), where));
    ASSERT_EQ(derivatives.size(), 1u);
    EXPECT_EQ(derivatives[0].Direction, QString::fromUtf8("卖"));
    EXPECT_EQ(derivatives[0].Hedge, QString::fromUtf8("投机"));
    // The table keeps this quantity as a floating-point number; cutting it to a whole number
    // happens later, when the rows become positions.
    EXPECT_DOUBLE_EQ(derivatives[0].Position, 7.0);
    EXPECT_DOUBLE_EQ(derivatives[0].Strike, 3.5);
    EXPECT_EQ(derivatives[0].UndrlygCode, tricky);
    // A value made of a single quote and nothing else is the shortest text that could end a
    // literal too early.
    EXPECT_EQ(derivatives[0].Covered, QStringLiteral("'"));
}

// The backend names become part of the test names, so they must be unique and free of characters
// GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(Backends, AccountStoreDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

TEST(AccountStoreWithoutDatabase, LoadsFindNothing)
{
    // The database is removed before the store is built, because its constructor already loads the
    // accounts. Every load must then end quietly with nothing found.
    InstallDatabase(nullptr);
    OpenDiskInfoLog::ResetForTests();
    AccountManager store(QStringLiteral("trader1"), true);
    store.LoadFundsAndPositions(0);
    store.LoadAccountFundsAndPositions(0, 10001, QString());
    std::vector<Fund*> funds;
    store.GetAllFunds(funds);
    EXPECT_TRUE(funds.empty());
    EXPECT_TRUE(store.UserAccountIds().empty());
    // The load is recorded with 0 rows even though no database answered, so a record in this log
    // does not prove that data was read.
    const OpenDiskInfo* physical = OpenDiskInfoLog::Find(ODI_PhysicalAccounts);
    ASSERT_NE(physical, nullptr);
    EXPECT_EQ(physical->RowCount, 0);
    std::vector<Fund> loaded;
    EXPECT_EQ(LoadFunds(0, 0, DT_Both, loaded, QString()), 0);
    EXPECT_TRUE(loaded.empty());
    // Clears the records made here, since the log is shared with whatever test runs next.
    OpenDiskInfoLog::ResetForTests();
}
