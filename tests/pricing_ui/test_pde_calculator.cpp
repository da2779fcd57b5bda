// The snowball calculator: form checks, copying into the calculator, solve
// reports and grid files without a window; then the one window (84) driven
// through its buttons offscreen.

#include "app/Facade.h"
#include "pricing/params/LegConversion.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/pde/FactoryGrid.h"
#include "pricing/pde/GridNodes.h"
#include "pricing/pde/Snowball_PDE.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"
#include "pricing_ui/volatility/PanelGreeks_UA.h"
#include "stores/Calendar.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "tests/pricing/LegTestSupport.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/WidgetObserveGlobal.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using pdecalc::SnowballForm;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Weekdays around the system date, the application's calendar for the whole run
// (the one calculator window lives as long).
Calendar* Weekdays()
{
    static QTemporaryDir dir;
    static std::unique_ptr<Calendar> calendar;
    if (!calendar) {
        calendar = std::make_unique<Calendar>(0);
        QByteArray text = "iTradeDay\n";
        // The window's cases stand on 17 December 2026 (CalculatorWindow).
        const QDate today = QDate::currentDate();
        const QDate fixed(2026, 12, 17);
        for (QDate d = std::min(today, fixed).addYears(-3); d <= std::max(today, fixed).addYears(3); d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                text += d.toString(QStringLiteral("yyyyMMdd")).toLatin1() + '\n';
        QFile file(dir.filePath(QStringLiteral("weekdays.csv")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.close();
            calendar->LoadCsv(file.fileName());
        }
    }
    InstallCalendar(calendar.get());
    return calendar.get();
}

// A valid schedule: monthly observations on weekdays from 2025-01-06.
SnowballForm MonthlyForm(int months = 12)
{
    SnowballForm f;
    f.startDate = 20250106;
    QStringList dates;
    Calendar* cal = Weekdays();
    for (int m = 1; m <= months; ++m)
        dates << QString::number(cal->NextOrSameTradingDay(
            QDate(2025, 1, 6).addMonths(m).toString(QStringLiteral("yyyyMMdd")).toInt()));
    f.observationDates = dates.join(QLatin1Char('_'));
    f.endDate = dates.last().toInt();
    f.days = QString::number(cal->CountBetween(f.startDate, f.endDate, 0));
    f.timeSteps = f.days;
    return f;
}

TEST(SnowballForm, ScheduleChecksStopAtTheFirstFault)
{
    struct Case
    {
        const char* name;
        int start;
        int end;
        const char* dates;
        const char* message;  // empty: passes
    };
    const Case cases[] = {
        {"no start", 0, 20250301, "20250301", "无起始日"},
        {"no end", 20250101, 0, "20250301", "无到期日"},
        {"no dates", 20250101, 20250301, "  ", "无敲出观察日"},
        {"placeholder of a new leg", 20250101, 20250301, "-", "无敲出观察日"},
        {"only separators", 20250101, 20250301, "__", "敲出观察日数量小于1"},
        {"first equals start", 20250101, 20250301, "20250101_20250301", "首次敲出观察日小于起始日"},
        {"last is not the end", 20250101, 20250301, "20250201_20250228", "最后敲出观察日与到期日不符"},
        {"out of order", 20250101, 20250301, "20250201_20250115_20250301", "敲出观察日未按顺序递增"},
        {"equal neighbours pass", 20250101, 20250301, "20250201_20250201_20250301", ""},
    };
    for (const Case& c : cases) {
        SnowballForm f;
        f.startDate = c.start;
        f.endDate = c.end;
        f.observationDates = QString::fromLatin1(c.dates);
        QString message;
        const bool ok = pdecalc::CheckObservationSchedule(f, message);
        EXPECT_EQ(ok, *c.message == 0) << c.name;
        EXPECT_EQ(message, U(c.message)) << c.name;
    }
}

TEST(SnowballForm, PriceLevelChecks)
{
    struct Case
    {
        const char* spot;
        const char* knockIn;
        const char* knockOut;
        bool spotOnly;
        const char* message;
    };
    const Case cases[] = {
        {"nan", "80", "103", true, "无效的标的价格"},
        {"100", "nan", "103", true, ""},  // only S is looked at
        {"100", "nan", "103", false, "无效的敲入参数"},
        {"100", "100", "103", false, "敲入价格应小于标的价格"},
        {"abc", "80", "103", false, "敲入价格应小于标的价格"},  // abc reads as 0
        {"100", "80", "nan", false, "无效的敲出参数"},
        {"104", "80", "103_105_106", false, "敲出价格应大于标的价格"},  // only the first level
        {"102", "80", "103_101_100", false, ""},
        {"103", "80", "103", false, ""},  // equal to the knock-out passes
    };
    for (const Case& c : cases) {
        SnowballForm f;
        f.spot = QString::fromLatin1(c.spot);
        f.knockIn = QString::fromLatin1(c.knockIn);
        f.knockOut = QString::fromLatin1(c.knockOut);
        QString message;
        EXPECT_EQ(pdecalc::CheckPriceLevels(f, message, c.spotOnly), *c.message == 0) << c.spot << c.knockOut;
        EXPECT_EQ(message, U(c.message)) << c.spot << c.knockIn << c.knockOut;
    }
}

// The form's market inputs as the calculator would take them: a text that is
// no number read 0, so an empty volatility priced a path that never moves.
TEST(SnowballForm, MarketInputsThatCannotBePricedWith)
{
    const struct
    {
        const char* name;
        const char* volatility;
        const char* rate;
        const char* dividend;
        bool withVolatility;
        QStringList faults;
    } cases[] = {
        {"all there", "18", "1.5", "0", true, {}},
        {"negative rate and dividend", "18", "-0.5", "-1", true, {}},
        {"volatility empty", "", "1.5", "0", true, {U("波动率(%)：缺失")}},
        {"volatility dash", "-", "1.5", "0", true, {U("波动率(%)：缺失")}},
        {"volatility no number", "abc", "1.5", "0", true, {U("波动率(%)：不是数字")}},
        {"volatility nan", "nan", "1.5", "0", true, {U("波动率(%)：不是数字")}},
        {"volatility 0", "0", "1.5", "0", true, {U("波动率(%)：须大于0")}},
        {"volatility below 0", "-18", "1.5", "0", true, {U("波动率(%)：须大于0")}},
        {"solving for the volatility", "", "1.5", "0", false, {}},
        {"rate and dividend empty", "18", " ", "", true, {U("无风险利率(%)：缺失"), U("分红率(%)：缺失")}},
        {"rate inf", "18", "inf", "0", false, {U("无风险利率(%)：不是数字")}},
    };
    for (const auto& c : cases) {
        SnowballForm form;
        form.volatility = U(c.volatility);
        form.rate = U(c.rate);
        form.dividend = U(c.dividend);
        EXPECT_EQ(pdecalc::MarketInputFaults(form, c.withVolatility), c.faults) << c.name;
    }
}

TEST(SnowballForm, GatherRepeatsSingleValuesAndKeepsLists)
{
    Weekdays();
    SnowballForm f = MonthlyForm(12);
    f.volatility = QStringLiteral("18");
    f.yearDays = QStringLiteral("243");
    Snowball_PDE calc;
    pdecalc::GatherInputs(f, calc);
    ASSERT_EQ(calc.observationTimes.size(), 12u);
    ASSERT_EQ(calc.coupons.size(), 12u);
    for (double c : calc.coupons)
        EXPECT_DOUBLE_EQ(c, 0.16);
    EXPECT_EQ(calc.knockOutLevels, std::vector<double>(12, 103.0));
    EXPECT_DOUBLE_EQ(calc.setup.volatility, 0.18);
    EXPECT_DOUBLE_EQ(calc.setup.T, f.days.toDouble() / 243);
    EXPECT_DOUBLE_EQ(calc.observationTimes.back(), calc.setup.T);

    f.knockOut = QStringLiteral("103_102");
    pdecalc::GatherInputs(f, calc);
    EXPECT_EQ(calc.knockOutLevels.size(), 2u);
    pdecalc::SetupCalculator(f, calc);
    EXPECT_TRUE(std::isnan(calc.Price()));  // a list that does not fit prices nothing
}

// The form prices on the desk's grid: a step of S0 / 600 about its levels and the
// spot, each level on a node whatever its digits, coarse away from them. On a
// 3,512.34 spot with a knock-out of 3,617.7102 (103 %) and a knock-in of
// 2,634.255 (75 %) the former grid of 800 plain steps up to 7,024.68 (8.78 a
// step) put the knock-out 412.04 steps up, between two nodes. The grid is the
// one 组合定价 solves the same terms on, and it has fewer nodes than the 200
// plain steps the calculator once priced on in about half a millisecond, so a
// price costs no more (each step's cost goes with the nodes).
TEST(SnowballForm, PricesOnTheDesksGridWithItsLevelsOnNodes)
{
    Weekdays();
    const struct
    {
        const char* name;
        const char* spot;
        const char* ceiling;
        const char* knockOut;
        const char* knockIn;
        const char* floor;
    } cases[] = {
        {"round", "100", "200", "103", "80", "0"},
        {"odd levels", "3512.34", "7024.68", "3617.7102", "2634.255", "0"},
        {"step-down and a floor", "3512.34", "7024.68", "3617.7102_3582.5868_3547.4634", "2634.255", "2458.638"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnowballForm f = MonthlyForm(3);
        f.spot = QString::fromLatin1(c.spot);
        f.ceiling = QString::fromLatin1(c.ceiling);
        f.knockOut = QString::fromLatin1(c.knockOut);
        f.knockIn = QString::fromLatin1(c.knockIn);
        f.floor = QString::fromLatin1(c.floor);
        Snowball_PDE calc;
        pdecalc::GatherInputs(f, calc);
        const PDE_Setup& s = calc.setup;
        ASSERT_FALSE(s.nodeSteps.empty());
        EXPECT_LE(s.Ns, 200);
        const double S0 = f.spot.toDouble();
        const double dS = s.Smax / s.nodeSteps.back();
        EXPECT_NEAR(dS, S0 / 600, 1e-12 * S0);
        EXPECT_GE(s.Smax, f.ceiling.toDouble() * (1 - 1e-12));
        const grid_nodes::NodeLine line(s.nodeSteps, s.Ns);
        std::vector<double> levels = calc.knockOutLevels;
        levels.insert(levels.end(), calc.knockInLevels.begin(), calc.knockInLevels.end());
        levels.push_back(S0);
        if (calc.floorPrice > 0)
            levels.push_back(calc.floorPrice);
        for (double level : levels)
            EXPECT_TRUE(line.OnNode(level, dS)) << "level " << level;
        // 组合定价's grid of the same terms (up to twice the spot).
        levels.push_back(calc.callStrike);
        const factory_grid::PriceGrid desk = factory_grid::Concentrated(
            2 * S0, S0 / factory_grid::kStepsPerS0, levels, factory_grid::kCoarseSteps, factory_grid::kBands, S0);
        EXPECT_EQ(s.nodeSteps, desk.nodeSteps);
        pdecalc::SetupCalculator(f, calc);
        EXPECT_TRUE(std::isfinite(calc.Price()));
    }

    // A finer lattice asked for (ceiling / priceSteps below S0 / 600) is taken.
    SnowballForm f = MonthlyForm(3);
    f.priceSteps = QStringLiteral("2400");
    Snowball_PDE calc;
    pdecalc::GatherInputs(f, calc);
    EXPECT_NEAR(calc.setup.Smax / calc.setup.nodeSteps.back(), 200.0 / 2400, 1e-12);
    // A form that cannot be priced keeps the plain steps the solver refuses.
    f.spot = QStringLiteral("abc");
    pdecalc::GatherInputs(f, calc);
    EXPECT_TRUE(calc.setup.nodeSteps.empty());
    EXPECT_EQ(calc.setup.Ns, 2400);
}

// The calculator pays a knock-out on its 59th open day as the book's grid and today's
// fixing do: a one-year snowball on 100 from 2024-01-02 on a calendar of 243 open days
// in that year (2024's holidays), knock-out 103 on 2024-04-01 and at the end, 20 % a
// year, no rate, 5 %; read on that day before its close at 130, far above the level.
TEST(SnowballForm, AKnockOutOnThe59thOpenDayPaysItsOpenDaysOfTheYear)
{
    const int kStart = 20240102, kEnd = 20250102;
    {
        const legtest::WeekdayCalendar calendar({20240212, 20240213, 20240214, 20240215, 20240216, 20240404,
                                                 20240405, 20240501, 20240502, 20240503, 20240610, 20240916,
                                                 20240917, 20241001, 20241002, 20241003, 20241004, 20241007,
                                                 20250101});
        ASSERT_TRUE(calendar.ok());
        ASSERT_EQ(calendar.After(kStart, 59), 20240401);
        ASSERT_DOUBLE_EQ(TradeYearDays(kStart, kEnd), 243);
        const std::string dates = "20240401_" + std::to_string(kEnd);
        // Worked by hand: 100 + 20 % of 100 for 59 of the year's 243 open days.
        const double paid = 100 * (1 + 0.2 * 59 / 243.0);  // 104.855967
        const double years = (243 - 58) / 243.0;
        // The calculator on the same schedule, its year the trade's.
        pdecalc::SnowballForm form;
        form.volatility = QStringLiteral("5");
        form.rate = QStringLiteral("0");
        form.dividend = QStringLiteral("0");
        form.knockOutCoupon = form.dividendCoupon = QStringLiteral("20");
        form.knockOut = QStringLiteral("103");
        form.knockIn = QStringLiteral("75");
        form.startDate = kStart;
        form.endDate = kEnd;
        form.observationDates = QString::fromStdString(dates);
        form.days = form.timeSteps = QStringLiteral("243");
        form.yearDays = QString::number(TradeYearDays(kStart, kEnd));
        Snowball_PDE calc;
        pdecalc::GatherInputs(form, calc);
        pdecalc::SetupCalculator(form, calc);
        calc.SetReadLife(years);
        ASSERT_TRUE(calc.Solve());
        calc.create_Greeks(false);
        EXPECT_NEAR(pdecalc::Lookup(calc, 130, years, 243, false).price, paid, 1e-5);
    }
    Weekdays();  // the run's calendar again
}

// "M" is what its label says, the grid's price steps: the ceiling over M is the step
// about the levels and the spot (each on a node), doubling band by band away from them.
// Its default, 1,200 steps up to twice the spot, is the step of S0 / 600 that 组合定价
// and the book price on; a coarser M gives a coarser grid (it was taken only when finer).
TEST(SnowballForm, MIsThePriceStepsOfTheCeiling)
{
    EXPECT_EQ(SnowballForm{}.priceSteps, QStringLiteral("1200"));
    for (const int m : {600, 1200, 2400}) {
        SnowballForm f = MonthlyForm(3);
        f.priceSteps = QString::number(m);
        Snowball_PDE calc;
        pdecalc::GatherInputs(f, calc);
        ASSERT_FALSE(calc.setup.nodeSteps.empty()) << m;
        EXPECT_NEAR(calc.setup.Smax / calc.setup.nodeSteps.back(), 200.0 / m, 1e-12) << m;
    }
}

TEST(SnowballForm, SolveReports)
{
    // The solved figure goes back into the form exact.
    const struct
    {
        double solved;
        const char* shown;
    } solved[] = {{0.23456, "23.456"}, {0.1807531, "18.07531"}, {0.2, "20"}, {0.07, "7"}};
    for (const auto& c : solved)
        EXPECT_EQ(pdecalc::ReportSolve(0, c.solved).value, QString::fromLatin1(c.shown)) << c.solved;
    const auto ok = pdecalc::ReportSolve(0, 0.23456);
    EXPECT_TRUE(ok.boxTitle.isEmpty());
    EXPECT_EQ(ok.status, U("计算已完成"));

    const auto flat = pdecalc::ReportSolve(-2, NAN);
    EXPECT_TRUE(flat.critical);
    EXPECT_EQ(flat.boxTitle, U("未获得有效解"));
    EXPECT_EQ(flat.boxText, U("请提高精度(增大PDE中M)再试"));
    EXPECT_TRUE(flat.status.isEmpty());

    const auto limit = pdecalc::ReportSolve(-1, NAN);
    EXPECT_EQ(limit.boxTitle, U("提示：在指定区间未能找到合适参数"));
    EXPECT_EQ(limit.boxText, U("未在限定次数内找到解\n建议通过'知x求1'进行单变量图分析"));
    const auto outside = pdecalc::ReportSolve(-4, NAN);
    EXPECT_EQ(outside.boxText, U("求解区间非单调，或目标不在区间内\n建议通过'知x求1'进行单变量图分析"));
    EXPECT_FALSE(outside.critical);
}

TEST(SnowballForm, ScheduleSaveKeepsATypedFieldItHoldsNoValueFor)
{
    const struct
    {
        const char* name;
        const char* saved;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"one_value", "80", "75", "80"},
        {"per_date", "80_79_78", "80", "80_79_78"},
        {"partly_filled", "80_-_78", "80", "80_-_78"},
        {"placeholders_only", "-_-_-", "80", "80"},
        {"empty_table", "", "80", "80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdecalc::FieldAfterScheduleSave(QString::fromUtf8(c.saved), QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.shown))
            << c.name << ": saved " << c.saved << ", typed " << c.typed;
}

TEST(SnowballForm, GridFileStaysInTheWorkingDirectory)
{
    EXPECT_EQ(pdecalc::GridFileName(QString()), QStringLiteral("_calc.csv"));
    EXPECT_EQ(pdecalc::GridFileName(QStringLiteral("SB001")), QStringLiteral("SB001_calc.csv"));
    EXPECT_TRUE(pdecalc::GridFileName(QStringLiteral("../x")).isEmpty());
    EXPECT_TRUE(pdecalc::GridFileName(QStringLiteral("a\\b")).isEmpty());
    EXPECT_TRUE(pdecalc::GridFileName(QStringLiteral(".hidden")).isEmpty());
}

// --- the window ---

class CalculatorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default schedule runs a year from the clock's today: on a
        // Thursday whose year ends on a Friday, so that its year is whole
        // days (one ending on a weekend rolls on and counts a fraction).
        SetToday(20261217);
        Weekdays();
        ASSERT_TRUE(dir.isValid());
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        RegisterPricingUiPanels();
        w = qobject_cast<DialogCalculatorPDE*>(GetPanel(84));
        ASSERT_NE(w, nullptr);
        w->comboBox_type->setCurrentIndex(0);
        w->on_pushButton_default_param_clicked();
        // The one window outlives each case: its look-up point starts afresh.
        w->lineEdit_lookupS->setText(w->lineEdit_S->text());
        w->checkBox_knockedIn->setChecked(false);
    }
    void TearDown() override
    {
        QDir::setCurrent(oldDir);
        SetToday(0);
    }

    QStringList Blocks(const QString& name) const
    {
        QFile f(dir.filePath(name));
        QStringList blocks;
        if (!f.open(QIODevice::ReadOnly))
            return blocks;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("MATRIX:"))
                blocks << QString::fromLatin1(line.mid(7));
        return blocks;
    }

    QTemporaryDir dir;
    QString oldDir;
    DialogCalculatorPDE* w = nullptr;
};

TEST_F(CalculatorWindow, OneWindowOnEveryRoad)
{
    EXPECT_EQ(DialogCalculatorPDE::Instance(), w);
    EXPECT_EQ(DialogCalculatorPDE::GetOrCreate(), w);
    EXPECT_EQ(GetPanel(84), w);
    EXPECT_EQ(w->windowTitle(), U("雪球专用计算器"));
    EXPECT_EQ(w->lineEdit_ceiling->text(), QStringLiteral("200"));
    // A year counts its open days after the start, as the calendar and every
    // other window count them (it counted both ends: one day more), and the
    // year basis of T stands beside them: the trade's year, as 组合定价
    // counts it (it stayed at 243 on a calendar of 261 weekdays a year).
    const SnowballForm f = w->Form();
    EXPECT_EQ(w->lineEdit_days->text().toInt(), Weekdays()->CountBetween(f.startDate, f.endDate, 0));
    EXPECT_EQ(w->lineEdit_N->text(), w->lineEdit_days->text());
    const int year = TradeYearDays(f.startDate, f.endDate);
    EXPECT_GT(year, 255);
    EXPECT_EQ(w->lineEdit_yearDays->text(), QString::number(year));
    EXPECT_EQ(w->label_term->text(), U("T=%1/%2年(交易日)").arg(w->lineEdit_days->text()).arg(year));
    // A one-year schedule lasts one year.
    EXPECT_EQ(w->lineEdit_days->text(), QString::number(year));
    EXPECT_FALSE(w->pushButton_lookup->isEnabled());
    if (qEnvironmentVariableIsSet("VELK_SHOTS")) {
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        w->resize(1300, 560);
        w->grab().save(QStringLiteral("/tmp/shots/18-84.png"));
    }
}

// The window and a form without one (logic callers, the benchmark) price on
// one default grid.
// A term past the desk calendar's last day is not priced: its open days cannot be
// counted (the form's year fell back to 252 and its days were cut at the calendar's
// end). The default form runs a year from today, past a calendar ending on 2025-12-31.
TEST_F(CalculatorWindow, ATermPastTheCalendarIsNotPriced)
{
    {
        const legtest::WeekdayCalendar cut(20251231, {});
        ASSERT_TRUE(cut.ok());
        const int end = w->Form().endDate;
        ASSERT_GT(end, 20251231);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        w->on_pushButton_price_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, U("到期日"));
        EXPECT_EQ(dialogs.Seen()[0].text,
                  U("到期日%1晚于交易日历的最后一日20251231，无法计算剩余交易日").arg(end));
    }
    Weekdays();
}

