// Grid reads, difference rules and the grid file of the finite-difference calculators.

#include "pricing/closed_form/PricingResult.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing/pde/StructureCalculators.h"

#include "PdeTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <ostream>
#include <string>

using namespace pdetest;

namespace {

// 3 price nodes (S = 0, 50, 100) x 3 time nodes (remaining 1, 0.5, 0); value 10 j + i.
void FillSmallGrid(Calculator_PDE& c)
{
    // The grid is filled by hand, so the step sizes are set by hand too: dS = Smax / Ns = 100 / 2
    // = 50 and dt = T / Nt = 1 / 2 = 0.5. They must agree with setup, or a read would land on the
    // wrong nodes.
    c.setup.T = 1;
    c.setup.Nt = 2;
    c.setup.Ns = 2;
    c.setup.Smax = 100;
    c.dS = 50;
    c.dt = 0.5;
    // Matrix indices start at 1. Row j is the spot (j - 1) * dS and column i has 1 - (i - 1) * dt
    // of the life left, so Price(2, 1) = 21 is spot 50 with the whole life remaining.
    c.Price.ReSize(3, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i)
            c.Price(j, i) = 10 * j + i;
}

struct ReadCase
{
    const char* name;
    double spot;
    double remaining;
    double expected;  // NaN: the read must give NaN
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c)
{
    return os << c.name << " spot=" << c.spot << " remaining=" << c.remaining
              << " expected=" << c.expected;
}

class GridRead : public ::testing::TestWithParam<ReadCase> {};

std::string std_string(const QString& s)
{
    return s.toStdString();
}

// A file that cannot be opened reads as an empty string, so a check for a title at its start fails
// there.
QString ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

// NaN compares unequal to itself, so the cases that expect it need a branch of their own.
TEST_P(GridRead, FollowsTheReadRule)
{
    const ReadCase& c = GetParam();
    Stairs_PDE calc;
    FillSmallGrid(calc);
    const double found = calc.GetPrice(c.spot, c.remaining, false);
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(found)) << c << " found=" << found;
    else
        EXPECT_DOUBLE_EQ(found, c.expected) << c;
}

