/*
 * Drives the account maps and the store that owns them with hand-made fund and position lines,
 * without loading from a database. The first tests work on a bare map or a single account, the
 * later ones on a store holding a local map and a counter map. Lines go in by add, set,
 * get-or-create or delta and come back as pointers, which the tests compare to tell an update in
 * place from a new line. Refusals are read from the test log after a mark. Today's date, the
 * installed tick subscriber and the store's registered instance are global state shared between
 * the tests.
 */
#include "stores/AccountManager.h"

#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace {

// The three ids rise in this order, and the subscription test at the end relies on that when it
// expects them sorted.
constexpr INSTRUMENT kPufa = 180000000000600000LL;
constexpr INSTRUMENT kVanke = 280000000000000002LL;
constexpr INSTRUMENT kIf2406 = 310805240600000000LL;

// Derives the amounts from one balance, with small constants for the rest, so an overwritten or
// added field can be told from an untouched one. A balance of 50 gives Available 25 and
// DynamicEquity 57. The fixed date lets a test tell a copied line from one stamped with today.
Fund MakeFund(int32_t account, uint8_t kind, double balance)
{
    Fund fund;
    fund.LineDate = 20240105;
    fund.Account = account;
    fund.AccountType = kind;
    fund.InitialEquity = balance;
    fund.TodayPL = 7.0;
    fund.Balance = balance;
    fund.Available = balance / 2;
    fund.Frozen = 1.0;
    fund.Margin = 2.0;
    fund.DynamicEquity = balance + 7.0;
    return fund;
}

// Available is one below the total, while Unfilled and Frozen are fixed, so a total of 12 gives
// 11, 2 and 1. A field lost in a copy therefore shows up as a wrong number.
Position1 MakePosition(int32_t account, INSTRUMENT instrument, uint8_t slot, int32_t total)
{
    Position1 position;
    position.Slot = slot;
    position.LineDate = 20240105;
    position.Account = account;
    position.Instrument = instrument;
    position.Total = total;
    position.Available = total - 1;
    position.Unfilled = 2;
    position.Frozen = 1;
    return position;
}

// Matches a fragment anywhere in a message, so text around the expected words does not matter.
bool LogHas(const QStringList& messages, const QString& text)
{
    for (const QString& message : messages)
        if (message.contains(text))
            return true;
    return false;
}

} // namespace

TEST(AccountStoreNames, KeysSlotsAndStates)
{
    // Both results fit account * 4 + kind: 10001 * 4 is 40004, and kind 1 makes it 40005. Such
    // keys stay distinct between neighbouring accounts as long as the kind is below 4.
    EXPECT_EQ(FundRowKey(10001, 1), 40005);
    EXPECT_EQ(FundRowKey(10001, 0), 40004);

    // Slots 0, 1 and 3 count as long. Slot 5, the first one outside the stored range, and 255 must
    // answer false instead of failing.
    const bool longSlots[] = {true, true, false, true, false, false};
    for (uint8_t slot = 0; slot < 6; ++slot)
        EXPECT_EQ(IsLongSlot(slot), longSlots[slot]) << "slot " << int(slot);
    EXPECT_FALSE(IsLongSlot(255));

    struct Case
    {
        const char* name;
        int32_t state;
    };
    // The name has to match exactly: one trailing blank already turns state 1 into -1, as does an
    // empty name.
    const Case cases[] = {{"正常", 1}, {"冻结", -1}, {"停用", -1}, {"", -1}, {"正常 ", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(AccountStateOfName(QString::fromUtf8(c.name)), c.state) << c.name;
}

TEST(AccountMap, TradeAccountsAboveTenThousandInAscendingOrder)
{
    // The accounts go in unsorted, and 10000 sits right on the limit. It is left out, so the
    // comparison is strictly greater than ten thousand.
    AccountMap map;
    map.GetOrCreate(10000);
    map.GetOrCreate(10002);
    map.GetOrCreate(10001);
    map.GetOrCreate(3);
    std::vector<TradeAccount*> accounts;
    map.GetTradeAccounts(accounts);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0]->Id(), 10001);
    EXPECT_EQ(accounts[1]->Id(), 10002);
    // The pointers are compared, so a second object with the same id would fail here.
    EXPECT_EQ(map.GetOrCreate(10001), accounts[0]) << "an account is created once";
}

