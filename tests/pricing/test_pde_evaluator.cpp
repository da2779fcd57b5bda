/*
 * Builds valuation trees from small books of trades and checks what comes out at the trade,
 * underlier, account and desk levels. Ticks go into a shared store, a run of the risk sums reads
 * them and values the trades, and the desk summary is then taken from the account sums. Structures
 * solved on a grid can also be given calculators by a background evaluation, which has to be
 * waited for before its grids are read. Expected values come from closed formulas, a Monte Carlo
 * run or arithmetic on round inputs. The date, the stores and the clock and close sources are
 * process-wide, so the tests that set them also clear them. The last part checks how market curves
 * fill a trade's volatility, dividend and rate.
 */
#include "BookTestSupport.h"
#include "LegTestSupport.h"
#include "PdeTestSupport.h"
#include "PricingTestUtil.h"

#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/pde/Calculator_PDE.h"
#include "stores/AccountManager.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using booktest::Snowball;
using booktest::VanillaCall;

namespace {

const int kToday = 20240306;
const INSTRUMENT kU1 = 11;
const INSTRUMENT kU2 = 22;
// Left out of the store's initial list, so it has no tick until a test sends one.
const INSTRUMENT kNoTick = 33;

// Gives each test a fixed valuation day, two underlyings last traded at 100 and the accounts 101
// and 202. Other account numbers are unknown to the account store.
class PDEEvaluatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        TickStore::SetInstance(&ticks);
        PrevDayQuoteStore::SetInstance(nullptr);
        ticks.Init({kU1, kU2});
        SetLast(kU1, 100);
        SetLast(kU2, 100);
        accounts.LocalAccounts().GetOrCreate(101);
        accounts.LocalAccounts().GetOrCreate(202);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is cleared before that
        // member is destroyed.
        TickStore::SetInstance(nullptr);
        SetToday(0);
    }

    // Status 0 makes a usable tick; the tests of unusable ticks pass 255 instead.
    void SetLast(INSTRUMENT id, double last, uint8_t status = 0)
    {
        Tick tick;
        tick.Instrument = id;
        tick.Status = status;
        tick.Last = last;
        ticks.Update(tick);
    }
    // The date that many open days after the valuation day. The day itself is not counted here,
    // although a remaining life does count it until its close.
    int End(int tradingDays) const { return calendar.After(kToday, tradingDays); }

    legtest::WeekdayCalendar calendar;
    TickStore ticks;
    AccountManager accounts{QString(), false};
};

TEST_F(PDEEvaluatorTest, TreeOfAccountsUnderliersAndTrades)
{
    // Four of the seven trades enter the tree. NOBOOK has no account, ENDED expired on 20240301,
    // before the valuation day, and the second A1 repeats a number already taken, even though its
    // account and underlying differ.
    const std::vector<Trade_OTC> trades{
        VanillaCall("A1", 101, End(40), 0.5, kU1), VanillaCall("A2", 101, End(40), 0.5, kU1),
        VanillaCall("A3", 101, End(40), 0.5, kU2), VanillaCall("B1", 202, End(40), 0.5, kU1),
        VanillaCall("NOBOOK", 0, End(40), 0.5, kU1), VanillaCall("ENDED", 202, 20240301, 0.5, kU1),
        VanillaCall("A1", 202, End(40), 0.5, kU2)};
    PDE_Evaluator evaluator("Wind", trades);
    EXPECT_EQ(evaluator.ValuationDate(), kToday);
    EXPECT_EQ(evaluator.Mode(), 1);
    EXPECT_EQ(evaluator.TradeCount(), 4u);

    AccountRiskNode* a = evaluator.FindAccount(101);
    AccountRiskNode* b = evaluator.FindAccount(202);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->tradeAccount, accounts.LocalAccounts().Find(101));
    EXPECT_EQ(evaluator.FindAccount(303), nullptr);
    UnderlierRiskNode* a1 = evaluator.FindUnderlier(101, kU1);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->trades.size(), 2u);
    EXPECT_EQ(a1->multiplier, 1);
    EXPECT_EQ(a1->tick, ticks.Find(kU1));
    // The repeated A1 was the one trade that would have needed this node, so a dropped trade
    // leaves no empty node behind.
    EXPECT_EQ(evaluator.FindUnderlier(202, kU2), nullptr);

    std::vector<AccountRiskNode*> accountNodes;
    evaluator.CollectAccounts(accountNodes);
    EXPECT_EQ(accountNodes.size(), 2u);
    // Two accounts on the same underlying: two nodes, one of them collected.
    std::vector<UnderlierRiskNode*> underliers;
    evaluator.CollectUnderliers(underliers);
    ASSERT_EQ(underliers.size(), 2u);
    EXPECT_EQ(underliers[0]->underlying, kU1);
    EXPECT_EQ(underliers[1]->underlying, kU2);
    // Either account's node may stand for the shared underlying; the test does not fix which.
    EXPECT_TRUE(underliers[0] == a1 || underliers[0] == evaluator.FindUnderlier(202, kU1));

    // The counts checked below are read after a run of the sums and a desk summary, in that order.
    evaluator.CalcRiskSums();
    RiskSummary desk;
    evaluator.GetDeskSummary(desk);
    EXPECT_EQ(desk.accountCount, 2);
    EXPECT_EQ(desk.accounts.size(), 2u);
    // The summary refers to the tree's own account nodes, not to copies of them.
    EXPECT_EQ(desk.accounts.at(101), a);
    EXPECT_EQ(a->underlierCount, 2);
    EXPECT_EQ(a->tradeCount, 3);
    EXPECT_EQ(b->tradeCount, 1);
    EXPECT_EQ(a1->tradeCount, 2);
}

