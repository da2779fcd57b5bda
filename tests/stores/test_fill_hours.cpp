// The simulated book fills only while the order's market is open: an open
// day of the desk's calendar, inside the instrument's sessions. Outside the
// sessions of an open day the order is taken and stays working, and the
// reason comes back for the window to say; on a closed date the book takes no
// new order at all, as an exchange's counter refuses it, with the reason.
#include "AccountLines.h"
#include "FreshStart.h"
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/FillHours.h"
#include "stores/OrderStore.h"
#include "stores/SimulatedExchange.h"
#include "support/SetClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace TradingTest;

namespace {

constexpr int32_t kAccount = 10001;

int32_t At(int hour, int minute)
{
    return (hour * 60 + minute) * 60 * 1000;
}

struct HoursCase
{
    const char* name;
    INSTRUMENT instrument;
    int32_t date;
    int32_t ms;
    // What the refusal of the fill says, in part; empty: the order fills.
    const char* refused;
    // What the book says as it refuses the order; empty: it takes it.
    const char* orderRefused = "";
};

void PrintTo(const HoursCase& c, std::ostream* os)
{
    *os << c.name;
}

// A year's end: Wednesday 30 and Thursday 31 December 2026 open, New Year's
// Day (a Friday) and the weekend closed, Monday 4 January open.
class FillHours : public ::testing::TestWithParam<HoursCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(calendar.LoadCsv(
            StoreTest::WriteFile(dir, "cal.csv", "iTradeDay\n20261230\n20261231\n20270104\n20270105\n")));
        InstallCalendar(&calendar);
        // The real hours: this case is about them.
        SetFillHoursForTests(nullptr);
        Fund futures;
        futures.Account = kAccount;
        futures.AccountType = AT_Futures;
        futures.InitialEquity = futures.Balance = futures.Available = futures.DynamicEquity = 3000000.0;
        ASSERT_TRUE(accounts.LocalAccounts().AddFund(futures));
        Fund stock = futures;
        stock.AccountType = AT_Stock;
        ASSERT_TRUE(accounts.LocalAccounts().AddFund(stock));
    }
    void TearDown() override { InstallCalendar(nullptr); }

    QTemporaryDir dir;
    Calendar calendar{0};
    FreshStart start;
    Securities securities;
    OrderStore orders;
    AccountManager accounts{QString(), false};
};

TEST_P(FillHours, TheBookFillsOnlyWhileTheMarketIsOpen)
{
    const HoursCase& c = GetParam();
    SetClock clock(c.date, c.ms);
    Order order;
    order.Account = kAccount;
    order.Instrument = c.instrument;
    order.Direction = Side_Buy;
    order.Offset = OF_Open;
    order.HedgeFlag = HF_Speculation;
    const bool futures = c.instrument == kFutures;
    order.Price = futures ? 4000.0 : 10.0;
    order.Quantity = futures ? 1 : 100;
    std::vector<QString> told;
    ExchangeHandlers telling;
    telling.orderError = [&told](const TradeError& error) { told.push_back(FromLocal8(error.ErrorText)); };
    InstallExchangeHandlers(telling);
    MockSubmitOrder(order);
    ResetExchangeHandlers();
    if (*c.orderRefused != '\0') {
        EXPECT_EQ(order.Status, OS_Invalid) << "taken on a closed date";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], QString::fromUtf8(c.orderRefused));
        const Fund fund = AccountLines::FundOf(accounts, kAccount, futures ? AT_Futures : AT_Stock);
        EXPECT_NEAR(fund.Frozen, 0.0, 0.005) << "nothing tied up";
        EXPECT_NEAR(fund.Available, 3000000.0, 0.005);
        std::vector<const Trade*> trades;
        orders.GetTrades(trades);
        EXPECT_TRUE(trades.empty());
        return;
    }
    ASSERT_EQ(order.Status, OS_Reported) << "taken outside the sessions of an open day";
    EXPECT_TRUE(told.empty());

    const QString said = MockOrderSuccess(order);
    Order held;
    ASSERT_TRUE(orders.CopyOrder(order.OrderId, held));
    const uint8_t slot = futures ? PS_LongSpeculation : PS_Stock;
    const int32_t position = AccountLines::PositionOf(accounts, kAccount, c.instrument, slot).Total;
    if (*c.refused == '\0') {
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        EXPECT_EQ(held.Status, OS_Filled);
        EXPECT_EQ(position, order.Quantity);
        return;
    }
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.refused))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("不能撮合"))) << said.toStdString();
    EXPECT_EQ(held.Status, OS_Reported) << "left working";
    EXPECT_EQ(held.Unfilled, order.Quantity);
    EXPECT_EQ(position, 0) << "nothing filled";
    std::vector<const Trade*> trades;
    orders.GetTrades(trades);
    EXPECT_TRUE(trades.empty());
}

// IF (CFFEX) trades 9:30-11:30 and 13:00-15:00, 600000 (Shanghai) likewise.
// 29 seconds into New Year's Day the book refuses a sell to open of IF as it
// refuses one at 10:00 that day or on Saturday.
INSTANTIATE_TEST_SUITE_P(
    Hours, FillHours,
    ::testing::Values(HoursCase{"IfInTheMorning", kFutures, 20261231, At(10, 0), ""},
                      HoursCase{"IfAtTheAfternoonsLastMinute", kFutures, 20261231, At(14, 59), ""},
                      HoursCase{"IfAtLunch", kFutures, 20261231, At(12, 0), "不在交易时段（9:30-11:30、13:00-15:00）"},
                      HoursCase{"IfAtTheClose", kFutures, 20261231, At(15, 0), "15:00:00不在交易时段"},
                      HoursCase{"IfAtNightOnAnOpenDay", kFutures, 20261231, At(21, 0), "21:00:00不在交易时段"},
                      HoursCase{"IfJustAfterMidnightOnNewYearsDay", kFutures, 20270101, 29 * 1000, "",
                                "IF2106.CFE：2027-01-01休市（非交易日），不能下单"},
                      HoursCase{"IfOnNewYearsDay", kFutures, 20270101, At(10, 0), "",
                                "IF2106.CFE：2027-01-01休市（非交易日），不能下单"},
                      HoursCase{"IfOnSaturday", kFutures, 20270102, At(10, 0), "",
                                "IF2106.CFE：2027-01-02休市（非交易日），不能下单"},
                      HoursCase{"StockAtTheOpen", kStock, 20270104, At(9, 30), ""},
                      HoursCase{"StockBeforeTheOpen", kStock, 20270104, At(9, 25), "09:25:00不在交易时段"},
                      HoursCase{"StockOnNewYearsDay", kStock, 20270101, At(10, 0), "",
                                "600000.SH：2027-01-01休市（非交易日），不能下单"}),
    [](const ::testing::TestParamInfo<HoursCase>& info) { return std::string(info.param.name); });

} // namespace