TEST(AccountMap, RepeatedFundOrPositionIsRefusedAndLogged)
{
    AccountMap map;
    ASSERT_TRUE(map.AddFund(MakeFund(10001, AT_Stock, 100.0)));
    ASSERT_TRUE(map.AddPosition(MakePosition(10001, kPufa, PS_Stock, 300)));

    // The mark is set after the two accepted lines, so the messages read below come from the
    // refused ones.
    const int mark = TestLog::Mark();
    // The repeats carry 999 instead of the stored amounts. If a refused add still wrote its data,
    // the balance of 100 or the total of 300 checked below would change.
    EXPECT_FALSE(map.AddFund(MakeFund(10001, AT_Stock, 999.0)));
    EXPECT_FALSE(map.AddPosition(MakePosition(10001, kPufa, PS_Stock, 999)));
    const QStringList log = TestLog::MessagesSince(mark);
    EXPECT_TRUE(LogHas(log, "Fund: 10001 0 repeated")) << log.join('\n').toStdString();
    EXPECT_TRUE(LogHas(log, "Position: 10001 180000000000600000 repeated")) << log.join('\n').toStdString();

    EXPECT_DOUBLE_EQ(map.FindFund(10001, AT_Stock)->Balance, 100.0);
    EXPECT_EQ(map.Find(10001)->FindPosition(kPufa, PS_Stock)->Total, 300);
    // Another kind or slot is no repeat.
    EXPECT_TRUE(map.AddFund(MakeFund(10001, AT_Futures, 5.0)));
    EXPECT_TRUE(map.AddPosition(MakePosition(10001, kPufa, PS_LongHedge, 1)));
}

TEST(AccountMap, PushedRecordsReplaceWholeLines)
{
    AccountMap map;
    // Asking for a missing line creates the account and an empty position dated today. This
    // pointer is the reference for the replacement that follows.
    Position1* created = map.GetOrCreatePosition(10001, kIf2406, PS_ShortSpeculation);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->LineDate, GetToday());
    EXPECT_EQ(created->Total, 0);

    const Position1 pushed = MakePosition(10001, kIf2406, PS_ShortSpeculation, 12);
    // Set overwrites where add refuses. It copies every checked field, the date included, into the
    // existing object, so pointers handed out earlier see the new values.
    Position1* stored = map.SetPosition(pushed);
    EXPECT_EQ(stored, created) << "the line keeps its place";
    EXPECT_EQ(stored->LineDate, 20240105);
    EXPECT_EQ(stored->Total, 12);
    EXPECT_EQ(stored->Available, 11);
    EXPECT_EQ(stored->Unfilled, 2);
    EXPECT_EQ(stored->Frozen, 1);

    // Account 10003 does not exist yet: setting a fund creates it along with the line. The second
    // set then has to return the same pointer with the later date and balance.
    Fund* fund = map.SetFund(MakeFund(10003, AT_EtfOption, 50.0));
    ASSERT_NE(fund, nullptr);
    EXPECT_EQ(map.FindFund(10003, AT_EtfOption), fund);
    EXPECT_DOUBLE_EQ(fund->TodayPL, 7.0);
    EXPECT_DOUBLE_EQ(fund->DynamicEquity, 57.0);
    Fund again = MakeFund(10003, AT_EtfOption, 60.0);
    again.LineDate = 20240106;
    EXPECT_EQ(map.SetFund(again), fund);
    EXPECT_EQ(fund->LineDate, 20240106);
    EXPECT_DOUBLE_EQ(fund->Balance, 60.0);
}

TEST(AccountMap, SlotsAboveFourAreNeverStored)
{
    AccountMap map;
    const int mark = TestLog::Mark();
    // Slot 5 is the first value past the valid ones, and 200 below is far outside. Add answers
    // false, while set and get-or-create answer null, so callers of those two must check the
    // pointer.
    Position1 bad = MakePosition(10001, kPufa, 5, 10);
    EXPECT_FALSE(map.AddPosition(bad));
    EXPECT_EQ(map.SetPosition(bad), nullptr);
    EXPECT_EQ(map.GetOrCreatePosition(10001, kPufa, 200), nullptr);
    // The slot has to be checked before the account is looked up or created, otherwise a refused
    // line would leave an empty account behind.
    EXPECT_EQ(map.Find(10001), nullptr) << "a refused record creates no account";
    std::vector<Position1*> positions;
    map.CollectPositions(positions);
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(LogHas(TestLog::MessagesSince(mark), "slot 5 refused"));

    // The account refuses the slot by itself as well, so the rule also holds for callers that
    // bypass the map.
    TradeAccount account(10001);
    EXPECT_FALSE(account.AddPosition(bad));
    EXPECT_EQ(account.FindPosition(kPufa, 5), nullptr);
}

