#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "LegTestSupport.h"
#include "RiskNotices.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/DeskRiskTables.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeLineOwners.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/PanelFlatOption.h"
#include "trading/TradingCombos.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/HedgeReview.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"

#include "support/TestLog.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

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
using TradingTest::kStarStock;
using TradingTest::kSzStock;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const int kToday = 20240306;
constexpr int32_t kBook = DeskTest::kAccount;  // the book account is the trade account

using hedgetest::HoldBackCancels;
using hedgetest::MakeTick;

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

// A line with neither a hedge instrument nor a price of its underlying, and a
// trade not valued: its exposure is unknown, and so are its units, never the
// units of an earlier exposure.
TEST(Revaluation, NoPriceLeavesNoStaleUnits)
{
    TradeAccount account(1);
    AccountInstrumentHedge line;
    line.TradeAcc = &account;
    line.DeltaUnits = 1234;  // from an earlier valuation
    line.UnvaluedTrades = 1;
    RevalueAccount(line, 100000, kNaN, kNaN, 1.0);
    EXPECT_TRUE(std::isnan(line.Exposure));
    EXPECT_TRUE(std::isnan(line.DeltaUnits)) << line.DeltaUnits;
    // Valued, but no price to count units in.
    line.UnvaluedTrades = 0;
    line.DeltaUnits = 1234;
    RevalueAccount(line, 100000, kNaN, kNaN, 1.0);
    EXPECT_DOUBLE_EQ(line.Exposure, 100000);
    EXPECT_TRUE(std::isnan(line.DeltaUnits)) << line.DeltaUnits;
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
    in.Underlying = c.hedgeRef ? kStock : c.instrument;
    in.HasHedgeRef = c.hedgeRef;
    in.HedgeInstrument = c.instrument;
    in.HedgeMultiplier = c.multiplier;
    in.OrderTick = MakeTick(c.instrument, c.last, c.last);
    in.HasTick = true;
    const int32_t q = HedgeOrderQuantity(in, c.percent);
    EXPECT_EQ(q, c.quantity);
    // The plan sizes what the order sends.
    EXPECT_EQ(PlanHedgeQuantity(in, c.percent), c.direction == Side_Buy ? c.orderQty : -c.orderQty);
    std::unique_ptr<Order> order = MakeHedgeOrder(c.instrument, in.OrderTick, q, -1.0, 7, -1, 255, 0);
    if (c.orderQty == 0) {
        EXPECT_EQ(order, nullptr);
        return;
    }
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Quantity, c.orderQty);
    EXPECT_EQ(order->Direction, c.direction);
    // Level "none": ask 1 for a buy, bid 1 for a sell, a step from the last
    // (a cent; IF's 0.2: 4,000 sells at 3,999.8).
    const double step = c.instrument == kFutures ? 0.2 : 0.01;
    EXPECT_DOUBLE_EQ(order->Price, c.direction == Side_Buy ? c.last + step : c.last - step);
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
        SizeCase{"futures_half_away_from_zero", 3 * 300 * 4000.0, true, 300, 4000, 50, kFutures, -2, 2, Side_Sell},
        // 科创板 buys go from 200 up, then by the share: 150 wanted is 200
        // (nearer than none), 100 wanted is none, 237 goes as it is.
        SizeCase{"star_buy_sized_to_200", -15000, false, 1, 100, 100, kStarStock, 150, 200, Side_Buy},
        SizeCase{"star_buy_of_100_none", -10000, false, 1, 100, 100, kStarStock, 100, 0, Side_Buy},
        SizeCase{"star_buy_by_the_share", -23700, false, 1, 100, 100, kStarStock, 237, 237, Side_Buy}));

// A stock line's cap on what it sends (no share its next look would take
// back) is counted in what the exchange takes, a share at 100. A 科创板 buy:
// 200 at least, then by the share; 200 goes where it leaves less exposure
// than it finds (from 150 short it leaves 50 long), none where it leaves as
// much or more (from 100 short, 100 long). A sell takes the rest the account
// holds (held; -1 not known) where no lot would: a 科创板 rest under 200 whole
// (from 90 long, 150 leaves 60 short: less; from 70 long, 80 short: more), an
// ordinary stock's odd rest with its lots (from 245 long, 250 leaves 5 short).
struct LotCapCase
{
    const char* name;
    INSTRUMENT instrument;
    double exposure;
    int32_t held;
    int32_t planned;  // signed, as PlanHedgeQuantity gives it
    bool cut;         // cut to what the account holds, told the user
};
void PrintTo(const LotCapCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineLotCap : public ::testing::TestWithParam<LotCapCase>
{
protected:
    TradingTest::Securities securities;
};

TEST_P(LineLotCap, TheLeastOrderGoesWhereItLeavesLess)
{
    const LotCapCase& c = GetParam();
    HedgeOrderInput in;
    in.Exposure = c.exposure;
    in.Underlying = c.instrument;
    in.OrderTick = MakeTick(c.instrument, 100, 100);
    in.HasTick = true;
    in.Sellable = c.held;
    AccountInstrumentHedge line;
    line.Exposure = c.exposure;
    in.Most = HedgeReview::MostUnits(line, 0.0, ExposurePerUnit(in), c.exposure < 0,
                                     HedgeLotUnits(in, c.exposure < 0 ? Side_Buy : Side_Sell));
    bool cut = false;
    EXPECT_EQ(PlanHedgeQuantity(in, 100, &cut), c.planned)
        << "exposure " << c.exposure << ", held " << c.held << ", most " << in.Most;
    EXPECT_EQ(cut, c.cut) << "exposure " << c.exposure << ", held " << c.held;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, LineLotCap,
    ::testing::Values(LotCapCase{"star_short_150_buys_200", kStarStock, -15000, -1, 200, false},
                      LotCapCase{"star_short_105_buys_200", kStarStock, -10500, -1, 200, false},
                      LotCapCase{"star_short_100_buys_none", kStarStock, -10000, -1, 0, false},
                      LotCapCase{"star_short_237_buys_by_the_share", kStarStock, -23700, -1, 237, false},
                      LotCapCase{"star_long_150_sells_200", kStarStock, 15000, -1, -200, false},
                      LotCapCase{"star_long_90_sells_none", kStarStock, 9000, -1, 0, false},
                      LotCapCase{"star_long_90_holding_150_sells_150", kStarStock, 9000, 150, -150, false},
                      LotCapCase{"star_long_120_holding_150_sells_150", kStarStock, 12000, 150, -150, false},
                      LotCapCase{"star_long_70_holding_150_sells_none", kStarStock, 7000, 150, 0, false},
                      LotCapCase{"star_long_200_holding_150_cut_to_150", kStarStock, 20000, 150, -150, true},
                      LotCapCase{"star_long_300_holding_250_cut_to_250", kStarStock, 30000, 250, -250, true},
                      LotCapCase{"long_245_holding_250_sells_250", kStock, 24500, 250, -250, false},
                      LotCapCase{"long_40_holding_50_sells_50", kStock, 4000, 50, -50, false},
                      LotCapCase{"long_20_holding_50_sells_none", kStock, 2000, 50, 0, false},
                      LotCapCase{"long_240_holding_1050_sells_lots", kStock, 24000, 1050, -200, false},
                      LotCapCase{"long_300_holding_250_cut_to_250", kStock, 30000, 250, -250, true}),
    [](const ::testing::TestParamInfo<LotCapCase>& info) { return std::string(info.param.name); });

// A futures hedge goes at a price on its product's step, rounded toward the
// side that still meets the quote: a buy up, a sell down. IF steps by 0.2:
// ask 4,010.01 is 20,050.05 steps, a buy goes at 20,051 x 0.2 = 4,010.2; bid
// 4,009.99 is 20,049.95 steps, a sell at 20,049 x 0.2 = 4,009.8. RB steps by
// 1: 3,500.5 buys at 3,501 and sells at 3,500. A stock keeps its cent.
struct HedgePriceCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t level;  // 255: the best of the side
    double bid, last, ask;
    uint8_t direction;
    double price;
};
void PrintTo(const HedgePriceCase& c, std::ostream* os)
{
    *os << c.name;
}

class HedgePrice : public ::testing::TestWithParam<HedgePriceCase>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(securities.AddRebar()); }
    TradingTest::Securities securities;
};

TEST_P(HedgePrice, AFuturesPriceGoesOnItsStepTowardTheQuote)
{
    const HedgePriceCase& c = GetParam();
    HedgeOrderInput in;
    in.Underlying = c.instrument;
    in.OrderTick.Instrument = c.instrument;
    in.OrderTick.Status = MS_Normal;
    in.OrderTick.Last = c.last;
    in.OrderTick.PreClose = c.last;
    in.OrderTick.BidPrice[0] = c.bid;
    in.OrderTick.AskPrice[0] = c.ask;
    in.OrderTick.AskVolume[0] = in.OrderTick.BidVolume[0] = 1000;
    in.HasTick = true;
    in.PriceLevel = c.level;
    const bool buy = c.direction == Side_Buy;
    std::unique_ptr<Order> order =
        MakeHedgeOrder(c.instrument, in.OrderTick, buy ? 100 : -100, -1.0, 7, -1, c.level, 0);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Direction, c.direction);
    EXPECT_DOUBLE_EQ(order->Price, c.price) << "bid " << c.bid << ", last " << c.last << ", ask " << c.ask;
    // What the plan checks (funds, crossing) is the price that goes.
    EXPECT_DOUBLE_EQ(PlannedHedgePrice(in, buy), c.price);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HedgePrice,
    ::testing::Values(
        HedgePriceCase{"if_buy_up", kFutures, 255, 4009.99, 4010, 4010.01, Side_Buy, 4010.2},
        HedgePriceCase{"if_sell_down", kFutures, 255, 4009.99, 4010, 4010.01, Side_Sell, 4009.8},
        HedgePriceCase{"if_buy_on_its_step", kFutures, 255, 4009.8, 4010, 4010.2, Side_Buy, 4010.2},
        HedgePriceCase{"if_sell_on_its_step", kFutures, 255, 4009.8, 4010, 4010.2, Side_Sell, 4009.8},
        // Level 10 (the last price), 4,010.05 = 20,050.25 steps.
        HedgePriceCase{"if_last_buy_up", kFutures, 10, 4009.8, 4010.05, 4010.2, Side_Buy, 4010.2},
        HedgePriceCase{"if_last_sell_down", kFutures, 10, 4009.8, 4010.05, 4010.2, Side_Sell, 4010.0},
        HedgePriceCase{"rebar_buy_up", TradingTest::kRebar, 255, 3500.5, 3500.5, 3500.5, Side_Buy, 3501},
        HedgePriceCase{"rebar_sell_down", TradingTest::kRebar, 255, 3500.5, 3500.5, 3500.5, Side_Sell, 3500},
        HedgePriceCase{"stock_keeps_its_cent", kStock, 255, 9.99, 10, 10.01, Side_Buy, 10.01}));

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
        // The exchange checks funds: the futures line carries the cases'
        // contracts at margin rate 1.0 (no rate entered), 100,000,000 in all.
        Fund futures;
        futures.Account = DeskTest::kAccount;
        futures.AccountType = AT_Futures;
        futures.Balance = futures.Available = 98000000;
        ASSERT_NE(desk.accounts.AddFundDelta(futures), nullptr);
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
        ASSERT_NO_FATAL_FAILURE(hedgetest::LoadPreviousCloses(quotes, closes));
    }
    void Hold(INSTRUMENT instrument, int32_t quantity, int32_t account = kBook, uint8_t slot = PS_Stock)
    {
        hedgetest::Hold(desk, instrument, quantity, account, slot);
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
        return hedgetest::Feed(desk, manager, MakeTick(instrument, last, preClose));
    }

    int End(int tradingDays) const { return calendar.After(kToday, tradingDays); }
    Trade_OTC Call(const std::string& no, int book, INSTRUMENT underlying = kStock)
    {
        return booktest::VanillaCall(no, book, End(120), 120 / 252.0, underlying);
    }
    // Lines revalued by one tick of the stock.
    std::vector<AccountInstrumentHedge*> Tick(HedgeManager_OTC& manager, double last, double preClose = 100)
    {
        return TickOf(manager, kStock, last, preClose);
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
    EXPECT_EQ(summary.TradeCount, 3);  // T7, closed out in full, left out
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
        // The live line's limits, the settings in their shortest form; the
        // band of +-0.1 of the notional in the percent its labels name.
        EXPECT_EQ(dialog.Field("maxHedges")->text(), "3");
        EXPECT_EQ(dialog.Field("interval")->text(), "5000");
        EXPECT_EQ(dialog.Field("upper")->text(), "10");
        EXPECT_EQ(dialog.Field("lower")->text(), "-10");
        EXPECT_EQ(dialog.Field("volQuantile")->text(), "100");
        EXPECT_EQ(dialog.Field("moveRatio")->text(), "10");
        EXPECT_EQ(dialog.LevelBox()->currentText(), "-");
        dialog.show();
        EXPECT_FALSE(dialog.HedgeGroup()->isVisible());  // not an account-value book

        dialog.AutoHedgeBox()->setChecked(true);
        dialog.Field("upper")->setText("25");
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
    // Book kBook valued by its account (mode 1), holding 1,000 of 600000
    // (previous close 98).
    void ValueBookHolding1000At98()
    {
        QSqlQuery q(GetDatabase()->Connection());
        q.prepare("insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) "
                  "values (?, '复制', 'value', ?, '正常', '账户市值')");
        q.addBindValue(kBook);
        q.addBindValue(kBook);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        PreviousCloses({{"600000.SH", 98}});
        Hold(kStock, 1000);
    }
    // Band triggers only unless a case says otherwise. Null without the line.
    AccountInstrumentHedge* Arm(HedgeManager_OTC& manager, INSTRUMENT underlying = kStock)
    {
        desk.UseRealDispatch();
        DispatchTargets::SetHedgeManager(0, &manager);
        manager.SetMonitoring(true);
        AccountInstrumentHedge* line = manager.Find(kBook, underlying);
        if (line)
            hedgetest::AutoHedgeOnTheBand(manager, *line);
        return line;
    }
    // Capped at delta 0.5, 100 % of what is outside the band hedged at once.
    static void HalfDeltaAllAtOnce(HedgeManager_OTC& manager, AccountInstrumentHedge& line)
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line.DeltaCap = 0.5;
        line.UpperRatio = 100;
    }
    // A call on the future IF2106 itself (multiplier 300) bought on `notional`
    // at 4,000 (close 3,960), its line armed and hedging half its delta at once.
    AccountInstrumentHedge* ArmFuturesCall(HedgeManager_OTC& manager, double notional)
    {
        desk.ticks->Update(MakeTick(kFutures, 4000, 3960));
        EXPECT_EQ(manager.AddTrade(CallOn("F1", kFutures, 4000, notional)), 0);
        AccountInstrumentHedge* line = Arm(manager, kFutures);
        if (line)
            HalfDeltaAllAtOnce(manager, *line);
        return line;
    }
    // ArmFuturesCall on 12,000,000 (exposure 6,000,000: a sell of 5 at the
    // bid, 3,999.8) beside the trader's own order to open in the future, placed.
    // Run under ASSERT_NO_FATAL_FAILURE.
    void ArmBesideAManualOrder(HedgeManager_OTC& manager, AccountInstrumentHedge*& line, Order& manual,
                               uint8_t side, double price, int32_t quantity)
    {
        line = ArmFuturesCall(manager, 12000000);
        ASSERT_NE(line, nullptr);
        manual = DeskTest::MakeOrder(kFutures, side, OF_Open, price, quantity);
        MockSubmitOrder(manual);
        ASSERT_EQ(desk.StoredOrder(manual.OrderId).Status, OS_Reported);
    }
    void CloseCappedAt(int32_t held);
    // The book's lines of 600000 and 000001 hedged through one instrument by
    // the case's links, each armed on the band and hedging half its delta at once.
    void LinkBothLinesThrough(HedgeManager_OTC& manager, HedgeLink (&links)[2], INSTRUMENT hedge, double multiplier)
    {
        const INSTRUMENT underlyings[2] = {kStock, kSzStock};
        for (int i = 0; i < 2; ++i) {
            links[i].Underlying = underlyings[i];
            links[i].Hedge = hedge;
            links[i].Multiplier = multiplier;
            AccountInstrumentHedge* line = manager.Find(kBook, underlyings[i]);
            ASSERT_NE(line, nullptr);
            hedgetest::AutoHedgeOnTheBand(manager, *line);
            HalfDeltaAllAtOnce(manager, *line);
            std::lock_guard<std::mutex> guard(manager.Lock());
            SetHedgeLink(*line, &links[i]);
        }
    }
};

