// The 3-D Greeks window: the surface table, scale factors, colour maps and dump
// names without OpenGL; the window and its lighting dialog under a display.

#include "app/Facade.h"
#include "pricing/pde/GridNodes.h"
#include "pricing/pde/Snowball_PDE.h"
#include "stores/Calendar.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/greeks3d/LightingDlg.h"
#include "pricing_ui/greeks3d/Mesh2MainWindow.h"
#include "pricing_ui/greeks3d/MeshFiles.h"
#include "pricing_ui/greeks3d/SurfaceData.h"
#include "pricing_ui/greeks3d/ToolIcons.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"
#include "support/SurfaceAxesPixels.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

#include <newmat/newmat.h>

#include <cmath>
#include <vector>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

NEWMAT::Matrix Grid(int rows, int columns, double (*f)(int, int))
{
    NEWMAT::Matrix m(rows, columns);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            m.element(i, j) = f(i, j);
    return m;
}

TEST(SurfaceData, CutsRowsFiftyToOneFortyNine)
{
    const NEWMAT::Matrix grid = Grid(201, 84, [](int i, int j) { return i * 1000.0 + j; });
    greeks3d::SurfaceTable t;
    ASSERT_TRUE(greeks3d::BuildSurface(grid, 0.5, t));
    ASSERT_EQ(t.rows.size(), 100u);
    EXPECT_EQ(t.columns, 84);
    EXPECT_DOUBLE_EQ(t.rows.front().front(), 50000);
    EXPECT_DOUBLE_EQ(t.rows.back().back(), 149083);
    EXPECT_DOUBLE_EQ(t.minX, 25);  // 50 price steps of 0.5
    EXPECT_DOUBLE_EQ(t.maxX, 75);
    EXPECT_DOUBLE_EQ(t.minZ, 50000);
    EXPECT_DOUBLE_EQ(t.maxZ, 149083);
    // Every axis drawn with the same length 0.6 h.
    const double h = 99083;
    EXPECT_DOUBLE_EQ(t.scaleZ, 0.6 * h / 99083);
    EXPECT_DOUBLE_EQ(t.scaleY, 0.6 * h / 84);
    EXPECT_DOUBLE_EQ(t.scaleX, 0.6 * h / 50);

    // Too few rows: refused. A flat grid keeps z at 1; NaN takes no part in the range.
    EXPECT_FALSE(greeks3d::BuildSurface(Grid(149, 10, [](int, int) { return 1.0; }), 1, t));
    EXPECT_FALSE(greeks3d::BuildSurface(NEWMAT::Matrix(), 1, t));
    ASSERT_TRUE(greeks3d::BuildSurface(Grid(150, 200, [](int i, int) { return i == 60 ? NAN : 2.0; }), 1, t));
    EXPECT_DOUBLE_EQ(t.scaleZ, 1);
    EXPECT_DOUBLE_EQ(t.scaleY, 0.6);  // h = 200 columns

    // With a time step the columns span years: 84 steps of 1/84 make one year.
    ASSERT_TRUE(greeks3d::BuildSurface(grid, 0.5, t, 1.0 / 84));
    EXPECT_DOUBLE_EQ(t.minY, 0);
    EXPECT_DOUBLE_EQ(t.maxY, 1);
    EXPECT_DOUBLE_EQ(t.scaleY, 0.6 * 99083 / 1);  // h is still the value range
    EXPECT_DOUBLE_EQ(t.scaleX, 0.6 * 99083 / 50);
    EXPECT_EQ(greeks3d::SizeText(U("格数 "), 100, 84), U("格数 8400 (100x84)"));
}

