#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/PanelFlatOption.h"
#include "trading/TradingCombos.h"
#include "desk_risk/HedgeOrders.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"

#include "support/TestLog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <atomic>
#include <thread>
#include <vector>

using TradingTest::kFutures;
using TradingTest::kIndex;
using TradingTest::kStock;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const int kToday = 20240306;
constexpr int32_t kBook = DeskTest::kAccount;  // the book account is the trade account

Tick MakeTick(INSTRUMENT instrument, double last, double preClose)
{
    Tick tick;
    tick.Instrument = instrument;
    tick.Status = MS_Normal;
    tick.Last = last;
    tick.PreClose = preClose;
    tick.AskPrice[0] = last + 0.01;
    tick.BidPrice[0] = last - 0.01;
    tick.AskVolume[0] = tick.BidVolume[0] = 1000;
    return tick;
}

// --- Revaluation by exposure mode -----------------------------------------------------------

struct RevalueCase
{
    const char* name;
    int mode;
    int32_t initialPosition, position;
    double deltaQuantity, deltaCash, cashFlow, preClose, optionPL;
    double underlyingLast, accountValue;
    double exposure, marketValue, hedgePL, totalPL, deltaUnits;
};
void PrintTo(const RevalueCase& c, std::ostream* os)
{
    *os << c.name;
}

class Revaluation : public ::testing::TestWithParam<RevalueCase>
{
};

