/*
 * Checks how an account's positions turn into money, first with current prices and then with the
 * previous day's quotes. A test holds lines through the account map, feeds ticks or quotes to a
 * store installed as the global instance, and compares the account's sums with figures worked out
 * by hand. Multipliers and categories come from the securities registered beforehand. Problems
 * with market data are observed on two separate channels, the log and the system message panel.
 * Installed instances point to fixture members or locals, so they must be withdrawn before those
 * objects die.
 */
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace TradingTest;
using TestDb::Backend;

namespace {

constexpr int32_t kAccount = 10001;
// A money-market fund valued as cash.
constexpr INSTRUMENT kMoneyFund = 100000000000511990LL;
// Securities of these tests alone: gaps in market data are reported once per
// run, so each gap here has an instrument no other test reports.
const INSTRUMENT kUnpricedStock = MakeInstrumentId("600519", "SSE", SECU_STOCK);
const INSTRUMENT kUnquotedFund = MakeInstrumentId("510500", "SSE", SECU_FUND);

// The code is copied without a length check, so it must fit the field with its terminator; the
// callers pass six digits.
void AddSecurity(SecuInfoManager& manager, INSTRUMENT id, const char* code, uint8_t cls)
{
    SecuInfo s;
    s.Id = id;
    std::strcpy(s.Code, code);
    s.SecurityClass = cls;
    s.Market = MARKET_SSE;
    // The class lookup works from the record itself, so the security class and market have to be
    // filled in before this line.
    s.Class = manager.FindClass(SecuTypeOf(s));
    manager.AddSecuInfo(s);
}

// The system messages posted meanwhile.
class PostedMessages
{
public:
    // The panel callback captures this object, so the object must stay where it was built until
    // the destructor removes the callback. Text and level are pushed together, so the same index
    // in both lists belongs to one message.
    PostedMessages()
    {
        InstallSysInfoPanel([this](const SysInfo& info) {
            texts.push_back(Gbk(info.Text));
            levels.push_back(info.Level);
        });
    }
    ~PostedMessages() { InstallSysInfoPanel(nullptr); }
    std::vector<QString> texts;
    std::vector<int32_t> levels;
};

// Sums of CalcMV / CalcMVOfInstrument, each output present.
struct Sums
{
    // Starting at -1 makes an output that was never written differ from a computed 0.
    double stock = -1, cashLike = -1, futures = -1, options = -1;
};

std::string Describe(const char* what, double expected, double found)
{
    return std::string(what) + ": expected " + std::to_string(expected) + ", found " + std::to_string(found);
}

// The constructor body runs after the members exist, so it can register securities and install the
// tick store. The destructor body runs before the members are destroyed, so the global pointer is
// cleared while the tick store is still alive.
class MarketValues : public ::testing::Test
{
protected:
    MarketValues()
    {
        AddSecurity(securities.manager(), kMoneyFund, "511990", SECU_FUND);
        AddSecurity(securities.manager(), kUnpricedStock, "600519", SECU_STOCK);
        AddSecurity(securities.manager(), kUnquotedFund, "510500", SECU_FUND);
        TickStore::SetInstance(&ticks);
    }
    ~MarketValues() override { TickStore::SetInstance(nullptr); }

    // Goes through set and not add, so holding the same instrument and slot twice replaces the
    // line and is not refused.
    void Hold(INSTRUMENT instrument, uint8_t slot, int32_t total)
    {
        Position1 position;
        position.Account = kAccount;
        position.Instrument = instrument;
        position.Slot = slot;
        position.Total = total;
        accounts.LocalAccounts().SetPosition(position);
    }
    // The status decides whether the price may be used, so a test can supply a price and still
    // make the tick unusable.
    void Price(INSTRUMENT instrument, double last, uint8_t status = MS_Normal)
    {
        Tick tick;
        tick.Instrument = instrument;
        tick.Status = status;
        tick.Last = last;
        ticks.Update(tick);
    }
    // Creates the account if nothing was held before, so the reference is valid in any order of
    // calls.
    TradeAccount& Account() { return *accounts.LocalAccounts().GetOrCreate(kAccount); }

    Securities securities;
    TickStore ticks;
    AccountManager accounts{QString(), false};
};

} // namespace