// On a grid of uneven steps the rows are drawn at even prices across nodes 50..150: a
// grid that is the price itself draws a plane, not a bent surface.
TEST(SurfaceData, UnevenNodesAreDrawnAtEvenPrices)
{
    std::vector<double> steps;
    for (int j = 0; j <= 200; ++j)
        steps.push_back(j <= 100 ? 2 * j : 100 + j);  // steps of 2, then of 1
    NEWMAT::Matrix grid(201, 3);
    for (int i = 0; i <= 200; ++i)
        for (int j = 0; j < 3; ++j)
            grid.element(i, j) = steps[i] * 0.5;
    greeks3d::SurfaceTable t;
    ASSERT_TRUE(greeks3d::BuildSurface(grid, grid_nodes::NodeLine(steps, 200), 0.5, t));
    EXPECT_DOUBLE_EQ(t.minX, 50);  // node 50 at 100 steps of 0.5
    EXPECT_DOUBLE_EQ(t.maxX, 125);  // node 150 at 250 steps
    ASSERT_EQ(t.rows.size(), 100u);
    for (int i : {0, 1, 33, 67, 99})
        EXPECT_NEAR(t.rows[i][1], 50 + 0.75 * i, 1e-12) << "row " << i;
}

// The window draws about the snowball's initial price, whatever the grid's
// step: a 100-spot grid of 800 steps up to 200 (dS 0.25) whose values are the
// price itself draws prices 50..150 as a plane of those values (rows 50..150
// of that grid are the prices 12.5..37.5, a slab far below the initial price).
// Cut at the grid's top; without an initial price, the rows as before.
TEST(SurfaceData, TheSurfaceStandsAboutTheInitialPrice)
{
    const double dS = 0.25;
    const NEWMAT::Matrix grid = Grid(801, 5, [](int i, int) { return i * 0.25; });
    const std::vector<double> uniform;
    const grid_nodes::NodeLine line(uniform, 800);
    greeks3d::SurfaceTable t;
    ASSERT_TRUE(greeks3d::BuildSurfaceAround(grid, line, dS, 100, t, 0.25));
    EXPECT_DOUBLE_EQ(t.minX, 50);
    EXPECT_DOUBLE_EQ(t.maxX, 150);
    ASSERT_EQ(t.rows.size(), 100u);
    for (int i : {0, 1, 50, 99})
        EXPECT_NEAR(t.rows[i][3], 50 + i, 1e-12) << "row " << i;  // price 50 + i, its own value
    EXPECT_DOUBLE_EQ(t.minZ, 50);
    EXPECT_DOUBLE_EQ(t.maxZ, 149);
    EXPECT_DOUBLE_EQ(t.maxY, 1.25);

    // An initial price of 150 on the same grid: 75 .. 200, the grid's top.
    ASSERT_TRUE(greeks3d::BuildSurfaceAround(grid, line, dS, 150, t));
    EXPECT_DOUBLE_EQ(t.minX, 75);
    EXPECT_DOUBLE_EQ(t.maxX, 200);
    EXPECT_NEAR(t.rows[99][0], 75 + 125 * 0.99, 1e-12);

    ASSERT_TRUE(greeks3d::BuildSurfaceAround(grid, line, dS, std::nan(""), t));
    EXPECT_DOUBLE_EQ(t.minX, 12.5);
    EXPECT_DOUBLE_EQ(t.maxX, 37.5);
    EXPECT_FALSE(greeks3d::BuildSurfaceAround(grid, line, dS, 500, t)) << "nothing of the grid about 500";
}

TEST(SurfaceData, ColourMapsDumpNamesAndRotation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grey.map"));
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    std::vector<greeks3d::Rgba> colours;
    write("0 0 0\n128 128 128 extra\n255 255 255");  // last line without a break still counts
    ASSERT_TRUE(greeks3d::ReadColorMap(path, colours));
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_NEAR(colours[1][0], 0.502, 0.001);
    EXPECT_DOUBLE_EQ(colours[2][2], 1.0);
    EXPECT_DOUBLE_EQ(colours[2][3], 1.0);
    write("10 20 30\nnot a colour\n40 50 60\n");
    ASSERT_TRUE(greeks3d::ReadColorMap(path, colours));
    EXPECT_EQ(colours.size(), 1u);
    write("nothing here\n");
    EXPECT_FALSE(greeks3d::ReadColorMap(path, colours));
    EXPECT_EQ(colours.size(), 1u);  // untouched
    EXPECT_FALSE(greeks3d::ReadColorMap(dir.filePath(QStringLiteral("missing.map")), colours));

    EXPECT_EQ(greeks3d::DumpFileName(0, QStringLiteral("PNG")), QStringLiteral("dump_0.png"));
    EXPECT_EQ(greeks3d::DumpFileName(3, QStringLiteral("PS_GZ")), QStringLiteral("dump_3.ps.gz"));
    EXPECT_EQ(greeks3d::DumpFileName(4, QStringLiteral("EPS_GZ")), QStringLiteral("dump_4.eps.gz"));
    EXPECT_DOUBLE_EQ(greeks3d::RotateStep(359.5), 0);
    EXPECT_DOUBLE_EQ(greeks3d::RotateStep(0), 1);
    EXPECT_DOUBLE_EQ(greeks3d::RotateStep(15), 16);
}