TEST_P(Revaluation, ByMode)
{
    const RevalueCase& c = GetParam();
    TradeAccount account(1);
    AccountInstrumentHedge line;
    line.TradeAcc = &account;
    line.InitialPosition = c.initialPosition;
    line.Position = c.position;
    line.DeltaQuantity = c.deltaQuantity;
    line.DeltaCash = c.deltaCash;
    line.CashFlow = c.cashFlow;
    line.PreClose = c.preClose;
    line.OptionPL = c.optionPL;
    line.PreMarketValue = 1000;
    line.SellAmount = 300;
    line.BuyAmount = 100;
    if (c.mode == EM_AccountValue)
        RevalueAccount(line, c.accountValue, c.underlyingLast, kNaN, 1.0);
    else
        RevaluePosition(line, c.underlyingLast, kNaN);
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-9; };
    EXPECT_PRED2(same, line.Exposure, c.exposure);
    EXPECT_PRED2(same, line.MarketValue, c.marketValue);
    EXPECT_PRED2(same, line.HedgePL, c.hedgePL);
    EXPECT_PRED2(same, line.TotalPL, c.totalPL);
    EXPECT_PRED2(same, line.DeltaUnits, c.deltaUnits);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Revaluation,
    ::testing::Values(
        // 200 held (100 at the start), 5,000 delta quantity at 10: the hedge P&L
        // counts the 100 bought since the close against the cash paid.
        RevalueCase{"position", EM_ByUnderlying, 100, 200, 5000, 0, -1000, 9.5, 50, 10, 0,
                    52000, 2000, 2000 - 1000 - 950, 50 + 50, 5200},
        RevalueCase{"no previous close", EM_ByUnderlying, 100, 100, 0, 0, 0, kNaN, 10, 10, 0,
                    1000, 1000, kNaN, kNaN, 100},
        // Account value 5,000 with -2,000 delta cash: exposure 3,000, 300 units at 10.
        RevalueCase{"account value", EM_AccountValue, 0, 0, 0, -2000, 0, 0, 7, 10, 5000,
                    3000, 5000, 5000 - 1000 + 300 - 100, 4200 + 7, 300},
        RevalueCase{"account without value", EM_AccountValue, 0, 0, 0, -2000, 0, 0, 7, 10, kNaN,
                    0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RevalueCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(ExposureMode, TextsOfTheBook)
{
    EXPECT_EQ(ParseExposureMode(QStringLiteral("标的分类")), EM_ByUnderlying);
    EXPECT_EQ(ParseExposureMode(QStringLiteral("账户市值")), EM_AccountValue);
    EXPECT_EQ(ParseExposureMode(QStringLiteral("价差模式")), EM_Spread);
    EXPECT_EQ(ParseExposureMode(QStringLiteral("-")), EM_ByUnderlying);
}

// --- Order size and lots -----------------------------------------------------------------

struct SizeCase
{
    const char* name;
    double exposure;
    bool hedgeRef;
    double multiplier;
    double last;
    uint32_t percent;
    INSTRUMENT instrument;
    int32_t quantity;     // signed quantity of the exposure
    int32_t orderQty;     // after whole lots; 0 no order
    uint8_t direction;
};
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HedgeSize : public ::testing::TestWithParam<SizeCase>
{
protected:
    TradingTest::Securities securities;
};

TEST_P(HedgeSize, QuantityAndLots)
{
    const SizeCase& c = GetParam();
    HedgeOrderInput in;
    in.Exposure = c.exposure;
    in.Underlying = kStock;
    in.HasHedgeRef = c.hedgeRef;
    in.HedgeInstrument = c.instrument;
    in.HedgeMultiplier = c.multiplier;
    in.OrderTick = MakeTick(c.instrument, c.last, c.last);
    in.HasTick = true;
    const int32_t q = HedgeOrderQuantity(in, c.percent);
    EXPECT_EQ(q, c.quantity);
    std::unique_ptr<Order> order = MakeHedgeOrder(c.instrument, in.OrderTick, q, -1.0, 7, -1, 255, 0);
    if (c.orderQty == 0) {
        EXPECT_EQ(order, nullptr);
        return;
    }
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Quantity, c.orderQty);
    EXPECT_EQ(order->Direction, c.direction);
    // Level "none": ask 1 for a buy, bid 1 for a sell.
    EXPECT_DOUBLE_EQ(order->Price, c.direction == Side_Buy ? c.last + 0.01 : c.last - 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HedgeSize,
    ::testing::Values(
        SizeCase{"hedge_instrument_sells", 1000000, true, 1, 2.5, 10, kStock, -40000, 40000, Side_Sell},
        SizeCase{"stock_truncated_then_lot", -123456, false, 1, 10, 100, kStock, 12345, 12300, Side_Buy},
        SizeCase{"stock_rest_above_half_rounds_up", -123510, false, 1, 10, 100, kStock, 12351, 12400, Side_Buy},
        SizeCase{"stock_rest_of_half_rounds_down", -123500, false, 1, 10, 100, kStock, 12350, 12300, Side_Buy},
        SizeCase{"stock_below_half_a_lot", -400, false, 1, 10, 100, kStock, 40, 0, Side_Buy},
        // 50 % of three contracts' worth: 1.5 goes to 2.
        SizeCase{"futures_half_away_from_zero", 3 * 300 * 4000.0, true, 300, 4000, 50, kFutures, -2, 2, Side_Sell}));

// --- The manager on a local trading day --------------------------------------------------

class HedgeManagerTest : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        desk.UseTickStore();
        desk.ticks->Update(MakeTick(kStock, 100, 100));
    }
    void TearDown() override
    {
        DispatchTargets::SetHedgeManager(0, nullptr);
        SetToday(0);
    }

    int End(int tradingDays) const { return calendar.After(kToday, tradingDays); }
    Trade_OTC Call(const std::string& no, int book, INSTRUMENT underlying = kStock)
    {
        return booktest::VanillaCall(no, book, End(120), 120 / 252.0, underlying);
    }
    // Lines revalued by one tick of the stock.
    std::vector<AccountInstrumentHedge*> Tick(HedgeManager_OTC& manager, double last, double preClose = 100)
    {
        const ::Tick tick = MakeTick(kStock, last, preClose);
        desk.ticks->Update(tick);
        std::vector<AccountInstrumentHedge*> changed;
        manager.OnTick(tick, 0, changed);
        return changed;
    }

    legtest::WeekdayCalendar calendar;
    DeskTest::Desk desk;
};

#define HEDGE_DB_SETUP(db)                                                               \
    VELK_NEED_BACKEND(GetParam());                                                       \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("otc_trades.sql")});             \
    ASSERT_TRUE(db.ok()) << db.error().toStdString();                                    \
    legtest::LoadedDictionary dictionary

