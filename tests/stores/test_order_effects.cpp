// Fund and position effects of accepting and filling orders, one table of
// cases by security class. Expected amounts are worked by hand from the rules
// stated in stores/OrderEffects.h; margin rates are 1.0 (no rate entered).
#include "stores/OrderEffects.h"
#include "stores/TradeAmounts.h"

#include "StoreTestSupport.h"
#include "TradingTestSupport.h"
#include "stores/AccountManager.h"
#include "stores/FeeMarginStore.h"
#include "stores/OpenDiskInfoLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace TradingTest;

namespace {

// Which half of an order's life a case applies: Submit for acceptance, Fill for the match, Both
// for the two added up in the same records, as for a deal entered by hand.
enum class Step { Submit, Fill, Both };

// The table below fills this by position, so the fields must stay in the order of the rows'
// heading; one put in the middle shifts all later values.
struct EffectCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t direction;
    uint8_t offset;
    uint8_t hedge;
    double price;   // order price p
    int quantity;   // q
    double fill;    // fill price t
    Step step;
    // Expected deltas.
    uint8_t line;
    // For a close this is the slot of the position being closed: a futures sell close gives 1 like
    // a buy open, and a buy close-today gives 2 like a sell open.
    uint8_t slot;
    // Changes, not resulting amounts. Futures buy open filled cheaper: 2 x 300 x 4,000 = 2,400,000
    // leaves frozen, 2 x 300 x 3,990 = 2,394,000 enters margin, and the 6,000 between them becomes
    // available.
    double balance, available, frozen, margin;
    // A stock buy filled for 1,000 adds to total but not to posAvailable, while a futures opening
    // adds to both. A stock sell accepted for 500 moves 500 from posAvailable to posFrozen, and
    // its fill takes them out of posFrozen and total.
    int total, posAvailable, unfilled, posFrozen;
};

