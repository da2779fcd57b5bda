// The trading desk under load: ticks through the server-message handler, the
// tick store and the price updater to a tick board of 500 instruments (the
// handler on a thread of its own, as the network thread runs it); the board's
// own drawing of ticks; and "全部撮合" of 2,000 working orders with the order
// book on "活动". Counters: ticks per second, and the fill time per order.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/PackedDateTime.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/OTCClient.h"
#include "stores/AccountManager.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"
#include "trading/PanelDetailOrder.h"
#include "trading/PanelTick.h"
#include "ui/widgets/TableUtils.h"

namespace {

constexpr int kInstruments = 500;
constexpr int32_t kAccount = 10001;

// 500 Shanghai stocks 600000..600499, a stock fund line, the stores and the
// application object (price updater, dispatch handlers).
struct DeskWorld
{
    DeskWorld()
    {
        QDir::setCurrent(dir.path());
        ResetOrderNumberingForTests();
        securities.LoadBuiltinClasses();
        for (int i = 0; i < kInstruments; ++i) {
            SecuInfo s;
            const QByteArray code = QByteArray::number(600000 + i);
            s.Id = MakeInstrumentId(code.constData(), "SSE", SECU_STOCK);
            std::strcpy(s.Code, code.constData());
            std::strcpy(s.Name, "BENCH");
            s.SecurityClass = SECU_STOCK;
            s.Market = MARKET_SSE;
            s.Class = securities.FindClass(SECU_TYPE_STOCK);
            securities.AddSecuInfo(s);
            ids.push_back(s.Id);
        }
        InstallSecuInfoManager(&securities);
        TickStore::SetInstance(&ticks);
        app.CreatePriceUpdator();
        Fund fund;
        fund.Account = kAccount;
        fund.AccountType = AT_Stock;
        fund.Balance = fund.Available = fund.InitialEquity = 1e12;
        AccountManager::Instance()->LocalAccounts().SetFund(fund);
    }
    ~DeskWorld()
    {
        TickStore::SetInstance(nullptr);
        InstallSecuInfoManager(nullptr);
    }

    QTemporaryDir dir;
    SecuInfoManager securities;
    TickStore ticks;
    OrderStore orders;
    AccountManager accounts{QString(), false};
    ApplicationOTC_Client app;
    std::vector<INSTRUMENT> ids;
};

DeskWorld& World()
{
    static DeskWorld* world = new DeskWorld();
    return *world;
}

Tick MakeTick(INSTRUMENT id, int n)
{
    Tick tick;
    tick.Instrument = id;
    tick.PreClose = 10.0;
    tick.Last = 10.0 + (n % 100) * 0.01;
    tick.AskPrice[0] = tick.Last + 0.01;
    tick.BidPrice[0] = tick.Last - 0.01;
    tick.AskVolume[0] = 100;
    tick.BidVolume[0] = 200;
    tick.Volume = n;
    tick.Turnover = n * tick.Last;
    tick.UpdateTime = PackedDateTime::Now();
    return tick;
}

// Ticks handled on a thread of their own; the board's queued events are
// drawn between batches, outside the timing.
void BM_HandleTickFanOut(benchmark::State& state)
{
    DeskWorld& world = World();
    PanelTick board;
    for (INSTRUMENT id : world.ids)
        board.Subscribe(id);
    std::vector<Tick> batch;
    for (int i = 0; i < 20000; ++i)
        batch.push_back(MakeTick(world.ids[i % kInstruments], i));
    int64_t handled = 0;
    for (auto _ : state) {
        std::thread network([&] {
            for (const Tick& tick : batch)
                OTCClient::HandleTick(tick);
        });
        network.join();
        handled += static_cast<int64_t>(batch.size());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (board.Table()->rowCount() != kInstruments)
        state.SkipWithError("the board did not fill");
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandleTickFanOut)->Unit(benchmark::kMillisecond)->UseRealTime();

// The board's slot: a tick drawn into its row (rows exist after the first round).
void BM_BoardSlot(benchmark::State& state)
{
    DeskWorld& world = World();
    PanelTick board;
    int n = 0;
    for (INSTRUMENT id : world.ids)
        board.SlotUpdatePrice(MakeTick(id, n++));
    for (auto _ : state) {
        board.SlotUpdatePrice(MakeTick(world.ids[n % kInstruments], n + 1));
        ++n;
    }
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardSlot);

// "全部撮合" of 2,000 ticked working orders in the trade window's order book
// on "活动": every fill removes its row.
void BM_FillAll(benchmark::State& state)
{
    DeskWorld& world = World();
    const int orders = static_cast<int>(state.range(0));
    // The book fills only in the market's hours: a Monday at 10:00.
    SetToday(20260105);
    MoveClockTo(20260105, 10 * 3600 * 1000);
    for (auto _ : state) {
        state.PauseTiming();
        PanelDetailOrder view(true);
        PanelDetailOrder::SetInstance(&view);
        // "活动" without its warning box: the bound the box sets.
        const_cast<OrderFilter&>(view.Filter()).MaxStatus = 10;
        for (int i = 0; i < orders; ++i) {
            Order order;
            order.Account = kAccount;
            order.Instrument = world.ids[i % kInstruments];
            order.Offset = OF_None;
            order.Price = 10.0;
            order.Quantity = 100;
            SubmitOrder(order);
        }
        QCoreApplication::processEvents();
        CheckAllRows(view.Table(), 0);
        state.ResumeTiming();
        view.findChild<QPushButton*>("button_simu_trade")->click();
        state.PauseTiming();
        if (view.Table()->rowCount() != 0)
            state.SkipWithError("orders left in the view");
        state.ResumeTiming();
    }
    MoveClockTo(0, 0);
    SetToday(0);
    state.counters["orders"] = orders;
}
BENCHMARK(BM_FillAll)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