TEST_P(HedgeManagerTest, GroupsTradesIntoLinesByBookAndUnderlying)
{
    HEDGE_DB_SETUP(db);
    {
        QSqlQuery q(GetDatabase()->Connection());
        ASSERT_TRUE(q.exec("insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) "
                           "values (31, '复制', 'spread', 31, '正常', '价差模式')"));
        ASSERT_TRUE(q.exec("insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) "
                           "values (32, '复制', 'value', 32, '正常', '账户市值')"));
    }
    Position1 held;
    held.Account = 31;
    held.Instrument = kStock;
    held.Total = held.Available = 700;
    desk.accounts.LocalAccounts().AddPosition(held);
    held.Account = kBook;
    desk.accounts.LocalAccounts().AddPosition(held);

    HedgeManager_OTC manager("src", 0, false);
    EXPECT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    EXPECT_EQ(manager.AddTrade(Call("A2", kBook)), 0);
    EXPECT_EQ(manager.AddTrade(Call("A3", kBook, kIndex)), 0);
    EXPECT_EQ(manager.AddTrade(Call("B1", 31)), 0);
    EXPECT_EQ(manager.AddTrade(Call("C1", 32)), 0);
    EXPECT_EQ(manager.AddTrade(Call("A1", kBook)), -1);  // a number held already
    EXPECT_EQ(manager.AddTrade(Call("Z1", 0)), -1);      // no book

    AccountInstrumentHedge* own = manager.Find(kBook, kStock);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->TradeCount, 2);
    EXPECT_DOUBLE_EQ(own->Notional, 2000000);
    EXPECT_EQ(own->InitialPosition, 700);
    EXPECT_EQ(own->Position, 700);
    EXPECT_DOUBLE_EQ(own->TargetVol, 0.2);
    EXPECT_TRUE(std::isnan(own->PreClose));  // no previous-day quotes
    EXPECT_TRUE(std::isnan(own->FlatPrice));
    EXPECT_EQ(own->Entry->Mode, EM_ByUnderlying);
    // The strategy keys lead to the account's first line.
    EXPECT_EQ(manager.FindByStrategy(kBook, 0), own);
    EXPECT_EQ(manager.FindByStrategy(kBook, -1), own);
    EXPECT_EQ(manager.FindByStrategy(kBook, 5), nullptr);

    // Spread mode starts from no position although the account holds 700.
    AccountInstrumentHedge* spread = manager.Find(31, kStock);
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(spread->Entry->Mode, EM_Spread);
    EXPECT_EQ(spread->InitialPosition, 0);
    EXPECT_EQ(manager.FindAccount(32)->Mode, EM_AccountValue);

    std::vector<AccountInstrumentHedge*> lines;
    manager.ListLines(lines);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lines[i - 1]->Underlying, lines[i]->Underlying);

    const HedgeSummary desk = manager.SumTotals();
    EXPECT_EQ(desk.AccountCount, 3);
    EXPECT_EQ(desk.LineCount, 2);  // distinct underlyings
    EXPECT_EQ(desk.TradeCount, 5);
    EXPECT_EQ(manager.FindAccount(kBook)->Summary.LineCount, 2);

    manager.Reset();
    EXPECT_EQ(manager.Find(kBook, kStock), nullptr);
    EXPECT_EQ(manager.FindAccount(kBook), nullptr);
    EXPECT_EQ(manager.FindByStrategy(kBook, 0), nullptr);
    lines.clear();
    manager.ListLines(lines);
    EXPECT_TRUE(lines.empty());
}

TEST_P(HedgeManagerTest, LoadsTheSideOfItsMode)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC clients("src", 1);
    const HedgeSummary summary = clients.DeskSummary();
    EXPECT_EQ(summary.AccountCount, 1);  // book 8
    EXPECT_EQ(summary.TradeCount, 4);
    HedgeManager_OTC own("src", 0);
    EXPECT_EQ(own.DeskSummary().TradeCount, 1);  // T1 of book 7
    ASSERT_NE(own.FindAccount(7), nullptr);
}

