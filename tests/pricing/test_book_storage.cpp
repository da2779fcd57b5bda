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
#include <cstdint>
#include <iterator>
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

// Price and Greeks of a solved book as recorded from the calculators before their grids
// came from the workers' block storage: trade, spot, remaining life as a share of the
// life, then price, delta, gamma, vega, theta and rho.
struct RecordedRead
{
    const char* tradeNo;
    double spot, lifeShare;
    double price, delta, gamma, vega, theta, rho;
};
const RecordedRead kRecordedReads[] = {
    {"snowball", 83.7, 1, 89.956546535128368, 1.3482322497703576, -0.080351617913061113, -82.512325866033336, 10.57462641631345, 1.1961690352472942},
    {"snowball", 83.7, 0.37, 100.34745490116651, 1.9459053252848904, -0.21394288914713117, -96.632437831207397, 28.099593044334021, 6.012959177970572},
    {"snowball", 100, 1, 101.07447178561813, 0.10957042755616442, -0.044047359821917098, -53.545141406179653, 11.512994835279585, -20.427833558969155},
    {"snowball", 100, 0.37, 111.35696904868055, -0.14235882978650238, -0.05256460711177624, -23.495465699440388, 14.280706983169409, -21.810647653778403},
    {"snowball", 117.3, 1, 101.00823715682081, -0.0039229093418434446, 0.0012350098172220214, -0.410447417815476, 2.7044977578134244, -8.6540018531979968},
    {"snowball", 117.3, 0.37, 109.88337120391694, -0.00072292139647132242, 0.00040605052483328949, 0.049977501826532489, 3.1874996669176934, -3.939721186244185},
    {"snowball knocked in", 83.7, 1, 85.639497395890956, 0.88449420389493127, 0.0017227222353255744, 13.284989476209347, 0.10883006411805241, -7.9257131335297117},
    {"snowball knocked in", 83.7, 0.37, 84.442772577157129, 1.0488875442624397, 0.025167100179737639, 12.639688644008999, -3.6263733313134709, 1.0312114578118781},
    {"snowball knocked in", 100, 1, 98.149675305958652, 0.52550108525195327, -0.039794769000252472, -12.486127229266231, 9.32694080345766, -6.821583210033566},
    {"snowball knocked in", 100, 0.37, 103.70381939681533, 1.1749164052172745, -0.04700505573256919, -8.006703569182605, 8.9873765127665592, 3.371484173713668},
    {"snowball knocked in", 117.3, 1, 104.96352595529186, 0.45059295814798817, 0.011217770062904725, 2.3900372509409351, -1.5221096407192292, -4.4010628895304649},
    {"snowball knocked in", 117.3, 0.37, 113.62986453533125, 0.48121236370521026, 0.0079777525222254897, 0.85821941186821959, -0.47717595963493409, -2.0512800122740771},
    {"airbag", 83.7, 1, -8.0241073882672254, 1.0501761669412013, -0.046835853217386064, -57.677976280942843, 3.6839751917085688, 79.874191010193016},
    {"airbag", 83.7, 0.37, -3.4440892445613827, 0.79865866995517898, -0.10450133551268803, -51.297905815644583, 12.52381774625772, 21.882349611467021},
    {"airbag", 100, 1, 4.3941048564581457, 0.56442859685790081, -0.015108669105909911, -31.31906063351515, 1.4602711763016103, 48.879805338959144},
    {"airbag", 100, 0.37, 4.0239678800091108, 0.44298217872911305, 0.016219919971216967, 10.715140597969519, -4.4522114940306459, 14.902695430165469},
    {"airbag", 117.3, 1, 12.480309477869511, 0.38688277954663408, -0.0087848021665440264, -25.051121218521942, 1.4305472051200461, 31.85704678041273},
    {"airbag", 117.3, 0.37, 13.211712787023444, 0.53513922861389207, -0.0097780390102336356, -9.7883614403944819, 1.2055499645441117, 18.078250463883954},
    {"double shark fin", 83.7, 1, 1.8136823045554213, -0.041573104553236956, 0.0023345803634525104, 1.8874966371873541, -0.16845880991937712, -1.2451976810071876},
    {"double shark fin", 83.7, 0.37, 1.7338379852727535, -0.06545714509550779, -0.00044741685419298453, -0.21657105405490817, 0.27915547958762743, -1.6959615655654261},
    {"double shark fin", 100, 1, 1.5092156678774891, 0.0047297120467302278, 0.0025767288615199391, 4.908421851510103, -0.48425843840784744, -0.81175158415445203},
    {"double shark fin", 100, 0.37, 1.0109876936816398, 0.0049621301307067878, 0.0074923876764727559, 5.3913841940774754, -1.4830342948762461, -0.14157467368045573},
    {"double shark fin", 117.3, 1, 1.8673806462665539, 0.029867701183154773, 0.00030382822171661807, 1.1268219425332617, -0.13257902361531215, 0.1807098501220894},
    {"double shark fin", 117.3, 0.37, 1.7571734971281749, 0.056123490542605861, -0.00030459063837420287, 0.033587977326359209, -0.06087946211395634, 0.8640224661858511},
    {"note", 83.7, 1, 95.348873498238078, 0.48551940466320209, -0.018447485863654835, -18.419814111114391, 4.2265125452044625, -46.062880337241438},
    {"note", 83.7, 0.37, 97.540359146492506, 0.44625399896614937, -0.01133136389125583, -6.2367644768013974, 3.3905406145354746, -22.173339933167085},
    {"note", 100, 1, 100.36922232072631, 0.10944152331327217, -0.022214729930880139, -12.178033905817642, 7.1256980858552765, -28.218536116283133},
    {"note", 100, 0.37, 105.21397280775237, 0.50117007497077282, -0.018582494358383883, 0.31175805209784357, 5.3694078309968631, -12.068028644866047},
    {"note", 117.3, 1, 100.74903751682363, -0.00032277770842341607, 5.1930742512240656e-05, -0.14955850432656348, 3.0093072949335635, -8.6521403954162395},
    {"note", 117.3, 0.37, 107.8830084146192, 0.00084792863731025098, -0.00048075245238124106, -0.079113050555150721, 3.3655705953715715, -3.8531296439423102},
    {"phoenix", 83.7, 1, 92.976266348834613, 1.0808858999674884, -0.082257586131231616, -73.930594502989152, 11.600704514924509, -10.580406230107485},
    {"phoenix", 83.7, 0.37, 95.045691339762854, 1.299593202559711, -0.14921061813493564, -65.583851068828693, 20.492379430404515, -3.7393860718822225},
    {"phoenix", 100, 1, 101.08427884482658, 0.043300284959002511, -0.031386529683828712, -39.348746572690629, 9.1799334472312921, -25.103824128501628},
    {"phoenix", 100, 0.37, 102.10377793703715, -0.12866664230319458, -0.03718667143536436, -15.644258612447004, 10.886447552091624, -20.370023467945941},
    {"phoenix", 117.3, 1, 100.75904624252225, -0.0040525151052577257, 0.0013058782120111828, -0.18348876086889732, 2.6780068654392668, -8.6749437996607242},
    {"phoenix", 117.3, 0.37, 100.8927707110475, -0.00057487131528475427, 0.00032304556294491388, 0.041846509850103075, 2.9400628956933756, -3.6168211816699625},
    {"stairs", 83.7, 1, 0.042215118405820651, 0.0021912923668305096, 2.0647746138249812e-05, 0.028911016140902634, -0.0071264713481184808, 0.14101647230455502},
    {"stairs", 83.7, 0.37, 0.037550775758768862, 0.0025139708956478388, -8.7113028647279852e-07, 0.0020877536544067765, -0.0050602205634769498, 0.063580220933729614},
    {"stairs", 100, 1, 0.078337679795997636, 0.0021179286619823906, -2.4445538757467133e-05, -0.049611895405211881, 0.00088545215942370525, 0.13133054215925116},
    {"stairs", 100, 0.37, 0.077944173957676138, 0.0024568891088516676, -6.2066719756226352e-06, -0.0059652383191527436, -0.00379100771270513, 0.061666124743073314},
    {"stairs", 117.3, 1, 0.11008677885293761, 0.0015027745232654641, -4.1750652911315411e-05, -0.11460689369075278, 0.0095041056847338726, 0.063063605038158999},
    {"stairs", 117.3, 0.37, 0.11707218720772078, 0.0019140626399832775, -5.7429790567853323e-05, -0.059171266388642008, 0.012583619382362105, 0.038843933370373229},
};