// The Submit and Fill rows of one order add up to the whole deal. SH option sell open: acceptance
// freezes a margin of 3, and the fill brings the premium 3 x 0.25 x 10,000 = 7,500 while moving
// the 3 from frozen to margin, so the Both row has 7,500 - 3 = 7,497 available and 0 frozen. The
// reverse repo counts at face, 10 x 100 = 1,000, whatever its price of 2.35.
const EffectCase kCases[] = {
    // name, instrument, dir, off, hedge, p, q, t, step, line, slot, balance, available, frozen, margin, total, avail, unfilled, frozen
    {"stock buy accepted", kStock, 0, 1, 0, 10.0, 1000, 10.0, Step::Submit, 0, 0, 0, -10000, 10000, 0, 0, 0, 1000, 0},
    {"stock buy filled at its price", kStock, 0, 1, 0, 10.0, 1000, 10.0, Step::Fill, 0, 0, -10000, 0, -10000, 0, 1000, 0, -1000, 0},
    {"stock buy filled cheaper", kStock, 0, 1, 0, 10.0, 1000, 9.9, Step::Fill, 0, 0, -9900, 100, -10000, 0, 1000, 0, -1000, 0},
    {"stock sell accepted", kStock, 1, 2, 0, 10.5, 500, 10.5, Step::Submit, 0, 0, 0, 0, 0, 0, 0, -500, 500, 500},
    {"stock sell filled", kStock, 1, 2, 0, 10.5, 500, 10.5, Step::Fill, 0, 0, 5250, 5250, 0, 0, -500, 0, -500, -500},
    {"fund (ETF) buy as a deal", kEtf, 0, 0, 0, 2.5, 1000, 2.5, Step::Both, 0, 0, -2500, -2500, 0, 0, 1000, 0, 0, 0},
    {"reverse repo accepted at face", kRepo, 2, 0, 0, 2.35, 10, 2.35, Step::Submit, 0, 0, 0, -1000, 1000, 0, 0, 0, 10, 0},
    {"reverse repo filled at face", kRepo, 2, 0, 0, 2.35, 10, 2.35, Step::Fill, 0, 0, -1000, 0, -1000, 0, 10, 0, -10, 0},
    {"futures buy open accepted", kFutures, 0, 1, 1, 4000, 2, 4000, Step::Submit, 1, 1, 0, -2400000, 2400000, 0, 0, 0, 2, 0},
    {"futures buy open filled", kFutures, 0, 1, 1, 4000, 2, 4000, Step::Fill, 1, 1, 0, 0, -2400000, 2400000, 2, 2, -2, 0},
    {"futures buy open filled cheaper", kFutures, 0, 1, 0, 4000, 2, 3990, Step::Fill, 1, 1, 0, 6000, -2400000, 2394000, 2, 2, -2, 0},
    {"futures hedge buy open", kFutures, 0, 1, 2, 4000, 2, 4000, Step::Submit, 1, 3, 0, -2400000, 2400000, 0, 0, 0, 2, 0},
    {"futures sell open is short", kFutures, 1, 1, 1, 4000, 1, 4000, Step::Submit, 1, 2, 0, -1200000, 1200000, 0, 0, 0, 1, 0},
    {"futures hedge sell open", kFutures, 1, 1, 2, 4000, 1, 4000, Step::Submit, 1, 4, 0, -1200000, 1200000, 0, 0, 0, 1, 0},
    {"futures sell close accepted", kFutures, 1, 2, 1, 4100, 2, 4100, Step::Submit, 1, 1, 0, 0, 0, 0, 0, -2, 2, 2},
    {"futures sell close filled", kFutures, 1, 2, 1, 4100, 2, 4100, Step::Fill, 1, 1, 0, 2460000, 0, -2460000, -2, 0, -2, -2},
    {"futures buy close-today of a short", kFutures, 0, 3, 1, 4100, 1, 4100, Step::Fill, 1, 2, 0, 1230000, 0, -1230000, -1, 0, -1, -1},
    {"futures without class record", kBareFutures, 0, 1, 1, 70000, 1, 70000, Step::Submit, 1, 1, 0, -70000, 70000, 0, 0, 0, 1, 0},
    {"SH option buy open accepted", kShOption, 0, 1, 1, 0.25, 3, 0.25, Step::Submit, 2, 1, 0, -7500, 7500, 0, 0, 0, 3, 0},
    {"SH option buy open filled cheaper", kShOption, 0, 1, 1, 0.25, 3, 0.24, Step::Fill, 2, 1, -7200, 300, -7500, 0, 3, 3, -3, 0},
    {"SH option sell open accepted", kShOption, 1, 1, 1, 0.25, 3, 0.25, Step::Submit, 2, 2, 0, -3, 3, 0, 0, 0, 3, 0},
    {"SH option sell open filled", kShOption, 1, 1, 1, 0.25, 3, 0.25, Step::Fill, 2, 2, 7500, 7500, -3, 3, 3, 3, -3, 0},
    {"SH option sell open as a deal", kShOption, 1, 1, 1, 0.25, 3, 0.25, Step::Both, 2, 2, 7500, 7497, 0, 3, 3, 3, 0, 0},
    {"SH option buy close accepted", kShOption, 0, 2, 1, 0.2, 3, 0.2, Step::Submit, 2, 2, 0, -6000, 6000, 0, 0, -3, 3, 3},
    {"SH option buy close filled cheaper", kShOption, 0, 2, 1, 0.2, 3, 0.19, Step::Fill, 2, 2, -5700, 303, -6000, -3, -3, 0, -3, -3},
    {"SH option sell close accepted", kShOption, 1, 2, 1, 0.3, 3, 0.3, Step::Submit, 2, 1, 0, 0, 0, 0, 0, -3, 3, 3},
    {"SH option sell close filled", kShOption, 1, 2, 1, 0.3, 3, 0.3, Step::Fill, 2, 1, 9000, 9000, 0, 0, -3, 0, -3, -3},
    {"SH option exercise to close", kShOption, 3, 2, 1, 0.3, 3, 0.3, Step::Both, 2, 2, 9000, 9000, 0, 0, -3, -3, 0, 0},
    {"SZ option goes to the ETF option line", kSzOption, 0, 1, 1, 0.1, 1, 0.1, Step::Submit, 2, 1, 0, -1000, 1000, 0, 0, 0, 1, 0},
    {"CFFEX option goes to the futures line", kCfOption, 1, 1, 1, 50, 2, 50, Step::Submit, 1, 2, 0, -2, 2, 0, 0, 0, 2, 0},
    {"index accepted: position only", kIndex, 0, 1, 1, 5000, 1, 5000, Step::Submit, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0},
    {"index filled: position only", kIndex, 0, 1, 1, 5000, 1, 5000, Step::Fill, 0, 1, 0, 0, 0, 0, 1, 1, -1, 0},
};