TEST_P(HedgeManagerTest, TicksRevalueOnlyWhileMonitoring)
{
    HEDGE_DB_SETUP(db);
    // A1 was cleared at 5,000; A2, of another book, never was.
    QSqlQuery q(GetDatabase()->Connection());
    ASSERT_TRUE(q.exec("insert into otc_clear_detail (TradeID, Date, TradeState, CurrentValue) "
                       "values ('A1', '20240301', '', 5000)"));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    ASSERT_EQ(manager.AddTrade(Call("A2", kBook + 1)), 0);
    AccountInstrumentHedge* line = manager.Find(kBook, kStock);
    AccountInstrumentHedge* uncleared = manager.Find(kBook + 1, kStock);
    ASSERT_TRUE(line && uncleared);
    EXPECT_TRUE(Tick(manager, 101).empty());
    // Nothing valued yet: value and P&L unknown, not 0.
    for (const AccountInstrumentHedge* l : {line, uncleared}) {
        EXPECT_TRUE(std::isnan(l->OptionValue));
        EXPECT_TRUE(std::isnan(l->OptionPL));
        EXPECT_TRUE(std::isnan(l->TotalPL));
        EXPECT_TRUE(std::isnan(static_cast<const TradeEval_OTC*>(l->Trades[0])->risk.value));
    }

    manager.SetMonitoring(true);
    std::vector<AccountInstrumentHedge*> changed = Tick(manager, 101);
    ASSERT_EQ(changed.size(), 2u);
    // A call bought on 1,000,000: positive value and delta, exposure = delta units x last.
    EXPECT_GT(line->OptionValue, 0);
    EXPECT_GT(line->DeltaQuantity, 0);
    EXPECT_DOUBLE_EQ(line->Exposure, line->DeltaUnits * 101);
    EXPECT_NEAR(line->Move, 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(line->ClearingValue, 5000);
    EXPECT_DOUBLE_EQ(line->OptionPL, 5000 - line->OptionValue);
    // Without an initial valuation the OTC P&L (and the total) cannot be computed.
    EXPECT_DOUBLE_EQ(uncleared->OptionValue, line->OptionValue);
    EXPECT_TRUE(std::isnan(uncleared->ClearingValue));
    EXPECT_TRUE(std::isnan(uncleared->OptionPL));
    EXPECT_TRUE(std::isnan(uncleared->TotalPL));
    EXPECT_DOUBLE_EQ(manager.DeskSummary().Exposure, line->Exposure + uncleared->Exposure);
}

// A line whose snowball has no calculator yet is passed over by the tick that
// finds it so (not revalued, marked) while the evaluation workers build it; a
// closed-form line of the same underlying is revalued at once. Once built, the
// line is revalued from calculators built as the book evaluation builds them.
TEST_P(HedgeManagerTest, TickQueuesMissingCalculatorsAndTheLineFillsInWhenSolved)
{
    HEDGE_DB_SETUP(db);
    const int32_t callBook = kBook + 100;
    Trade_OTC unsolvable = booktest::UnsolvableSnowball("S2", kBook, End(42));
    unsolvable.underlying = kStock;
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(booktest::Snowball("S1", kBook, End(42), 2.0 / 12, kStock)), 0);
    ASSERT_EQ(manager.AddTrade(unsolvable), 0);
    ASSERT_EQ(manager.AddTrade(Call("C1", callBook)), 0);
    manager.SetMonitoring(true);

    std::vector<AccountInstrumentHedge*> changed = Tick(manager, 101);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]->Account, callBook);
    AccountInstrumentHedge* line = manager.Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(manager.AwaitsCalculators(line));
    {
        // Not valued yet: shown as "-", never as 0.
        std::lock_guard<std::mutex> guard(manager.Lock());
        EXPECT_TRUE(std::isnan(line->OptionValue)) << line->OptionValue;
    }

    manager.WaitForQueuedSolves();
    EXPECT_FALSE(manager.AwaitsCalculators(line));  // S2 failed: it no longer holds the line back
    EXPECT_EQ(manager.CalculatorCount(), 1u);
    changed = Tick(manager, 101);
    ASSERT_EQ(changed.size(), 2u);
    // Tried once: a later tick queues nothing.
    manager.WaitForQueuedSolves();
    EXPECT_EQ(manager.CalculatorCount(), 1u);

    EXPECT_TRUE(std::isfinite(line->OptionValue));
    EXPECT_NE(line->OptionValue, 0);
    // Built as the book evaluation builds it.
    PDE_Manager book("src", kToday, 2);
    ASSERT_NE(book.AddTrade(booktest::Snowball("S1", kBook, End(42), 2.0 / 12, kStock)), nullptr);
    book.StartEvaluation();
    book.WaitForEvaluation();
    PricingResult expected, got;
    ASSERT_TRUE(book.ReadResults("S1", expected, 101, 0.1, false));
    ASSERT_TRUE(manager.ReadResults("S1", got, 101, 0.1, false));
    EXPECT_EQ(got.price, expected.price);
    EXPECT_EQ(got.delta, expected.delta);
    EXPECT_EQ(got.gamma, expected.gamma);
    EXPECT_EQ(got.vega, expected.vega);
}