// Futures IF2106, multiplier 300, last 4000: 10 long and 4 short speculation.
TEST_F(MarketValues, LongAndShortFuturesAreNetted)
{
    Hold(kFutures, PS_LongSpeculation, 10);
    Hold(kFutures, PS_ShortSpeculation, 4);
    Price(kFutures, 4000.0);
    const double net = (10 - 4) * 4000.0 * 300;  // 7,200,000

    // CalcMV overwrites its outputs: the -1 start values must turn into 0 where the account holds
    // nothing of that category.
    Sums all;
    Account().CalcMV(&all.stock, &all.cashLike, &all.futures, &all.options);
    EXPECT_DOUBLE_EQ(all.futures, net) << Describe("CalcMV futures", net, all.futures);
    EXPECT_DOUBLE_EQ(all.stock, 0.0);
    EXPECT_DOUBLE_EQ(all.options, 0.0);

    // The short contracts offset the long ones here too (not 16,800,000).
    Sums one{0, 0, 0, 0};
    // This call adds to its outputs, so they start at zero here. Counting both sides as positive
    // would give 14 * 4000 * 300 = 16,800,000.
    Account().CalcMVOfInstrument(kFutures, &one.stock, &one.cashLike, &one.futures, &one.options);
    EXPECT_DOUBLE_EQ(one.futures, net) << Describe("CalcMVOfInstrument futures", net, one.futures);

    EXPECT_DOUBLE_EQ(Account().CalcNetMV(false), net);
    EXPECT_EQ(Account().GetNetPosition(kFutures), 6);
}

TEST_F(MarketValues, OutputsAreSortedByCategory)
{
    Hold(kStock, PS_Stock, 1000);         // 10.0
    Hold(kMoneyFund, PS_Stock, 200);      // 100.0, cash-like
    Hold(kRepo, PS_Stock, 1000);          // no tick needed
    Hold(kShOption, PS_ShortSpeculation, 3);  // 0.25 x 10000, short
    Hold(kBareFutures, PS_LongHedge, 2);  // no class record: multiplier 1
    Price(kStock, 10.0);
    Price(kMoneyFund, 100.0);
    Price(kShOption, 0.25);
    Price(kBareFutures, 60000.0);

    // The inputs give 1000 * 10 = 10,000 for the stock, 200 * 100 = 20,000 for the money fund,
    // 1000 * 100 = 100,000 for the repo, -3 * 0.25 * 10,000 = -7,500 for the short option and 2 *
    // 60,000 = 120,000 for the futures.
    Sums s;
    Account().CalcMV(&s.stock, &s.cashLike, &s.futures, &s.options);
    EXPECT_DOUBLE_EQ(s.stock, 10000.0);
    EXPECT_DOUBLE_EQ(s.cashLike, 20000.0 + 100000.0) << "money fund plus repo x 100";
    EXPECT_DOUBLE_EQ(s.futures, 120000.0);
    EXPECT_DOUBLE_EQ(s.options, -7500.0);

    // CalcMVOfInstrument adds to what is there.
    Sums add{1, 1, 1, 1};
    // Three calls share one set of outputs, so the cash-like sum grows from 1 to 100,001 and then
    // to 120,001. Stock and futures are not concerned and must keep their 1.
    Account().CalcMVOfInstrument(kRepo, &add.stock, &add.cashLike, &add.futures, &add.options);
    Account().CalcMVOfInstrument(kMoneyFund, &add.stock, &add.cashLike, &add.futures, &add.options);
    Account().CalcMVOfInstrument(kShOption, &add.stock, &add.cashLike, &add.futures, &add.options);
    EXPECT_DOUBLE_EQ(add.cashLike, 1 + 100000.0 + 20000.0);
    EXPECT_DOUBLE_EQ(add.options, 1 - 7500.0);
    EXPECT_DOUBLE_EQ(add.stock, 1.0);
    EXPECT_DOUBLE_EQ(add.futures, 1.0);

    // The flag leaves out the repo alone: 242,500 without it, 142,500 with it. The money fund is
    // cash-like too but stays in both results.
    EXPECT_DOUBLE_EQ(Account().CalcNetMV(false), 10000.0 + 20000.0 + 100000.0 + 120000.0 - 7500.0);
    EXPECT_DOUBLE_EQ(Account().CalcNetMV(true), 10000.0 + 20000.0 + 120000.0 - 7500.0);
}

