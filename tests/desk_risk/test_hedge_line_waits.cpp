#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "HedgeTestSupport.h"
#include "LegTestSupport.h"
#include "RiskNotices.h"

#include "app/UserConfig.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"
#include "trading/PanelDetailOrder.h"
#include "trading/algo/ExitNote.h"
#include "ui/mainwindow/ExitNotes.h"

#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"

#include <QDateTime>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

using TradingTest::kFutures;
using TradingTest::kStock;

// What holds a hedge line back is said, a line back inside its band cancels
// its order, a new day starts at no hedge, the exit question holds hedging,
// and a login's offset and ticks reach the lines.
namespace {

const int kToday = 20240306;
const int kNextDay = 20240307;
constexpr int32_t kBook = DeskTest::kAccount;
constexpr int32_t kTen = 10 * 3600 * 1000;  // 10:00:00.000

constexpr int64_t At(int hour, int minute, int second = 0)
{
    return ((hour * 60 + minute) * 60 + second) * 1000LL;
}

PackedDateTime clockNow;
PackedDateTime ClockNow()
{
    return clockNow;
}

// The hedge engine's clock, set by the case.
struct TestClock
{
    TestClock() { SetHedgeClockForTests(&ClockNow); }
    ~TestClock() { SetHedgeClockForTests(nullptr); }
    void At(int32_t date, int64_t msOfDay)
    {
        clockNow.Clear();
        clockNow.Set(date, static_cast<int32_t>(msOfDay));
    }
};

using hedgetest::HoldBackCancels;
using hedgetest::MakeTick;

// The retries of a cancel in the log since mark.
int CancelRetries(int mark)
{
    int count = 0;
    for (const QString& text : TestLog::LinesSince(mark))
        if (text.contains(QStringLiteral("sent again: not confirmed")))
            ++count;
    return count;
}

class HedgeWaits : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        clock.At(kToday, kTen);
        desk.UseTickStore();
        desk.ticks->Update(MakeTick(kStock, 100, 100));
    }
    void TearDown() override
    {
        DispatchTargets::SetHedgeManager(0, nullptr);
        DeskRisk::InstallHedgeManager(0, nullptr);
        SetToday(0);
    }
    Trade_OTC CallOn(const std::string& no, double notional, int direction = 1)
    {
        Trade_OTC t = booktest::VanillaCall(no, kBook, calendar.After(kToday, 120), 120 / 252.0, kStock);
        t.initialPrice = 100;
        t.notional = notional;
        t.quantity = notional / 100;
        t.direction = direction;
        set_param(t.values, ParamId::Spot, 100.0);
        return t;
    }
    void Hold(INSTRUMENT instrument, int32_t quantity) { hedgetest::Hold(desk, instrument, quantity, kBook); }
    // A call bought on 1,000,000 at 100, capped at delta 0.5: +500,000, ratio
    // 0.5 against the band of +-10 %, so 100 % is sold: 5,000 at bid 99.99.
    AccountInstrumentHedge* ArmSellOf5000(HedgeManager_OTC& manager, int32_t interval = 0)
    {
        EXPECT_EQ(manager.AddTrade(CallOn("W1", 1000000)), 0);
        desk.UseRealDispatch();
        DispatchTargets::SetHedgeManager(0, &manager);
        manager.SetMonitoring(true);
        Hold(kStock, 100000);
        AccountInstrumentHedge* line = manager.Find(kBook, kStock);
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 1;
        line->MinInterval = interval;
        line->LastHedgeTime.Clear();  // no hedge yet today
        line->VolQuantile = 0;
        line->DeltaCap = 0.5;
        line->UpperRatio = 100;
        line->LowerRatio = 100;
        return line;
    }
    // The same line with the band widened to +-60 %: at ratio 0.5 it is
    // inside it and sends nothing.
    AccountInstrumentHedge* ArmInsideAWideBand(HedgeManager_OTC& manager)
    {
        AccountInstrumentHedge* line = ArmSellOf5000(manager);
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperBound = 0.6;
        line->LowerBound = -0.6;
        return line;
    }
    void Tick(HedgeManager_OTC& manager, double last = 100)
    {
        hedgetest::Feed(desk, manager, MakeTick(kStock, last, 100));
    }
    // The counter holds back its cancel reports in held; the next tick sends
    // the armed line's one order.
    void SendWithCancelsHeld(HedgeManager_OTC& manager, std::vector<Order>& held)
    {
        HoldBackCancels(desk, held);
        Tick(manager);
        ASSERT_EQ(desk.submitted.size(), 1u);
    }

    // The two sides of one case, by its figures above.
    void CancelNeverConfirmed(int32_t interval, int64_t wait);
    void AcrossMidnight(int32_t maxHedges);
    void AFinalStatusBeforeItsTrades(bool allCome);
    void CancelledAtALimit(int32_t maxHedges, int32_t maxWorking, int32_t interval);
    void FlatInsideTheBand(uint8_t sentBy);
    void ReplacePartlyFilled(bool modifyPrice);
    void TimedFlatNotSent(int why);

    legtest::WeekdayCalendar calendar;
    TestClock clock;
    DeskTest::Desk desk;
};

#define WAITS_DB_SETUP(db)                                                               \
    VELK_NEED_BACKEND(GetParam());                                                       \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("otc_trades.sql")});             \
    ASSERT_TRUE(db.ok()) << db.error().toStdString();                                    \
    legtest::LoadedDictionary dictionary