TEST_F(CalculatorWindow, TheWindowsDefaultGridIsTheFormsDefault)
{
    const SnowballForm defaults;
    EXPECT_EQ(w->lineEdit_M->text(), defaults.priceSteps);
    EXPECT_EQ(w->lineEdit_M->text(), QStringLiteral("1200"));
    EXPECT_EQ(w->lineEdit_ceiling->text(), defaults.ceiling);
}

TEST_F(CalculatorWindow, FormFollowsSpotTypeAndKind)
{
    w->lineEdit_S->setText(QStringLiteral("50"));
    EXPECT_EQ(w->lineEdit_ceiling->text(), QStringLiteral("100.000"));
    EXPECT_EQ(w->lineEdit_lookupS->text(), QStringLiteral("50"));
    EXPECT_EQ(w->lineEdit_target->text(), QStringLiteral("50"));
    w->comboBox_type->setCurrentIndex(1);
    EXPECT_EQ(w->lineEdit_target->text(), QStringLiteral("0"));
    w->lineEdit_S->setText(QStringLiteral("60"));
    EXPECT_EQ(w->lineEdit_target->text(), QStringLiteral("0"));
    w->comboBox_type->setCurrentIndex(0);
    EXPECT_EQ(w->lineEdit_target->text(), QStringLiteral("60"));

    w->lineEdit_floor->setText(QStringLiteral("70"));
    w->comboBox_snowball->setCurrentIndex(3);
    EXPECT_EQ(w->lineEdit_floor->text(), QStringLiteral("0"));
    EXPECT_FALSE(w->lineEdit_floor->isEnabled());
    EXPECT_TRUE(w->lineEdit_callStrike->isEnabled());
    EXPECT_TRUE(w->lineEdit_participation->isEnabled());
    w->comboBox_snowball->setCurrentIndex(0);
    EXPECT_TRUE(w->lineEdit_floor->isEnabled());

    w->lineEdit_days->setText(QStringLiteral("100"));
    EXPECT_EQ(w->lineEdit_N->text(), QStringLiteral("100"));
}

