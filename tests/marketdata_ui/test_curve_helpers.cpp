/*
 * Tests the helpers between curve files, tables, charts and the database. The file cases read
 * prepared CSV files, convert the accepted records to points and check what was dropped. The view
 * cases fill tables, a chart and the volatility grid from rows of texts, including empty input.
 * The last case sends single volatility points through their checks and then through each save
 * mode. Reading files and checking points both look codes up, so those fixtures hold a Securities
 * object.
 */
#include "MarketDataTestSupport.h"

#include "marketdata_ui/curves/CurveViews.h"
#include "marketdata_ui/curves/VolSurfaceViews.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt_plot_curve.h>

#include <QTableWidget>

#include <algorithm>
#include <memory>

namespace {

const QString kDir = QStringLiteral(VELK_TEST_DATA_DIR "/curves/");

// A cell without an item gives a null string, so a gap shows up in the comparison and is not
// dereferenced.
QStringList Column(QTableWidget* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return texts;
}

class CurveFiles : public ::testing::Test
{
protected:
    MarketDataTest::Securities securities;
};

// Each line is checked field by field; the first failing check drops it.
TEST_F(CurveFiles, ReadersKeepTheValidRecordsInFileOrder)
{
    std::vector<CurveCsvRecord> dividends;
    // Dropped: the header line, an unknown code, a negative rate, a
    // lower-case tenor and 30 February.
    EXPECT_EQ(ReadDividendCsv(kDir + "dividend_checks.csv", dividends), 5);
    // The reader returns how many lines it dropped, not how many it kept: here five dropped and
    // two kept.
    ASSERT_EQ(dividends.size(), 2u);
    DividendRatePoint first;
    CurveCsvRecordToPoint(dividends[0], first);
    EXPECT_EQ(first.UndrlygSecuCode, "000905.SH");
    EXPECT_EQ(first.Source, "万得");
    EXPECT_EQ(first.InterestRate, "0.01");

    std::vector<CurveCsvRecord> rates;
    EXPECT_EQ(ReadInterestCsv(kDir + "rate_checks.csv", rates), 2);
    ASSERT_EQ(rates.size(), 1u);

    std::vector<VolSurfaceCsvRecord> vols;
    EXPECT_EQ(ReadVolatilityCsv(kDir + "vol_checks.csv", vols), 3);
    ASSERT_EQ(vols.size(), 1u);
    VolSurfacePoint point;
    VolCsvRecordToPoint(vols[0], point);
    EXPECT_EQ(point.Scenario, "中性");
    EXPECT_EQ(point.UndrlygPrice, "100");
    EXPECT_EQ(point.Source, "万得");
}

TEST_F(CurveFiles, UnreadableFileTellsTheUserOnce)
{
    // Both readers share a signature, so one loop covers them. They return -1 for a file that
    // cannot be read, which stays apart from a count of dropped lines, where 0 is a valid result.
    const struct
    {
        int (*read)(const QString&, std::vector<CurveCsvRecord>&);
        const char* text;
    } cases[] = {{Dividend_CSV, "加载分红率失败，请检查文件格式"}, {Interest_CSV, "加载利率失败，请检查文件格式"}};
    for (const auto& c : cases) {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        std::vector<CurveCsvRecord> records;
        EXPECT_EQ(c.read(kDir + "missing.csv", records), -1);
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].title, "错误：");
        EXPECT_EQ(script.Seen()[0].text, c.text);
    }
}

TEST(CurveTenors, SortByTradingDays)
{
    // The last text of each row is its expected place. An empty tenor sorts first, and the others
    // by length: 2D, 1W, 3M, 1Y. Plain text order would put 1W and 1Y ahead of 2D.
    std::vector<QStringList> rows = {{"a", "s", "d", "1Y", "4"}, {"a", "s", "d", "1W", "2"},
                                     {"a", "s", "d", "", "0"},   {"a", "s", "d", "3M", "3"},
                                     {"a", "s", "d", "2D", "1"}};
    std::stable_sort(rows.begin(), rows.end(), CompareCurvePointTenor);
    QStringList order;
    for (const QStringList& r : rows)
        order << r[4];
    EXPECT_EQ(order, (QStringList{"0", "1", "2", "3", "4"}));
}

TEST(CurveViews, PointsFillTableAndChartInOrder)
{
    std::unique_ptr<TableWidget_Popmenu> table(CreateDividendCurveTable());
    std::unique_ptr<PlotCurve> chart(CreateCurveChart("分红曲线"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "分红率");
    FillDividendCurve(table.get(), chart.get(), {{"c", "s", "d", "1M", "0.01"}, {"c", "s", "d", "1Y", "x"}});
    EXPECT_EQ(Column(table.get(), 0), (QStringList{"1M", "1Y"}));
    const QwtPlotCurve* curve = chart->Curves().at(0);
    ASSERT_EQ(curve->dataSize(), 2u);
    // The x value is the position of the point and not its tenor, so the second point lies at 1.
    // Its rate "x" is no number and is drawn as 0.
    EXPECT_DOUBLE_EQ(curve->sample(1).x(), 1);
    EXPECT_DOUBLE_EQ(curve->sample(1).y(), 0);

    // No point: the table empties, the chart keeps its curve, the user is told.
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    FillRateCurve(table.get(), chart.get(), {});
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(curve->dataSize(), 2u);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].title, "通知");
    EXPECT_EQ(script.Seen()[0].text, "区间内无数据\n如需下载数据，请前往【数据集市】");
}

