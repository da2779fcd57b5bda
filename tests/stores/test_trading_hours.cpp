/*
 * Checks when an instrument may trade: the parsing of session texts, the open and after-close
 * tests on a time of day, the choice between product and exchange hours, and the trading day a
 * moment belongs to. Sessions are held in minutes after midnight and times of day in milliseconds.
 * Calendar, security manager and product hours are process-wide, so tests that install them also
 * clear them, the product hours both before and after use.
 */
#include "StoreTestSupport.h"

#include "app/Facade.h"
#include "stores/Calendar.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradingHours.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// The hours a hedge line may decide in: a product's 交易时间段 where the
// records hold one, else its exchange's sessions.
namespace {

using TradingHours::Sessions;

// An open day followed by one (no calendar: a weekday).
constexpr int32_t kTuesday = 20240305;

// Milliseconds after midnight: Ms(9, 30) is 34,200,000.
int32_t Ms(int hour, int minute, int second = 0, int ms = 0)
{
    return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

// Turns sessions into plain pairs of minutes, which the test framework can compare and print.
std::vector<std::pair<int, int>> Pairs(const Sessions& sessions)
{
    std::vector<std::pair<int, int>> out;
    for (const TradingHours::Session& s : sessions)
        out.emplace_back(s.From, s.To);
    return out;
}

struct ParseCase
{
    const char* text;
    bool ok;
    // Expected start and end in minutes after midnight, 570 for 9:30; empty when the text is
    // refused.
    std::vector<std::pair<int, int>> minutes;
};

class TradingHoursParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TradingHoursParse, ReadsTheRecordsText)
{
    const ParseCase& c = GetParam();
    Sessions sessions;
    EXPECT_EQ(TradingHours::Parse(QString::fromUtf8(c.text), sessions), c.ok) << c.text;
    // Also compared after a refusal: "9:30-11:30,abc" must not leave its readable first session
    // behind.
    EXPECT_EQ(Pairs(sessions), c.minutes) << c.text;
}

// 21:00-02:30 ends before it starts and is split at midnight into 1260-1440 and 0-150, in the
// order of the text. 24:00 is allowed as an end and 25:00 is not; a session of no length and a
// minute of 61 are refused. Commas, the full-width semicolon and 、 all separate sessions.
INSTANTIATE_TEST_SUITE_P(
    Texts, TradingHoursParse,
    ::testing::Values(ParseCase{"9:30-11:30,13:00-15:00", true, {{570, 690}, {780, 900}}},
                      ParseCase{"09:30 - 11:30；13:00-15:15", true, {{570, 690}, {780, 915}}},
                      // A night session past midnight is two.
                      ParseCase{"21:00-02:30、9:00-10:15", true, {{1260, 1440}, {0, 150}, {540, 615}}},
                      ParseCase{"21:00-24:00", true, {{1260, 1440}}},
                      ParseCase{"", false, {}}, ParseCase{"全天", false, {}},
                      ParseCase{"9:30-11:30,abc", false, {}}, ParseCase{"9:30-9:30", false, {}},
                      ParseCase{"25:00-26:00", false, {}}, ParseCase{"9:61-10:00", false, {}}));

struct ClockCase
{
    int32_t ms;
    bool open;
    // True only past the day's last close; at lunch and before the opening both flags are false.
    bool afterClose;
};

class StockExchangeClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(StockExchangeClock, OpenAndAfterTheClose)
{
    const ClockCase& c = GetParam();
    const Sessions stock = TradingHours::StockExchangeHours();
    EXPECT_EQ(TradingHours::OpenIn(stock, c.ms), c.open) << c.ms;
    EXPECT_EQ(TradingHours::AfterCloseIn(stock, c.ms), c.afterClose) << c.ms;
}

// A session includes its start and excludes its end: 11:29:59.999 is open, 11:30 is not.
// After-close starts at 15:00 sharp and ends with the day, so midnight is neither open nor after
// the close.
INSTANTIATE_TEST_SUITE_P(
    Times, StockExchangeClock,
    ::testing::Values(ClockCase{Ms(0, 0), false, false}, ClockCase{Ms(9, 29, 59, 999), false, false},
                      ClockCase{Ms(9, 30), true, false}, ClockCase{Ms(11, 29, 59, 999), true, false},
                      ClockCase{Ms(11, 30), false, false}, ClockCase{Ms(12, 59, 59), false, false},
                      ClockCase{Ms(13, 0), true, false}, ClockCase{Ms(14, 59, 59, 999), true, false},
                      ClockCase{Ms(15, 0), false, true}, ClockCase{Ms(15, 6, 1), false, true},
                      ClockCase{Ms(23, 59, 59), false, true}));

// A night session is open past midnight; after the day's close the evening
// before it is "after the close", the small hours after it are not.
TEST(TradingHours, ANightSessionAfterTheDaysClose)
{
    Sessions night;
    // The night comes first in the text, yet the day's close is still 15:00 and not the end of the
    // last session by the clock.
    ASSERT_TRUE(TradingHours::Parse(QStringLiteral("21:00-02:30,9:00-10:15,10:30-11:30,13:30-15:00"), night));
    EXPECT_TRUE(TradingHours::AfterCloseIn(night, Ms(16, 0)));
    EXPECT_TRUE(TradingHours::OpenIn(night, Ms(22, 0)));
    // Open and after the close exclude each other, so the flag set at 16:00 is off again once the
    // night session has begun.
    EXPECT_FALSE(TradingHours::AfterCloseIn(night, Ms(22, 0)));
    EXPECT_TRUE(TradingHours::OpenIn(night, Ms(1, 0)));
    EXPECT_FALSE(TradingHours::OpenIn(night, Ms(2, 30)));
    // The small hours after 02:30 come before the day's opening, so they are not after its close.
    EXPECT_FALSE(TradingHours::AfterCloseIn(night, Ms(3, 0)));
    EXPECT_FALSE(TradingHours::OpenIn(night, Ms(10, 20)));
}

// Builds a futures contract. The exchange goes into the id and the market into the record, so the
// two arguments have to name the same place.
SecuInfo Contract(const char* code, const char* exchange, uint8_t market)
{
    SecuInfo s;
    s.Id = MakeInstrumentId(code, exchange, SECU_FUTURES);
    // The code has to fit Code together with its terminating NUL.
    std::strcpy(s.Code, code);
    s.SecurityClass = SECU_FUTURES;
    s.Market = market;
    return s;
}

// The exchange's hours, until the product's records give their own; a text
// the records hold that cannot be read keeps the exchange's.
TEST(TradingHours, RecordsBeforeTheExchange)
{
    SecuInfoManager manager;
    manager.LoadBuiltinClasses();
    const SecuInfo rebar = Contract("rb2405", "SHFE", MARKET_SHFE);
    const SecuInfo bond = Contract("T2406", "CFFEX", MARKET_CFFEX);
    const SecuInfo index = Contract("IF2403", "CFFEX", MARKET_CFFEX);
    for (const SecuInfo& s : {rebar, bond, index})
        ASSERT_TRUE(manager.AddSecuInfo(s));
    InstallSecuInfoManager(&manager);
    // Product hours outlive a single test, so any left from before are cleared to make the
    // exchange's apply first.
    TradingHours::ClearProductHours();
    // This id is never added to the manager, and its hours are still found.
    const INSTRUMENT stock = MakeInstrumentId("600000", "SSE", SECU_STOCK);

    struct Case
    {
        INSTRUMENT id;
        int32_t ms;
        bool open;
    };
    // Two products of one exchange differ: at 15:05 the index future is closed and the bond future
    // open, until 15:15. Without product hours the rebar contract has a morning break at 10:20 and
    // no night session at 22:00.
    const Case exchanges[] = {
        {stock, Ms(9, 30), true},    {stock, Ms(15, 0), false},  {index.Id, Ms(15, 5), false},
        {bond.Id, Ms(15, 5), true},     {bond.Id, Ms(15, 15), false},  {rebar.Id, Ms(9, 0), true},
        {rebar.Id, Ms(10, 20), false},  {rebar.Id, Ms(13, 0), false},  {rebar.Id, Ms(13, 30), true},
        {rebar.Id, Ms(22, 0), false},
    };
    for (const Case& c : exchanges)
        EXPECT_EQ(TradingHours::Open(c.id, kTuesday, c.ms), c.open) << c.id << " at " << c.ms;
    // Starts as true, so the check fails unless Of writes false.
    bool fromRecords = true;
    TradingHours::Of(index.Id, &fromRecords);
    EXPECT_FALSE(fromRecords);

    // Product hours are set by security type, so a contract without one would make the rest of the
    // test meaningless.
    ASSERT_NE(SecuTypeOf(index), SECU_TYPE_NONE);
    ASSERT_NE(SecuTypeOf(bond), SECU_TYPE_NONE);
    TradingHours::SetProductHours(SecuTypeOf(index), QStringLiteral("9:30-11:30,13:00-15:00,21:00-23:00"));
    TradingHours::SetProductHours(SecuTypeOf(bond), QStringLiteral("每日开盘"));
    // The exchange has no session at 22:00, so the product's own text must be in use.
    EXPECT_TRUE(TradingHours::Open(index.Id, kTuesday, Ms(22, 0)));
    TradingHours::Of(index.Id, &fromRecords);
    EXPECT_TRUE(fromRecords);
    TradingHours::Of(bond.Id, &fromRecords);
    EXPECT_FALSE(fromRecords) << "an unreadable text keeps the exchange's";
    EXPECT_TRUE(TradingHours::Open(bond.Id, kTuesday, Ms(15, 5)));

    // Clears the shared hours and withdraws the pointer before the local manager is destroyed.
    TradingHours::ClearProductHours();
    InstallSecuInfoManager(nullptr);
}

// The days of the desk's calendar around 清明 of 2026 (Thursday 2 and
// Friday 3 April closed, then the weekend): a stock of Shanghai, and gold of
// Shanghai's futures exchange whose records give a night session past
// midnight.
struct DayCase
{
    const char* name;
    // Picks the instrument: the gold contract with a night session, or a Shanghai stock without
    // one.
    bool gold;
    int32_t date;
    int32_t ms;
    int32_t sessionDay;  // the trading day the moment belongs to; 0: closed
    bool closedDay;      // closed for its date, not for its time of day
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of its bytes; it has to stay in the namespace of DayCase.
void PrintTo(const DayCase& c, std::ostream* os)
{
    *os << c.name;
}

// Installs a calendar, a manager with the gold contract and the gold hours for each case. The
// members are what the installed pointers refer to, so they live as long as the fixture.
class TradingOnOpenDays : public ::testing::TestWithParam<DayCase>
{
protected:
    void SetUp() override
    {
        QByteArray days = "iTradeDay\n";
        // 2 and 3 April and the weekends are left out; a weekday missing from the list is what
        // makes a holiday here.
        for (int32_t d : {20260330, 20260331, 20260401, 20260406, 20260407, 20260408, 20260409, 20260410, 20260413,
                          20260414})
            days += QByteArray::number(d) + "\n";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(calendar.LoadCsv(StoreTest::WriteFile(dir, "cal.csv", days)));
        InstallCalendar(&calendar);
        manager.LoadBuiltinClasses();
        gold = Contract("AU2610", "SHFE", MARKET_SHFE);
        ASSERT_TRUE(manager.AddSecuInfo(gold));
        InstallSecuInfoManager(&manager);
        TradingHours::ClearProductHours();
        ASSERT_NE(SecuTypeOf(gold), SECU_TYPE_NONE);
        TradingHours::SetProductHours(SecuTypeOf(gold),
                                      QStringLiteral("21:00-02:30,9:00-10:15,10:30-11:30,13:30-15:00"));
    }
    void TearDown() override
    {
        // Runs even after a failed assertion in SetUp, so the next test does not meet pointers
        // into a destroyed fixture.
        TradingHours::ClearProductHours();
        InstallSecuInfoManager(nullptr);
        InstallCalendar(nullptr);
    }