TEST_P(HedgeManagerTest, OptionsDialogEditsTheLiveLine)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = manager.Find(kBook, kStock);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->MaxHedges = 3;
    }
    DeskRisk::InstallHedgeManager(0, &manager);
    {
        PanelFlatOption dialog(kBook, kStock);
        ASSERT_EQ(dialog.Line(), line);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("场外期权对冲选项: 600000"));
        // The live line's limits, the settings in their shortest form.
        EXPECT_EQ(dialog.Field("maxHedges")->text(), "3");
        EXPECT_EQ(dialog.Field("interval")->text(), "5000");
        EXPECT_EQ(dialog.Field("upper")->text(), "0.1");
        EXPECT_EQ(dialog.Field("lower")->text(), "-0.1");
        EXPECT_EQ(dialog.Field("volQuantile")->text(), "100");
        EXPECT_EQ(dialog.Field("moveRatio")->text(), "10");
        EXPECT_EQ(dialog.LevelBox()->currentText(), "-");
        dialog.show();
        EXPECT_FALSE(dialog.HedgeGroup()->isVisible());  // not an account-value book

        dialog.AutoHedgeBox()->setChecked(true);
        dialog.Field("upper")->setText("0.25");
        dialog.Field("quantity")->setText("500");
        dialog.KindGroup()->button(1)->setChecked(true);
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("确定"))
                b->click();
        EXPECT_FALSE(dialog.isVisible());
    }
    DeskRisk::InstallHedgeManager(0, nullptr);
    EXPECT_EQ(line->AutoHedge, 1);
    EXPECT_DOUBLE_EQ(line->UpperBound, 0.25);
    EXPECT_EQ(line->FlatQuantity, 500);
    EXPECT_EQ(line->PriceLevel, 255);
    EXPECT_TRUE(std::isnan(line->FlatPrice));
    EXPECT_EQ(line->HedgeKind, 2);  // unchanged outside account-value books
}

// One line with auto hedge and no interval, on a desk whose orders come back
// through the real dispatch into the manager.
class HedgeRoad : public HedgeManagerTest
{
protected:
    AccountInstrumentHedge* Arm(HedgeManager_OTC& manager)
    {
        desk.UseRealDispatch();
        DispatchTargets::SetHedgeManager(0, &manager);
        manager.SetMonitoring(true);
        AccountInstrumentHedge* line = manager.Find(kBook, kStock);
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 1;
        line->MinInterval = 0;
        line->VolQuantile = 0;  // band triggers only unless a case says otherwise
        return line;
    }
};

TEST_P(HedgeRoad, BandTriggerSendsAnOrderThatBooksItsFill)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);

    Tick(manager, 100);
    // A long call: exposure / notional well above 0.1, so 10 % is sold.
    ASSERT_GT(line->Exposure / line->Notional, line->UpperBound);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order sent = desk.submitted[0];
    EXPECT_EQ(sent.Instrument, kStock);
    EXPECT_EQ(sent.Direction, Side_Sell);
    EXPECT_EQ(sent.Account, kBook);
    EXPECT_EQ(sent.Quantity % 100, 0);
    EXPECT_GT(sent.Quantity, 0);
    EXPECT_DOUBLE_EQ(sent.Price, 99.99);  // bid 1
    EXPECT_EQ(line->HedgeCount, 1);
    // The order came back on this thread into the order callback.
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_DOUBLE_EQ(line->WorkingAmount, -sent.Quantity * 99.99);
    EXPECT_DOUBLE_EQ(line->WorkingAmountShown, line->WorkingAmount);

    MockOrderSuccess(sent);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    // Released once: the fill and the final status together give back exactly the order.
    EXPECT_NEAR(line->WorkingAmount, 0.0, 1e-6);
    EXPECT_EQ(line->Position, -sent.Quantity);
    EXPECT_EQ(line->TradedQuantity, -sent.Quantity);
    EXPECT_DOUBLE_EQ(line->SellAmount, sent.Quantity * 99.99);
    EXPECT_DOUBLE_EQ(line->CashFlow, sent.Quantity * 99.99);
}