TEST(VolSurfaceGrid, TenorsAsRowsLevelsAsColumns)
{
    std::unique_ptr<ExportTableWidget> grid(CreateVolSurfaceGrid());
    // One column for the tenor and five for price levels, before any data is loaded.
    ASSERT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(Column(grid.get(), 0), (QStringList{"1D", "1M", "3M", "6M", "1Y"}));

    auto point = [](const char* tenor, const char* level, const char* vol) {
        return QStringList{"c", "20240102", "s", "", tenor, level, vol};
    };
    // 5D is one week; 22D and 1M share a row and the later point stays;
    // 100 and 100.0000 are one level.
    FillVolSurfaceGrid(grid.get(),
                       {point("5D", "100", "0.2"), point("1M", "100.0000", "0.21"), point("22D", "100", "0.22"),
                        point("1M", "95.5", "0.3"), point("12M", "100", "0.25")},
                       false);
    // The label of a merged row is 1M although 22D came later, and 12M keeps its own spelling
    // instead of turning into 1Y.
    EXPECT_EQ(Column(grid.get(), 0), (QStringList{"1W", "1M", "12M"}));
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "期限");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "95.5%");
    // In the column for 100, the 0.22 of 22D has replaced the 0.21 of 1M. The column for 95.5 has
    // a value only at 1M, and the empty places show "-".
    EXPECT_EQ(Column(grid.get(), 2), (QStringList{"0.200", "0.220", "0.250"}));
    EXPECT_EQ(Column(grid.get(), 1), (QStringList{"-", "0.300", "-"}));

    // Too small to draw: told only when asked, and the plot is not touched.
    ScriptedDialogs script;
    script.Button(QMessageBox::Ok);
    // One tenor and one level make no surface. The null plot passed below is harmless only because
    // drawing stops before using it.
    FillVolSurfaceGrid(grid.get(), {point("1M", "100", "0.2")}, false);
    DrawVolSurfaceFromGrid(grid.get(), nullptr, false);
    DrawVolSurfaceFromGrid(grid.get(), nullptr, true);
    // Two calls but one box, since the first was asked to stay silent.
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, "数据不足，无法绘制波动率曲面。");

    // No point: emptied, with the notice when asked.
    script.Button(QMessageBox::Ok);
    FillVolSurfaceGrid(grid.get(), {}, true);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(grid->columnCount(), 0);
    EXPECT_EQ(script.Seen().back().title, "通知");
}

class VolPointChecks : public MarketDataTest::DbTest
{
protected:
    // No fixture rows, so the counts of stored points start from 0.
    QStringList Fixtures() const override { return {}; }
    MarketDataTest::Securities securities;
};

TEST_P(VolPointChecks, ChecksInOrderThenSavesByMode)
{
    auto make = [](const char* code, const char* tenor, const char* level, const char* vol) {
        VolSurfacePoint p;
        p.FromTexts({code, "20240102", "S", "", tenor, level, vol});
        return p;
    };
    // Each point breaks one field and leaves the others valid, so the box can only come from that
    // check: a negative volatility, a level that is no number, a lower-case tenor.
    const struct
    {
        VolSurfacePoint point;
        const char* title;
        const char* text;
    } refused[] = {
        {make("000905.SH", "1M", "100", "-0.2"), "波动率错误：", "请输入数字"},
        {make("000905.SH", "1M", "abc", "0.2"), "标的价格错误：", "请输入数字"},
        {make("000905.SH", "1m", "100", "0.2"), "期限格式错误：", "请输入正确的期限格式\n示例：1D、1W、1M或1Y"},
    };
    for (const auto& c : refused) {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        EXPECT_FALSE(c.point.CheckAndSave(nullptr, 2)) << c.title;
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].title, c.title);
        EXPECT_EQ(script.Seen()[0].text, c.text);
    }
    {
        ScriptedDialogs script;
        script.Button(QMessageBox::Ok);
        // Mode 0 stores nothing, yet it runs the checks and still shows the box for an unknown
        // code.
        EXPECT_FALSE(make("999999.XX", "1M", "100", "0.2").CheckAndSave(nullptr, 0));
        EXPECT_EQ(script.Seen()[0].title, "证券代码错误：");
    }
    ScriptedDialogs script;
    const VolSurfacePoint good = make("000905.SH", "1M", "100", "0.2");
    // The same point goes through the modes in turn: 0 only checks, 1 stores without a box, and 2
    // stores and reports.
    EXPECT_TRUE(good.CheckAndSave(nullptr, 0));
    EXPECT_EQ(Rows("select count(*) from volatility_surface"), QStringList{"0"});
    EXPECT_TRUE(good.CheckAndSave(nullptr, 1));
    EXPECT_EQ(Rows("select count(*) from volatility_surface"), QStringList{"1"});
    script.Button(QMessageBox::Ok);
    EXPECT_TRUE(make("000905.SH", "1M", "100", "0.35").CheckAndSave(nullptr, 2));
    EXPECT_EQ(script.Seen().back().text, "保存成功");
    // The second save has the same key with another volatility, so it replaces 0.2 by 0.35 and
    // leaves one row.
    EXPECT_EQ(Rows("select Volatility from volatility_surface"), QStringList{"0.35"});
    // With the table gone a valid point passes every check and then fails in the database, which
    // must return false and tell the user.
    ASSERT_TRUE(Exec("drop table volatility_surface"));
    script.Button(QMessageBox::Ok);
    EXPECT_FALSE(good.CheckAndSave(nullptr, 2));
    EXPECT_EQ(script.Seen().back().title, "错误：");
    EXPECT_EQ(script.Seen().back().text, "保存失败");
}

VELK_MARKETDATA_BACKENDS(VolPointChecks);

} // namespace
