// A tick that comes on the link's thread on a day the desk has not taken up
// yet is marked and decided on only after the take-up, on the application's
// thread; the ticks of a day taken up run where they come.
#include "foundation/PackedDateTime.h"
#include "net/OTCClient.h"
#include "stores/DeskDay.h"
#include "stores/TickStore.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr INSTRUMENT kInstrument = 180000000000600000LL;  // 600000.SH
constexpr int32_t kThursday = 20210603;
constexpr int32_t kFriday = 20210604;

Tick TickAt(int32_t date, int32_t ms, double last)
{
    Tick tick;
    tick.Instrument = kInstrument;
    tick.Status = MS_Normal;
    tick.Last = last;
    tick.UpdateTime.Set(date, ms);
    return tick;
}

} // namespace

TEST(TickOfANewDay, WaitsOnTheApplicationsThreadForTheDaysTakeUp)
{
    SetToday(0);
    DeskDay::Instance().ResetForTests();
    MoveClockTo(kThursday, 14 * 3600 * 1000);
    TickStore ticks;
    TickStore::SetInstance(&ticks);
    DeskDay::Instance().Start();
    bool heldAtTakeUp = true;
    const QMetaObject::Connection watching =
        QObject::connect(&DeskDay::Instance(), &DeskDay::NewTradingDay, [&](int32_t, int32_t) {
            Tick seen;
            heldAtTakeUp = ticks.Get(kInstrument, seen);
        });

    const int32_t open = (9 * 60 + 30) * 60 * 1000;
    MoveClockTo(kFriday, open);
    std::thread link([&] { OTCClient::HandleTick(TickAt(kFriday, open, 10.0)); });
    link.join();
    Tick seen;
    EXPECT_FALSE(ticks.Get(kInstrument, seen)) << "nothing of the new day before its take-up";
    EXPECT_EQ(DeskDay::Instance().Day(), kThursday);

    QCoreApplication::processEvents();
    EXPECT_EQ(DeskDay::Instance().Day(), kFriday);
    EXPECT_FALSE(heldAtTakeUp) << "the take-up came first";
    ASSERT_TRUE(ticks.Get(kInstrument, seen));
    EXPECT_EQ(seen.Last, 10.0);

    std::thread next([&] { OTCClient::HandleTick(TickAt(kFriday, open + 1000, 10.5)); });
    next.join();
    ASSERT_TRUE(ticks.Get(kInstrument, seen));
    EXPECT_EQ(seen.Last, 10.5) << "a tick of the day taken up runs at once";

    QObject::disconnect(watching);
    TickStore::SetInstance(nullptr);
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}