TEST_F(CalculatorWindow, PricesSolvesAndLooksUp)
{
    ScriptedDialogs dialogs;
    // The figures below were first taken on a grid of 200 plain price
    // steps, where the solve stopped 0.01 from its target; the form now
    // prices on the desk's grid (an M of 200 asks for nothing finer), where
    // it stops at 98.02: the re-price is held to the solve's own tolerance
    // (0.05). The one window gets its own grid back for the cases after.
    struct Steps
    {
        QLineEdit* edit;
        QString kept;
        ~Steps() { edit->setText(kept); }
    } steps{w->lineEdit_M, w->lineEdit_M->text()};
    w->lineEdit_M->setText(QStringLiteral("200"));
    w->on_pushButton_price_clicked();
    const double price = w->lineEdit_price->text().toDouble();
    EXPECT_TRUE(std::isfinite(price)) << w->lineEdit_price->text().toStdString();
    EXPECT_NEAR(price, 100, 15);
    EXPECT_EQ(w->label_status->text(), U("计算已完成"));

    // Volatility that makes the note worth 98.
    w->lineEdit_target->setText(QStringLiteral("98"));
    w->comboBox_target->setCurrentIndex(0);
    w->on_pushButton_range_clicked();
    const QString vol = w->lineEdit_vol->text();
    // The solved volatility exact, not one decimal of a percent.
    EXPECT_GT(vol.section(QLatin1Char('.'), 1).size(), 1) << vol.toStdString();
    EXPECT_TRUE(dialogs.Seen().empty());
    w->on_pushButton_price_clicked();
    EXPECT_NEAR(w->lineEdit_price->text().toDouble(), 98, 0.05);

    // A target beyond reach: -4 and its box; the form keeps its volatility.
    w->lineEdit_target->setText(QStringLiteral("10"));
    dialogs.Button(QMessageBox::Ok);
    w->on_pushButton_range_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("提示：在指定区间未能找到合适参数"));
    EXPECT_TRUE(dialogs.Seen()[0].text.startsWith(U("求解区间非单调")));
    EXPECT_EQ(w->lineEdit_vol->text(), vol);

    // Greeks: both files get their two blocks, the look-up fills the group.
    w->lineEdit_structureNo->setText(QStringLiteral("SB7"));
    w->lineEdit_lookupDate->setText(QString::number(w->Form().startDate));
    w->on_pushButton_calc_greeks_clicked();
    EXPECT_TRUE(w->pushButton_lookup->isEnabled());
    EXPECT_TRUE(w->pushButton_3d->isEnabled());
    EXPECT_TRUE(w->pushButton_oneVariable->isEnabled());
    EXPECT_EQ(Blocks(QStringLiteral("PDE_Greeks.csv")), (QStringList{"Price", "Price_KI"}));
    EXPECT_EQ(Blocks(QStringLiteral("SB7_calc.csv")), (QStringList{"Price", "Price_KI"}));
    for (QLineEdit* e : {w->lineEdit_gPrice, w->lineEdit_gDelta, w->lineEdit_gGamma, w->lineEdit_gTheta,
                         w->lineEdit_gVega, w->lineEdit_gRho}) {
        EXPECT_FALSE(e->text().isEmpty());
        EXPECT_NE(e->text(), QStringLiteral("nan"));
        EXPECT_EQ(e->text().section(QLatin1Char('.'), 1).size(), 4) << e->text().toStdString();
    }
    EXPECT_NEAR(w->lineEdit_gPrice->text().toDouble(), 98, 1.0);

    // Two decimals, and the knocked-in grids give other values above the knock-in level.
    w->lineEdit_decimals->setText(QStringLiteral("2"));
    const QString before = w->lineEdit_gPrice->text();
    w->checkBox_knockedIn->setChecked(true);
    w->on_pushButton_lookup_clicked();
    // Gamma keeps three significant digits whatever the decimals (it showed -0.0013 at S0 3,512).
    {
        const QString gamma = w->lineEdit_gGamma->text();
        const QString digits = QString(gamma).remove('-').remove('.').remove(QRegularExpression("^0+"));
        EXPECT_GE(digits.size(), 3) << gamma.toStdString();
        EXPECT_GE(gamma.section(QLatin1Char('.'), 1).size(), 2) << gamma.toStdString();
    }
    EXPECT_NE(w->lineEdit_gPrice->text().toDouble(), before.toDouble());
    w->checkBox_knockedIn->setChecked(false);

    // Beyond the grid: no figure anywhere.
    w->lineEdit_lookupS->setText(QStringLiteral("400"));
    w->on_pushButton_lookup_clicked();
    EXPECT_EQ(w->lineEdit_gDelta->text(), QStringLiteral("-"));
    EXPECT_EQ(w->lineEdit_gPrice->text(), QStringLiteral("-"));

    // A second computation appends after the first.
    w->on_pushButton_calc_greeks_clicked();
    EXPECT_EQ(Blocks(QStringLiteral("PDE_Greeks.csv")), (QStringList{"Price", "Price_KI", "Price", "Price_KI"}));
    EXPECT_EQ(Blocks(QStringLiteral("SB7_calc.csv")).size(), 4);

    // An input typed after pricing leaves no old price or Greek beside it, nor a look-up on the old grids.
    w->lineEdit_lookupS->setText(QStringLiteral("100"));
    w->on_pushButton_lookup_clicked();
    w->on_pushButton_price_clicked();
    ASSERT_NE(w->lineEdit_gDelta->text(), QStringLiteral("-"));
    ASSERT_NE(w->lineEdit_price->text(), QStringLiteral("-"));
    w->lineEdit_vol->setText(QStringLiteral("25"));
    emit w->lineEdit_vol->textEdited(QStringLiteral("25"));
    for (QLineEdit* e : {w->lineEdit_price, w->lineEdit_gPrice, w->lineEdit_gDelta, w->lineEdit_gGamma,
                         w->lineEdit_gTheta, w->lineEdit_gVega, w->lineEdit_gRho})
        EXPECT_EQ(e->text(), QStringLiteral("-"));
    EXPECT_FALSE(w->pushButton_lookup->isEnabled());
}

