#include "DeskFixture.h"
#include "HedgeTestSupport.h"
#include "LegTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/FlatOptions.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "stores/SimulatedExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using TradingTest::kStock;

namespace {

constexpr int32_t kBook = DeskTest::kAccount;  // book 10001 of data/desk_hedge_books.sql

Tick StockTick(double last)
{
    Tick tick;
    tick.Instrument = kStock;
    tick.Status = MS_Normal;
    tick.Last = last;
    tick.PreClose = 10.0;
    tick.AskPrice[0] = last + 0.01;
    tick.BidPrice[0] = last - 0.01;
    tick.AskVolume[0] = tick.BidVolume[0] = 100000;
    return tick;
}

// Book 10001 of a SQLite desk on 2024-03-06, 600000 at 10: each case runs
// as a new run of the program (no line's day of an earlier case comes back).
class DeskHedgeThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HedgeLineDays::ResetForTests();
        ASSERT_TRUE(calendar.ok());
        SetToday(20240306);
        desk = std::make_unique<DeskTest::Desk>();
        desk->UseTickStore();
        desk->ticks->Update(StockTick(10.0));
        db = std::make_unique<legtest::LegDatabase>(TestDb::Backend::SQLite,
                                                     QStringList{QStringLiteral("desk_hedge_books.sql")});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        dictionary = std::make_unique<legtest::LoadedDictionary>();
    }
    void TearDown() override
    {
        DispatchTargets::SetHedgeManager(0, nullptr);
        SetToday(0);
    }
    // Shares to sell: a stock account never sells short.
    void HoldShares(int32_t quantity) { hedgetest::Hold(*desk, kStock, quantity, kBook); }

    legtest::WeekdayCalendar calendar;
    std::unique_ptr<DeskTest::Desk> desk;
    std::unique_ptr<legtest::LegDatabase> db;
    std::unique_ptr<legtest::LoadedDictionary> dictionary;
};

