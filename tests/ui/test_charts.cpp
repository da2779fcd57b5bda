/*
 * Checks the chart widgets built on Qwt: grouped and stacked bars, curves addressed by index,
 * checkable legends, and axes labelled with strings or trading days. Most tests fill a widget
 * through its own methods and then read the result back from the underlying Qwt items, scales and
 * symbols. Export tests answer the file dialog from a script and look at the file on disk. Tests
 * of trading-day labels install a calendar for the whole application through a scoped object, and
 * the test for the missing calendar relies on that object having removed it again.
 */
#include "ui/widgets/MultiBarChart.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/ScaleDraws.h"
#include "ui/widgets/TradingdayPlot.h"

#include "app/Facade.h"
#include "stores/Calendar.h"

#include "UiTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <QFileInfo>

#include <qwt_column_symbol.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_multi_barchart.h>
#include <qwt_scale_div.h>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

// Gives the prefix followed by 0 to n-1, so Names(5, "g") runs from "g0" to "g4".
std::vector<std::string> Names(int n, const char* prefix)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(std::string(prefix) + std::to_string(i));
    return names;
}

// Three groups of two bars: the shape the performance windows draw.
void FillChart(MultiBarChart& chart)
{
    // Clear() comes first because titles and rows add up over calls.
    chart.Clear();
    chart.setMode(0);
    std::vector<double> a = {1.0, 2.0}, b = {3.0, 4.0}, c = {5.0, 6.0};
    chart.setData(a);
    chart.setData(b);
    // An index of -1 adds a row just as the calls without an index do, so the chart ends with
    // three.
    chart.setData(c, -1);
    chart.setBarTitle({"收益", "回撤"});
    chart.setBunchTitle({"一月", "二月", "三月"});
    // The tests read scales and samples right after this helper, so it draws before it returns.
    chart.Draw();
}

} // namespace

TEST(MultiBarChart, BuildsFromData)
{
    MultiBarChart chart;
    FillChart(chart);
    QwtPlotMultiBarChart* bars = chart.BarItem();
    ASSERT_EQ(bars->dataSize(), 3u);
    // One sample is one group: row 1 is {3.0, 4.0}, with one value for each bar title.
    EXPECT_EQ(bars->sample(1).set, (QVector<double>{3.0, 4.0}));
    EXPECT_EQ(bars->barTitles().size(), 2);
    EXPECT_EQ(bars->barTitles()[1].text(), QStringLiteral("回撤"));
    EXPECT_EQ(bars->orientation(), Qt::Vertical);
    EXPECT_EQ(bars->style(), QwtPlotMultiBarChart::Grouped);
    const QwtScaleDiv& groups = chart.axisScaleDiv(QwtPlot::xBottom);
    // Groups sit at whole positions counted from zero, so three groups span 0 to 2 and the label
    // at 1.0 is the second one.
    EXPECT_DOUBLE_EQ(groups.lowerBound(), 0.0);
    EXPECT_DOUBLE_EQ(groups.upperBound(), 2.0);
    EXPECT_FALSE(chart.axisScaleDraw(QwtPlot::xBottom)->hasComponent(QwtAbstractScaleDraw::Ticks));
    EXPECT_TRUE(chart.axisScaleDraw(QwtPlot::yLeft)->hasComponent(QwtAbstractScaleDraw::Ticks));
    EXPECT_EQ(chart.axisScaleDraw(QwtPlot::xBottom)->label(1.0).text(), QStringLiteral("二月"));
    EXPECT_TRUE(chart.autoReplot());
    EXPECT_EQ(chart.title().text(), QStringLiteral("Bar Chart"));
    // The bar item's title ends in a space and the chart's title does not; both are compared
    // exactly.
    EXPECT_EQ(bars->title().text(), QStringLiteral("Bar Chart "));
    // Grabbing the widget runs the painting code; the picture itself is not compared.
    EXPECT_FALSE(chart.grab().isNull());
}