// A line without a usable tick (a start before the first one) adds nothing
// and is a gap the desk works round: said once, as a warning notice, whichever
// sum met it first, never logged as an error.
TEST_F(MarketValues, AMissingPriceIsSaidOnceAsANoticeAndAddsNothing)
{
    Hold(kUnpricedStock, PS_Stock, 100);
    Hold(kRepo, PS_Stock, 1000);
    // The tick exists and carries 12.0, but its status says it is not initialised. A sum that
    // looked at the price alone would show 1,200.
    Price(kUnpricedStock, 12.0, MS_NotInitialised);
    // The listener has to be in place before the first sum, since the notice comes once per run
    // and could not be caught later.
    PostedMessages posted;
    const int mark = TestLog::Mark();

    // Only the futures output: the stock without a usable tick is still met.
    double futures = -1;
    // Null outputs are allowed and skipped. The stock line is visited all the same, so this first
    // call can already raise the notice.
    Account().CalcMV(nullptr, nullptr, &futures, nullptr);
    EXPECT_DOUBLE_EQ(futures, 0.0);
    double cashLike = -1;
    Account().CalcMV(nullptr, &cashLike, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(cashLike, 100000.0) << "a repo needs no tick";
    // Zero has two reasons here: the repo is excluded by the flag and the stock has no usable
    // price.
    EXPECT_DOUBLE_EQ(Account().CalcNetMV(true), 0.0);
    Sums one{0, 0, 0, 0};
    Account().CalcMVOfInstrument(kUnpricedStock, &one.stock, &one.cashLike, &one.futures, &one.options);
    Account().CalcMVOfInstrument(kUnpricedStock, &one.stock, &one.cashLike, &one.futures, &one.options);
    EXPECT_DOUBLE_EQ(one.stock, 0.0);

    EXPECT_FALSE(Logged(mark, QStringLiteral("NOT price"))) << "no error line";
    ASSERT_EQ(posted.texts.size(), 1u) << "once for the stock";
    EXPECT_EQ(posted.texts[0], QString::fromUtf8("未找到最新价:600519.SH 账户10001的市值未计入"));
    EXPECT_EQ(posted.levels[0], 3) << "warning";
}

// A tick of normal status counts as a price even if its value is not a number. The NaN then
// spreads to the stock sum but leaves the other categories at 0, and no missing price is logged.
TEST_F(MarketValues, ANaNLastPriceIsUsable)
{
    Hold(kStock, PS_Stock, 100);
    Price(kStock, std::numeric_limits<double>::quiet_NaN());
    Sums s;
    const int mark = TestLog::Mark();
    Account().CalcMV(&s.stock, &s.cashLike, &s.futures, &s.options);
    EXPECT_TRUE(std::isnan(s.stock));
    EXPECT_DOUBLE_EQ(s.cashLike, 0.0);
    EXPECT_FALSE(Logged(mark, QStringLiteral("NOT price")));
}

TEST_F(MarketValues, NetPositionCountsHedgeSlotsOfIndexFuturesOnly)
{
    struct Case
    {
        INSTRUMENT instrument;
        int32_t expected;
    };
    // Both futures get the same four lines, so the difference in the results comes from the
    // instrument. The speculation slots give 5 - 1 = 4, and the hedge slots add 7 - 2 = 5 for the
    // first one alone, making 9 against 4. An instrument that is not held gives 0.
    for (INSTRUMENT id : {kFutures, kBareFutures}) {
        Hold(id, PS_LongSpeculation, 5);
        Hold(id, PS_ShortSpeculation, 1);
        Hold(id, PS_LongHedge, 7);
        Hold(id, PS_ShortHedge, 2);
    }
    Hold(kStock, PS_Stock, 300);
    for (const Case& c : {Case{kFutures, 5 - 1 + 7 - 2}, Case{kBareFutures, 5 - 1}, Case{kStock, 300},
                          Case{kEtf, 0}})
        EXPECT_EQ(Account().GetNetPosition(c.instrument), c.expected) << c.instrument;
}

TEST_F(MarketValues, PreviousValueNeedsTheQuotes)
{
    Hold(kUnquotedFund, PS_Stock, 50);
    Hold(kRepo, PS_Stock, 10);
    PrevDayQuoteStore::SetInstance(nullptr);
    int mark = TestLog::Mark();
    // Without a quote store the result is 0 even though the repo line, worth 10 * 100 = 1,000,
    // needs no quote. The missing store stops the whole calculation.
    EXPECT_DOUBLE_EQ(Account().GetPreMV(true, false), 0.0);
    EXPECT_TRUE(Logged(mark, QStringLiteral("未加载昨日行情")));

    // Loaded, but without a quote of the fund: warned once with what is done
    // instead (the line left out), nothing added, no error logged.
    PrevDayQuoteStore empty;
    PrevDayQuoteStore::SetInstance(&empty);
    PostedMessages posted;
    mark = TestLog::Mark();
    // This call comes before those that include the stock slot. The notice about the missing close
    // is given once, so a message raised here by mistake would otherwise go unnoticed.
    EXPECT_DOUBLE_EQ(Account().GetPreMV(false, false), 0.0);
    EXPECT_FALSE(Logged(mark, QStringLiteral("GetPreMV"))) << "stock slot skipped";
    EXPECT_TRUE(posted.texts.empty());
    // The unquoted fund adds nothing and the repo still brings its 1,000. The second, identical
    // call shows that the notice is not repeated while the value stays the same.
    EXPECT_DOUBLE_EQ(Account().GetPreMV(true, false), 1000.0);
    EXPECT_DOUBLE_EQ(Account().GetPreMV(true, false), 1000.0);
    EXPECT_EQ(TestLog::MessagesSince(mark).filter(QStringLiteral("No close of 510500")).size(), 1);
    EXPECT_FALSE(Logged(mark, QStringLiteral("GetPreMV")));
    ASSERT_EQ(posted.texts.size(), 1u);
    EXPECT_EQ(posted.texts[0], QString::fromUtf8("未找到昨收价:510500.SH -，昨日市值不计该持仓"));
    EXPECT_EQ(posted.levels[0], SIL_Warning);
    // The quote store is a local of this test, so the global pointer must not outlive it.
    PrevDayQuoteStore::SetInstance(nullptr);
}

namespace {

// Runs against a real database for each backend. Calendar, database and current day are in place
// before the quotes are loaded, and the quote store becomes the global instance after it has
// delivered its 3 quotes.
class PreviousMarketValue : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        ASSERT_TRUE(calendar.LoadCsv(StoreTest::DataPath("calendar_cny.csv")));
        InstallCalendar(&calendar);
        OpenDiskInfoLog::ResetForTests();
        db = std::make_unique<StoreTest::InstalledDb>(GetParam(), QStringList{"market_values_quotes.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        SetToday(20210106);
        ASSERT_EQ(quotes.Load(), 3);
        PrevDayQuoteStore::SetInstance(&quotes);
    }
    // GoogleTest calls this even when the set-up stopped halfway, so the database pointer may
    // still be null, which reset accepts. The current day goes back to 0 because it is global.
    void TearDown() override
    {
        PrevDayQuoteStore::SetInstance(nullptr);
        db.reset();
        InstallCalendar(nullptr);
        OpenDiskInfoLog::ResetForTests();
        SetToday(0);
    }

    void Hold(INSTRUMENT instrument, uint8_t slot, int32_t total)
    {
        Position1 position;
        position.Account = kAccount;
        position.Instrument = instrument;
        position.Slot = slot;
        position.Total = total;
        accounts.LocalAccounts().SetPosition(position);
    }

    Calendar calendar{1};
    Securities securities;
    std::unique_ptr<StoreTest::InstalledDb> db;
    PrevDayQuoteStore quotes;
    AccountManager accounts{QString(), false};
};

} // namespace

TEST_P(PreviousMarketValue, UsesCloseForStocksAndSettlementForDerivatives)
{
    Hold(kStock, PS_Stock, 100);               // close 10.0 (settle 10.5 unused)
    Hold(kRepo, PS_Stock, 1000);               // x 100, no quote needed
    Hold(kFutures, PS_LongSpeculation, 3);     // settle 5000 x 300
    Hold(kFutures, PS_ShortHedge, 1);
    Hold(kBareFutures, PS_ShortSpeculation, 2);  // settle 60000 x 1
    // Find returns null for an unknown account, so at least one line must be held before this
    // dereference.
    TradeAccount& account = *accounts.LocalAccounts().Find(kAccount);

    // Hedge lines count here like speculation: (3 - 1) * 5000 * 300 = 3,000,000, less 2 * 60,000
    // for the short line, leaves 2,880,000.
    const double derivatives = (3 - 1) * 5000.0 * 300 - 2 * 60000.0;
    struct Case
    {
        bool includeStock, excludeRepo;
        double expected;
    };
    // The three expected totals are 2,981,000 with everything, 2,881,000 without the repo and
    // 2,880,000 for the derivatives alone.
    for (const Case& c : {Case{true, false, 1000.0 + 100000.0 + derivatives}, Case{true, true, 1000.0 + derivatives},
                          // Without the stock slot its repo goes too.
                          Case{false, false, derivatives}}) {
        const double found = account.GetPreMV(c.includeStock, c.excludeRepo);
        EXPECT_DOUBLE_EQ(found, c.expected)
            << "includeStock " << c.includeStock << " excludeRepo " << c.excludeRepo << ": "
            << Describe("GetPreMV", c.expected, found);
    }

}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the backend names must keep to that.
INSTANTIATE_TEST_SUITE_P(Backends, PreviousMarketValue, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
