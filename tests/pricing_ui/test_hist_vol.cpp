// Historical volatility and cones over daily_quote rows of a real database
// (SQLite and MariaDB), and the volatility window (29) under a display.

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/AppStyle.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/volatility/DialogVolatility.h"
#include "pricing_ui/volatility/PanelHistVol.h"
#include "support/SetClock.h"
#include "stores/Calendar.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"
#include "support/InstalledDatabase.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TradingdayPlot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest/QTest>

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using TestDb::Backend;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Weekdays of 2025 and 2026 as the application calendar, 510050 as a security, and
// `count` quotes of it on the weekdays from 2025-03-03.
class QuoteFixture
{
public:
    QuoteFixture(Backend backend, int count) : db(backend, QString(), {})
    {
        QByteArray text = "iTradeDay\n";
        for (QDate d(2025, 1, 1); d <= QDate(2026, 12, 31); d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
        QFile file(dir.filePath(QStringLiteral("days.csv")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.close();
            calendar.LoadCsv(file.fileName());
        }
        previous = GetCalendar();
        InstallCalendar(&calendar);
        SecuInfo etf;
        etf.Id = 140000000000510050LL;
        std::strcpy(etf.Code, "510050");
        etf.SecurityClass = SECU_FUND;
        etf.Market = MARKET_SSE;
        securities.AddSecuInfo(etf);
        InstallSecuInfoManager(&securities);

        QStringList rows;
        double close = 3.0;
        int day = 20250303;
        for (int i = 0; i < count; ++i) {
            const double pre = close;
            close = 3.0 + 0.2 * std::sin(i * 0.7) + 0.01 * i;
            rows << QStringLiteral("('%1', '510050.SH', '50ETF', %2, %3, %4, %5, %6, 0, 0, 0, 1000, 3000, 10, 0, "
                                   "'2025-01-01 16:00:00', 'own')")
                        .arg(day)
                        .arg(pre, 0, 'f', 4)
                        .arg(std::max(pre, close) + 0.02, 0, 'f', 4)
                        .arg(std::min(pre, close) - 0.02, 0, 'f', 4)
                        .arg(close, 0, 'f', 4)
                        .arg(pre, 0, 'f', 4);
            days.push_back(day);
            day = calendar.Offset(day, 1);
        }
        inserted = db.ok() && db.Exec(QStringLiteral("insert into daily_quote values ") + rows.join(QLatin1Char(',')));
    }
    ~QuoteFixture()
    {
        InstallSecuInfoManager(nullptr);
        InstallCalendar(previous);
    }
    bool ok() const { return inserted; }

    TestDb::InstalledDb db;
    QTemporaryDir dir;
    Calendar calendar{0};
    Calendar* previous = nullptr;
    SecuInfoManager securities;
    std::vector<int> days;
    bool inserted = false;
};

QDate Day(int yyyymmdd)
{
    return QDate::fromString(QString::number(yyyymmdd), QStringLiteral("yyyyMMdd"));
}

class HistVolDb : public ::testing::TestWithParam<Backend>
{};

TEST_P(HistVolDb, CurvesAccumulateInChartAndTable)
{
    VELK_NEED_BACKEND(GetParam());
    QuoteFixture f(GetParam(), 80);
    ASSERT_TRUE(f.ok()) << f.db.error().toStdString();
    PanelHistVol panel;
    panel.dateEdit_start->setDate(Day(f.days.front()));
    panel.dateEdit_end->setDate(Day(f.days.back()));

    ScriptedDialogs dialogs;
    panel.on_pushButton_plot_clicked();
    ASSERT_TRUE(dialogs.Seen().empty()) << dialogs.Seen()[0].text.toStdString();
    ASSERT_EQ(panel.Curves().curves.size(), 1u);
    EXPECT_EQ(panel.Curves().curves[0].label, QStringLiteral("510050_30_STD_0"));
    EXPECT_TRUE(panel.pushButton_export->isEnabled());
    QTableWidget* table = panel.tableWidget;
    const int first = panel.Curves().first;
    const int last = panel.Curves().last;
    EXPECT_EQ(first, f.calendar.DayIndex(f.days[30], 0));  // a full window of returns precedes it
    EXPECT_EQ(last, f.calendar.DayIndex(f.days.back(), 0));
    ASSERT_EQ(table->rowCount(), last - first + 1);
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), U("日期"));
    EXPECT_EQ(table->item(0, 0)->text(), QString::number(f.days[30]));
    const double vol = table->item(0, 1)->text().toDouble();
    EXPECT_GT(vol, 0.01);
    EXPECT_LT(vol, 5);
    EXPECT_EQ(table->item(0, 1)->text().section(QLatin1Char('.'), 1).size(), 4);