// The window's note says to save before pricing: saving must leave every
// input as typed, so the price after it is the price without it.
TEST_F(CalculatorWindow, SavingTheScheduleBeforePricingChangesNothing)
{
    ScriptedDialogs dialogs;
    w->on_pushButton_price_clicked();
    const QString alone = w->lineEdit_price->text();
    const auto levels = [&] {
        return QStringList{w->lineEdit_knockOut->text(), w->lineEdit_coupon->text(), w->lineEdit_knockIn->text()};
    };
    const QStringList typed = levels();
    EXPECT_EQ(typed, (QStringList{"103", "16", "80"}));
    w->observe->pushButton_save->click();
    EXPECT_EQ(levels(), typed);
    w->on_pushButton_price_clicked();
    EXPECT_EQ(w->lineEdit_price->text(), alone);
    EXPECT_TRUE(dialogs.Seen().empty());
}

// 预估观察日 rebuilds the table from the levels the form prices with, not
// from the ones the table was last loaded or saved with.
TEST_F(CalculatorWindow, EstimatingTheScheduleTakesTheFormsLevels)
{
    ScriptedDialogs dialogs;
    QPushButton* estimate = nullptr;
    for (QPushButton* b : w->observe->findChildren<QPushButton*>())
        if (b->text() == U("预估观察日"))
            estimate = b;
    ASSERT_NE(estimate, nullptr);
    w->lineEdit_coupon->setText(QStringLiteral("20"));
    w->lineEdit_knockIn->setText(QStringLiteral("75"));
    w->lineEdit_knockOut->setText(QStringLiteral("101"));
    estimate->click();
    const QTableWidget* table = w->observe->Table();
    ASSERT_GE(table->rowCount(), 1);
    const auto cell = [&](int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    };
    EXPECT_EQ(cell(0, 1), QStringLiteral("101"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("20"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("75"));
    // What the table now shows is what a save hands back to the form.
    w->observe->pushButton_save->click();
    EXPECT_EQ(w->lineEdit_coupon->text(), QStringLiteral("20"));
    EXPECT_EQ(w->lineEdit_knockIn->text(), QStringLiteral("75"));
    EXPECT_EQ(w->lineEdit_knockOut->text(), QStringLiteral("101"));
    EXPECT_TRUE(dialogs.Seen().empty());
}

TEST_F(CalculatorWindow, BadInputsAreToldAndNothingIsComputed)
{
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    w->lineEdit_price->clear();
    w->lineEdit_knockIn->setText(QStringLiteral("100"));
    w->on_pushButton_price_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("结构参数错误"));
    EXPECT_EQ(dialogs.Seen()[0].text, U("敲入价格应小于标的价格"));
    EXPECT_EQ(w->lineEdit_price->text(), QStringLiteral("-"));

    // A grid file name that would leave the working directory: the grids are
    // solved all the same, only that file is not written.
    w->lineEdit_knockIn->setText(QStringLiteral("80"));
    w->on_pushButton_price_clicked();
    w->lineEdit_structureNo->setText(QStringLiteral("../escape"));
    w->on_pushButton_calc_greeks_clicked();
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("../escape_calc.csv"))));
    EXPECT_EQ(Blocks(QStringLiteral("PDE_Greeks.csv")).size(), 2);

    // Inputs the solver refuses: no file, no enabled buttons from this run.
    w->lineEdit_knockOut->setText(QStringLiteral("300"));  // above the grid's ceiling
    w->lineEdit_structureNo->setText(QStringLiteral("SB8"));
    w->on_pushButton_calc_greeks_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].title, U("错误："));
    EXPECT_EQ(dialogs.Seen()[1].text, U("无法对结构进行定价"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("SB8_calc.csv"))));
}

