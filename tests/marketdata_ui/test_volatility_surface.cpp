#include "EditorTestSupport.h"

#include "foundation/LocalCodec.h"
#include "foundation/TenorSchedule.h"
#include "marketdata_ui/curves/VolSurfaceViews.h"
#include "marketdata_ui/editors/DialogCopyParams.h"
#include "marketdata_ui/editors/PanelVolatilitySurface.h"
#include "marketdata_ui/editors/SurfaceCells.h"
#include "support/SurfaceAxesPixels.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt3d_surfaceplot.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>

using MarketDataTest::EditorDbTest;
using MarketDataTest::WriteTempFile;

namespace {

TEST(SurfaceKeys, StoredKeyQuotedAndNeverWidened)
{
    VolSurfacePoint p;
    p.FromTexts({QString::fromUtf8("51'0 %1"), "20240102", QString::fromUtf8("万得"), "", "5D", "97.5", "0.2"});
    EXPECT_EQ(SurfacePointKeyWhere(p),
              QString::fromUtf8(" where UndrlygSecuCode='51''0 %1' and Date='20240102' and Source='万得' and "
                                "Duration='5D' and UndrlygPrice='97.5'"));
    p.Source.clear();
    EXPECT_EQ(SurfacePointKeyWhere(p), QString());
}

// The term axis' ticks: one per term on the axis, named as the grid names it,
// else by the tenor of its trading days (22 a month, 252 a year).
TEST(SurfaceTermTicks, OnePerTermOnTheAxisWithItsName)
{
    struct Case
    {
        const char* name;
        QStringList names;
        double start;
        double stop;
        QStringList expected;
    };
    const std::vector<double> days = {22, 132, 252};
    const Case cases[] = {
        {"NamedAsTheGrid", {"1M", "6M", "12M"}, 22, 252, {"22:1M", "132:6M", "252:12M"}},
        {"NoNamesGiveTenors", {}, 22, 252, {"22:1M", "132:6M", "252:1Y"}},
        {"NamesThatDoNotMatchGiveTenors", {"1M"}, 22, 252, {"22:1M", "132:6M", "252:1Y"}},
        {"OnlyTheTermsOnTheAxis", {"1M", "6M", "1Y"}, 100, 200, {"132:6M"}},
    };
    for (const Case& c : cases) {
        QStringList ticks;
        for (const SurfaceTermTick& tick : SurfaceTermTicks(days, c.names, c.start, c.stop))
            ticks << QString::number(tick.days) + ':' + tick.name;
        EXPECT_EQ(ticks, c.expected) << c.name;
    }
}

// The plot is a QGLWidget: these cases need a display (their own ctest entry).
class VolatilitySurfaceGl : public EditorDbTest
{
protected:
    QStringList Fixtures() const override { return {QStringLiteral("curves.sql")}; }

    void SetUp() override
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
        EditorDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        panel = std::make_unique<PanelVolatilitySurface>();
    }
    void TearDown() override
    {
        panel.reset();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            EditorDbTest::TearDown();
    }

    void Select(const QString& source, const QString& date)
    {
        panel->findChild<QComboBox*>("sourceCombo")->setCurrentText(source);
        panel->findChild<QDateEdit*>("dateEdit")->setDate(QDate::fromString(date, "yyyyMMdd"));
    }

    QStringList Grid()
    {
        QStringList out;
        QTableWidget* g = panel->Grid();
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->columnCount(); ++c)
                cells << g->item(r, c)->text();
            out << cells.join(' ');
        }
        return out;
    }

    std::unique_ptr<PanelVolatilitySurface> panel;
};