// Puts expected and found values side by side, so a failing row can be read without a debugger.
// The uint8_t fields go through int because a stream would print them as characters.
std::string Describe(const EffectCase& c, const Fund& f, const Position1& p)
{
    std::ostringstream out;
    out << c.name << " [instrument " << c.instrument << " dir " << int(c.direction) << " off " << int(c.offset)
        << " hedge " << int(c.hedge) << " p " << c.price << " q " << c.quantity << " t " << c.fill << "]\n"
        << "  expected fund line " << int(c.line) << " bal " << c.balance << " avail " << c.available << " frozen "
        << c.frozen << " margin " << c.margin << "; position slot " << int(c.slot) << " total " << c.total
        << " avail " << c.posAvailable << " unfilled " << c.unfilled << " frozen " << c.posFrozen << "\n"
        << "  found    fund line " << int(f.AccountType) << " bal " << f.Balance << " avail " << f.Available
        << " frozen " << f.Frozen << " margin " << f.Margin << "; position slot " << int(p.Slot) << " total "
        << p.Total << " avail " << p.Available << " unfilled " << p.Unfilled << " frozen " << p.Frozen;
    return out.str();
}

// Works out an order's effects into two records the caller supplies blank. It returns void because
// ASSERT_NE needs that, and a failed ASSERT ends only this function, not the calling test.
void Apply(const Order& order, double fillPrice, Step step, Fund& fund, Position1& position)
{
    const SecuInfo* info = GetSecuInfoManager()->Find(order.Instrument);
    ASSERT_NE(info, nullptr);
    // Acceptance goes first and the fill second into the same records, so with Step::Both the fill
    // has to add to what acceptance wrote, not replace it.
    if (step != Step::Fill)
        order.CalcSubmitEffect(*info, fund, position);
    if (step != Step::Submit) {
        Trade trade;
        order.ToTrade(trade);
        // Price and quantity are set after ToTrade so that nothing it writes can replace them. The
        // whole order quantity is matched, so this helper does not cover partial fills.
        trade.MatchedPrice = fillPrice;
        trade.MatchedQuantity = order.Quantity;
        trade.CalcFillEffect(order, fund, position);
    }
}

Order MakeOrder(INSTRUMENT instrument, uint8_t direction, uint8_t offset, uint8_t hedge, double price, int quantity)
{
    Order o;
    o.OrderId = 1;
    o.Account = 10001;
    o.Instrument = instrument;
    o.Direction = direction;
    o.Offset = offset;
    o.HedgeFlag = hedge;
    o.Price = price;
    o.Quantity = quantity;
    return o;
}

// Products such as 1,000 x 9.9 are not exact in binary floating point; a millionth is far below a
// cent yet above the rounding of sums in the millions.
constexpr double kTolerance = 1e-6;

} // namespace