// Prices are interpolated between spot nodes: 62.5 / 50 = 1.25 lies a quarter of the way from 21
// to 31, which gives 23.5. Time is rounded to the nearest column instead: 0.74 left is (1 - 0.74)
// / 0.5 = 0.52 steps and reads column 2, while 0.76 is 0.48 steps and reads column 1. Smax itself
// can still be read, but a spot outside 0 to Smax gives NaN. A remaining life below zero or beyond
// T falls back to the first column.
INSTANTIATE_TEST_SUITE_P(
    Calculator_PDE, GridRead,
    ::testing::Values(ReadCase{"on_node", 50, 1, 21}, ReadCase{"first_node", 0, 1, 11},
                      ReadCase{"between_nodes", 25, 1, 16}, ReadCase{"quarter_way", 62.5, 1, 23.5},
                      ReadCase{"at_smax", 100, 1, 31}, ReadCase{"beyond_smax", 100.0001, 1, kNaN},
                      ReadCase{"far_beyond", 1e9, 1, kNaN}, ReadCase{"below_zero", -0.001, 1, kNaN},
                      ReadCase{"nan_spot", kNaN, 1, kNaN}, ReadCase{"middle_column", 50, 0.5, 22},
                      ReadCase{"maturity", 50, 0, 23}, ReadCase{"negative_remaining", 50, -0.1, 21},
                      ReadCase{"longer_than_life", 50, 5, 21},
                      ReadCase{"rounds_to_middle", 50, 0.74, 22},
                      ReadCase{"rounds_to_start", 50, 0.76, 21}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(Calculator_PDE, ReadsAreNaNBeforeASolveAndOnMissingKnockedInGrids)
{
    Snowball_PDE fresh;
    EXPECT_TRUE(std::isnan(fresh.dS));
    EXPECT_TRUE(std::isnan(fresh.GetPrice(100, 1, false)));
    EXPECT_TRUE(std::isnan(fresh.GetDelta(100, 1, true)));

    // A solved calculator without knocked-in grids reads NaN for every knocked-in read.
    DoubleSharkFin_PDE dsf;
    // This structure solves without knocked-in grids, so the solve succeeds and the flag passed to
    // the read alone decides between numbers and NaN.
    dsf.Setup(80, 120, 90, 110, 0.78, 0.78, 0.02, 0.02, FactoryMarket());
    ASSERT_TRUE(dsf.Solve());
    dsf.create_Greeks(false);
    PricingResult r;
    dsf.ReadResults(r, 100, 1, true);
    EXPECT_TRUE(std::isnan(r.price));
    EXPECT_TRUE(std::isnan(r.delta));
    EXPECT_TRUE(std::isnan(r.gamma));
    EXPECT_TRUE(std::isnan(r.vega));
    EXPECT_TRUE(std::isnan(r.theta));
    EXPECT_TRUE(std::isnan(r.rho));
    // The same result object is read again, which shows that a successful read replaces the NaNs
    // the knocked-in read left behind.
    dsf.ReadResults(r, 100, 1, false);
    EXPECT_TRUE(std::isfinite(r.price) && std::isfinite(r.delta) && std::isfinite(r.rho));
}

TEST(Calculator_PDE, ReadResultsLeavesTheClosedFormFieldsAlone)
{
    Stairs_PDE calc;
    FillSmallGrid(calc);
    calc.create_Greeks(false);
    PricingResult r;
    // Recognisable values in the three fields that the grids do not supply; a read that reset the
    // whole result would wipe them.
    r.charm = 7;
    r.vanna = 8;
    r.speed = 9;
    calc.ReadResults(r, 50, 1, false);
    EXPECT_DOUBLE_EQ(r.price, 21);
    // Central difference at the middle node: (31 - 11) / (2 * 50) = 0.2. Theta on the next line
    // looks one column ahead: (22 - 21) / 0.5 = 2.
    EXPECT_DOUBLE_EQ(r.delta, (31 - 11) * 0.5 / 50);
    EXPECT_DOUBLE_EQ(r.theta, (22 - 21) / 0.5);
    EXPECT_EQ(r.charm, 7);
    EXPECT_EQ(r.vanna, 8);
    EXPECT_EQ(r.speed, 9);
}

// P = S^2 + 3 t on a 5 x 4 grid: central differences are exact for it.
TEST(Calculator_PDE, DifferenceRulesAndBumpedGreeks)
{
    AirBag_PDE calc;
    const int R = 5, C = 4;
    const double dS = 1.0, dt = 0.5;
    calc.setup.Ns = R - 1;
    calc.setup.Nt = C - 1;
    calc.setup.T = dt * (C - 1);
    calc.dS = dS;
    calc.dt = dt;
    // A constant shift moves the whole grid without changing its differences in S or t, so the
    // expected vega and rho follow from the shifts alone.
    auto fill = [&](NEWMAT::Matrix& m, double shift) {
        m.ReSize(R, C);
        for (int j = 1; j <= R; ++j)
            for (int i = 1; i <= C; ++i) {
                const double S = (j - 1) * dS, t = (i - 1) * dt;
                m(j, i) = S * S + 3 * t + shift;
            }
    };
    fill(calc.Price, 0);
    // The bumped Greeks are the grid difference divided by 0.01: vega (0.02 - 0) / 0.01 = 2, rho
    // -0.01 / 0.01 = -1, and for the knocked-in grids (5.03 - 5) / 0.01 = 3 and 0.
    fill(calc.PriceVolUp, 0.02);
    fill(calc.PriceRateUp, -0.01);
    fill(calc.Price_KI, 5);
    fill(calc.PriceKIVolUp, 5.03);
    fill(calc.PriceKIRateUp, 5);

    EXPECT_EQ(calc.create_Greeks(false), 0);
    for (int i = 1; i <= C; ++i) {
        EXPECT_DOUBLE_EQ(calc.Delta(1, i), 1.0);          // (1 - 0) / 1
        EXPECT_DOUBLE_EQ(calc.Delta(R, i), 16.0 - 9.0);   // one-sided at the top
        for (int j = 2; j < R; ++j) {
            // At j = 3 the spot is 2, so delta is (9 - 1) / 2 = 4 and gamma is 9 - 2 * 4 + 1 = 2.
            EXPECT_DOUBLE_EQ(calc.Delta(j, i), 2.0 * (j - 1));
            EXPECT_DOUBLE_EQ(calc.Gamma(j, i), 2.0);
        }
        // A second difference needs a neighbour on both sides, so the two edge rows take the gamma
        // of the row next to them.
        EXPECT_DOUBLE_EQ(calc.Gamma(1, i), calc.Gamma(2, i));
        EXPECT_DOUBLE_EQ(calc.Gamma(R, i), calc.Gamma(R - 1, i));
        for (int j = 1; j <= R; ++j) {
            EXPECT_NEAR(calc.Theta(j, i), 3.0, 1e-12);
            EXPECT_NEAR(calc.Vega(j, i), 2.0, 1e-9);
            EXPECT_NEAR(calc.Rho(j, i), -1.0, 1e-9);
            EXPECT_NEAR(calc.Vega_KI(j, i), 3.0, 1e-9);
            EXPECT_NEAR(calc.Rho_KI(j, i), 0.0, 1e-9);
            // The knocked-in prices are the plain ones plus 5, and the constant cancels in the
            // difference.
            EXPECT_DOUBLE_EQ(calc.Delta_KI(j, i), calc.Delta(j, i));
        }
    }
    // Theta looks forward in time, so the last column has nothing ahead of it and repeats the
    // column before.
    for (int j = 1; j <= R; ++j)
        EXPECT_DOUBLE_EQ(calc.Theta(j, C), calc.Theta(j, C - 1));

    // Spot Greeks renew delta, gamma and theta and keep vega and rho.
    calc.Price(3, 2) += 1.0;
    // Price(3, 2) has just been raised by 1, so gamma there becomes (9 - 2 * 5 + 1) / 1 = 0. Vega
    // worked out again from the changed grid would be (0.02 - 1) / 0.01 = -98, so the 2 checked
    // below shows that it was left as it was.
    calc.CalcSpotGreeks();
    EXPECT_DOUBLE_EQ(calc.Gamma(3, 2), 2.0 - 2.0);
    EXPECT_NEAR(calc.Vega(3, 2), 2.0, 1e-9);
}

TEST(Calculator_PDE, GridFileFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grid.csv");
    NEWMAT::Matrix m(2, 3);
    m(1, 1) = 0;
    m(1, 2) = 1.5;
    m(1, 3) = kNaN;
    m(2, 1) = -2;
    m(2, 2) = M_PI;
    m(2, 3) = 100;
    // Both calls name the same file: the second grid must follow the first rather than replace it,
    // and each call returns 1 on success.
    ASSERT_EQ(append_matrix(m, path.toLocal8Bit().constData(), "First"), 1);
    ASSERT_EQ(append_matrix(m, path.toLocal8Bit().constData(), "Second"), 1);
    // Four decimals, so pi is rounded to 3.1416, and a separator after each element, the last one
    // in a row included. NaN is written as a word.
    const QString row = "0.0000, 1.5000, nan, \n-2.0000, 3.1416, 100.0000, \n";
    EXPECT_EQ(std_string(ReadAll(path)),
              std_string("MATRIX:First\n" + row + "MATRIX:Second\n" + row));
}

TEST(Calculator_PDE, GridFileThatCannotBeOpened)
{
    QTemporaryDir dir;
    // The directory "missing" is not created, so opening the file fails whatever rights the test
    // runs with.
    const std::string path = (dir.path() + "/missing/grid.csv").toStdString();
    NEWMAT::Matrix m(1, 1);
    m = 1;
    ::testing::internal::CaptureStdout();
    // Failure is reported twice, by the return value 0 and by a message on standard output, which
    // is why the output is captured around this call.
    const int written = append_matrix(m, path.c_str(), "Price");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, 0);
    EXPECT_EQ(out, "Can't open file to write:" + path + "\n");
}

TEST(Calculator_PDE, ExportWritesKnockedInGridsOnlyWhenKept)
{
    QTemporaryDir dir;
    Stairs_PDE stairs;
    stairs.Setup(80, 100, 120, 0.05, 0.1, 0.15, 0, SmallMarket());
    ASSERT_TRUE(stairs.Solve());
    const QString stairsPath = dir.filePath("stairs.csv");
    EXPECT_EQ(stairs.ExportPriceGrids(stairsPath.toLocal8Bit().constData()), 1);
    const QString stairsText = ReadAll(stairsPath);
    EXPECT_TRUE(stairsText.startsWith("MATRIX:Price\n"));
    EXPECT_FALSE(stairsText.contains("MATRIX:Price_KI"));
    // One title line and 11 price rows. A second grid would double the count, as it does for the
    // phoenix below.
    EXPECT_EQ(stairsText.count('\n'), 1 + 11);

    Phoenix_PDE phoenix;
    phoenix.Setup(103, 0.01, 75, MonthlyTimes(), SmallMarket());
    ASSERT_TRUE(phoenix.Solve());
    const QString phoenixPath = dir.filePath("phoenix.csv");
    EXPECT_EQ(phoenix.ExportPriceGrids(phoenixPath.toLocal8Bit().constData()), 1);
    const QString phoenixText = ReadAll(phoenixPath);
    // The line break belongs to the searched text: without it "MATRIX:Price" would also match the
    // title "MATRIX:Price_KI".
    EXPECT_TRUE(phoenixText.contains("MATRIX:Price\n"));
    EXPECT_TRUE(phoenixText.contains("MATRIX:Price_KI\n"));
    EXPECT_EQ(phoenixText.count('\n'), 2 * (1 + 11));
    // Every line of a grid holds Nt+1 elements.
    const QStringList lines = phoenixText.split('\n', Qt::SkipEmptyParts);
    // lines[0] is the title, so lines[1] is the first price row. Its separators equal its elements
    // because the last element is followed by one too.
    EXPECT_EQ(lines[1].count(", "), 13);
}

TEST(Calculator_PDE, GreeksRunWritesThePriceGridsFile)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // create_Greeks(true) writes PDE_Greeks.csv into the current directory, so the test moves into
    // a temporary one first.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    Snowball_PDE calc;
    calc.Setup(MonthlyTimes(), std::vector<double>(12, 103), std::vector<double>(12, 0.15),
               std::vector<double>(12, 75), 0.15, 0, 0, 0, 0, 0, SmallMarket());
    ASSERT_TRUE(calc.Solve());
    EXPECT_EQ(calc.create_Greeks(true), 1);
    const QString text = ReadAll(dir.filePath("PDE_Greeks.csv"));
    // The current directory belongs to the whole process and is put back before the checks, ahead
    // of the removal of the temporary one.
    QDir::setCurrent(previous);
    EXPECT_TRUE(text.startsWith("MATRIX:Price\n"));
    EXPECT_TRUE(text.contains("MATRIX:Price_KI\n"));
}