TEST_F(PDEManagerStorageTest, SolvedBookReadsTheRecordedFigures)
{
    const std::vector<Trade_OTC> book = BookOfEveryStructure(calendar.After(kToday, 251));
    PDE_Manager manager("src", kToday, 2);
    manager.SetChunkCount(3);
    // Twice: the second evaluation solves into the storage the cleared first one left.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first evaluation" : "storage reused");
        for (const Trade_OTC& t : book)
            ASSERT_NE(manager.AddTrade(t), nullptr);
        manager.StartEvaluation();
        manager.WaitForEvaluation();
        ASSERT_EQ(manager.CalculatorCount(), book.size());
        size_t row = 0;
        for (const Trade_OTC& t : book)
            for (double spot : {83.7, 100.0, 117.3})
                for (double share : {1.0, 0.37}) {
                    PricingResult r;
                    const double T = get_param(t.values, ParamId::Maturity);
                    ASSERT_TRUE(manager.ReadResults(t.tradeNo, r, spot, share * T, t.knockedIn));
                    ASSERT_LT(row, std::size(kRecordedReads));
                    const RecordedRead& e = kRecordedReads[row++];
                    ASSERT_EQ(t.tradeNo, e.tradeNo);
                    ASSERT_EQ(spot, e.spot);
                    EXPECT_EQ(r.price, e.price) << t.tradeNo << " at " << spot << ", " << share;
                    EXPECT_EQ(r.delta, e.delta) << t.tradeNo << " at " << spot << ", " << share;
                    EXPECT_EQ(r.gamma, e.gamma) << t.tradeNo << " at " << spot << ", " << share;
                    EXPECT_EQ(r.vega, e.vega) << t.tradeNo << " at " << spot << ", " << share;
                    EXPECT_EQ(r.theta, e.theta) << t.tradeNo << " at " << spot << ", " << share;
                    EXPECT_EQ(r.rho, e.rho) << t.tradeNo << " at " << spot << ", " << share;
                }
        EXPECT_EQ(row, std::size(kRecordedReads));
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
    const GridPool::BlockFigures before = GridPool::Blocks();
    const size_t grid = (201 * 64 * sizeof(double) + 63) / 64 * 64;
    {
        auto first = make(0.35);
        first->UseBookStorage(pool);
        ASSERT_TRUE(first->Solve());
        first->create_Greeks(false);
        // The scratch grids (bumped runs) went back at once: value, vega and rho stay,
        // live and knocked in.
        EXPECT_EQ(GridPool::Blocks().liveStores - before.liveStores, 6u);
        EXPECT_EQ(GridPool::Blocks().liveBytes - before.liveBytes, 6 * grid);
    }
    // And the kept ones with the calculator.
    EXPECT_EQ(GridPool::Blocks().liveStores, before.liveStores);
    const size_t mapped = GridPool::Blocks().mappedBytes;

    // A calculator on stores full of another trade's values gives its own grids, and
    // solves into the space the first one gave back.
    auto second = make(0.2);
    second->UseBookStorage(pool);
    ASSERT_TRUE(second->Solve());
    second->create_Greeks(false);
    EXPECT_EQ(GridPool::Blocks().liveStores - before.liveStores, 6u);
    EXPECT_EQ(GridPool::Blocks().mappedBytes, mapped);
    auto full = make(0.2);
    ASSERT_TRUE(full->Solve());
    full->create_Greeks(false);
    ExpectSameReads(*second, *full, "recycled");

    // Grids newmat allocated are kept by a pool up to its bound; the rest is freed.
    GridPool small(201 * 64 * sizeof(double));
    NEWMAT::Matrix a(201, 64), b(201, 64);
    small.Recycle(a);
    small.Recycle(b);
    EXPECT_EQ(small.KeptStores(), 1u);
    EXPECT_EQ(b.Storage(), 0);
}

