// The grid storage of a book: stored calculators keep only what their reads use, take
// their grids from the book's recycled storage, and read exactly what a calculator
// with all its grids reads.

#include "BookTestSupport.h"
#include "PricingTestUtil.h"
#include "LegTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/Snowball_PDE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <cstdint>
#include <cstring>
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

// Adds the book to the manager and solves every trade on its workers.
void Evaluate(PDE_Manager& manager, const std::vector<Trade_OTC>& book)
{
    for (const Trade_OTC& t : book)
        ASSERT_NE(manager.AddTrade(t), nullptr) << t.tradeNo;
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    ASSERT_EQ(manager.CalculatorCount(), book.size());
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
        ASSERT_NO_FATAL_FAILURE(Evaluate(manager, book));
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

// ReadResults against the six Get functions on one calculator, to the bit (NaN alike).
void ExpectReadResultsIsEachGet(const Calculator_PDE& c, double spot, double tau, bool ki, const std::string& name)
{
    PricingResult r;
    c.ReadResults(r, spot, tau, ki);
    const double expected[] = {c.GetPrice(spot, tau, ki), c.GetDelta(spot, tau, ki), c.GetGamma(spot, tau, ki),
                               c.GetVega(spot, tau, ki),  c.GetTheta(spot, tau, ki), c.GetRho(spot, tau, ki)};
    const double found[] = {r.price, r.delta, r.gamma, r.vega, r.theta, r.rho};
    const char* names[] = {"price", "delta", "gamma", "vega", "theta", "rho"};
    for (int k = 0; k < 6; ++k) {
        const bool same = std::isnan(expected[k]) ? std::isnan(found[k])
                                                  : std::memcmp(&found[k], &expected[k], sizeof(double)) == 0;
        EXPECT_TRUE(same) << name << " " << names[k] << (ki ? " knocked in" : "") << " at " << spot << ", "
                          << tau << ": " << found[k] << " against " << expected[k];
    }
}

// A stored calculator reads a tick's six figures at once from the rows of today and the
// day after that it keeps side by side; they are what each Get function reads from the
// grids, on those days and the others, on nodes, between them, at the edges and off
// the grid: for trades that start today and trades half through their life; beyond a
// double shark fin's barriers and below a knock-in level too, where those days hold the
// trade whose close is still ahead for every read alike.
TEST_F(PDEManagerStorageTest, ATicksReadOfAllFiguresIsEachFiguresOwnRead)
{
    for (int daysLeft : {251, 150}) {
        SCOPED_TRACE(daysLeft);
        const std::vector<Trade_OTC> book = BookOfEveryStructure(calendar.After(kToday, daysLeft));
        PDE_Manager manager("src", kToday, 2);
        ASSERT_NO_FATAL_FAILURE(Evaluate(manager, book));
        for (const Trade_OTC& t : book) {
            const Calculator_PDE* c = manager.FindCalculator(t.tradeNo);
            const TradeEval_OTC* record = manager.FindTrade(std::string(t.tradeNo));
            ASSERT_TRUE(c && record);
            const double L = record->yearsLeft, T = c->setup.T, dt = c->dt, Smax = c->setup.Smax;
            ASSERT_LT(L, T + dt);
            // Today and the next day (once today's close is known), times that round to
            // them, the days before and after, and lives off the grid.
            const double lives[] = {L, L - 0.4 * dt, L - dt, L - 1.4 * dt, L - 2 * dt, L + dt,
                                    T, 0.5 * T, 0, -1, 2 * T, std::nan("")};
            std::vector<double> spots = {0, 75, 100, 103, 70, 110, Smax, Smax + 1, -1, std::nan("")};
            for (double spot = -0.5; spot <= 201; spot += 0.37)
                spots.push_back(spot);
            for (bool ki : {false, true})
                for (double tau : lives)
                    for (double spot : spots)
                        ExpectReadResultsIsEachGet(*c, spot, tau, ki, t.tradeNo);
        }
    }
}

// A calculator solved or priced again reads the new grids, not the rows kept before.
TEST_F(PDEManagerStorageTest, ASolveAgainForgetsTheRowsKeptBefore)
{
    const Trade_OTC t = booktest::Snowball("S1", 1, calendar.After(kToday, 251), 1.0);
    std::unique_ptr<Calculator_PDE> c(create_pde_calculator(23, t.values, t.series));
    ASSERT_TRUE(c);
    c->UseBookStorage(std::make_shared<GridPool>());
    ASSERT_TRUE(c->Solve());
    c->create_Greeks(false);
    const double T = c->setup.T;
    PricingResult before;
    c->ReadResults(before, 100, T, false);
    ASSERT_FALSE(std::isnan(before.delta));

    c->setup.volatility += 0.05;
    ASSERT_TRUE(c->Solve());
    // Solved, its Greeks not yet worked out: the new price, no Greeks.
    for (double spot : {90.0, 100.0, 104.5})
        ExpectReadResultsIsEachGet(*c, spot, T, false, "solved again");
    PricingResult after;
    c->ReadResults(after, 100, T, false);
    EXPECT_NE(after.price, before.price);
    EXPECT_TRUE(std::isnan(after.delta));
    c->create_Greeks(false);
    for (double spot : {90.0, 100.0, 104.5})
        ExpectReadResultsIsEachGet(*c, spot, T, false, "its Greeks again");

    // A price run outside Solve (a target solve's) writes the value grid as well.
    auto* snowball = dynamic_cast<Snowball_PDE*>(c.get());
    ASSERT_NE(snowball, nullptr);
    snowball->setup.volatility -= 0.1;
    snowball->Price();
    for (double spot : {90.0, 100.0, 104.5})
        ExpectReadResultsIsEachGet(*c, spot, T, false, "priced again");
}

// Price and Greeks of a solved book as recorded from the calculators before their grids
// came from the workers' block storage (on the desk's concentrated grid with the barriers
// on nodes, stepped second order in time): trade, spot, remaining life as a share of the
// life, then price, delta, gamma, vega, theta and rho. The reads at the whole life of the
// airbag, the double shark fin and the phoenix were taken again when their steps into the
// read columns became rough (prices moved by 2e-5 at most, deltas by 2e-4).
struct RecordedRead
{
    const char* tradeNo;
    double spot, lifeShare;
    double price, delta, gamma, vega, theta, rho;
};
const RecordedRead kRecordedReads[] = {
    {"snowball", 83.7, 1, 90.190120708708193, 1.3505838299673307, -0.081850492025697663, -85.338709429980895, 10.806728751551404, 0.62732093860739724},
    {"snowball", 83.7, 0.37, 100.73961981799101, 1.9179896765304711, -0.21407515425281964, -97.696956726774147, 28.340436213635748, 5.5105549889680674},
    {"snowball", 100, 1, 101.23864149852167, 0.099545370557422075, -0.044683467611434935, -56.378590931062433, 11.740997143984259, -22.167500380976435},
    {"snowball", 100, 0.37, 111.51231134920076, -0.14092924366539705, -0.051009380701430018, -23.429392576889541, 14.346388011481963, -23.247846125629223},
    {"snowball", 117.3, 1, 101.01203398261538, -0.006055950491952844, 0.0018668301250994862, -0.30663903109835999, 2.5474743623004414, -8.7029552380150577},
    {"snowball", 117.3, 0.37, 109.88277956473553, -0.00070000738062929446, 0.0003876431173723896, 0.041004481340393362, 3.2158955840640626, -3.9317624248251803},
    {"snowball knocked in", 83.7, 1, 85.535056948709041, 0.87775532016090296, 0.0018253456415779079, 13.102001487977731, 0.097775491967304617, -8.3461588897312282},
    {"snowball knocked in", 83.7, 0.37, 84.381744339127891, 1.0382428534976875, 0.024051791457029001, 12.137883935647512, -3.4463832494873854, 0.78295080838597642},
    {"snowball knocked in", 100, 1, 98.007202684865604, 0.53141011986453179, -0.037816096474273309, -12.596339072312901, 9.0074647678625297, -7.0761876690298209},
    {"snowball knocked in", 100, 0.37, 103.35232308193028, 1.1588067770256743, -0.044465317882497857, -7.4214506391996338, 8.0538930092578198, 3.3837332719997448},
    {"snowball knocked in", 117.3, 1, 104.96150400103397, 0.45019083236617585, 0.011077875214068639, 2.3715240362685783, -1.5137112957453169, -4.4019601774355266},
    {"snowball knocked in", 117.3, 0.37, 113.62607326380039, 0.48048370354033043, 0.0087492299190894962, 0.90866454129795216, -0.61353501178746228, -2.0427119267476703},
    {"airbag", 83.7, 1, -7.8767246432655043, 1.0450030919231663, -0.047161285959491095, -58.282549750258312, 3.7605074371620906, 79.415706895366867},
    {"airbag", 83.7, 0.37, -3.2745925318439788, 0.78058258014322313, -0.10307776918620704, -50.725607869412613, 12.405974101093932, 21.259493808961423},
    {"airbag", 100, 1, 4.4546891938983322, 0.56019141404796624, -0.014916416525604603, -30.820727444843676, 1.4310009278158304, 48.431585493823363},
    {"airbag", 100, 0.37, 4.0450954769325378, 0.44063040951767807, 0.01650333615490851, 11.236542679592443, -4.5382367037633671, 14.810424144832446},
    {"airbag", 117.3, 1, 12.495377923643709, 0.38543513261085094, -0.0086667350386605557, -24.667046267557289, 1.4011580287297214, 31.715996466865192},
    {"airbag", 117.3, 0.37, 13.211720920833308, 0.53429538514527986, -0.0097395929078301913, -9.7845172325252747, 1.20056659069121, 18.118226277210027},
    {"double shark fin", 83.7, 1, 1.8086587125237066, -0.040183963499841435, 0.0023371420400904886, 1.9636104660024571, -0.17093779438354728, -1.3158526209947325},
    {"double shark fin", 83.7, 0.37, 1.7397626620040194, -0.061654770020365679, -0.0010045698884958518, -0.42047805234172664, 0.35452515916455707, -1.7821981349778149},
    {"double shark fin", 100, 1, 1.5234480841775027, 0.0056445430044955724, 0.0025471867904114376, 4.9251140021831619, -0.48182797690079493, -0.8725859155615856},
    {"double shark fin", 100, 0.37, 1.0210298147636168, 0.0030905570667516535, 0.0075098089343299534, 5.537860708270137, -1.4913752041846893, -0.24022659643150313},
    {"double shark fin", 117.3, 1, 1.8915228644008133, 0.030057643386467763, 0.00017096415723136249, 0.96114853812803602, -0.1261158815215353, 0.12766673874477252},
    {"double shark fin", 117.3, 0.37, 1.782744849027778, 0.060557564672853136, -0.00034568726103035435, 0.2819783509680569, -0.14209241547001472, 0.75215950584583524},
    {"note", 83.7, 1, 95.30012406541961, 0.48415045603057139, -0.018165119165957401, -18.33964948825232, 4.1834923139641109, -46.519674484508329},
    {"note", 83.7, 0.37, 97.491075360971763, 0.43999346743777545, -0.011715937824715861, -6.4999479709888419, 3.4732803329983071, -22.423116800852714},
    {"note", 100, 1, 100.34790699113672, 0.11387055872100404, -0.022178377913064651, -12.458486837248017, 7.1442127931772461, -29.223764278206943},
    {"note", 100, 0.37, 105.05032040821602, 0.49956975761156741, -0.017275130494226687, 0.97773726720191689, 4.8750339018788509, -12.525355574111074},
    {"note", 117.3, 1, 100.74979104203628, -0.00062644636913602308, 0.00013840514568670432, -0.12798632756442707, 2.9837770681981426, -8.6670281257141966},
    {"note", 117.3, 0.37, 107.88382269265269, 0.00067267918468015553, -0.00037815695096739266, -0.046861617018975288, 3.3138215848994239, -3.8531563731727303},
    {"phoenix", 83.7, 1, 92.982900436323348, 1.0974162068236701, -0.084162269652985941, -75.478451256524068, 11.846754215118654, -10.588597141798658},
    {"phoenix", 83.7, 0.37, 95.239737417937533, 1.2933029543941696, -0.15107902143550267, -66.582380099437842, 20.841138595110309, -3.998371390323797},
    {"phoenix", 100, 1, 101.18899007440722, 0.040681804807647381, -0.032462913916049274, -41.603460607834108, 9.4542570372469754, -26.625263566953095},
    {"phoenix", 100, 0.37, 102.21720630123104, -0.12565791290957407, -0.036178003466091013, -15.706159470880721, 10.976357085176687, -21.571908959538177},
    {"phoenix", 117.3, 1, 100.76169445206123, -0.0057453599604262995, 0.001796282611153846, -0.10702656286042611, 2.5595753731966937, -8.7156770063965148},
    {"phoenix", 117.3, 0.37, 100.89229453947534, -0.00055086770152583397, 0.00030516529144033328, 0.033080320664851115, 2.9633893305233148, -3.6097195716899932},
    {"stairs", 83.7, 1, 0.041377067389222227, 0.0021783330450703088, 2.2185189943376002e-05, 0.031093662684825663, -0.0073429912558993643, 0.14116406195149275},
    {"stairs", 83.7, 0.37, 0.036501744906620864, 0.002509919392445388, 3.7201931938200166e-06, 0.0039543681000229758, -0.0056720592359700978, 0.064126296629192531},
    {"stairs", 100, 1, 0.077460387352001961, 0.0021242463351617696, -2.3624082903406229e-05, -0.0479669035694269, 0.00067182713019753315, 0.1332390451286608},
    {"stairs", 100, 0.37, 0.076947927469618843, 0.0024578642570479287, -5.715789245408498e-06, -0.0054629354054883117, -0.0039587441852987348, 0.062316948131362071},
    {"stairs", 117.3, 1, 0.10941613157402158, 0.0015185396545616039, -4.1462622879523409e-05, -0.11407467731734516, 0.0093571620845953121, 0.06584140554625173},
    {"stairs", 117.3, 0.37, 0.11625609433012524, 0.0019337490999463023, -5.6466345380516746e-05, -0.058296421288783873, 0.012221127884248062, 0.040322352730309374},
};

TEST_F(PDEManagerStorageTest, SolvedBookReadsTheRecordedFigures)
{
    const std::vector<Trade_OTC> book = BookOfEveryStructure(calendar.After(kToday, 251));
    PDE_Manager manager("src", kToday, 2);
    manager.SetChunkCount(3);
    // Twice: the second evaluation solves into the storage the cleared first one left.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first evaluation" : "storage reused");
        ASSERT_NO_FATAL_FAILURE(Evaluate(manager, book));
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
                    EXPECT_TRUE(pricing_test::AsRecorded(r.price, e.price))
                        << std::setprecision(17) << t.tradeNo << " price at " << spot << ", " << share << ": " << r.price << " against " << e.price;
                    EXPECT_TRUE(pricing_test::AsRecorded(r.delta, e.delta))
                        << std::setprecision(17) << t.tradeNo << " delta at " << spot << ", " << share << ": " << r.delta << " against " << e.delta;
                    EXPECT_TRUE(pricing_test::AsRecorded(r.gamma, e.gamma))
                        << std::setprecision(17) << t.tradeNo << " gamma at " << spot << ", " << share << ": " << r.gamma << " against " << e.gamma;
                    EXPECT_TRUE(pricing_test::AsRecorded(r.vega, e.vega))
                        << std::setprecision(17) << t.tradeNo << " vega at " << spot << ", " << share << ": " << r.vega << " against " << e.vega;
                    EXPECT_TRUE(pricing_test::AsRecorded(r.theta, e.theta))
                        << std::setprecision(17) << t.tradeNo << " theta at " << spot << ", " << share << ": " << r.theta << " against " << e.theta;
                    EXPECT_TRUE(pricing_test::AsRecorded(r.rho, e.rho))
                        << std::setprecision(17) << t.tradeNo << " rho at " << spot << ", " << share << ": " << r.rho << " against " << e.rho;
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
    // The desk's grid to 2 S0, its step doubling band by band away from 75, 100 and 103:
    // 158 nodes by 253 days.
    ASSERT_EQ(c->setup.Ns + 1, 158);
    const size_t grid = 158 * 253 * sizeof(double);
    EXPECT_EQ(c->GridBytes(), 6 * grid);  // value, vega and rho, live and knocked in
    EXPECT_LE(c->GridBytes(), 2e6);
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