TEST_P(VolatilitySurfaceGl, QueryDrawsAndATooSmallGridComplainsOnlyWhenAsked)
{
    // The newest stored surface chose the selectors.
    EXPECT_EQ(panel->findChild<QDateEdit*>("dateEdit")->date(), QDate(2024, 1, 3));
    EXPECT_EQ(panel->findChild<QLineEdit*>("codeEdit")->text(), "000905.SH");
    Select(QString::fromUtf8("Brennic估值"), "20240102");
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(Grid(), QStringList({"1M 0.240 0.210 -", "3M 0.250 0.220 0.200"}));
    EXPECT_EQ(panel->Grid()->horizontalHeaderItem(3)->text(), "110%");
    EXPECT_EQ(panel->Plot()->windowTitle(), QString::fromUtf8("波动率曲面"));
    // The axes read the grid's terms in days and its levels in percent (they
    // read the row and column numbers 0..2).
    const Qwt3D::ParallelEpiped hull = panel->Plot()->hull();
    EXPECT_DOUBLE_EQ(hull.minVertex.x, TenorToDays("1M"));
    EXPECT_DOUBLE_EQ(hull.maxVertex.x, TenorToDays("3M"));
    EXPECT_DOUBLE_EQ(hull.minVertex.y, panel->Grid()->horizontalHeaderItem(1)->text().remove('%').toDouble());
    EXPECT_DOUBLE_EQ(hull.maxVertex.y, 110);
    EXPECT_DOUBLE_EQ(hull.maxVertex.z, 0.25);

    // One point: no drawing, and no box unless asked for.
    Select("Wind", "20240102");
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(Grid(), QStringList({"1M 0.300"}));
    panel->on_pushButton_draw_clicked();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    DrawVolSurfaceFromGrid(panel->Grid(), panel->Plot(), true);
    EXPECT_EQ(dialogs.Seen().at(0).text, QString::fromUtf8("数据不足，无法绘制波动率曲面。"));

    // Nothing stored: the notice, and an empty grid.
    Select("Wind", "20200101");
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QString::fromUtf8("通知"));
    EXPECT_EQ(panel->Grid()->rowCount(), 0);
}

TEST_P(VolatilitySurfaceGl, SaveThenDeleteTheCellsStoredPoint)
{
    Select("Wind", "20240102");
    panel->findChild<QComboBox*>("tenorCombo")->setCurrentText("5D");
    panel->findChild<QLineEdit*>("levelEdit")->setText("100");
    panel->findChild<QLineEdit*>("volEdit")->setText("0.35");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().at(0).text, QString::fromUtf8("保存成功"));
    EXPECT_EQ(Grid(), QStringList({"1W 0.350", "1M 0.300"}));  // refreshed; 5D shows as 1W
    EXPECT_EQ(Rows("select Scenario, UndrlygPrice, Volatility from volatility_surface where Duration='5D'"),
              QStringList{"|100|0.35"});

    // The 1W cell stands for the stored 5D point.
    panel->on_delete_clicked(0, 1);
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Source='Wind'"), QStringList{"1"});

    // Column 0, the maker's own source and a cell without a point are refused.
    ASSERT_TRUE(Exec("insert into volatility_surface values ('000905.SH','20240102','Wind','',"
                     "'3M',90,0.4)"));
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_delete_clicked(0, 0);
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(Grid(), QStringList({"1M - 0.300", "3M 0.400 -"}));
    panel->on_delete_clicked(0, 1);
    Select(QString::fromUtf8("Brennic估值"), "20240102");
    panel->on_pushButton_query_clicked();
    panel->on_delete_clicked(0, 1);
    QStringList seen;
    for (const auto& r : dialogs.Seen())
        seen << r.title + "/" + r.text;
    EXPECT_EQ(seen.mid(1), QStringList({QString::fromUtf8("错误：/请选择波动率数据！"),
                                        QString::fromUtf8("波动率错误：/请输入数字"),
                                        QString::fromUtf8("错误:/不能删除来源为'Brennic估值'的数据!")}));
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Source='Wind'"), QStringList{"2"});
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Source='Brennic估值'"), QStringList{"6"});
}

TEST_P(VolatilitySurfaceGl, ImportCountsTheMakersPointsAsFailedAndFitReadsTheStoredSurface)
{
    const QString path = WriteTempFile(
        "vol.csv", "510050.SH,Wind,20240110,1M,100,0.25\n"
                   "510050.SH,Wind,20240110,1m,100,0.25\n" +
                       ToLocal8(QString::fromUtf8("510050.SH,Brennic估值,20240110,1M,100,0.3\n")));
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    panel->on_pushButton_load_clicked();
    EXPECT_EQ(dialogs.Seen().at(1).text, QString::fromUtf8("成功插入数据行数：1\n未成功插入数据行数：1"));
    EXPECT_EQ(Rows("select Scenario, Volatility from volatility_surface where Date='20240110'"),
              QStringList{QString::fromUtf8("中性|0.25")});

    Select("Wind", "20240110");
    panel->findChild<QLineEdit*>("codeEdit")->setText("510050.SH");
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_fit_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "0.25");
    EXPECT_EQ(dialogs.Seen().back().title, QString::fromUtf8("波动率曲面"));

    // The copy dialog starts on the shown date and copies the surfaces of that date.
    dialogs.Then([](const Dialogs::Request& request) {
        auto* copy = qobject_cast<DialogCopyParams*>(request.dialog);
        EXPECT_NE(copy, nullptr);
        if (copy) {
            EXPECT_EQ(copy->findChild<QDateEdit*>("sourceDate")->date(), QDate(2024, 1, 10));
            copy->findChild<QDateEdit*>("targetDate")->setDate(QDate(2024, 1, 11));
            copy->on_pushButton_copy_clicked();
        }
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        return answer;
    });
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_copy_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("数据复制保存成功"));
    EXPECT_EQ(Rows("select Source, Volatility from volatility_surface where Date='20240111'"),
              QStringList{"Wind|0.25"});
}

