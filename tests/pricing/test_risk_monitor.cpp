/*
 * Drives the risk monitor store with in-memory securities, ticks and accounts, and checks how
 * positions are netted, valued, turned into shares of the account total and ranked. The store is
 * built without arguments, so the fixture installs the security table and tick store globally
 * before a test runs. The usual order is to fill the local accounts, call LoadAccounts, call
 * Recalculate, and only then read accounts, rows or holdings. The parameterised tests add a
 * database, which supplies product names and previous closes.
 */
#include "LegTestSupport.h"

#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/RiskMonitorStore.h"
#include "stores/AccountManager.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const INSTRUMENT kStock = 180000000000600000LL;  // 600000.SH, class 8
const INSTRUMENT kFund = 140000000000510300LL;   // 510300.SH, class 4
const INSTRUMENT kRepo = 180000000000204001LL;   // 204001.SH, an exchange repo
const INSTRUMENT kFutures = 777;                 // class 1, multiplier 300
const INSTRUMENT kUnknown = 888;                 // not in the security table
const INSTRUMENT kNoPrice = 180000000000600036LL;  // class 8, no tick

// The class record is kept as a pointer, not copied, so it has to outlive the returned SecuInfo.
// Only the futures entry passes one, because its value needs the contract multiplier.
SecuInfo Security(INSTRUMENT id, const char* code, uint8_t cls, const SecuClass* classRecord = nullptr)
{
    SecuInfo s;
    s.Id = id;
    std::strcpy(s.Code, code);
    s.SecurityClass = cls;
    s.Market = MARKET_SSE;
    s.Class = classRecord;
    return s;
}

// In these tests slot 1 holds the long side of a future and slot 2 the short side; stocks, funds
// and repos use slot 0. Total is a positive count on both sides, and netting supplies the sign.
Position1 Position(int account, INSTRUMENT id, uint8_t slot, int total)
{
    Position1 p;
    p.Account = account;
    p.Instrument = id;
    p.Slot = slot;
    p.Total = total;
    return p;
}

Fund FundLine(int account, uint8_t kind, double balance)
{
    Fund f;
    f.Account = account;
    f.AccountType = kind;
    f.Balance = balance;
    return f;
}

class RiskMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class has to be added before the futures entry below, which looks it up with
        // FindClass(9) and stores the result. The 300 is the multiplier that enters the futures
        // value.
        securities.AddClass(9, "IF", 2000, 1, 300);
        securities.AddSecuInfo(Security(kStock, "600000", SECU_STOCK));
        securities.AddSecuInfo(Security(kFund, "510300", SECU_FUND));
        securities.AddSecuInfo(Security(kRepo, "204001", SECU_STOCK));
        securities.AddSecuInfo(Security(kFutures, "IF2406", SECU_FUTURES, securities.FindClass(9)));
        securities.AddSecuInfo(Security(kNoPrice, "600036", SECU_STOCK));
        InstallSecuInfoManager(&securities);
        TickStore::SetInstance(&ticks);
        SetLast(kStock, 10);
        SetLast(kFund, 4);
        SetLast(kFutures, 4000);
        // A repo is valued at 100 per unit whatever its price, so 10 units give 1,000. With this
        // price used instead, they would give 18.
        SetLast(kRepo, 1.8);
    }
    void TearDown() override
    {
        // The global pointers refer to members of this fixture, so they are cleared before those
        // members are destroyed.
        TickStore::SetInstance(nullptr);
        InstallSecuInfoManager(nullptr);
    }

    // Status 0 marks a usable price; passing 255 makes the store treat the tick as having no valid
    // price, even though Last is filled.
    void SetLast(INSTRUMENT id, double last, uint8_t status = 0)
    {
        Tick tick;
        tick.Instrument = id;
        tick.Status = status;
        tick.Last = last;
        ticks.Update(tick);
    }
    AccountMap& Local() { return accounts.LocalAccounts(); }

    SecuInfoManager securities;
    TickStore ticks;
    AccountManager accounts{QString(), false};
};