// The sell of 5,000 works; a call sold on 2,000,000 turns the line to the
// other side (-500,000), so the sell is cancelled at tc, the first tick after
// the interval. The counter never confirms. The line waits the longer of its
// interval and 30 s: one tick before the wait nothing happens; at the wait it
// says once which order it waits for and sends the cancel again, and again
// after each further wait, never a second notice.
void HedgeWaits::CancelNeverConfirmed(int32_t interval, int64_t wait)
{
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager, interval);
    std::vector<Order> held;
    ASSERT_NO_FATAL_FAILURE(SendWithCancelsHeld(manager, held));
    const Order sell = desk.submitted[0];
    ASSERT_EQ(sell.Quantity, 5000);
    ASSERT_EQ(manager.AddTrade(CallOn("W2", 2000000, -1)), 0);

    const int64_t tc = kTen + interval + 1;
    clock.At(kToday, tc);
    Tick(manager);
    ASSERT_EQ(held.size(), 1u) << "the first cancel";
    const int mark = TestLog::Mark();
    const size_t before = SysInfoLog::Count();
    clock.At(kToday, tc + wait - 1);
    Tick(manager);
    EXPECT_EQ(CancelRetries(mark), 0);
    EXPECT_TRUE(RiskNotices(before).isEmpty());
    clock.At(kToday, tc + wait);
    Tick(manager);
    EXPECT_EQ(CancelRetries(mark), 1);
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH对冲线：委托%1撤单待确认，已再次撤单").arg(sell.OrderId)});
    clock.At(kToday, tc + wait + 1000);
    Tick(manager);
    EXPECT_EQ(CancelRetries(mark), 1);
    clock.At(kToday, tc + 2 * wait);
    Tick(manager);
    EXPECT_EQ(CancelRetries(mark), 2);
    EXPECT_EQ(RiskNotices(before).size(), 1);
    EXPECT_EQ(desk.submitted.size(), 1u) << "nothing beside the order waited for";
    EXPECT_EQ(line->HedgeCount, 1);

    OTCClient::HandleOrder(held[0]);
    EXPECT_EQ(line->WorkingCount.load(), 0);
}

TEST_P(HedgeWaits, ACancelNeverConfirmedIsSaidAfter30s)
{
    WAITS_DB_SETUP(db);
    CancelNeverConfirmed(0, 30000);
}

TEST_P(HedgeWaits, ACancelNeverConfirmedIsSaidAfterALongerInterval)
{
    WAITS_DB_SETUP(db);
    CancelNeverConfirmed(60000, 60000);
}

// The sell of 5,000 is reported 全部成交 before its trades, which a counter
// may send in parts. With the whole 5,000 in (3,000 and 2,000) the order ends
// at 5,000 and the line, at no exposure, sends nothing more. With only 3,000
// in, the line waits the longer of its interval and 30 s, says once that it
// waits for the trade and only then settles the order at 3,000: +200,000 is
// left (ratio 0.2, above the band) and the next tick sells 100 % of it,
// 2,000. The 2,000 coming after that moves the position and releases nothing.
void HedgeWaits::AFinalStatusBeforeItsTrades(bool allCome)
{
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager);
    Tick(manager);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    Order done = sell;
    done.Status = OS_Filled;
    done.Unfilled = 0;
    OTCClient::HandleOrder(done);
    auto trade = [&](int32_t tradeNo, int32_t quantity) {
        Trade fill;
        sell.ToTrade(fill);
        fill.TradeNo = tradeNo;
        fill.Source = FS_Counter;
        fill.MatchedQuantity = quantity;
        fill.MatchedPrice = 99.99;
        ASSERT_TRUE(OTCClient::HandleTrade(fill));
    };
    const size_t before = SysInfoLog::Count();
    clock.At(kToday, kTen + 1000);
    ASSERT_NO_FATAL_FAILURE(trade(9301, 3000));
    for (int64_t at : {kTen + 2000, kTen + 29999}) {
        clock.At(kToday, at);
        Tick(manager);
    }
    EXPECT_EQ(desk.submitted.size(), 1u) << "the rest of a 全部成交 is awaited";
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_TRUE(RiskNotices(before).isEmpty());
    if (allCome) {
        ASSERT_NO_FATAL_FAILURE(trade(9302, 2000));
        EXPECT_EQ(line->WorkingCount.load(), 0);
        EXPECT_EQ(line->Position, -5000);
        for (int64_t at : {kTen + 30000, kTen + 31000}) {
            clock.At(kToday, at);
            Tick(manager);
        }
        EXPECT_DOUBLE_EQ(line->Exposure, 0);
        EXPECT_EQ(desk.submitted.size(), 1u);
        EXPECT_TRUE(RiskNotices(before).isEmpty());
        EXPECT_EQ(line->HedgeCount, 1);
        return;
    }
    clock.At(kToday, kTen + 30000);
    Tick(manager);
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH对冲线：委托%1成交待回报").arg(sell.OrderId)});
    EXPECT_EQ(line->WorkingCount.load(), 0);
    EXPECT_NEAR(line->WorkingAmount, 0, 1e-6);
    EXPECT_EQ(line->Position, -3000);
    clock.At(kToday, kTen + 31000);
    Tick(manager);
    EXPECT_DOUBLE_EQ(line->Exposure, 200000);
    ASSERT_EQ(desk.submitted.size(), 2u);
    EXPECT_EQ(desk.submitted[1].Direction, Side_Sell);
    EXPECT_EQ(desk.submitted[1].Quantity, 2000);
    EXPECT_EQ(line->HedgeCount, 2);
    const double working = line->WorkingAmount;
    ASSERT_NO_FATAL_FAILURE(trade(9302, 2000));
    EXPECT_EQ(line->Position, -5000);
    EXPECT_NEAR(line->WorkingAmount, working, 1e-6);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    EXPECT_EQ(RiskNotices(before).size(), 1);
}