// Stores are cut from shared blocks and go back to their block whichever way a grid
// lets go of one; the space they leave serves the next grid of any size.
TEST(GridPool, FreedSpaceServesTheNextGridOfAnySize)
{
    const GridPool::BlockFigures before = GridPool::Blocks();
    GridPool pool;
    NEWMAT::Matrix a, b, c;
    SizeGrid(a, 201, 253, &pool);
    SizeGrid(b, 201, 253, &pool);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.Store()) % 64, 0u);
    EXPECT_NE(b.Store(), a.Store());
    EXPECT_EQ(GridPool::Blocks().liveStores - before.liveStores, 2u);
    const double* first = a.Store();
    pool.Recycle(a);
    EXPECT_EQ(a.Storage(), 0);
    // Resized without a pool, a grid gives its store back before newmat allocates.
    SizeGrid(b, 10, 10, nullptr);
    EXPECT_EQ(b.Nrows(), 10);
    EXPECT_EQ(GridPool::Blocks().liveStores, before.liveStores);

    // A grid of another size (a longer life) takes the lowest free space: the two
    // stores given back, joined again.
    SizeGrid(c, 201, 400, &pool);
    EXPECT_EQ(c.Store(), first);
    const size_t mapped = GridPool::Blocks().mappedBytes;
    // And a shorter one solves into freed space again once c is given back.
    pool.Recycle(c);
    SizeGrid(a, 201, 190, &pool);
    EXPECT_EQ(GridPool::Blocks().mappedBytes, mapped);
    pool.Recycle(a);
    EXPECT_EQ(GridPool::Blocks().liveStores, before.liveStores);
}

