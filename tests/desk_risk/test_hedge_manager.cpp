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
#include "stores/PrevDayQuoteStore.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"

#include "support/TestLog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <atomic>
#include <thread>
#include <vector>

using TradingTest::kEtf;
using TradingTest::kFutures;
using TradingTest::kIndex;
using TradingTest::kStock;
using TradingTest::kSzStock;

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
        // 200 held (100 at the start), 5,000 delta quantity (50,000 delta cash) at
        // 10: exposure 2,000 + 50,000; the hedge P&L counts the 100 bought since
        // the close against the cash paid.
        RevalueCase{"position", EM_ByUnderlying, 100, 200, 5000, 50000, -1000, 9.5, 50, 10, 0,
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

// A line of 600000 hedged through an index future of multiplier 300: each
// holding at its own price, delta units in contracts.
TEST(Revaluation, EachHoldingAtItsOwnPrice)
{
    HedgeLink future;
    future.Hedge = kFutures;
    future.Multiplier = 300;
    AccountInstrumentHedge line;
    line.HedgeRef = &future;
    line.InitialPosition = line.Position = 1000;
    line.PreClose = 98;
    HedgeHolding sold;
    sold.Instrument = kFutures;
    sold.Position = -2;  // sold today at 4,000
    sold.PreClose = 3960;
    sold.Multiplier = 300;
    sold.Last = 4010;
    line.Holdings.push_back(sold);
    line.DeltaCash = 3000000;
    line.CashFlow = 2 * 4000 * 300.0;
    line.OptionPL = 0;
    RevaluePosition(line, 100, 4010, 300);
    // 1,000 x 100 - 2 x 4,010 x 300 = 100,000 - 2,406,000
    EXPECT_DOUBLE_EQ(line.MarketValue, -2306000);
    EXPECT_DOUBLE_EQ(line.Exposure, -2306000 + 3000000.0);
    // 694,000 / (4,010 x 300) contracts
    EXPECT_DOUBLE_EQ(line.DeltaUnits, 694000 / 1203000.0);
    // 1,000 x (100 - 98) + (-2 x 4,010 x 300) + 2,400,000 = 2,000 - 6,000
    EXPECT_DOUBLE_EQ(line.HedgePL, -4000);

    // No price for the future and nothing held in it: money figures stay known.
    line.Holdings.clear();
    line.CashFlow = 0;
    RevaluePosition(line, 100, kNaN, 300);
    EXPECT_DOUBLE_EQ(line.Exposure, 100000 + 3000000.0);
    EXPECT_DOUBLE_EQ(line.HedgePL, 2000);
    EXPECT_TRUE(std::isnan(line.DeltaUnits));

    // One trade not valued: the exposure figures are unknown, the holdings are not.
    line.UnvaluedTrades = 1;
    RevaluePosition(line, 100, 4010, 300);
    EXPECT_TRUE(std::isnan(line.Exposure));
    EXPECT_TRUE(std::isnan(line.DeltaUnits));
    EXPECT_DOUBLE_EQ(line.MarketValue, 100000);
    RevalueAccount(line, 100000, 100, 4010, 300);
    EXPECT_TRUE(std::isnan(line.Exposure));
    EXPECT_TRUE(std::isnan(line.DeltaUnits));
}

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
        PrevDayQuoteStore::SetInstance(nullptr);
        SetToday(0);
    }

    // Closes of the trading day before kToday, loaded as at login.
    void PreviousCloses(const std::vector<std::pair<const char*, double>>& closes)
    {
        QSqlQuery q(GetDatabase()->Connection());
        for (const auto& close : closes) {
            q.prepare("insert into daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, PreClose, Settle, "
                      "PreSettle, IOPV, Volume, Amount, Deal, Interest, OpDatetime, Source) values ('20240305', ?, "
                      "'x', 0, 0, 0, ?, 0, ?, 0, 0, 0, 0, 0, 0, '2024-03-05 15:00:00', 'test')");
            q.addBindValue(QString::fromLatin1(close.first));
            q.addBindValue(close.second);
            q.addBindValue(close.second);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        quotes = std::make_unique<PrevDayQuoteStore>();
        quotes->Load();
        PrevDayQuoteStore::SetInstance(quotes.get());
    }
    void Hold(INSTRUMENT instrument, int32_t quantity)
    {
        Position1 held;
        held.Account = kBook;
        held.Instrument = instrument;
        held.Total = held.Available = quantity;
        desk.accounts.LocalAccounts().AddPosition(held);
    }
    // A call bought on notional at initialPrice: notional / initialPrice units.
    Trade_OTC CallOn(const std::string& no, INSTRUMENT underlying, double initialPrice, double notional)
    {
        Trade_OTC t = Call(no, kBook, underlying);
        t.initialPrice = initialPrice;
        t.notional = notional;
        t.quantity = notional / initialPrice;
        set_param(t.values, ParamId::Spot, initialPrice);
        return t;
    }
    std::vector<AccountInstrumentHedge*> TickOf(HedgeManager_OTC& manager, INSTRUMENT instrument, double last,
                                                double preClose)
    {
        const ::Tick tick = MakeTick(instrument, last, preClose);
        desk.ticks->Update(tick);
        std::vector<AccountInstrumentHedge*> changed;
        manager.OnTick(tick, 0, changed);
        return changed;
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
    std::unique_ptr<PrevDayQuoteStore> quotes;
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
    // The account holds the shares the hedge sells, as a counter requires;
    // bought after the line was built, they are not the line's.
    Hold(kStock, 1000000);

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
// figures counted in units of the index (hedge quantities, delta units) and
// the orders wait for the index's price. The exposure and the hedge P&L are
// money, and the line holds no index.
TEST_P(HedgeRoad, HedgeInstrumentWithoutPriceLeavesOnlyItsQuantitiesUnknown)
{
    HEDGE_DB_SETUP(db);
    PreviousCloses({{"600000.SH", 100}});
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
    for (double unknown : {line->DeltaQuantity, line->GammaQuantity, line->DeltaUnits})
        EXPECT_TRUE(std::isnan(unknown)) << unknown;
    // 1,100 shares at 101 plus the call's delta cash, and the day's move of
    // the shares: 1,100 x (101 - 100).
    EXPECT_DOUBLE_EQ(line->Exposure, 1100 * 101.0 + line->DeltaCash);
    EXPECT_DOUBLE_EQ(line->HedgePL, 1100);
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_EQ(line->HedgeCount, 0);
    EXPECT_DOUBLE_EQ(manager.DeskSummary().Exposure, line->Exposure + plain->Exposure);
    EXPECT_DOUBLE_EQ(manager.FindAccount(kBook)->Summary.MarketValue, 1100 * 101.0);

    // The index ticks: the quantities follow at its price, and the move trigger sends.
    desk.ticks->Update(MakeTick(kIndex, 4.0, 4.0));
    Tick(manager, 101);
    const double shares = leg->notional / leg->initialPrice;
    EXPECT_NEAR(line->DeltaQuantity, shares * 101 / 4.0 * line->Delta, 1e-6);
    EXPECT_DOUBLE_EQ(line->Exposure, 1100 * 101.0 + line->DeltaCash);
    EXPECT_DOUBLE_EQ(line->DeltaUnits, line->Exposure / 4.0);  // units of the index
    EXPECT_DOUBLE_EQ(line->HedgePL, 1100);
    EXPECT_EQ(line->HedgeCount, 1);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Instrument, kIndex);
    EXPECT_EQ(desk.submitted[0].Direction, Side_Sell);
}


// --- One unit per figure, whatever the hedge instrument --------------------------------------

// A line hedged by its underlying, by an ETF or by an index future, in a book
// by underlying (mode 0). The call bought is capped at delta 0.5 and hedged in
// full (100 %) once it leaves the band.
struct HedgedCase
{
    const char* name;
    INSTRUMENT underlying, hedge;  // hedge 0: the underlying itself
    double multiplier;             // of the hedge instrument
    double underlyingLast, underlyingClose, hedgeLast, hedgeClose;
    double initialPrice, notional;
    int32_t heldUnderlying, heldHedge;
    // before the hedge
    double exposure, deltaUnits, marketValue, hedgePL;
    uint8_t direction;
    int32_t quantity;
    double price;
    // after its fill, at the same prices
    double exposureAfter, deltaUnitsAfter, marketValueAfter, hedgePLAfter;
};

// Built when asked: the instruments are set up by another file's statics.
std::vector<HedgedCase> HedgedCases()
{
    return {
    // 600000 at 100 (close 98), 1,000 held; call on 1,000,000 at 100: 10,000
    // shares, delta cash 0.5 x 10,000 x 100 = 500,000.
    // Exposure 100,000 + 500,000 = 600,000 = 6,000 shares; P&L 1,000 x 2.
    // Sell 6,000 at bid 99.99: 1,000 - 6,000 = -5,000 shares, cash 599,940;
    // exposure -500,000 + 500,000 = 0; P&L 2,000 - 6,000 x 0.01 = 1,940.
    {"underlying", kStock, 0, 1, 100, 98, 0, 0, 100, 1000000, 1000, 0,
     600000, 6000, 100000, 2000, Side_Sell, 6000, 99.99,
     0, 0, -500000, 1940},
    // 000001 at 100 (close 98), 1,000 held, through the ETF 510050 at 3.0
    // (close 2.9, multiplier 1), 2,000 held. Same call: delta cash 500,000.
    // Market value 100,000 + 6,000; exposure 606,000 = 202,000 ETF units;
    // P&L 1,000 x 2 + 2,000 x 0.1 = 2,200.
    // Sell 202,000 ETF at 2.99: ETF -200,000, cash 603,980; market value
    // 100,000 - 600,000; exposure 0; P&L 2,200 - 202,000 x 0.01 = 180.
    {"ETF", kSzStock, kEtf, 1, 100, 98, 3.0, 2.9, 100, 1000000, 1000, 2000,
     606000, 202000, 106000, 2200, Side_Sell, 202000, 2.99,
     0, 0, -500000, 180},
    // 000300 at 4,000 through IF2106 at 4,010 (multiplier 300), nothing held.
    // Call on 12,000,000 at 4,000: 3,000 units, delta cash 0.5 x 3,000 x 4,000
    // = 6,000,000 = 6,000,000 / (4,010 x 300) = 4.99 contracts.
    // Sell 5 at 4,009.99: cash 5 x 4,009.99 x 300 = 6,014,985; market value
    // -5 x 4,010 x 300 = -6,015,000; exposure -15,000 (-0.0125 contracts,
    // inside the band); P&L -6,015,000 + 6,014,985 = -15.
    {"index future", kIndex, kFutures, 300, 4000, 3950, 4010, 3960, 4000, 12000000, 0, 0,
     6000000, 6000000 / 1203000.0, 0, 0, Side_Sell, 5, 4009.99,
     -15000, -15000 / 1203000.0, -6015000, -15},
    };
}

TEST_P(HedgeRoad, EveryFigureInOneUnitWhateverTheHedgeInstrument)
{
    HEDGE_DB_SETUP(db);
    PreviousCloses({{"600000.SH", 98}, {"000001.SZ", 98}, {"510050.SH", 2.9}, {"000300.SH", 3950},
                    {"IF2106.CFE", 3960}});
    ASSERT_NE(quotes->Find(kEtf), nullptr);
    desk.UseRealDispatch();
    int n = 0;
    for (const HedgedCase& c : HedgedCases()) {
        SCOPED_TRACE(c.name);
        if (c.heldUnderlying)
            Hold(c.underlying, c.heldUnderlying);
        if (c.heldHedge)
            Hold(c.hedge, c.heldHedge);
        // The store holds both instruments when the line is made, as at login.
        desk.ticks->Update(MakeTick(c.underlying, c.underlyingLast, c.underlyingClose));
        if (c.hedge)
            desk.ticks->Update(MakeTick(c.hedge, c.hedgeLast, c.hedgeClose));
        HedgeLink link;
        link.Underlying = c.underlying;
        link.Hedge = c.hedge;
        link.Multiplier = c.multiplier;
        HedgeManager_OTC manager("src", 0, false);
        ASSERT_EQ(manager.AddTrade(CallOn("H" + std::to_string(++n), c.underlying, c.initialPrice, c.notional)), 0);
        DispatchTargets::SetHedgeManager(0, &manager);
        manager.SetMonitoring(true);
        AccountInstrumentHedge* line = manager.Find(kBook, c.underlying);
        ASSERT_NE(line, nullptr);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->AutoHedge = 1;
            line->MinInterval = 0;
            line->VolQuantile = 0;
            line->UpperRatio = 100;
            line->DeltaCap = 0.5;
            if (c.hedge)
                SetHedgeLink(*line, &link);
        }
        const size_t sent = desk.submitted.size();
        TickOf(manager, c.underlying, c.underlyingLast, c.underlyingClose);
        EXPECT_NEAR(line->Exposure, c.exposure, 1e-6);
        EXPECT_NEAR(line->DeltaUnits, c.deltaUnits, 1e-9);
        EXPECT_NEAR(line->MarketValue, c.marketValue, 1e-6);
        EXPECT_NEAR(line->HedgePL, c.hedgePL, 1e-6);
        ASSERT_EQ(desk.submitted.size(), sent + 1);
        Order order = desk.submitted.back();
        EXPECT_EQ(order.Instrument, c.hedge ? c.hedge : c.underlying);
        EXPECT_EQ(order.Direction, c.direction);
        EXPECT_EQ(order.Quantity, c.quantity);
        EXPECT_DOUBLE_EQ(order.Price, c.price);

        MockOrderSuccess(order);
        const size_t filled = desk.submitted.size();  // the book reports the fill's order too
        EXPECT_NEAR(line->Exposure, c.exposureAfter, 1e-6);
        EXPECT_NEAR(line->DeltaUnits, c.deltaUnitsAfter, 1e-9);
        EXPECT_NEAR(line->MarketValue, c.marketValueAfter, 1e-6);
        EXPECT_NEAR(line->HedgePL, c.hedgePLAfter, 1e-6);
        // The same prices again: the hedged line sends nothing more.
        TickOf(manager, c.underlying, c.underlyingLast, c.underlyingClose);
        EXPECT_NEAR(line->Exposure, c.exposureAfter, 1e-6);
        EXPECT_EQ(desk.submitted.size(), filled);
        EXPECT_EQ(line->HedgeCount, 1);
        DispatchTargets::SetHedgeManager(0, nullptr);
    }
}