TEST_P(HedgeRoad, BandTriggerSendsAnOrderThatBooksItsFill)
{
    HEDGE_DB_SETUP(db);
    Hold(kStock, 10000);  // enough to sell: a stock account never sells short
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
    EXPECT_EQ(line->Position, 10000 - sent.Quantity);
    EXPECT_EQ(line->TradedQuantity, -sent.Quantity);
    EXPECT_DOUBLE_EQ(line->SellAmount, sent.Quantity * 99.99);
    EXPECT_DOUBLE_EQ(line->CashFlow, sent.Quantity * 99.99);
}

TEST_P(HedgeRoad, TriggersAndTheirThresholds)
{
    HEDGE_DB_SETUP(db);
    Hold(kStock, 10000);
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
    // Filled: no working order holds the band back below.
    Order first = desk.submitted[0];
    MockOrderSuccess(first);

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
    Hold(kStock, 10000);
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
// by underlying (mode 0). The call (sold where the hedge buys stock or an ETF,
// which the account could not sell short; bought where it sells the future)
// is capped at delta 0.5 and hedged in full (100 %) once it leaves the band.
struct HedgedCase
{
    const char* name;
    INSTRUMENT underlying, hedge;  // hedge 0: the underlying itself
    double multiplier;             // of the hedge instrument
    double underlyingLast, underlyingClose, hedgeLast, hedgeClose;
    double initialPrice, notional;
    int callDirection;             // 1 bought, -1 sold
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
    // 600000 at 100 (close 98), 1,000 held; call sold on 1,000,000 at 100:
    // 10,000 shares, delta cash -0.5 x 10,000 x 100 = -500,000.
    // Exposure 100,000 - 500,000 = -400,000 = -4,000 shares; P&L 1,000 x 2.
    // Buy 4,000 at ask 100.01: 5,000 shares, cash -400,040; exposure
    // 500,000 - 500,000 = 0; P&L 2,000 - 4,000 x 0.01 = 1,960.
    {"underlying", kStock, 0, 1, 100, 98, 0, 0, 100, 1000000, -1, 1000, 0,
     -400000, -4000, 100000, 2000, Side_Buy, 4000, 100.01,
     0, 0, 500000, 1960},
    // 000001 at 100 (close 98), 1,000 held, through the ETF 510050 at 3.0
    // (close 2.9, multiplier 1), 2,000 held. Same call sold: delta cash -500,000.
    // Market value 100,000 + 6,000; exposure -394,000 = -131,333.3 ETF units;
    // P&L 1,000 x 2 + 2,000 x 0.1 = 2,200.
    // Buy 131,333 ETF, in lots 131,300, at 3.01: ETF 133,300, cash -395,213;
    // market value 100,000 + 399,900; exposure -100 (-33.3 units, inside the
    // band); P&L 2,200 - 131,300 x 0.01 = 887.
    {"ETF", kSzStock, kEtf, 1, 100, 98, 3.0, 2.9, 100, 1000000, -1, 1000, 2000,
     -394000, -394000 / 3.0, 106000, 2200, Side_Buy, 131300, 3.01,
     -100, -100 / 3.0, 499900, 887},
    // 000300 at 4,000 through IF2106 at 4,010 (multiplier 300), nothing held.
    // Call on 12,000,000 at 4,000: 3,000 units, delta cash 0.5 x 3,000 x 4,000
    // = 6,000,000 = 6,000,000 / (4,010 x 300) = 4.99 contracts.
    // Sell 5 at the bid, a step (0.2) below: 4,009.8; cash 5 x 4,009.8 x 300
    // = 6,014,700; market value -5 x 4,010 x 300 = -6,015,000; exposure
    // -15,000 (-0.0125 contracts, inside the band); P&L -6,015,000 +
    // 6,014,700 = -300.
    {"index future", kIndex, kFutures, 300, 4000, 3950, 4010, 3960, 4000, 12000000, 1, 0, 0,
     6000000, 6000000 / 1203000.0, 0, 0, Side_Sell, 5, 4009.8,
     -15000, -15000 / 1203000.0, -6015000, -300},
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
        Trade_OTC call = CallOn("H" + std::to_string(++n), c.underlying, c.initialPrice, c.notional);
        call.direction = c.callDirection;
        ASSERT_EQ(manager.AddTrade(call), 0);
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
            line->LowerRatio = 100;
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
    ValueBookHolding1000At98();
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
    // 5 x 4,009.8 x 300 = 6,014,700 sold (the bid, a step below 4,010), on
    // the 000300 line only.
    EXPECT_DOUBLE_EQ(index->SellAmount, 6014700);
    EXPECT_DOUBLE_EQ(stock->SellAmount, 0);
    TickOf(manager, kIndex, 4000, 3950);
    // Account 100,000 - 5 x 4,010 x 300 = -5,915,000; exposure 85,000
    // (0.07 contracts, inside the band); P&L -5,915,000 - 98,000 + 6,014,700
    // = 1,700.
    EXPECT_DOUBLE_EQ(index->MarketValue, -5915000);
    EXPECT_DOUBLE_EQ(index->Exposure, 85000);
    EXPECT_DOUBLE_EQ(index->DeltaUnits, 85000 / 1203000.0);
    EXPECT_NEAR(index->HedgePL, 1700, 1e-6);
    EXPECT_EQ(desk.submitted.size(), filled);
}

// An account-value line's base is what the book held when the day began, at
// the previous prices: 1,000 600000.SH at 98; 10 units of a repo lent today
// (a reverse repo opens its position) and 500 of an ETF bought today come
// off it, whatever their previous price; held since before, the repo counts
// at its face (10 x 100) and the ETF, without a previous close, makes the
// base unknown, never nothing.
TEST_P(HedgeRoad, AnAccountValueBaseIsWhatTheBookHeldWhenTheDayBegan)
{
    HEDGE_DB_SETUP(db);
    ValueBookHolding1000At98();
    Hold(TradingTest::kRepo, 10);
    Hold(kEtf, 500);
    const TradeAccount* account = desk.accounts.LocalAccounts().Find(kBook);
    ASSERT_NE(account, nullptr);
    Trade lent;
    lent.Instrument = TradingTest::kRepo;
    lent.Direction = Side_ReverseRepo;
    lent.MatchedQuantity = 10;
    Trade bought;
    bought.Instrument = kEtf;
    bought.Direction = Side_Buy;
    bought.MatchedQuantity = 500;
    const struct
    {
        const char* name;
        std::vector<Trade> fills;
        double base;
    } cases[] = {
        {"both_today", {lent, bought}, 98000.0},
        {"repo_held_since_before", {bought}, 98000.0 + 1000.0},
        {"etf_held_since_before", {lent}, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<INSTRUMENT, int64_t> day;
        for (const Trade& fill : c.fills)
            day[fill.Instrument] += NetMoveOf(fill);
        const double base = StartOfDayValue(*account, day);
        if (std::isnan(c.base))
            EXPECT_TRUE(std::isnan(base)) << base;
        else
            EXPECT_DOUBLE_EQ(base, c.base);
    }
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
    Trade_OTC sold = Call("A1", kBook);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->LowerRatio = 100;
        line->DeltaCap = 0.5;
    }
    Tick(manager, 100);
    // 1,000 x 100 - 0.5 x 10,000 x 100: buy 4,000.
    EXPECT_DOUBLE_EQ(line->Exposure, -400000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order order = desk.submitted[0];

    // The fill arrives from the end of an evaluation, which still runs then.
    g_evaluating = &manager;
    g_fillAtEnd = &order;
    const DeskRisk::EvaluationRouter windows = DeskRisk::SetEvaluationRouter([](HedgeManager_OTC* ended) {
        g_runningAtFill = ended == g_evaluating && g_evaluating->IsRunning();
        MockOrderSuccess(*g_fillAtEnd);
    });
    manager.StartEvaluation();
    manager.WaitForEvaluation();
    DeskRisk::SetEvaluationRouter(windows);
    EXPECT_TRUE(g_runningAtFill);
    EXPECT_EQ(line->Position, 5000);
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
    EXPECT_EQ(line->Position, 5100);
    // 5,100 x 100 - 500,000; cash -4,000 x 100.01 - 10,000.
    EXPECT_DOUBLE_EQ(line->Exposure, 10000);
    EXPECT_DOUBLE_EQ(line->CashFlow, -4000 * 100.01 - 10000);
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
    manager.SumTotals();
    EXPECT_EQ(manager.FindAccount(kBook)->Summary.UnknownValueLines, 1) << "not priced before its first tick";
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
    EXPECT_EQ(manager.FindAccount(kBook)->Summary.UnknownValueLines, 0) << "priced, though its exposure is not known";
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
    // A user with no hedge line for the account fills without an error.
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(line, &level, &message)) {
            EXPECT_NE(level, QChar('E')) << message.toStdString();
        }
    }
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
    // A fill of the book in a contract it has no line for: a notice, said
    // once for the book and contract however often it comes, never an error.
    ForgetPostedOnceForTests();
    const int noLine = TestLog::Mark();
    const size_t posted = SysInfoLog::Count();
    trade.Account = kBook;
    trade.Instrument = kIndex;
    EXPECT_FALSE(manager.OnTrade(trade, out));
    trade.TradeNo = 2;
    EXPECT_FALSE(manager.OnTrade(trade, out));
    EXPECT_EQ(SysInfoLog::Count(), posted + 1) << "said once";
    const QStringList said = TestLog::LinesSince(noLine);
    EXPECT_EQ(said.join('\n').count(QStringLiteral("未找到对应的账户标的")), 1) << said.join('\n').toStdString();
    for (const QString& logged : said) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(logged, &level, &message) && message.contains(QStringLiteral("账户标的"))) {
            EXPECT_EQ(level, QChar('W')) << message.toStdString();
        }
    }
    trade.TradeNo = 0;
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