TEST(MultiBarChart, HorizontalLayoutPutsGroupsOnTheLeftAxis)
{
    MultiBarChart chart;
    FillChart(chart);
    // Turning the chart after it was drawn must move the group scale to the left axis without
    // another Draw() from the caller.
    chart.setOrientation(1);
    EXPECT_EQ(chart.BarItem()->orientation(), Qt::Horizontal);
    EXPECT_DOUBLE_EQ(chart.axisScaleDiv(QwtPlot::yLeft).upperBound(), 2.0);
    EXPECT_FALSE(chart.axisScaleDraw(QwtPlot::yLeft)->hasComponent(QwtAbstractScaleDraw::Backbone));
}

TEST(MultiBarChart, ElevenSeriesReuseTheFirstColour)
{
    MultiBarChart chart;
    // Titles alone create the bar symbols; no row has been set here.
    chart.setBarTitle(Names(11, "系列"));
    const QwtPlotMultiBarChart* bars = chart.BarItem();
    const QwtColumnSymbol* first = bars->symbol(0);
    const QwtColumnSymbol* eleventh = bars->symbol(10);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(first->palette(), QPalette(QColor(Qt::red)));
    // The colours repeat after ten: index 10 takes the colour of index 0, while index 9 still has
    // its own.
    EXPECT_EQ(eleventh->palette(), first->palette());
    EXPECT_EQ(bars->symbol(5)->palette(), QPalette(QColor(255, 165, 0)));
    EXPECT_EQ(first->style(), QwtColumnSymbol::Box);
    EXPECT_EQ(first->frameStyle(), QwtColumnSymbol::Raised);
    EXPECT_EQ(first->lineWidth(), 2);
    EXPECT_EQ(MultiBarChart::SeriesColour(9), QColor(Qt::darkBlue));
}

TEST(MultiBarChart, BarTitlesGrowUntilClear)
{
    MultiBarChart chart;
    chart.setBarTitle({"a"});
    // A second call appends to the first, giving a, b and c.
    chart.setBarTitle({"b", "c"});
    EXPECT_EQ(chart.BarTitles().size(), 3);
    chart.Clear();
    EXPECT_TRUE(chart.BarTitles().isEmpty());
    EXPECT_TRUE(chart.Rows().isEmpty());
    EXPECT_TRUE(chart.GroupLabels().isEmpty());
}

TEST(MultiBarChart, AnyNonZeroModeStacks)
{
    MultiBarChart chart;
    for (int mode : {1, 2, -1}) {
        // Going back to grouped before each mode makes sure that the value under test did the
        // stacking, not the one before it.
        chart.setMode(0);
        chart.setMode(mode);
        EXPECT_EQ(chart.BarItem()->style(), QwtPlotMultiBarChart::Stacked) << "mode " << mode;
    }
    chart.setMode(0);
    EXPECT_EQ(chart.BarItem()->style(), QwtPlotMultiBarChart::Grouped);
}

TEST(MultiBarChart, MajorTicksFollowTheLabelsOrTheLimit)
{
    MultiBarChart chart;
    chart.setBunchTitle(Names(5, "g"));
    // Without a limit the five labels allow five major ticks.
    EXPECT_EQ(chart.axisMaxMajor(QwtPlot::xBottom), 5);
    chart.SetXBottomMaxMajor(3);
    chart.SetXBottomLabelRotation(-45);
    // Setting labels again must not override the explicit limit: five labels are given, yet the
    // maximum stays 3.
    chart.setBunchTitle(Names(5, "g"));
    EXPECT_EQ(chart.axisMaxMajor(QwtPlot::xBottom), 3);
    EXPECT_DOUBLE_EQ(chart.axisScaleDraw(QwtPlot::xBottom)->labelRotation(), -45.0);
}

TEST(MultiBarChart, UpdateOnlyInsideTheRows)
{
    MultiBarChart chart;
    FillChart(chart);
    // The arguments are value, bar and group: bar 1 of group 2 changes from 6.0 to 9.5.
    chart.UpdateData(9.5, 1, 2);
    EXPECT_EQ(chart.BarItem()->sample(2).set, (QVector<double>{5.0, 9.5}));
    // A copy of the rows, so that the three rejected calls can be compared with the state before
    // them.
    const auto before = chart.Rows();
    chart.UpdateData(1.0, 0, 3);   // group index = number of rows
    chart.UpdateData(1.0, 2, 0);   // bar beyond the row
    chart.UpdateData(1.0, -1, 0);
    EXPECT_EQ(chart.Rows(), before);

    std::vector<double> replacement = {7.0, 8.0};
    // With an existing index setData replaces that row and adds none.
    chart.setData(replacement, 0);
    EXPECT_EQ(chart.BarItem()->sample(0).set, (QVector<double>{7.0, 8.0}));
    chart.setData(replacement, 5);  // no such row: ignored
    EXPECT_EQ(chart.Rows().size(), 3);
}