// A book valued by its account (mode 1) with two lines: 600000 (its first
// line, the strategy's) and 000300 hedged through IF2106 (multiplier 300). The
// future's fill goes to the 000300 line, and the account's value moves with it.
TEST_P(HedgeRoad, AccountValueBookBooksTheHedgeFillToItsLine)
{
    HEDGE_DB_SETUP(db);
    {
        QSqlQuery q(GetDatabase()->Connection());
        q.prepare("insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) "
                  "values (?, '复制', 'value', ?, '正常', '账户市值')");
        q.addBindValue(kBook);
        q.addBindValue(kBook);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    PreviousCloses({{"600000.SH", 98}});
    Hold(kStock, 1000);
    desk.ticks->Update(MakeTick(kStock, 100, 98));
    desk.ticks->Update(MakeTick(kIndex, 4000, 3950));
    desk.ticks->Update(MakeTick(kFutures, 4010, 3960));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("V1", kStock, 100, 1000000)), 0);
    ASSERT_EQ(manager.AddTrade(CallOn("V2", kIndex, 4000, 12000000)), 0);
    AccountInstrumentHedge* stock = manager.Find(kBook, kStock);
    AccountInstrumentHedge* index = manager.Find(kBook, kIndex);
    ASSERT_TRUE(stock && index);
    ASSERT_EQ(index->Entry->Mode, EM_AccountValue);
    EXPECT_EQ(manager.FindByStrategy(kBook, -1), stock);
    EXPECT_DOUBLE_EQ(index->PreMarketValue, 1000 * 98.0);
    HedgeLink link;
    link.Underlying = kIndex;
    link.Hedge = kFutures;
    link.Multiplier = 300;
    desk.UseRealDispatch();
    DispatchTargets::SetHedgeManager(0, &manager);
    manager.SetMonitoring(true);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        index->AutoHedge = 1;
        index->MinInterval = 0;
        index->VolQuantile = 0;
        index->UpperRatio = 100;
        index->DeltaCap = 0.5;
        SetHedgeLink(*index, &link);
    }

    TickOf(manager, kIndex, 4000, 3950);
    // Account 1,000 x 100 = 100,000; delta cash 0.5 x 3,000 x 4,000 = 6,000,000.
    EXPECT_DOUBLE_EQ(index->MarketValue, 100000);
    EXPECT_DOUBLE_EQ(index->Exposure, 6100000);
    EXPECT_DOUBLE_EQ(index->DeltaUnits, 6100000 / 1203000.0);  // 5.07 contracts
    EXPECT_DOUBLE_EQ(index->HedgePL, 100000 - 98000.0);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order order = desk.submitted[0];
    EXPECT_EQ(order.Instrument, kFutures);
    EXPECT_EQ(order.Direction, Side_Sell);
    EXPECT_EQ(order.Quantity, 5);

    MockOrderSuccess(order);
    const size_t filled = desk.submitted.size();
    // 5 x 4,009.99 x 300 sold, on the 000300 line only.
    EXPECT_DOUBLE_EQ(index->SellAmount, 6014985);
    EXPECT_DOUBLE_EQ(stock->SellAmount, 0);
    TickOf(manager, kIndex, 4000, 3950);
    // Account 100,000 - 5 x 4,010 x 300 = -5,915,000; exposure 85,000
    // (0.07 contracts, inside the band); P&L -5,915,000 - 98,000 + 6,014,985.
    EXPECT_DOUBLE_EQ(index->MarketValue, -5915000);
    EXPECT_DOUBLE_EQ(index->Exposure, 85000);
    EXPECT_DOUBLE_EQ(index->DeltaUnits, 85000 / 1203000.0);
    EXPECT_NEAR(index->HedgePL, 1985, 1e-6);
    EXPECT_EQ(desk.submitted.size(), filled);
}