TEST_P(HedgeWaits, AFinalStatusWhoseTradesComeInPartsEndsWhole)
{
    WAITS_DB_SETUP(db);
    AFinalStatusBeforeItsTrades(true);
}

TEST_P(HedgeWaits, AShortFinalStatusIsSettledOnlyAfterTheWait)
{
    WAITS_DB_SETUP(db);
    AFinalStatusBeforeItsTrades(false);
}

// The line sells 5,000 and then stands at its count limit (1 of 1), at its
// working limit (1 of 1), or inside its interval (60 s). A call sold on
// 2,000,000 turns it to the other side (-500,000): the limits hold back only
// a new order, so its sell is cancelled at the next tick all the same.
void HedgeWaits::CancelledAtALimit(int32_t maxHedges, int32_t maxWorking, int32_t interval)
{
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager, interval);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->MaxHedges = maxHedges;
        line->MaxWorking = maxWorking;
    }
    std::vector<Order> held;
    ASSERT_NO_FATAL_FAILURE(SendWithCancelsHeld(manager, held));
    ASSERT_EQ(manager.AddTrade(CallOn("W2", 2000000, -1)), 0);
    clock.At(kToday, kTen + 1000);
    Tick(manager);
    ASSERT_EQ(held.size(), 1u) << "its cancel";
    EXPECT_EQ(held[0].OrderId, desk.submitted[0].OrderId);
    EXPECT_EQ(desk.submitted.size(), 1u);
    OTCClient::HandleOrder(held[0]);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    EXPECT_EQ(line->HedgeCount, 1);
}

TEST_P(HedgeWaits, ALineAtItsCountLimitStillCancels)
{
    WAITS_DB_SETUP(db);
    CancelledAtALimit(1, 400, 0);
}

TEST_P(HedgeWaits, ALineAtItsWorkingLimitStillCancels)
{
    WAITS_DB_SETUP(db);
    CancelledAtALimit(10, 1, 0);
}

TEST_P(HedgeWaits, ALineInsideItsIntervalStillCancels)
{
    WAITS_DB_SETUP(db);
    CancelledAtALimit(10, 400, 60000);
}

// The line's band is +-60 %: at +500,000 (ratio 0.5) it is inside it, with
// 自动对冲 on. A flat (全平, or the timed flat) of the book sells 5,000 and
// the summary counts the one flat sent (book 10002 has no line here). The
// flat works on through the in-band ticks, where an order the band sent is
// cancelled, and fills: the line is flat.
void HedgeWaits::FlatInsideTheBand(uint8_t sentBy)
{
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmInsideAWideBand(manager);
    Tick(manager);
    ASSERT_TRUE(desk.submitted.empty()) << "inside its band the line sends nothing";
    EXPECT_EQ(DeskHedge::FlatBooks(manager, {kBook, 10002}, 100, sentBy), 1);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order flat = desk.submitted[0];
    EXPECT_EQ(flat.Direction, Side_Sell);
    EXPECT_EQ(flat.Quantity, 5000);
    EXPECT_EQ(flat.HedgeSentBy, sentBy);
    for (int i = 1; i <= 3; ++i) {
        clock.At(kToday, kTen + i * 1000);
        Tick(manager);
    }
    EXPECT_EQ(desk.StoredOrder(flat.OrderId).Status, OS_Reported);
    EXPECT_EQ(desk.submitted.size(), 1u) << "no cancel, no second order";
    EXPECT_EQ(line->WorkingCount.load(), 1);
    MockOrderSuccess(flat);
    Tick(manager);
    EXPECT_EQ(desk.StoredOrder(flat.OrderId).Status, OS_Filled);
    EXPECT_EQ(line->Position, -5000);
    EXPECT_DOUBLE_EQ(line->Exposure, 0);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    EXPECT_EQ(line->HedgeCount, 0) << "a flat is no automatic hedge";
}

TEST_P(HedgeWaits, AFlatOfALineInsideItsBandWorksUntilItFills)
{
    WAITS_DB_SETUP(db);
    FlatInsideTheBand(HO_Flat);
}

TEST_P(HedgeWaits, ATimedFlatOfALineInsideItsBandWorksUntilItFills)
{
    WAITS_DB_SETUP(db);
    FlatInsideTheBand(HO_TimedFlat);
}

// The flat of 5,000 works inside the band of +-60 %; a call sold on 2,000,000
// turns the line to -500,000 (ratio -1/6) and the band is narrowed to +-10 %:
// the line is beyond it on the other side and cancels the flat.
TEST_P(HedgeWaits, AFlatIsCancelledWhenTheLineCrossesToTheOtherSide)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmInsideAWideBand(manager);
    Tick(manager);
    ASSERT_TRUE(DeskHedge::FlatLine(manager, kBook, kStock, 100));
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order flat = desk.submitted[0];
    ASSERT_EQ(manager.AddTrade(CallOn("W2", 2000000, -1)), 0);
    Tick(manager);
    EXPECT_EQ(desk.StoredOrder(flat.OrderId).Status, OS_Reported) << "-1/6 is inside +-60 %";
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperBound = 0.1;
        line->LowerBound = -0.1;
    }
    Tick(manager);
    EXPECT_EQ(desk.StoredOrder(flat.OrderId).Status, OS_Cancelled);
    EXPECT_EQ(line->WorkingCount.load(), 0);
}

