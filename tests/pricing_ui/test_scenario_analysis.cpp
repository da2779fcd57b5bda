// Scenario levels, payoffs at maturity by product type and the scenario
// table and payoff curves of the pricing panel.

#include "tests/pricing_ui/PricingUiTestSupport.h"

#include "pricing/params/OptionStructure.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "pricing_ui/pricing_panel/ScenarioAnalysis.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/PlotCurve.h"

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

#include <QLineEdit>
#include <QStringList>
#include <QTableWidget>

#include <cmath>
#include <limits>

using namespace pricinguitest;

namespace {

// NaN compares false with everything, itself included, so a plain range test can let it through;
// the cases use it as a step and as a product type.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The count covers levels from the lower bound up to, but without, the upper one: 70 to 130 by 10
// gives 6 (70 to 120), and 135 also gives 6 because the half step is dropped. Equal bounds are
// accepted with no level at all. Refused are a zero or NaN step, bounds in reverse, 1000 levels,
// and 1e300 / 1e-300, which overflows to infinity and must not reach a conversion to int.
TEST(ScenarioLevels, CountAndRefusals)
{
    const struct
    {
        double lower, upper, step;
        bool ok;
        int count;
    } cases[] = {{70, 130, 10, true, 6}, {70, 135, 10, true, 6},  {70, 70, 10, true, 0},
                 {0, 100, 1, true, 100}, {0, 1000, 1, false, 0},  {70, 130, 0, false, 0},
                 {130, 70, 10, false, 0}, {70, 130, NaN, false, 0}, {70, 1e300, 1e-300, false, 0}};
    for (const auto& c : cases) {
        // Starts at a value no row expects, so an accepted row whose count was not written fails.
        int count = -1;
        EXPECT_EQ(ScenarioLevelCount(c.lower, c.upper, c.step, count), c.ok) << c.lower << " " << c.upper << " " << c.step;
        // Refused rows carry a 0 that is not compared; what the count holds after a refusal is
        // left open here.
        if (c.ok) {
            EXPECT_EQ(count, c.count);
        }
    }
}

// The next name is one above the highest number in use, so the numbers may have gaps, and the
// optional pointer receives the number chosen.
TEST(ScenarioCurves, NamesNeverRepeat)
{
    std::map<QString, std::vector<QString>> curves;
    unsigned k = 0;
    EXPECT_EQ(NextCurveName(curves, &k), QStringLiteral("PayOff_1"));
    EXPECT_EQ(k, 1u);
    // As text "PayOff_10" sorts before "PayOff_9", so taking the map's last key would give 10 a
    // second time; the numbers have to be compared as numbers.
    curves[QStringLiteral("PayOff_9")] = {};
    curves[QStringLiteral("PayOff_10")] = {};
    EXPECT_EQ(NextCurveName(curves), QStringLiteral("PayOff_11"));
    curves.clear();
    // A curve named in another pattern takes no part in the numbering, so it starts at 1 again.
    curves[QStringLiteral("other")] = {};
    EXPECT_EQ(NextCurveName(curves), QStringLiteral("PayOff_1"));
}

// A trade of the type with S0 = initial price = 100 and notional a million
// (quantity 10,000).
Trade_OTC Trade(int type, ParamValues values, ParamSeries series = {})
{
    Trade_OTC trade;
    trade.notional = 1e6;
    trade.initialPrice = 100;
    trade.values = std::move(values);
    // Written after the caller's values are moved in, so an entry 2 or 5 among those is
    // overwritten and the type argument decides the product.
    trade.values[2] = type;
    trade.values[5] = 100;
    trade.series = std::move(series);
    return trade;
}

// Expected amounts are money for the whole trade, worked out by hand from a notional of 1e6 and a
// quantity of 1e6 / 100 = 10,000.
TEST(Payoffs, ByProductType)
{
    // Above 103 it pays the last rate of series 35, 1e6 * 1.2; between 80 and 103 it pays value
    // 41, 1e6 * 1.05; at 70 it pays 70 / 100 of the notional. Without value 41 the middle case
    // pays 1.1e6, which matches the first rate of the series.
    const Trade_OTC snowball = Trade(23, {{41, 0.05}}, {{34, {103, 103}}, {42, {80}}, {35, {0.1, 0.2}}});
    // Between the barriers value 39 is added to the notional: 1e6 * 1.01.
    const Trade_OTC phoenix = Trade(24, {{39, 0.01}}, {{34, {103}}, {42, {80}}});
    // Price differences scale with the quantity, rates with the notional. The put at 90 gives (100
    // - 90) * 10,000 * 0.5 = 5e4, and the binary call 0.1 * 1e6 = 1e5. The concave and convex
    // payoffs of 2 are per unit, so 2 * 10,000 = 2e4. The accumulator at 90 loses (95 - 90) *
    // 10,000 * 2, and the autocall at 70 returns 1e6 - (80 - 70) * 10,000 = 0.9e6.
    const struct
    {
        const char* name;
        Trade_OTC trade;
        double x;
        double payoff;
    } cases[] = {
        {"vanilla call in the money", Trade(1, {{8, 0}, {17, 100}, {14, 1}}), 110, 1e5},
        {"vanilla call out of the money", Trade(1, {{8, 0}, {17, 100}, {14, 1}}), 90, 0},
        {"vanilla put with participation", Trade(1, {{8, 1}, {17, 100}, {14, 0.5}}), 90, 5e4},
        // Absent parameters read as the pricers read them, not as NaN.
        {"vanilla call without participation", Trade(1, {{8, 0}, {17, 100}}), 110, 1e5},
        {"snowball without bonus coupon", Trade(23, {}, {{34, {103, 103}}, {42, {80}}, {35, {0.1, 0.2}}}), 90, 1.1e6},
        {"up-and-out call knocked out", Trade(11, {{8, 0}, {17, 100}, {23, 0.03}, {27, 0}}, {{34, {120}}}), 125, 3e4},
        {"up-and-out call alive", Trade(11, {{8, 0}, {17, 100}, {23, 0.03}, {27, 0}}, {{34, {120}}}), 110, 1e5},
        {"knock-out without barrier", Trade(11, {{8, 0}, {17, 100}}), 110, 0},
        {"down-and-in put not knocked in", Trade(12, {{8, 1}, {17, 100}, {49, 0.02}, {28, 1}}, {{42, {80}}}), 90,
         2e4},
        {"down-and-in put knocked in", Trade(12, {{8, 1}, {17, 100}, {49, 0.02}, {28, 1}}, {{42, {80}}}), 70, 3e5},
        {"binary call", Trade(14, {{8, 0}, {17, 100}, {20, 0.1}}), 101, 1e5},
        {"binary put", Trade(16, {{8, 1}, {17, 100}, {20, 0.1}}), 101, 0},
        {"concave inside", Trade(17, {{16, 90}, {18, 110}, {20, 2}}), 100, 0},
        {"concave outside", Trade(17, {{16, 90}, {18, 110}, {20, 2}}), 120, 2e4},
        {"convex on the edge", Trade(18, {{16, 90}, {18, 110}, {20, 2}}), 110, 2e4},
        {"accumulator below strike", Trade(20, {{17, 95}, {33, 2}}, {{34, {105}}}), 90, -1e5},
        {"accumulator above barrier", Trade(20, {{17, 95}, {33, 2}}, {{34, {105}}}), 110, 0},
        {"autocall knocked out", Trade(22, {{17, 80}}, {{34, {103}}, {35, {0.1}}}), 104, 1.1e6},
        {"autocall below strike", Trade(22, {{17, 80}}, {{34, {103}}, {35, {0.1}}}), 70, 0.9e6},
        {"snowball knocked out", snowball, 110, 1.2e6},
        {"snowball between barriers", snowball, 90, 1.05e6},
        {"snowball knocked in", snowball, 70, 0.7e6},
        {"phoenix between barriers", phoenix, 90, 1.01e6},
        {"three steps", Trade(28, {{16, 90}, {18, 110}, {19, 0.01}, {21, 0.03}}), 100, 1e4},
        {"four steps", Trade(29, {{16, 90}, {17, 100}, {18, 110}, {19, 0.01}, {20, 0.02}, {21, 0.03}}), 105, 2e4},
        {"range accrual", Trade(19, {}), 100, 0},
    };
    // The amounts reach 1.2e6, so a tolerance of 1e-6 leaves room for rounding and nothing else.
    for (const auto& c : cases)
        EXPECT_NEAR(PayoffAtMaturity(c.trade, c.x), c.payoff, 1e-6) << c.name;
    Trade_OTC unknown = Trade(1, {});
    // Converting NaN to an integer is undefined in C++, so a type that is no number has to be
    // caught before it selects a payoff; such a trade pays 0.
    unknown.values[2] = NaN;
    EXPECT_EQ(PayoffAtMaturity(unknown, 100), 0.0);
}

// A one-year call or put as the panel's texts describe it, with strike and initial price both 100.
// Parameters not set here stay as InitOptionStructure leaves them.
OptionStructure VanillaLeg(const char* side)
{
    OptionStructure leg;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns the leg.
    EXPECT_TRUE(InitOptionStructure(U("香草"), leg));
    leg.SetParam(U("结构"), U("香草"));
    leg.SetParam(U("交易"), U(side));
    leg.SetParam(U("起始日"), QStringLiteral("20240102"));
    leg.SetParam(U("到期日"), QStringLiteral("20250102"));
    // Levels are prices in this mode. The tests that switch to 百分比 afterwards keep the strike text
    // 100, which then means 100 % of the initial price.
    leg.SetParam(U("价格模式"), U("数值"));
    leg.SetParam(U("期初价格"), QStringLiteral("100"));
    leg.SetParam(U("行权价"), QStringLiteral("100"));
    leg.SetParam(U("名义本金"), QStringLiteral("1000000"));
    return leg;
}

// Adds nothing to LegDb; it gives these parameterised tests a suite name of their own, which the
// macro at the end of the namespace needs.
class Scenarios : public LegDb
{
};

TEST_P(Scenarios, TableAndCurvesOfTheStructure)
{
    PanelPricing p;
    const OptionStructure leg = VanillaLeg("买");
    p.LoadLegsFromTexts({leg.ToText()});
    // 135 is not a whole number of steps of 10 above 70, so the analysis writes the bound it
    // really uses, 70 + 6 * 10 = 130, back into the field.
    p.UpperEdit()->setText(QStringLiteral("135"));
    p.on_pushButton_scenario_clicked();
    // The panel refills this same widget, so the pointer serves for all the analyses below.
    QTableWidget* table = p.ScenarioTable();
    EXPECT_EQ(p.UpperEdit()->text(), QStringLiteral("130"));
    // One column of row names and six levels, 70 % to 120 %; the upper bound gets no column.
    ASSERT_EQ(table->columnCount(), 7);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("70%"));
    EXPECT_EQ(table->horizontalHeaderItem(6)->text(), QStringLiteral("120%"));
    EXPECT_EQ(Cell(table, 1, 0), QStringLiteral("PNL"));
    // Column 4 is the 100 % level, from which the PNL row is measured, so it reads zero there.
    EXPECT_EQ(Cell(table, 1, 4), QStringLiteral("0.00"));
    // A bought call gains with the underlying.
    const double low = Cell(table, 0, 1).remove(',').toDouble();
    const double high = Cell(table, 0, 6).remove(',').toDouble();
    EXPECT_LT(low, high);
    EXPECT_LT(Cell(table, 1, 1).remove(',').toDouble(), 0);
    EXPECT_NE(Cell(table, 2, 3), QStringLiteral("-"));
    ASSERT_EQ(p.CurveRegister().count(QStringLiteral("PayOff_1")), 1u);
    // The register maps a curve to the pricing numbers of its legs, so the number has to survive
    // the way through ToText and back.
    EXPECT_EQ(p.CurveRegister()[QStringLiteral("PayOff_1")], std::vector<QString>{leg.PricingNo()});
    EXPECT_EQ(p.Chart()->Curves().size(), 1u);

