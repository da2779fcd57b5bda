// The snowball calculator: terms in place, pricing without Greeks and target solving.

#include "pricing/pde/Snowball_PDE.h"

#include "PdeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace pdetest;

namespace {

// Twelve monthly dates with knock-out level 103, knock-in level 75 and coupon 0.15, not yet
// knocked in. The tests share these terms and vary the market or a single term.
std::unique_ptr<Snowball_PDE> Standard(PDE_Setup market = FactoryMarket())
{
    auto c = std::make_unique<Snowball_PDE>();
    c->Setup(MonthlyTimes(), std::vector<double>(12, 103), std::vector<double>(12, 0.15),
             std::vector<double>(12, 75), 0.15, 0, 0, 0, 0, 0, market);
    return c;
}

} // namespace

// A fresh object has defaults but no terms, so prepared stays false until Setup or CopyParams
// supplies them.
TEST(Snowball_PDE, ConstructorDefaults)
{
    Snowball_PDE c;
    EXPECT_TRUE(c.keepsKnockedIn);
    EXPECT_EQ(c.dividendCoupon, 0.15);
    EXPECT_EQ(c.tolerance, 0.05);
    EXPECT_EQ(c.iterationLimit, 50);
    EXPECT_FALSE(c.prepared);
    EXPECT_EQ(c.setup.Ns, 10);
    EXPECT_EQ(c.setup.Smax, 200);
    EXPECT_EQ(c.rateBump, 0.01);
    EXPECT_EQ(c.vegaFactor, 100);
    EXPECT_FALSE(c.ParamString().empty());  // no terms yet: no crash
}

TEST(Snowball_PDE, SetupStoresTermsAndClearsOutputs)
{
    Snowball_PDE c;
    NEWMAT::Matrix elsewhere;
    PDE_Setup m = FactoryMarket();
    // A caller's output pointer must not survive Setup, or a later Price would write into the
    // caller's matrix.
    m.priceOut = &elsewhere;
    // Three knock-in levels for two dates are kept as given, not cut to the schedule.
    c.Setup({0.5, 1.0}, {103, 102}, {0.1, 0.12}, {75, 74, 73}, 0.2, 70, 110, 0.3, 1, 2.0, m);
    EXPECT_TRUE(c.prepared);
    EXPECT_TRUE(c.alreadyKnockedIn);
    EXPECT_EQ(c.knockInLevels.size(), 3u);
    EXPECT_EQ(c.setup.priceOut, nullptr);
    EXPECT_EQ(c.setup.Nt, 252);
    // Passing the calculator's own vectors keeps them.
    c.Setup(c.observationTimes, c.knockOutLevels, c.coupons, c.knockInLevels, 0.2, 70, 110, 0.3, 0, 0, m);
    EXPECT_EQ(c.knockOutLevels, (std::vector<double>{103, 102}));
    // The second Setup passes 0 for the flag that the first one set: it is overwritten, not
    // accumulated.
    EXPECT_FALSE(c.alreadyKnockedIn);
}

// Price returns a number and stores no grid, while SolvePrice keeps the base grids for GetPrice
// and the spot Greeks. Vega needs the grid of the raised volatility, which stays empty here, so it
// is NaN.
TEST(Snowball_PDE, SolvePriceFillsTheBaseGridsOnly)
{
    auto c = Standard();
    const double priceOnly = c->Price();  // outputs cleared: nothing stored
    EXPECT_EQ(c->Price_KI.Nrows(), 0);
    EXPECT_TRUE(std::isnan(c->dS));
    const double solved = c->SolvePrice();
    EXPECT_DOUBLE_EQ(priceOnly, solved);
    // 200 price steps have 201 nodes, both ends counted.
    EXPECT_EQ(c->Price_KI.Nrows(), 201);
    EXPECT_EQ(c->PriceVolUp.Nrows(), 0);
    EXPECT_DOUBLE_EQ(c->GetPrice(100, 1, false), solved);
    // Has to follow SolvePrice, as delta is derived from the stored price grid.
    c->CalcSpotGreeks();
    EXPECT_TRUE(std::isfinite(c->GetDelta(100, 1, false)));
    EXPECT_TRUE(std::isnan(c->GetVega(100, 1, false)));
}

TEST(Snowball_PDE, SolveAgreesWithPrice)
{
    auto c = Standard();
    const double price = c->Price();
    ASSERT_TRUE(c->Solve());
    // Solve fills the grids and create_Greeks derives the Greeks from them, so GetVega is
    // meaningful after both, in this order.
    c->create_Greeks(false);
    EXPECT_DOUBLE_EQ(c->GetPrice(100, 1, false), price);
    // A snowball loses value as volatility rises and is worth less once knocked in.
    EXPECT_LT(c->GetVega(100, 1, false), 0);
    EXPECT_LT(c->GetPrice(100, 1, true), c->GetPrice(100, 1, false));
    EXPECT_GT(c->GetPrice(100, 1, false), 95);
    EXPECT_LT(c->GetPrice(100, 1, false), 115);
}