// 重新加载 keeps the day. Book 10001 holds 100,000 of 600000 (close 9.8); H1
// is a call on 1,000,000 at 10 (100,000 units), capped at 0.5: delta cash
// 500,000, exposure 1,000,000 + 500,000 = 1,500,000 (ratio 1.5): 10 % sold,
// 15,000 at 9.99, filled; the next tick sells 10 % of 850,000 + 500,000,
// 13,500, left working (-13,500 x 9.99 = -134,865). Before and after the
// reload: traded -15,000 for 149,850, working -134,865, P&L 85,000 x 10 +
// 149,850 - 100,000 x 9.8 = 19,850 (not 85,000 x 0.2 from the close on
// today's holding). Book 10002 (by account value) holds 1,000 and buys 500 at
// 10 by hand: P&L 15,000 - 9,800 - 5,000 = 200 either side of the reload.
// The working sell fills after the reload on its line, and a second reload
// counts every fill once.
TEST_P(HedgeManagerTest, ReloadKeepsTheDay)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    HedgeManager_OTC manager("src", 0);
    DispatchTargets::SetHedgeManager(0, &manager);
    hedgetest::BookDay day;
    ASSERT_NO_FATAL_FAILURE(hedgetest::TradeBookDay(desk, manager, day));
    AccountInstrumentHedge* line = day.line;
    const Order second = day.workingSell;
    const PackedDateTime lastHedge = day.lastHedge;
    hedgetest::ExpectTheBookDay(manager, "before the reload");

    manager.SetMonitoring(false);
    manager.Reset();
    manager.Load();
    line = manager.Find(10001, kStock);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    hedgetest::ExpectTheBookDay(manager, "after the reload");
    // The line keeps its options, its count and its last hedge time; the
    // next tick at the same prices sees the same exposure, and the working
    // sell on its side holds back any more.
    AccountInstrumentHedge* unset = manager.Find(10002, kStock);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        EXPECT_EQ(line->AutoHedge, 1);
        EXPECT_EQ(line->MinInterval, 0);
        EXPECT_DOUBLE_EQ(line->VolQuantile, 0);
        EXPECT_DOUBLE_EQ(line->DeltaCap, 0.5);
        EXPECT_EQ(line->HedgeCount, 2);
        EXPECT_EQ(line->LastHedgeTime.GetMsOfDay(), lastHedge.GetMsOfDay());
        EXPECT_EQ(unset->AutoHedge, 0) << "a line no one set keeps the defaults";
    }
    const size_t sent = desk.submitted.size();
    manager.SetMonitoring(true);
    TickOf(manager, kStock, 10, 9.8);
    EXPECT_NEAR(line->Exposure, 1350000, 1e-6);
    EXPECT_NEAR(line->HedgePL, 19850, 1e-6);
    EXPECT_EQ(desk.submitted.size(), sent);

    // The working sell fills on its line; reloaded again, each fill counts once.
    Order rest = second;
    MockOrderSuccess(rest);
    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        EXPECT_EQ(line->Position, 71500);
        EXPECT_EQ(line->TradedQuantity, -28500);
        EXPECT_NEAR(line->CashFlow, 28500 * 9.99, 1e-6);
        EXPECT_EQ(line->WorkingCount.load(), 0);
        EXPECT_NEAR(line->WorkingAmountShown, 0, 1e-6);
        manager.SetMonitoring(false);
        manager.Reset();
        manager.Load();
        line = manager.Find(10001, kStock);
        ASSERT_NE(line, nullptr);
    }
    DispatchTargets::SetHedgeManager(0, nullptr);
}

// --- A desk that can be left running ---------------------------------------------------------

// A hedge that works is part of the line's hedge. A call sold on 1,000,000 at
// 100, capped at delta 0.5: delta cash -0.5 x 10,000 x 100 = -500,000, ratio
// -0.5, so 100 % is bought: 5,000 at ask 100.01. While it works the next tick
// sees -500,000 + 5,000 x 100 = 0 net and sends nothing. 2,000 of it fill:
// position 2,000 (-300,000 with the call), 3,000 still working (+300,000):
// nothing. A second call sold doubles the delta: exposure 200,000 - 1,000,000
// = -800,000, net of the 3,000 working -500,000 (ratio -0.25 of 2,000,000):
// a buy, on the working order's side, so nothing until it is done; then the
// position decides: 5,000 bought, -500,000, so a buy of 5,000. The account's
// cash carries both buys.
TEST_P(HedgeRoad, NextOrderOnTheSameSideWaitsForTheWorkingOne)
{
    HEDGE_DB_SETUP(db);
    Fund cash;
    cash.Account = kBook;
    cash.AccountType = AT_Stock;
    cash.Balance = cash.Available = 1000000;
    ASSERT_NE(desk.accounts.AddFundDelta(cash), nullptr);
    HedgeManager_OTC manager("src", 0, false);
    Trade_OTC sold = Call("N1", kBook);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->LowerRatio = 100;
        line->DeltaCap = 0.5;
    }
    Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -500000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order first = desk.submitted[0];
    EXPECT_EQ(first.Direction, Side_Buy);
    EXPECT_EQ(first.Quantity, 5000);
    EXPECT_DOUBLE_EQ(first.Price, 100.01);

    Tick(manager, 100);
    EXPECT_EQ(desk.submitted.size(), 1u) << "the working buy covers the exposure";
    EXPECT_EQ(line->HedgeCount, 1);

    // 2,000 fill, as a counter reports a part fill.
    Trade part;
    first.ToTrade(part);
    part.TradeNo = 9001;
    part.MatchedQuantity = 2000;
    part.MatchedPrice = 100.01;
    ASSERT_TRUE(OTCClient::HandleTrade(part));
    Order partly = first;
    partly.Status = OS_PartFilled;
    partly.Unfilled = 3000;
    OTCClient::HandleOrder(partly);
    EXPECT_EQ(line->Position, 2000);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -300000);
    EXPECT_EQ(desk.submitted.size(), 1u) << "the 3,000 working still cover it";

    Trade_OTC again = Call("N2", kBook);
    again.direction = -1;
    ASSERT_EQ(manager.AddTrade(again), 0);
    Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -800000);
    EXPECT_EQ(desk.submitted.size(), 1u) << "one order works at a time: the next buy waits for it";
    EXPECT_EQ(line->HedgeCount, 1);

    // The first order's other 3,000 fill: position 5,000, -500,000 with both
    // calls, nothing working: the line buys 5,000 from its position.
    Trade rest;
    first.ToTrade(rest);
    rest.TradeNo = 9002;
    rest.MatchedQuantity = 3000;
    rest.MatchedPrice = 100.01;
    ASSERT_TRUE(OTCClient::HandleTrade(rest));
    Order filled = first;
    filled.Status = OS_Filled;
    filled.Unfilled = 0;
    OTCClient::HandleOrder(filled);
    EXPECT_EQ(line->Position, 5000);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    EXPECT_NEAR(line->WorkingAmount, 0, 1e-6);
    Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -500000);
    ASSERT_EQ(desk.submitted.size(), 2u);
    EXPECT_EQ(desk.submitted[1].Direction, Side_Buy);
    EXPECT_EQ(desk.submitted[1].Quantity, 5000);
    EXPECT_EQ(line->HedgeCount, 2);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_NEAR(line->WorkingAmount, 5000 * 100.01, 1e-6);
}

// A line at its count limit says so once, as a warning and a notice, while
// its automatic hedge is on, and nothing at all once it is off.
TEST_P(HedgeRoad, LimitIsSaidOnceAndNotAfterAutoHedgeIsOff)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->MaxHedges = 0;
    }
    auto limitLines = [](int mark) {
        QStringList found;
        for (const QString& text : TestLog::LinesSince(mark)) {
            QChar level;
            QString message;
            if (TestLog::ParseLine(text, &level, &message) && message.contains(QStringLiteral("CheckTradeWorking")))
                found << QString(level) + message;
        }
        return found;
    };
    int mark = TestLog::Mark();
    size_t before = SysInfoLog::Count();
    for (int i = 0; i < 3; ++i)
        Tick(manager, 100);
    EXPECT_EQ(limitLines(mark), QStringList{QStringLiteral("WFailed in CheckTradeWorking: Trade:0>0; Working:0>400;")});
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH自动对冲次数已达上限（对冲0次，上限0），不再自动下单")});
    EXPECT_TRUE(desk.submitted.empty());

    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 0;
    }
    mark = TestLog::Mark();
    before = SysInfoLog::Count();
    for (int i = 0; i < 3; ++i)
        Tick(manager, 100);
    EXPECT_TRUE(limitLines(mark).isEmpty());
    EXPECT_TRUE(RiskNotices(before).isEmpty());
}

// The issue's 600000 line: a stock account holding 700 never sells 5,700.
// A call bought capped at 0.5: delta cash 500,000; exposure 700 x 100 +
// 500,000 = 570,000 (ratio 0.57): 100 % is 5,700 shares, cut to the 700
// available, said once. Filled, the account holds 0 and the line shows the
// rest, 500,000; the next ticks find nothing to sell: no order, no hedge
// counted, no word more. A flat by hand says why it sends nothing.
TEST_P(HedgeRoad, SellIsCutToWhatTheAccountHolds)
{
    HEDGE_DB_SETUP(db);
    Hold(kStock, 700);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperRatio = 100;
        line->DeltaCap = 0.5;
    }
    const size_t before = SysInfoLog::Count();
    Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, 570000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 700);
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH可用数量为700，对冲卖出由5700减为700，其余敞口未对冲")});

    MockOrderSuccess(sell);
    const size_t filled = desk.submitted.size();
    EXPECT_EQ(line->Position, 0);
    EXPECT_DOUBLE_EQ(line->Exposure, 500000);
    const Position1 held = desk.PositionOf(kStock, PS_Stock);
    EXPECT_EQ(held.Total, 0);
    EXPECT_EQ(held.Available, 0);
    Tick(manager, 100);
    Tick(manager, 100);
    EXPECT_EQ(desk.submitted.size(), filled);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(RiskNotices(before).size(), 1);

    AccountInstrumentHedge copy;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    EXPECT_FALSE(SendHedgeOrder(copy, 100));
    EXPECT_EQ(desk.submitted.size(), filled);
    EXPECT_EQ(RiskNotices(before).last(),
              QStringLiteral("账户10001的600000.SH无可用数量，不能卖空，对冲卖出5000未发出"));
}

// Lines whose account holds less than a lot of what they sell, each a sold
// call capped at 0.5 on a share at 100 beside the shares held. 688001: 150
// held, 12,000 sold: 15,000 - 6,000 = 9,000, 90 shares; the whole 150 goes
// (leaving -6,000), where 200 is more than is held and no less is taken.
// 600000: 250 held, 1,000 sold: 24,500, 245 shares; the whole 250 goes
// (leaving -500), where 200 would leave an odd 50 no later look sells. Each
// goes as it is, with no word of a cut.
TEST_P(HedgeRoad, ASellTakesTheRestTheAccountHolds)
{
    HEDGE_DB_SETUP(db);
    struct Rest
    {
        const char* no;
        INSTRUMENT underlying;
        int32_t held;
        double soldNotional;
        double exposure;
    } const rests[] = {{"K1", kStarStock, 150, 12000, 9000}, {"A1", kStock, 250, 1000, 24500}};
    HedgeManager_OTC manager("src", 0, false);
    for (const Rest& r : rests) {
        Hold(r.underlying, r.held);
        desk.ticks->Update(MakeTick(r.underlying, 100, 100));
        Trade_OTC sold = CallOn(r.no, r.underlying, 100, r.soldNotional);
        sold.direction = -1;
        ASSERT_EQ(manager.AddTrade(sold), 0);
    }
    const size_t before = SysInfoLog::Count();
    for (const Rest& r : rests) {
        AccountInstrumentHedge* line = Arm(manager, r.underlying);
        ASSERT_NE(line, nullptr);
        HalfDeltaAllAtOnce(manager, *line);
        const size_t sent = desk.submitted.size();
        TickOf(manager, r.underlying, 100, 100);
        EXPECT_DOUBLE_EQ(line->Exposure, r.exposure);
        ASSERT_EQ(desk.submitted.size(), sent + 1) << r.no;
        EXPECT_EQ(desk.submitted.back().Direction, Side_Sell) << r.no;
        EXPECT_EQ(desk.submitted.back().Quantity, r.held) << r.no;
    }
    EXPECT_EQ(RiskNotices(before), QStringList());
}

// A sold call capped at 0.5: delta cash -500,000 and nothing held, ratio
// -0.5 below the band. 1 % of it is 5,000 = 50 shares at 100, no whole lot:
// no order and no hedge counted, said once over three ticks. At 100 % the
// line buys 5,000.
TEST_P(HedgeRoad, ADecisionOfLessThanALotSendsNothingAndSaysSoOnce)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    Trade_OTC sold = Call("S1", kBook);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->LowerRatio = 1;
        line->DeltaCap = 0.5;
    }
    const size_t before = SysInfoLog::Count();
    for (int i = 0; i < 3; ++i)
        Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -500000);
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_EQ(line->HedgeCount, 0);
    EXPECT_EQ(RiskNotices(before), QStringList{QStringLiteral("账户10001的600000.SH对冲量为零，无需交易")});

    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->LowerRatio = 100;
    }
    Tick(manager, 100);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Direction, Side_Buy);
    EXPECT_EQ(desk.submitted[0].Quantity, 5000);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(RiskNotices(before).size(), 1);
}