TEST_F(RiskMonitorTest, HoldingsTotalsAndShares)
{
    Local().AddPosition(Position(10001, kStock, 0, 1000));    // 10,000
    Local().AddPosition(Position(10001, kFund, 0, 5000));     // 20,000
    Local().AddPosition(Position(10001, kRepo, 0, 10));       // 1,000 at any price
    Local().AddPosition(Position(10001, kFutures, 1, 10));    // long 10
    Local().AddPosition(Position(10001, kFutures, 2, 4));     // short 4: net 6 lots
    Local().AddFund(FundLine(10001, 0, 50000));
    Local().AddFund(FundLine(10001, 1, 19000));
    Local().AddFund(FundLine(10001, 2, 1e9));                 // other kinds are not cash here
    Local().GetOrCreate(101);                                  // below 10001: not a trading account
    RiskMonitorStore store;
    store.LoadAccounts();
    // Two accounts exist, but 101 is filtered out while loading, which leaves 10001 alone.
    ASSERT_EQ(store.AccountCount(), 1u);
    store.Recalculate();

    MonitorAccount* entry = store.FindAccount(10001);
    ASSERT_NE(entry, nullptr);
    // Cash 69,000 + stock 10,000 + fund 20,000 + repo 1,000 (class 8); futures left out.
    EXPECT_DOUBLE_EQ(entry->total, 100000);
    const Holding& futures = *entry->holdings.at(kFutures);
    EXPECT_EQ(futures.netQuantity, 6);
    EXPECT_DOUBLE_EQ(futures.value, 6 * 4000.0 * 300);
    // A share is value divided by account total: 7,200,000 / 100,000 = 72. It can exceed 1 because
    // futures value is left out of the total.
    EXPECT_DOUBLE_EQ(futures.share, 72);
    EXPECT_DOUBLE_EQ(entry->holdings.at(kRepo)->value, 1000);
    EXPECT_DOUBLE_EQ(entry->holdings.at(kFund)->share, 0.2);

    std::vector<MonitorRow> rows;
    store.CollectRows(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].account, 10001);
    EXPECT_DOUBLE_EQ(rows[0].total, 100000);
    // Rows list holdings by falling share: 72, 0.2, 0.1 and 0.01. With four holdings, the fifth
    // slot stays null.
    const INSTRUMENT order[] = {kFutures, kFund, kStock, kRepo};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(rows[0].holdings[i], nullptr) << i;
        EXPECT_EQ(rows[0].holdings[i]->instrument, order[i]) << i;
    }
    EXPECT_EQ(rows[0].holdings[4], nullptr);

    // A second pass starts from zero quantities and totals.
    store.Recalculate();
    EXPECT_DOUBLE_EQ(store.FindAccount(10001)->total, 100000);
    EXPECT_EQ(store.FindAccount(10001)->holdings.at(kFutures)->netQuantity, 6);
}

TEST_F(RiskMonitorTest, ThreeHoldingsLeaveTwoEmptySlotsAndSixKeepFive)
{
    Local().AddPosition(Position(10001, kStock, 0, 100));
    Local().AddPosition(Position(10001, kFund, 0, 100));
    Local().AddPosition(Position(10001, kRepo, 0, 1));
    // Five known instruments here plus the unknown one below give account 10002 six holdings, one
    // more than a row has slots.
    for (INSTRUMENT id : {kStock, kFund, kRepo, kFutures, kNoPrice})
        Local().AddPosition(Position(10002, id, 0, 10));
    Local().AddPosition(Position(10002, kUnknown, 0, 10));
    // Cash keeps both totals above zero, so the shares are real numbers. A NaN share would fail
    // the ordering check below, since comparisons with NaN are false.
    Local().AddFund(FundLine(10001, 0, 1000));
    Local().AddFund(FundLine(10002, 0, 1000));
    RiskMonitorStore store;
    store.LoadAccounts();
    store.Recalculate();
    std::vector<MonitorRow> rows;
    store.CollectRows(rows);
    ASSERT_EQ(rows.size(), 2u);
    for (const MonitorRow& row : rows) {
        const int filled = row.account == 10001 ? 3 : 5;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(row.holdings[i] != nullptr, i < filled) << row.account << " slot " << i;
    }
    std::vector<Holding*> all;
    store.GetAccountHoldings(10002, all);
    // The full list is not cut to five as the row is, and it includes the holding whose security
    // is unknown.
    EXPECT_EQ(all.size(), 6u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i - 1]->share, all[i]->share);
}