TEST(Snowball_PDE, SetVariableChangesOnlyItsTerm)
{
    Snowball_PDE c;
    c.Setup({0.25, 0.5, 1.0}, {103, 103, 103}, {0.1, 0.1, 0.1}, {75, 75, 75, 75, 75}, 0.2, 0, 0, 0, 0, 0,
            FactoryMarket());
    c.SetVariable(Snowball_PDE::KnockIn, 70);
    // Five levels for three observation dates: the first three change and the surplus entries keep
    // 75.
    EXPECT_EQ(c.knockInLevels, (std::vector<double>{70, 70, 70, 75, 75}));
    c.SetVariable(Snowball_PDE::KnockOut, 101);
    EXPECT_EQ(c.knockOutLevels, (std::vector<double>{101, 101, 101}));
    c.SetVariable(Snowball_PDE::Coupon, 0.2);
    EXPECT_EQ(c.coupons, (std::vector<double>{0.2, 0.2, 0.2}));
    c.SetVariable(Snowball_PDE::Volatility, 0.3);
    EXPECT_EQ(c.setup.volatility, 0.3);
    c.SetVariable(Snowball_PDE::DividendCoupon, 0.05);
    EXPECT_EQ(c.dividendCoupon, 0.05);
    // DividendCoupon leaves the knock-out coupons alone, whereas CouponAndDividend below moves
    // both together.
    EXPECT_EQ(c.coupons[0], 0.2);
    c.SetVariable(Snowball_PDE::CouponAndDividend, 0.07);
    EXPECT_EQ(c.dividendCoupon, 0.07);
    EXPECT_EQ(c.coupons, (std::vector<double>{0.07, 0.07, 0.07}));

    const std::string before = c.ParamString();
    // 6 and -1 lie just outside the valid indices and are ignored without an error. ParamString
    // serves as the fingerprint that nothing it prints has moved.
    c.SetVariable(6, 999);
    c.SetVariable(-1, 999);
    EXPECT_EQ(c.ParamString(), before);

    // Save has to precede the change, since Restore puts back what was saved and not the terms
    // given to Setup.
    c.SaveVariable(Snowball_PDE::KnockOut);
    c.SetVariable(Snowball_PDE::KnockOut, 120);
    c.RestoreVariable(Snowball_PDE::KnockOut);
    EXPECT_EQ(c.knockOutLevels, (std::vector<double>{101, 101, 101}));
}

TEST(Snowball_PDE, ParamStringFormat)
{
    Snowball_PDE c;
    c.Setup({0.5, 1.0}, {103, 102}, {0.1, 0.12}, {75, 74}, 0.2, 70, 110, 0.3, 2, 0, FactoryMarket());
    EXPECT_EQ(c.ParamString(),
              "0.500000-1.000000-103.000000 0.100000 75.000000 0.200000 70.000000 110.000000 0.300000 "
              "1.000000 100.000000 200.000000 0.200000 0.030000 0.000000 1.000000 200.000000 252.000000");
}

// The source gets payoff form 1 and a set knocked-in flag so that the copy's 0 and false show that
// neither was taken over.
TEST(Snowball_PDE, CopyParamsLeavesFormAndKnockedInFlag)
{
    auto source = Standard();
    source->payoffForm = 1;
    source->alreadyKnockedIn = true;
    // Makes the source store grids, so its setup holds output pointers when it is copied.
    source->SolvePrice();
    Snowball_PDE copy;
    copy.CopyParams(*source);
    EXPECT_EQ(copy.knockOutLevels, source->knockOutLevels);
    EXPECT_TRUE(copy.prepared);
    EXPECT_EQ(copy.payoffForm, 0);
    EXPECT_FALSE(copy.alreadyKnockedIn);
    EXPECT_EQ(copy.setup.Nt, 252);
    // The copy prices into its own grids, never into the source's.
    EXPECT_EQ(copy.setup.priceOut, &copy.Calculator_PDE::Price);
    const double sourceValue = source->GetPrice(100, 1, false);
    // Destroyed before the copy prices: an output pointer still aimed at the source would now
    // write to freed memory.
    source.reset();
    const double copyValue = copy.Price();
    // Price fills the grid this time, because CopyParams aimed the copy's output at its own
    // matrix.
    EXPECT_DOUBLE_EQ(copy.GetPrice(100, 1, false), copyValue);
    EXPECT_GT(std::fabs(copyValue - sourceValue), 1);  // the source priced the excess form
}