QString MeshFile(const char* name)
{
    return QStringLiteral(VELK_SOURCE_DIR "/tests/pricing_ui/data/mesh/") + QString::fromLatin1(name);
}

struct MeshCase
{
    const char* name;
    const char* nodes;
    const char* cells;
    const char* error;  // empty: read
};

class MeshFiles : public ::testing::TestWithParam<MeshCase>
{};

TEST_P(MeshFiles, ReadOrNameTheFaultyLine)
{
    const MeshCase& c = GetParam();
    greeks3d::Mesh mesh;
    mesh.cells.push_back({9, 9, 9});  // what a refusal must leave alone
    QString error;
    const bool read = greeks3d::ReadMesh(MeshFile(c.nodes), MeshFile(c.cells), mesh, error);
    EXPECT_EQ(error, U(c.error)) << c.nodes << " " << c.cells;
    EXPECT_EQ(read, error.isEmpty());
    if (read) {
        ASSERT_EQ(mesh.nodes.size(), 5u);
        EXPECT_DOUBLE_EQ(mesh.nodes[4][0], 0.5);
        EXPECT_DOUBLE_EQ(mesh.nodes[4][2], 1);
        ASSERT_EQ(mesh.cells.size(), 5u);
        EXPECT_EQ(mesh.cells[4], (std::vector<unsigned>{0, 3, 2, 1}));
    } else {
        ASSERT_EQ(mesh.cells.size(), 1u);
        EXPECT_EQ(mesh.cells[0], (std::vector<unsigned>{9, 9, 9}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshFiles,
    ::testing::Values(MeshCase{"pyramid", "pyramid.nod", "pyramid.cel", ""},
                      MeshCase{"badIndex", "pyramid.nod", "bad_index.cel",
                               "bad_index.cel 第2行：节点编号 5 不存在（共 5 个节点，编号从 0 起）"},
                      MeshCase{"negativeIndex", "pyramid.nod", "negative.cel", "negative.cel 第2行：“-1”不是节点编号"},
                      MeshCase{"twoNodeCell", "pyramid.nod", "two_nodes.cel", "two_nodes.cel 第2行：单元须有至少三个节点编号"},
                      MeshCase{"twoNumbers", "two_numbers.nod", "pyramid.cel", "two_numbers.nod 第2行：节点须为三个数字 x y z"},
                      MeshCase{"fourNumbers", "four_numbers.nod", "pyramid.cel", "four_numbers.nod 第2行：节点须为三个数字 x y z"},
                      MeshCase{"noCells", "pyramid.nod", "empty.cel", "empty.cel 中没有单元"},
                      MeshCase{"missing", "missing.nod", "pyramid.cel", "无法打开文件 missing.nod"}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

TEST(ToolIcons, EveryKindHasAPictureOfItsOwn)
{
    std::vector<QImage> pictures;
    for (int k = 0; k <= static_cast<int>(greeks3d::ToolIcon::Normals); ++k) {
        const QIcon icon = greeks3d::DrawnIcon(static_cast<greeks3d::ToolIcon>(k));
        ASSERT_FALSE(icon.isNull()) << k;
        const QImage picture = icon.pixmap(24, 24).toImage();
        for (size_t other = 0; other < pictures.size(); ++other)
            EXPECT_NE(picture, pictures[other]) << k << " draws as " << other;
        pictures.push_back(picture);
    }
}

// Weekdays around the system date for the calculator, kept for the whole run.
// The day the calculator cases run on: its default snowball starts today, so
// its grid (and every number the 3-D window draws) follows the day.
constexpr int32_t kGreeksDay = 20260615;

void InstallWeekdays()
{
    static QTemporaryDir dir;
    static Calendar calendar(0);
    if (calendar.Count() == 0) {
        QByteArray text = "iTradeDay\n";
        const QDate today = QDate(2026, 6, 15);
        for (QDate d = today.addYears(-3); d <= today.addYears(3); d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
        QFile file(dir.filePath(QStringLiteral("weekdays.csv")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.close();
            calendar.LoadCsv(file.fileName());
        }
    }
    InstallCalendar(&calendar);
}

// Without solved Greeks there is no surface to draw: the button says so in one
// box and opens no (empty) window, before pricing and after it alike.
TEST(GreeksWindowBeforeGreeks, SaysWhyAndOpensNoWindow)
{
    // The window's numbers follow the snowball's term, which starts today:
    // the case runs on a set day, in a folder of its own (before the
    // calculator is made), whatever other cases left in the working folder.
    const SetClock day(kGreeksDay, 10 * 3600 * 1000);
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    InstallWeekdays();
    RegisterPricingUiPanels();
    auto* calc = qobject_cast<DialogCalculatorPDE*>(GetPanel(84));
    ASSERT_NE(calc, nullptr);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    calc->on_pushButton_plot_3D_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("尚无希腊值曲面：请先计算希腊值，再做3D绘图。"));
    EXPECT_EQ(calc->Last3DWindow(), nullptr);

    calc->on_pushButton_default_param_clicked();
    calc->on_pushButton_price_clicked();
    const size_t before = dialogs.Seen().size();
    dialogs.Button(QMessageBox::Ok);
    calc->on_pushButton_plot_3D_clicked();
    ASSERT_EQ(dialogs.Seen().size(), before + 1);
    EXPECT_EQ(dialogs.Seen().back().text, U("尚无希腊值曲面：请先计算希腊值，再做3D绘图。"));
    EXPECT_EQ(calc->Last3DWindow(), nullptr);
    QDir::setCurrent(oldDir);
}

// The window is a QGLWidget: these cases need a display (their own ctest entry).
class GreeksWindowOpenGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
    }
};

TEST_F(GreeksWindowOpenGl, DrawsDeltaFromASolvedCalculatorAndDumpsIt)
{
    // The window's numbers follow the snowball's term, which starts today:
    // the case runs on a set day, in a folder of its own (before the
    // calculator is made), whatever other cases left in the working folder.
    const SetClock day(kGreeksDay, 10 * 3600 * 1000);
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    InstallWeekdays();
    RegisterPricingUiPanels();
    auto* calc = qobject_cast<DialogCalculatorPDE*>(GetPanel(84));
    ASSERT_NE(calc, nullptr);
    ScriptedDialogs dialogs;
    calc->on_pushButton_default_param_clicked();
    calc->on_pushButton_price_clicked();
    calc->on_pushButton_calc_greeks_clicked();
    ASSERT_TRUE(calc->pushButton_3d->isEnabled());
    calc->on_pushButton_plot_3D_clicked();
    auto* window = qobject_cast<Mesh2MainWindow*>(calc->Last3DWindow());
    ASSERT_NE(window, nullptr);
    // Every drawing below is of the window at its size on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), U("绘图工具-Brennic研究"));
    // It opens on the price surface (it opened on "---" and an empty frame),
    // over prices and years: half to one and a half times the initial price
    // (whatever the grid's step), columns of dt.
    EXPECT_EQ(window->functionCombo->currentText(), U("理论价格"));
    EXPECT_TRUE(window->plot->hasData());
    const int columns = calc->Calculator().Delta.Ncols();
    const double S0 = calc->Calculator().setup.S0;
    const double dt = calc->Calculator().dt;
    ASSERT_GT(dt, 0);
    const Qwt3D::ParallelEpiped hull = window->plot->hull();
    EXPECT_NEAR(hull.minVertex.x, 0.5 * S0, 1e-9);
    EXPECT_NEAR(hull.maxVertex.x, 1.5 * S0, 1e-9);
    EXPECT_NEAR(hull.minVertex.y, 0, 1e-9);
    EXPECT_NEAR(hull.maxVertex.y, columns * dt, 1e-9);
    EXPECT_LT(hull.maxVertex.y, 10);  // years, not the column count

    window->createFunction(QStringLiteral("Delta"));
    EXPECT_EQ(window->dimWidget->text(), greeks3d::SizeText(U("格数 "), 100, columns));
    EXPECT_TRUE(window->plot->hasData());
    EXPECT_FALSE(window->edit_y->text().isEmpty());
    EXPECT_TRUE(window->scaleLabel->text().startsWith(U(" 比例 (")));
    EXPECT_DOUBLE_EQ(window->plot->yScale(), [&] {
        greeks3d::SurfaceTable t;
        greeks3d::BuildSurfaceAround(calc->Calculator().Delta, calc->Calculator().Line(), calc->Calculator().dS, S0, t,
                                     calc->Calculator().dt);
        return t.scaleY;
    }());
    // The spot axis' tics stand across it in time units, which the time scale
    // stretches: they stay short, so its numbers and label "标的价格" stay in
    // the view (they ran off its bottom edge).
    {
        Zeb_SurfacePlot* plot = window->plot;
        const Qwt3D::ParallelEpiped hull = plot->hull();
        const Qwt3D::Triple span = hull.maxVertex - hull.minVertex;
        const double diagonal =
            Qwt3D::Triple(span.x * plot->xScale(), span.y * plot->yScale(), span.z * plot->zScale()).length();
        double major = 0;
        double minor = 0;
        plot->coordinates()->axes[Qwt3D::X1].ticLength(major, minor);
        EXPECT_GT(major, 0);
        EXPECT_LE(major * plot->yScale(), diagonal / 50) << major << " x " << plot->yScale() << " of " << diagonal;
    }

    // "---" keeps the surface; the scale edits reach the plot.
    window->createFunction(QStringLiteral("---"));
    EXPECT_TRUE(window->plot->hasData());
    window->edit_z->setText(QStringLiteral("abc"));
    window->update_scale();
    EXPECT_GT(window->plot->zScale(), 0);  // the plot raises 0 to its smallest factor

    // A cancelled colour dialog changes nothing; a chosen one reaches the background.
    dialogs.Answer(Dialogs::Answer{}).Then([](const Dialogs::Request& r) {
        Dialogs::Answer a;
        a.color = QColor(255, 0, 0);
        EXPECT_EQ(r.kind, Dialogs::Request::Color);
        return a;
    });
    window->pickBgColor();
    EXPECT_DOUBLE_EQ(window->plot->backgroundRGBAColor().r, 1.0);
    EXPECT_DOUBLE_EQ(window->plot->backgroundRGBAColor().g, 1.0);
    window->pickBgColor();
    EXPECT_DOUBLE_EQ(window->plot->backgroundRGBAColor().g, 0.0);

    const int png = window->formatCombo->findText(QStringLiteral("png"), Qt::MatchFixedString);
    ASSERT_GE(png, 0);
    window->setFileType(window->formatCombo->itemText(png));
    window->createFunction(QStringLiteral("Delta"));
    if (QTest::qWaitForWindowExposed(window))
        window->plot->updateGL();
    QTest::qWait(50);
    window->dumpImage();
    const QStringList dumps = QDir(dir.path()).entryList({QStringLiteral("dump_*.png")});
    EXPECT_EQ(dumps.size(), 1);
    if (qEnvironmentVariableIsSet("VELK_SHOTS") && !dumps.isEmpty()) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        QFile::remove(QStringLiteral("/tmp/shots/18-3d-dump.png"));
        QFile::copy(dir.filePath(dumps[0]), QStringLiteral("/tmp/shots/18-3d-dump.png"));
    }

    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        window->createFunction(QStringLiteral("Delta"));
        window->resize(1024, 768);
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        window->grab().save(QStringLiteral("/tmp/shots/18-3d.png"));
    }

    // The scale fields hold a factor whole, "58.6" as well as the widest the
    // window writes (three digits): thirty pixels showed "8.6".
    window->resize(1024, 768);
    QApplication::processEvents();
    window->showScale(58.6, 0.000123, 1.23e7);
    for (QLineEdit* edit : {window->edit_x, window->edit_y, window->edit_z}) {
        const int text = edit->fontMetrics().horizontalAdvance(edit->text());
        // The frame and the edit's own margins take four pixels each side.
        EXPECT_GE(edit->width(), text + 8) << edit->text().toStdString() << " in " << edit->width() << " pixels";
    }

    // The price surface as the window opens on it: where two axes meet, their
    // numbers stand apart (the price axis' "50" lay on the time axis' "0.9").
    window->createFunction(U("理论价格"));
    {
        using namespace SurfaceAxesPixels;
        const std::initializer_list<Qwt3D::AXIS> spot = {Qwt3D::X1, Qwt3D::X2, Qwt3D::X3, Qwt3D::X4};
        const std::initializer_list<Qwt3D::AXIS> time = {Qwt3D::Y1, Qwt3D::Y2, Qwt3D::Y3, Qwt3D::Y4};
        const std::initializer_list<Qwt3D::AXIS> value = {Qwt3D::Z1, Qwt3D::Z2, Qwt3D::Z3, Qwt3D::Z4};
        const struct
        {
            const char* name;
            std::initializer_list<Qwt3D::AXIS> first, second;
        } pairs[] = {{"标的价格/时间", spot, time}, {"时间/理论价格", time, value}, {"标的价格/理论价格", spot, value}};
        for (const auto& pair : pairs) {
            const Parts parts = Numbers(window->plot, pair.first, pair.second);
            EXPECT_FALSE(parts.red.empty()) << pair.name;
            EXPECT_FALSE(parts.green.empty()) << pair.name;
            QPoint red, green;
            EXPECT_GE(Apart(parts, &red, &green), 6) << "(" << red.x() << "," << red.y() << ") by (" << green.x()
                                                     << "," << green.y() << ") in " << pair.name << ": numbers of two axes touch";
        }
    }
    QDir::setCurrent(oldDir);
    window->close();  // deletes itself
}

TEST_F(GreeksWindowOpenGl, LightingSlidersReachThePlot)
{
    auto* window = new Mesh2MainWindow(nullptr);
    window->show();
    LightingDlg* dlg = window->lightingDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->Target(), window->plot);
    EXPECT_FALSE(window->lighting->isEnabled());
    window->lightingswitch->setChecked(true);
    EXPECT_TRUE(window->lighting->isEnabled());
    window->lighting->click();
    EXPECT_TRUE(dlg->isVisible());

    // A small surface gives the plot a hull to measure the distance by.
    std::vector<double> a = {0, 1, 2}, b = {1, 2, 3}, c = {2, 3, 4};
    double* rows[] = {a.data(), b.data(), c.data()};
    window->plot->loadFromData(rows, 3, 3, 0, 2, 0, 2);
    // What the plot stores: diagonal × value / 20, the diagonal of the hull
    // (0, 0, 0)-(2, 2, 4) being √24. Until the slider moves, the library's own 0.
    EXPECT_EQ(window->plot->xLightShift(), 0);
    const double diagonal = std::sqrt(24.0);
    const int distances[] = {200, 0, 100};
    for (int v : distances) {
        dlg->distSL->setValue(v);
        EXPECT_NEAR(window->plot->xLightShift(), diagonal * v / 20, 1e-9) << v;
        EXPECT_NEAR(window->plot->yLightShift(), diagonal * v / 20, 1e-9) << v;
        EXPECT_NEAR(window->plot->zLightShift(), diagonal * v / 20, 1e-9) << v;
    }
    dlg->setRotation(10, 20, 30);
    EXPECT_DOUBLE_EQ(window->plot->xLightRotation(), 10);
    EXPECT_DOUBLE_EQ(window->plot->zLightRotation(), 30);
    dlg->shinSL->setValue(200);
    dlg->ambdiffSL->setValue(50);
    dlg->buttonOk->click();
    EXPECT_FALSE(dlg->isVisible());
    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        dlg->show();
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        dlg->grab().save(QStringLiteral("/tmp/shots/18-light.png"));
    }
    window->close();
}