TEST_F(RiskMonitorTest, MissingInformationIsLoggedAndKeepsTheLastValue)
{
    Local().AddPosition(Position(10001, kStock, 0, 100));
    Local().AddPosition(Position(10001, kUnknown, 0, 5));
    Local().AddPosition(Position(10001, kNoPrice, 0, 10));
    Local().AddFund(FundLine(10001, 0, 1000));
    RiskMonitorStore store;
    store.LoadAccounts();
    store.Recalculate();
    EXPECT_DOUBLE_EQ(store.FindAccount(10001)->holdings.at(kStock)->value, 1000);

    // The price of 12 must be ignored: using it would move the value from 1,000 to 1,200.
    SetLast(kStock, 12, 255);  // no valid price now
    // Marked after the first pass, so the messages searched below come from the second one only.
    const int mark = TestLog::Mark();
    store.Recalculate();
    const QStringList lines = TestLog::MessagesSince(mark);
    // Without a security record there is no code to print, so the message carries the instrument
    // id; the price messages carry the code.
    EXPECT_TRUE(lines.contains("NOT secu info for 888")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("NOT price for 600036")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("NOT price for 600000")) << lines.join('\n').toStdString();
    const MonitorAccount* entry = store.FindAccount(10001);
    EXPECT_DOUBLE_EQ(entry->holdings.at(kStock)->value, 1000);  // the last value stays
    // Cash of 1,000 plus the kept stock value of 1,000; the unknown and the unpriced holding add
    // nothing.
    EXPECT_DOUBLE_EQ(entry->total, 2000);
    EXPECT_DOUBLE_EQ(entry->holdings.at(kStock)->share, 0.5);
}

TEST_F(RiskMonitorTest, ZeroTotalGivesSharesThatAreNoNumbersAndStillSorts)
{
    Local().AddPosition(Position(10001, kFutures, 1, 1));
    Local().AddPosition(Position(10001, kFutures, 2, 1));  // nets to 0
    Local().AddPosition(Position(10001, kRepo, 0, 0));
    Local().AddPosition(Position(10001, kStock, 0, 0));
    RiskMonitorStore store;
    store.LoadAccounts();
    store.Recalculate();
    // No cash, zero quantities and a future netted to 0 leave a total of 0, so each share is 0 /
    // 0, which is NaN. The holdings must still be listed, all three of them.
    EXPECT_EQ(store.FindAccount(10001)->total, 0);
    std::vector<Holding*> holdings;
    store.GetAccountHoldings(10001, holdings);
    ASSERT_EQ(holdings.size(), 3u);
    for (const Holding* h : holdings)
        EXPECT_TRUE(std::isnan(h->share));
}

TEST_F(RiskMonitorTest, UnknownAccountIsLoggedAndLeavesTheListAlone)
{
    RiskMonitorStore store;
    // Two null entries serve as a marker: the call must neither clear nor extend the list.
    // LoadAccounts was not called, so 10009 cannot be found.
    std::vector<Holding*> out(2, nullptr);
    const int mark = TestLog::Mark();
    store.GetAccountHoldings(10009, out);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains(QStringLiteral("严重错误：试图获取未初始化的账户详情:10009。")));
}

// Adds only the database backend as a parameter to the fixture, so the tests below run once per
// backend with the same securities and ticks.
class RiskMonitorNames : public RiskMonitorTest, public ::testing::WithParamInterface<TestDb::Backend>
{
};

TEST_P(RiskMonitorNames, AccountsAreNamedAfterTheirProduct)
{
    LEG_DB_SETUP(db);
    // The last column holds the account number as text; it is what links a product's name to an
    // account.
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into product_info values ('P1', '稳健一号', '正常', '私募', "
                                       "'20200101', '10001')")));
    // The doubled quote is SQL escaping for a single one, so the stored name is O'Neil.
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into product_info values ('P2', 'O''Neil', '正常', '私募', "
                                       "'20200101', '10003')")));
    for (int id : {10001, 10002, 10003})
        Local().GetOrCreate(id);
    RiskMonitorStore store;
    store.LoadAccounts();
    ASSERT_EQ(store.AccountCount(), 3u);
    EXPECT_EQ(store.FindAccount(10001)->name, QStringLiteral("稳健一号"));
    // No product row refers to 10002; the account is loaded all the same, with an empty name.
    EXPECT_EQ(store.FindAccount(10002)->name, QString());
    EXPECT_EQ(store.FindAccount(10003)->name, QStringLiteral("O'Neil"));
    // A second load replaces the entries.
    store.LoadAccounts();
    EXPECT_EQ(store.AccountCount(), 3u);
}