// 定价, 区间求解 and 风险指标计算 price nothing with a volatility, rate or
// dividend the form does not give: a box names the field, "理论价格" reads "-"
// and the calculator is not set up again.
TEST_F(CalculatorWindow, NoPriceWithoutItsMarketInputs)
{
    ScriptedDialogs dialogs;
    w->on_pushButton_price_clicked();
    ASSERT_TRUE(dialogs.Seen().empty());
    const QString priced = w->lineEdit_price->text();

    const struct
    {
        const char* name;
        QLineEdit* DialogCalculatorPDE::*field;
        const char* text;
        const char* told;
    } cases[] = {
        {"volatility empty", &DialogCalculatorPDE::lineEdit_vol, "", "波动率(%)：缺失"},
        {"volatility 0", &DialogCalculatorPDE::lineEdit_vol, "0", "波动率(%)：须大于0"},
        {"rate no number", &DialogCalculatorPDE::lineEdit_rate, "abc", "无风险利率(%)：不是数字"},
        {"dividend empty", &DialogCalculatorPDE::lineEdit_dividend, "", "分红率(%)：缺失"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* field = w->*c.field;
        const QString kept = field->text();
        field->setText(U(c.text));
        const size_t before = dialogs.Seen().size();
        dialogs.Button(QMessageBox::Ok);
        w->on_pushButton_price_clicked();
        ASSERT_EQ(dialogs.Seen().size(), before + 1);
        EXPECT_EQ(dialogs.Seen().back().title, U("缺少定价参数："));
        EXPECT_TRUE(dialogs.Seen().back().text.contains(U(c.told))) << dialogs.Seen().back().text.toStdString();
        EXPECT_EQ(w->lineEdit_price->text(), QStringLiteral("-"));
        EXPECT_TRUE(w->label_status->text().isEmpty());

        // The Greeks are not computed either; a solve for the coupons needs the
        // volatility, one for the volatility does not.
        dialogs.Button(QMessageBox::Ok);
        w->on_pushButton_calc_greeks_clicked();
        ASSERT_EQ(dialogs.Seen().size(), before + 2);
        EXPECT_EQ(dialogs.Seen().back().title, U("缺少定价参数："));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("PDE_Greeks.csv"))));
        w->comboBox_target->setCurrentIndex(1);
        dialogs.Button(QMessageBox::Ok);
        w->on_pushButton_range_clicked();
        ASSERT_EQ(dialogs.Seen().size(), before + 3);
        EXPECT_EQ(dialogs.Seen().back().title, U("缺少定价参数："));
        w->comboBox_target->setCurrentIndex(0);
        if (c.field != &DialogCalculatorPDE::lineEdit_vol) {
            dialogs.Button(QMessageBox::Ok);
            w->on_pushButton_range_clicked();
            ASSERT_EQ(dialogs.Seen().size(), before + 4);
            EXPECT_EQ(dialogs.Seen().back().title, U("缺少定价参数："));
        }
        field->setText(kept);
    }
    // Given again, the same price as before.
    w->on_pushButton_price_clicked();
    EXPECT_EQ(w->lineEdit_price->text(), priced);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// A refused 定价 leaves no figure of the last good price beside the inputs it
// refused: 理论价格 and the whole Greeks box read "-".
TEST_F(CalculatorWindow, ARefusedPriceClearsEveryFigureItWouldHaveReplaced)
{
    ScriptedDialogs dialogs;
    w->on_pushButton_price_clicked();
    w->on_pushButton_calc_greeks_clicked();
    ASSERT_TRUE(dialogs.Seen().empty());
    QLineEdit* const figures[] = {w->lineEdit_price,  w->lineEdit_gPrice, w->lineEdit_gDelta, w->lineEdit_gGamma,
                                  w->lineEdit_gTheta, w->lineEdit_gVega,  w->lineEdit_gRho};
    for (QLineEdit* e : figures)
        ASSERT_NE(e->text(), QStringLiteral("-"));
    w->lineEdit_vol->setText(QStringLiteral("0"));
    dialogs.Button(QMessageBox::Ok);
    w->on_pushButton_price_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(U("波动率(%)：须大于0")));
    for (QLineEdit* e : figures)
        EXPECT_EQ(e->text(), QStringLiteral("-"));
}