// The target is priced at 0.25 and the calculator then set back to 0.2, so the search cannot
// succeed by returning its starting value. It tries values on the calculator's own terms and has
// to put 0.2 back afterwards.
TEST(Snowball_PDE, SolveForTargetFindsTheVolatility)
{
    auto c = Standard();
    c->SetVariable(Snowball_PDE::Volatility, 0.25);
    const double target = c->Price();
    c->SetVariable(Snowball_PDE::Volatility, 0.2);
    const double before = c->Price();

    double vol = 0;
    const int code = c->SolveForTarget(target, Snowball_PDE::Volatility, &vol, 0.05, 0.5);
    std::printf("implied volatility: target=%.5f expected=0.25 found=%.5f tolerance=0.005\n", target, vol);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(vol, 0.25, 0.005);
    EXPECT_EQ(c->setup.volatility, 0.2);
    EXPECT_DOUBLE_EQ(c->Price(), before);

    // Knock-out level for a price: the price rises with the level here. (A level between
    // nodes: one on a node prices half way between its neighbours' steps.)
    double level = 0;
    // Puts 103 back before returning, so the solve below starts from the standard terms.
    const double atLevel = [&] {
        c->SetVariable(Snowball_PDE::KnockOut, 106.5);
        const double p = c->Price();
        c->SetVariable(Snowball_PDE::KnockOut, 103);
        return p;
    }();
    EXPECT_EQ(c->SolveForTarget(atLevel, Snowball_PDE::KnockOut, &level, 95, 115), 0);
    EXPECT_NEAR(level, 106.5, 1.0);
    EXPECT_EQ(c->knockOutLevels, std::vector<double>(12, 103));
}

// Codes seen here: 0 is found, -2 a price that no longer moves (result becomes NaN), -3 an unknown
// variable (result untouched) and -4 a target below the price at the high end.
TEST(Snowball_PDE, SolveForTargetCodes)
{
    LogCapture log;
    auto c = Standard(SmallMarket());
    const double before = c->Price();
    // A value that no search here would return, so an untouched result can be recognised.
    double result = 42;

    EXPECT_EQ(c->SolveForTarget(before, 6, &result, 0.1, 0.3), -3);
    EXPECT_EQ(c->SolveForTarget(before, -1, &result, 0.1, 0.3), -3);
    EXPECT_EQ(result, 42);

    // low = high: the bracket is one price.
    c->SetVariable(Snowball_PDE::Volatility, 0.3);
    const double at30 = c->Price();
    c->SetVariable(Snowball_PDE::Volatility, 0.2);
    EXPECT_EQ(c->SolveForTarget(at30 - 1, Snowball_PDE::Volatility, &result, 0.3, 0.3), -4);
    // 0.01 is within the default price tolerance of 0.05, so the end of the bracket itself is
    // accepted. A distance of 1 is not, and a bracket of zero width leaves nothing to bisect.
    EXPECT_EQ(c->SolveForTarget(at30 + 0.01, Snowball_PDE::Volatility, &result, 0.3, 0.3), 0);
    EXPECT_EQ(result, 0.3);
    EXPECT_EQ(c->SolveForTarget(at30 + 1, Snowball_PDE::Volatility, &result, 0.3, 0.3), -2);
    EXPECT_TRUE(std::isnan(result));
    EXPECT_TRUE(log.Text().contains("Price NOT changed > EPSILON"));

    // A target met at the first midpoint is found after one pricing of it.
    c->SetVariable(Snowball_PDE::Volatility, 0.25);
    const double at25 = c->Price();
    c->SetVariable(Snowball_PDE::Volatility, 0.2);
    // The first midpoint is (0.1 + 0.4) / 2 = 0.25, and its price misses the target by 0.02,
    // inside the tolerance of 0.05.
    EXPECT_EQ(c->SolveForTarget(at25 + 0.02, Snowball_PDE::Volatility, &result, 0.1, 0.4), 0);
    EXPECT_DOUBLE_EQ(result, 0.25);
    EXPECT_TRUE(log.Text().contains(QString::fromUtf8("when \xCF\x83=0.250 after 0 calc"))) << log.Text().toStdString();

    // Only the high end of the bracket is tested against the target: a target below the
    // price at high is refused, one above the price at low bisects until the price stalls.
    c->SetVariable(Snowball_PDE::Volatility, 0.5);
    const double atHigh = c->Price();
    c->SetVariable(Snowball_PDE::Volatility, 0.05);
    const double atLow = c->Price();
    c->SetVariable(Snowball_PDE::Volatility, 0.2);
    // The price falls as volatility rises, so the high end gives the lowest price and a target 1
    // below it is out of reach.
    EXPECT_EQ(c->SolveForTarget(atHigh - 1, Snowball_PDE::Volatility, &result, 0.05, 0.5), -4);
    EXPECT_EQ(c->SolveForTarget(atLow + 5, Snowball_PDE::Volatility, &result, 0.05, 0.5), -2);
    // Neither the refused search nor the stalled one leaves a trial volatility behind.
    EXPECT_DOUBLE_EQ(c->Price(), before);
}

TEST(Snowball_PDE, RejectedPricingRunsToTheIterationLimit)
{
    PDE_Setup bad = SmallMarket();
    // A spot on the upper edge of the grid is rejected, so no trial coupon yields a price to
    // compare with the target. The search then ends on its iteration limit with -1.
    bad.S0 = bad.Smax;
    auto c = Standard(bad);
    double result = 42;
    EXPECT_EQ(c->SolveForTarget(100, Snowball_PDE::Coupon, &result, 0.05, 0.3), -1);
    EXPECT_TRUE(std::isnan(result));
    // The coupons are restored even when the search fails.
    EXPECT_EQ(c->coupons, std::vector<double>(12, 0.15));
    EXPECT_FALSE(c->Solve());
}
