#include "DeskFixture.h"

#include "net/ClientFacade.h"
#include "net/OTCClient.h"
#include "stores/GUIPriceUpdator.h"
#include "stores/SimulatedExchange.h"
#include "trading/AccountViews.h"
#include "trading/PanelDeal.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelTick.h"
#include "ui/widgets/TableWidgets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <thread>

using namespace DeskTest;
using namespace TradingTest;

namespace {

bool Pump(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Orders, fills, funds and positions produced on a worker thread (as the
// algorithmic-order thread and the network thread produce them) reach the
// views only through their queued signals; the views read the stores under
// their locks while the worker keeps writing.
TEST(ViewsFromAnotherThread, OrdersFillsFundsAndPositions)
{
    Desk desk;
    desk.UseRealDispatch();
    PanelDetailOrder orders(true);
    PanelDetailOrder::SetInstance(&orders);
    PanelDeal deals;
    PanelFund funds;
    PanelFund::SetInstance(&funds);
    PanelPosition positions;
    PanelPosition::SetInstance(&positions);

    constexpr int kOrders = 200;
    std::thread worker([] {
        for (int i = 0; i < kOrders; ++i) {
            Order order = MakeOrder(i % 2 ? kStock : kSzStock, Side_Buy, OF_None, 10.0, 100);
            order.Submit();
            if (i % 2 == 0)
                MockOrderSuccess(order);
        }
    });
    // The GUI thread keeps drawing while the worker writes.
    const bool drawn = Pump([&] {
        return deals.Table()->rowCount() == kOrders / 2 && orders.Table()->rowCount() == kOrders / 2;
    });
    worker.join();
    EXPECT_TRUE(Pump([&] { return deals.Table()->rowCount() == kOrders / 2; }));
    EXPECT_TRUE(drawn);
    EXPECT_EQ(positions.Table()->rowCount(), 2);
    EXPECT_EQ(funds.Table()->rowCount(), 1) << "stocks change only the stock fund line";
    EXPECT_EQ(orders.Table()->rowCount(), kOrders / 2) << "the filled half left 活动+错单";
}

TEST(ViewsFromAnotherThread, TicksThroughThePriceUpdater)
{
    Desk desk;
    GUIPriceUpdator updator;
    PanelTick board;
    updator.Register(kStock, &board);
    updator.Register(kEtf, &board);
    std::thread network([&] {
        for (int i = 0; i < 500; ++i) {
            Tick tick;
            tick.Instrument = i % 2 ? kStock : kEtf;
            tick.Last = 10.0 + i * 0.01;
            updator.OnTick(tick);
        }
    });
    network.join();
    EXPECT_TRUE(Pump([&] { return board.Table()->rowCount() == 2; }));
    updator.UnregisterAll(&board);
}

} // namespace