// Reference: Black and Scholes (1973), European call without dividends.
TEST_F(PDEEvaluatorTest, ClosedFormTradeIsValuedAtTheLastPriceAndRemainingLife)
{
    // 63 open days after today, plus today itself, give the 64 / 252 years expected below. The 1.0
    // year in the trade's terms is not what the valuation uses.
    const int end = End(63);
    Trade_OTC bought = VanillaCall("BUY", 101, end, 1.0, kU1);
    Trade_OTC sold = VanillaCall("SELL", 101, end, 1.0, kU1);
    sold.direction = -1;
    sold.quantity = 3000;
    PDE_Evaluator evaluator("Wind", {bought, sold});
    // The price moves after the tree is built, so the sums have to read the tick when they run
    // rather than keep the 100 seen at construction.
    SetLast(kU1, 105);
    evaluator.CalcRiskSums();

    TradeEval_OTC* record = evaluator.FindTrade("BUY");
    ASSERT_NE(record, nullptr);
    const double years = 64 / 252.0;
    EXPECT_DOUBLE_EQ(record->yearsLeft, years);
    const pdetest::BlackScholes bs{105, 100, 0.03, 0, 0.2, years};
    const std::string inputs = "S=105 K=100 r=0.03 q=0 sigma=0.2 T=64/252";
    EXPECT_CLOSE(record->risk.value, bs.Call() * 10000, 1e-6 * 10000, inputs);
    EXPECT_CLOSE(record->risk.deltaQuantity, bs.CallDelta() * 10000, 1e-6 * 10000, inputs);
    EXPECT_CLOSE(evaluator.FindTrade("SELL")->risk.value, -bs.Call() * 3000, 1e-6 * 3000, inputs);

    const UnderlierRiskNode* node = evaluator.FindUnderlier(101, kU1);
    // Bought 10000 less sold 3000 leaves 7000 units of the same call.
    EXPECT_CLOSE(node->risk[RiskValue], bs.Call() * 7000, 1e-6 * 7000, inputs);
    EXPECT_DOUBLE_EQ(node->sums[RiskSumOtc], node->risk[RiskValue]);
    // Notional ignores direction: the two trades add 1,000,000 each, where a signed sum would
    // cancel to 0.
    EXPECT_DOUBLE_EQ(node->sums[RiskSumNotional], 2000000);
    EXPECT_EQ(node->risk[RiskGamma], 0);  // gamma itself is not summed
    // The trade keeps its terms: the valuation overrides went into a copy.
    EXPECT_EQ(get_param(record->values, ParamId::Spot), 100);
    EXPECT_EQ(get_param(record->values, ParamId::Maturity), 1.0);
}

TEST_F(PDEEvaluatorTest, SumsRollUpAndTheDeskLeavesCashLikeAndNotional)
{
    PDE_Evaluator evaluator("Wind", {VanillaCall("A1", 101, End(40), 0.5, kU1),
                                     VanillaCall("A2", 101, End(40), 0.5, kU2),
                                     VanillaCall("B1", 202, End(40), 0.5, kU1)});
    evaluator.CalcRiskSums();
    const AccountRiskNode* a = evaluator.FindAccount(101);
    const double u1 = evaluator.FindUnderlier(101, kU1)->sums[RiskSumOtc];
    const double u2 = evaluator.FindUnderlier(101, kU2)->sums[RiskSumOtc];
    EXPECT_GT(u1, 0);
    EXPECT_DOUBLE_EQ(a->sums[RiskSumOtc], u1 + u2);
    EXPECT_DOUBLE_EQ(a->sums[RiskSumNotional], 2000000);
    // The total adds the five kinds of holding. Notional is a measure of size, not a value, and
    // stays out.
    EXPECT_DOUBLE_EQ(a->sums[RiskSumTotal], a->sums[RiskSumStock] + a->sums[RiskSumCashLike]
                                                + a->sums[RiskSumFutures] + a->sums[RiskSumOptions]
                                                + a->sums[RiskSumOtc]);
    RiskSummary desk;
    evaluator.GetDeskSummary(desk);
    const double otc = a->sums[RiskSumOtc] + evaluator.FindAccount(202)->sums[RiskSumOtc];
    EXPECT_DOUBLE_EQ(desk.sums[RiskSumOtc], otc);
    // The desk total is taken from the account totals, so it still contains the cash-like amounts
    // that the desk's own cash-like entry leaves at 0.
    EXPECT_DOUBLE_EQ(desk.sums[RiskSumTotal], a->sums[RiskSumTotal] + evaluator.FindAccount(202)->sums[RiskSumTotal]);
    EXPECT_EQ(desk.sums[RiskSumCashLike], 0);
    EXPECT_EQ(desk.sums[RiskSumNotional], 0);

    // A second run starts from zero.
    evaluator.CalcRiskSums();
    EXPECT_DOUBLE_EQ(evaluator.FindAccount(101)->sums[RiskSumOtc], u1 + u2);
}

