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
// came from the workers' block storage (on the desk's grid of S0 / 300 with the barriers
// on nodes): trade, spot, remaining life as a share of the
// life, then price, delta, gamma, vega, theta and rho.
struct RecordedRead
{
    const char* tradeNo;
    double spot, lifeShare;
    double price, delta, gamma, vega, theta, rho;
};
const RecordedRead kRecordedReads[] = {
    {"snowball", 83.7, 1, 90.323282323284232, 1.3512106696320689, -0.082826566095280912, -85.695008471940355, 10.92207800248687, 0.37521626624791793},
    {"snowball", 83.7, 0.37, 100.95398682446805, 1.8971820228259766, -0.21537725787546547, -96.671163730715193, 28.441985644972608, 5.0673628182770472},
    {"snowball", 100, 1, 101.29272145944438, 0.091833755874553447, -0.045113160063294799, -56.15704045434029, 11.78591238878181, -22.523039355087349},
    {"snowball", 100, 0.37, 111.53435944731035, -0.14361493581274942, -0.054306996127849061, -23.080419300723065, 14.638274816395437, -23.420448255316728},
    {"snowball", 117.3, 1, 101.01375560545776, -0.0058066953884320927, 0.0018363993546301957, -0.38038397296545767, 2.5455180768701844, -8.7354596688477368},
    {"snowball", 117.3, 0.37, 109.88372932827991, -0.00091551504418063701, 0.00053309675273851415, 0.068823311583798841, 3.15304775299116, -3.9444700862235038},
    {"snowball knocked in", 83.7, 1, 85.526109622474138, 0.87830728208885911, 0.0019449744079878262, 13.085593010428255, 0.08792915683265079, -8.3984133778813188},
    {"snowball knocked in", 83.7, 0.37, 84.37654181994094, 1.0373552896432963, 0.02378780117882684, 12.022386827451296, -3.4064834860632063, 0.73993909850032225},
    {"snowball knocked in", 100, 1, 98.014667445859118, 0.53363759183999804, -0.03838909005747837, -12.549756872647322, 9.0173452593467118, -7.1106216928768617},
    {"snowball knocked in", 100, 0.37, 103.32988708005041, 1.1672934574380704, -0.037383738864718907, -7.2889567643642295, 7.0747640129768001, 3.3162874662636455},
    {"snowball knocked in", 117.3, 1, 104.96021956690538, 0.45183863775804212, 0.0108953166881747, 2.2787534737898305, -1.439379995779305, -4.4031517793033839},
    {"snowball knocked in", 117.3, 0.37, 113.62847786313208, 0.48214288879741374, 0.0077258986504346594, 0.82013077925324396, -0.41372979480124172, -2.0467745326724298},
    {"airbag", 83.7, 1, -7.8034593246541846, 1.0412432325986427, -0.047429214005648562, -58.109891668805254, 3.7967821129236445, 79.093851675056953},
    {"airbag", 83.7, 0.37, -3.203714381553425, 0.7636940107183392, -0.1018957842981667, -49.743703097949947, 12.262794518172768, 20.980816331401257},
    {"airbag", 100, 1, 4.4699385333575092, 0.55795661699089738, -0.014714513176684818, -30.434722786099488, 1.403130940361816, 48.248935587524414},
    {"airbag", 100, 0.37, 4.0383258589764672, 0.44040521089830031, 0.016735842946200563, 11.160725291461304, -4.5472344461666765, 14.808034832970485},
    {"airbag", 117.3, 1, 12.495102640230471, 0.38530503228287727, -0.0086340192470245828, -24.583580099313259, 1.3949305129404124, 31.680535093581184},
    {"airbag", 117.3, 0.37, 13.212143326216939, 0.53522919504971123, -0.0097738708846744626, -9.7731937455127422, 1.2025999233408697, 18.083131693001967},
    {"double shark fin", 83.7, 1, 1.8090179422896235, -0.040407582340445336, 0.0023228854564162141, 1.9187028653505109, -0.16974100669431769, -1.3079281617418062},
    {"double shark fin", 83.7, 0.37, 1.7416584651376841, -0.061756750309431743, -0.0011159754891535648, -0.43051413341868106, 0.36368661448558481, -1.7681116090443929},
    {"double shark fin", 100, 1, 1.5189996913200461, 0.0052494158131082269, 0.0025403062115887387, 4.8715346068350707, -0.4782394990184633, -0.85800187558378038},
    {"double shark fin", 100, 0.37, 1.0208844539666027, 0.0037852055524189021, 0.0075716647069619114, 5.4984629194751333, -1.4950620244315047, -0.20260327988057547},
    {"double shark fin", 117.3, 1, 1.8810304488383376, 0.02983410025008635, 0.00026515192921974101, 1.0168550020071763, -0.12151583324781168, 0.14609761748068983},
    {"double shark fin", 117.3, 0.37, 1.7723301998270102, 0.058169680382284664, -0.00019279023816136734, 0.13905871480027798, -0.098470026801324551, 0.8013817115044688},
    {"note", 83.7, 1, 95.304776032908137, 0.48426446906494203, -0.018161899672480789, -18.357098053961238, 4.1879085136035723, -46.472862282594889},
    {"note", 83.7, 0.37, 97.500331277973856, 0.43937720642422051, -0.011908863907396483, -6.5177916055691867, 3.490194725946786, -22.378167717310053},
    {"note", 100, 1, 100.35287448406373, 0.11315550716641809, -0.022466374849443582, -12.405025372635237, 7.1643946829130982, -29.103216768461948},
    {"note", 100, 0.37, 105.06653534242005, 0.50420081071020206, -0.014972307613362545, 0.86079678284107786, 4.6338551507382135, -12.536232338966613},
    {"note", 117.3, 1, 100.74946970641649, -0.00045975800033843869, 8.6998597100773796e-05, -0.1576822503839983, 3.0001607040593741, -8.6872630126001109},
    {"note", 117.3, 0.37, 107.88287170504994, 0.00090737803556278918, -0.00053690480405918506, -0.089110985810804344, 3.3810263817382911, -3.8535243438368241},
    {"phoenix", 83.7, 1, 93.059754404572402, 1.0969744529222769, -0.08458488242908116, -75.64165691169319, 11.888796638990467, -10.818556991233407},
    {"phoenix", 83.7, 0.37, 95.365119331830797, 1.2809514828716146, -0.15199694122707674, -66.084841505679549, 20.94119041514146, -4.2812645955551716},
    {"phoenix", 100, 1, 101.22196457656739, 0.035793742215560087, -0.032880871906570519, -41.5153649459711, 9.5054520918845355, -26.876676217200668},
    {"phoenix", 100, 0.37, 102.23302972122276, -0.12727535455687899, -0.038893298579836255, -15.515862449102258, 11.227476671225588, -21.720372222044659},
    {"phoenix", 117.3, 1, 100.76328133894815, -0.0054741748965547177, 0.0017578269701402777, -0.16089305166260992, 2.5584554554325347, -8.7522718346755237},
    {"phoenix", 117.3, 0.37, 100.89304595475993, -0.00072224633476664774, 0.00042072695914043695, 0.056374590811429481, 2.9135665914132352, -3.6208898223379435},
    {"stairs", 83.7, 1, 0.041537210374659517, 0.0021812651413997452, 2.1875395351020289e-05, 0.030628710604981735, -0.0072959692141109575, 0.14089563169225561},
    {"stairs", 83.7, 0.37, 0.036718333573596079, 0.0025119246580238706, 1.7742335914199838e-06, 0.003455325649910912, -0.0054543071888260575, 0.063831830552444083},
    {"stairs", 100, 1, 0.077625369110240719, 0.0021230617248212819, -2.3772732505034089e-05, -0.048243223137163505, 0.00071412239978568826, 0.13258362131636087},
    {"stairs", 100, 0.37, 0.077133797805372051, 0.0024579984683491263, -5.6968382528832517e-06, -0.0056153053265423081, -0.0039206138203122798, 0.062011704878409124},
    {"stairs", 117.3, 1, 0.10953950280811064, 0.0015151540872521052, -4.157417691270926e-05, -0.11412980878672763, 0.0093950111206306808, 0.065072006072703581},
    {"stairs", 117.3, 0.37, 0.1164109653405633, 0.0019313230085465961, -5.6549769925376468e-05, -0.058307017518420989, 0.012257851660117391, 0.03984500028665694},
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
    // The desk's grid: 600 price steps (S0 / 300 to 2 S0) by 252 days.
    const size_t grid = 601 * 253 * sizeof(double);
    EXPECT_EQ(c->GridBytes(), 6 * grid);  // value, vega and rho, live and knocked in
    EXPECT_LE(c->GridBytes(), 7.5e6);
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