// A holding the window has no tick of (nothing subscribed it, or the market
// has not traded it today) is valued at the previous close, and its ticks are
// asked for once: 市值 is quantity x price, never 0 for a priced stock.
TEST_P(RiskMonitorNames, AHoldingWithoutALastTradeIsValuedAtThePreviousClose)
{
    LEG_DB_SETUP(db);
    legtest::WeekdayCalendar calendar;
    ASSERT_TRUE(calendar.ok());
    SetToday(20250106);  // a Monday: the previous close is Friday's
    // The row matches kNoPrice by its code, 600036. Close and PreClose differ on purpose: 1,000 x
    // 33.5 is the expected 33,500, while 33.0 would give 33,000.
    ASSERT_TRUE(db.Exec(QStringLiteral(
        "insert into daily_quote (Date, SecuCode, SecuName, Close, PreClose, Settle) "
        "values ('20250103', '600036', 'ZSYH', 33.5, 33.0, 33.5)")));
    // Loading comes after the insert, because the row has to be in the table when the closes are
    // read.
    PrevDayQuoteStore closes;
    closes.Load();
    PrevDayQuoteStore::SetInstance(&closes);
    std::vector<INSTRUMENT> asked;
    // The lambda records the ids asked for, and holds asked by reference, so it must be
    // uninstalled before that vector goes out of scope.
    InstallTickSubscriber([&](int64_t id) {
        asked.push_back(id);
        return 1;
    });
    Tick untraded;  // the morning's tick before a first trade
    untraded.Instrument = kFund;
    untraded.Last = std::numeric_limits<double>::quiet_NaN();
    // With Last being NaN, the fund is valued from this field: 300 x 4 = 1,200.
    untraded.PreClose = 4;
    ticks.Update(untraded);

    Local().AddPosition(Position(10001, kNoPrice, 0, 1000));  // no tick: 33,500
    Local().AddPosition(Position(10001, kFund, 0, 300));      // 1,200
    Local().AddPosition(Position(10001, kStock, 0, 100));     // traded at 10: 1,000
    // Chosen to round the total: 64,300 + 33,500 + 1,200 + 1,000 = 100,000.
    Local().AddFund(FundLine(10001, 0, 64300));
    RiskMonitorStore store;
    store.LoadAccounts();
    // Two passes are run so that a repeated request for the same instrument would appear twice in
    // asked.
    store.Recalculate();
    store.Recalculate();
    // The globals are reset before the checks, because a failing ASSERT returns at once and would
    // leave them pointing at destroyed locals.
    InstallTickSubscriber(nullptr);
    PrevDayQuoteStore::SetInstance(nullptr);
    SetToday(0);

    const MonitorAccount* entry = store.FindAccount(10001);
    ASSERT_NE(entry, nullptr);
    EXPECT_DOUBLE_EQ(entry->total, 100000);
    const struct
    {
        INSTRUMENT id;
        double value;
    } expected[] = {{kNoPrice, 33500}, {kFund, 1200}, {kStock, 1000}};
    for (const auto& e : expected) {
        const Holding& holding = *entry->holdings.at(e.id);
        EXPECT_DOUBLE_EQ(holding.value, e.value) << e.id;
        EXPECT_DOUBLE_EQ(holding.share, e.value / 100000) << e.id;
    }
    // Each held instrument once, however often the window refreshes.
    std::sort(asked.begin(), asked.end());
    std::vector<INSTRUMENT> held = {kNoPrice, kFund, kStock};
    // Sorting both sides makes the order of requests irrelevant, while duplicates still fail the
    // comparison. The traded stock is expected too: ticks are requested for held instruments
    // whether or not they have a price.
    std::sort(held.begin(), held.end());
    EXPECT_EQ(asked, held);
}

// Both TEST_P cases run against SQLite and MariaDB, so the SQL in them has to be accepted by both.
INSTANTIATE_TEST_SUITE_P(Backends, RiskMonitorNames,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