    // A second estimator over a later, shorter range: next colour, "-" where it has no value.
    panel.comboBox_method->setCurrentIndex(1);
    panel.lineEdit_window->setText(QStringLiteral("10"));
    panel.dateEdit_start->setDate(Day(f.days[50]));
    panel.on_pushButton_plot_clicked();
    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("510050_10_Parkinson_1"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("-"));
    EXPECT_NE(table->item(table->rowCount() - 1, 2)->text(), QStringLiteral("-"));
    ASSERT_EQ(panel.plot->Curves().size(), 2u);
    EXPECT_EQ(panel.plot->Curves()[1]->pen().color(), GetSeriesColor(1));
    EXPECT_EQ(panel.plot->Curves()[1]->title().text(), QStringLiteral("510050_10_Parkinson"));

    // Errors leave everything as it was.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel.lineEdit_code->setText(QStringLiteral("NOSUCH"));
    panel.on_pushButton_plot_clicked();
    panel.lineEdit_code->setText(QStringLiteral("510050"));
    panel.lineEdit_window->setText(QStringLiteral("500"));
    panel.on_pushButton_plot_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, U("不存在的品种或标的代码."));
    EXPECT_EQ(dialogs.Seen()[1].text, U("没有足够的数据."));
    EXPECT_EQ(table->columnCount(), 3);

    // Export: a cancelled dialog writes nothing, a name gets the whole table (GBK).
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("vol.csv"));
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(out.path());
    dialogs.Text(QString()).Text(path);
    panel.on_pushButton_export_csv_clicked();
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    panel.on_pushButton_export_csv_clicked();
    QDir::setCurrent(oldDir);
    EXPECT_EQ(dialogs.Seen()[2].title, U("波动率存为:"));
    EXPECT_TRUE(dialogs.Seen()[2].text.contains(QStringLiteral("history_vol_data")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QTextCodec::codecForName("GBK")->toUnicode(file.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0].trimmed(), U("日期,510050_30_STD_0,510050_10_Parkinson_1"));

    // Reset empties chart, table and curve set; the counter starts again.
    panel.on_pushButton_reset_clicked();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 0);
    EXPECT_TRUE(panel.plot->Curves().empty());
    panel.lineEdit_window->setText(QStringLiteral("30"));
    panel.dateEdit_start->setDate(Day(f.days.front()));
    panel.on_pushButton_plot_clicked();
    ASSERT_EQ(panel.Curves().curves.size(), 1u);
    EXPECT_EQ(panel.Curves().curves[0].label, QStringLiteral("510050_30_Parkinson_0"));
}

// The data tab's header shows each curve's whole name (it read
// "0050.SH_30_ST" in its 100 pixels).
TEST_P(HistVolDb, CurveNamesReadWholeInTheDataHeader)
{
    VELK_NEED_BACKEND(GetParam());
    QuoteFixture f(GetParam(), 80);
    ASSERT_TRUE(f.ok()) << f.db.error().toStdString();
    PanelHistVol panel;
    panel.dateEdit_start->setDate(Day(f.days.front()));
    panel.dateEdit_end->setDate(Day(f.days.back()));
    ScriptedDialogs dialogs;
    panel.lineEdit_code->setText(QStringLiteral("510050.SH"));
    panel.on_pushButton_plot_clicked();
    ASSERT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(panel.tableWidget->horizontalHeaderItem(1)->text(), QStringLiteral("510050.SH_30_STD_0"));
    EXPECT_EQ(ColumnsCutShort(panel.tableWidget), QStringList());
}