TEST(AccountMap, ClearingFundsOrPositionsKeepsTheRest)
{
    AccountMap map;
    map.AddFund(MakeFund(10001, AT_Stock, 1.0));
    map.AddFund(MakeFund(10002, AT_Futures, 2.0));
    map.AddPosition(MakePosition(10001, kPufa, PS_Stock, 3));
    map.AddPosition(MakePosition(10002, kIf2406, PS_LongSpeculation, 4));

    // Clearing one kind of line must leave the accounts and the other kind alone. Account 10002 is
    // still found although its only fund is gone.
    map.ClearFunds();
    std::vector<Fund*> funds;
    map.CollectFunds(funds);
    EXPECT_TRUE(funds.empty());
    std::vector<Position1*> positions;
    map.CollectPositions(positions);
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_NE(map.Find(10002), nullptr);

    // Puts one fund back so the opposite case can be tried: positions cleared, funds kept.
    map.AddFund(MakeFund(10001, AT_Stock, 1.0));
    map.ClearPositions();
    // The vector still holds the two pointers collected before the clear, so it is emptied before
    // it is filled again.
    positions.clear();
    map.CollectPositions(positions);
    EXPECT_TRUE(positions.empty());
    funds.clear();
    map.CollectFunds(funds);
    EXPECT_EQ(funds.size(), 1u);
    EXPECT_NE(map.Find(10001), nullptr);
    // Cleared lines can be added again.
    EXPECT_TRUE(map.AddPosition(MakePosition(10001, kPufa, PS_Stock, 3)));
}

TEST(AccountMap, AccountListsFundsByKindAndPositionsBySlot)
{
    // Funds and positions are added out of order on purpose. The lists must come back ordered by
    // kind and by slot, whatever the order of insertion.
    TradeAccount account(10001);
    account.AddFund(MakeFund(10001, AT_ReturnSwap, 3.0));
    account.AddFund(MakeFund(10001, AT_Stock, 0.0));
    account.AddFund(MakeFund(10001, AT_Futures, 1.0));
    account.AddPosition(MakePosition(10001, kIf2406, PS_ShortHedge, 4));
    account.AddPosition(MakePosition(10001, kPufa, PS_Stock, 1));
    account.AddPosition(MakePosition(10001, kIf2406, PS_LongSpeculation, 2));

    std::vector<Fund*> funds;
    account.GetFunds(funds);
    ASSERT_EQ(funds.size(), 3u);
    EXPECT_EQ(funds[0]->AccountType, AT_Stock);
    EXPECT_EQ(funds[1]->AccountType, AT_Futures);
    EXPECT_EQ(funds[2]->AccountType, AT_ReturnSwap);

    std::vector<Position1*> positions;
    account.GetPositions(positions);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0]->Slot, PS_Stock);
    EXPECT_EQ(positions[1]->Slot, PS_LongSpeculation);
    EXPECT_EQ(positions[2]->Slot, PS_ShortHedge);

    // The copies follow the same order as the pointers, so index 2 is the short hedge line with
    // its total of 4.
    std::vector<Position1> copies;
    account.CopyPositions(copies);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[2].Total, 4);
}

// The subscribers installed below capture locals of the test by reference. Uninstalling them after
// each test keeps a later tick subscription from calling into a dead stack frame.
class AccountStoreTest : public ::testing::Test
{
protected:
    void TearDown() override { InstallTickSubscriber(nullptr); }
};

TEST_F(AccountStoreTest, RegistersItselfWhileItLives)
{
    {
        // The inner block ends the store's life. Its destructor has to withdraw the registered
        // instance, which is checked right after the block.
        AccountManager store(QStringLiteral("trader"), false);
        EXPECT_EQ(AccountManager::Instance(), &store);
        EXPECT_EQ(store.UserName(), QStringLiteral("trader"));
    }
    EXPECT_EQ(AccountManager::Instance(), nullptr);
    // Without a store nothing is subscribed and nothing breaks.
    int calls = 0;
    InstallTickSubscriber([&](int64_t) { return ++calls; });
    AccountManager::SubscribePositionQuotes();
    EXPECT_EQ(calls, 0);
}