HedgeManager_OTC* g_evaluating = nullptr;
Order* g_fillAtEnd = nullptr;
bool g_runningAtFill = false;

// A hedge order filled while an evaluation runs, and a fill while monitoring
// is off, both count: the line's position and exposure move, and the hedged
// exposure is not sent again.
TEST_P(HedgeRoad, FillsCountDuringAnEvaluationAndWhileMonitoringIsOff)
{
    HEDGE_DB_SETUP(db);
    Hold(kStock, 1000);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperRatio = 100;
        line->DeltaCap = 0.5;
    }
    Tick(manager, 100);
    // 1,000 x 100 + 0.5 x 10,000 x 100: sell 6,000.
    EXPECT_DOUBLE_EQ(line->Exposure, 600000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order order = desk.submitted[0];

    // The fill arrives from the end of an evaluation, which still runs then.
    g_evaluating = &manager;
    g_fillAtEnd = &order;
    DeskRisk::SetEvaluationNotice([] {
        g_runningAtFill = g_evaluating->IsRunning();
        MockOrderSuccess(*g_fillAtEnd);
    });
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    DeskRisk::SetEvaluationNotice(nullptr);
    EXPECT_TRUE(g_runningAtFill);
    EXPECT_EQ(line->Position, -5000);
    EXPECT_DOUBLE_EQ(line->Exposure, 0);
    const size_t filled = desk.submitted.size();  // the book reports the fill's order too
    Tick(manager, 100);
    EXPECT_EQ(desk.submitted.size(), filled);

    // Monitoring off: a buy of 100 at 100 in the book still moves the line.
    manager.SetMonitoring(false);
    Trade fill;
    fill.Account = kBook;
    fill.Instrument = kStock;
    fill.Direction = Side_Buy;
    fill.MatchedQuantity = 100;
    fill.MatchedPrice = 100;
    AccountInstrumentHedge* out = nullptr;
    EXPECT_TRUE(manager.OnTrade(fill, out));
    EXPECT_EQ(out, line);
    EXPECT_EQ(line->Position, -4900);
    // -4,900 x 100 + 500,000; cash 6,000 x 99.99 - 10,000.
    EXPECT_DOUBLE_EQ(line->Exposure, 10000);
    EXPECT_DOUBLE_EQ(line->CashFlow, 6000 * 99.99 - 10000);
}