    // Two legs: no per-unit delta. New legs taken from a text clear the
    // curves of the legs before; a second analysis of the same legs gets
    // the next number.
    p.LoadLegsFromTexts({leg.ToText(), VanillaLeg("卖").ToText()});
    p.LowerEdit()->setText(QStringLiteral("90"));
    p.UpperEdit()->setText(QStringLiteral("120"));
    p.on_pushButton_scenario_clicked();
    // 90 to 120 by 10 gives the levels 90, 100 and 110, plus the column of names.
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(Cell(table, 2, 1), QStringLiteral("-"));
    // Bought and sold alike: nothing left at any level; 100% is the second level here.
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Cell(table, 1, k), QStringLiteral("0.00")) << k;
    EXPECT_EQ(p.CurveRegister().count(QStringLiteral("PayOff_1")), 1u);
    EXPECT_EQ(p.Chart()->Curves().size(), 1u);
    p.on_pushButton_scenario_clicked();
    EXPECT_EQ(p.CurveRegister().count(QStringLiteral("PayOff_2")), 1u);
    EXPECT_EQ(p.Chart()->Curves().size(), 2u);

    ScriptedDialogs dialogs;
    // The answer is queued before the click, since the message box opens inside the handler and
    // needs its reply there.
    dialogs.Button(QMessageBox::Ok);
    p.StepEdit()->setText(QStringLiteral("0"));
    p.on_pushButton_scenario_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误:"));
    EXPECT_EQ(dialogs.Seen()[0].text, U("请输入有效参数！"));
    // Refused: neither the table nor the payoffs of the analyses before stay.
    EXPECT_EQ(table->columnCount(), 1);
    EXPECT_TRUE(p.Chart()->Curves().empty());
    EXPECT_TRUE(p.CurveRegister().empty());
}