// Two lines of one book hedged through IF2106 (multiplier 300, at 4,000).
// The book's 2 IF long go to the line that linked it first (600000); the
// 000001 line holds only what its own orders fill.
// 600000: call on 2,400,000 at 100 capped at 0.5: 1,200,000, plus 2 x 4,000 x
// 300 = 2,400,000: exposure 3,600,000 (no automatic hedge).
// 000001: call on 12,000,000 at 100: 6,000,000 = 5 IF, sold at the bid, a
// step (0.2) below: 3,999.8, 5 x 3,999.8 x 300 = 5,999,700 in cash.
// Book 9,600,000, not 12,000,000 with the IF counted twice. The fill goes to
// the 000001 line (exposure 0), 600000 keeps 3,600,000, and the book's
// market value 2,400,000 - 6,000,000 = -3,600,000 is the account's -3 IF once.
// A buy of 100 600000 by hand goes to 600000: shares and contracts are no
// one quantity, so the book shows none.
TEST_P(HedgeRoad, TwoLinesThroughOneInstrumentShareNothing)
{
    HEDGE_DB_SETUP(db);
    Hold(kFutures, 2, kBook, PS_LongSpeculation);
    desk.ticks->Update(MakeTick(kStock, 100, 100));
    desk.ticks->Update(MakeTick(kSzStock, 100, 100));
    desk.ticks->Update(MakeTick(kFutures, 4000, 4000));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("P1", kStock, 100, 2400000)), 0);
    ASSERT_EQ(manager.AddTrade(CallOn("P2", kSzStock, 100, 12000000)), 0);
    AccountInstrumentHedge* first = Arm(manager);
    AccountInstrumentHedge* second = manager.Find(kBook, kSzStock);
    ASSERT_NE(second, nullptr);
    HedgeLink ofFirst, ofSecond;
    ofFirst.Underlying = kStock;
    ofSecond.Underlying = kSzStock;
    for (HedgeLink* link : {&ofFirst, &ofSecond}) {
        link->Hedge = kFutures;
        link->Multiplier = 300;
    }
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        first->AutoHedge = 0;
        first->DeltaCap = 0.5;
        SetHedgeLink(*first, &ofFirst);
        second->AutoHedge = 1;
        second->MinInterval = 0;
        second->VolQuantile = 0;
        second->UpperRatio = 100;
        second->DeltaCap = 0.5;
        SetHedgeLink(*second, &ofSecond);
    }
    TickOf(manager, kStock, 100, 100);
    TickOf(manager, kSzStock, 100, 100);
    EXPECT_DOUBLE_EQ(first->Exposure, 3600000);
    EXPECT_DOUBLE_EQ(second->Exposure, 6000000);
    HedgeSummary book;
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_DOUBLE_EQ(book.Exposure, 9600000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Instrument, kFutures);
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 5);
    EXPECT_EQ(second->WorkingCount.load(), 1);
    EXPECT_EQ(first->WorkingCount.load(), 0);

    MockOrderSuccess(sell);
    EXPECT_DOUBLE_EQ(second->Exposure, 0);
    EXPECT_EQ(second->TradedQuantity, -5);
    EXPECT_DOUBLE_EQ(first->Exposure, 3600000);
    EXPECT_EQ(first->TradedQuantity, 0);
    EXPECT_EQ(second->WorkingCount.load(), 0);
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_DOUBLE_EQ(book.Exposure, 3600000);
    EXPECT_DOUBLE_EQ(book.MarketValue, -3600000);

    Order manual = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 100, 100);
    MockSubmitOrder(manual);
    MockOrderSuccess(manual);
    EXPECT_EQ(first->TradedQuantity, 100);
    EXPECT_EQ(first->Position, 100);
    EXPECT_EQ(second->TradedQuantity, -5);
    // Of them, the lines' own hedge fills: the trader's 100 is no hedge of 600000's.
    EXPECT_EQ(first->HedgeTradedQuantity, 0);
    EXPECT_DOUBLE_EQ(first->HedgeCashFlow, 0);
    EXPECT_EQ(second->HedgeTradedQuantity, -5);
    EXPECT_EQ(second->HedgeTradedInstrument, kFutures);
    EXPECT_EQ(first->HedgeTradedInstrument, 0);
    EXPECT_DOUBLE_EQ(second->HedgeCashFlow, 5999700);
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    std::unique_ptr<ITableWidget> books(DeskRisk::CreateBookTable());
    InsertTableRow(books.get(), 0, Qt::AlignRight);
    DeskRisk::FillBookRow(books.get(), 0, book);
    EXPECT_EQ(books->item(0, 11)->text(), QStringLiteral("-"));
    std::unique_ptr<ITableWidget> lines(DeskRisk::CreateUnderlierTable());
    InsertTableRow(lines.get(), 0, Qt::AlignRight);
    InsertTableRow(lines.get(), 1, Qt::AlignRight);
    AccountInstrumentHedge copy;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    DeskRisk::FillUnderlierRow(lines.get(), 0, copy);
    ASSERT_TRUE(manager.CopyLine(kBook, kSzStock, copy));
    DeskRisk::FillUnderlierRow(lines.get(), 1, copy);
    EXPECT_EQ(lines->item(0, 25)->text(), QStringLiteral("100"));
    EXPECT_EQ(lines->item(1, 25)->text(), QStringLiteral("-5"));
    EXPECT_EQ(lines->item(0, 25)->toolTip(), QStringLiteral("对冲成交量：0\n账户成交量：100"));
    EXPECT_EQ(lines->item(1, 25)->toolTip(), QStringLiteral("对冲成交量：-5\n账户成交量：-5"));
}

// An OTC call on the future IF2106 itself (multiplier 300, at 4,000, close
// 3,960): 12,000,000 at 4,000 is 3,000 units, delta capped at 0.5: 0.5 x
// 3,000 x 4,000 = 6,000,000 = 5 contracts, sold at the bid, a step (0.2)
// below: 3,999.8. The line then holds -5 worth -5 x 4,000 x 300 =
// -6,000,000: exposure 0, and nothing more goes out. P&L -6,000,000 + 5 x
// 3,999.8 x 300 = -6,000,000 + 5,999,700 = -300.
TEST_P(HedgeRoad, FutureAsItsOwnUnderlying)
{
    HEDGE_DB_SETUP(db);
    PreviousCloses({{"IF2106.CFE", 3960}});
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmFuturesCall(manager, 12000000);
    ASSERT_NE(line, nullptr);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        ASSERT_EQ(line->HedgeRef, nullptr);
    }
    TickOf(manager, kFutures, 4000, 3960);
    EXPECT_DOUBLE_EQ(line->Exposure, 6000000);
    EXPECT_DOUBLE_EQ(line->DeltaUnits, 5);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Instrument, kFutures);
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 5);
    EXPECT_DOUBLE_EQ(sell.Price, 3999.8);

    MockOrderSuccess(sell);
    const size_t filled = desk.submitted.size();
    EXPECT_EQ(line->Position, -5);
    EXPECT_DOUBLE_EQ(line->MarketValue, -6000000);
    EXPECT_DOUBLE_EQ(line->Exposure, 0);
    EXPECT_DOUBLE_EQ(line->DeltaUnits, 0);
    EXPECT_NEAR(line->HedgePL, -300, 1e-6);
    TickOf(manager, kFutures, 4000, 3960);
    EXPECT_DOUBLE_EQ(line->Exposure, 0);
    EXPECT_EQ(desk.submitted.size(), filled);
}

// The same line with 3,700,000 available in the futures fund: at 3,999.8
// (the bid, margin rate 1.0) a contract takes 3,999.8 x 300 = 1,199,940, so
// the funds carry 3 of the 5 (3,599,820). The sell is cut to 3 and said once;
// the working 3 leave the exposure at 2,400,000, still outside the band, but
// the 3,700,000 - 3,599,820 = 100,180 left carry no contract:
// the next ticks send nothing and say nothing more.
TEST_P(HedgeRoad, OpeningIsCutToWhatTheFundsCarry)
{
    HEDGE_DB_SETUP(db);
    Fund funds;
    funds.Account = kBook;
    funds.AccountType = AT_Futures;
    funds.Balance = funds.Available = 3700000 - desk.FundOf(AT_Futures).Available;
    ASSERT_NE(desk.accounts.AddFundDelta(funds), nullptr);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmFuturesCall(manager, 12000000);
    ASSERT_NE(line, nullptr);
    const size_t before = SysInfoLog::Count();
    TickOf(manager, kFutures, 4000, 3960);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 3);
    EXPECT_EQ(sell.Status, OS_Reported) << "the exchange takes what the funds carry";
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001可用资金3700000.00，对冲开仓由5减为3，其余敞口未对冲")});
    EXPECT_NEAR(desk.FundOf(AT_Futures).Available, 100180, 0.005);

    TickOf(manager, kFutures, 4000, 3960);
    TickOf(manager, kFutures, 4000, 3960);
    EXPECT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(RiskNotices(before).size(), 1);
    EXPECT_EQ(line->HedgeCount, 1);
}

// 000001 (at 100) hedged through the ETF 510050 (at 3.0), 1,000 and 2,000
// held, a call bought capped at 0.5 (delta cash 500,000): exposure 100,000 +
// 6,000 + 500,000 = 606,000. The ETF alone ticks, to 3.03: the line is
// revalued at once, with the stock's latest tick: 100,000 + 6,060 + 500,000 =
// 606,060 = 200,019.8 ETF units; delta quantity 10,000 x 100 / 3.03 x 0.5.
TEST_P(HedgeRoad, LineRevaluedOnItsHedgeInstrumentsTick)
{
    HEDGE_DB_SETUP(db);
    Hold(kSzStock, 1000);
    Hold(kEtf, 2000);
    desk.ticks->Update(MakeTick(kSzStock, 100, 98));
    desk.ticks->Update(MakeTick(kEtf, 3.0, 2.9));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("E1", kSzStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = manager.Find(kBook, kSzStock);
    ASSERT_NE(line, nullptr);
    HedgeLink link;
    link.Underlying = kSzStock;
    link.Hedge = kEtf;
    link.Multiplier = 1;
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.5;
        SetHedgeLink(*line, &link);
    }
    manager.SetMonitoring(true);
    TickOf(manager, kSzStock, 100, 98);
    EXPECT_DOUBLE_EQ(line->Exposure, 606000);

    std::vector<AccountInstrumentHedge*> changed = TickOf(manager, kEtf, 3.03, 2.9);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], line);
    EXPECT_NEAR(line->Exposure, 606060, 1e-6);
    EXPECT_NEAR(line->DeltaUnits, 606060 / 3.03, 1e-6);
    EXPECT_NEAR(line->DeltaQuantity, 10000 * 100 / 3.03 * 0.5, 1e-6);
    HedgeSummary book;
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_NEAR(book.Exposure, 606060, 1e-6);
}

// 1,000 held and a call capped at 0.5: exposure 100,000 + 500,000 = 600,000.
// Monitoring stopped, a buy of 100 at 100 fills: the line reads 610,000, and
// so do its book and the desk, with 100 bought for 10,000.
TEST_P(HedgeRoad, TotalsFollowAFillWithMonitoringOff)
{
    HEDGE_DB_SETUP(db);
    Hold(kStock, 1000);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 0;
        line->DeltaCap = 0.5;
    }
    Tick(manager, 100);
    HedgeSummary book;
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_DOUBLE_EQ(book.Exposure, 600000);

    manager.SetMonitoring(false);
    Order buy = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 100, 100);
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    EXPECT_DOUBLE_EQ(line->Exposure, 610000);
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_DOUBLE_EQ(book.Exposure, 610000);
    EXPECT_DOUBLE_EQ(book.MarketValue, 110000);
    EXPECT_DOUBLE_EQ(book.BuyAmount, 10000);
    EXPECT_DOUBLE_EQ(book.CashFlow, -10000);
    EXPECT_EQ(book.TradedQuantity, 100);
    const HedgeSummary totals = manager.DeskSummary();
    EXPECT_DOUBLE_EQ(totals.Exposure, 610000);
    EXPECT_EQ(totals.TradedQuantity, 100);
}

// Monitoring off, the row stands at 100, where its call was last valued: the
// capped delta of 0.5 on 10,000 units is 500,000 of delta cash beside 1,000
// shares held, exposure 600,000. The market moves to 105 unmonitored and a buy
// of 100 fills. The row keeps its price and values the 1,100 shares there:
// 110,000 + 500,000 = 610,000, 6,100 shares. Not the shares at 105 beside a
// delta valued at 100 (115,500 + 500,000 = 615,500, 5,861.9 shares at 105).
TEST_P(HedgeRoad, AFillWithMonitoringOffKeepsTheRowAtItsValuedPrice)
{
    HEDGE_DB_SETUP(db);
    Hold(kStock, 1000);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(Call("A1", kBook)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 0;
        line->DeltaCap = 0.5;
    }
    Tick(manager, 100);
    AccountInstrumentHedge copy;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    ASSERT_EQ(copy.HedgeRef, nullptr);
    ASSERT_DOUBLE_EQ(copy.Exposure, 600000);

    manager.SetMonitoring(false);
    desk.ticks->Update(MakeTick(kStock, 105, 100));
    Order buy = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 105, 100);
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    EXPECT_EQ(copy.Position, 1100);
    EXPECT_DOUBLE_EQ(copy.ValuedLast, 100);
    EXPECT_DOUBLE_EQ(copy.MarketValue, 110000);
    EXPECT_DOUBLE_EQ(copy.Exposure, 610000);
    EXPECT_DOUBLE_EQ(copy.DeltaUnits, 6100);
    HedgeSummary book;
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_DOUBLE_EQ(book.Exposure, 610000);

    // Monitored again, the next tick values all of it at 105.
    manager.SetMonitoring(true);
    Tick(manager, 105);
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    EXPECT_DOUBLE_EQ(copy.ValuedLast, 105);
    EXPECT_DOUBLE_EQ(copy.MarketValue, 115500);
}