TEST_P(HedgeRoad, TriggersAndTheirThresholds)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperBound = 1e9;  // no band trigger
        line->LowerBound = -1e9;
        line->VolQuantile = 100;  // 100 x 0.2 x 0.000625 = 1.25 %
    }
    Tick(manager, 101.2);
    EXPECT_EQ(line->HedgeCount, 0);
    EXPECT_TRUE(desk.submitted.empty());
    Tick(manager, 101.3);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(desk.submitted.size(), 1u);

    // A ratio exactly on the bound does not trigger.
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->VolQuantile = 0;
    }
    Tick(manager, 100.5);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperBound = line->Exposure / line->Notional;
    }
    Tick(manager, 100.5);
    EXPECT_EQ(line->HedgeCount, 1);
}

TEST_P(HedgeRoad, LimitsHoldBackOnlyTheirLine)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    ASSERT_EQ(manager.AddTrade(Call("B1", 31)), 0);
    AccountInstrumentHedge* first = Arm(manager);
    AccountInstrumentHedge* second = manager.Find(31, kStock);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        first->MaxHedges = 0;
        second->AutoHedge = 1;
        second->MinInterval = -1;  // blocks
    }
    const int mark = TestLog::Mark();
    std::vector<AccountInstrumentHedge*> changed = Tick(manager, 100);
    EXPECT_TRUE(TradingTest::Logged(mark, QStringLiteral("Failed in CheckTradeWorking: Trade:0>0; Working:0>400;")));
    // Both lines revalued and the totals summed, nothing sent.
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_DOUBLE_EQ(manager.DeskSummary().Exposure, first->Exposure + second->Exposure);

    // A positive interval since the last hedge (the creation) holds back too.
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        first->MaxHedges = 10;
        first->MinInterval = 3600 * 1000;
    }
    Tick(manager, 100);
    EXPECT_TRUE(desk.submitted.empty());
}

TEST_P(HedgeRoad, NoOrderWithoutAPrice)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    Tick(manager, 100);
    ASSERT_EQ(desk.submitted.size(), 1u);

    // The stock's book empties: bid 1 holds no quote.
    ::Tick empty = MakeTick(kStock, 100, 100);
    empty.BidPrice[0] = -1;
    desk.ticks->Update(empty);
    AccountInstrumentHedge copy;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    EXPECT_EQ(copy.WorkingAmountShown, line->WorkingAmount);
    const size_t before = SysInfoLog::Count();
    EXPECT_FALSE(SendHedgeOrder(copy, 100));
    EXPECT_EQ(desk.submitted.size(), 1u);
    ASSERT_EQ(SysInfoLog::Count(), before + 1);
    QString last;
    SysInfoLog::ForEach([&](const SysInfo& info) {
        if (info.Source == SIS_Risk && info.Type == 4)
            last = FromLocal8(info.Text);
    });
    EXPECT_EQ(last, QStringLiteral("600000行情无效，无法平仓"));

    // The basket kind sends nothing and reports success.
    copy.HedgeKind = 1;
    EXPECT_TRUE(SendHedgeOrder(copy, 100));
    EXPECT_EQ(desk.submitted.size(), 1u);
}