    QTemporaryDir dir;
    Calendar calendar{0};
    SecuInfoManager manager;
    SecuInfo gold;
};

TEST_P(TradingOnOpenDays, SessionsOpenOnTheCalendarsDaysOnly)
{
    const DayCase& c = GetParam();
    const INSTRUMENT id = c.gold ? gold.Id : MakeInstrumentId("600000", "SSE", SECU_STOCK);
    EXPECT_EQ(TradingHours::SessionDayIn(TradingHours::Of(id), c.date, c.ms), c.sessionDay);
    // Open has to agree with the session day in each case: a day of 0 means closed.
    EXPECT_EQ(TradingHours::Open(id, c.date, c.ms), c.sessionDay != 0);
    // Tells a closed date from a closed hour: at lunch on an open day both the session day is 0
    // and this is false.
    EXPECT_EQ(TradingHours::ClosedDay(id, c.date, c.ms), c.closedDay);
}

// Tuesday 31 March at 21:30 counts as 1 April, and so does 01:00 after it. Friday 10 April at
// 21:30 and Saturday at 02:29 count as Monday 13 April, since only a weekend lies between. On
// Wednesday 1 April a holiday follows, so that night does not open, nor do the small hours of the
// 2nd. Monday 6 April at 01:00 is closed as well, because no night began before it. Friday at
// 20:59 is shut by the hour only, so closedDay stays false.
INSTANTIATE_TEST_SUITE_P(
    Qingming, TradingOnOpenDays,
    ::testing::Values(
        DayCase{"StockOnAnOpenDay", false, 20260401, Ms(10, 0), 20260401, false},
        DayCase{"StockOnQingmingThursday", false, 20260402, Ms(10, 0), 0, true},
        DayCase{"StockOnQingmingFriday", false, 20260403, Ms(10, 0), 0, true},
        DayCase{"StockOnSaturday", false, 20260404, Ms(10, 0), 0, true},
        DayCase{"StockOnSunday", false, 20260405, Ms(10, 0), 0, true},
        DayCase{"StockOnSaturdayAfternoon", false, 20260411, Ms(16, 0), 0, true},
        DayCase{"StockAfterTheHolidays", false, 20260406, Ms(9, 30), 20260406, false},
        DayCase{"StockAtLunch", false, 20260401, Ms(12, 0), 0, false},
        DayCase{"StockAfterTheClose", false, 20260401, Ms(15, 0), 0, false},
        DayCase{"GoldInTheMorning", true, 20260401, Ms(10, 0), 20260401, false},
        DayCase{"GoldInTheShanghaiBreak", true, 20260401, Ms(10, 20), 0, false},
        DayCase{"GoldOnQingmingThursday", true, 20260402, Ms(10, 0), 0, true},
        // A night belongs to the next trading day.
        DayCase{"GoldTuesdayNight", true, 20260331, Ms(21, 30), 20260401, false},
        DayCase{"GoldTuesdayNightPastMidnight", true, 20260401, Ms(1, 0), 20260401, false},
        // The eve of 清明: no night session, nor its small hours.
        DayCase{"GoldHolidayEveNight", true, 20260401, Ms(21, 30), 0, true},
        DayCase{"GoldHolidayEvePastMidnight", true, 20260402, Ms(1, 0), 0, true},
        DayCase{"GoldHolidayNight", true, 20260403, Ms(21, 30), 0, true},
        DayCase{"GoldSundayNight", true, 20260405, Ms(21, 30), 0, true},
        DayCase{"GoldMondayAfterTheHolidaysSmallHours", true, 20260406, Ms(1, 0), 0, true},
        // Friday's night is Monday's, past midnight into Saturday too.
        DayCase{"GoldFridayNight", true, 20260410, Ms(21, 30), 20260413, false},
        DayCase{"GoldFridayNightPastMidnight", true, 20260411, Ms(2, 29), 20260413, false},
        DayCase{"GoldSaturdayAfterTheNight", true, 20260411, Ms(2, 30), 0, true},
        DayCase{"GoldSaturdayNight", true, 20260411, Ms(21, 30), 0, true},
        DayCase{"GoldBeforeTheNight", true, 20260410, Ms(20, 59), 0, false}),
    [](const ::testing::TestParamInfo<DayCase>& info) { return std::string(info.param.name); });

} // namespace