// Levels in percent are priced only as prices of a usable initial price: a
// leg whose 期初价格 is "-" or text, or whose level is no number, is refused
// with the reason, as by 试算, and nothing is priced.
TEST_P(Scenarios, RefusesLevelsThatCannotBeConverted)
{
    // Each row spoils one parameter of an otherwise valid percent leg.
    const struct
    {
        const char* name;
        const char* param;
        const char* value;
        const char* reason;  // the box's text starts with it
    } cases[] = {
        {"initial price dash", "期初价格", "-", "期初价格为空"},
        {"initial price text", "期初价格", "abc", "期初价格"},
        {"strike text", "行权价", "abc", "百分比价格无法换算为价格："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelPricing p;
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("价格模式"), U("百分比"));
        // Set last, so the bad value replaces the one VanillaLeg gave.
        leg.SetParam(U(c.param), U(c.value));
        p.LoadLegsFromTexts({leg.ToText()});
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        p.on_pushButton_scenario_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        // The title carries the pricing number, which tells the user which leg was refused.
        EXPECT_EQ(dialogs.Seen()[0].title, leg.PricingNo() + U("结构参数错误："));
        EXPECT_TRUE(dialogs.Seen()[0].text.startsWith(U(c.reason))) << dialogs.Seen()[0].text.toStdString();
        EXPECT_EQ(Cell(p.ScenarioTable(), 0, 1), QStringLiteral("-"));
        EXPECT_TRUE(p.CurveRegister().empty());
    }
}

