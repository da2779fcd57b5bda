// The simulated book fills only while the order's market is open: an open
// day of the desk's calendar, inside the instrument's sessions. Outside them
// the order stays working and the reason comes back for the window to say.
#include "AccountLines.h"
#include "FreshStart.h"
#include "StoreTestSupport.h"
#include "TradingTestSupport.h"

#include "app/Facade.h"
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
    // What the refusal says, in part; empty: the order fills.
    const char* refused;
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
    MockSubmitOrder(order);
    ASSERT_EQ(order.Status, OS_Reported) << "orders are taken at any hour";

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
INSTANTIATE_TEST_SUITE_P(
    Hours, FillHours,
    ::testing::Values(HoursCase{"IfInTheMorning", kFutures, 20261231, At(10, 0), ""},
                      HoursCase{"IfAtTheAfternoonsLastMinute", kFutures, 20261231, At(14, 59), ""},
                      HoursCase{"IfAtLunch", kFutures, 20261231, At(12, 0), "不在交易时段（9:30-11:30、13:00-15:00）"},
                      HoursCase{"IfAtTheClose", kFutures, 20261231, At(15, 0), "15:00:00不在交易时段"},
                      HoursCase{"IfOnNewYearsDay", kFutures, 20270101, At(10, 0), "2027-01-01休市（非交易日）"},
                      HoursCase{"IfOnSaturday", kFutures, 20270102, At(10, 0), "2027-01-02休市（非交易日）"},
                      HoursCase{"StockAtTheOpen", kStock, 20270104, At(9, 30), ""},
                      HoursCase{"StockBeforeTheOpen", kStock, 20270104, At(9, 25), "09:25:00不在交易时段"},
                      HoursCase{"StockOnNewYearsDay", kStock, 20270101, At(10, 0), "休市（非交易日）"}),
    [](const ::testing::TestParamInfo<HoursCase>& info) { return std::string(info.param.name); });

} // namespace