// A trader's 立刻补单 of the line's working sell (the sell above its band):
// the sell is cancelled and the rest sent again at the bid. The replacement
// is the line's, as the trader's: the line sends nothing beside it, and back
// inside its band (delta capped at 0.05) it leaves it working, as it leaves
// what its band did not send.
TEST_P(HedgeWaits, AReplacedHedgeOrderStaysTheLines)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager);
    Tick(manager);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order stored = desk.StoredOrder(desk.submitted[0].OrderId);
    Order fresh;
    fresh.CopyParamsFrom(stored);
    ASSERT_TRUE(MockCancelOrder(stored.OrderId));
    fresh.Quantity = stored.Unfilled;
    fresh.SourceOrderId = stored.OrderId;
    fresh.Price = 99.99;
    MockSubmitOrder(fresh);
    const Order replacement = desk.submitted.back();
    ASSERT_NE(replacement.OrderId, stored.OrderId);
    EXPECT_EQ(replacement.HedgeUnderlying, kStock);
    EXPECT_EQ(replacement.HedgeSentBy, HO_Replaced);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    const size_t sent = desk.submitted.size();
    clock.At(kToday, kTen + 1000);
    Tick(manager);
    EXPECT_EQ(desk.submitted.size(), sent) << "nothing beside the replacement";
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.05;
    }
    Tick(manager);
    EXPECT_DOUBLE_EQ(line->Exposure, 50000);
    EXPECT_EQ(desk.StoredOrder(replacement.OrderId).Status, OS_Reported);
    EXPECT_EQ(desk.submitted.size(), sent);
    EXPECT_EQ(line->HedgeCount, 1);
}

// The band's sell of 5,000 works and the counter confirms no cancel. A flat
// cancels it at 10:00:00 and, the cancel unconfirmed, sends nothing and says
// so; the cancel is sent again only after the line's wait (30 s), as any
// cancel of the line.
TEST_P(HedgeWaits, AFlatsCancelIsSentAgainOnlyAfterTheWait)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ArmSellOf5000(manager);
    std::vector<Order> held;
    ASSERT_NO_FATAL_FAILURE(SendWithCancelsHeld(manager, held));
    const size_t before = SysInfoLog::Count();
    EXPECT_FALSE(DeskHedge::FlatLine(manager, kBook, kStock, 100));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH对冲委托撤单待确认，平仓未发出")});
    const int mark = TestLog::Mark();
    clock.At(kToday, kTen + 29999);
    Tick(manager);
    EXPECT_EQ(CancelRetries(mark), 0);
    clock.At(kToday, kTen + 30000);
    Tick(manager);
    EXPECT_EQ(CancelRetries(mark), 1);
    EXPECT_EQ(desk.submitted.size(), 1u);
}

// The sell of 5,000 was sent at +500,000 (ratio 0.5); the delta falls to
// 0.05: +50,000, ratio 0.05, inside the band of +-10 %. The sell is
// cancelled, and once confirmed nothing more goes: the line is where its band
// wants it.
TEST_P(HedgeWaits, ALineBackInsideItsBandCancelsItsOrder)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager);
    std::vector<Order> held;
    ASSERT_NO_FATAL_FAILURE(SendWithCancelsHeld(manager, held));
    Tick(manager);
    EXPECT_TRUE(held.empty()) << "above the band the sell works on";
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->DeltaCap = 0.05;
    }
    Tick(manager);
    EXPECT_DOUBLE_EQ(line->Exposure, 50000);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].OrderId, desk.submitted[0].OrderId);
    OTCClient::HandleOrder(held[0]);
    EXPECT_EQ(line->WorkingCount.load(), 0);
    Tick(manager);
    EXPECT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(line->HedgeCount, 1);
}

// The line hedges at 14:59:20 of 5 March, near the end of its session (the
// last moment an order leaves it its 30 s wait before the close): a sell of
// 50 % of +500,000, 2,500, filled, leaves +250,000 (ratio 0.25). Its count
// then stands at the limit (1 of 1), or its interval (5 s) runs on past
// midnight. At 9:30:04 of 6 March, the next session, a new day starts at no
// hedge: it sells 50 % of +250,000, 1,250, in whole lots 1,200, and counts 1
// for the day. (Compared by the milliseconds of the day, 9:30:04 came before
// 14:59:20, and the count never reset.)
void HedgeWaits::AcrossMidnight(int32_t maxHedges)
{
    clock.At(20240305, At(14, 59, 20));
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager, 5000);
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperRatio = 50;
        line->MaxHedges = maxHedges;
    }
    Tick(manager);
    ASSERT_EQ(desk.submitted.size(), 1u);
    Order first = desk.submitted[0];
    EXPECT_EQ(first.Quantity, 2500);
    MockOrderSuccess(first);
    clock.At(20240305, At(14, 59, 24));
    Tick(manager);
    EXPECT_EQ(desk.submitted.back().OrderId, first.OrderId) << "held back the same day";

    clock.At(kToday, At(9, 30, 4));
    Tick(manager);
    EXPECT_DOUBLE_EQ(line->Exposure, 250000);
    ASSERT_NE(desk.submitted.back().OrderId, first.OrderId);
    EXPECT_EQ(desk.submitted.back().Quantity, 1200);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(line->LastHedgeTime.GetDate(), kToday);
}

TEST_P(HedgeWaits, ANewDayResetsTheCount)
{
    WAITS_DB_SETUP(db);
    AcrossMidnight(1);
}

TEST_P(HedgeWaits, TheIntervalRunsOnPastMidnight)
{
    WAITS_DB_SETUP(db);
    AcrossMidnight(10);
}