TEST(Calculator_PDE, SolveFailureLeavesGreekGridsUnsized)
{
    AirBag_PDE calc;  // defaults: low strike 100 >= high strike 80
    calc.setup = SmallMarket();
    EXPECT_FALSE(calc.Solve());
    // Zero rows mean that the Greek grids were not even allocated, and the price read after the
    // failed solve gives NaN rather than a number.
    EXPECT_EQ(calc.Delta.Nrows(), 0);
    EXPECT_EQ(calc.Vega.Nrows(), 0);
    EXPECT_TRUE(std::isnan(calc.GetPrice(100, 1, false)));

    Snowball_PDE snowball;
    PDE_Setup m = SmallMarket();
    m.volatility = -0.005;  // the raised volatility would be valid, the base is not
    snowball.Setup(MonthlyTimes(), std::vector<double>(12, 103), std::vector<double>(12, 0.15),
                   std::vector<double>(12, 75), 0.15, 0, 0, 0, 0, 0, m);
    EXPECT_FALSE(snowball.Solve());
    EXPECT_TRUE(std::isnan(snowball.GetPrice(100, 1, false)));
}

TEST(Calculator_PDE, GreekReadsAreNaNUntilTheGreeksAreWorkedOut)
{
    Snowball_PDE calc;
    calc.Setup(MonthlyTimes(), std::vector<double>(12, 103), std::vector<double>(12, 0.15),
               std::vector<double>(12, 75), 0.15, 0, 0, 0, 0, 0, SmallMarket());
    for (int round = 0; round < 2; ++round) {  // a solve again reads no stale Greeks
        // In the second round the Greeks of the first still exist when Solve starts. The solve has
        // to drop them, or the reads below would combine new prices with old Greeks.
        ASSERT_TRUE(calc.Solve());
        EXPECT_FALSE(std::isnan(calc.GetPrice(100, 1, false)));
        for (bool ki : {false, true}) {
            EXPECT_TRUE(std::isnan(calc.GetDelta(100, 1, ki)));
            EXPECT_TRUE(std::isnan(calc.GetGamma(100, 1, ki)));
            EXPECT_TRUE(std::isnan(calc.GetTheta(100, 1, ki)));
            EXPECT_TRUE(std::isnan(calc.GetVega(100, 1, ki)));
            EXPECT_TRUE(std::isnan(calc.GetRho(100, 1, ki)));
        }
        // The spot Greeks alone leave vega and rho unread.
        calc.CalcSpotGreeks();
        EXPECT_FALSE(std::isnan(calc.GetDelta(100, 1, false)));
        EXPECT_TRUE(std::isnan(calc.GetVega(100, 1, false)));
        calc.create_Greeks(false);
        EXPECT_FALSE(std::isnan(calc.GetVega(100, 1, true)));
        EXPECT_FALSE(std::isnan(calc.GetRho(100, 1, false)));
    }
    // Without knocked-in grids every knocked-in read stays NaN.
    DoubleSharkFin_PDE fin;
    fin.Setup(80, 120, 90, 110, 0.78, 0.78, 0.02, 0.02, SmallMarket());
    ASSERT_TRUE(fin.Solve());
    fin.create_Greeks(false);
    EXPECT_FALSE(std::isnan(fin.GetDelta(100, 1, false)));
    EXPECT_TRUE(std::isnan(fin.GetDelta(100, 1, true)));
    EXPECT_TRUE(std::isnan(fin.GetVega(100, 1, true)));
    EXPECT_TRUE(std::isnan(fin.GetRho(100, 1, true)));
}

