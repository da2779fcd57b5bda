// Finite-difference runs outside Solve (Price, the target solve, the implied-volatility
// batch, the stress path) on the kept grid storage, and the storage's blocks: freed space
// serves grids of any size, and a block in use is never unmapped.

#include "PricingTestUtil.h"
#include "BookTestSupport.h"

#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/Calculator_SnowballIV.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/Snowball_PDE.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The snowballs of the figures: a life, a volatility and, for the "floored" form, a
// floor at 70 and a call struck at 110 with half participation.
struct Case
{
    const char* name;
    double years, volatility;
    bool floored;
};
const Case kCases[] = {
    {"one year", 1.0, 0.2, false},
    {"half year", 0.5, 0.25, false},
    {"two months floored", 2.0 / 12, 0.3, true},
    {"one year floored", 1.0, 0.18, true},
};

Trade_OTC TradeOf(const Case& c)
{
    Trade_OTC t = booktest::Snowball(c.name, 1, 0, c.years);
    set_param(t.values, ParamId::Volatility, c.volatility);
    if (c.floored) {
        set_param(t.values, ParamId::Floor, 70);
        set_param(t.values, ParamId::CallStrike, 110);
        set_param(t.values, ParamId::CallParticipation, 0.5);
    }
    return t;
}

std::unique_ptr<Snowball_PDE> CalculatorOf(const Case& c)
{
    const Trade_OTC t = TradeOf(c);
    std::unique_ptr<Calculator_PDE> calculator(create_pde_calculator(23, t.values, t.series));
    return std::unique_ptr<Snowball_PDE>(dynamic_cast<Snowball_PDE*>(calculator.release()));
}

struct Figure
{
    std::string name;
    double value;
};

// Every figure of one case: Price at the case's terms and at a raised volatility, the
// target solves for volatility and coupon (code and result), and the stress path's
// reads (SolvePrice, then spot Greeks) at three spots.
std::vector<Figure> FiguresOf(const Case& c)
{
    std::vector<Figure> out;
    auto add = [&](const std::string& what, double v) { out.push_back({std::string(c.name) + " " + what, v}); };
    std::unique_ptr<Snowball_PDE> calc = CalculatorOf(c);
    if (!calc) {
        ADD_FAILURE() << c.name << ": no calculator";
        return out;
    }
    add("price", calc->Price());
    add("price again", calc->Price());
    calc->SetVariable(Snowball_PDE::Volatility, c.volatility + 0.05);
    add("price vol +5%", calc->Price());
    calc->SetVariable(Snowball_PDE::Volatility, c.volatility);

    double solved = 0;
    add("vol solve code", calc->SolveForTarget(99.0, Snowball_PDE::Volatility, &solved, 0.05, 0.5));
    add("vol solve", solved);
    solved = 0;
    add("coupon solve code", calc->SolveForTarget(101.0, Snowball_PDE::Coupon, &solved, 0.0, 0.4));
    add("coupon solve", solved);
    add("price after solves", calc->Price());

    add("solve price", calc->SolvePrice());
    calc->CalcSpotGreeks();
    for (double spot : {83.7, 100.0, 117.3}) {
        const std::string at = " at " + std::to_string(spot).substr(0, 5);
        add("tv" + at, calc->GetPrice(spot, c.years * 0.5, false));
        add("delta" + at, calc->GetDelta(spot, c.years * 0.5, false));
        add("gamma" + at, calc->GetGamma(spot, c.years * 0.5, false));
    }
    return out;
}