// The demo desk's surface of 600000.SH: terms 1M, 6M, 1Y (30 to 365 days)
// by levels 80 %, 100 %, 120 %, volatilities 0.23 to 0.28. The plot frames its
// view on the data's box: days beside percent beside hundredths once left the
// scaled box a dot in that view, with every tick label and both axis titles
// printed on one spot.
TEST_P(VolatilitySurfaceGl, ASurfaceInDaysAndPercentFillsThePlot)
{
    const char* terms[] = {"1M", "6M", "1Y"};
    const double skews[] = {0.02, 0.0, -0.01};
    for (int t = 0; t < 3; ++t)
        for (int level : {80, 100, 120})
            ASSERT_TRUE(Exec(QString("insert into volatility_surface values ('600000.SH','20240105','Wind','',"
                                     "'%1',%2,%3)")
                                 .arg(terms[t])
                                 .arg(level)
                                 .arg(0.24 + skews[t] + std::abs(level - 100) * 0.001)));
    panel->resize(1400, 800);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    Select("Wind", "20240105");
    panel->findChild<QLineEdit*>("codeEdit")->setText("600000.SH");
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(Grid(), QStringList({"1M 0.280 0.260 0.280", "6M 0.260 0.240 0.260", "1Y 0.250 0.230 0.250"}));

    Qwt3D::SurfacePlot* plot = panel->Plot();
    plot->updateGL();
    QApplication::processEvents();
    // Drawn at its real terms and levels.
    const Qwt3D::ParallelEpiped hull = plot->hull();
    EXPECT_DOUBLE_EQ(hull.minVertex.x, TenorToDays("1M"));
    EXPECT_DOUBLE_EQ(hull.maxVertex.x, TenorToDays("1Y"));
    EXPECT_DOUBLE_EQ(hull.minVertex.y, 80);
    EXPECT_DOUBLE_EQ(hull.maxVertex.y, 120);
    EXPECT_NEAR(hull.minVertex.z, 0.23, 1e-9);
    EXPECT_NEAR(hull.maxVertex.z, 0.28, 1e-9);

    // The view spans the box's half-diagonal either way of its centre, in the
    // data's units; each edge, as scaled and zoomed, takes a good part of it,
    // so the three axes read apart instead of on one point.
    const Qwt3D::Triple span = hull.maxVertex - hull.minVertex;
    const double view = span.length();
    const double shares[] = {plot->zoom() * plot->xScale() * span.x / view,
                             plot->zoom() * plot->yScale() * span.y / view,
                             plot->zoom() * plot->zScale() * span.z / view};
    const char* axes[] = {"期限", "行权价", "波动率"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(shares[i], 0.2) << axes[i] << " edge, share of the view";
        EXPECT_LT(shares[i], 1.0) << axes[i] << " edge, share of the view";
    }

    // The drawing itself covers much of the plot below its title.
    const QImage image = plot->grabFrameBuffer();
    ASSERT_FALSE(image.isNull());
    const QRgb background = image.pixel(1, image.height() - 2);
    int drawn = 0;
    const int top = image.height() / 8;
    for (int y = top; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            drawn += image.pixel(x, y) != background;
    const int sampled = ((image.height() - top + 1) / 2) * ((image.width() + 1) / 2);
    EXPECT_GT(drawn, sampled / 20) << drawn << " of " << sampled << " sampled pixels drawn";
    // And spreads over much of its width and height.
    int left = image.width(), right = -1, upper = image.height(), lower = -1;
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                upper = std::min(upper, y);
                lower = std::max(lower, y);
            }
    EXPECT_GT(right - left, image.width() / 3);
    EXPECT_GT(lower - upper, image.height() / 4);
    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        panel->grab().save(QStringLiteral("/tmp/shots/29-surface.png"));
        image.save(QStringLiteral("/tmp/shots/29-surface-plot.png"));
    }
}