// Every button that prices refuses the form 定价 refuses, and none of it
// reaches the calculator: a refused 风险指标计算 keeps the rate it had, and the
// analysis windows open on nothing.
TEST_F(CalculatorWindow, EveryButtonRefusesWhatPricingRefuses)
{
    ScriptedDialogs dialogs;
    w->on_pushButton_price_clicked();
    w->on_pushButton_calc_greeks_clicked();
    ASSERT_TRUE(dialogs.Seen().empty());
    const double rate = w->Calculator().setup.rate;
    const double vol = w->Calculator().setup.volatility;
    ASSERT_DOUBLE_EQ(rate, 0.015);
    const QWidget* const last3D = w->Last3DWindow();

    const struct
    {
        const char* name;
        QLineEdit* DialogCalculatorPDE::*field;
        const char* text;
        const char* told;
    } faults[] = {
        {"volatility 0", &DialogCalculatorPDE::lineEdit_vol, "0", "波动率(%)：须大于0"},
        {"volatility empty", &DialogCalculatorPDE::lineEdit_vol, "", "波动率(%)：缺失"},
        {"rate empty", &DialogCalculatorPDE::lineEdit_rate, "", "无风险利率(%)：缺失"},
    };
    // Plain calls, not member-function pointers: under g++'s undefined-behaviour
    // checks a call through "->*" reads the object from a register the checks
    // never set ("misaligned address" on a sound window).
    using Window = DialogCalculatorPDE;
    const struct
    {
        const char* name;
        std::function<void(Window*)> press;
    } buttons[] = {
        {"单变量-价格图", [](Window* win) { win->on_pushButton_univariate_clicked(); }},
        {"知x求1", [](Window* win) { win->on_pushButton_search_100_clicked(); }},
        {"压力测试", [](Window* win) { win->on_pushButton_stress_test_clicked(); }},
        {"风险指标计算", [](Window* win) { win->on_pushButton_calc_greeks_clicked(); }},
        {"区间求解 (coupons)", [](Window* win) { win->on_pushButton_range_clicked(); }},
        {"定价", [](Window* win) { win->on_pushButton_price_clicked(); }},
    };
    w->comboBox_target->setCurrentIndex(1);
    for (const auto& f : faults) {
        QLineEdit* field = w->*f.field;
        const QString kept = field->text();
        field->setText(U(f.text));
        for (const auto& b : buttons) {
            SCOPED_TRACE(std::string(f.name) + " / " + b.name);
            const size_t before = dialogs.Seen().size();
            dialogs.Button(QMessageBox::Ok);
            b.press(w);
            ASSERT_EQ(dialogs.Seen().size(), before + 1);
            EXPECT_EQ(dialogs.Seen().back().kind, Dialogs::Request::Message);
            EXPECT_EQ(dialogs.Seen().back().title, U("缺少定价参数："));
            EXPECT_TRUE(dialogs.Seen().back().text.contains(U(f.told)));
            EXPECT_DOUBLE_EQ(w->Calculator().setup.rate, rate);
            EXPECT_DOUBLE_EQ(w->Calculator().setup.volatility, vol);
        }
        // The grids of the last Greeks no longer stand beside the refused form.
        EXPECT_EQ(w->lineEdit_gPrice->text(), QStringLiteral("-"));
        EXPECT_FALSE(w->pushButton_3d->isEnabled());
        dialogs.Button(QMessageBox::Ok);
        w->on_pushButton_plot_3D_clicked();
        EXPECT_EQ(dialogs.Seen().back().title, U("提示："));
        EXPECT_EQ(w->Last3DWindow(), last3D);
        field->setText(kept);
    }
    w->comboBox_target->setCurrentIndex(0);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// The one-variable analysis prices the form as it is, not the inputs of the
// last computation: its price at the form's knock-out is the price 定价 gives.
TEST_F(CalculatorWindow, TheAnalysisStartsFromTheFormAsItIs)
{
    ScriptedDialogs dialogs;
    w->on_pushButton_price_clicked();
    w->on_pushButton_calc_greeks_clicked();
    w->lineEdit_vol->setText(QStringLiteral("30"));
    QString swept;
    dialogs.Then([&](const Dialogs::Request& r) {
        auto* analysis = qobject_cast<PanelGreeks_UA*>(r.dialog);
        EXPECT_NE(analysis, nullptr);
        if (analysis) {
            analysis->comboBox_param->setCurrentIndex(0);  // 敲出价格
            analysis->lineEdit_start->setText(QStringLiteral("103"));
            analysis->lineEdit_end->setText(QStringLiteral("103"));
            analysis->lineEdit_step->setText(QStringLiteral("1"));
            analysis->on_pushButton_analyse_clicked();
            swept = analysis->lineEdit_nearest->text();
        }
        Dialogs::Answer a;
        a.result = QDialog::Rejected;
        return a;
    });
    w->on_pushButton_univariate_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    ASSERT_FALSE(swept.isEmpty());
    w->on_pushButton_price_clicked();
    EXPECT_NEAR(swept.toDouble(), w->lineEdit_price->text().toDouble(), 0.01)
        << swept.toStdString() << " against " << w->lineEdit_price->text().toStdString();
}

// A solve that fails leaves "-" where its figures would have been, and the
// 3-D window and the look-up have no grid to show.
TEST_F(CalculatorWindow, AFailedSolveLeavesNoFigure)
{
    QLineEdit* const greeks[] = {w->lineEdit_gPrice, w->lineEdit_gDelta, w->lineEdit_gGamma,
                                 w->lineEdit_gTheta, w->lineEdit_gVega,  w->lineEdit_gRho};
    const QWidget* const last3D = w->Last3DWindow();
    const auto solveGood = [&](const ScriptedDialogs& dialogs) {
        w->lineEdit_knockOut->setText(QStringLiteral("103"));
        w->on_pushButton_price_clicked();
        w->on_pushButton_calc_greeks_clicked();
        ASSERT_TRUE(dialogs.Seen().empty());
        for (QLineEdit* e : greeks)
            ASSERT_NE(e->text(), QStringLiteral("-"));
        // Above the grid's ceiling of 200: the solver returns no price.
        w->lineEdit_knockOut->setText(QStringLiteral("300"));
    };

    {
        // 风险指标计算 fails: the old Greeks go.
        ScriptedDialogs dialogs;
        solveGood(dialogs);
        const QString price = w->lineEdit_price->text();
        dialogs.Button(QMessageBox::Ok);
        w->on_pushButton_calc_greeks_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, U("无法对结构进行定价"));
        for (QLineEdit* e : greeks)
            EXPECT_EQ(e->text(), QStringLiteral("-"));
        EXPECT_EQ(w->lineEdit_price->text(), price);  // not a figure this button replaces
        EXPECT_FALSE(w->pushButton_lookup->isEnabled());
        EXPECT_FALSE(w->pushButton_3d->isEnabled());
    }
    {
        // 定价 fails: neither its price nor the last Greeks stay.
        ScriptedDialogs dialogs;
        solveGood(dialogs);
        w->on_pushButton_price_clicked();
        EXPECT_TRUE(dialogs.Seen().empty());
        EXPECT_EQ(w->lineEdit_price->text(), QStringLiteral("-"));
        for (QLineEdit* e : greeks)
            EXPECT_EQ(e->text(), QStringLiteral("-"));
        EXPECT_TRUE(w->label_status->text().contains(U("失败")));

        // No surface nor look-up from the grids of the earlier solve.
        dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
        w->on_pushButton_plot_3D_clicked();
        w->on_pushButton_lookup_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 2u);
        EXPECT_EQ(dialogs.Seen()[0].title, U("提示："));
        EXPECT_EQ(dialogs.Seen()[1].text, U("无法查找PDE"));
        EXPECT_EQ(w->Last3DWindow(), last3D);
        EXPECT_EQ(w->lineEdit_gDelta->text(), QStringLiteral("-"));
    }
    w->lineEdit_knockOut->setText(QStringLiteral("103"));
}

// The hand-over keeps every digit of a rate or coupon, and refuses one that
// is no number with its field named rather than hand it over as 0.
TEST_F(CalculatorWindow, TheHandOverKeepsEveryDigitAndRefusesNoNumber)
{
    QStringList handed;
    pdecalc::SetPricingHandOver([&](const QString& text) { handed << text; });
    ScriptedDialogs dialogs;
    dialogs.Text(QStringLiteral("1000000")).Button(QMessageBox::Ok);
    w->lineEdit_vol->setText(QStringLiteral("25.075"));
    w->lineEdit_rate->setText(QStringLiteral("1.234567"));
    w->lineEdit_coupon->setText(QStringLiteral("16.2575_15.0001"));
    w->on_pushButton_pricing_clicked();
    w->lineEdit_coupon->setText(QStringLiteral("6%"));
    w->on_pushButton_pricing_clicked();
    pdecalc::SetPricingHandOver(nullptr);
    ASSERT_EQ(handed.size(), 1);
    const QStringList lines = handed[0].split(QLatin1Char('\n'));
    for (const QString& line : {U("波动率,0.25075"), U("无风险利率,0.01234567"), U("敲出票息,0.162575_0.150001")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << handed[0].toStdString();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].text, U("未转入组合定价：\n敲出票息(%)：“6%”不是数字"));
}