// A book valued by its account (mode 1): 1,000 of 600000 held (close 98) at
// 100, value 100,000, P&L 100,000 - 98,000 = 2,000. A buy of 500 at 100
// fills: the account holds 150,000 and 50,000 was paid, so the P&L is still
// 2,000 once the fill is booked, never 100,000 - 98,000 - 50,000 = -48,000.
TEST_P(HedgeRoad, AccountValueLineFollowsTheStoreAtAFill)
{
    HEDGE_DB_SETUP(db);
    ValueBookHolding1000At98();
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("V1", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    ASSERT_EQ(line->Entry->Mode, EM_AccountValue);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 0;
    }
    Tick(manager, 100, 98);
    EXPECT_DOUBLE_EQ(line->MarketValue, 100000);
    EXPECT_DOUBLE_EQ(line->HedgePL, 2000);

    // What the desk panel is handed as the fill goes through, not only at the end.
    std::vector<double> shown;
    DispatchTargets::DeskHedgePanel().Install([&](AccountInstrumentHedge* handed) {
        if (handed == line)
            shown.push_back(handed->HedgePL);
    });
    Order buy = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 100, 500);
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    DispatchTargets::DeskHedgePanel().Clear();
    EXPECT_DOUBLE_EQ(line->BuyAmount, 50000);
    EXPECT_DOUBLE_EQ(line->MarketValue, 150000);
    EXPECT_DOUBLE_EQ(line->HedgePL, 2000);
    ASSERT_FALSE(shown.empty());
    for (double pl : shown)
        EXPECT_DOUBLE_EQ(pl, 2000);
    HedgeSummary book;
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_DOUBLE_EQ(book.MarketValue, 150000);
}

// The book of the case above, its row standing at 100 with monitoring off:
// the market moves to 105 and a buy of 500 at 105 fills. The account holds
// 1,500, valued at the row's 100: 150,000, and 52,500 was paid, so the P&L
// is 150,000 - 98,000 - 52,500 = -500 and the exposure moves by 50,000 (500
// shares more, at 100). Not the account at 105 (157,500, P&L 7,000, exposure
// up 57,500) beside a delta valued at 100.
TEST_P(HedgeRoad, AccountValueRowWithMonitoringOffStaysAtItsValuedPrices)
{
    HEDGE_DB_SETUP(db);
    ValueBookHolding1000At98();
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("V1", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    ASSERT_EQ(line->Entry->Mode, EM_AccountValue);
    ASSERT_EQ(line->HedgeRef, nullptr);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 0;
    }
    Tick(manager, 100, 98);
    AccountInstrumentHedge before;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, before));
    ASSERT_DOUBLE_EQ(before.MarketValue, 100000);
    ASSERT_DOUBLE_EQ(before.HedgePL, 2000);

    manager.SetMonitoring(false);
    desk.ticks->Update(MakeTick(kStock, 105, 98));
    Order buy = DeskTest::MakeOrder(kStock, Side_Buy, OF_Open, 105, 500);
    MockSubmitOrder(buy);
    MockOrderSuccess(buy);
    AccountInstrumentHedge after;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, after));
    EXPECT_DOUBLE_EQ(after.ValuedLast, 100);
    EXPECT_DOUBLE_EQ(after.BuyAmount, 52500);
    EXPECT_DOUBLE_EQ(after.MarketValue, 150000);
    EXPECT_DOUBLE_EQ(after.HedgePL, -500);
    EXPECT_DOUBLE_EQ(after.Exposure, before.Exposure + 50000);
    EXPECT_DOUBLE_EQ(after.DeltaUnits, (before.Exposure + 50000) / 100);
    HedgeSummary book;
    ASSERT_TRUE(DeskHedge::BookSummary(manager, kBook, book));
    EXPECT_DOUBLE_EQ(book.MarketValue, 150000);

    // Monitored again, the next tick values the account at 105.
    manager.SetMonitoring(true);
    Tick(manager, 105, 98);
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, after));
    EXPECT_DOUBLE_EQ(after.MarketValue, 157500);
    EXPECT_DOUBLE_EQ(after.HedgePL, 7000);
}

// The same book also short one IF2106 that has no price yet: the account's
// value is unknown, not the 100,000 of its shares, and so is the exposure.
// Once the future trades at 1,000, the account is 100,000 - 300,000.
TEST_P(HedgeRoad, AccountValueLineWithAnUnpricedHoldingIsUnknown)
{
    HEDGE_DB_SETUP(db);
    ValueBookHolding1000At98();
    Hold(kFutures, 1, kBook, PS_ShortSpeculation);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("V1", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 0;
    }
    Tick(manager, 100, 98);
    AccountInstrumentHedge copy;
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    EXPECT_TRUE(std::isnan(copy.MarketValue)) << copy.MarketValue;
    EXPECT_TRUE(std::isnan(copy.Exposure)) << copy.Exposure;
    manager.SumTotals();
    EXPECT_EQ(manager.FindAccount(kBook)->Summary.UnknownValueLines, 1);

    desk.ticks->Update(MakeTick(kFutures, 1000, 1000));
    Tick(manager, 100, 98);
    ASSERT_TRUE(manager.CopyLine(kBook, kStock, copy));
    EXPECT_DOUBLE_EQ(copy.MarketValue, 100000 - 300000);
}

// --- One working hedge order per line ---------------------------------------------------------

// A call bought on 1,000,000 at 100, capped at delta 0.5: +500,000, ratio 0.5,
// so 100 % is sold: 5,000 at bid 99.99. A call sold on 2,000,000 then turns
// the line: gross 500,000 - 1,000,000 = -500,000, net of the working sell
// (-5,000 x 100) -1,000,000, ratio -1/3 of 3,000,000: a buy, on the other
// side. The sell is cancelled, no buy goes beside it, and none while the
// cancel waits for its confirmation. Confirmed, the line decides from its
// position alone: -500,000, ratio -1/6, 100 % is a buy of 5,000 at 100.01.
TEST_P(HedgeRoad, BandCrossingWhileASellWorksCancelsTheSellFirst)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("X1", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    std::vector<Order> held;
    HoldBackCancels(desk, held);
    Hold(kStock, 100000);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.5;
        line->UpperRatio = 100;
        line->LowerRatio = 100;
    }
    Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, 500000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 5000);
    EXPECT_EQ(line->HedgeCount, 1);

    Trade_OTC sold = CallOn("X2", kStock, 100, 2000000);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    for (int i = 0; i < 2; ++i)
        Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -500000);
    EXPECT_EQ(desk.submitted.size(), 1u) << "no buy beside the working sell";
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].OrderId, sell.OrderId);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_EQ(line->HedgeCount, 1);

    OTCClient::HandleOrder(held[0]);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    EXPECT_NEAR(line->WorkingAmount, 0, 1e-6);
    Tick(manager, 100);
    ASSERT_EQ(desk.submitted.size(), 2u);
    EXPECT_EQ(desk.submitted[1].Direction, Side_Buy);
    EXPECT_EQ(desk.submitted[1].Quantity, 5000);
    EXPECT_DOUBLE_EQ(desk.submitted[1].Price, 100.01);
    EXPECT_EQ(line->HedgeCount, 2);
    EXPECT_EQ(line->WorkingCount.load(), 1);
}

// A band (±0.5 %) narrower than a lot (100 x 100 = 1 % of 1,000,000). A call
// sold on 1,000,000 at delta 0.0051 is -5,100 (-0.51 %): a buy of 100, which
// lands at +4,900 (+0.49 %), inside the band. The delta slips to 0.00505: the
// position (-5,050) is still below the band on the buy's side, and filled the
// buy lands at +4,950, inside. The buy stays and nothing goes beside it:
// deciding the side net of a lot wider than the band would cancel and send
// again at every small move.
TEST_P(HedgeRoad, AWorkingOrderStaysWhileThePositionIsOnItsSide)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    Trade_OTC sold = CallOn("N1", kStock, 100, 1000000);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    AccountInstrumentHedge* line = Arm(manager);
    std::vector<Order> held;
    HoldBackCancels(desk, held);
    Hold(kStock, 100000);  // a sell the other side would want is not cut
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.0051;
        line->UpperBound = 0.005;
        line->LowerBound = -0.005;
        line->UpperRatio = 100;
        line->LowerRatio = 100;
    }
    Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -5100);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Direction, Side_Buy);
    EXPECT_EQ(desk.submitted[0].Quantity, 100);

    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.00505;
    }
    for (int i = 0; i < 3; ++i)
        Tick(manager, 100);
    EXPECT_DOUBLE_EQ(line->Exposure, -5050);
    EXPECT_TRUE(held.empty()) << "the buy is not cancelled";
    EXPECT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_EQ(line->HedgeCount, 1);
}

// As seen: a band of ±2 % and a lot of 10.5 % of the notional. A call bought
// on 1,000,000 of 600000 at 1,050, capped at delta 0.06: +60,000 (+6 %). 100 %
// of it is 57.1 shares, a lot of 100 to the nearest, 105,000: it lands at
// -45,000 (-4.5 %), beyond -2 % but less risk than +6 %: it goes (it was held
// back as crossing the other bound). Filled, the line stays at -4.5 %: a buy
// of the lot back would leave +6 %, more than now.
TEST_P(HedgeRoad, ALotThatLeavesLessExposureGoesPastTheOtherBoundAndStays)
{
    HEDGE_DB_SETUP(db);
    desk.ticks->Update(MakeTick(kStock, 1050, 1050));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("P1", kStock, 1050, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    ASSERT_NE(line, nullptr);
    Hold(kStock, 100000);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.06;
        line->UpperBound = 0.02;
        line->LowerBound = -0.02;
        line->UpperRatio = line->LowerRatio = 100;
    }
    const size_t before = SysInfoLog::Count();
    Tick(manager, 1050, 1050);
    EXPECT_NEAR(line->Exposure, 60000, 1e-6);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 100);
    EXPECT_TRUE(RiskNotices(before).isEmpty());

    MockOrderSuccess(sell);
    const size_t filled = desk.submitted.size();  // the fill's report
    for (int i = 0; i < 3; ++i)
        Tick(manager, 1050, 1050);
    EXPECT_NEAR(line->Exposure, -45000, 1e-6);
    EXPECT_EQ(desk.submitted.size(), filled) << "the lot is not bought back";
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(line->WorkingCount.load(), 0);
}

// A band of ±5 %, a lot of 100 x 100 (1 %). A call bought on 1,000,000 at
// 100, capped at delta 0.07: +70,000, a sell of 700. 300 of it fill and the
// next tick looks at once: the line (+40,000, inside the band) keeps the
// rest, whose fill leaves 0, less than +40,000, and sends nothing beside it
// (it was cancelled as back inside the band, and sent again at the next
// crossing). The rest fills: nothing left to hedge.
TEST_P(HedgeRoad, APartFillFollowedAtOnceByALookKeepsTheRest)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("P2", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    ASSERT_NE(line, nullptr);
    std::vector<Order> held;
    HoldBackCancels(desk, held);
    Hold(kStock, 100000);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.07;
        line->UpperBound = 0.05;
        line->LowerBound = -0.05;
        line->UpperRatio = line->LowerRatio = 100;
    }
    Tick(manager, 100);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 700);

    int32_t tradeNo = 9300;
    const auto fillOf = [&](int32_t quantity) {
        Trade fill;
        sell.ToTrade(fill);
        fill.TradeNo = ++tradeNo;
        fill.Source = FS_Counter;
        fill.MatchedQuantity = quantity;
        fill.MatchedPrice = 99.99;
        return fill;
    };
    Order part = sell;
    part.Status = OS_PartFilled;
    part.Unfilled = 400;
    OTCClient::HandleOrder(part);
    ASSERT_TRUE(OTCClient::HandleTrade(fillOf(300)));
    Tick(manager, 100);
    EXPECT_NEAR(line->Exposure, 40000, 1e-6);
    EXPECT_TRUE(held.empty()) << "the rest is not cancelled";
    EXPECT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(line->WorkingCount.load(), 1);

    Order done = sell;
    done.Status = OS_Filled;
    done.Unfilled = 0;
    OTCClient::HandleOrder(done);
    ASSERT_TRUE(OTCClient::HandleTrade(fillOf(400)));
    Tick(manager, 100);
    EXPECT_NEAR(line->Exposure, 0, 1e-6);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(line->WorkingCount.load(), 0);
}

// A counter reports the sell of 5,000 (as above) 全部成交 before its trade, or
// after it. Either way the line holds the order or its fill at every moment:
// no tick between the two sends a second sell, and once both are in the
// position (-5,000 x 100 against +500,000) leaves nothing to hedge.
TEST_P(HedgeRoad, FinalStatusBeforeOrAfterItsFillSendsNoSecondOrder)
{
    HEDGE_DB_SETUP(db);
    desk.ticks->Update(MakeTick(kSzStock, 100, 100));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("S1", kStock, 100, 1000000)), 0);
    ASSERT_EQ(manager.AddTrade(CallOn("S2", kSzStock, 100, 1000000)), 0);
    Arm(manager);
    Hold(kStock, 100000);
    Hold(kSzStock, 100000);
    int32_t tradeNo = 9100;
    for (const bool statusFirst : {true, false}) {
        SCOPED_TRACE(statusFirst ? "全部成交 first" : "trade first");
        const INSTRUMENT underlying = statusFirst ? kStock : kSzStock;
        AccountInstrumentHedge* line = manager.Find(kBook, underlying);
        ASSERT_NE(line, nullptr);
        hedgetest::AutoHedgeOnTheBand(manager, *line);
        HalfDeltaAllAtOnce(manager, *line);
        const size_t before = desk.submitted.size();
        TickOf(manager, underlying, 100, 100);
        ASSERT_EQ(desk.submitted.size(), before + 1);
        const Order sell = desk.submitted.back();
        EXPECT_EQ(sell.Quantity, 5000);
        Trade fill;
        sell.ToTrade(fill);
        fill.TradeNo = ++tradeNo;
        fill.Source = FS_Counter;
        fill.MatchedQuantity = 5000;
        fill.MatchedPrice = 99.99;
        Order done = sell;
        done.Status = OS_Filled;
        done.Unfilled = 0;
        if (statusFirst)
            OTCClient::HandleOrder(done);
        else
            ASSERT_TRUE(OTCClient::HandleTrade(fill));
        EXPECT_EQ(line->WorkingCount.load(), 1);
        TickOf(manager, underlying, 100, 100);
        EXPECT_EQ(desk.submitted.size(), before + 1);
        if (statusFirst)
            ASSERT_TRUE(OTCClient::HandleTrade(fill));
        else
            OTCClient::HandleOrder(done);
        EXPECT_EQ(line->WorkingCount.load(), 0);
        EXPECT_NEAR(line->WorkingAmount, 0, 1e-6);
        EXPECT_EQ(line->Position, -5000);
        TickOf(manager, underlying, 100, 100);
        EXPECT_DOUBLE_EQ(line->Exposure, 0);
        EXPECT_EQ(desk.submitted.size(), before + 1);
        EXPECT_EQ(line->HedgeCount, 1);
    }
}