struct TickCase
{
    const char* name;
    bool hasTick;
    double last;
    uint8_t status;
};

// GoogleTest calls this to show a parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

// The interface is mixed in because the fixture already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class UnusableTickTest : public PDEEvaluatorTest, public ::testing::WithParamInterface<TickCase>
{
};

TEST_P(UnusableTickTest, TradeCountsButAddsNoValue)
{
    const TickCase& c = GetParam();
    // kU2 already has a good tick from SetUp, which the bad one replaces. The case without any
    // tick needs the instrument that was never given one.
    const INSTRUMENT id = c.hasTick ? kU2 : kNoTick;
    if (c.hasTick)
        SetLast(kU2, c.last, c.status);
    PDE_Evaluator evaluator("Wind", {VanillaCall("X", 101, End(40), 0.5, id)});
    evaluator.CalcRiskSums();
    const UnderlierRiskNode* node = evaluator.FindUnderlier(101, id);
    ASSERT_NE(node, nullptr);
    // The trade is still part of the book, so its count and notional stand although nothing could
    // be valued. The sums get 0 while the trade's own value stays NaN, which keeps "worth nothing"
    // apart from "not valued".
    EXPECT_EQ(node->tradeCount, 1);
    EXPECT_EQ(node->sums[RiskSumNotional], 1000000);
    EXPECT_EQ(node->sums[RiskSumOtc], 0);
    for (double r : node->risk)
        EXPECT_EQ(r, 0);
    EXPECT_TRUE(std::isnan(evaluator.FindTrade("X")->risk.value)) << "not valued";
    EXPECT_EQ(evaluator.FindAccount(101)->tradeCount, 1);
    // Counted as not valued, so that the windows show "-" rather than the 0 of the sums.
    EXPECT_EQ(node->unvaluedCount, 1);
    EXPECT_EQ(evaluator.FindAccount(101)->unvaluedCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableTickTest,
                         ::testing::Values(TickCase{"no_tick", false, 0, 0},
                                           TickCase{"invalid_state", true, 100, 255},
                                           TickCase{"nan_last_price", true, pdetest::kNaN, 0},
                                           TickCase{"zero_last_price", true, 0, 0}),
                         [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

TEST_F(PDEEvaluatorTest, TickThatArrivesLaterIsUsed)
{
    PDE_Evaluator evaluator("Wind", {VanillaCall("X", 101, End(40), 0.5, kNoTick)});
    evaluator.CalcRiskSums();
    EXPECT_EQ(evaluator.FindUnderlier(101, kNoTick)->sums[RiskSumOtc], 0);
    // The node was built while its instrument had no tick, so the next run has to look for one
    // again. The unvalued counts must also start afresh, or the 1 from the first run would remain.
    SetLast(kNoTick, 100);
    evaluator.CalcRiskSums();
    EXPECT_GT(evaluator.FindUnderlier(101, kNoTick)->sums[RiskSumOtc], 0);
    EXPECT_EQ(evaluator.FindUnderlier(101, kNoTick)->unvaluedCount, 0);
    EXPECT_EQ(evaluator.FindAccount(101)->unvaluedCount, 0);
}

// Listed holdings: the underlier node gets the account's holding of its
// underlying, the account all its holdings; the desk leaves cash-like out of
// its own sum but not out of the accounts' totals.
TEST_F(PDEEvaluatorTest, ListedHoldingsJoinTheAccountSums)
{
    const INSTRUMENT repo = 180000000000204001LL;  // 204001.SH
    Position1 stock;
    stock.Account = 101;
    stock.Instrument = kU1;
    stock.Slot = 0;
    stock.Total = 500;
    Position1 cash = stock;
    cash.Instrument = repo;
    cash.Total = 1000;
    // The holdings are in the account store before the tree is built and the sums are run.
    ASSERT_TRUE(accounts.LocalAccounts().AddPosition(stock));
    ASSERT_TRUE(accounts.LocalAccounts().AddPosition(cash));
    PDE_Evaluator evaluator("Wind", {VanillaCall("A1", 101, End(40), 0.5, kU1)});
    evaluator.CalcRiskSums();

    const UnderlierRiskNode* node = evaluator.FindUnderlier(101, kU1);
    // The node counts the stock because it is the node's own underlying: 500 * 100 = 50000. The
    // repo is another instrument and shows up at account level alone.
    EXPECT_DOUBLE_EQ(node->sums[RiskSumStock], 500 * 100.0);
    EXPECT_EQ(node->sums[RiskSumCashLike], 0);
    const AccountRiskNode* account = evaluator.FindAccount(101);
    EXPECT_DOUBLE_EQ(account->sums[RiskSumStock], 50000);
    EXPECT_DOUBLE_EQ(account->sums[RiskSumCashLike], 100000);  // repo: quantity x 100
    const double otc = account->sums[RiskSumOtc];
    EXPECT_GT(otc, 0);
    // 50000 of stock and 100000 of repo, plus the option.
    EXPECT_DOUBLE_EQ(account->sums[RiskSumTotal], 150000 + otc);
    RiskSummary desk;
    evaluator.GetDeskSummary(desk);
    EXPECT_EQ(desk.sums[RiskSumCashLike], 0);
    EXPECT_DOUBLE_EQ(desk.sums[RiskSumStock], 50000);
    // Equal to the account's total, repo included, although the desk's cash-like entry above is 0.
    EXPECT_DOUBLE_EQ(desk.sums[RiskSumTotal], 150000 + otc);
}

TEST_F(PDEEvaluatorTest, AccountTheStoreLacksHasNoHoldings)
{
    // Account 909 is not in the account store. The trade still gets an account node, but with a
    // null tradeAccount, so the four sums of listed holdings stay 0 and the total is the OTC value
    // alone.
    PDE_Evaluator evaluator("Wind", {VanillaCall("X", 909, End(40), 0.5, kU1)});
    evaluator.CalcRiskSums();
    const AccountRiskNode* node = evaluator.FindAccount(909);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->tradeAccount, nullptr);
    for (int i : {RiskSumStock, RiskSumCashLike, RiskSumFutures, RiskSumOptions})
        EXPECT_EQ(node->sums[i], 0);
    EXPECT_DOUBLE_EQ(node->sums[RiskSumTotal], node->sums[RiskSumOtc]);
}

TEST_F(PDEEvaluatorTest, CalculatorTradesAreReadFromTheirGrids)
{
    PDE_Evaluator evaluator("Wind", {Snowball("S1", 101, End(40), 0.25, kU1), Snowball("S2", 101, End(40), 0.25, kU1)});
    evaluator.StartEvaluation();
    // The evaluation runs in the background, and the calculators and their grids are ready to read
    // once this returns.
    evaluator.WaitForEvaluation();
    ASSERT_TRUE(evaluator.ResultsReady());
    // Moves the spot after the solve: the sums must read the finished grid at 98, with no new
    // solve in between.
    SetLast(kU1, 98);
    evaluator.CalcRiskSums();

    const TradeEval_OTC* s1 = evaluator.FindTrade("S1");
    ASSERT_NE(s1->calculator, nullptr);
    PricingResult grid;
    // Reads the grid at the same spot and remaining life that the sums used, so the comparison can
    // be exact once the price per unit is multiplied by the quantity of 10000.
    ASSERT_TRUE(evaluator.ReadResults("S1", grid, 98, s1->yearsLeft, false));
    std::printf("grid price at 98 with %.4f years left: %.6f, delta %.6f\n", s1->yearsLeft, grid.price, grid.delta);
    EXPECT_DOUBLE_EQ(s1->risk.value, grid.price * 10000);
    EXPECT_DOUBLE_EQ(s1->risk.deltaQuantity, grid.delta * 10000);
    const UnderlierRiskNode* node = evaluator.FindUnderlier(101, kU1);
    // The two trades have the same terms, so the node holds twice the value of one.
    EXPECT_DOUBLE_EQ(node->risk[RiskValue], 2 * grid.price * 10000);
}

// A trade knocked out at today's close is worth that knock-out's payment with no Greeks
// whether or not it has a calculator: nothing is left to solve.
TEST_F(PDEEvaluatorTest, TradeKnockedOutAtTheCloseIsWorthItsPaymentWithoutACalculator)
{
    const QDateTime afterClose(QDate(2024, 3, 6), QTime(16, 0));
    TodaysFixing::SetClock([afterClose] { return afterClose; });
    TodaysFixing::SetCloseSource([](std::int64_t, std::int32_t) { return 103.0; });
    // Two months on 100, knocking out at 103 on its 21st open day: today.
    PDE_Evaluator evaluator("Wind", {Snowball("K1", 101, End(21), 2.0 / 12, kU1)});
    // The live price is below the barrier again, but the knock-out was decided by the close of 103
    // and stands.
    SetLast(kU1, 98);
    evaluator.CalcRiskSums();
    TodaysFixing::SetClock({});
    TodaysFixing::SetCloseSource({});

    const TradeEval_OTC* k1 = evaluator.FindTrade("K1");
    ASSERT_NE(k1, nullptr);
    EXPECT_TRUE(k1->knockedOutToday);
    // No evaluation was started, so the payment cannot come from a grid.
    EXPECT_EQ(k1->calculator, nullptr);
    // 100 * (1 + 0.15 * 21 / 252) = 101.25 per unit, or 1,012,500 for 10000 units. The coupon of
    // 15 % a year accrues over the 21 open days up to the knock-out.
    EXPECT_NEAR(k1->risk.value, 100 * (1 + 0.15 * 21 / 252.0) * 10000, 1e-6);
    for (double greek : {k1->risk.delta, k1->risk.gamma, k1->risk.vega, k1->risk.theta, k1->risk.rho})
        EXPECT_EQ(greek, 0);
}

// A down-and-in call (struck at 100, in at 90, no rebate) read at 105: knocked in at an
// earlier close, or at today's close once it is known, it is the plain call (Black and
// Scholes); never knocked in it is the barrier (Reiner-Rubinstein, H below K: the
// reflected call, C of Haug 2007 4.17.1). The spot back above the level changes nothing.
TEST_F(PDEEvaluatorTest, KnockInBarrierIsItsVanillaOnceAClosedKnockedItIn)
{
    struct
    {
        const char* name;
        bool knockedInBefore;  // decided by an earlier stored close
        int hour;              // of the clock on the valuation day
        double todaysClose;    // NaN: none stored
        bool vanilla;
        int daysLeft;          // open days of the read life: today counts until its close
    } cases[] = {{"InAtAnEarlierCloseSpotBack", true, 10, std::nan(""), true, 64},
                 {"NeverIn", false, 10, std::nan(""), false, 64},
                 {"InAtTodaysClose", false, 16, 89, true, 63},
                 {"TodaysCloseAboveTheLevel", false, 16, 91, false, 63}};
    const int end = End(63);
    // The spot is 105 in all four cases, so the closes alone decide: 88 on an earlier day or 89
    // today lies below the level of 90 and knocks the trade in, while 91 does not. At 10:00 today
    // still counts towards the life (64 days); at 16:00 it no longer does (63).
    for (const auto& c : cases) {
        const QDateTime now(QDate(2024, 3, 6), QTime(c.hour, 0));
        TodaysFixing::SetClock([now] { return now; });
        const double close = c.todaysClose;
        TodaysFixing::SetCloseSource([close](std::int64_t, std::int32_t) { return close; });
        std::vector<std::string> kept;
        // Stands in for the storage of knock-ins and notes which trades would be recorded.
        TodaysFixing::SetKnockInKeeper(
            [&kept](const std::string& tradeNo, std::int32_t, double) { kept.push_back(tradeNo); });
        Trade_OTC trade = VanillaCall("KI", 101, end, 1.0, kU1);
        set_param(trade.values, ParamId::Structure, 12);
        set_param(trade.values, ParamId::KnockInDirection, 1);
        set_param(trade.values, ParamId::KnockInRebate, 0);
        set_param(trade.values, ParamId::InitialPrice, 100);
        trade.series[ParamId::KnockInLevel] = {90};
        // An earlier knock-in arrives with the trade: the flag together with the date and close
        // that decided it.
        if (c.knockedInBefore) {
            trade.knockedIn = true;
            trade.decided.knockInDate = 20240304;
            trade.decided.knockInClose = 88;
        }
        PDE_Evaluator evaluator("Wind", {trade});
        SetLast(kU1, 105);
        evaluator.CalcRiskSums();
        // Cleared inside the loop and ahead of the assertions, so that a failed ASSERT, which
        // returns at once, leaves no clock or source behind for other tests.
        TodaysFixing::SetClock({});
        TodaysFixing::SetCloseSource({});
        TodaysFixing::SetKnockInKeeper({});

        const TradeEval_OTC* record = evaluator.FindTrade("KI");
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->knockedIn, c.vanilla) << c.name;
        // Only a knock-in of today's close is recorded anew.
        EXPECT_EQ(kept.size(), c.vanilla && !c.knockedInBefore ? 1u : 0u) << c.name;
        const double T = c.daysLeft / 252.0;
        const double S = 105, K = 100, H = 90, r = 0.03, sigma = 0.2;
        const pdetest::BlackScholes bs{S, K, r, 0, sigma, T};
        // With these inputs mu is (0.03 - 0.02) / 0.04 = 0.25. The knocked-in value is the call
        // reflected at the barrier, so H * H / S takes the place of the spot, and the powers of H
        // / S weight its two terms.
        const double mu = (r - sigma * sigma / 2) / (sigma * sigma);
        const double vs = sigma * std::sqrt(T);
        const double y1 = std::log(H * H / (S * K)) / vs + (1 + mu) * vs;
        const double downIn = S * std::pow(H / S, 2 * (mu + 1)) * pdetest::Phi(y1)
                              - K * std::exp(-r * T) * std::pow(H / S, 2 * mu) * pdetest::Phi(y1 - vs);
        const double expected = c.vanilla ? bs.Call() : downIn;
        EXPECT_NEAR(record->risk.value, expected * 10000, 1e-6 * 10000) << c.name;
        if (c.vanilla) {
            // Central differences of 1 % of the spot: within 1e-3 of the call's delta.
            EXPECT_NEAR(record->risk.deltaQuantity, bs.CallDelta() * 10000, 1e-3 * 10000) << c.name;
        }
    }
}

// A trade valued before it has a calculator is read as the book reads its calculator:
// after a close of 102 on the knock-out level 103 (today's first observation), a tick
// of 103.5 reads the trade past that observation, not the knock-out's cash, and a
// phoenix holds the coupon its close earned. The snowball is checked against the
// Monte Carlo of its terms without that observation too.
TEST_F(PDEEvaluatorTest, TradeWithoutACalculatorIsReadAsTheBookReadsIt)
{
    const QDateTime afterClose(QDate(2024, 3, 6), QTime(16, 0));
    TodaysFixing::SetClock([afterClose] { return afterClose; });
    TodaysFixing::SetCloseSource([](std::int64_t, std::int32_t) { return 102.0; });
    // Four months on 100: observations every 21 open days, today the first.
    Trade_OTC snowball = Snowball("S1", 101, End(63), 4.0 / 12, kU1);
    Trade_OTC phoenix = Snowball("P1", 101, End(63), 4.0 / 12, kU1);
    // Turns the snowball's terms into a phoenix: a coupon for each period replaces the coupon paid
    // at knock-out, which is therefore removed, and a knock-in level of 75 is set.
    set_param(phoenix.values, ParamId::Structure, 24);
    set_param(phoenix.values, ParamId::PhoenixCoupon, 0.01);
    phoenix.series[ParamId::KnockInLevel] = {75};
    phoenix.series.erase(ParamId::KnockOutCoupon);
    PDE_Evaluator evaluator("Wind", {snowball, phoenix});
    SetLast(kU1, 103.5);
    evaluator.CalcRiskSums();
    const TradeEval_OTC* s1 = evaluator.FindTrade("S1");
    const TradeEval_OTC* p1 = evaluator.FindTrade("P1");
    ASSERT_TRUE(s1 && p1);
    ASSERT_EQ(s1->calculator, nullptr);
    ASSERT_TRUE(s1->closeApplied && !s1->knockedOutToday && !p1->knockedOutToday);
    // Copied out because s1 and p1 point at the live records, which the second run of the sums
    // overwrites.
    const PositionRisk fresh[2] = {s1->risk, p1->risk};

    evaluator.StartEvaluation();
    evaluator.WaitForEvaluation();
    // The same spot, clock and close as before, but now with calculators, so the two sets of
    // results should differ by rounding alone.
    evaluator.CalcRiskSums();
    TodaysFixing::SetClock({});
    TodaysFixing::SetCloseSource({});
    ASSERT_NE(s1->calculator, nullptr);
    const PositionRisk book[2] = {s1->risk, p1->risk};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "snowball" : "phoenix");
        EXPECT_NEAR(fresh[i].value, book[i].value, 1e-9 * std::fabs(book[i].value));
        // The small absolute term keeps the tolerance above zero when the Greek itself is close to
        // 0.
        EXPECT_NEAR(fresh[i].delta, book[i].delta, 1e-9 * std::fabs(book[i].delta) + 1e-12);
        EXPECT_NEAR(fresh[i].gamma, book[i].gamma, 1e-9 * std::fabs(book[i].gamma) + 1e-12);
        EXPECT_NE(fresh[i].delta, 0);
    }

    const SnowballMcTerms terms = booktest::SnowballTermsAfterTheFirstObservation();
    SnowballMcSettings settings;
    settings.paths = 400000;
    // A fixed seed makes the simulation repeatable. Its error falls with the square root of the
    // number of paths, so a quarter of the paths would double the error that widens the tolerance
    // below.
    settings.seed = 11;
    const SnowballMcResult mc = snowball_monte_carlo_live(terms, {21, 103.5, true, false}, {0.03, 0, 0.2}, settings);
    const double units = s1->quantity;
    // The simulation values one unit, so the trade's value is divided by its quantity. The
    // tolerance is three times the simulation's error plus a fixed 0.05.
    EXPECT_NEAR(fresh[0].value / units, mc.value, 3 * mc.valueError + 0.05);
}