// A refused "情景分析" or "试算" shows no figure of the legs as they stood
// before: the price of 试算 (93,277.3737 stayed beside 期初价格 "-"), the
// scenario table and the payoff curve all go.
TEST_P(Scenarios, ARefusalLeavesNoFigureOfTheLegsBefore)
{
    const struct
    {
        const char* name;
        // Both slots have the same signature, so one body checks them through a member pointer.
        void (PanelPricing::*refused)();
    } actions[] = {
        {"scenario", &PanelPricing::on_pushButton_scenario_clicked},
        {"trial price", &PanelPricing::on_pushButton_try_calc_clicked},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        PanelPricing p;
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("价格模式"), U("百分比"));
        p.LoadLegsFromTexts({leg.ToText()});
        QTableWidget* params = p.ParamTable();
        QTableWidget* greeks = p.GreeksTable();
        QTableWidget* scenario = p.ScenarioTable();
        // The price of 试算 stands in the last row of the parameter table.
        const int priceRow = params->rowCount() - 1;
        p.on_pushButton_try_calc_clicked();
        p.on_pushButton_scenario_clicked();
        // Real figures must be there first; otherwise the dashes checked after the refusal would
        // prove nothing.
        ASSERT_NE(Cell(greeks, 0, 1), QStringLiteral("-"));
        ASSERT_NE(Cell(params, priceRow, 1), QStringLiteral("-"));
        ASSERT_NE(Cell(scenario, 0, 1), QStringLiteral("-"));
        ASSERT_EQ(p.Chart()->Curves().size(), 1u);

        const int initial = RowOf(params, U("期初价格"));
        ASSERT_GE(initial, 0);
        // Edits the cell of a panel already priced, as a user would, instead of loading new legs,
        // which would clear the curves by itself.
        params->item(initial, 1)->setText(QStringLiteral("-"));
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        (p.*action.refused)();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.Seen()[0].text.startsWith(U("期初价格为空"))) << dialogs.Seen()[0].text.toStdString();

        // Column 0 holds the row names, so the check for dashes starts at 1.
        for (int column = 1; column < greeks->columnCount(); ++column)
            for (int row = 0; row < greeks->rowCount(); ++row)
                EXPECT_EQ(Cell(greeks, row, column), QStringLiteral("-")) << "Greeks " << row << " " << column;
        EXPECT_EQ(Cell(params, priceRow, 1), QStringLiteral("-"));
        for (int column = 1; column < scenario->columnCount(); ++column)
            for (int row = 0; row < scenario->rowCount(); ++row)
                EXPECT_EQ(Cell(scenario, row, column), QStringLiteral("-")) << "scenario " << row << " " << column;
        EXPECT_TRUE(p.Chart()->Curves().empty());
        EXPECT_TRUE(p.CurveRegister().empty());

        // Mended, the legs are priced and drawn again.
        params->item(initial, 1)->setText(QStringLiteral("100"));
        p.on_pushButton_scenario_clicked();
        EXPECT_NE(Cell(scenario, 0, 1), QStringLiteral("-"));
        EXPECT_EQ(p.Chart()->Curves().size(), 1u);
    }
}

