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
// came from the workers' block storage (on the desk's concentrated grid with the barriers
// on nodes, stepped second order in time): trade, spot, remaining life as a share of the
// life, then price, delta, gamma, vega, theta and rho.
struct RecordedRead
{
    const char* tradeNo;
    double spot, lifeShare;
    double price, delta, gamma, vega, theta, rho;
};
const RecordedRead kRecordedReads[] = {
    {"snowball", 83.7, 1, 90.190048624529879, 1.3505714170317216, -0.08185069932856312, -85.334478936399137, 10.806682395343287, 0.62630825308349358},
    {"snowball", 83.7, 0.37, 100.73829376698595, 1.9183455888854262, -0.21404797508693535, -97.680253387681915, 28.335731449494396, 5.5250352788672217},
    {"snowball", 100, 1, 101.23775971204527, 0.099547356033355072, -0.044683035156594997, -56.362776681557136, 11.739237556373666, -22.159763127207555},
    {"snowball", 100, 0.37, 111.51089567092112, -0.14069777042486464, -0.051032185634028338, -23.436827872872357, 14.349795314490279, -23.236144785710167},
    {"snowball", 117.3, 1, 101.01272384726084, -0.0058930868312715989, 0.0018885779662380364, -0.33579975845295351, 2.5396179006335693, -8.7159655612062181},
    {"snowball", 117.3, 0.37, 109.88291137340309, -0.00065272439935569471, 0.00044393841470803663, 0.046402932083679183, 3.2020515613537501, -3.9335245194581603},
    {"snowball knocked in", 83.7, 1, 85.535144841250556, 0.87765879082663312, 0.0018294952191940106, 13.104277917675432, 0.097441967424316545, -8.3488501080697546},
    {"snowball knocked in", 83.7, 0.37, 84.381605731227666, 1.0382323157533575, 0.024049571679110912, 12.137864593077925, -3.4460290186553011, 0.78261631757538908},
    {"snowball knocked in", 100, 1, 98.007543232253624, 0.53136320245160107, -0.037809962305516365, -12.599756876221591, 9.0051668389124302, -7.0808898095407358},
    {"snowball knocked in", 100, 0.37, 103.35233308469302, 1.1586907719614743, -0.04443015481541579, -7.4113000941551377, 8.046095761553488, 3.3860963551546774},
    {"snowball knocked in", 117.3, 1, 104.96175186145493, 0.45020138661951781, 0.011071303581663972, 2.3698817319805308, -1.5121827700805355, -4.4029565353810796},
    {"snowball knocked in", 117.3, 0.37, 113.62639171875469, 0.48040090665695501, 0.0087434452243650429, 0.90736243606411193, -0.61265559175707551, -2.0434419021288255},
    {"airbag", 83.7, 1, -7.8768148061690795, 1.0450672504870244, -0.047162600136239102, -58.28339277290597, 3.7604935943766375, 79.420075621935268},
    {"airbag", 83.7, 0.37, -3.2750487783058304, 0.78068027173967458, -0.10305559158052757, -50.716600338338992, 12.402544384661439, 21.269037914543702},
    {"airbag", 100, 1, 4.4538790999195594, 0.56018276211757012, -0.014916336153703469, -30.822257428139999, 1.4310090045633252, 48.434825949473478},
    {"airbag", 100, 0.37, 4.0438115693603329, 0.44065728871408938, 0.016505791487581689, 11.238295773344298, -4.5388366479753408, 14.813635132611758},
    {"airbag", 117.3, 1, 12.493605383123992, 0.38533130328636611, -0.0086737929982027423, -24.687440886560715, 1.4034174990688015, 31.710294161436153},
    {"airbag", 117.3, 0.37, 13.211563669053312, 0.53425379349110358, -0.0097469119658783743, -9.7927592454260548, 1.2027077599582654, 18.117005658231399},
    {"double shark fin", 83.7, 1, 1.8089134322719991, -0.04012803346379834, 0.0023041808969577211, 1.952287504845458, -0.17082457887423663, -1.3147024061099195},
    {"double shark fin", 83.7, 0.37, 1.7403685166106291, -0.061524664327757828, -0.0010143811808125624, -0.42345841104283544, 0.35583169921540025, -1.7841351559402732},
    {"double shark fin", 100, 1, 1.5229489597344432, 0.0054601885234033531, 0.0025332059262090922, 4.8957337587617333, -0.47847403430600632, -0.86950954187994256},
    {"double shark fin", 100, 0.37, 1.0248480618247908, 0.0032823983376433219, 0.007473315966594285, 5.5028476704724882, -1.484645247630584, -0.22675661667324043},
    {"double shark fin", 117.3, 1, 1.8869318114998253, 0.029721770537109563, 0.00013158338088725338, 0.99482496764952089, -0.11689798324550971, 0.1347633451973449},
    {"double shark fin", 117.3, 0.37, 1.7775961552286024, 0.059349382418531646, -0.00031974791939851088, 0.24134096587016529, -0.12724462567595562, 0.77774554963951203},
    {"note", 83.7, 1, 95.301541737674768, 0.48423395114383672, -0.018177876825879482, -18.353794029818062, 4.1849162494459122, -46.5189272840245},
    {"note", 83.7, 0.37, 97.494217290167796, 0.43983156225428455, -0.011743283866108789, -6.5168370362754331, 3.4789726909271437, -22.424678290113182},
    {"note", 100, 1, 100.34857970003486, 0.1137722099418994, -0.022170562192002308, -12.458715442689083, 7.1429704861522509, -29.221073166891642},
    {"note", 100, 0.37, 105.05051621212867, 0.49954037157586129, -0.017258599623858117, 0.9966536257437042, 4.8724856370292855, -12.517046745941229},
    {"note", 117.3, 1, 100.74985314940572, -0.00062326163514616478, 0.00013227951944865283, -0.13654741749341603, 2.9852432368288193, -8.6812072849377842},
    {"note", 117.3, 0.37, 107.88369447099335, 0.00062756532905726414, -0.00043686777370274821, -0.053991004696881895, 3.3279500854539759, -3.8534434883693081},
    {"phoenix", 83.7, 1, 92.982725034086101, 1.0974010018933837, -0.084130926849905807, -75.470850321261594, 11.842738259917059, -10.58417051897689},
    {"phoenix", 83.7, 0.37, 95.238634678258208, 1.2936159247778036, -0.15109965230931011, -66.572792065893111, 20.843810422805056, -3.9859558340865249},
    {"phoenix", 100, 1, 101.1882327021404, 0.040678405380731419, -0.032465759004821848, -41.594050756512502, 9.4534726434147842, -26.616846842591713},
    {"phoenix", 100, 0.37, 102.21627246276957, -0.12550521778906898, -0.036195624377285185, -15.712065971759159, 10.979071784407154, -21.564148072120304},
    {"phoenix", 117.3, 1, 100.76235803565601, -0.0055867253377281934, 0.0018216283811440526, -0.12580718752538189, 2.5509409131113259, -8.7307538406353267},
    {"phoenix", 117.3, 0.37, 100.89239833926554, -0.00051370797866265305, 0.00034958936971051652, 0.037505299542814452, 2.9524727512142537, -3.6112744155406418},
    {"stairs", 83.7, 1, 0.041382144700526757, 0.0021777689391778154, 2.2201661395245659e-05, 0.031101916035420396, -0.0073449069464934236, 0.14120092056284578},
    {"stairs", 83.7, 0.37, 0.036506812782445108, 0.0025099201639706809, 3.5848465446755031e-06, 0.0038743927510515863, -0.0056544834205673328, 0.064229912542084516},
    {"stairs", 100, 1, 0.077459008986773714, 0.0021235695124808274, -2.3643132785577947e-05, -0.048028573454990398, 0.0006776223733683806, 0.13325447671993368},
    {"stairs", 100, 0.37, 0.07694960559085072, 0.0024576833684624433, -5.7333588786567802e-06, -0.0055000269011284963, -0.0039546331378327859, 0.062396618862942121},
    {"stairs", 117.3, 1, 0.10940001181143072, 0.0015173636578156343, -4.1499285114221515e-05, -0.11418526104553112, 0.0093709335348987136, 0.065772662641243151},
    {"stairs", 117.3, 0.37, 0.11625117636610241, 0.0019326835645878618, -5.652947431319808e-05, -0.058382736015603065, 0.012242124765677292, 0.04035509267231141},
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
    // The desk's grid to 2 S0: 151 nodes S0 / 75 apart, and within 5 % of 75, 100 and 103
    // every second node of S0 / 1200 (within 2 % every one): 51 more about 100 and 103 and
    // 35 about 75, 237 nodes by 253 days.
    ASSERT_EQ(c->setup.Ns + 1, 151 + 51 + 35);
    const size_t grid = 237 * 253 * sizeof(double);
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