// NaN never reaches a sum: a grid read off the grid, a model without a price
// and a notional that is not a number add nothing, and the trade keeps its
// last valuation.
TEST_F(PDEEvaluatorTest, NaNNeverEntersTheSums)
{
    Trade_OTC noVolatility = VanillaCall("NOVOL", 101, End(40), 0.5, kU2);
    // Without a volatility the closed formula has no price to give, so this trade has no earlier
    // valuation to keep and stays NaN.
    noVolatility.values.erase(ParamId::Volatility);
    Trade_OTC noNotional = VanillaCall("NONOTIONAL", 101, End(40), 0.5, kU2);
    noNotional.notional = pdetest::kNaN;
    PDE_Evaluator evaluator("Wind", {Snowball("S", 101, End(40), 0.25, kU1), noVolatility, noNotional});
    evaluator.StartEvaluation();
    evaluator.WaitForEvaluation();

    evaluator.CalcRiskSums();
    const TradeEval_OTC* snowball = evaluator.FindTrade("S");
    // A copy, because the next run works on the record that the pointer refers to.
    const PositionRisk before = snowball->risk;
    EXPECT_TRUE(std::isfinite(before.value));
    EXPECT_NE(before.value, 0);

    SetLast(kU1, 250);  // above the top of the snowball's grid (200)
    evaluator.CalcRiskSums();
    const UnderlierRiskNode* u1 = evaluator.FindUnderlier(101, kU1);
    const UnderlierRiskNode* u2 = evaluator.FindUnderlier(101, kU2);
    for (const UnderlierRiskNode* node : {u1, u2}) {
        for (double r : node->risk)
            EXPECT_TRUE(std::isfinite(r));
        for (double s : node->sums)
            EXPECT_TRUE(std::isfinite(s));
    }
    // The value kept from the earlier run stays on the trade but is not added: a stale number must
    // not pass for a current one in the sums.
    EXPECT_EQ(u1->sums[RiskSumOtc], 0);
    EXPECT_EQ(snowball->risk.value, before.value);
    // Both trades sit on this node. The 1,000,000 is that of NOVOL, which counts although it has
    // no value, while the NaN notional is skipped.
    EXPECT_EQ(u2->sums[RiskSumNotional], 1000000);
    EXPECT_TRUE(std::isnan(evaluator.FindTrade("NOVOL")->risk.value)) << "not valued";
    EXPECT_GT(u2->sums[RiskSumOtc], 0);  // the vanilla with a notional problem is still valued
    RiskSummary desk;
    evaluator.GetDeskSummary(desk);
    for (double s : desk.sums)
        EXPECT_TRUE(std::isfinite(s));
}