TEST_F(AccountStoreTest, DeltasAddToTheLocalLines)
{
    AccountManager store(QString(), false);
    // A missing fund is neither changed nor created.
    EXPECT_EQ(store.AddFundDelta(MakeFund(10001, AT_Stock, 5.0)), nullptr);
    EXPECT_EQ(store.LocalAccounts().Find(10001), nullptr);

    Fund* fund = store.LocalAccounts().SetFund(MakeFund(10001, AT_Stock, 1000.0));
    // Every amount is set, but not every one is applied. Equity, balance, available, frozen and
    // margin are added, for example 500 - 20 = 480 available and 2 + 30 = 32 margin. The date,
    // TodayPL and DynamicEquity keep their old values, so DynamicEquity stays 1007 and not 1107.
    Fund delta;
    delta.LineDate = 19990101;
    delta.Account = 10001;
    delta.AccountType = AT_Stock;
    delta.InitialEquity = 1.0;
    delta.TodayPL = 100.0;
    delta.Balance = -10.0;
    delta.Available = -20.0;
    delta.Frozen = 20.0;
    delta.Margin = 30.0;
    delta.DynamicEquity = 100.0;
    EXPECT_EQ(store.AddFundDelta(delta), fund);
    EXPECT_EQ(fund->LineDate, 20240105);
    EXPECT_DOUBLE_EQ(fund->InitialEquity, 1001.0);
    EXPECT_DOUBLE_EQ(fund->TodayPL, 7.0);
    EXPECT_DOUBLE_EQ(fund->Balance, 990.0);
    EXPECT_DOUBLE_EQ(fund->Available, 480.0);
    EXPECT_DOUBLE_EQ(fund->Frozen, 21.0);
    EXPECT_DOUBLE_EQ(fund->Margin, 32.0);
    EXPECT_DOUBLE_EQ(fund->DynamicEquity, 1007.0);

    // A position delta for an unknown account creates the account and the line.
    Position1 positionDelta = MakePosition(10009, kVanke, PS_Stock, 500);
    // The new line is stamped with today and not with the delta's 20240105. Applying the same
    // delta again finds that line and adds to it: 500 + 500 = 1000.
    Position1* position = store.AddPositionDelta(positionDelta);
    ASSERT_NE(position, nullptr);
    EXPECT_NE(store.LocalAccounts().Find(10009), nullptr);
    EXPECT_EQ(position->LineDate, GetToday());
    EXPECT_EQ(position->Total, 500);
    EXPECT_EQ(position->Available, 499);
    EXPECT_EQ(position->Unfilled, 2);
    EXPECT_EQ(position->Frozen, 1);
    EXPECT_EQ(store.AddPositionDelta(positionDelta), position);
    EXPECT_EQ(position->Total, 1000);

    // An invalid slot yields null here too, and the count of one position below shows that no line
    // was added for it.
    positionDelta.Slot = 9;
    EXPECT_EQ(store.AddPositionDelta(positionDelta), nullptr);

    std::vector<Fund*> funds;
    store.GetAllFunds(funds);
    EXPECT_EQ(funds.size(), 1u);
    std::vector<Position1*> positions;
    store.GetAllPositions(positions);
    EXPECT_EQ(positions.size(), 1u);
    // The counter map is apart.
    EXPECT_EQ(store.CounterAccounts().Find(10001), nullptr);
}

TEST_F(AccountStoreTest, AccountsOfTheUser)
{
    // An empty user name means no restriction, so even account 0 counts as loaded. A named user
    // starts with no accounts until the rows are read.
    AccountManager anyone(QString(), false);
    EXPECT_TRUE(anyone.IsAccountLoaded(10001));
    EXPECT_TRUE(anyone.IsAccountLoaded(0));

    AccountManager user(QStringLiteral("trader"), false);
    EXPECT_FALSE(user.IsAccountLoaded(10001)) << "no account_user rows loaded";
    EXPECT_TRUE(user.UserAccountIds().empty());
}

TEST_F(AccountStoreTest, HeldInstrumentsAreSubscribedOnceInOrder)
{
    AccountManager store(QString(), false);
    // Here one instrument is held in two accounts and another in two slots of one account. Five
    // local lines must lead to three subscriptions.
    store.LocalAccounts().AddPosition(MakePosition(10001, kVanke, PS_Stock, 1));
    store.LocalAccounts().AddPosition(MakePosition(10002, kVanke, PS_Stock, 1));
    store.LocalAccounts().AddPosition(MakePosition(10002, kPufa, PS_Stock, 1));
    store.LocalAccounts().AddPosition(MakePosition(10002, kIf2406, PS_LongSpeculation, 1));
    store.LocalAccounts().AddPosition(MakePosition(10002, kIf2406, PS_ShortSpeculation, 1));
    // Counter positions are not the desk's own.
    store.CounterAccounts().AddPosition(MakePosition(10002, 12345, PS_Stock, 1));

    std::vector<int64_t> subscribed;
    InstallTickSubscriber([&](int64_t instrument) {
        subscribed.push_back(instrument);
        // The result is 0 each time, yet the log reports 3, so that number counts instruments and
        // is no sum of these results.
        return 0;
    });
    const int mark = TestLog::Mark();
    AccountManager::SubscribePositionQuotes();
    EXPECT_EQ(subscribed, (std::vector<int64_t>{kPufa, kVanke, kIf2406}));
    EXPECT_TRUE(LogHas(TestLog::MessagesSince(mark), QString::fromUtf8("注册持仓合约行情数量：3")));
}
