// The calculator's analysis windows: the one-variable sweep and the S-sigma
// stress test, their logic on a priced snowball and their windows driven
// from the calculator offscreen.

#include "app/Facade.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"
#include "pricing_ui/volatility/OneVariableSweep.h"
#include "pricing_ui/volatility/PanelGreeks_UA.h"
#include "pricing_ui/volatility/PanelStress.h"
#include "pricing_ui/volatility/StressGrid.h"
#include "stores/Calendar.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Decodes literals as UTF-8 whatever the system locale is, so Chinese texts compare equal to those
// the windows show.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A one-year monthly snowball on a weekday calendar, priced once (prepared):
// at a spot of 100, or at another with its levels (knock-out 103 %, knock-in
// 80 %, ceiling 200 %) beside it.
struct PricedSnowball
{
    // The order matters: the calendar has to be loaded and installed before the dates are rolled
    // and the calculator is set up, and the form must be complete before GatherInputs reads it.
    explicit PricedSnowball(double spot = 100)
    {
        QByteArray text = "iTradeDay\n";
        // The calendar runs from 2024 to the end of 2026, well past both ends of the trade, with
        // Saturdays and Sundays left out and no holidays.
        for (QDate d(2024, 1, 1); d <= QDate(2026, 12, 31); d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
        QFile file(dir.filePath(QStringLiteral("days.csv")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.close();
            calendar.LoadCsv(file.fileName());
        }
        // Kept so that the destructor can put it back; the installed calendar is shared by the
        // whole process.
        previous = GetCalendar();
        InstallCalendar(&calendar);
        pdecalc::SnowballForm f;
        // At 100 the form's own levels stand. At 6.64 the ceiling becomes 13.28, the knock-out
        // 6.8392 and the knock-in 5.312, so the note keeps its shape at the other price scale.
        if (spot != 100) {
            f.spot = QString::number(spot);
            f.ceiling = QString::number(2 * spot);
            f.knockOut = QString::number(1.03 * spot);
            f.knockIn = QString::number(0.8 * spot);
        }
        f.startDate = 20250106;
        QStringList dates;
        // Each monthly date moves on to a trading day if needed: 6 April 2025 is a Sunday, so that
        // observation falls on 20250407.
        for (int m = 1; m <= 12; ++m)
            dates << QString::number(calendar.NextOrSameTradingDay(
                QDate(2025, 1, 6).addMonths(m).toString(QStringLiteral("yyyyMMdd")).toInt()));
        f.observationDates = dates.join(QLatin1Char('_'));
        // The trade ends on its last observation date, so the day count and the grid reach exactly
        // that far.
        f.endDate = dates.last().toInt();
        f.days = QString::number(calendar.CountBetween(f.startDate, f.endDate, 0));
        // One time step for each day counted by the calendar.
        f.timeSteps = f.days;
        pdecalc::GatherInputs(f, calc);
        pdecalc::SetupCalculator(f, calc);
    }
    // The body runs before the members are destroyed, so the global pointer has left this calendar
    // by the time the calendar goes.
    ~PricedSnowball() { InstallCalendar(previous); }

    QTemporaryDir dir;
    // Installed by address, so the object has to stay where it is while it lives.
    Calendar calendar{0};
    Calendar* previous = nullptr;
    Snowball_PDE calc;
};

// The plan limits the number of points by widening the step, except where the nominal 21 points
// can simply lose the last one.
TEST(OneVariableSweep, PlansAtMostTwentyPoints)
{
    struct Case
    {
        double start, end, step;
        int count;
        // The step after planning; it differs from the one asked for when there would be too many
        // points.
        double newStep;
    };
    // 0 to 10 by 0.1 would be 101 points, so the step becomes 10 / 20 = 0.5 and the last of the 20
    // points is 9.5. For 1 down to 0 the count is -1 / 0.1 + 1 = -9, so callers have to treat a
    // negative count as no points.
    const Case cases[] = {
        {0, 1, 0.05, 20, 0.05},    // 21 nominal points: 0 .. 0.95
        {100, 110, 5, 3, 5},
        {0, 10, 0.1, 20, 0.5},
        {1, 0, 0.1, -9, 0.1},     // end below start: nothing
    };
    for (const Case& c : cases) {
        const auto plan = oneVariable::PlanSweep(c.start, c.end, c.step);
        EXPECT_EQ(plan.count, c.count) << c.start << ".." << c.end;
        EXPECT_NEAR(plan.step, c.newStep, 1e-12) << c.start << ".." << c.end;
    }
    oneVariable::Range r;
    // The new range is one old step to either side of the value, with a tenth of that step: 0.02 -
    // 0.05 would be negative and is raised to 0, the end is 0.07 and the step 0.005.
    ASSERT_TRUE(oneVariable::Narrow(0.02, 0.05, r));
    EXPECT_DOUBLE_EQ(r.start, 0);
    EXPECT_DOUBLE_EQ(r.end, 0.07);
    EXPECT_DOUBLE_EQ(r.step, 0.005);
    // A negative or NaN value gives no range.
    EXPECT_FALSE(oneVariable::Narrow(-0.1, 0.05, r));
    EXPECT_FALSE(oneVariable::Narrow(NAN, 0.05, r));
    // Variable 3 is swept as a fraction but shown in percent, so 0.25 goes back as 25; the levels
    // of variables 0 and 1 go back unchanged.
    EXPECT_DOUBLE_EQ(oneVariable::HandBackValue(3, 0.25), 25);
    EXPECT_DOUBLE_EQ(oneVariable::HandBackValue(0, 103), 103);
    EXPECT_DOUBLE_EQ(oneVariable::HandBackValue(1, 80), 80);
}

TEST(OneVariableSweep, SweepsACopyAndFindsTheNearestPoint)
{
    PricedSnowball s;
    // Default-constructed and not set up, so the sweep has to refuse it before it reads any input.
    Snowball_PDE unprepared;
    EXPECT_EQ(oneVariable::Run(unprepared, 3, 0, 1, 0.05, 100).status, oneVariable::Sweep::NotPrepared);

    // A copy taken before the sweep, to compare with afterwards, since variable 0 replaces the
    // knock-out levels.
    const std::vector<double> levels = s.calc.knockOutLevels;
    const auto sweep = oneVariable::Run(s.calc, 0, 100, 110, 5, 100);
    ASSERT_EQ(sweep.status, oneVariable::Sweep::Done);
    EXPECT_EQ(sweep.x, (std::vector<double>{100, 105, 110}));
    ASSERT_EQ(sweep.y.size(), 3u);
    // The index "best" must point at the smallest distance to the target, so no other point may
    // lie closer.
    for (size_t j = 0; j < 3; ++j)
        EXPECT_LE(std::fabs(sweep.y[sweep.best] - 100), std::fabs(sweep.y[j] - 100));
    EXPECT_EQ(s.calc.knockOutLevels, levels);  // the opener's calculator is untouched

    // A knock-out level above the grid prices nothing; a target that is no number has no nearest point.
    EXPECT_EQ(oneVariable::Run(s.calc, 0, 150, 250, 50, 100).status, oneVariable::Sweep::Unpriceable);
    // Every distance to NaN is NaN, which compares as neither smaller nor larger, so the prices
    // exist but none of them can be called nearest.
    EXPECT_EQ(oneVariable::Run(s.calc, 3, 0.1, 0.2, 0.05, NAN).status, oneVariable::Sweep::NoBest);
}

// 定价 refuses a volatility of 0, so no sweep prices there: a volatility
// sweep from 0 starts one step up, and a sweep of any other input refuses a
// calculator without a volatility above 0.
TEST(OneVariableSweep, NeverPricesAtAZeroVolatility)
{
    PricedSnowball s;
    const auto fromZero = oneVariable::Run(s.calc, 3, 0, 1, 0.05, 100);
    ASSERT_EQ(fromZero.status, oneVariable::Sweep::Done);
    // The plan has 20 points, 0 to 0.95; the one at 0 is dropped, which leaves 19 starting at
    // 0.05.
    ASSERT_EQ(fromZero.x.size(), 19u);
    EXPECT_NEAR(fromZero.x.front(), 0.05, 1e-12);
    EXPECT_EQ(fromZero.y.size(), fromZero.x.size());
    // The points run from -0.2 to 0, so none is above zero and nothing remains to price.
    EXPECT_EQ(oneVariable::Run(s.calc, 3, -0.2, 0, 0.05, 100).status, oneVariable::Sweep::NoVolatility);

    // Copied from a prepared calculator, so the refusal below comes from the volatility and not
    // from missing preparation.
    Snowball_PDE flat(s.calc);
    flat.setup.volatility = 0;
    // Variable 3 is left out because it is the volatility: its sweep supplies its own values and
    // does not depend on the one set in the calculator.
    for (int variable : {0, 1, 2, 4, 5}) {
        const oneVariable::Range r = oneVariable::DefaultRange(variable);
        EXPECT_EQ(oneVariable::Run(flat, variable, r.start, r.end, r.step, 100).status,
                  oneVariable::Sweep::NoVolatility)
            << variable;
    }
}

TEST(StressGrid, RefusesAVolatilityThatIsMissingOrNotAboveZero)
{
    // An empty text and "-" both count as missing, other text as no number. With a negative step
    // the range from 0.3 falls to -0.1, so looking at the start alone would miss the levels at and
    // below zero.
    const struct
    {
        const char *start, *end, *step;
        const char* fault;
    } cases[] = {
        {"", "0.5", "0.05", "波动率开始：缺失"},
        {"abc", "0.5", "0.05", "波动率开始：不是数字"},
        {"0.05", "0.5", "-", "波动率步长：缺失"},
        {"0", "0.5", "0.05", "波动率：须大于0"},
        {"0.3", "-0.1", "-0.1", "波动率：须大于0"},
    };
    // Comparing with the whole list also proves that one bad field yields one message and no
    // follow-up faults.
    for (const auto& c : cases)
        EXPECT_EQ(stress::VolatilityFaults(U(c.start), U(c.end), U(c.step)), QStringList{U(c.fault)}) << c.fault;
    EXPECT_TRUE(stress::VolatilityFaults(U("0.05"), U("0.5"), U("0.05")).isEmpty());

    PricedSnowball s;
    stress::Result r;
    // Compute makes its own check, so a caller that skips VolatilityFaults still gets no row
    // priced at zero; the result stays empty, without the valid rows 0.1 and 0.2.
    EXPECT_FALSE(stress::Compute(s.calc, {70, 130, 10}, {0, 0.2, 0.1}, 0.5, r));
    EXPECT_TRUE(r.tv.empty());
}

TEST(StressGrid, LevelCountsAndColours)
{
    // Both ends count here: (130 - 70) / 10 + 1 = 7.
    EXPECT_EQ((stress::Levels{70, 130, 10}).Count(), 7);
    EXPECT_EQ((stress::Levels{0.05, 0.5, 0.05}).Count(), 10);
    // In doubles (0.5 - 0.2) / 0.1 + 1 falls a little short of 4 and is cut to 3, so the level 0.5
    // gets no row.
    EXPECT_EQ((stress::Levels{0.2, 0.5, 0.1}).Count(), 3);  // just below 4 in double precision
    EXPECT_EQ((stress::Levels{1, 0, 1}).Count(), 0);
    // A step of 0 gives no levels, so the quotient must not be used as a count.
    EXPECT_EQ((stress::Levels{0, 1, 0}).Count(), 0);

    // Colours are scaled over the whole matrix, each side of the target on its own. Above 100 the
    // values span 101 to 108 and get 1 to 8, so 104.5 gets 4; below, 99 to 92 get -1 to -8 and 95
    // gets -5. The target itself and NaN get 0.
    const stress::Matrix values = {{101, 108, 100, NAN}, {99, 92, 104.5, 95}};
    const auto levels = stress::ColourLevels(values, 100);
    EXPECT_EQ(levels[0], (std::vector<int>{1, 8, 0, 0}));
    EXPECT_EQ(levels[1], (std::vector<int>{-1, -8, 4, -5}));
    // Bands without width.
    EXPECT_EQ(stress::ColourLevels({{5, 5, -2}}, 0)[0], (std::vector<int>{1, 1, -1}));
}

TEST(StressGrid, OneSolvePerVolatilityOnACopy)
{
    PricedSnowball s;
    stress::Result r;
    Snowball_PDE unprepared;
    EXPECT_FALSE(stress::Compute(unprepared, {70, 130, 10}, {0.05, 0.5, 0.05}, 0.5, r));
    const double vol = s.calc.setup.volatility;
    // Written as 100.0 because 100 / 243 in integers would be 0. The rows are the volatilities
    // 0.1, 0.2 and 0.3, the columns the spot levels 70 to 130.
    ASSERT_TRUE(stress::Compute(s.calc, {70, 130, 10}, {0.1, 0.3, 0.1}, 100.0 / 243, r));
    ASSERT_EQ(r.tv.size(), 3u);
    ASSERT_EQ(r.tv[0].size(), 7u);
    // The solves at other volatilities must not leak into the calculator the caller passed in.
    EXPECT_DOUBLE_EQ(s.calc.setup.volatility, vol);
    // Higher volatility lowers the note's value at the spot; delta is positive above the knock-in.
    EXPECT_GT(r.tv[0][3], r.tv[2][3]);
    // Row 1 is the volatility 0.2 and column 3 the level 70 + 3 * 10 = 100.
    EXPECT_GT(r.delta[1][3], 0);
    EXPECT_TRUE(std::isfinite(r.gamma[1][3]));
}

// The spot levels are percents of the calculator's spot: at 6.64 the
// defaults 70-130 read 4.648-8.632 (they read nan off its grid of 0-13.28,
// and nothing said so); at 100 they read as prices. Level 100 reads the
// calculator's own price at its spot; 300 % is off the grid at 6.64 and said.
TEST(StressGrid, TheSpotLevelsArePercentsOfTheCalculatorsSpot)
{
    const struct
    {
        const char* name;
        double spot;
        stress::Levels levels;
        int atTheSpot;  // the column of level 100
        // In percent, as the levels were entered, not as prices.
        std::vector<double> offGrid;
    } cases[] = {
        {"at_100", 100, {70, 130, 10}, 3, {}},
        {"at_6_64", 6.64, {70, 130, 10}, 3, {}},
        {"past_the_grid_at_6_64", 6.64, {100, 300, 100}, 0, {300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PricedSnowball s(c.spot);
        // Checks that the form's text became the spot, since the levels below are percents of it.
        ASSERT_DOUBLE_EQ(s.calc.setup.S0, c.spot);
        const double years = 100.0 / 243;
        stress::Result r;
        ASSERT_TRUE(stress::Compute(s.calc, c.levels, {0.1, 0.3, 0.1}, years, r));
        ASSERT_EQ(r.tv.size(), 3u);
        EXPECT_EQ(r.offGrid, c.offGrid);
        for (size_t j = 0; j < r.tv[1].size(); ++j) {
            // Exact comparison of doubles works because these levels are whole numbers. At 6.64,
            // 200 % is 13.28, the edge of the grid, and still has a price; 300 % is 19.92 and
            // reads NaN.
            const bool off = std::find(c.offGrid.begin(), c.offGrid.end(), c.levels.At(static_cast<int>(j))) !=
                             c.offGrid.end();
            EXPECT_EQ(std::isnan(r.tv[1][j]), off) << j;
        }
        // The middle volatility is the calculator's own (0.2 against its 18 %
        // differs), so level 100 is read against a copy solved at 0.2.
        Snowball_PDE at20(s.calc);
        // Volatility and read life are set before SolvePrice, and GetPrice then reads at the same
        // "years" that Compute was given; otherwise the two prices would not be comparable.
        at20.SetVariable(Snowball_PDE::Volatility, 0.2);
        at20.SetReadLife(years);
        at20.SolvePrice();
        EXPECT_NEAR(r.tv[1][static_cast<size_t>(c.atTheSpot)], at20.GetPrice(c.spot, years, false), 1e-9);
    }
}

// "更精确..." keeps its large red text, and the button is wide and tall
// enough for it: the text ran past the button's edge.
TEST(OneVariableWindow, TheMorePreciseButtonShowsItsWholeText)
{
    PanelGreeks_UA dialog(100);
    dialog.show();
    // Lets the pending layout and style events run; the button's size and font are measured below
    // and should be the ones on screen.
    QApplication::processEvents();
    QPushButton* more = dialog.pushButton_more;
    EXPECT_EQ(more->text(), U("更精确..."));
    EXPECT_EQ(more->styleSheet(), QStringLiteral("font-size:18px;color:red"));
    EXPECT_EQ(more->font().pixelSize(), 18);
    const QFontMetrics metrics(more->font());
    const int textWidth = metrics.horizontalAdvance(more->text());
    // The style's own text margins (a few pixels each side) come on top.
    EXPECT_GE(more->width(), textWidth + 12) << "text " << textWidth << ", button " << more->width();
    EXPECT_GE(more->height(), metrics.height() + 4) << "text " << metrics.height() << ", button " << more->height();
}

// Drives the calculator window fetched from the panel registry. The tests call the slots directly,
// so each starts by putting the form back to its defaults.
class AnalysisWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPricingUiPanels();
        w = qobject_cast<DialogCalculatorPDE*>(GetPanel(84));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use w
        // without checking it.
        ASSERT_NE(w, nullptr);
        w->on_pushButton_default_param_clicked();
        w->comboBox_type->setCurrentIndex(0);
    }
    // Borrowed from the registry; the fixture does not delete it.
    DialogCalculatorPDE* w = nullptr;
};

TEST_F(AnalysisWindows, KnowXFindOneHandsTheChosenValueBack)
{
    // The window may already have been priced by an earlier test, and the refusal can be seen only
    // on a calculator that is not prepared yet.
    if (!w->Calculator().prepared) {
        ScriptedDialogs first;
        first.Button(QMessageBox::Ok);
        w->on_pushButton_univariate_clicked();  // nothing priced yet
        ASSERT_EQ(first.Seen().size(), 1u);
        EXPECT_EQ(first.Seen()[0].text, U("结构信息未初始化，请先点击【定价】"));
    }
    w->on_pushButton_price_clicked();
    ASSERT_TRUE(w->Calculator().prepared) << w->lineEdit_price->text().toStdString();

    ScriptedDialogs dialogs;
    // Filled inside the callback and checked after it, so the dialog's widgets are not touched
    // once the dialog has closed.
    QString seenTarget, seenEnd, best;
    // Runs while the dialog is open, in place of the user, and its return value becomes the
    // dialog's result.
    dialogs.Then([&](const Dialogs::Request& request) {
        auto* dialog = qobject_cast<PanelGreeks_UA*>(request.dialog);
        Dialogs::Answer a;
        // The cast gives null for another kind of dialog; the default answer is then returned and
        // the checks below fail instead of the test crashing.
        if (!dialog)
            return a;
        seenTarget = dialog->lineEdit_target->text();
        seenEnd = dialog->lineEdit_end->text();
        dialog->lineEdit_start->setText(QStringLiteral("0.1"));
        dialog->lineEdit_end->setText(QStringLiteral("0.3"));
        dialog->on_pushButton_analyse_clicked();
        best = dialog->lineEdit_param->text();
        // Pictures are written only on request, so a normal run leaves nothing in /tmp.
        if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            dialog->grab().save(QStringLiteral("/tmp/shots/18-univariate.png"));
        }
        dialog->on_pushButton_use_clicked();
        dialog->lineEdit_param->setText(QStringLiteral("0.12"));
        // Chooses another variable after the first value was handed back, so one dialog returns
        // two results to different fields.
        dialog->comboBox_param->setCurrentIndex(5);
        dialog->on_pushButton_use_clicked();
        a.result = QDialog::Accepted;
        return a;
    });
    w->on_pushButton_search_100_clicked();
    EXPECT_EQ(seenTarget, QStringLiteral("100"));
    EXPECT_EQ(seenEnd, QStringLiteral("1"));
    ASSERT_NE(best, QStringLiteral("-"));
    // The dialog works in fractions and the calculator's field in percent, so 0.2 would read 20;
    // the same formatting is used on both sides to compare texts.
    EXPECT_EQ(w->lineEdit_vol->text(), QString::number(best.toDouble() * 100, 'g', 6));
    EXPECT_EQ(w->lineEdit_coupon->text(), QStringLiteral("12"));
    // Variable 5 fills both coupon fields with the one value, 0.12 * 100 = 12.
    EXPECT_EQ(w->lineEdit_dividendCoupon->text(), QStringLiteral("12"));
}

// The analysis windows check the volatility as 定价 does: 知x求1 and 压力测试
// with an empty 波动率 open nothing (it is missing, not 0), and the stress
// window prices no row at a volatility of 0.
TEST_F(AnalysisWindows, AMissingOrZeroVolatilityIsRefused)
{
    w->on_pushButton_price_clicked();
    ASSERT_TRUE(w->Calculator().prepared);
    ScriptedDialogs dialogs;
    w->lineEdit_vol->clear();
    // One answer for each of the two clicks that follow.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    w->on_pushButton_search_100_clicked();
    w->on_pushButton_stress_test_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    for (const auto& seen : dialogs.Seen()) {
        EXPECT_EQ(seen.title, U("缺少定价参数："));
        EXPECT_TRUE(seen.text.contains(U("波动率(%)：缺失"))) << seen.text.toStdString();
    }

    // With a volatility again the stress window opens; the refusal to follow is then about the
    // window's own range.
    w->lineEdit_vol->setText(QStringLiteral("18"));
    w->on_pushButton_stress_test_clicked();
    PanelStress* panel = DialogCalculatorPDE::StressWindow();
    ASSERT_NE(panel, nullptr);
    panel->lineEdit_vStart->setText(QStringLiteral("0"));
    panel->lineEdit_vEnd->setText(QStringLiteral("0.2"));
    panel->lineEdit_vStep->setText(QStringLiteral("0.1"));
    // Taken before the refused calculation, to show that the grid keeps its rows.
    const int rows = panel->table_tv->rowCount();
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_calc_clicked();
    // The same recorder goes on counting, so this box is the third, at index 2.
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    EXPECT_EQ(dialogs.Seen()[2].title, U("缺少定价参数："));
    EXPECT_TRUE(dialogs.Seen()[2].text.contains(U("波动率：须大于0"))) << dialogs.Seen()[2].text.toStdString();
    EXPECT_EQ(panel->table_tv->rowCount(), rows);
}

TEST_F(AnalysisWindows, StressWindowIsOneAndExportsItsGrids)
{
    w->on_pushButton_price_clicked();
    w->on_pushButton_stress_test_clicked();
    PanelStress* panel = DialogCalculatorPDE::StressWindow();
    ASSERT_NE(panel, nullptr);
    w->on_pushButton_stress_test_clicked();
    // A second click must reuse the window, not open another beside it.
    EXPECT_EQ(DialogCalculatorPDE::StressWindow(), panel);

    panel->lineEdit_vStart->setText(QStringLiteral("0.1"));
    panel->lineEdit_vEnd->setText(QStringLiteral("0.3"));
    panel->lineEdit_vStep->setText(QStringLiteral("0.1"));
    panel->on_pushButton_calc_clicked();
    QTableWidget* tv = panel->table_tv;
    ASSERT_EQ(tv->rowCount(), 3);
    // The column of volatilities and the seven levels 70 to 130.
    ASSERT_EQ(tv->columnCount(), 8);
    EXPECT_EQ(tv->horizontalHeaderItem(0)->text(), U("情景"));
    EXPECT_EQ(tv->horizontalHeaderItem(1)->text(), QStringLiteral("70"));
    EXPECT_EQ(tv->item(0, 0)->text(), QStringLiteral("10%"));
    EXPECT_EQ(tv->item(2, 0)->text(), QStringLiteral("30%"));
    // Column 4 is the level 100; its value is shown with three decimals.
    EXPECT_EQ(tv->item(1, 4)->text().section(QLatin1Char('.'), 1).size(), 3);
    EXPECT_NE(panel->table_gamma->item(1, 4)->text(), QStringLiteral("-"));
    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        panel->grab().save(QStringLiteral("/tmp/shots/18-stress.png"));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stress.csv"));
    ScriptedDialogs dialogs;
    // An empty path stands for a cancelled dialog, the second answer is where the file goes.
    dialogs.Text(QString()).Text(path);
    panel->on_pushButton_data_clicked();  // cancelled
    EXPECT_EQ(dialogs.Seen()[0].title, U("压力测试数据存为:"));
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("stress_data_")));
    // A relative name, so it looks in the working directory: cancelling must not fall back to a
    // default file there.
    EXPECT_FALSE(QFile::exists(QStringLiteral("stress_data.csv")));
    panel->on_pushButton_data_clicked();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The export is GBK, so it is decoded as such before the Chinese header can be compared.
    const QStringList lines = QTextCodec::codecForName("GBK")->toUnicode(file.readAll()).split(QLatin1Char('\n'));
    QStringList names;
    for (const QString& line : lines)
        if (line == QStringLiteral("TV") || line == QStringLiteral("Delta") || line == QStringLiteral("Gamma"))
            names << line;
    // Collected in file order, so this also fixes the order of the three grids.
    EXPECT_EQ(names, (QStringList{"Delta", "Gamma", "TV"}));
    EXPECT_TRUE(lines.contains(U("情景,70,80,90,100,110,120,130")));

    // A level beyond the grid (its ceiling 200) reads nan and is said.
    panel->lineEdit_sStart->setText(QStringLiteral("100"));
    panel->lineEdit_sEnd->setText(QStringLiteral("300"));
    panel->lineEdit_sStep->setText(QStringLiteral("100"));
    // A fresh recorder, so its count starts again at this calculation.
    ScriptedDialogs offGrid;
    offGrid.Button(QMessageBox::Ok);
    panel->on_pushButton_calc_clicked();
    ASSERT_EQ(offGrid.Seen().size(), 1u);
    EXPECT_EQ(offGrid.Seen()[0].text, U("价格水平（标的价格的百分比）超出定价网格，显示为nan：300"));
    // The levels are now 100, 200 and 300, so column 3 is the one off the grid.
    EXPECT_EQ(tv->item(1, 3)->text(), QStringLiteral("nan"));
}

} // namespace