TEST_F(GreeksWindowOpenGl, OpensAMeshAndRefusesABadIndex)
{
    auto* window = new Mesh2MainWindow(nullptr);
    window->show();
    // Every tool-bar entry shows a picture.
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && !qobject_cast<QWidgetAction*>(action)) {
                EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
            }

    ScriptedDialogs dialogs;
    dialogs.Text(MeshFile("pyramid.nod")).Text(MeshFile("pyramid.cel"));
    window->openMesh();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].filter, QStringLiteral("nodes (*.nod)"));
    EXPECT_EQ(dialogs.Seen()[1].filter, QStringLiteral("connectivities (*.cel)"));
    EXPECT_TRUE(window->plot->hasData());
    EXPECT_EQ(window->dimWidget->text(), U("格数 5"));
    EXPECT_EQ(window->plot->coordinates()->axes[Qwt3D::X1].majors(), 4);
    EXPECT_EQ(window->plot->coordinates()->axes[Qwt3D::Z1].minors(), 5);
    EXPECT_DOUBLE_EQ(window->plot->hull().maxVertex.z, 1);

    // A cell naming a node that does not exist: a box naming the line, the plot kept.
    dialogs.Text(MeshFile("pyramid.nod")).Text(MeshFile("bad_index.cel")).Button(QMessageBox::Ok);
    window->openMesh();
    ASSERT_EQ(dialogs.Seen().size(), 5u);
    EXPECT_EQ(dialogs.Seen()[4].title, U("错误："));
    EXPECT_TRUE(dialogs.Seen()[4].text.contains(U("bad_index.cel 第2行")));
    EXPECT_EQ(window->plot->facets().first, 5);
    EXPECT_EQ(window->dimWidget->text(), U("格数 5"));

    // One name cancelled: nothing happens.
    dialogs.Text(MeshFile("pyramid.nod")).Text(QString());
    window->openMesh();
    EXPECT_EQ(dialogs.Seen().size(), 7u);
    window->close();
}