// The connection's thread revalues with auto hedges on while the GUI thread
// flats the book, cancels what works as a trader would, edits the line's options and reloads the manager; every
// order comes back through the real dispatch into the manager. Whatever the
// interleaving: no order goes beside a working order of the other side in
// the account and contract, the line has one order working at a time (its
// orders are never split here), and its count is the automatic orders it sent.
TEST_F(DeskHedgeThreads, TicksAgainstFlatsOptionEditsAndReloads)
{
    // Enough to sell, and little enough that no order is split.
    HoldShares(1000000);

    std::mutex countMutex;
    int orders = 0;
    int automatic = 0;    // reported orders of the line's band and move triggers
    int besideOther = 0;  // reported beside a working order of the other side
    int besideOwn = 0;    // reported beside another working order of the line
    std::map<ORDER_ID, Order> working;
    OTCClient::ClearHandledTrades();
    ExchangeHandlers handlers;
    handlers.order = [&](const Order& order) {
        {
            std::lock_guard<std::mutex> guard(countMutex);
            ++orders;
            if (order.Status == OS_Reported && !working.count(order.OrderId)) {
                for (const auto& item : working) {
                    const Order& other = item.second;
                    if (other.Account != order.Account || other.Instrument != order.Instrument)
                        continue;
                    besideOther += other.Direction != order.Direction ? 1 : 0;
                    besideOwn += order.HedgeUnderlying != 0 && other.HedgeUnderlying == order.HedgeUnderlying ? 1 : 0;
                }
                if (order.Account == kBook)
                    automatic += order.HedgeSentBy == HO_Band || order.HedgeSentBy == HO_Move ? 1 : 0;
            }
            if (IsAcceptedWorkingStatus(order.Status))
                working[order.OrderId] = order;
            else
                working.erase(order.OrderId);
        }
        OTCClient::HandleOrder(order);
    };
    handlers.trade = &OTCClient::HandleTrade;
    InstallExchangeHandlers(handlers);

    HedgeManager_OTC manager("src", 0);
    DispatchTargets::SetHedgeManager(0, &manager);
    auto arm = [&] {
        AccountInstrumentHedge* line = manager.Find(kBook, kStock);
        if (!line)
            return;
        std::lock_guard<std::mutex> guard(manager.Lock());
        line->AutoHedge = 1;
        line->MinInterval = 0;
        line->VolQuantile = 0;
        line->MaxHedges = 100000;
    };
    arm();
    manager.SetMonitoring(true);
    std::atomic<bool> done{false};
    std::atomic<int> reloads{0};
    std::thread feed([&] {
        // At least two reloads happen while ticks come, however slow this
        // thread's partner runs (under a sanitizer it is many times slower).
        for (int i = 0; i < 300 || (reloads.load() < 2 && i < 200000); ++i) {
            const Tick tick = StockTick(10.0 + (i % 9) * 0.05);
            desk->ticks->Update(tick);
            std::vector<AccountInstrumentHedge*> changed;
            manager.OnTick(tick, 0, changed);
            // Room for the GUI thread's work between two ticks, as on a real feed.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        done = true;
    });
    int rounds = 0;
    while (!done) {
        if (rounds % 3 == 0) {
            DeskHedge::FlatBooks(manager, {kBook, 10002}, 50);
        } else if (rounds % 3 == 1) {
            // The trader cancels what works: the line decides again.
            std::vector<ORDER_ID> ids;
            {
                std::lock_guard<std::mutex> guard(countMutex);
                for (const auto& item : working)
                    ids.push_back(item.first);
            }
            for (ORDER_ID id : ids)
                MockCancelOrder(id);
        }
        if (AccountInstrumentHedge* line = manager.Find(kBook, kStock)) {
            FlatOptionTexts texts;
            texts.quantity = QString::number(rounds);
            texts.maxHedges = QStringLiteral("100000");
            texts.interval = QStringLiteral("0");
            texts.autoHedge = true;
            texts.strategy = QStringLiteral("-1");
            texts.volQuantile = QStringLiteral("0");
            texts.moveRatio = QStringLiteral("10");
            texts.upperBound = rounds % 2 ? QStringLiteral("10") : QStringLiteral("20");
            texts.upperRatio = QStringLiteral("10");
            texts.lowerBound = QStringLiteral("-10");
            texts.lowerRatio = QStringLiteral("10");
            texts.deltaCap = QStringLiteral("1");
            std::lock_guard<std::mutex> guard(manager.Lock());
            ApplyFlatOptions(*line, texts, kStock);
        }
        if (++rounds % 20 == 0) {
            // A reload is made with monitoring off, as the panel insists.
            manager.SetMonitoring(false);
            manager.Reset();
            manager.Load();
            arm();
            manager.SetMonitoring(true);
            ++reloads;
        }
        (void)manager.DeskSummary();
    }
    feed.join();
    EXPECT_GT(reloads.load(), 0);
    AccountInstrumentHedge* line = manager.Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(manager.Lock());
        count = line->HedgeCount;
    }
    std::lock_guard<std::mutex> guard(countMutex);
    EXPECT_GT(orders, 0);
    EXPECT_GT(automatic, 0);
    EXPECT_EQ(besideOther, 0);
    EXPECT_EQ(besideOwn, 0);
    EXPECT_EQ(count, automatic);
}

// Two reviews of one line on two threads (a link's ticks, and 行情回放 on the
// GUI thread), interval 0: the second runs while the first one's order is on
// its way to the book, between the decision and the order's report. The line
// holds one decision: the second review sends nothing. Book 10001 holds H1
// (a call on 1,000,000 at 10) and 1,000,000 shares: one sell goes out.
TEST_F(DeskHedgeThreads, TwoReviewsOfOneLineOnTwoThreadsSendOneOrder)
{
    HoldShares(1000000);

    HedgeManager_OTC manager("src", 0);
    DispatchTargets::SetHedgeManager(0, &manager);
    std::vector<Order> sent;
    bool secondRun = false;
    OTCClient::ClearHandledTrades();
    ExchangeHandlers handlers;
    handlers.order = [&](const Order& order) {
        if (order.Status == OS_Reported)
            sent.push_back(order);
        if (!secondRun) {
            // The other thread's review, while this order is not reported yet.
            secondRun = true;
            std::thread other([&] {
                std::vector<AccountInstrumentHedge*> changed;
                manager.OnTick(StockTick(10.0), 0, changed);
            });
            other.join();
        }
        OTCClient::HandleOrder(order);
    };
    handlers.trade = &OTCClient::HandleTrade;
    InstallExchangeHandlers(handlers);
    AccountInstrumentHedge* line = manager.Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    hedgetest::AutoHedgeOnTheBand(manager, *line);
    manager.SetMonitoring(true);
    std::vector<AccountInstrumentHedge*> changed;
    manager.OnTick(StockTick(10.0), 0, changed);
    EXPECT_TRUE(secondRun);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Direction, Side_Sell);
    EXPECT_EQ(line->HedgeCount, 1);
    EXPECT_EQ(line->WorkingCount.load(), 1);
}

} // namespace