// A line whose snowball cannot be valued beside its valued call: its
// exposure is unknown ("-"), no automatic order goes out on the call's delta
// alone, the totals count it as unknown, and a manual flat says why.
TEST_P(HedgeRoad, NoAutomaticOrderWhileATradeOfTheLineIsUnvalued)
{
    HEDGE_DB_SETUP(db);
    Trade_OTC unsolvable = booktest::UnsolvableSnowball("S2", kBook, End(42));
    unsolvable.underlying = kStock;
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    ASSERT_EQ(manager.AddTrade(unsolvable), 0);
    AccountInstrumentHedge* line = Arm(manager);
    Tick(manager, 100);
    manager.WaitForQueuedSolves();  // S2 fails
    ASSERT_EQ(Tick(manager, 100).size(), 1u);
    EXPECT_EQ(line->UnvaluedTrades, 1);
    EXPECT_TRUE(std::isnan(line->Exposure));
    EXPECT_TRUE(std::isnan(line->DeltaUnits));
    EXPECT_TRUE(std::isfinite(line->OptionValue));  // the call's value alone
    EXPECT_GT(line->DeltaCash / line->Notional, line->UpperBound);  // the call alone would trigger
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_EQ(line->HedgeCount, 0);
    const HedgeSummary totals = manager.SumTotals();
    EXPECT_EQ(totals.UnknownExposureLines, 1);
    EXPECT_EQ(manager.FindAccount(kBook)->Summary.UnknownExposureLines, 1);
    EXPECT_TRUE(std::isnan(totals.Exposure));

    AccountInstrumentHedge copy;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    EXPECT_EQ(copy.UnvaluedTrades, 1);
    const size_t before = SysInfoLog::Count();
    EXPECT_FALSE(SendHedgeOrder(copy, 100));
    EXPECT_TRUE(desk.submitted.empty());
    ASSERT_EQ(SysInfoLog::Count(), before + 1);
    QString last;
    SysInfoLog::ForEach([&](const SysInfo& info) {
        if (info.Source == SIS_Risk && info.Type == 4)
            last = FromLocal8(info.Text);
    });
    EXPECT_EQ(last, QStringLiteral("账户10001敞口未知，无法计算对冲量"));
}