// The desk hedges 600000 through 000300, which has no price before it first
// ticks. The line is valued from the stock's own ticks all the same; only the
// figures counted in units of the index (hedge quantities, delta units,
// exposure) and the orders wait for the index's price.
TEST_P(HedgeRoad, HedgeInstrumentWithoutPriceLeavesOnlyItsQuantitiesUnknown)
{
    HEDGE_DB_SETUP(db);
    Position1 held;
    held.Account = kBook;
    held.Instrument = kStock;
    held.Total = held.Available = 1100;
    desk.accounts.LocalAccounts().AddPosition(held);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    ASSERT_EQ(manager.AddTrade(Call("B1", 31)), 0);  // the same trade without a hedge instrument
    AccountInstrumentHedge* line = Arm(manager);
    AccountInstrumentHedge* plain = manager.Find(31, kStock);
    ASSERT_NE(plain, nullptr);
    // As the store holds an instrument before its first tick: no price.
    desk.ticks->Init({kIndex});
    HedgeLink index;
    index.Underlying = kStock;
    index.Hedge = kIndex;
    index.Multiplier = 1;
    index.HedgeTick = desk.ticks->Find(kIndex);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->HedgeRef = &index;
        line->VolQuantile = 100;
        line->TargetVol = 0.0001;  // any move fires the move trigger, once a size is known
    }

    ASSERT_EQ(Tick(manager, 101).size(), 2u);
    const auto* leg = static_cast<const TradeEval_OTC*>(line->Trades[0]);
    EXPECT_TRUE(std::isfinite(line->OptionValue));
    EXPECT_GT(line->OptionValue, 0);
    EXPECT_DOUBLE_EQ(line->OptionValue, plain->OptionValue);
    EXPECT_DOUBLE_EQ(line->Delta, plain->Delta);
    EXPECT_DOUBLE_EQ(line->DeltaCash, plain->DeltaCash);
    EXPECT_DOUBLE_EQ(line->GammaCash, plain->GammaCash);
    EXPECT_DOUBLE_EQ(line->Vega, plain->Vega);
    EXPECT_DOUBLE_EQ(line->Theta, plain->Theta);
    EXPECT_DOUBLE_EQ(line->MarketValue, 1100 * 101.0);
    EXPECT_DOUBLE_EQ(leg->risk.value, line->OptionValue);
    EXPECT_TRUE(std::isnan(leg->risk.deltaQuantity));
    for (double unknown : {line->DeltaQuantity, line->GammaQuantity, line->DeltaUnits, line->Exposure})
        EXPECT_TRUE(std::isnan(unknown)) << unknown;
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_EQ(line->HedgeCount, 0);
    // The totals count the line with a known exposure only.
    EXPECT_DOUBLE_EQ(manager.DeskSummary().Exposure, plain->Exposure);
    EXPECT_TRUE(std::isnan(manager.FindAccount(kBook)->Summary.Exposure));
    EXPECT_DOUBLE_EQ(manager.FindAccount(kBook)->Summary.MarketValue, 1100 * 101.0);

    // The index ticks: the quantities follow at its price, and the move trigger sends.
    desk.ticks->Update(MakeTick(kIndex, 4.0, 4.0));
    Tick(manager, 101);
    const double shares = leg->notional / leg->initialPrice;
    EXPECT_NEAR(line->DeltaQuantity, shares * 101 / 4.0 * line->Delta, 1e-6);
    EXPECT_DOUBLE_EQ(line->Exposure, (1100 + line->DeltaQuantity) * 101);
    EXPECT_EQ(line->HedgeCount, 1);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Instrument, kIndex);
    EXPECT_EQ(desk.submitted[0].Direction, Side_Sell);
}

// Lines whose trades no tick has valued yet (000300 never ticked) read
// unknown, not 0, in every figure and stay out of the book and desk totals.
TEST_P(HedgeManagerTest, UnvaluedLinesStayOutOfTheTotals)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    ASSERT_EQ(manager.AddTrade(Call("A3", kBook, kIndex)), 0);
    ASSERT_EQ(manager.AddTrade(Call("B3", 31, kIndex)), 0);
    manager.SetMonitoring(true);
    ASSERT_EQ(Tick(manager, 101).size(), 1u);
    const AccountInstrumentHedge* stock = manager.Find(kBook, kStock);
    const AccountInstrumentHedge* index = manager.Find(kBook, kIndex);
    ASSERT_TRUE(stock && index);
    for (double figure : {index->OptionValue, index->Delta, index->DeltaQuantity, index->DeltaCash,
                          index->GammaQuantity, index->GammaCash, index->Vega, index->Theta, index->Rho,
                          index->DeltaUnits, index->Exposure, index->MarketValue, index->OptionPL, index->HedgePL,
                          index->TotalPL})
        EXPECT_TRUE(std::isnan(figure)) << figure;
    EXPECT_TRUE(std::isfinite(stock->Exposure));

    manager.SumTotals();
    const HedgeSummary& own = manager.FindAccount(kBook)->Summary;
    EXPECT_DOUBLE_EQ(own.Exposure, stock->Exposure);
    EXPECT_DOUBLE_EQ(own.MarketValue, stock->MarketValue);
    const HedgeSummary& other = manager.FindAccount(31)->Summary;
    EXPECT_TRUE(std::isnan(other.Exposure));
    EXPECT_TRUE(std::isnan(other.MarketValue));
    EXPECT_EQ(other.TradeCount, 1);
    EXPECT_DOUBLE_EQ(manager.DeskSummary().Exposure, stock->Exposure);
}