TEST(OrderEffects, TableOfCases)
{
    Securities securities;
    for (const EffectCase& c : kCases) {
        // New records for each case, so the amounts found are the deltas themselves and no case
        // sees another's.
        Fund fund;
        Position1 position;
        Apply(MakeOrder(c.instrument, c.direction, c.offset, c.hedge, c.price, c.quantity), c.fill, c.step, fund,
              position);
        const std::string what = Describe(c, fund, position);
        EXPECT_EQ(fund.Account, 10001) << what;
        EXPECT_EQ(position.Account, 10001) << what;
        EXPECT_EQ(position.Instrument, c.instrument) << what;
        EXPECT_EQ(fund.AccountType, c.line) << what;
        EXPECT_EQ(position.Slot, c.slot) << what;
        EXPECT_NEAR(fund.Balance, c.balance, kTolerance) << what;
        EXPECT_NEAR(fund.Available, c.available, kTolerance) << what;
        EXPECT_NEAR(fund.Frozen, c.frozen, kTolerance) << what;
        EXPECT_NEAR(fund.Margin, c.margin, kTolerance) << what;
        // An order's effects leave equity and profit at zero; in the round trip below,
        // DynamicEquity is read only after the store has taken the deltas in.
        EXPECT_EQ(fund.InitialEquity, 0.0) << what;
        EXPECT_EQ(fund.TodayPL, 0.0) << what;
        EXPECT_EQ(fund.DynamicEquity, 0.0) << what;
        EXPECT_EQ(position.Total, c.total) << what;
        EXPECT_EQ(position.Available, c.posAvailable) << what;
        EXPECT_EQ(position.Unfilled, c.unfilled) << what;
        EXPECT_EQ(position.Frozen, c.posFrozen) << what;
        // Free cash stays balance less frozen less margin.
        EXPECT_NEAR(fund.Available, fund.Balance - fund.Frozen - fund.Margin, kTolerance) << what;
    }
}

// A futures position of 2 opened and closed again through the account store,
// which keeps what the contracts cost (margin rate 1, x 300): the close gives
// back the margin they took at the opening price, 2 x 4,000 x 300 = 2,400,000,
// and books (close - open) x 2 x 300 into the balance, for a long and the
// opposite for a short. Nothing is left in margin, and what is free is the
// profit.
TEST(OrderEffects, FuturesRoundTripGivesBackItsMarginAndBooksItsProfit)
{
    Securities securities;
    const struct { const char* name; uint8_t openSide; double open; double close; double profit; } cases[] = {
        {"long, same price", 0, 4000, 4000, 0},
        {"long, closed higher", 0, 4000, 4100, 60000},
        {"short, closed lower", 1, 4000, 3900, 60000},
        {"short, closed higher", 1, 4000, 4100, -60000},
    };
    for (const auto& c : cases) {
        // A store per case, since in a shared one the 60,000 of the second case would still be in
        // the balance of the third.
        AccountManager store(QString(), false);
        Fund start;
        start.Account = 10001;
        start.AccountType = AT_Futures;
        // The line starts blank, so what is read back at the end is the sum of the two deals.
        ASSERT_TRUE(store.LocalAccounts().AddFund(start));
        const uint8_t closeSide = c.openSide == 0 ? 1 : 0;
        Position1 opening, closing;
        // The opening must be booked first, since the close draws on the cost it left in the
        // store. Each pair points to the record its deltas go to, so both can be compared after
        // the loop.
        for (const auto& step : {std::make_pair(MakeOrder(kFutures, c.openSide, OF_Open, 1, c.open, 2), &opening),
                                 std::make_pair(MakeOrder(kFutures, closeSide, OF_Close, 1, c.close, 2), &closing)}) {
            Fund fund;
            Apply(step.first, step.first.Price, Step::Both, fund, *step.second);
            // Apply keeps its own trade to itself, so the same fill is built again for
            // FillLineCost.
            Trade trade;
            step.first.ToTrade(trade);
            trade.MatchedPrice = step.first.Price;
            trade.MatchedQuantity = step.first.Quantity;
            LineCostDelta cost;
            ASSERT_TRUE(FillLineCost(trade, step.first, cost));
            std::vector<Position1*> stored;
            // The close's own delta gives back margin at the closing price: closed at 4,100 that
            // is 2 x 300 x 4,100 = 2,460,000, though the opening took 2,400,000. The cost delta
            // goes in beside the fund and position deltas so that the store can settle by what the
            // contracts cost; the checks below then want no margin left and 60,000 in the balance.
            ASSERT_NE(store.AddFillDeltas(fund, {*step.second}, {cost}, stored), nullptr);
        }
        const Fund fund = store.LocalAccounts().Read(*store.LocalAccounts().FindFund(10001, AT_Futures));
        std::ostringstream what;
        what << c.name << ": open " << c.open << " close " << c.close << " -> balance " << fund.Balance
             << " available " << fund.Available << " frozen " << fund.Frozen << " margin " << fund.Margin;
        EXPECT_NEAR(fund.Balance, c.profit, kTolerance) << what.str();
        EXPECT_NEAR(fund.Frozen, 0.0, kTolerance) << what.str();
        EXPECT_NEAR(fund.Margin, 0.0, kTolerance) << what.str();
        EXPECT_NEAR(fund.Available, c.profit, kTolerance) << what.str();
        EXPECT_NEAR(fund.DynamicEquity, c.profit, kTolerance) << what.str();
        EXPECT_EQ(opening.Slot, closing.Slot) << what.str();  // the close touches the opened slot
        // The two fills cancel, +2 and -2 in total; in each deal the 2 unfilled at acceptance are
        // taken off again by its fill.
        EXPECT_EQ(opening.Total + closing.Total, 0) << what.str();
        EXPECT_EQ(opening.Unfilled + closing.Unfilled, 0) << what.str();
        // A quantity left here would be the cost of contracts the position no longer holds.
        EXPECT_EQ(store.ReadLineCost(10001, kFutures, opening.Slot).quantity, 0) << what.str();
    }
}