// A counter whose first report of an order is 部分成交 or 已确认 (no 已报
// before): the order works from it, live and in a reload's rebuild alike.
// 3,000 sold at 99.99 and 2,000 at 99.98 work for -299,970 - 199,960.
TEST_P(HedgeRoad, WorkingFromAFirstReportOfPartFilledOrConfirmed)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    const Trade_OTC call = CallOn("W1", kStock, 100, 1000000);
    ASSERT_EQ(manager.AddTrade(call), 0);
    AccountInstrumentHedge* line = Arm(manager);
    Order partly = DeskTest::MakeOrder(kStock, Side_Sell, OF_Open, 99.99, 3000);
    partly.OrderId = 880001;
    partly.Status = OS_PartFilled;
    partly.Unfilled = 3000;
    Order confirmed = DeskTest::MakeOrder(kStock, Side_Sell, OF_Open, 99.98, 2000);
    confirmed.OrderId = 880002;
    confirmed.Status = OS_ExchangeConfirmed;
    confirmed.Unfilled = 2000;
    // Both are the line's hedge orders.
    partly.HedgeUnderlying = confirmed.HedgeUnderlying = kStock;
    OTCClient::HandleOrder(partly);
    OTCClient::HandleOrder(confirmed);
    EXPECT_EQ(line->WorkingCount.load(), 2);
    EXPECT_NEAR(line->WorkingAmount, -499930, 1e-6);

    manager.SetMonitoring(false);
    manager.Reset();
    manager.BeginLoad();
    ASSERT_EQ(manager.AddTrade(call), 0);
    manager.FinishLoad();
    line = manager.Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->WorkingCount.load(), 2);
    EXPECT_NEAR(line->WorkingAmount, -499930, 1e-6);
}

// Two lines of one book hedge through the ETF (multiplier 1, at 2.5), which
// the account holds 30,000 of. Each call bought on 100,000 at 100, capped at
// 0.5, is +50,000: 100 % sells 50,000 / 2.5 = 20,000. One tick of the ETF
// reviews both: the first sells 20,000, the second plans on the 10,000 left
// and is cut to them, said once; the book never sells what it lacks, and no
// order is refused.
TEST_P(HedgeRoad, TwoLinesPlanTheirSellsOnOneAvailable)
{
    HEDGE_DB_SETUP(db);
    desk.ticks->Update(MakeTick(kSzStock, 100, 100));
    desk.ticks->Update(MakeTick(kEtf, 2.5, 2.5));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("E1", kStock, 100, 100000)), 0);
    ASSERT_EQ(manager.AddTrade(CallOn("E2", kSzStock, 100, 100000)), 0);
    Arm(manager);
    HedgeLink links[2];
    ASSERT_NO_FATAL_FAILURE(LinkBothLinesThrough(manager, links, kEtf, 1));
    Hold(kEtf, 30000);
    const size_t notices = SysInfoLog::Count();
    TickOf(manager, kEtf, 2.5, 2.5);
    ASSERT_EQ(desk.submitted.size(), 2u);
    EXPECT_EQ(desk.submitted[0].Instrument, kEtf);
    EXPECT_EQ(desk.submitted[0].Quantity, 20000);
    EXPECT_EQ(desk.submitted[1].Quantity, 10000);
    for (const Order& sent : desk.submitted) {
        EXPECT_EQ(sent.Direction, Side_Sell);
        EXPECT_EQ(sent.Status, OS_Reported);
    }
    EXPECT_EQ(RiskNotices(notices).size(), 1);
    EXPECT_EQ(manager.Find(kBook, kStock)->HedgeCount, 1);
    EXPECT_EQ(manager.Find(kBook, kSzStock)->HedgeCount, 1);
}

// --- Whose orders a line counts, and one decision at a time ------------------------------

// A call on IF2106 itself (as FutureAsItsOwnUnderlying): 12,000,000 at 4,000,
// capped at 0.5, is +6,000,000 = 5 contracts to sell at the bid, a step
// (0.2) below 4,000: 3,999.8. A trader's buy of 9 works in the same account
// and contract; it is no order of the line, which never cancels it. At 3,990
// the sell cannot trade with it: the line sells its 5 beside it and says
// nothing. At 4,000 (and at 3,999.8) it would: the line sends nothing, names the buy once, and once the trader
// cancels it says it resumes and sells its 5.
struct ManualBuyCase
{
    double price;
    bool crosses;
};

class ManualBuyBeside : public HedgeRoad
{
protected:
    void Run(const ManualBuyCase& c)
    {
        HedgeManager_OTC manager("src", 0, false);
        AccountInstrumentHedge* line = nullptr;
        Order manual;
        ASSERT_NO_FATAL_FAILURE(ArmBesideAManualOrder(manager, line, manual, Side_Buy, c.price, 9));
        EXPECT_EQ(line->WorkingCount.load(), 0) << "the trader's order is not the line's";
        const size_t before = SysInfoLog::Count();
        const size_t sent = desk.submitted.size();
        for (int i = 0; i < 3; ++i)
            TickOf(manager, kFutures, 4000, 3960);
        EXPECT_DOUBLE_EQ(line->Exposure, 6000000);
        EXPECT_EQ(desk.StoredOrder(manual.OrderId).Status, OS_Reported);
        const QString held = QStringLiteral("账户10001的IF2106.CFE对冲委托与委托%1价格交叉，对冲暂停").arg(manual.OrderId);
        if (c.crosses) {
            EXPECT_EQ(desk.submitted.size(), sent) << "nothing cancelled, nothing sent";
            EXPECT_EQ(line->HedgeCount, 0);
            EXPECT_EQ(RiskNotices(before), QStringList{held});
            ASSERT_TRUE(MockCancelOrder(manual.OrderId));
            TickOf(manager, kFutures, 4000, 3960);
            TickOf(manager, kFutures, 4000, 3960);
            EXPECT_EQ(RiskNotices(before),
                      (QStringList{held, QStringLiteral("账户10001的IF2106.CFE已无价格交叉的非对冲反向委托，对冲恢复")}));
            ASSERT_EQ(desk.submitted.size(), sent + 2);  // the cancel's report, then the line's sell
        } else {
            ASSERT_EQ(desk.submitted.size(), sent + 1);
            EXPECT_TRUE(RiskNotices(before).isEmpty());
        }
        const Order sell = desk.submitted.back();
        EXPECT_EQ(sell.Direction, Side_Sell);
        EXPECT_EQ(sell.Quantity, 5);
        EXPECT_DOUBLE_EQ(sell.Price, 3999.8);
        EXPECT_EQ(sell.Status, OS_Reported) << "never refused as a trade with itself";
        EXPECT_EQ(sell.HedgeUnderlying, kFutures);
        EXPECT_EQ(line->HedgeCount, 1);
        EXPECT_EQ(line->WorkingCount.load(), 1);
    }
};

TEST_P(ManualBuyBeside, FarBelowTheBidTheLineHedges)
{
    HEDGE_DB_SETUP(db);
    Run({3990, false});
}

TEST_P(ManualBuyBeside, AtTheSellPriceItHoldsTheLine)
{
    HEDGE_DB_SETUP(db);
    Run({3999.8, true});
}

TEST_P(ManualBuyBeside, AboveTheSellPriceItHoldsTheLine)
{
    HEDGE_DB_SETUP(db);
    Run({4000, true});
}

// Paused beside the trader's buy at 4,000, the line sees the market rise: at
// 4,010 its sell of 5 goes at the bid, 4,009.8, above the buy, and would
// trade with nothing. It says it resumes before it sells: a line never
// hedges again while its pause stands as said.
TEST_P(ManualBuyBeside, TheMarketMovedOffTheBuyResumesTheLineAndSaysSo)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = nullptr;
    Order manual;
    ASSERT_NO_FATAL_FAILURE(ArmBesideAManualOrder(manager, line, manual, Side_Buy, 4000, 9));
    const size_t before = SysInfoLog::Count();
    const size_t sent = desk.submitted.size();
    TickOf(manager, kFutures, 4000, 3960);
    EXPECT_EQ(desk.submitted.size(), sent);
    TickOf(manager, kFutures, 4010, 3960);
    ASSERT_EQ(desk.submitted.size(), sent + 1);
    const Order sell = desk.submitted.back();
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 5);
    EXPECT_DOUBLE_EQ(sell.Price, 4009.8);
    EXPECT_EQ(desk.StoredOrder(manual.OrderId).Status, OS_Reported) << "the trader's buy works on";
    EXPECT_EQ(RiskNotices(before),
              (QStringList{QStringLiteral("账户10001的IF2106.CFE对冲委托与委托%1价格交叉，对冲暂停").arg(manual.OrderId),
                           QStringLiteral("账户10001的IF2106.CFE对冲委托价格已不与委托交叉，对冲恢复")}));
}

// Flat is held the same way: beside the trader's buy at 4,000 its sell of 5
// at 3,999.8 would trade with it (a counter refuses it as a trade with
// itself): nothing goes and the notice names the buy. Beside a buy at 3,990
// the flat goes and is accepted.
TEST_P(ManualBuyBeside, AFlatIsHeldOnlyWhereItWouldTrade)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmFuturesCall(manager, 12000000);
    ASSERT_NE(line, nullptr);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 0;
    }
    TickOf(manager, kFutures, 4000, 3960);
    Order crossing = DeskTest::MakeOrder(kFutures, Side_Buy, OF_Open, 4000, 9);
    MockSubmitOrder(crossing);
    const size_t before = SysInfoLog::Count();
    const size_t sent = desk.submitted.size();
    EXPECT_FALSE(DeskHedge::FlatLine(manager, kBook, kFutures, 100));
    EXPECT_EQ(desk.submitted.size(), sent);
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的IF2106.CFE平仓委托与委托%1价格交叉，平仓未发出").arg(crossing.OrderId)});

    ASSERT_TRUE(MockCancelOrder(crossing.OrderId));
    Order far = DeskTest::MakeOrder(kFutures, Side_Buy, OF_Open, 3990, 9);
    MockSubmitOrder(far);
    EXPECT_TRUE(DeskHedge::FlatLine(manager, kBook, kFutures, 100));
    const Order flat = desk.submitted.back();
    EXPECT_EQ(flat.Direction, Side_Sell);
    EXPECT_EQ(flat.Quantity, 5);
    EXPECT_EQ(flat.Status, OS_Reported);
    EXPECT_EQ(flat.HedgeSentBy, HO_Flat);
}

// The futures line of ArmFuturesCall set to 平 sells its 5 contracts only out
// of the long ones the account may close: holding 2 it sells 2 (accepted, not
// refused as 可平数量不足) and says the cut once; holding none it sends
// nothing, says so once and counts no hedge.
void HedgeRoad::CloseCappedAt(int32_t held)
{
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmFuturesCall(manager, 12000000);
    ASSERT_NE(line, nullptr);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->OffsetChoice = OF_Close;
    }
    if (held > 0)
        Hold(kFutures, held, kBook, PS_LongSpeculation);
    const size_t before = SysInfoLog::Count();
    for (int i = 0; i < 3; ++i)
        TickOf(manager, kFutures, 4000, 3960);
    const QString said = held > 0 ? QStringLiteral("账户10001的IF2106.CFE可平数量为2，对冲平仓由5减为2，其余敞口未对冲")
                                  : QStringLiteral("账户10001的IF2106.CFE无可平数量，对冲平仓5未发出");
    EXPECT_EQ(RiskNotices(before), QStringList{said});
    if (held == 0) {
        EXPECT_TRUE(desk.submitted.empty());
        EXPECT_EQ(line->HedgeCount, 0);
        return;
    }
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Offset, OF_Close);
    EXPECT_EQ(sell.Quantity, 2);
    EXPECT_EQ(desk.StoredOrder(sell.OrderId).Status, OS_Reported);
    EXPECT_EQ(line->HedgeCount, 1);
}

TEST_P(HedgeRoad, ACloseIsCappedAtWhatMayBeClosed)
{
    HEDGE_DB_SETUP(db);
    CloseCappedAt(2);
}

TEST_P(HedgeRoad, ACloseWithNothingToCloseSaysSoAndSendsNothing)
{
    HEDGE_DB_SETUP(db);
    CloseCappedAt(0);
}