// Three rows give an upper bound of 2, one less than their number; with no rows the bound must
// stop at 0 and not fall to -1.
TEST(MultiBarChart, EmptyChartDrawsOnePosition)
{
    MultiBarChart chart;
    chart.Draw();
    EXPECT_DOUBLE_EQ(chart.axisScaleDiv(QwtPlot::xBottom).upperBound(), 0.0);
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores; the file's ending differs from case to case.
struct ExportCase
{
    const char* name;
    const char* file;
};

class ChartExport : public ::testing::TestWithParam<ExportCase>
{
};

// Each case answers the save dialog with its own path. The dialog's text is "MultiBarChart.pdf"
// whichever file is chosen, and the result only has to be larger than 100 bytes, so the content is
// not compared.
TEST_P(ChartExport, WritesTheChosenFile)
{
    ScopedWorkingDir wd;
    MultiBarChart chart;
    FillChart(chart);
    const QString path = wd.file(QString::fromUtf8(GetParam().file));
    ScriptedDialogs dialogs;
    // The answer must be queued before exportChart() asks for it.
    dialogs.Files({path});
    chart.exportChart();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].kind, Dialogs::Request::SaveFile);
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("MultiBarChart.pdf"));
    EXPECT_GT(QFileInfo(path).size(), 100);
}