// Ticks, additions and summary reads on other threads while the calculators
// are built and the sums computed; run under ThreadSanitizer by scripts/tsan.sh.
TEST_F(PDEEvaluatorTest, ThreadsTickAddAndReadWhileEvaluating)
{
    std::vector<Trade_OTC> trades;
    // Odd trades go to account 101 on kU1 and even ones to 202 on kU2, so two accounts and two
    // underlyings are busy at once.
    for (int i = 0; i < 6; ++i)
        trades.push_back(Snowball("S" + std::to_string(i), i % 2 ? 101 : 202, End(40), 2.0 / 12, i % 2 ? kU1 : kU2));
    PDE_Evaluator evaluator("Wind", trades);
    evaluator.SetChunkCount(3);
    evaluator.StartEvaluation();

    // Atomic because two threads poll it while the main thread sets it.
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        // Prices cycle from 95 to 104 and from 105 down to 96, so the spot keeps moving under the
        // sums but stays usable.
        for (int k = 0; !done; ++k) {
            SetLast(kU1, 95 + k % 10);
            SetLast(kU2, 105 - k % 10);
            std::this_thread::yield();
        }
    });
    std::thread adder([&] {
        // These trades join the tree while the first evaluation may still be running, and they
        // open account 303, which had no node until then.
        for (int i = 0; i < 4; ++i)
            evaluator.AddTradeToTree(Snowball("N" + std::to_string(i), 303, End(40), 2.0 / 12, kU1));
        evaluator.AddTradeToTree(VanillaCall("V", 303, End(40), 0.5, kU2));
    });
    std::thread reader([&] {
        while (!done) {
            RiskSummary desk;
            evaluator.GetDeskSummary(desk);
            std::this_thread::yield();
        }
    });
    for (int k = 0; k < 20; ++k)
        evaluator.CalcRiskSums();
    // The additions have to be complete before the second evaluation starts, so that it builds
    // calculators for the new snowballs as well.
    adder.join();
    evaluator.StartEvaluation();
    evaluator.WaitForEvaluation();
    for (int k = 0; k < 5; ++k)
        evaluator.CalcRiskSums();
    // Set after the last run of the sums, so that ticks and summary reads overlap with all of
    // them. Both loops end on this flag, and the joins would wait forever without it.
    done = true;
    ticker.join();
    reader.join();

    // Six snowballs at the start, four added and one vanilla call make 11 trades. The call is
    // valued by formula and needs no calculator, which leaves 10.
    EXPECT_EQ(evaluator.TradeCount(), 11u);
    EXPECT_EQ(evaluator.CalculatorCount(), 10u);
    RiskSummary desk;
    evaluator.GetDeskSummary(desk);
    EXPECT_EQ(desk.accountCount, 3);
    for (double s : desk.sums)
        EXPECT_TRUE(std::isfinite(s));
}