// Axis labels of the payoff chart tell their ticks apart: on 600000.SH near
// 6.64 the price axis ran 4.5 to 9 in steps of 0.5 and read "5 5 6 6 7 7 8 8
// 9 9", the tick at 6.5 reading "7".
TEST_P(Scenarios, ChartAxisLabelsAreDistinct)
{
    const struct
    {
        const char* name;
        const char* initial;
    } cases[] = {{"price near 6.64", "6.64"}, {"price near 0.25", "0.25"}, {"price 100", "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelPricing p;
        OptionStructure leg = VanillaLeg("买");
        leg.SetParam(U("价格模式"), U("百分比"));
        leg.SetParam(U("期初价格"), QString::fromUtf8(c.initial));
        p.LoadLegsFromTexts({leg.ToText()});
        p.resize(1200, 900);
        p.on_pushButton_scenario_clicked();
        ASSERT_EQ(p.Chart()->Curves().size(), 1u);
        // Qwt works out the axis scales here from the attached curves, so the ticks read next
        // belong to the curve just drawn.
        p.Chart()->updateAxes();
        for (const int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
            const QwtScaleDraw* draw = p.Chart()->axisScaleDraw(axis);
            // Qwt labels the major ticks; medium and minor ones carry no text.
            const QList<double> ticks = draw->scaleDiv().ticks(QwtScaleDiv::MajorTick);
            // With fewer than two ticks the labels could not repeat, and the check below would
            // pass without testing anything.
            ASSERT_GE(ticks.size(), 2) << axis;
            QStringList labels;
            for (const double tick : ticks)
                labels << draw->label(tick).text();
            // removeDuplicates changes the list and returns how many entries it took out, so it
            // works on a copy and the message can still show every label.
            QStringList distinct = labels;
            EXPECT_EQ(distinct.removeDuplicates(), 0) << axis << ": " << labels.join(' ').toStdString();
            // Each label names its tick's value.
            for (const double tick : ticks)
                EXPECT_NEAR(draw->label(tick).text().remove(',').toDouble(), tick, 1e-9 * std::max(1.0, std::fabs(tick)))
                    << axis << ": " << tick;
        }
    }
}

// A TEST_P only defines a pattern; this instantiates the suite so that its tests run.
VELK_PRICING_UI_BACKENDS(Scenarios);

} // namespace
