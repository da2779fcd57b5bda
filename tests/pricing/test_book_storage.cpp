// The grid storage of a book: stored calculators keep only what their reads use, take
// their grids from the book's recycled storage, and read exactly what a calculator
// with all its grids reads.

#include "BookTestSupport.h"
#include "LegTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/Snowball_PDE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kToday = 20240306;

// One year of every structure the factory solves by finite differences.
std::vector<Trade_OTC> BookOfEveryStructure(int endDate)
{
    std::vector<Trade_OTC> book;
    Trade_OTC snowball = booktest::Snowball("snowball", 1, endDate, 1.0);
    book.push_back(snowball);

    Trade_OTC knockedIn = booktest::Snowball("snowball knocked in", 1, endDate, 1.0);
    knockedIn.knockedIn = true;
    set_param(knockedIn.values, ParamId::Floor, 70);
    set_param(knockedIn.values, ParamId::CallStrike, 110);
    set_param(knockedIn.values, ParamId::CallParticipation, 0.5);
    book.push_back(knockedIn);

    auto other = [&](const char* no, int type) {
        Trade_OTC t = booktest::Snowball(no, 1, endDate, 1.0);
        t.series.clear();
        set_param(t.values, ParamId::Structure, type);
        return t;
    };
    Trade_OTC airbag = other("airbag", 25);
    airbag.series[ParamId::KnockInLevel] = {70};
    set_param(airbag.values, ParamId::LowStrike, 100);
    set_param(airbag.values, ParamId::HighStrike, 130);
    set_param(airbag.values, ParamId::Participation, 0.78);
    book.push_back(airbag);

    Trade_OTC shark = other("double shark fin", 13);
    set_param(shark.values, ParamId::LowBarrier, 80);
    set_param(shark.values, ParamId::HighBarrier, 120);
    set_param(shark.values, ParamId::LowStrike, 90);
    set_param(shark.values, ParamId::HighStrike, 110);
    set_param(shark.values, ParamId::LowParticipation, 0.78);
    set_param(shark.values, ParamId::HighParticipation, 0.78);
    set_param(shark.values, ParamId::LowRebate, 0.02);
    set_param(shark.values, ParamId::HighRebate, 0.02);
    book.push_back(shark);

    std::vector<double> times;
    for (int k = 1; k <= 12; ++k)
        times.push_back(k * 21 / 252.0);
    Trade_OTC note = other("note", 22);
    note.series[ParamId::ObservationTimes] = times;
    note.series[ParamId::KnockOutLevel] = {103};
    note.series[ParamId::KnockOutCoupon] = {0.12};
    set_param(note.values, ParamId::Strike, 80);
    book.push_back(note);

    Trade_OTC phoenix = other("phoenix", 24);
    phoenix.series[ParamId::ObservationTimes] = times;
    phoenix.series[ParamId::KnockOutLevel] = {103};
    phoenix.series[ParamId::KnockInLevel] = {75};
    set_param(phoenix.values, ParamId::PhoenixCoupon, 0.01);
    book.push_back(phoenix);

    Trade_OTC stairs = other("stairs", 28);
    set_param(stairs.values, ParamId::LowStrike, 80);
    set_param(stairs.values, ParamId::Strike, 100);
    set_param(stairs.values, ParamId::HighStrike, 120);
    set_param(stairs.values, ParamId::LowPayoff, 0.05);
    set_param(stairs.values, ParamId::Payoff, 0.1);
    set_param(stairs.values, ParamId::HighPayoff, 0.15);
    set_param(stairs.values, ParamId::OptionType, 0);
    book.push_back(stairs);
    return book;
}

bool SameRead(double found, double expected, double relative)
{
    if (std::isnan(expected))
        return std::isnan(found);
    return std::fabs(found - expected) <= relative * std::fabs(expected);
}

// Every read of the stored calculator against the calculator with all its grids: the
// price exact, the Greeks within 1e-6 relative; on nodes and between them, on every
// kind of column, in both states, and off the grid.
void ExpectSameReads(const Calculator_PDE& stored, const Calculator_PDE& full, const std::string& name)
{
    using Read = double (Calculator_PDE::*)(double, double, bool) const;
    const struct { const char* name; Read read; double relative; } reads[] = {
        {"price", &Calculator_PDE::GetPrice, 0},  {"delta", &Calculator_PDE::GetDelta, 1e-6},
        {"gamma", &Calculator_PDE::GetGamma, 1e-6}, {"vega", &Calculator_PDE::GetVega, 1e-6},
        {"theta", &Calculator_PDE::GetTheta, 1e-6}, {"rho", &Calculator_PDE::GetRho, 1e-6}};
    const double T = full.setup.T;
    const double lives[] = {-1, T, T - 1.0 / 252, 0.5 * T, 1.0 / 252, 0, 2 * T};
    int compared = 0, mismatched = 0;
    for (bool ki : {false, true})
        for (const auto& r : reads)
            for (double tau : lives)
                for (double spot = -0.5; spot <= 201; spot += 0.37) {
                    const double expected = (full.*r.read)(spot, tau, ki);
                    const double found = (stored.*r.read)(spot, tau, ki);
                    ++compared;
                    if (!SameRead(found, expected, r.relative) && ++mismatched <= 5)
                        ADD_FAILURE() << name << " " << r.name << (ki ? " knocked in" : "") << " at spot "
                                      << spot << " remaining " << tau << ": " << found << " against "
                                      << expected;
                }
    EXPECT_EQ(mismatched, 0) << name << " of " << compared << " reads";
    // The node reads at the boundary rows and the last column, where the rules differ.
    for (bool ki : {false, true})
        for (double spot : {0.0, 1.0, 199.0, 200.0})
            for (double tau : {T, 0.0})
                for (const auto& r : reads)
                    EXPECT_TRUE(SameRead((stored.*r.read)(spot, tau, ki), (full.*r.read)(spot, tau, ki), r.relative))
                        << name << " " << r.name << " at " << spot << ", " << tau;
}

class PDEManagerStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
    }
    void TearDown() override { SetToday(0); }

    legtest::WeekdayCalendar calendar;
};

TEST_F(PDEManagerStorageTest, StoredCalculatorsReadWhatFullGridsRead)
{
    const std::vector<Trade_OTC> book = BookOfEveryStructure(calendar.After(kToday, 251));
    PDE_Manager manager("src", kToday, 2);
    manager.SetChunkCount(3);
    // Twice: the second evaluation solves into the storage the cleared first one left.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "fresh storage" : "recycled storage");
        for (const Trade_OTC& t : book)
            ASSERT_NE(manager.AddTrade(t), nullptr);
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        ASSERT_EQ(manager.CalculatorCount(), book.size());
        for (const Trade_OTC& t : book) {
            const int type = static_cast<int>(get_param(t.values, ParamId::Structure));
            std::unique_ptr<Calculator_PDE> full(
                price_with_pde(type, true, t.values, t.series, nullptr, -1, -1, t.knockedIn));
            ASSERT_TRUE(full) << t.tradeNo;
            // No evaluation runs: the stored calculator stays while it is read.
            const Calculator_PDE* stored = manager.FindCalculator(t.tradeNo);
            ASSERT_NE(stored, nullptr);
            EXPECT_TRUE(stored->KeepsOnlyReadGrids());
            ExpectSameReads(*stored, *full, t.tradeNo);

            // A single pricing reads its dropped calculator the same way.
            PricingResult single, expected;
            price_with_pde(type, false, t.values, t.series, &single, -1, -1, t.knockedIn);
            full->ReadResults(expected, full->setup.S0, full->setup.T, t.knockedIn);
            EXPECT_EQ(single.price, expected.price) << t.tradeNo;
            for (double PricingResult::*g : {&PricingResult::delta, &PricingResult::gamma, &PricingResult::vega,
                                             &PricingResult::theta, &PricingResult::rho})
                EXPECT_TRUE(SameRead(single.*g, expected.*g, 1e-6)) << t.tradeNo;
        }
        manager.Clear();
    }
}

TEST_F(PDEManagerStorageTest, OneYearSnowballKeepsTheValueVegaAndRhoGridsOnly)
{
    const Trade_OTC t = booktest::Snowball("S1", 1, calendar.After(kToday, 251), 1.0);
    PDE_Manager manager("src", kToday, 2);
    ASSERT_NE(manager.AddTrade(t), nullptr);
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    const Calculator_PDE* c = manager.FindCalculator("S1");
    ASSERT_NE(c, nullptr);
    const size_t grid = 201 * 253 * sizeof(double);
    EXPECT_EQ(c->GridBytes(), 6 * grid);  // value, vega and rho, live and knocked in
    EXPECT_LE(c->GridBytes(), 2.5e6);
    for (const NEWMAT::Matrix* g : {&c->Delta, &c->Gamma, &c->Theta, &c->PriceVolUp, &c->PriceRateUp,
                                    &c->Delta_KI, &c->PriceKIVolUp, &c->PriceKIRateUp})
        EXPECT_EQ(g->Storage(), 0);
}

TEST(GridPool, CalculatorsGiveTheirGridsBackAndTheNextOneSolvesIntoThem)
{
    auto pool = std::make_shared<GridPool>();
    PDE_Setup market;
    market.S0 = 100;
    market.Smax = 200;
    market.Ns = 200;
    market.Nt = 63;
    market.T = 0.25;
    std::vector<double> times{21 / 252.0, 42 / 252.0, 63 / 252.0};
    auto make = [&](double vol) {
        auto c = std::make_unique<Snowball_PDE>();
        PDE_Setup m = market;
        m.volatility = vol;
        c->Setup(times, {103, 103, 103}, {0.15, 0.15, 0.15}, {75, 75, 75}, 0.15, 0, 0, 0, 0, 0, m);
        return c;
    };
    {
        auto first = make(0.35);
        first->UseBookStorage(pool);
        ASSERT_TRUE(first->Solve());
        first->create_Greeks(false);
        // The scratch grids (bumped runs) went back at once.
        EXPECT_EQ(pool->KeptStores(), 4u);
    }
    EXPECT_EQ(pool->KeptStores(), 10u);  // and the kept ones with the calculator
    const size_t kept = pool->KeptBytes();
    EXPECT_EQ(kept, 10u * 201 * 64 * sizeof(double));

    // A calculator on stores full of another trade's values gives its own grids.
    auto second = make(0.2);
    second->UseBookStorage(pool);
    ASSERT_TRUE(second->Solve());
    second->create_Greeks(false);
    EXPECT_EQ(pool->KeptStores(), 4u);
    auto full = make(0.2);
    ASSERT_TRUE(full->Solve());
    full->create_Greeks(false);
    ExpectSameReads(*second, *full, "recycled");

    // A bounded pool frees what does not fit.
    GridPool small(201 * 64 * sizeof(double));
    NEWMAT::Matrix a(201, 64), b(201, 64);
    small.Recycle(a);
    small.Recycle(b);
    EXPECT_EQ(small.KeptStores(), 1u);
    EXPECT_EQ(b.Storage(), 0);
}

} // namespace
