#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradingHours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The hours a hedge line may decide in: a product's 交易时间段 where the
// records hold one, else its exchange's sessions.
namespace {

using TradingHours::Sessions;

int32_t Ms(int hour, int minute, int second = 0, int ms = 0)
{
    return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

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
    std::vector<std::pair<int, int>> minutes;
};

class TradingHoursParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TradingHoursParse, ReadsTheRecordsText)
{
    const ParseCase& c = GetParam();
    Sessions sessions;
    EXPECT_EQ(TradingHours::Parse(QString::fromUtf8(c.text), sessions), c.ok) << c.text;
    EXPECT_EQ(Pairs(sessions), c.minutes) << c.text;
}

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
    ASSERT_TRUE(TradingHours::Parse(QStringLiteral("21:00-02:30,9:00-10:15,10:30-11:30,13:30-15:00"), night));
    EXPECT_TRUE(TradingHours::AfterCloseIn(night, Ms(16, 0)));
    EXPECT_TRUE(TradingHours::OpenIn(night, Ms(22, 0)));
    EXPECT_FALSE(TradingHours::AfterCloseIn(night, Ms(22, 0)));
    EXPECT_TRUE(TradingHours::OpenIn(night, Ms(1, 0)));
    EXPECT_FALSE(TradingHours::OpenIn(night, Ms(2, 30)));
    EXPECT_FALSE(TradingHours::AfterCloseIn(night, Ms(3, 0)));
    EXPECT_FALSE(TradingHours::OpenIn(night, Ms(10, 20)));
}

SecuInfo Contract(const char* code, const char* exchange, uint8_t market)
{
    SecuInfo s;
    s.Id = MakeInstrumentId(code, exchange, SECU_FUTURES);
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
    TradingHours::ClearProductHours();
    const INSTRUMENT stock = MakeInstrumentId("600000", "SSE", SECU_STOCK);

    struct Case
    {
        INSTRUMENT id;
        int32_t ms;
        bool open;
    };
    const Case exchanges[] = {
        {stock, Ms(9, 30), true},    {stock, Ms(15, 0), false},  {index.Id, Ms(15, 5), false},
        {bond.Id, Ms(15, 5), true},     {bond.Id, Ms(15, 15), false},  {rebar.Id, Ms(9, 0), true},
        {rebar.Id, Ms(10, 20), false},  {rebar.Id, Ms(13, 0), false},  {rebar.Id, Ms(13, 30), true},
        {rebar.Id, Ms(22, 0), false},
    };
    for (const Case& c : exchanges)
        EXPECT_EQ(TradingHours::Open(c.id, c.ms), c.open) << c.id << " at " << c.ms;
    bool fromRecords = true;
    TradingHours::Of(index.Id, &fromRecords);
    EXPECT_FALSE(fromRecords);

    ASSERT_NE(SecuTypeOf(index), SECU_TYPE_NONE);
    ASSERT_NE(SecuTypeOf(bond), SECU_TYPE_NONE);
    TradingHours::SetProductHours(SecuTypeOf(index), QStringLiteral("9:30-11:30,13:00-15:00,21:00-23:00"));
    TradingHours::SetProductHours(SecuTypeOf(bond), QStringLiteral("每日开盘"));
    EXPECT_TRUE(TradingHours::Open(index.Id, Ms(22, 0)));
    TradingHours::Of(index.Id, &fromRecords);
    EXPECT_TRUE(fromRecords);
    TradingHours::Of(bond.Id, &fromRecords);
    EXPECT_FALSE(fromRecords) << "an unreadable text keeps the exchange's";
    EXPECT_TRUE(TradingHours::Open(bond.Id, Ms(15, 5)));

    TradingHours::ClearProductHours();
    InstallSecuInfoManager(nullptr);
}

} // namespace