// CU2107 of 上期所 (no class record: multiplier 1) keeps today's contracts
// apart from the earlier ones. A call on it bought on 280,000 at 70,000,
// capped at delta 0.5: its line sells 140,000 / 70,000 = 2 contracts. Set to
// 平今 while the account holds 2 long contracts, all of earlier days, it has
// nothing to close today: nothing goes (the book would refuse a 平今 of 2 as
// 可平今数量不足), no hedge is counted, and three intervals say so once. Set
// to 平 (平昨) it sells the 2 earlier ones, and the book takes them.
TEST_P(HedgeRoad, ACloseTodayWithOnlyEarlierContractsSendsNothingAndSaysSoOnce)
{
    HEDGE_DB_SETUP(db);
    using TradingTest::kBareFutures;
    HedgeManager_OTC manager("src", 0, false);
    desk.ticks->Update(MakeTick(kBareFutures, 70000, 70000));
    ASSERT_EQ(manager.AddTrade(CallOn("CU1", kBareFutures, 70000, 280000)), 0);
    AccountInstrumentHedge* line = Arm(manager, kBareFutures);
    ASSERT_NE(line, nullptr);
    HalfDeltaAllAtOnce(manager, *line);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->OffsetChoice = OF_CloseToday;
    }
    Hold(kBareFutures, 2, kBook, PS_LongSpeculation);
    const size_t before = SysInfoLog::Count();
    for (int i = 0; i < 3; ++i)
        TickOf(manager, kBareFutures, 70000, 70000);
    EXPECT_TRUE(desk.submitted.empty()) << "a 平今 of earlier contracts would be refused";
    EXPECT_EQ(line->HedgeCount, 0);
    EXPECT_EQ(RiskNotices(before), QStringList{QStringLiteral("账户10001的CU2107.SHF无可平今数量，对冲平仓2未发出")});

    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->OffsetChoice = OF_Close;
    }
    TickOf(manager, kBareFutures, 70000, 70000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Offset, OF_Close);
    EXPECT_EQ(sell.Quantity, 2);
    EXPECT_EQ(desk.StoredOrder(sell.OrderId).Status, OS_Reported);
    EXPECT_EQ(line->HedgeCount, 1);
}

// The same line beside a trader's sell of 2 at 4,010 (above the ask): an order
// on the line's own side is not the line's working order, but it is exposure
// to come: filled, it leaves 6,000,000 - 2 x 300 x 4,000 = 3,600,000 (30 %)
// to hedge. The line sells 3 at the bid, 3,999.8 (-3 x 300 x 3,999.8 =
// -3,599,820 working), not 5 beside the 2 (7 sold for 5 wanted), and the
// trader's sell stays.
TEST_P(HedgeRoad, AManualOrderOfTheSameSideIsNotTheLines)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = nullptr;
    Order manual;
    ASSERT_NO_FATAL_FAILURE(ArmBesideAManualOrder(manager, line, manual, Side_Sell, 4010, 2));
    const size_t before = SysInfoLog::Count();
    TickOf(manager, kFutures, 4000, 3960);
    ASSERT_EQ(desk.submitted.size(), 2u);
    const Order sell = desk.submitted.back();
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 3);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_NEAR(line->WorkingAmount, -3599820, 1e-6);
    EXPECT_EQ(desk.StoredOrder(manual.OrderId).Status, OS_Reported);
    EXPECT_TRUE(RiskNotices(before).isEmpty());
}

// A line counts the account's working orders of the side it would trade, a
// trader's included, as exposure to come, and sends no lot its next look
// would take back. A call on 600000 sold on 100,000 at 100, capped at delta
// `cap`: exposure -cap x 100,000; a lot is 100 x 100 = 10,000, 10 % of the
// notional. The line buys 100 % of its exposure in shares, to the nearest
// lot, at the ask, 100.01, beside the trader's buy at 99 (below it). A
// trader's order of the other side is not counted: it may yet be cancelled
// (ManualBuyBeside: the line sells its 5 beside a trader's buy of 9). A
// line the trader's order holds says so once, naming the order and its price
// (it was only logged: a buy far below the market held the line unsaid).
struct ComingCase
{
    const char* name;
    double cap;
    double band;          // +-
    int32_t traderBuy;    // 0: none
    int32_t bought;       // by the line, 0: nothing
    const char* said;     // its notice, "" none; %1 the trader's order
    int32_t ratio = 100;  // percent of the exposure hedged
};

TEST_P(HedgeRoad, ALineCountsTheAccountsWorkingOrdersAsExposureToCome)
{
    HEDGE_DB_SETUP(db);
    const ComingCase cases[] = {
        // -50,000 / 100: 500.
        {"alone", 0.5, 0.1, 0, 500, ""},
        // -50,000 + 500 x 100 = 0: inside the band, nothing beside the
        // trader's buy (before: 500 more, 1,000 bought for 500 wanted).
        {"beside_a_buy_of_500", 0.5, 0.1, 500, 0,
         "账户10001的600000.SH对冲买入500未发出：账户在途委托（委托%1 买500@99.00）成交后即可覆盖，"
         "待其成交或撤单后再对冲"},
        // -50,000 + 300 x 100 = -20,000 (-20 %): 200.
        {"beside_a_buy_of_300", 0.5, 0.1, 300, 200, ""},
        // -46,000 + 400 x 100 = -6,000 (-6 %): 60 shares, a lot of 100 to the
        // nearest, lands at +4,000 (+4 %), inside +-5 %.
        {"a_lot_inside_the_band", 0.46, 0.05, 400, 100, ""},
        // The same +4 % is beyond +3 %, yet less than -6 %: it goes, and its
        // next look would not sell it back (before: 500 bought beside the
        // 400, at +44 %).
        {"a_lot_beyond_the_other_bound", 0.46, 0.03, 400, 100, ""},
        // -54,000 + 500 x 100 = -4,000 (-4 %) is beyond -3 %; 150 % of it,
        // 60 shares, is a lot of 100 to the nearest, which would land at
        // +6,000 (+6 %), more than now: none goes.
        {"a_lot_that_leaves_more", 0.54, 0.03, 500, 0,
         "账户10001的600000.SH对冲买入100成交后敞口不会减小，未发出", 150},
    };
    int number = 0;
    for (const ComingCase& c : cases) {
        SCOPED_TRACE(c.name);
        HedgeManager_OTC manager("src", 0, false);
        Trade_OTC sold = CallOn("K" + std::to_string(++number), kStock, 100, 100000);
        sold.direction = -1;
        ASSERT_EQ(manager.AddTrade(sold), 0);
        AccountInstrumentHedge* line = Arm(manager);
        ASSERT_NE(line, nullptr);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->DeltaCap = c.cap;
            line->UpperRatio = line->LowerRatio = c.ratio;
            line->UpperBound = c.band;
            line->LowerBound = -c.band;
        }
        std::vector<ORDER_ID> placed;
        if (c.traderBuy > 0) {
            Order manual = DeskTest::MakeOrder(kStock, Side_Buy, OF_None, 99, c.traderBuy);
            MockSubmitOrder(manual);
            ASSERT_EQ(desk.StoredOrder(manual.OrderId).Status, OS_Reported);
            placed.push_back(manual.OrderId);
        }
        const size_t before = SysInfoLog::Count();
        const size_t sent = desk.submitted.size();
        for (int i = 0; i < 3; ++i)
            Tick(manager, 100);
        EXPECT_NEAR(line->Exposure, -c.cap * 100000, 1e-6);
        if (c.bought == 0) {
            EXPECT_EQ(desk.submitted.size(), sent);
            EXPECT_EQ(line->HedgeCount, 0);
        } else {
            ASSERT_EQ(desk.submitted.size(), sent + 1);
            const Order buy = desk.submitted.back();
            EXPECT_EQ(buy.Direction, Side_Buy);
            EXPECT_EQ(buy.Quantity, c.bought);
            EXPECT_EQ(buy.Status, OS_Reported);
            placed.push_back(buy.OrderId);
        }
        QString said = QString::fromUtf8(c.said);
        if (said.contains(QStringLiteral("%1")))
            said = said.arg(placed.front());
        EXPECT_EQ(RiskNotices(before), said.isEmpty() ? QStringList() : QStringList{said}) << "said once";
        for (ORDER_ID id : placed)
            ASSERT_TRUE(MockCancelOrder(id));
        DispatchTargets::SetHedgeManager(0, nullptr);
    }
}

// As seen: the line bought beside a trader's working buy in the same
// contract and sold the lot back once both filled (and paid close-today fees
// on it). The call sold on 12,000,000 is -6,000,000; the trader's buy of 5 at
// 3,990 covers it: the line sends nothing. The buy fills: the line is at
// 0 and still sends nothing.
TEST_P(HedgeRoad, ALineDoesNotBuyBesideATradersWorkingBuy)
{
    HEDGE_DB_SETUP(db);
    desk.ticks->Update(MakeTick(kFutures, 4000, 3960));
    HedgeManager_OTC manager("src", 0, false);
    Trade_OTC sold = CallOn("F1", kFutures, 4000, 12000000);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    AccountInstrumentHedge* line = Arm(manager, kFutures);
    ASSERT_NE(line, nullptr);
    HalfDeltaAllAtOnce(manager, *line);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->LowerRatio = 100;
    }
    Order manual = DeskTest::MakeOrder(kFutures, Side_Buy, OF_Open, 3990, 5);
    MockSubmitOrder(manual);
    ASSERT_EQ(desk.StoredOrder(manual.OrderId).Status, OS_Reported);
    const size_t sent = desk.submitted.size();
    for (int i = 0; i < 3; ++i)
        TickOf(manager, kFutures, 4000, 3960);
    EXPECT_DOUBLE_EQ(line->Exposure, -6000000);
    EXPECT_EQ(desk.submitted.size(), sent) << "nothing beside the trader's buy";
    Order working = desk.StoredOrder(manual.OrderId);
    MockOrderSuccess(working);
    ASSERT_EQ(desk.StoredOrder(manual.OrderId).Status, OS_Filled);
    const size_t filled = desk.submitted.size();
    for (int i = 0; i < 3; ++i)
        TickOf(manager, kFutures, 4000, 3960);
    // Bought at 3,990, valued at 4,000: the 5 contracts are worth +6,000,000.
    EXPECT_NEAR(line->Exposure, 0, 1e-6);
    EXPECT_EQ(desk.submitted.size(), filled) << "nothing sold back";
    EXPECT_EQ(line->HedgeCount, 0);
}

// A call bought on 1,000,000 at 100, capped at 0.5: +500,000, so the line's
// sell of 5,000 works. Flat (100 %) while it works is one decision: the sell
// is cancelled first, then one sell of 5,000 goes from the position, not a
// second sell beside the first (10,000 working for 5,000 of exposure).
TEST_P(HedgeRoad, FlatWhileAnAutomaticOrderWorksCancelsItThenSendsOne)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("X1", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    Hold(kStock, 100000);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.5;
        line->UpperRatio = 100;
    }
    Tick(manager, 100);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order automatic = desk.submitted[0];
    EXPECT_EQ(automatic.Quantity, 5000);

    EXPECT_TRUE(DeskHedge::FlatLine(manager, kBook, kStock, 100));
    EXPECT_EQ(desk.StoredOrder(automatic.OrderId).Status, OS_Cancelled);
    ASSERT_EQ(desk.submitted.size(), 3u);  // the cancel's report, then the flat
    const Order flat = desk.submitted[2];
    EXPECT_EQ(flat.Direction, Side_Sell);
    EXPECT_EQ(flat.Quantity, 5000);
    EXPECT_EQ(flat.Status, OS_Reported);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_NEAR(line->WorkingAmount, -5000 * 99.99, 1e-6);
    // The flat is the line's one decision: the next tick waits for it.
    Tick(manager, 100);
    EXPECT_EQ(desk.submitted.size(), 3u);
}

// A call on IF2106 itself on 28,800,000 at 4,000 capped at 0.5 is
// +14,400,000 = 12 contracts: the splitter sends children of 5, 5 and 2. With
// at most 2 working (decisions), the split is one decision: no limit is said.
// A call sold on 57,600,000 turns the line to -14,400,000 (ratio -1/6): the
// three children are cancelled together, and one buy of 12 follows.
TEST_P(HedgeRoad, ASplitHedgeCountsOnce)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmFuturesCall(manager, 28800000);
    ASSERT_NE(line, nullptr);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->LowerRatio = 100;
        line->MaxWorking = 2;
    }
    const size_t before = SysInfoLog::Count();
    TickOf(manager, kFutures, 4000, 3960);
    ASSERT_EQ(desk.submitted.size(), 3u);
    std::vector<ORDER_ID> children;
    for (const Order& child : desk.submitted) {
        EXPECT_EQ(child.Direction, Side_Sell);
        EXPECT_EQ(child.HedgeUnderlying, kFutures);
        children.push_back(child.OrderId);
    }
    EXPECT_EQ(desk.submitted[0].Quantity + desk.submitted[1].Quantity + desk.submitted[2].Quantity, 12);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(line->WorkingCount.load(), 3);
    TickOf(manager, kFutures, 4000, 3960);
    EXPECT_TRUE(RiskNotices(before).isEmpty()) << RiskNotices(before).join('\n').toStdString();

    Trade_OTC sold = CallOn("F2", kFutures, 4000, 57600000);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    TickOf(manager, kFutures, 4000, 3960);
    for (ORDER_ID id : children)
        EXPECT_EQ(desk.StoredOrder(id).Status, OS_Cancelled);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    TickOf(manager, kFutures, 4000, 3960);
    EXPECT_DOUBLE_EQ(line->Exposure, -14400000);
    int bought = 0;
    for (size_t i = 6; i < desk.submitted.size(); ++i) {
        EXPECT_EQ(desk.submitted[i].Direction, Side_Buy);
        bought += desk.submitted[i].Quantity;
    }
    EXPECT_EQ(bought, 12);
    EXPECT_EQ(line->HedgeCount, 2);
}