// Drags the preview with the given buttons and modifiers.
void Drag(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const QPoint from(40, 40), to(70, 80);
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), button, button, modifiers);
    QApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, button, modifiers);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), button, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &release);
}

TEST_F(GreeksWindowOpenGl, ThePreviewOnlyTurnsTheLight)
{
    auto* window = new Mesh2MainWindow(nullptr);
    window->show();
    LightingDlg* dlg = window->lightingDlg;
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    Qwt3D::Plot3D* preview = dlg->preview;
    const double zoom = preview->zoom();
    const double scales[] = {preview->xScale(), preview->yScale(), preview->zScale()};

    Drag(preview, Qt::LeftButton, Qt::NoModifier);
    EXPECT_NE(preview->xRotation(), 0);
    EXPECT_NE(preview->zRotation(), 0);
    EXPECT_EQ(preview->yRotation(), 0);
    EXPECT_EQ(window->plot->xLightRotation(), preview->xRotation());
    const double x = preview->xRotation(), z = preview->zRotation();
    Drag(preview, Qt::RightButton, Qt::NoModifier);
    EXPECT_NE(preview->yRotation(), 0);
    EXPECT_EQ(preview->xRotation(), x);
    EXPECT_EQ(preview->zRotation(), z);
    EXPECT_EQ(window->plot->yLightRotation(), preview->yRotation());

    // The library's own scaling, zooming and shifting drags do nothing here.
    const double rotation[] = {preview->xRotation(), preview->yRotation(), preview->zRotation()};
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::AltModifier),
                                            Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::AltModifier | Qt::ControlModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier),
                                            Qt::KeyboardModifiers(Qt::ShiftModifier)})
        Drag(preview, Qt::LeftButton, modifiers);
    EXPECT_EQ(preview->zoom(), zoom);
    EXPECT_EQ(preview->xScale(), scales[0]);
    EXPECT_EQ(preview->yScale(), scales[1]);
    EXPECT_EQ(preview->zScale(), scales[2]);
    EXPECT_EQ(preview->xViewportShift(), 0);
    EXPECT_EQ(preview->yViewportShift(), 0);
    EXPECT_EQ(preview->xRotation(), rotation[0]);
    EXPECT_EQ(preview->yRotation(), rotation[1]);
    EXPECT_EQ(preview->zRotation(), rotation[2]);
    window->close();
}

} // namespace
