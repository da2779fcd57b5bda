#include "stores/DayOrderExpiry.h"

#include "stores/DeskDay.h"
#include "stores/SimulatedDayParts.h"
#include "stores/SimulatedExchange.h"

#include <QObject>

#include <mutex>

void ExpireDayOrdersWithTheirDay()
{
    static std::once_flag followed;
    std::call_once(followed, [] {
        DeskDay& desk = DeskDay::Instance();
        // Queued: the take-up, subscribed directly, has its turn first. Only
        // while the desk still stands on the date announced (a desk started
        // again meanwhile has a day of its own).
        const auto expire = [](int32_t date) {
            if (DeskDay::Instance().Date() >= date)
                ExpireOrdersOfEndedDays(date);
        };
        QObject::connect(
            &desk, &DeskDay::NewTradingDay, &desk, [expire](int32_t day, int32_t) { expire(day); },
            Qt::QueuedConnection);
        QObject::connect(
            &desk, &DeskDay::DateMovedOn, &desk, [expire](int32_t date, int32_t) { expire(date); },
            Qt::QueuedConnection);
    });
}

int ExpireOrdersOfEndedDays(int32_t date)
{
    // The lines hold what these orders froze: it is given back on them.
    const std::vector<ExpiredOrder> expired = ExpireWorkingOrdersBefore(date, true);
    for (const ExpiredOrder& gone : expired)
        DayParts::SayExpiredOrder(gone.order, gone.day, gone.releasedFunds, gone.releasedQuantity);
    return static_cast<int>(expired.size());
}