// Two lines of one account sell IF2106 (multiplier 300) on one futures fund
// of 5,000,000: at the bid, 3,999.8, and margin rate 1.0 a contract takes
// 3,999.8 x 300 = 1,199,940. The first line (a call on 600000, 2,400,000 at
// 100, capped at 0.5: 1,200,000) sells 1; the second (000001, 12,000,000:
// 6,000,000) plans on the 5,000,000 - 1,199,940 = 3,800,060 the first left:
// 3 of its 5 (3.17), said once; 5,000,000 - 4 x 1,199,940 = 200,240 stays.
// Both are taken by the exchange; planned on the whole 5,000,000 (4.17) the
// second would send 4, and be refused (废单) for want of funds.
TEST_P(HedgeRoad, TwoLinesOfOneAccountPlanOnOneAvailable)
{
    HEDGE_DB_SETUP(db);
    Fund funds;
    funds.Account = kBook;
    funds.AccountType = AT_Futures;
    funds.Balance = funds.Available = 5000000 - desk.FundOf(AT_Futures).Available;
    ASSERT_NE(desk.accounts.AddFundDelta(funds), nullptr);
    desk.ticks->Update(MakeTick(kSzStock, 100, 100));
    desk.ticks->Update(MakeTick(kFutures, 4000, 4000));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("P1", kStock, 100, 2400000)), 0);
    ASSERT_EQ(manager.AddTrade(CallOn("P2", kSzStock, 100, 12000000)), 0);
    Arm(manager);
    HedgeLink links[2];
    ASSERT_NO_FATAL_FAILURE(LinkBothLinesThrough(manager, links, kFutures, 300));
    const size_t before = SysInfoLog::Count();
    TickOf(manager, kFutures, 4000, 4000);
    ASSERT_EQ(desk.submitted.size(), 2u);
    EXPECT_EQ(desk.submitted[0].Quantity, 1);
    EXPECT_EQ(desk.submitted[0].HedgeUnderlying, kStock);
    EXPECT_EQ(desk.submitted[1].Quantity, 3);
    EXPECT_EQ(desk.submitted[1].HedgeUnderlying, kSzStock);
    for (const Order& sent : desk.submitted) {
        EXPECT_EQ(sent.Direction, Side_Sell);
        EXPECT_EQ(sent.Status, OS_Reported);
    }
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001可用资金3800060.00，对冲开仓由5减为3，其余敞口未对冲")});
    EXPECT_NEAR(desk.FundOf(AT_Futures).Available, 200240, 0.005);
    EXPECT_EQ(manager.Find(kBook, kStock)->WorkingCount.load(), 1);
    EXPECT_EQ(manager.Find(kBook, kSzStock)->WorkingCount.load(), 1);
}

// Two lines of one account through IF2106: the first (a call bought on
// 2,400,000 of 600000 at 100, capped at 0.5: +1,200,000) sells 1, the second
// (a call sold on 12,000,000 of 000001: -6,000,000) would buy 5. No buy goes
// beside the working sell, in the tick that plans the sell or after; once the
// sell has filled (the first line then holds -1: exposure 0) the second line
// buys its 5. Neither order is a trader's: nothing is said.
TEST_P(HedgeRoad, TwoLinesOfOneAccountNeverWorkABuyBesideASell)
{
    HEDGE_DB_SETUP(db);
    desk.ticks->Update(MakeTick(kSzStock, 100, 100));
    desk.ticks->Update(MakeTick(kFutures, 4000, 4000));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("P1", kStock, 100, 2400000)), 0);
    Trade_OTC sold = CallOn("P2", kSzStock, 100, 12000000);
    sold.direction = -1;
    ASSERT_EQ(manager.AddTrade(sold), 0);
    Arm(manager);
    HedgeLink links[2];
    ASSERT_NO_FATAL_FAILURE(LinkBothLinesThrough(manager, links, kFutures, 300));
    for (const INSTRUMENT underlying : {kStock, kSzStock}) {
        AccountInstrumentHedge* line = manager.Find(kBook, underlying);
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->LowerRatio = 100;
    }
    const size_t before = SysInfoLog::Count();
    TickOf(manager, kFutures, 4000, 4000);
    TickOf(manager, kFutures, 4000, 4000);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order sell = desk.submitted[0];
    EXPECT_EQ(sell.Direction, Side_Sell);
    EXPECT_EQ(sell.Quantity, 1);
    EXPECT_EQ(manager.Find(kBook, kSzStock)->HedgeCount, 0);

    MockOrderSuccess(sell);
    TickOf(manager, kFutures, 4000, 4000);
    ASSERT_EQ(desk.submitted.size(), 3u);  // the sell's fill report, then the buy
    EXPECT_EQ(desk.submitted[2].Direction, Side_Buy);
    EXPECT_EQ(desk.submitted[2].Quantity, 5);
    EXPECT_EQ(desk.submitted[2].HedgeUnderlying, kSzStock);
    EXPECT_DOUBLE_EQ(manager.Find(kBook, kStock)->Exposure, 0);
    EXPECT_TRUE(RiskNotices(before).isEmpty()) << RiskNotices(before).join('\n').toStdString();
}

// A counter's final status and fill of a working sell arrive while a reload
// runs: the callbacks take nothing then, the rebuild takes both from the
// store, and the line ends with nothing working and the fill booked once.
TEST_P(HedgeRoad, ReportsDuringALoadAreTakenFromTheStore)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    const Trade_OTC call = CallOn("R1", kStock, 100, 1000000);
    ASSERT_EQ(manager.AddTrade(call), 0);
    AccountInstrumentHedge* line = Arm(manager);
    Hold(kStock, 100000);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.5;
        line->UpperRatio = 100;
    }
    Tick(manager, 100);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    EXPECT_EQ(line->WorkingCount.load(), 1);

    manager.SetMonitoring(false);
    manager.Reset();
    manager.BeginLoad();
    ASSERT_EQ(manager.AddTrade(call), 0);
    Order done = sell;
    done.Status = OS_Filled;
    done.Unfilled = 0;
    Trade fill;
    sell.ToTrade(fill);
    fill.TradeNo = 9301;
    fill.Source = FS_Counter;
    fill.MatchedQuantity = 5000;
    fill.MatchedPrice = 99.99;
    OTCClient::HandleOrder(done);
    ASSERT_TRUE(OTCClient::HandleTrade(fill));
    manager.FinishLoad();
    line = manager.Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    EXPECT_NEAR(line->WorkingAmount, 0, 1e-6);
    EXPECT_EQ(line->TradedQuantity, -5000);
    AccountInstrumentHedge* booked = nullptr;
    EXPECT_FALSE(manager.OnTrade(fill, booked)) << "booked once";
    EXPECT_EQ(line->TradedQuantity, -5000);
}

// A second login reloads the account store, which retires the accounts the
// lines were built on: the next revaluation points each line at its book's
// account of the new login.
TEST_P(HedgeRoad, LinesFollowTheAccountsOfASecondLogin)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("G1", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    TradeAccount* first = desk.accounts.LocalAccounts().Find(kBook);
    ASSERT_EQ(line->TradeAcc, first);
    desk.accounts.LoadFundsAndPositions(0);
    desk.accounts.LocalAccounts().AddFund(DeskTest::MakeFund(kBook, AT_Stock, 1000000.0));
    TradeAccount* second = desk.accounts.LocalAccounts().Find(kBook);
    ASSERT_NE(second, first);
    Tick(manager, 100);
    EXPECT_EQ(line->TradeAcc, second);
}

// The login itself points every line at its book's new account, before any
// tick or revaluation: a line valued before is valued again on it and handed
// to the desk panel; one no tick has valued stays unvalued.
TEST_P(HedgeRoad, LinesPointAtTheNewAccountsAtTheLoginItself)
{
    HEDGE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("G1", kStock, 100, 1000000)), 0);
    ASSERT_EQ(manager.AddTrade(CallOn("G2", kSzStock, 10, 1000000)), 0);
    AccountInstrumentHedge* line = Arm(manager);
    AccountInstrumentHedge* unvalued = manager.Find(kBook, kSzStock);
    ASSERT_NE(unvalued, nullptr);
    Tick(manager, 100);
    ASSERT_TRUE(std::isnan(unvalued->ValuedLast));
    TradeAccount* first = desk.accounts.LocalAccounts().Find(kBook);
    ASSERT_EQ(line->TradeAcc, first);

    std::vector<AccountInstrumentHedge*> shown;
    DispatchTargets::DeskHedgePanel().Install([&](AccountInstrumentHedge* handed) { shown.push_back(handed); });
    desk.accounts.LoadFundsAndPositions(0);
    desk.accounts.LocalAccounts().AddFund(DeskTest::MakeFund(kBook, AT_Stock, 1000000.0));
    TradeAccount* second = desk.accounts.LocalAccounts().Find(kBook);
    ASSERT_NE(second, first);
    OTCClient::HandleAccountsReplaced();
    DispatchTargets::DeskHedgePanel().Clear();
    EXPECT_EQ(line->TradeAcc, second);
    EXPECT_EQ(unvalued->TradeAcc, second);
    EXPECT_EQ(shown, std::vector<AccountInstrumentHedge*>{line});
    EXPECT_TRUE(std::isnan(unvalued->ValuedLast));
}

// An account-value line hedged through the index future (the default link,
// as on the demo desk): its hedge kind is 0, the options dialog opens on
// "优先使用股指期货" with that future, and "确定" pressed only to tick 自动对冲
// leaves the hedge where it is.
TEST_P(HedgeManagerTest, OptionsDialogOpensOnTheFutureTheLineHedgesWith)
{
    HEDGE_DB_SETUP(db);
    desk.ticks->Update(MakeTick(kIndex, 3600, 3600));
    desk.ticks->Update(MakeTick(kFutures, 3600, 3600));
    HedgeInstrumentMap::Instance().Clear();
    CorrelationRecord future, fund;
    future.Date = fund.Date = kToday;
    future.Origin = fund.Origin = kIndex;
    future.Target = kFutures;
    future.IsDefault = 1;
    fund.Target = kEtf;
    HedgeInstrumentMap::Instance().Add({fund, future});
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("K1", kIndex, 3600, 1000000)), 0);
    AccountInstrumentHedge* line = manager.Find(kBook, kIndex);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->HedgeRef, nullptr);
    EXPECT_EQ(line->HedgeRef->Hedge, kFutures);
    EXPECT_EQ(line->HedgeKind, 0);
    EXPECT_EQ(DeskRisk::HedgeModeText(line->HedgeKind), QStringLiteral("股指优先"));
    AccountHedgeEntry* entry = manager.FindAccount(kBook);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        entry->Mode = EM_AccountValue;
        line->OffsetChoice = 4;
    }
    DeskRisk::InstallHedgeManager(0, &manager);
    {
        PanelFlatOption dialog(kBook, kIndex);
        EXPECT_EQ(dialog.KindGroup()->checkedId(), 0);
        dialog.AutoHedgeBox()->setChecked(true);
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("确定"))
                b->click();
    }
    DeskRisk::InstallHedgeManager(0, nullptr);
    HedgeInstrumentMap::Instance().Clear();
    EXPECT_EQ(line->AutoHedge, 1);
    EXPECT_EQ(line->HedgeKind, 0);
    EXPECT_EQ(line->ChosenHedgeInstrument, kFutures) << "the panel finds nothing to switch";
    EXPECT_EQ(line->OffsetChoice, 4);
}

// A band of +-10 % against one IF2106 contract of 3,600 x 300 = 1,080,000, 108 %
// of a 1,000,000 notional: switching 自动对冲 on says so once; a band of
// +-10 % against 100 shares of the stock at 100 (1 %) says nothing.
TEST_P(HedgeManagerTest, NarrowBandIsSaidWhenAutoHedgeIsSwitchedOn)
{
    HEDGE_DB_SETUP(db);
    desk.ticks->Update(MakeTick(kFutures, 3600, 3600));
    HedgeManager_OTC manager("src", 0, false);
    ASSERT_EQ(manager.AddTrade(CallOn("NB1", kStock, 100, 1000000)), 0);
    AccountInstrumentHedge* line = manager.Find(kBook, kStock);
    DeskRisk::InstallHedgeManager(0, &manager);
    auto switchOn = [&] {
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->AutoHedge = 0;
        }
        PanelFlatOption dialog(kBook, kStock);
        dialog.AutoHedgeBox()->setChecked(true);
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("确定"))
                b->click();
    };
    size_t before = SysInfoLog::Count();
    switchOn();
    EXPECT_TRUE(RiskNotices(before).isEmpty());

    HedgeLink link;
    link.Underlying = kStock;
    link.Hedge = kFutures;
    link.Multiplier = 300;
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        SetHedgeLink(*line, &link);
    }
    before = SysInfoLog::Count();
    switchOn();
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH对冲带（-10%~10%）窄于一手IF2106.CFE（约为名义本金的108.0%），"
                                         "每次越过对冲带都可能来回交易一手")});
    DeskRisk::InstallHedgeManager(0, nullptr);
    EXPECT_EQ(line->AutoHedge, 1) << "said, not refused";
}

INSTANTIATE_TEST_SUITE_P(Backends, HedgeManagerTest, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));
INSTANTIATE_TEST_SUITE_P(Backends, HedgeRoad, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));
INSTANTIATE_TEST_SUITE_P(Backends, ManualBuyBeside, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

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
    Hold(kStock, 1000000);  // the sells come out of a holding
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