// A store outlives the pool it came through; its block stays mapped while it is in use,
// whatever the bound, and goes once it is empty above the bound.
TEST(GridPool, ABlockInUseIsNeverUnmapped)
{
    const booktest::GridLimitsGuard limits;
    NEWMAT::Matrix big;
    {
        GridPool pool;
        SizeGrid(big, 2001, 2101, &pool);  // larger than a block: one of its own
    }
    GridPool::SetBlockBound(0);  // every empty block goes now
    const size_t mapped = GridPool::Blocks().mappedBytes;
    EXPECT_GE(mapped, big.Storage() * sizeof(double));
    big = 1.5;
    EXPECT_EQ(big(2001, 2101), 1.5);
    {
        GridPool other;
        other.Recycle(big);  // back to its block, through another pool
    }
    EXPECT_EQ(big.Storage(), 0);
    EXPECT_LE(GridPool::Blocks().mappedBytes + 2001 * 2101 * sizeof(double), mapped);
    GridPool::SetBlockBound(limits.Bound());

    // Below the bound an empty block stays mapped for the next grids.
    GridPool pool;
    NEWMAT::Matrix d;
    SizeGrid(d, 201, 253, &pool);
    const double* store = d.Store();
    const size_t kept = GridPool::Blocks().mappedBytes;
    pool.Recycle(d);
    EXPECT_EQ(GridPool::Blocks().mappedBytes, kept);
    SizeGrid(d, 201, 253, &pool);
    EXPECT_EQ(d.Store(), store);
    pool.Recycle(d);
}

} // namespace