// --- Market parameters from the curves ----------------------------------------------------

class MarketParamsTest : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        SecuInfo index;
        // Trades carry the numeric id, whereas the curve rows are stored under 000300.SH; this
        // record ties the id to the code.
        index.Id = kIndex;
        std::strcpy(index.Code, "000300");
        index.SecurityClass = SECU_INDEX;
        index.Market = MARKET_SSE;
        securities.AddSecuInfo(index);
        InstallSecuInfoManager(&securities);
    }
    void TearDown() override
    {
        // The manager is a member of the fixture, so the global pointer is cleared before it goes.
        InstallSecuInfoManager(nullptr);
        SetToday(0);
    }

    static constexpr INSTRUMENT kIndex = 120000000000000300LL;  // 000300.SH
    legtest::WeekdayCalendar calendar;
    SecuInfoManager securities;
};

struct MarketCase
{
    const char* name;
    INSTRUMENT underlying;
    double initialPrice;
    double spot;
    double volatility;  // expected parameter 7
    double dividend;    // expected parameter 10
    double rate;        // expected parameter 4
};

// One term of the surface (strike levels 100 -> 20 %, 110 -> 30 %, flat
// beyond), one dividend point (2 %), one GC point (2.5 %): values read off by
// hand. A trade on an underlying without curves keeps its own 20 % / 0 / 3 %.
TEST_P(MarketParamsTest, CurvesFillVolatilityDividendAndRate)
{
    LEG_DB_SETUP(db);
    for (const char* sql :
         {"insert into volatility_surface values ('000300.SH', '20240306', 'Wind', 'base', '1M', 100, 0.2)",
          "insert into volatility_surface values ('000300.SH', '20240306', 'Wind', 'base', '1M', 110, 0.3)",
          "insert into dividend_rate values ('000300.SH', 'Wind', '20240306', '1Y', 0.02)",
          "insert into risk_free_rate values ('GC', 'Wind', '20240306', '1Y', 0.025)"})
        ASSERT_TRUE(db.Exec(QString::fromLatin1(sql)));

    // A spot of 105 on an initial price of 100 is a level of 105, halfway between the two strikes:
    // 0.2 + 0.5 * (0.3 - 0.2) = 0.25. If either price is missing, the level 100 is read, which
    // gives 0.2. A level of 130 takes the last strike's 0.3. The final case finds no surface or
    // dividend rows and keeps the trade's 0.2 and 0, but its rate is still the 2.5 % of the GC
    // curve, which is not stored by underlying.
    const MarketCase cases[] = {
        {"moneyness_105", kIndex, 100, 105, 0.25, 0.02, 0.025},
        {"no_spot_reads_at_the_money", kIndex, 100, pdetest::kNaN, 0.2, 0.02, 0.025},
        {"no_initial_price_reads_at_the_money", kIndex, 0, 105, 0.2, 0.02, 0.025},
        {"above_the_surface", kIndex, 100, 130, 0.3, 0.02, 0.025},
        {"no_curves_for_the_underlying", 5, 100, 105, 0.2, 0, 0.025},
    };
    PDE_Manager manager("Wind", kToday, 2);
    int k = 0;
    for (const MarketCase& c : cases) {
        // Each case gets a trade number of its own, since all the trades go into the same manager.
        Trade_OTC trade = VanillaCall("M" + std::to_string(k++), 101, calendar.After(kToday, 30), 0.5, c.underlying);
        trade.initialPrice = c.initialPrice;
        TradeEval_OTC* record = manager.AddTrade(trade);
        ASSERT_NE(record, nullptr);
        // Writes into the record's own values, which are read back below; the local trade is not
        // looked at again.
        LoadMarketParams(*record, "Wind", kToday, c.spot);
        std::printf("%s: spot %g initial %g -> vol %g dividend %g rate %g\n", c.name, c.spot, c.initialPrice,
                    get_param(record->values, ParamId::Volatility), get_param(record->values, ParamId::Dividend),
                    get_param(record->values, ParamId::Rate));
        EXPECT_NEAR(get_param(record->values, ParamId::Volatility), c.volatility, 1e-12) << c.name;
        EXPECT_NEAR(get_param(record->values, ParamId::Dividend), c.dividend, 1e-12) << c.name;
        EXPECT_NEAR(get_param(record->values, ParamId::Rate), c.rate, 1e-12) << c.name;
    }
}

// Runs the same inserts and reads on both database backends, so the curve queries have to work in
// either SQL dialect.
INSTANTIATE_TEST_SUITE_P(Backends, MarketParamsTest,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