INSTANTIATE_TEST_SUITE_P(Formats, ChartExport,
                         ::testing::Values(ExportCase{"Pdf", "chart.pdf"}, ExportCase{"Png", "chart.png"},
                                           ExportCase{"Svg", "chart.svg"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MultiBarChart, CancelledExportWritesNothing)
{
    ScopedWorkingDir wd;
    MultiBarChart chart;
    ScriptedDialogs dialogs;
    // An empty list of files plays the user who cancels the dialog.
    dialogs.Files({});
    chart.exportChart();
    EXPECT_TRUE(QDir(wd.path()).entryList(QDir::Files).isEmpty());
}

struct LabelCase
{
    const char* name;
    double value;
    const char* expected;
};

class StringLabels : public ::testing::TestWithParam<LabelCase>
{
};

// A position is rounded to the nearest index, with halves going up: 1.4 gives 1 and "B", 1.5 gives
// 2 and "C". An index outside the list gives an empty text, as 2.5 does by rounding to 3.
TEST_P(StringLabels, HalvesRoundUp)
{
    StringScaleDraw draw({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(draw.label(GetParam().value).text(), QString::fromUtf8(GetParam().expected))
        << "value " << GetParam().value;
}

// The value -0.5 tells rounding up from rounding away from zero: up gives index 0 and "A", away
// would give -1 and no label. At -0.6 the index is -1 either way.
INSTANTIATE_TEST_SUITE_P(Positions, StringLabels,
                         ::testing::Values(LabelCase{"OnePointFour", 1.4, "B"}, LabelCase{"OnePointFive", 1.5, "C"},
                                           LabelCase{"TwoPointFive", 2.5, ""},
                                           LabelCase{"MinusPointSix", -0.6, ""},
                                           LabelCase{"MinusHalf", -0.5, "A"}, LabelCase{"Zero", 0.0, "A"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlotCurve, CurvesAreAddressedByIndex)
{
    PlotCurve plot;
    // Made without a parent, the plot belongs to the scope that declares it.
    EXPECT_EQ(plot.parent(), nullptr);
    EXPECT_EQ(plot.AddCurve("价格", Qt::red, Qt::DashLine), 0);
    EXPECT_EQ(plot.AddCurve("波动率", Qt::blue, Qt::SolidLine), 1);
    const QwtPlotCurve* first = plot.Curves()[0];
    EXPECT_EQ(first->title().text(), QStringLiteral("价格"));
    EXPECT_EQ(first->pen().color(), QColor(Qt::red));
    EXPECT_EQ(first->pen().style(), Qt::DashLine);
    EXPECT_TRUE(first->testRenderHint(QwtPlotItem::RenderAntialiased));
    EXPECT_EQ(first->plot(), &plot);

    // Removal goes by title, and the curves behind move down: the second curve, added as index 1,
    // is now index 0. An index kept from AddCurve is therefore stale after a removal.
    plot.RemoveCurve(QStringLiteral("价格"));
    ASSERT_EQ(plot.Curves().size(), 1u);
    EXPECT_EQ(plot.Curves()[0]->title().text(), QStringLiteral("波动率"));
    plot.RemoveCurve(QStringLiteral("无此曲线"));
    EXPECT_EQ(plot.Curves().size(), 1u);

    const double x[] = {0, 1, 2}, y[] = {5, 6, 7};
    plot.SetCurveSamples(0, x, y, 3);
    // One curve is left, so index 1 and index -1 are both out of range and must be ignored.
    plot.SetCurveSamples(1, x, y, 3);
    plot.SetCurveSamples(-1, x, y, 3);
    EXPECT_EQ(plot.Curves()[0]->dataSize(), 3u);
    EXPECT_DOUBLE_EQ(plot.Curves()[0]->sample(2).y(), 7.0);

    plot.ClearCurves();
    EXPECT_TRUE(plot.Curves().empty());
    // The plot's own item list is checked as well, since a curve could leave the index list and
    // still be attached.
    EXPECT_TRUE(plot.itemList(QwtPlotItem::Rtti_PlotCurve).isEmpty());
}

TEST(PlotCurve, DrawCurvesWithoutListsGivesBlackSolidCurves)
{
    PlotCurve plot;
    plot.AddCurve("old", Qt::green, Qt::DotLine);
    // Null colour and style lists are allowed and mean black solid curves.
    DrawCurves(&plot, {"a", "b", "c"}, nullptr, nullptr);
    ASSERT_EQ(plot.Curves().size(), 4u);
    EXPECT_EQ(plot.Curves()[0]->plot(), nullptr);  // detached, still listed
    // Of the four listed curves only the three new ones are attached, so new curves start at index
    // 1 here and not at 0.
    EXPECT_EQ(plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), 3);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(plot.Curves()[i]->pen().color(), QColor(Qt::black));
        EXPECT_EQ(plot.Curves()[i]->pen().style(), Qt::SolidLine);
    }
}

// Colours and styles fall back separately: curve "b" has no colour entry and turns black, yet
// still takes the second style.
TEST(PlotCurve, DrawCurvesWithShortListsFallsBackPerCurve)
{
    PlotCurve plot;
    const std::vector<QColor> colours = {Qt::red};
    const std::vector<int> styles = {Qt::DashLine, Qt::DotLine};
    DrawCurves(&plot, {"a", "b"}, &colours, &styles);
    EXPECT_EQ(plot.Curves()[0]->pen().color(), QColor(Qt::red));
    EXPECT_EQ(plot.Curves()[1]->pen().color(), QColor(Qt::black));
    EXPECT_EQ(plot.Curves()[1]->pen().style(), Qt::DotLine);
}

TEST(LegendCurve, CheckingALegendEntryShowsOrHidesItsCurve)
{
    LegendCurve plot;
    plot.AddCurve("delta", Qt::red, Qt::SolidLine);
    plot.AddCurve("gamma", Qt::blue, Qt::SolidLine);
    // The legend must have its labels before legendWidgets() can find one below.
    plot.updateLegend();
    auto* legend = qobject_cast<QwtLegend*>(plot.legend());
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->defaultItemMode(), QwtLegendData::Checkable);

    QwtPlotCurve* gamma = plot.Curves()[1];
    // Qwt identifies a legend entry by this variant, which wraps the plot item.
    const QVariant info = plot.itemToInfo(gamma);
    plot.legendChecked(info, false);
    EXPECT_FALSE(gamma->isVisible());
    auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidgets(info).value(0));
    ASSERT_NE(label, nullptr);
    // Hiding the curve through the slot must also untick its label, so that legend and plot agree.
    EXPECT_FALSE(label->isChecked());

    label->setChecked(true);  // the user's click goes through the legend's signal
    // QwtLegendLabel blocks its signals inside setChecked(), so the legend's signal is emitted by
    // hand to reach the plot.
    emit legend->checked(info, true, 0);
    EXPECT_TRUE(gamma->isVisible());
    EXPECT_TRUE(label->isChecked());
    plot.legendChecked(QVariant(), true);  // no item: nothing
}

namespace {
// The trading days 2024-01-02 .. 2024-01-08 (five days) as the application calendar.
class InstalledCalendar
{
public:
    InstalledCalendar()
        : calendar(1)
    {
        // A constructor cannot use the ASSERT macros, so the result is kept for the test to check.
        loaded = calendar.LoadCsv(DataPath(QStringLiteral("trading_days.csv")));
        // The application gets a pointer to this member, so the object has to outlive whatever
        // asks for labels.
        InstallCalendar(&calendar);
    }
    // Takes the pointer back before the calendar is destroyed; the test without a calendar depends
    // on it.
    ~InstalledCalendar() { InstallCalendar(nullptr); }
    bool loaded = false;

private:
    Calendar calendar;
};
} // namespace

struct DayLabelCase
{
    const char* name;
    double value;
    const char* expected;
};

class TradingdayLabels : public ::testing::TestWithParam<DayLabelCase>
{
};

// The position is cut, not rounded, to an index into the five days: 2.9 gives 2, the third day,
// 20240104. Cutting toward zero also turns -0.5 into 0, the first day, while -1.2 becomes -1. An
// index outside the days is labelled "0", as 5.0 shows.
TEST_P(TradingdayLabels, PositionTruncatedTowardZero)
{
    // Declared before the plot, so the plot is destroyed first and never outlives the calendar.
    InstalledCalendar days;
    ASSERT_TRUE(days.loaded);
    TradingdayPlot plot;
    const QwtScaleDraw* draw = plot.axisScaleDraw(QwtPlot::xBottom);
    // The axis returns the base type; the cast proves that the plot installed its own scale draw.
    ASSERT_NE(dynamic_cast<const TradingdayPlot::TradingdayScaleDraw*>(draw), nullptr);
    EXPECT_EQ(draw->label(GetParam().value).text(), QString::fromUtf8(GetParam().expected))
        << "position " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Positions, TradingdayLabels,
                         ::testing::Values(DayLabelCase{"TwoPointNine", 2.9, "20240104"},
                                           DayLabelCase{"MinusHalf", -0.5, "20240102"},
                                           DayLabelCase{"MinusOnePointTwo", -1.2, "0"},
                                           DayLabelCase{"Last", 4.0, "20240108"},
                                           DayLabelCase{"PastTheEnd", 5.0, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TradingdayPlot, NoCalendarLabelsZero)
{
    // Fails here, with a clear cause, if an earlier test left a calendar installed.
    ASSERT_EQ(GetCalendar(), nullptr);
    TradingdayPlot plot;
    EXPECT_EQ(plot.axisScaleDraw(QwtPlot::xBottom)->label(1.0).text(), QStringLiteral("0"));
}

TEST(TradingdayPlot, DashedGreyGridAndCheckableLegend)
{
    InstalledCalendar days;
    TradingdayPlot plot;
    EXPECT_EQ(plot.Grid().plot(), &plot);
    EXPECT_EQ(plot.Grid().majorPen().style(), Qt::DashLine);
    EXPECT_EQ(plot.Grid().minorPen().color(), QColor(Qt::gray));
    // Qt draws a pen of width 0 one pixel wide at any scale.
    EXPECT_EQ(plot.Grid().majorPen().width(), 0);
    ASSERT_NE(qobject_cast<QwtLegend*>(plot.legend()), nullptr);
    EXPECT_EQ(qobject_cast<QwtLegend*>(plot.legend())->defaultItemMode(), QwtLegendData::Checkable);

    // A curve over positions 0..4 draws with trading-day labels.
    const int curve = plot.AddCurve("收盘", Qt::red, Qt::SolidLine);
    // Positions are indexes into the calendar, so 0 to 4 covers its five days.
    const double x[] = {0, 1, 2, 3, 4}, y[] = {10, 11, 10.5, 12, 11.8};
    plot.SetCurveSamples(curve, x, y, 5);
    plot.replot();
    EXPECT_FALSE(plot.grab().isNull());
}
