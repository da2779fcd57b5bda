#include "DeskFeed.h"

#include "DeskServer.h"
#include "DeskTradingFeed.h"
#include "app/records/TradingRecords.h"
#include "foundation/DateNumbers.h"

#include <QDateTime>

#include <vector>

DeskFeed::DeskFeed(DeskServer& server, const DeskFeedOptions& options) : server(server), options(options) {}

void DeskFeed::Second(const QDateTime& now)
{
    if (!day.isValid()) {
        day = now.date();
    } else if (now.date() != day) {
        day = now.date();
        step = 0;
        SetDemoFeedStep(0);
        if (options.marketDays)
            server.TakeUpDemoDay(now);
    }
    ++step;
    // Outside the hours the market stands at its last tick: after the close,
    // the close it stores.
    if (options.tickFeed && (options.allDayMarket || DemoMarketOpen(now))) {
        SetDemoFeedStep(step);
        // A settlement stored late is the day's 昨结算 from its next tick on.
        if (options.marketDays)
            server.ReadDemoSettles(now);
        std::vector<Tick> batch;
        for (int64_t instrument : SubscribedTickInstruments()) {
            Tick tick;
            if (DemoTick(instrument, step, tick))
                batch.push_back(tick);
        }
        server.PushTicks(batch);
    }
    if (options.marketDays && closesStored != now.date() && now.time().msecsSinceStartOfDay() >= kMarketCloseMs
        && server.WriteDemoCloses(now, DemoFeedStep()) >= 0)
        closesStored = now.date();
}