TEST(OrderEffects, FillOfUnknownInstrumentWritesOnlyWhoAndWhat)
{
    Securities securities;
    Order order = MakeOrder(424242, 0, 1, 1, 10, 5);
    Trade trade;
    order.ToTrade(trade);
    trade.MatchedPrice = 10;
    trade.MatchedQuantity = 5;
    Fund fund;
    Position1 position;
    // Called directly because Apply stops at its ASSERT when the instrument has no record. Without
    // one there is no slot or multiplier to work with, so only the account and instrument are
    // written.
    trade.CalcFillEffect(order, fund, position);
    EXPECT_EQ(fund.Account, 10001);
    EXPECT_EQ(position.Account, 10001);
    EXPECT_EQ(position.Instrument, 424242);
    EXPECT_EQ(position.Slot, 0);
    EXPECT_EQ(position.Total, 0);
    EXPECT_EQ(fund.Balance, 0.0);
    EXPECT_EQ(fund.Available, 0.0);
}

TEST(OrderEffects, MarginsFaceAmountsAndTradedAmounts)
{
    Securities securities;
    // Rates are 1.0 while no rate is entered.
    EXPECT_DOUBLE_EQ(CalcMargin(10001, kFutures, 2, 4000), 2 * 300 * 4000.0);
    EXPECT_DOUBLE_EQ(CalcMargin(10001, kBareFutures, 2, 70000), 2 * 70000.0);
    // At rate 1.0 an option's margin is 1 per contract; the price has no part in it.
    EXPECT_DOUBLE_EQ(CalcMargin(10001, kShOption, 3, 0.25), 3.0);
    // A margin of 0 means a known security that ties up none, and -1 one that cannot be found, so
    // the result must be checked before it is added to an amount.
    EXPECT_DOUBLE_EQ(CalcMargin(10001, kStock, 100, 10), 0.0);
    EXPECT_DOUBLE_EQ(CalcMargin(10001, kIndex, 100, 10), 0.0);
    EXPECT_DOUBLE_EQ(CalcMargin(10001, 424242, 100, 10), -1.0);

    Order order = MakeOrder(kRepo, 2, 0, 0, 2.35, 10);
    EXPECT_DOUBLE_EQ(order.FaceAmount(), 1000.0);
    order.Instrument = 424242;
    EXPECT_DOUBLE_EQ(order.FaceAmount(), -1.0);
    EXPECT_DOUBLE_EQ(order.Margin(), -1.0);
    Trade trade;
    trade.Instrument = kFutures;
    trade.MatchedQuantity = 1;
    trade.MatchedPrice = 4000;
    EXPECT_DOUBLE_EQ(trade.Margin(), 1200000.0);
    EXPECT_DOUBLE_EQ(trade.FaceAmount(), 100.0);

    EXPECT_DOUBLE_EQ(TradeAmount(kFutures, 4000, 2), 2400000.0);
    EXPECT_DOUBLE_EQ(TradeAmount(kStock, 10.5, 100), 1050.0);
    // CalcMargin above does without the class record and takes quantity x price, 140,000 for two;
    // TradeAmount gives -1 instead.
    EXPECT_DOUBLE_EQ(TradeAmount(kBareFutures, 70000, 1), -1.0);  // no class record
    EXPECT_DOUBLE_EQ(TradeAmount(424242, 1, 1), -1.0);
}