// Figures recorded from the calculators before their runs outside Solve used the kept
// storage (on the desk's concentrated grid, the barriers on nodes, stepped second order
// in time); every one must stay as recorded (to the bit on the ordinary build).
const Figure kRecorded[] = {
    {"one year price", 101.23864149852167},
    {"one year price again", 101.23864149852167},
    {"one year price vol +5%", 98.644580439750897},
    {"one year vol solve code", 0},
    {"one year vol solve", 0.24335937500000002},
    {"one year coupon solve code", 0},
    {"one year coupon solve", 0.13750000000000001},
    {"one year price after solves", 101.23864149852167},
    {"one year solve price", 101.23864149852167},
    {"one year tv at 83.70", 97.555616828665535},
    {"one year delta at 83.70", 1.8245241770995531},
    {"one year gamma at 83.70", -0.1621968113072772},
    {"one year tv at 100.0", 109.57785930776046},
    {"one year delta at 100.0", -0.012121888051751739},
    {"one year gamma at 100.0", -0.042410398314359554},
    {"one year tv at 117.3", 107.5},
    {"one year delta at 117.3", 5.1958437552457528e-15},
    {"one year gamma at 117.3", -7.7937656328686797e-15},
    {"half year price", 100.60540675479963},
    {"half year price again", 100.60540675479963},
    {"half year price vol +5%", 98.644702023825829},
    {"half year vol solve code", 0},
    {"half year vol solve", 0.29082031250000001},
    {"half year coupon solve code", 0},
    {"half year coupon solve", 0.1875},
    {"half year price after solves", 100.60540675479963},
    {"half year solve price", 100.60540675479963},
    {"half year tv at 83.70", 95.46162086820658},
    {"half year delta at 83.70", 1.5712708207714456},
    {"half year gamma at 83.70", -0.16159091922822408},
    {"half year tv at 100.0", 105.30598377423421},
    {"half year delta at 100.0", 0.030325194636290576},
    {"half year gamma at 100.0", -0.027782422370989934},
    {"half year tv at 117.3", 103.75},
    {"half year delta at 117.3", 5.1958437552457528e-15},
    {"half year gamma at 117.3", -7.7937656328686797e-15},
    {"two months floored price", 101.62884651014244},
    {"two months floored price again", 101.62884651014244},
    {"two months floored price vol +5%", 101.21492125313367},
    {"two months floored vol solve code", -4},
    {"two months floored vol solve", 0},
    {"two months floored coupon solve code", 0},
    {"two months floored coupon solve", 0.025000000000000001},
    {"two months floored price after solves", 101.62884651014244},
    {"two months floored solve price", 101.62884651014244},
    {"two months floored tv at 83.70", 97.517003542808368},
    {"two months floored delta at 83.70", 1.180885485272313},
    {"two months floored gamma at 83.70", -0.23092325221519072},
    {"two months floored tv at 100.0", 102.55353163398027},
    {"two months floored delta at 100.0", 0.083954310947518707},
    {"two months floored gamma at 100.0", 0.010362691129898849},
    {"two months floored tv at 117.3", 104.89999999999918},
    {"two months floored delta at 117.3", 0.49999999999999944},
    {"two months floored gamma at 117.3", -0.0},
    {"one year floored price", 102.58148763960217},
    {"one year floored price again", 102.58148763960217},
    {"one year floored price vol +5%", 100.17926402305156},
    {"one year floored vol solve code", 0},
    {"one year floored vol solve", 0.26445312500000007},
    {"one year floored coupon solve code", 0},
    {"one year floored coupon solve", 0.068750000000000006},
    {"one year floored price after solves", 102.58148763960217},
    {"one year floored solve price", 102.58148763960217},
    {"one year floored tv at 83.70", 99.962262500460724},
    {"one year floored delta at 83.70", 1.8207415830924614},
    {"one year floored gamma at 83.70", -0.18993867497773262},
    {"one year floored tv at 100.0", 110.32851598056237},
    {"one year floored delta at 100.0", -0.11208053907340343},
    {"one year floored gamma at 100.0", -0.029683337243284313},
    {"one year floored tv at 117.3", 111.14999999999918},
    {"one year floored delta at 117.3", 0.5},
    {"one year floored gamma at 117.3", -0.0},
};

TEST(GridStorageFigures, PriceTargetSolveAndStressReadsAreTheRecordedOnes)
{
    std::vector<Figure> found;
    for (const Case& c : kCases) {
        const std::vector<Figure> f = FiguresOf(c);
        found.insert(found.end(), f.begin(), f.end());
    }
    ASSERT_EQ(found.size(), std::size(kRecorded));
    for (size_t k = 0; k < found.size(); ++k) {
        ASSERT_EQ(found[k].name, kRecorded[k].name);
        EXPECT_TRUE(pricing_test::AsRecorded(found[k].value, kRecorded[k].value))
            << std::setprecision(17) << found[k].name << ": " << found[k].value << " against " << kRecorded[k].value;
    }
}