TEST_P(HedgeRoad, TradesOfUnknownAccountsChangeNothing)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    Trade trade;
    trade.Account = 999;
    trade.Instrument = kStock;
    trade.MatchedQuantity = 100;
    trade.MatchedPrice = 100;
    trade.Direction = Side_Buy;
    AccountInstrumentHedge* out = nullptr;
    const int mark = TestLog::Mark();
    EXPECT_FALSE(manager.OnTrade(trade, out));
    EXPECT_TRUE(TradingTest::Logged(mark, QStringLiteral("未找到对应的账户对冲:999")));
    trade.Account = kBook;
    trade.Instrument = kIndex;
    EXPECT_FALSE(manager.OnTrade(trade, out));
    EXPECT_EQ(line->Position, 0);
    EXPECT_DOUBLE_EQ(line->BuyAmount, 0);
    trade.Instrument = kStock;
    trade.CancelFlag = '1';
    EXPECT_FALSE(manager.OnTrade(trade, out));
    trade.CancelFlag = '0';
    EXPECT_TRUE(manager.OnTrade(trade, out));
    EXPECT_EQ(out, line);
    EXPECT_EQ(line->Position, 100);
    EXPECT_DOUBLE_EQ(line->CashFlow, -10000);
}

INSTANTIATE_TEST_SUITE_P(Backends, HedgeManagerTest, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));
INSTANTIATE_TEST_SUITE_P(Backends, HedgeRoad, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace

namespace {

// Ticks with auto hedges on the connection's thread while the GUI thread
// edits the settings, copies lines and reads the totals.
class HedgeThreads : public HedgeRoad
{
};

TEST_F(HedgeThreads, TicksAgainstEditsAndCopies)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {QStringLiteral("otc_trades.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    legtest::LoadedDictionary dictionary;
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    ASSERT_EQ(manager.AddTrade(Call("A2", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->MaxHedges = 1000;
    }
    std::atomic<bool> done{false};
    std::thread feed([&] {
        for (int i = 0; i < 200; ++i) {
            const ::Tick tick = MakeTick(kStock, 100 + (i % 7) * 0.3, 100);
            desk.ticks->Update(tick);
            std::vector<AccountInstrumentHedge*> changed;
            manager.OnTick(tick, 0, changed);
        }
        done = true;
    });
    int copies = 0;
    while (!done) {
        AccountInstrumentHedge copy;
        ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->UpperBound = (copies % 2) ? 0.1 : 0.2;
            line->UpperRatio = 5 + copies % 3;
        }
        (void)manager.DeskSummary();
        ++copies;
    }
    feed.join();
    EXPECT_GT(line->HedgeCount, 0);
    EXPECT_EQ(static_cast<size_t>(line->WorkingCount.load()), desk.submitted.size());
}


// Ticks of the connection's thread while the evaluation workers build the
// calculators the first tick queued; the GUI thread copies the line and
// reloads the manager in the middle of a solve.
TEST_F(HedgeThreads, TicksWhileTheWorkersBuildCalculators)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {QStringLiteral("otc_trades.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    legtest::LoadedDictionary dictionary;
    HedgeManager_OTC manager("src", 0, false);
    auto load = [&] {
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(manager.AddTrade(booktest::Snowball("S" + std::to_string(k), kBook, End(42), 2.0 / 12, kStock)),
                      0);
    };
    load();
    manager.SetMonitoring(true);
    auto feed = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            const ::Tick tick = MakeTick(kStock, 100 + (i % 7) * 0.3, 100);
            desk.ticks->Update(tick);
            std::vector<AccountInstrumentHedge*> changed;
            manager.OnTick(tick, 0, changed);
        }
    };
    std::thread first([&] { feed(20); });
    first.join();
    manager.Reset();  // while the first batch is being solved
    load();
    std::atomic<bool> done{false};
    std::thread link([&] {
        feed(200);
        done = true;
    });
    while (!done) {
        AccountInstrumentHedge copy;
        EXPECT_TRUE(manager.CopyLine(kBook, kStock, copy));
        (void)manager.DeskSummary();
    }
    link.join();
    manager.WaitForQueuedSolves();
    EXPECT_EQ(manager.CalculatorCount(), 6u);
    std::vector<AccountInstrumentHedge*> changed = Tick(manager, 101);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_FALSE(manager.AwaitsCalculators(changed[0]));
    EXPECT_NE(changed[0]->OptionValue, 0);
}

} // namespace