// The term axis the plot shows (the edge facing the viewer) has its numbers,
// one at each term of the surface: it once showed none, or round numbers of
// days that named no row.
TEST_P(VolatilitySurfaceGl, TheTermAxisReadsTheSurfacesTerms)
{
    const char* terms[] = {"1M", "6M", "1Y"};
    for (int t = 0; t < 3; ++t)
        for (int level : {80, 100, 120})
            ASSERT_TRUE(Exec(QString("insert into volatility_surface values ('600000.SH','20240105','Wind','',"
                                     "'%1',%2,%3)")
                                 .arg(terms[t])
                                 .arg(level)
                                 .arg(0.24 + 0.01 * t + std::abs(level - 100) * 0.001)));
    panel->resize(1400, 800);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    Select("Wind", "20240105");
    panel->findChild<QLineEdit*>("codeEdit")->setText("600000.SH");
    panel->on_pushButton_query_clicked();
    Qwt3D::SurfacePlot* plot = panel->Plot();
    plot->updateGL();
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        plot->grabFrameBuffer().save(QStringLiteral("/tmp/shots/29-surface-terms.png"));
    }

    // The edge the plot decorates carries a tick (and its number) at each term.
    std::vector<double> expected;
    for (const char* term : terms)
        expected.push_back(TenorToDays(term));
    int numbered = 0;
    for (Qwt3D::AXIS axis : {Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4}) {
        const Qwt3D::Axis& edge = plot->coordinates()->axes[axis];
        if (!edge.numbers())
            continue;
        ++numbered;
        std::vector<double> ticks;
        for (const Qwt3D::Triple& at : edge.majorPositions())
            ticks.push_back(at.x);
        ASSERT_EQ(ticks.size(), expected.size()) << "edge " << axis;
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], expected[i], 1e-6) << "edge " << axis << ", tick " << i;
    }
    EXPECT_EQ(numbered, 1) << "one edge of the term direction carries the numbers";
}

// The demo surface drawn as 波动率分析 shows it (a short, wide plot) and in a
// taller plot: the numbers of the three axes stand apart where the axes meet
// ("1M" lay on "80" at the front corner), and each axis' title lies whole
// inside the plot ("期限" fell below its bottom edge).
TEST(VolatilitySurfaceGlAxes, NumbersApartAndTitlesInside)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
    using namespace SurfaceAxesPixels;
    const std::vector<std::vector<double>> vols = {{0.28, 0.26, 0.28}, {0.26, 0.24, 0.26}, {0.25, 0.23, 0.25}};
    const std::initializer_list<Qwt3D::AXIS> terms = {Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4};
    const std::initializer_list<Qwt3D::AXIS> strikes = {Qwt3D::Y1, Qwt3D::Y2, Qwt3D::Y3, Qwt3D::Y4};
    const std::initializer_list<Qwt3D::AXIS> levels = {Qwt3D::Z1, Qwt3D::Z2, Qwt3D::Z3, Qwt3D::Z4};
    const QSize sizes[] = {{600, 250}, {600, 700}};
    for (const QSize& size : sizes) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        std::unique_ptr<Qwt3D::SurfacePlot> plot(CreateVolSurfacePlot());
        plot->resize(size);
        plot->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plot.get()));
        DrawVolSurface(vols, 3, 3, QString::fromUtf8("波动率曲面"), plot.get(), {22, 132, 252}, {80, 100, 120},
                       {"1M", "6M", "1Y"});
        if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            plot->updateGL();
            plot->grabFrameBuffer().save(QString::fromStdString("/tmp/shots/29-surface-" + at + ".png"));
        }
        const struct
        {
            const char* name;
            std::initializer_list<Qwt3D::AXIS> first, second;
        } pairs[] = {{"期限/行权价", terms, strikes}, {"行权价/波动率", strikes, levels}, {"期限/波动率", terms, levels}};
        for (const auto& pair : pairs) {
            const Parts parts = Numbers(plot.get(), pair.first, pair.second);
            EXPECT_FALSE(parts.red.empty()) << at << " " << pair.name;
            EXPECT_FALSE(parts.green.empty()) << at << " " << pair.name;
            QPoint red, green;
            EXPECT_GE(Apart(parts, &red, &green), 6) << "(" << red.x() << "," << red.y() << ") by (" << green.x()
                                                     << "," << green.y() << ") in " << at << " " << pair.name << ": numbers of two axes touch";
        }
        const struct
        {
            const char* name;
            std::initializer_list<Qwt3D::AXIS> axes;
        } titles[] = {{"期限", terms}, {"行权价", strikes}, {"波动率", levels}};
        for (const auto& title : titles) {
            const Parts parts = Titles(plot.get(), title.axes);
            EXPECT_TRUE(Inside(parts.redBounds, parts.image)) << at << " " << title.name << " title at ("
                << parts.redBounds.left() << "," << parts.redBounds.top() << ")-(" << parts.redBounds.right()
                << "," << parts.redBounds.bottom() << ")";
        }
    }
}

VELK_MARKETDATA_BACKENDS(VolatilitySurfaceGl);

} // namespace