// Price and the target solve take their grids from the kept block storage and give
// every one back; once warm they map nothing more.
TEST(GridStorage, PriceAndTheTargetSolveRunOnTheKeptStorage)
{
    std::unique_ptr<Snowball_PDE> calc = CalculatorOf(kCases[0]);
    ASSERT_TRUE(calc);
    calc->Price();
    const GridPool::BlockFigures before = GridPool::Blocks();
    calc->Price();
    GridPool::BlockFigures after = GridPool::Blocks();
    EXPECT_EQ(after.storesTaken - before.storesTaken, 2u);  // live and knocked-in grids
    EXPECT_EQ(after.liveStores, before.liveStores);
    EXPECT_EQ(after.mappedBytes, before.mappedBytes);

    double solved = 0;
    ASSERT_EQ(calc->SolveForTarget(99.0, Snowball_PDE::Volatility, &solved, 0.05, 0.5), 0);
    after = GridPool::Blocks();
    EXPECT_GT(after.storesTaken - before.storesTaken, 2u);
    EXPECT_EQ(after.liveStores, before.liveStores);
    EXPECT_EQ(after.mappedBytes, before.mappedBytes);

    // Grids of another life solve into the same space.
    std::unique_ptr<Snowball_PDE> shorter = CalculatorOf(kCases[1]);
    ASSERT_TRUE(shorter);
    shorter->Price();
    EXPECT_EQ(GridPool::Blocks().mappedBytes, before.mappedBytes);
    EXPECT_EQ(GridPool::Blocks().liveStores, before.liveStores);
}

// Implied volatilities of a batch over the cases, each quoted at a price of its own.
std::vector<Figure> BatchVolatilities()
{
    const double quotes[] = {99.2, 100.4, 98.1, 101.3};
    Calculator_SnowballIV batch;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    batch.SetCompletionCallback([&] {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_all();
    });
    batch.SetChunkCount(2);
    for (size_t k = 0; k < std::size(kCases); ++k) {
        Trade_OTC t = TradeOf(kCases[k]);
        t.initialPrice = quotes[k];
        batch.AddTrade(t);
    }
    batch.Start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::minutes(5), [&] { return finished; }))
            ADD_FAILURE() << "the batch did not end";
    }
    batch.Stop();
    const auto results = batch.Results();
    std::vector<Figure> out;
    for (const Case& c : kCases) {
        const auto it = results.find(c.name);
        out.push_back({std::string(c.name) + " implied vol", it == results.end() ? -1.0 : it->second});
    }
    return out;
}

const Figure kRecordedVolatilities[] = {
    {"one year implied vol", 0.23808593750000001},
    {"half year implied vol", 0.25566406250000001},
    {"two months floored implied vol", -1},
    {"one year floored implied vol", 0.20468749999999999},
};

TEST(GridStorageFigures, ImpliedVolatilityBatchGivesTheRecordedVolatilitiesEveryTime)
{
    GridPool::BlockFigures first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first batch" : "second batch");
        const std::vector<Figure> found = BatchVolatilities();
        // Every grid of the batch went back; the second maps nothing the first did not.
        const GridPool::BlockFigures blocks = GridPool::Blocks();
        if (round == 0)
            first = blocks;
        EXPECT_EQ(blocks.liveStores, first.liveStores);
        EXPECT_EQ(blocks.mappedBytes, first.mappedBytes);
        ASSERT_EQ(found.size(), std::size(kRecordedVolatilities));
        for (size_t k = 0; k < found.size(); ++k) {
            ASSERT_EQ(found[k].name, kRecordedVolatilities[k].name);
            EXPECT_TRUE(pricing_test::AsRecorded(found[k].value, kRecordedVolatilities[k].value))
                << found[k].name << ": " << found[k].value << " against " << kRecordedVolatilities[k].value;
        }
    }
}

} // namespace