// Rates entered for the account (or for account 0) replace the default 1.0.
TEST(OrderEffects, EnteredMarginRatesSetFuturesAndOptionMargins)
{
    Securities securities;
    StoreTest::InstalledDb db(TestDb::Backend::SQLite, {"margin_rates.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    OpenDiskInfoLog::ResetForTests();
    // CalcMargin is not passed this store although its results depend on the loaded rates, so keep
    // the local until the last check.
    FeeMarginStore rates;
    ASSERT_TRUE(rates.LoadMargins());

    // A futures rate is a share of the contract value, 2,400,000 x 0.12 = 288,000, while the
    // option rate two lines on is an amount per contract.
    EXPECT_DOUBLE_EQ(CalcMargin(10001, kFutures, 2, 4000), 2 * 300 * 4000 * 0.12);
    EXPECT_DOUBLE_EQ(CalcMargin(10002, kFutures, 2, 4000), 2 * 300 * 4000 * 1.0);  // no rate of its own
    EXPECT_DOUBLE_EQ(CalcMargin(10001, kShOption, 3, 0.25), 3 * 5000.0);          // account 0's rate

    // Opening 2 contracts at 4000 freezes 288,000; the fill at that price
    // moves it into margin and leaves the balance.
    Fund fund;
    Position1 position;
    Apply(MakeOrder(kFutures, 0, OF_Open, 2, 4000, 2), 4000, Step::Submit, fund, position);
    EXPECT_DOUBLE_EQ(fund.Frozen, 288000);
    EXPECT_DOUBLE_EQ(fund.Available, -288000);
    EXPECT_EQ(position.Slot, PS_LongHedge);
    // Blank records again, so these are the fill's deltas alone; added to those above they give 0
    // frozen, 288,000 margin and -288,000 available.
    Fund filled;
    Position1 added;
    Apply(MakeOrder(kFutures, 0, OF_Open, 2, 4000, 2), 4000, Step::Fill, filled, added);
    EXPECT_DOUBLE_EQ(filled.Margin, 288000);
    EXPECT_DOUBLE_EQ(filled.Frozen, -288000);
    EXPECT_DOUBLE_EQ(filled.Balance, 0);
    EXPECT_DOUBLE_EQ(filled.Available, 0);

    // A sold call as one manual deal: free cash nets premium less margin.
    Fund deal;
    Position1 dealPosition;
    Apply(MakeOrder(kShOption, 1, OF_Open, 1, 0.25, 3), 0.25, Step::Both, deal, dealPosition);
    // The result is 7,500 - 15,000 = -7,500: the sale uses up free cash because the margin exceeds
    // the premium.
    EXPECT_DOUBLE_EQ(deal.Available, 3 * 0.25 * 10000 - 15000);
    EXPECT_DOUBLE_EQ(deal.Frozen, 0);
    EXPECT_DOUBLE_EQ(deal.Margin, 15000);
    EXPECT_DOUBLE_EQ(deal.Balance, 7500);
}

namespace {

// What a close may close with its offset, by exchange. A long line of 3
// contracts, 1 of them opened today, all available unless working closes
// froze some (available given). CU2107 (上期所) keeps today's part apart;
// IF2106 (中金所) does not.
struct ClosableCase
{
    const char* name;
    INSTRUMENT instrument;
    uint8_t direction, offset;
    // Must equal 3 less the sum of working: {1, 0, 0} goes with 2 and {0, 0, 3} with 0. A new row
    // that breaks this describes a line that cannot exist.
    int32_t available;
    // In the order plain closes, closes of today's part, closes that take the earlier contracts
    // first.
    WorkingCloses working;
    // Here -1 marks an order that is no close at all, while 0 is a close with nothing left to
    // take.
    int32_t closable;
};

// With 2 earlier contracts and 1 of today, a working plain close of 1 on 上期所 leaves 2 - 1 = 1 to
// another plain close and does not touch today's 1. On 中金所 both offsets draw on the whole line, so
// only the available count limits them: 3, or 1 behind a working close of 2.
const ClosableCase kClosableCases[] = {
    {"cffex_close_takes_the_line", kFutures, Side_Sell, OF_Close, 3, {}, 3},
    {"cffex_close_today_takes_the_line", kFutures, Side_Sell, OF_CloseToday, 3, {}, 3},
    {"cffex_close_behind_a_working_close", kFutures, Side_Sell, OF_Close, 1, {2, 0, 0}, 1},
    {"shfe_close_today_takes_todays", kBareFutures, Side_Sell, OF_CloseToday, 3, {}, 1},
    {"shfe_close_takes_the_earlier", kBareFutures, Side_Sell, OF_Close, 3, {}, 2},
    {"shfe_close_first_takes_the_line", kBareFutures, Side_Sell, OF_CloseOldFirst, 3, {}, 3},
    {"shfe_close_behind_a_working_close", kBareFutures, Side_Sell, OF_Close, 2, {1, 0, 0}, 1},
    {"shfe_close_today_beside_a_working_close", kBareFutures, Side_Sell, OF_CloseToday, 2, {1, 0, 0}, 1},
    // A working 先平 of 2 takes the 2 earlier ones first.
    {"shfe_close_behind_a_close_first", kBareFutures, Side_Sell, OF_Close, 1, {0, 0, 2}, 0},
    {"shfe_close_today_behind_a_close_first", kBareFutures, Side_Sell, OF_CloseToday, 1, {0, 0, 2}, 1},
    // One of 3 reaches today's part.
    {"shfe_close_today_behind_a_larger_close_first", kBareFutures, Side_Sell, OF_CloseToday, 0, {0, 0, 3}, 0},
    {"shfe_close_today_behind_a_close_today", kBareFutures, Side_Sell, OF_CloseToday, 2, {0, 1, 0}, 0},
    {"an_opening_closes_nothing", kBareFutures, Side_Sell, OF_Open, 3, {}, -1},
    {"a_stock_sell_is_not_a_close", kStock, Side_Sell, OF_Close, 3, {}, -1},
};

} // namespace

TEST(OrderEffects, WhatAnOffsetMayCloseOnItsExchange)
{
    Securities securities;
    for (const ClosableCase& c : kClosableCases) {
        const SecuInfo* security = securities.manager().Find(c.instrument);
        ASSERT_NE(security, nullptr) << c.name;
        Order order;
        order.Instrument = c.instrument;
        order.Direction = c.direction;
        order.Offset = c.offset;
        Position1 line;
        line.Total = 3;
        line.Available = c.available;
        // The literal 1 is how many of the line's 3 contracts were opened today; the other 2 are
        // the earlier ones.
        EXPECT_EQ(ClosableOf(*security, order, line, 1, c.working), c.closable) << c.name;
    }
}