// Both managers see every fill: a fill of a book the other one holds is no
// error; one of a book neither holds is said once, by the last of them.
TEST_P(HedgeManagerTest, FillOfABookTheOtherManagerHoldsIsOrdinary)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC own("src", 0, false), clients("src", 1, false);
    ASSERT_EQ(own.AddTrade(Call("A1", kBook)), 0);
    ASSERT_EQ(clients.AddTrade(Call("C1", 32)), 0);
    own.SetMonitoring(true);
    clients.SetMonitoring(true);
    DeskRisk::InstallHedgeManager(0, &own);
    DeskRisk::InstallHedgeManager(1, &clients);
    Trade fill;
    fill.Account = 32;
    fill.Instrument = kStock;
    fill.Direction = Side_Buy;
    fill.MatchedQuantity = 100;
    fill.MatchedPrice = 100;
    AccountInstrumentHedge* out = nullptr;
    int mark = TestLog::Mark();
    EXPECT_FALSE(own.OnTrade(fill, out));
    EXPECT_TRUE(clients.OnTrade(fill, out));
    EXPECT_FALSE(TradingTest::Logged(mark, QStringLiteral("未找到对应的账户对冲")));

    fill.Account = 999;
    mark = TestLog::Mark();
    EXPECT_FALSE(own.OnTrade(fill, out));
    EXPECT_FALSE(clients.OnTrade(fill, out));
    EXPECT_EQ(TestLog::MessagesSince(mark).join('\n').count(QStringLiteral("未找到对应的账户对冲:999")), 1);
    DeskRisk::InstallHedgeManager(0, nullptr);
    DeskRisk::InstallHedgeManager(1, nullptr);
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
    Hold(kStock, 1000000);  // what the hedges sell, outside the line (as above)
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