// While the exit question is open the line neither cancels its sell (now on
// the other side) nor sends anything, and the question names the sell and the
// line as they are when it opens. Answered No, the cancel goes at the next tick.
TEST_P(HedgeWaits, TheExitQuestionHoldsHedging)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ArmSellOf5000(manager);
    DeskRisk::InstallHedgeManager(0, &manager);
    std::vector<Order> held;
    ASSERT_NO_FATAL_FAILURE(SendWithCancelsHeld(manager, held));
    const Order sell = desk.submitted[0];
    ASSERT_EQ(manager.AddTrade(CallOn("W2", 2000000, -1)), 0);

    ExitNotes notes;
    notes.running = &ExitNote::RunningLines;
    SetExitNotes(notes);
    ClearExitHoldsForTests();  // the desk's one hold, whatever registered it before
    AddExitHold({&HoldHedging, &DeskRisk::AutoHedgeLinesAtExit});
    ScriptedDialogs dialogs;
    dialogs.Then([&](const Dialogs::Request&) {
        for (int i = 0; i < 3; ++i)
            Tick(manager);
        EXPECT_TRUE(held.empty()) << "no cancel while the question is open";
        EXPECT_EQ(desk.submitted.size(), 1u);
        Dialogs::Answer answer;
        answer.button = QMessageBox::No;
        return answer;
    });
    EXPECT_FALSE(AskToQuit(nullptr));
    SetExitNotes({});
    ClearExitHoldsForTests();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const QString question = dialogs.Seen()[0].text;
    EXPECT_TRUE(question.contains(QStringLiteral("委托%1 600000 卖 5000@99.99：未成交5000").arg(sell.OrderId))) << question.toStdString();
    EXPECT_TRUE(question.endsWith(QStringLiteral("以下对冲线的自动对冲将停止（重新启动后不会自动开启）：\n账户10001 600000.SH")))
        << question.toStdString();
    EXPECT_FALSE(HedgingHeld());
    Tick(manager);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].OrderId, sell.OrderId);
}

// hedge.offset is read at every login: a second user's setting (2 平) holds
// for the lines made after, not the first user's (1 开). Without a setting a
// line hedging with a future closes first (先平); a stock line opens.
TEST_P(HedgeWaits, TheOffsetOfEachLogin)
{
    WAITS_DB_SETUP(db);
    SetUserConfig(QStringLiteral("first"), QStringLiteral("hedge.offset"), QStringLiteral("1"));
    SetUserConfig(QStringLiteral("second"), QStringLiteral("hedge.offset"), QStringLiteral("2"));
    DeskRisk::FollowLogin(QStringLiteral("first"));
    EXPECT_EQ(DeskRisk::NewLineOffsetChoice(kFutures), OF_Open);
    DeskRisk::FollowLogin(QStringLiteral("second"));
    EXPECT_EQ(DeskRisk::NewLineOffsetChoice(kFutures), OF_Close);
    EXPECT_EQ(DeskRisk::NewLineOffsetChoice(kStock), OF_Close);
    DeskRisk::FollowLogin(QStringLiteral("nobody"));
    EXPECT_EQ(DeskRisk::NewLineOffsetChoice(kFutures), OF_CloseOldFirst);
    EXPECT_EQ(DeskRisk::NewLineOffsetChoice(kStock), OF_Open);

    // A line made now: its underlying is the future itself.
    desk.ticks->Update(MakeTick(kFutures, 3600, 3600));
    HedgeManager_OTC manager("src", 0, false);
    Trade_OTC onFuture = booktest::VanillaCall("F1", kBook, calendar.After(kToday, 120), 120 / 252.0, kFutures);
    ASSERT_EQ(manager.AddTrade(onFuture), 0);
    AccountInstrumentHedge* line = manager.Find(kBook, kFutures);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->OffsetChoice, OF_CloseOldFirst);
}

// A line sends no order it could not follow for its wait (30 s here) before
// the close: beyond its band (a sell of 5,000 due) it sends before the lunch
// break (11:29:50: the afternoon is still to come) and at 14:59:29 (31 s
// left); from 14:59:31 (29 s left) to the close it sends nothing and says
// once that it hedges at the next session.
TEST_P(HedgeWaits, NoLineOrderTooNearTheClose)
{
    WAITS_DB_SETUP(db);
    struct Moment
    {
        int32_t day;
        int64_t at;
        bool sends;
    };
    struct Case
    {
        const char* what;
        std::vector<Moment> moments;
        int said;  // notices that it waits for the next session
    };
    const Case cases[] = {
        {"before the lunch break", {{kToday, At(11, 29, 50), true}}, 0},
        {"31 s before the close", {{kToday, At(14, 59, 29), true}}, 0},
        {"29 s before the close, then at 14:59:45",
         {{kToday, At(14, 59, 31), false}, {kToday, At(14, 59, 45), false}},
         1},
    };
    const QString waits = QStringLiteral("账户10001的600000.SH临近收盘，不再发出对冲委托，下一交易时段对冲");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desk.submitted.clear();
        clock.At(c.moments.front().day, c.moments.front().at);
        HedgeManager_OTC manager("src", 0, false);
        ArmSellOf5000(manager);
        const size_t notices = SysInfoLog::Count();
        size_t sent = 0;
        for (const Moment& m : c.moments) {
            clock.At(m.day, m.at);
            Tick(manager);
            EXPECT_EQ(desk.submitted.size(), sent + (m.sends ? 1 : 0)) << m.day << " " << m.at;
            sent = desk.submitted.size();
        }
        EXPECT_EQ(RiskNotices(notices).count(waits), c.said);
        manager.SetMonitoring(false);
        DispatchTargets::SetHedgeManager(0, nullptr);
    }
}