TEST_F(CalculatorWindow, HandsTheSnowballToPricingAndTakesAnalysisValues)
{
    QStringList handed;
    pdecalc::SetPricingHandOver([&](const QString& text) { handed << text; });
    ScriptedDialogs dialogs;
    dialogs.Text(QString(), false).Text(QStringLiteral("5000000"));
    w->on_pushButton_pricing_clicked();  // cancelled: nothing handed
    EXPECT_TRUE(handed.isEmpty());
    w->lineEdit_vol->setText(QStringLiteral("18.5"));
    w->lineEdit_coupon->setText(QStringLiteral("16.25_15"));
    w->on_pushButton_pricing_clicked();
    pdecalc::SetPricingHandOver(nullptr);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(dialogs.Seen()[1].title, U("请输入："));
    EXPECT_EQ(dialogs.Seen()[1].defaultText, QStringLiteral("1000000"));
    const QStringList lines = handed[0].split(QLatin1Char('\n'));
    for (const QString& line : {U("结构,雪球"), U("名义本金,5000000"), U("波动率,0.185"), U("无风险利率,0.015"),
                                U("敲出票息,0.1625_0.15"), U("期初价格,100"), U("敲出障碍价,103")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << handed[0].toStdString();
    const SnowballForm f = w->Form();
    EXPECT_TRUE(lines.contains(U("起始日,") + QString::number(f.startDate)));
    EXPECT_TRUE(lines.contains(U("敲出观察日,") + f.observationDates));

    w->SetParameterFromAnalysis(3, 25);
    EXPECT_EQ(w->lineEdit_vol->text(), QStringLiteral("25"));
    w->SetParameterFromAnalysis(5, 12);
    EXPECT_EQ(w->lineEdit_coupon->text(), QStringLiteral("12"));
    EXPECT_EQ(w->lineEdit_dividendCoupon->text(), QStringLiteral("12"));
    w->SetParameterFromAnalysis(0, 101.5);
    EXPECT_EQ(w->lineEdit_knockOut->text(), QStringLiteral("101.5"));
    // Levels and percents keep every digit the analysis found.
    w->SetParameterFromAnalysis(0, 3512.3456);
    EXPECT_EQ(w->lineEdit_knockOut->text(), QStringLiteral("3512.3456"));
    w->SetParameterFromAnalysis(3, 18.075321);
    EXPECT_EQ(w->lineEdit_vol->text(), QStringLiteral("18.075321"));
    w->SetParameterFromAnalysis(9, 7);
    EXPECT_EQ(w->lineEdit_knockIn->text(), QStringLiteral("80"));
}

// A snowball from 组合定价 shows its figures whole in percent, and goes back
// with every digit it came with.
TEST_F(CalculatorWindow, ASnowballComesAndGoesBackWhole)
{
    ScriptedDialogs dialogs;
    const SnowballForm f = MonthlyForm();
    OptionStructure leg;
    const std::pair<const char*, QString> params[] = {
        {"波动率", "0.18075321"}, {"无风险利率", "0.02537"}, {"分红率", "0.0012345"},
        {"敲出票息", "0.20375"}, {"红利票息", "0.123456789"}, {"起始日", QString::number(f.startDate)},
        {"到期日", QString::number(f.endDate)}, {"敲出观察日", f.observationDates}};
    for (const auto& [name, value] : params)
        leg.SetParam(U(name), value);
    w->LoadStructure(leg);
    EXPECT_EQ(w->lineEdit_vol->text(), QStringLiteral("18.075321"));
    EXPECT_EQ(w->lineEdit_rate->text(), QStringLiteral("2.537"));
    EXPECT_EQ(w->lineEdit_dividend->text(), QStringLiteral("0.12345"));
    EXPECT_EQ(w->lineEdit_coupon->text(), QStringLiteral("20.375"));
    EXPECT_EQ(w->lineEdit_dividendCoupon->text(), QStringLiteral("12.3456789"));
    for (const auto& [name, value] : pdecalc::HandOverParams(w->Form(), QStringLiteral("1000000")))
        for (const auto& [given, text] : params)
            if (name == U(given) && !name.endsWith(U("日"))) {
                EXPECT_EQ(value, text) << given;
            }
}

// The observation table opens on the leg: a leg without observation dates
// shows those of its frequency (as it is priced) with its own levels, a leg
// with neither shows an empty table; never the calculator's defaults
// (103 / 16 / 80) or an earlier leg's dates, which the table's 保存 then
// wrote into the form (敲出票息 22 -> 16, 敲入 75 -> 80).
TEST_F(CalculatorWindow, TheScheduleTableOpensOnTheLegLoaded)
{
    ScriptedDialogs dialogs;
    const QTableWidget* table = w->observe->Table();
    const auto cell = [&](int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    };
    const auto levels = [&] {
        return QStringList{w->lineEdit_knockOut->text(), w->lineEdit_coupon->text(), w->lineEdit_knockIn->text()};
    };
    struct Case
    {
        const char* name;
        const char* frequency;  // nullptr: none
        int rows;               // 20250106 to 20260106 monthly: twelve dates
    };
    for (const Case& c : {Case{"monthly", "月", 12}, Case{"no frequency", nullptr, 0}}) {
        SCOPED_TRACE(c.name);
        // An earlier leg with dates of its own fills the table first.
        OptionStructure before;
        const SnowballForm f = MonthlyForm(6);
        for (const auto& [name, value] : {std::pair<const char*, QString>{"起始日", QString::number(f.startDate)},
                                          {"到期日", QString::number(f.endDate)},
                                          {"敲出观察日", f.observationDates}})
            before.SetParam(U(name), value);
        w->LoadStructure(before);
        ASSERT_EQ(table->rowCount(), 6);

        OptionStructure leg;
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"起始日", "20250106"},
                                          {"到期日", "20260106"},
                                          {"敲出障碍价", "101"},
                                          {"敲出票息", "0.22"},
                                          {"敲入障碍价", "75"},
                                          {"敲出观察日", "-"}})
            leg.SetParam(U(name), QString::fromUtf8(value));
        if (c.frequency)
            leg.SetParam(U("观察频率"), U(c.frequency));
        w->LoadStructure(leg);
        const QStringList loaded = levels();
        EXPECT_EQ(loaded, (QStringList{"101", "22", "75"}));
        ASSERT_EQ(table->rowCount(), c.rows);
        if (c.rows > 0) {
            EXPECT_EQ(cell(0, 0), QStringLiteral("20250206"));
            EXPECT_EQ(cell(0, 1), QStringLiteral("101"));
            EXPECT_EQ(cell(0, 2), QStringLiteral("22"));
            EXPECT_EQ(cell(0, 3), QStringLiteral("75"));
        }
        w->observe->pushButton_save->click();
        EXPECT_EQ(levels(), loaded) << "the table's save keeps the leg's levels";
    }
    EXPECT_TRUE(dialogs.Seen().empty());
}