// The date labels of the chart as drawn: each one's rectangle on its axis.
QStringList OverlappingDayLabels(TradingdayPlot* plot)
{
    const QwtScaleDraw* draw = plot->axisScaleDraw(QwtPlot::xBottom);
    const QFont font = plot->axisWidget(QwtPlot::xBottom)->font();
    const QList<double> ticks = plot->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
    std::vector<QRectF> rects;
    for (double tick : ticks) {
        const QSizeF size = draw->labelSize(font, tick);
        const double x = draw->scaleMap().transform(tick);
        rects.emplace_back(x - size.width() / 2, 0, size.width(), size.height());
    }
    QStringList overlapping;
    for (size_t i = 1; i < rects.size(); ++i)
        if (rects[i - 1].intersects(rects[i]))
            overlapping << draw->label(ticks[int(i) - 1]).text() + QStringLiteral(" runs into ") +
                               draw->label(ticks[int(i)]).text();
    return overlapping;
}

struct DayAxisCase
{
    const char* name;
    int width;   // the panel's width
    int curves;  // curves on the chart (the legend beside it takes width)
    int later;   // the width the window is given after drawing (0: kept)
};

class HistVolDayAxis : public ::testing::TestWithParam<DayAxisCase>
{};

// A year of days (the panel's default span) at the widths the panel has: half
// of the volatility window, its own window, a wide one, a window narrowed
// after drawing. The date labels read
// apart: they ran together ("2025111920260128") once the legend of the first
// curve took its room from the chart.
TEST_P(HistVolDayAxis, AYearOfDatesReadsApart)
{
    QuoteFixture f(Backend::SQLite, 280);
    ASSERT_TRUE(f.ok()) << f.db.error().toStdString();
    // Placed as the volatility window places it: its width is the share it
    // is given, not the width its rows would like.
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* owned = new PanelHistVol;
    owned->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    layout->addWidget(owned);
    PanelHistVol& panel = *owned;
    host.resize(GetParam().width, 500);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    panel.dateEdit_start->setDate(Day(f.days.front()));
    panel.dateEdit_end->setDate(Day(f.days.back()));
    ScriptedDialogs dialogs;
    const char* windows[] = {"30", "10", "60"};
    for (int c = 0; c < GetParam().curves; ++c) {
        panel.lineEdit_window->setText(QString::fromLatin1(windows[c]));
        panel.on_pushButton_plot_clicked();
    }
    ASSERT_TRUE(dialogs.Seen().empty());
    QApplication::processEvents();
    if (GetParam().later > 0) {
        host.resize(GetParam().later, 500);
        QApplication::processEvents();
    }
    TradingdayPlot* plot = panel.plot;
    const QList<double> ticks = plot->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
    EXPECT_GE(ticks.size(), 2) << "at least the span's two ends read";
    EXPECT_EQ(OverlappingDayLabels(plot), QStringList()) << "canvas " << plot->canvas()->width() << " px";
}