// Outside the hours the desk says once a day that a feed trades (a market
// kept open), whichever of its two managers sees it first, and never for a
// snapshot: a tick that traded nothing since the one before (a subscription's
// reply in the evening, the close sent again). The rows run in order; each
// says whether the tick was logged as trading outside the hours.
TEST_P(HedgeWaits, TicksOutsideTheHoursAreSaidOnceADayAndNotForASnapshot)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC::ForgetOffHoursNoticeForTests();
    HedgeManager_OTC own("src", 0, false);
    HedgeManager_OTC clients("src", 1, false);
    ArmInsideAWideBand(own);
    ASSERT_EQ(clients.AddTrade(CallOn("W9", 1000000)), 0);
    clients.SetMonitoring(true);
    struct Row
    {
        const char* what;
        int32_t day;
        int64_t at;
        int32_t volume;
        HedgeManager_OTC* manager;
        bool said;
    };
    const int32_t next = calendar.After(kToday, 1);
    const Row rows[] = {
        {"in the session", kToday, At(14, 59, 50), 5000, &own, false},
        {"the close sent again at 15:00:30", kToday, At(15, 0, 30), 5000, &own, false},
        {"the clients' manager's first tick, a snapshot in the evening", kToday, At(20, 0), 5000, &clients, false},
        {"a snapshot again", kToday, At(20, 0, 3), 5000, &clients, false},
        {"the feed trades at 20:05", kToday, At(20, 5), 6000, &clients, true},
        {"and trades on", kToday, At(20, 6), 7000, &clients, false},
        {"the other manager sees it trade", kToday, At(20, 7), 8000, &own, false},
        {"next morning before the open, trading on", next, At(8, 0), 9000, &own, true},
        {"and again", next, At(8, 1), 10000, &clients, false},
    };
    for (const Row& row : rows) {
        clock.At(row.day, row.at);
        const int mark = TestLog::Mark();
        ::Tick tick = MakeTick(kStock, 100, 100);
        tick.Volume = row.volume;
        hedgetest::Feed(desk, *row.manager, tick);
        int said = 0;
        for (const QString& text : TestLog::LinesSince(mark))
            said += text.contains(QStringLiteral("come outside its trading hours")) ? 1 : 0;
        EXPECT_EQ(said, row.said ? 1 : 0) << row.what;
    }
    own.SetMonitoring(false);
    clients.SetMonitoring(false);
}

// A second login installs a new tick store; the first keeps the stock at 100.
// The line's orders are priced from the new store: the stock at 90 there
// sells at its bid 89.99, not at the old store's 99.99.
TEST_P(HedgeWaits, ALoginPointsTheLinesAtItsTicks)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager);
    DeskRisk::InstallHedgeManager(0, &manager);
    TickStore second;
    second.Init({kStock});
    TickStore::SetInstance(&second);
    DeskRisk::FollowLogin(QStringLiteral("nobody"));
    EXPECT_EQ(line->UnderlyingTick, second.Find(kStock));
    const ::Tick tick = MakeTick(kStock, 90, 100);
    second.Update(tick);
    std::vector<AccountInstrumentHedge*> changed;
    manager.OnTick(tick, 0, changed);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_DOUBLE_EQ(desk.submitted[0].Price, 89.99);
    TickStore::SetInstance(desk.ticks.get());
    DeskRisk::InstallHedgeManager(0, nullptr);
}

const QString kNextSession = QStringLiteral("账户10001的600000.SH收盘后敞口超出区间，下一交易时段对冲");

// 自动对冲 on across 15:00. The call bought on 1,000,000 at 100 (capped at
// 0.5) is +500,000, inside the band of +-60 %: the line sends nothing in the
// session. The band then narrows to +-10 % (as today's close moves a
// snowball's delta): beyond it, the line sends nothing on the feed's ticks
// from 15:00 on nor on today's close taken at 15:06, spends no hedge, and
// says once that it hedges at the next session. At 9:30 of the next day it
// sells its 5,000.
TEST_P(HedgeWaits, NoAutomaticHedgeOrderAfterTheSession)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmInsideAWideBand(manager);
    clock.At(kToday, At(14, 59, 59));
    Tick(manager);
    ASSERT_TRUE(desk.submitted.empty());
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->UpperBound = 0.1;
        line->LowerBound = -0.1;
    }
    const size_t before = SysInfoLog::Count();
    const int mark = TestLog::Mark();
    HedgeManager_OTC::ForgetOffHoursNoticeForTests();
    int32_t volume = 0;
    for (int64_t at : {At(15, 0), At(15, 0, 5), At(15, 5)}) {
        clock.At(kToday, at);
        ::Tick tick = MakeTick(kStock, 100, 100);
        tick.Volume = volume += 1000;  // a market kept open trades
        hedgetest::Feed(desk, manager, tick);
    }
    EXPECT_DOUBLE_EQ(line->Exposure, 500000);
    // A feed trading after the close (a demo market kept open) is logged once.
    int offHours = 0;
    for (const QString& text : TestLog::LinesSince(mark))
        offHours += text.contains(QStringLiteral("come outside its trading hours")) ? 1 : 0;
    EXPECT_EQ(offHours, 1);

    // The close watch at 15:06 revalues from the stored tick and decides nothing.
    clock.At(kToday, At(15, 6, 1));
    TodaysFixing::SetClock([] { return QDateTime(QDate(2024, 3, 6), QTime(15, 6, 1)); });
    TodaysFixing::SetCloseSource([](int64_t, int32_t) { return 100.0; });
    TodaysFixing::ForgetReadCloses();
    const int applied = DeskRisk::TakeTodaysClose(manager);
    TodaysFixing::SetClock({});
    TodaysFixing::SetCloseSource({});
    TodaysFixing::ForgetReadCloses();
    EXPECT_EQ(applied, 1);
    Tick(manager);
    EXPECT_TRUE(desk.submitted.empty()) << "no order after the session";
    EXPECT_EQ(line->HedgeCount, 0);
    EXPECT_EQ(RiskNotices(before), QStringList{kNextSession});

    SetToday(kNextDay);
    clock.At(kNextDay, At(9, 30));
    Tick(manager);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Direction, Side_Sell);
    EXPECT_EQ(desk.submitted[0].Quantity, 5000);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(RiskNotices(before), QStringList{kNextSession});
}