TEST(Calculator_PDE, CopyReadsTheSameAndOwnsItsOutputs)
{
    // Held by pointer so that it can be destroyed in the middle of the test while the copy lives
    // on.
    auto original = std::make_unique<Snowball_PDE>();
    original->Setup(MonthlyTimes(), std::vector<double>(12, 103), std::vector<double>(12, 0.15),
                    std::vector<double>(12, 75), 0.15, 0, 0, 0, 0, 0, SmallMarket());
    ASSERT_TRUE(original->Solve());
    original->create_Greeks(false);
    Snowball_PDE copy(*original);
    // The setups hold pointers to the grids and steps that a solve fills. A plain member-wise copy
    // would leave them aimed at the original, so the copy has to point them at its own members.
    EXPECT_EQ(copy.setup.priceOut, &copy.Calculator_PDE::Price);
    EXPECT_EQ(copy.setup.knockedInOut, &copy.Price_KI);
    EXPECT_EQ(copy.setupVolUp.priceOut, &copy.PriceVolUp);
    EXPECT_EQ(copy.setup.dSOut, &copy.dS);
    EXPECT_DOUBLE_EQ(copy.GetPrice(100, 1, false), original->GetPrice(100, 1, false));
    EXPECT_DOUBLE_EQ(copy.GetVega(110, 0.5, true), original->GetVega(110, 0.5, true));
    const double before = original->GetPrice(100, 1, false);
    // With the original gone, a pointer still aimed at it would dangle, and the solve below would
    // write through it. Solving again must also reproduce the price noted before.
    original.reset();
    ASSERT_TRUE(copy.Solve());
    EXPECT_DOUBLE_EQ(copy.GetPrice(100, 1, false), before);
}