// A 百分比 leg on 000300.SH at 3,500.1 (敲出 103 %, 敲入 75 %) opens with its
// levels as prices beside its 标的价格, 3,605.103 and 2,625.075 (by hand:
// 103 % and 75 % of 3,500.1); it showed 103 and 75 beside 3500.1 and refused
// to price ("敲出价格应大于标的价格"). 转定价 hands it back on its underlying at
// its initial price, its levels in percent again (it went back on the
// catalogue's 600000.SH).
TEST_F(CalculatorWindow, APercentLegPricesAsItStandsAndGoesBackOnItsUnderlying)
{
    ScriptedDialogs dialogs;
    const SnowballForm f = MonthlyForm();
    OptionStructure leg;
    const std::pair<const char*, QString> params[] = {
        {"价格模式", U("百分比")}, {"标的物", "000300.SH"}, {"期初价格", "3500.1"}, {"敲出障碍价", "103"},
        {"敲入障碍价", "75"}, {"波动率", "0.2"}, {"无风险利率", "0.02"}, {"分红率", "0"}, {"敲出票息", "0.2"},
        {"起始日", QString::number(f.startDate)}, {"到期日", QString::number(f.endDate)},
        {"敲出观察日", f.observationDates}};
    for (const auto& [name, value] : params)
        leg.SetParam(U(name), value);
    w->LoadStructure(leg);
    EXPECT_EQ(w->lineEdit_S->text(), QStringLiteral("3500.1"));
    EXPECT_EQ(w->lineEdit_knockOut->text(), QStringLiteral("3605.103"));
    EXPECT_EQ(w->lineEdit_knockIn->text(), QStringLiteral("2625.075"));
    QString message;
    EXPECT_TRUE(pdecalc::CheckPriceLevels(w->Form(), message, false)) << message.toStdString();

    std::map<QString, QString> handed;
    for (const auto& [name, value] : pdecalc::HandOverParams(w->Form(), QStringLiteral("1000000")))
        handed[name] = value;
    EXPECT_EQ(handed[U("标的物")], QStringLiteral("000300.SH"));
    EXPECT_EQ(handed[U("期初价格")], QStringLiteral("3500.1"));
    EXPECT_EQ(handed[U("价格模式")], U("百分比"));
    EXPECT_EQ(handed[U("敲出障碍价")], QStringLiteral("103"));
    EXPECT_EQ(handed[U("敲入障碍价")], QStringLiteral("75"));

    // A leg in prices stays in prices, both ways.
    leg.SetParam(U("价格模式"), U("数值"));
    leg.SetParam(U("敲出障碍价"), QStringLiteral("3605.103"));
    leg.SetParam(U("敲入障碍价"), QStringLiteral("2625.075"));
    w->LoadStructure(leg);
    EXPECT_EQ(w->lineEdit_knockOut->text(), QStringLiteral("3605.103"));
    handed.clear();
    for (const auto& [name, value] : pdecalc::HandOverParams(w->Form(), QStringLiteral("1000000")))
        handed[name] = value;
    EXPECT_EQ(handed[U("价格模式")], U("数值"));
    EXPECT_EQ(handed[U("敲出障碍价")], QStringLiteral("3605.103"));
}

class CalculatorLoad : public CalculatorWindow, public ::testing::WithParamInterface<TestDb::Backend>
{};

TEST_P(CalculatorLoad, LoadsSnowballsAndRefusesOthers)
{
    VELK_NEED_BACKEND(GetParam());
    TestDb::InstalledDb db(GetParam(), QString(), {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const QDate today = QDate::currentDate();
    const QString start = QString::number(Weekdays()->NextOrSameTradingDay(
        today.toString(QStringLiteral("yyyyMMdd")).toInt()));
    const QString mid = QString::number(Weekdays()->NextOrSameTradingDay(
        today.addMonths(3).toString(QStringLiteral("yyyyMMdd")).toInt()));
    const QString end = QString::number(Weekdays()->NextOrSameTradingDay(
        today.addMonths(6).toString(QStringLiteral("yyyyMMdd")).toInt()));
    const QStringList rows = {
        "('SB1', '结构', '雪球')", "('SB1', '期初价格', '50')", "('SB1', '波动率', '0.25')",
        "('SB1', '起始日', '" + start + "')", "('SB1', '到期日', '" + end + "')",
        "('SB1', '敲出观察日', '" + mid + "_" + end + "')", "('SB1', '敲出票息', '0.12')",
        "('SB1', '敲出障碍价', '52')", "('SB1', '敲入障碍价', '40')", "('VA1', '结构', '香草')",
    };
    ASSERT_TRUE(db.Exec(U("insert into option_structure_tier values ") + rows.join(QLatin1Char(','))));

    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    w->lineEdit_structureNo->setText(QStringLiteral("NOPE' or '1'='1"));
    w->on_pushButton_load_option_clicked();
    w->lineEdit_structureNo->setText(QStringLiteral("VA1"));
    w->on_pushButton_load_option_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误!"));
    EXPECT_EQ(dialogs.Seen()[0].text, U("未发现的结构交易编号:NOPE' or '1'='1"));
    EXPECT_EQ(dialogs.Seen()[1].text, U("交易编号对应的结构不是雪球！VA1"));
    EXPECT_TRUE(w->lineEdit_structureNo->text().isEmpty());
    EXPECT_EQ(w->lineEdit_S->text(), QStringLiteral("100"));

    w->lineEdit_structureNo->setText(QStringLiteral(" SB1 "));
    w->on_pushButton_load_option_clicked();
    EXPECT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(w->lineEdit_S->text(), QStringLiteral("50"));
    EXPECT_EQ(w->lineEdit_ceiling->text(), QStringLiteral("100.000"));
    EXPECT_EQ(w->lineEdit_vol->text(), QStringLiteral("25"));
    EXPECT_EQ(w->lineEdit_coupon->text(), QStringLiteral("12"));  // exact, as the other percents
    EXPECT_EQ(w->lineEdit_knockOut->text(), QStringLiteral("52"));
    EXPECT_EQ(w->Form().observationDates, mid + "_" + end);
    EXPECT_EQ(w->lineEdit_days->text().toInt(), Weekdays()->CountBetween(start.toInt(), end.toInt(), 0));
    EXPECT_FALSE(w->pushButton_lookup->isEnabled());

    // The loaded snowball prices.
    w->on_pushButton_price_clicked();
    EXPECT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_TRUE(std::isfinite(w->lineEdit_price->text().toDouble()));
}

INSTANTIATE_TEST_SUITE_P(Backends, CalculatorLoad,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

// A gamma per unit of a five-figure index reads with its leading digits, not as -0.0013.
TEST(SnowballFigures, GammaKeepsThreeSignificantDigits)
{
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {-0.00131234, 4, "-0.00131"}, {0.0234567, 4, "0.0235"}, {0.0234567, 2, "0.0235"},
        {1.5, 4, "1.5000"},           {0.0, 4, "0.0000"},       {std::nan(""), 4, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdecalc::FormatAtLeast(c.value, c.decimals, 3), QString::fromLatin1(c.text)) << c.value;
}

// The bonus coupon is told from the knock-out coupon by its number: "20.0" at
// a knock-out coupon of "20" drops nothing from a catalogue without
// 红利票息 (it was named as a term the leg would drop); beside step coupons
// "5_10" a bonus of 5 is the first coupon a leg without one pays.
TEST(SnowballHandOver, TheBonusCouponIsApartOnlyByItsNumber)
{
    const struct
    {
        const char* knockOut;
        const char* bonus;
        bool apart;
    } cases[] = {{"20", "20", false}, {"20", "20.0", false}, {"20", " 2e1 ", false},
                 {"20", "", false},   {"20", "15", true},     {"20", "15.0", true},
                 {"5_10", "5_10", false}, {"5_10", "5", false},  {"5_10", "5.0", false},
                 {"5_10", "10", true}};
    for (const auto& c : cases) {
        pdecalc::SnowballForm form;
        form.knockOutCoupon = QString::fromLatin1(c.knockOut);
        form.dividendCoupon = QString::fromLatin1(c.bonus);
        EXPECT_EQ(pdecalc::HandOverUnlisted(form, {QStringLiteral("敲出票息")}),
                  c.apart ? QStringList{QStringLiteral("红利票息")} : QStringList())
            << c.knockOut << " / " << c.bonus;
    }
}