// 清明 of 2024 (Thursday 4 and Friday 5 April closed) with a feed ticking
// through it, 自动对冲 on beyond the band: at 10:00 on each holiday and on
// the weekend after them the line sends nothing and says once that it
// hedges at the next session; on Monday at 9:30 it sells its 5,000.
TEST_P(HedgeWaits, NoAutomaticHedgeOrderOnAClosedDay)
{
    WAITS_DB_SETUP(db);
    legtest::WeekdayCalendar qingming({20240404, 20240405});
    ASSERT_TRUE(qingming.ok());
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager);
    const size_t before = SysInfoLog::Count();
    for (int32_t day : {20240404, 20240405, 20240406, 20240407}) {
        SetToday(day);
        clock.At(day, kTen);
        Tick(manager);
        EXPECT_TRUE(desk.submitted.empty()) << "no order on " << day;
    }
    EXPECT_EQ(line->HedgeCount, 0);
    const QStringList closed{QStringLiteral("账户10001的600000.SH非交易日敞口超出区间，下一交易时段对冲")};
    EXPECT_EQ(RiskNotices(before), closed);

    SetToday(20240408);
    clock.At(20240408, At(9, 30));
    Tick(manager);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Direction, Side_Sell);
    EXPECT_EQ(desk.submitted[0].Quantity, 5000);
    EXPECT_EQ(RiskNotices(before), closed);
}

// The line beyond its band on Saturday is looked at three times, its trades
// taken again between the looks (as a database back after a lock takes the
// closes and the day up again): it says once that it waits. Before, every
// reload made it say so again.
TEST_P(HedgeWaits, AClosedDayWaitIsSaidOnceAcrossReloads)
{
    WAITS_DB_SETUP(db);
    constexpr int32_t kSaturday = 20240309;
    SetToday(kSaturday);
    clock.At(kSaturday, kTen);
    HedgeManager_OTC manager("src", 0, false);
    ArmSellOf5000(manager);
    const int mark = TestLog::Mark();
    const size_t before = SysInfoLog::Count();
    const QString closed = QStringLiteral("账户10001的600000.SH非交易日敞口超出区间，下一交易时段对冲");
    for (int look = 0; look < 3; ++look) {
        if (look > 0)
            manager.TakeUpStoredCloses();
        Tick(manager);
    }
    EXPECT_TRUE(desk.submitted.empty());
    EXPECT_EQ(TestLog::MessagesSince(mark).filter(QStringLiteral("非交易日敞口超出区间")).size(), 1);
    EXPECT_EQ(RiskNotices(before), QStringList{closed});
}

// Flat and 定时对冲 at 10:00 of a Saturday and of a holiday send nothing and
// say why, as outside the hours.
TEST_P(HedgeWaits, NoFlatOnAClosedDay)
{
    WAITS_DB_SETUP(db);
    legtest::WeekdayCalendar qingming({20240404, 20240405});
    ASSERT_TRUE(qingming.ok());
    HedgeManager_OTC manager("src", 0, false);
    ArmSellOf5000(manager);
    for (int32_t day : {20240309, 20240404}) {
        SCOPED_TRACE(day);
        SetToday(day);
        clock.At(day, kTen);
        const size_t before = SysInfoLog::Count();
        EXPECT_FALSE(DeskHedge::FlatLine(manager, kBook, kStock, 100));
        EXPECT_EQ(DeskHedge::FlatBooks(manager, {kBook}, 50, HO_TimedFlat), 0);
        EXPECT_EQ(RiskNotices(before),
                  (QStringList{QStringLiteral("账户10001的600000.SH非交易日，平仓未发出"),
                               QStringLiteral("账户10001的600000.SH非交易日，平仓未发出"),
                               QStringLiteral("定时对冲未平仓：账户10001的600000.SH（非交易日）")}));
        EXPECT_TRUE(desk.submitted.empty());
    }
}

// The band's sell of 5,000 has filled 3,000 (the line holds -3,000; +200,000
// is left, ratio 0.2) when the trader replaces it: 改价补单 at 99.98, or
// 平变开, cancels it and sends its rest, 2,000, as the line's order. The line
// sends nothing beside it, and once it fills the line is flat (a resend of
// the whole 5,000 left it 3,000 over-hedged).
void HedgeWaits::ReplacePartlyFilled(bool modifyPrice)
{
    HedgeManager_OTC manager("src", 0, false);
    AccountInstrumentHedge* line = ArmSellOf5000(manager);
    PanelDetailOrder view(true);
    PanelDetailOrder::SetInstance(&view);
    Tick(manager);
    ASSERT_EQ(desk.submitted.size(), 1u);
    const Order sell = desk.submitted[0];
    Order part = sell;
    part.Status = OS_PartFilled;
    part.Unfilled = 2000;
    OTCClient::HandleOrder(part);
    Trade fill;
    sell.ToTrade(fill);
    fill.TradeNo = 9401;
    fill.Source = FS_Counter;
    fill.MatchedQuantity = 3000;
    fill.MatchedPrice = 99.99;
    ASSERT_TRUE(OTCClient::HandleTrade(fill));
    EXPECT_EQ(line->Position, -3000);
    ASSERT_EQ(desk.StoredOrder(sell.OrderId).Unfilled, 2000);

    int row = -1;
    for (int r = 0; r < view.Table()->rowCount(); ++r)
        if (view.Table()->item(r, PanelDetailOrder::kIdColumn) &&
            view.Table()->item(r, PanelDetailOrder::kIdColumn)->text().toLongLong() == sell.OrderId)
            row = r;
    ASSERT_GE(row, 0);
    view.Table()->clearSelection();
    view.Table()->selectionModel()->select(view.Table()->model()->index(row, 1),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        ScriptedDialogs dialogs;
        dialogs.Text("99.98");
        if (modifyPrice)
            view.on_action_modify_price_clicked();
        else
            view.on_action_close2open_clicked();
    }
    PanelDetailOrder::SetInstance(nullptr);
    EXPECT_EQ(desk.StoredOrder(sell.OrderId).Status, OS_Cancelled);
    Order fresh = desk.submitted.back();
    ASSERT_NE(fresh.OrderId, sell.OrderId);
    EXPECT_EQ(fresh.Direction, Side_Sell);
    EXPECT_EQ(fresh.Quantity, 2000);
    EXPECT_DOUBLE_EQ(fresh.Price, modifyPrice ? 99.98 : 99.99);
    EXPECT_EQ(fresh.HedgeUnderlying, kStock);
    EXPECT_EQ(fresh.HedgeSentBy, HO_Replaced);
    EXPECT_EQ(line->WorkingCount.load(), 1);
    const size_t sent = desk.submitted.size();
    clock.At(kToday, kTen + 1000);
    Tick(manager);
    EXPECT_EQ(desk.submitted.size(), sent) << "nothing beside the replacement";
    MockOrderSuccess(fresh);
    Tick(manager);
    EXPECT_EQ(line->Position, -5000);
    EXPECT_DOUBLE_EQ(line->Exposure, 0);
    EXPECT_EQ(line->HedgeCount, 1);
}