INSTANTIATE_TEST_SUITE_P(Widths, HistVolDayAxis,
                         ::testing::Values(DayAxisCase{"HalfTheVolatilityWindow", 690, 1, 0},
                                           DayAxisCase{"HalfTheVolatilityWindowThreeCurves", 690, 3, 0},
                                           DayAxisCase{"OwnWindow", 900, 2, 0}, DayAxisCase{"Narrow", 480, 1, 0},
                                           DayAxisCase{"Wide", 1400, 1, 0},
                                           DayAxisCase{"NarrowedAfterDrawing", 1400, 1, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HistVolDb, ConeKeepsTheWindowsThatHaveValues)
{
    VELK_NEED_BACKEND(GetParam());
    QuoteFixture f(GetParam(), 50);
    ASSERT_TRUE(f.ok()) << f.db.error().toStdString();
    PanelVolatilityCone cone;
    cone.dateEdit_start->setDate(Day(f.days.front()));
    cone.dateEdit_end->setDate(Day(f.days.back()));
    ScriptedDialogs dialogs;
    cone.on_pushButton_plot_clicked();
    ASSERT_TRUE(dialogs.Seen().empty());
    const auto& curves = cone.plot->Curves();
    ASSERT_EQ(curves.size(), 5u);
    const char* titles[] = {"510050_5%", "510050_25%", "510050_50%", "510050_75%", "510050_95%"};
    for (size_t q = 0; q < 5; ++q) {
        EXPECT_EQ(curves[q]->title().text(), QString::fromLatin1(titles[q]));
        ASSERT_EQ(curves[q]->dataSize(), 4u);  // 5, 10, 20, 30: the 60 and 120 day windows have no value
        EXPECT_DOUBLE_EQ(curves[q]->sample(3).x(), 30);
    }
    // Quantiles rise with the level at every window.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LE(curves[0]->sample(i).y(), curves[4]->sample(i).y());

    dialogs.Button(QMessageBox::Ok);
    cone.dateEdit_end->setDate(Day(f.days[3]));  // four quotes
    cone.on_pushButton_plot_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("没有足够的数据."));
    EXPECT_EQ(cone.plot->Curves().size(), 5u);
}

// Both windows look back a year from the desk's day, not the machine's.
TEST_P(HistVolDb, SpansEndOnTheDesksDay)
{
    VELK_NEED_BACKEND(GetParam());
    QuoteFixture f(GetParam(), 5);
    ASSERT_TRUE(f.ok()) << f.db.error().toStdString();
    const SetClock clock(20310613, 10 * 3600000);
    PanelHistVol panel;
    EXPECT_EQ(panel.dateEdit_start->date(), QDate(2030, 6, 13));
    EXPECT_EQ(panel.dateEdit_end->date(), QDate(2031, 6, 13));
    PanelVolatilityCone cone;
    EXPECT_EQ(cone.dateEdit_start->date(), QDate(2030, 6, 13));
    EXPECT_EQ(cone.dateEdit_end->date(), QDate(2031, 6, 13));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistVolDb, ::testing::Values(Backend::SQLite, Backend::MariaDB));

// The demo history that run.sh seeds (SQLite only: the seed is sqlite3 text).
// The STD volatility dated 2023-12-27 over a 5-day window takes the returns of
// 2023-12-20 to 2023-12-26 from the closes 5580.88 (2023-12-19), 5570.16,
// 5581.60, 5496.62, 5602.13, 5657.70: log returns -0.001923, 0.002052,
// -0.015342, 0.019014, 0.009871, sample deviation 0.0128923 × √252 = 0.204660
// (worked by hand from the stored closes).
TEST(HistVolDemo, TheIndexOfTheDemoHasAVolatilityFromItsCloses)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "no sqlite3 program (run.sh needs it too)";
    TestDb::Scratch scratch(Backend::SQLite);
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    QProcess seed;
    seed.setStandardInputFile(QStringLiteral(VELK_SOURCE_DIR "/db/demo_snowball_index.sql"));
    seed.start(QStringLiteral("sqlite3"), {scratch.name()});
    ASSERT_TRUE(seed.waitForFinished(60000));
    ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
    DatabaseManager manager;
    TestDb::Configure(manager, scratch);
    ASSERT_TRUE(manager.Connect());
    InstallDatabase(&manager);
    Calendar calendar(0);
    ASSERT_TRUE(calendar.LoadFromDatabase(QStringLiteral("CAL_CNY")));
    Calendar* previous = GetCalendar();
    InstallCalendar(&calendar);
    SecuInfoManager securities;
    SecuInfo index;
    index.Id = 120000000000000905LL;
    std::strcpy(index.Code, "000905");
    index.SecurityClass = SECU_INDEX;
    index.Market = MARKET_SSE;
    securities.AddSecuInfo(index);
    InstallSecuInfoManager(&securities);

    PanelHistVol panel;
    panel.lineEdit_code->setText(QStringLiteral("000905"));
    panel.lineEdit_window->setText(QStringLiteral("5"));
    panel.dateEdit_start->setDate(QDate(2023, 12, 20));
    panel.dateEdit_end->setDate(QDate(2023, 12, 27));
    ScriptedDialogs dialogs;
    panel.on_pushButton_plot_clicked();
    EXPECT_TRUE(dialogs.Seen().empty());
    ASSERT_EQ(panel.Curves().curves.size(), 1u);
    const auto& values = panel.Curves().curves[0].values;
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.begin()->first, calendar.DayIndex(20231227, 0));
    EXPECT_NEAR(values.begin()->second, 0.204660, 1e-6) << "STD, window 5, 000905.SH 2023-12-20..2023-12-27";
    ASSERT_EQ(panel.tableWidget->rowCount(), 1);
    EXPECT_EQ(panel.tableWidget->item(0, 1)->text(), QStringLiteral("0.2047"));

    InstallSecuInfoManager(nullptr);
    InstallCalendar(previous);
    InstallDatabase(nullptr);
}

// The window holds the volatility surface (OpenGL): run under a display.
TEST(VolatilityWindowOpenGl, PanelOpensFreshOnEveryRequest)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
    QuoteFixture f(Backend::SQLite, 40);
    ASSERT_TRUE(f.ok());
    RegisterPricingUiPanels();
    auto* first = dynamic_cast<DialogVolatility*>(GetPanel(29));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), U("波动率分析"));
    first->show();
    ScriptedDialogs dialogs;
    first->histVol->lineEdit_window->setText(QStringLiteral("10"));
    first->histVol->dateEdit_start->setDate(Day(f.days.front()));
    first->histVol->dateEdit_end->setDate(Day(f.days.back()));
    first->histVol->on_pushButton_plot_clicked();
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(first->histVol->tableWidget->columnCount(), 2);
    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        first->grab().save(QStringLiteral("/tmp/shots/18-29.png"));
    }
    auto* second = dynamic_cast<DialogVolatility*>(GetPanel(29));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->histVol->tableWidget->columnCount(), 0);  // a fresh window
}

// The date labels of the chart stand apart at the window's opening size, where
// the panel has half its width: a month of days once printed nine labels of
// eight digits into 470 pixels, run together.
TEST(VolatilityWindowOpenGl, DayLabelsStandApart)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
    QuoteFixture f(Backend::SQLite, 40);
    ASSERT_TRUE(f.ok());
    DialogVolatility dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ScriptedDialogs dialogs;
    dialog.histVol->lineEdit_window->setText(QStringLiteral("10"));
    dialog.histVol->dateEdit_start->setDate(Day(f.days.front()));
    dialog.histVol->dateEdit_end->setDate(Day(f.days.back()));
    dialog.histVol->on_pushButton_plot_clicked();
    ASSERT_TRUE(dialogs.Seen().empty());
    QApplication::processEvents();

    TradingdayPlot* plot = dialog.histVol->plot;
    const QwtScaleDraw* draw = plot->axisScaleDraw(QwtPlot::xBottom);
    const QFont font = plot->axisWidget(QwtPlot::xBottom)->font();
    const QwtScaleMap map = plot->canvasMap(QwtPlot::xBottom);
    const QList<double> ticks = plot->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick);
    ASSERT_GE(ticks.size(), 2);
    for (int i = 1; i < ticks.size(); ++i) {
        const double gap = map.transform(ticks[i]) - map.transform(ticks[i - 1]);
        const double half = (draw->labelSize(font, ticks[i]).width() + draw->labelSize(font, ticks[i - 1]).width()) / 2;
        EXPECT_GT(gap, half) << draw->label(ticks[i - 1]).text().toStdString() << " runs into "
                             << draw->label(ticks[i]).text().toStdString() << " (" << gap << " px apart)";
    }
    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        dialog.grab().save(QStringLiteral("/tmp/shots/29-histvol.png"));
    }
}

// At its opening size the two lower panels share the width, yet each keeps its
// row of labels, date fields and edits side by side, none drawn over another.
TEST(VolatilityWindowOpenGl, LowerPanelsKeepTheirLabelsClear)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
    QuoteFixture f(Backend::SQLite, 40);
    ASSERT_TRUE(f.ok());
    DialogVolatility dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(CrowdedLabels(dialog.histVol), QStringList());
    EXPECT_EQ(CrowdedLabels(dialog.cone), QStringList());
    // Each still gets about half the width.
    EXPECT_NEAR(dialog.histVol->width(), dialog.cone->width(), dialog.width() / 4);
}

} // namespace