TEST_P(HedgeWaits, ModifyPriceOfAPartlyFilledLineOrderSendsTheRest)
{
    WAITS_DB_SETUP(db);
    ReplacePartlyFilled(true);
}

TEST_P(HedgeWaits, CloseToOpenOfAPartlyFilledLineOrderSendsTheRest)
{
    WAITS_DB_SETUP(db);
    ReplacePartlyFilled(false);
}

// While a trader replaces the line's order (between its cancel and the new
// one) the line decides nothing: beyond its band with nothing working, it
// neither hedges nor flats until the hold ends.
TEST_P(HedgeWaits, ALineBeingReplacedDecidesNothing)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ArmSellOf5000(manager);
    HedgeTarget& target = manager;
    target.HoldLine(kBook, kStock, true);
    Tick(manager);
    EXPECT_FALSE(DeskHedge::FlatLine(manager, kBook, kStock, 100));
    EXPECT_TRUE(desk.submitted.empty());
    target.HoldLine(kBook, kStock, false);
    Tick(manager);
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Quantity, 5000);
}

// The band's sell of 5,000 is reported 全部成交 before its trades. A flat has
// nothing to cancel: it sends no cancel and says the order awaits its trades.
TEST_P(HedgeWaits, AFlatBesideAFilledOrderAwaitingItsTradesCancelsNothing)
{
    WAITS_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0, false);
    ArmSellOf5000(manager);
    std::vector<Order> held;
    ASSERT_NO_FATAL_FAILURE(SendWithCancelsHeld(manager, held));
    Order done = desk.submitted[0];
    done.Status = OS_Filled;
    done.Unfilled = 0;
    OTCClient::HandleOrder(done);
    const size_t before = SysInfoLog::Count();
    EXPECT_FALSE(DeskHedge::FlatLine(manager, kBook, kStock, 100));
    EXPECT_TRUE(held.empty()) << "no cancel of a filled order";
    EXPECT_EQ(RiskNotices(before),
              QStringList{QStringLiteral("账户10001的600000.SH对冲委托%1成交待回报，平仓未发出").arg(done.OrderId)});
}

// A timed flat that cannot flat the line names it and says why: the exit
// question is open (0), its cancel is unconfirmed (1), or it fires after the
// session (2).
void HedgeWaits::TimedFlatNotSent(int why)
{
    HedgeManager_OTC manager("src", 0, false);
    ArmSellOf5000(manager);
    QStringList expected;
    std::vector<Order> held;
    if (why == 1) {
        ASSERT_NO_FATAL_FAILURE(SendWithCancelsHeld(manager, held));
        expected << QStringLiteral("账户10001的600000.SH对冲委托撤单待确认，平仓未发出")
                 << QStringLiteral("定时对冲未平仓：账户10001的600000.SH（撤单待确认）");
    } else if (why == 2) {
        clock.At(kToday, At(15, 30));
        expected << QStringLiteral("账户10001的600000.SH不在交易时段，平仓未发出")
                 << QStringLiteral("定时对冲未平仓：账户10001的600000.SH（不在交易时段）");
    } else {
        HoldHedging(true);
        expected << QStringLiteral("定时对冲未平仓：账户10001的600000.SH（退出确认中，对冲暂停）");
    }
    const size_t sent = desk.submitted.size();
    const size_t before = SysInfoLog::Count();
    EXPECT_EQ(DeskHedge::FlatBooks(manager, {kBook}, 100, HO_TimedFlat), 0);
    HoldHedging(false);
    EXPECT_EQ(RiskNotices(before), expected);
    EXPECT_EQ(desk.submitted.size(), sent);
}

TEST_P(HedgeWaits, ATimedFlatDuringTheExitQuestionSaysItsLines)
{
    WAITS_DB_SETUP(db);
    TimedFlatNotSent(0);
}

TEST_P(HedgeWaits, ATimedFlatBesideAnUnconfirmedCancelSaysItsLines)
{
    WAITS_DB_SETUP(db);
    TimedFlatNotSent(1);
}

TEST_P(HedgeWaits, ATimedFlatAfterTheSessionSaysItsLines)
{
    WAITS_DB_SETUP(db);
    TimedFlatNotSent(2);
}

INSTANTIATE_TEST_SUITE_P(Backends, HedgeWaits, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
