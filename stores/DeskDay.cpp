/*
 * Turns the wall clock into ordered announcements of session ends and new days. Start adopts the
 * clock's day silently and runs a one-second timer whose ticks call Check, which compares the
 * clock with day, date and sessionOver and emits what is due. Signals about the day leave only
 * from the application's thread, as Check called elsewhere queues itself there. Until Start has
 * set a day, Check and NewDayDue report nothing.
 */
#include "stores/DeskDay.h"

#include "app/Facade.h"
#include "foundation/DateNumbers.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"

#include <QCoreApplication>
#include <QDate>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<bool> checkQueued{false};

bool OnAppThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int32_t NextDate(int32_t yyyymmdd)
{
    return DateToInt(IntToDate(yyyymmdd).addDays(1));
}

} // namespace

DeskDay& DeskDay::Instance()
{
    static DeskDay* instance = [] {
        auto* made = new DeskDay;
        // Made by whichever thread asked first; it belongs to the application's.
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *instance;
}

bool DeskDay::IsOpenDay(int32_t yyyymmdd)
{
    const Calendar* calendar = GetCalendar();
    if (calendar && calendar->Count() > 0) {
        const int32_t count = calendar->Count();
        const int32_t first = calendar->DayAt(0);
        // DayAt takes a 16-bit index, so a calendar of more than 32767 days leaves last at 0 and
        // the weekday rule decides.
        const int32_t last = count <= 32767 ? calendar->DayAt(static_cast<int16_t>(count - 1)) : 0;
        if (first > 0 && last > 0 && yyyymmdd >= first && yyyymmdd <= last)
            return calendar->IsTradingDay(yyyymmdd);
    }
    const QDate date = IntToDate(yyyymmdd);
    return date.isValid() && date.dayOfWeek() <= 5;
}

int32_t DeskDay::OpenDayAtOrBefore(int32_t yyyymmdd)
{
    QDate date = IntToDate(yyyymmdd);
    // A calendar closed for longer than a month is no calendar the desk trades on.
    for (int i = 0; i < 40 && date.isValid(); ++i, date = date.addDays(-1)) {
        const int32_t d = DateToInt(date);
        if (IsOpenDay(d))
            return d;
    }
    return yyyymmdd;
}

void DeskDay::Start()
{
    const int32_t today = GetToday();
    const bool open = IsOpenDay(today);
    day = open ? today : OpenDayAtOrBefore(today);
    date = today;
    // A start on a closed date or after the close counts the session as already over, so Check
    // won't announce its end.
    sessionOver = !open || PackedDateTime::NowOnToday().GetMsOfDay() >= kMarketCloseMs;
    if (!watch && OnAppThread()) {
        watch = new QTimer(this);
        watch->setInterval(1000);
        connect(watch, &QTimer::timeout, this, [this] { Check(); });
    }
    if (watch)
        watch->start();
}

bool DeskDay::NewDayDue() const
{
    const int32_t taken = day.load();
    if (taken == 0)
        return false;
    const int32_t today = GetToday();
    // With a closed weekend, Day() on Friday and the clock on Saturday, the first test fails but
    // the date has moved, so a check is due; once Check sets date to Saturday, it is not.
    return today > taken && (OpenDayAtOrBefore(today) > taken || today > date.load());
}

void DeskDay::Stop()
{
    if (watch)
        watch->stop();
}

bool DeskDay::Check()
{
    if (!OnAppThread()) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && !checkQueued.exchange(true))
            QMetaObject::invokeMethod(
                app,
                [this] {
                    // Cleared before the check runs, so a request arriving during it can queue
                    // another.
                    checkQueued.store(false);
                    Check();
                },
                Qt::QueuedConnection);
        return false;
    }
    // A receiver that reads the clock again (a settlement asking for the day)
    // must not announce the same day twice.
    if (day == 0 || checking)
        return false;
    checking = true;
    bool announced = false;
    const int32_t today = GetToday();
    const int32_t ms = PackedDateTime::NowOnToday().GetMsOfDay();
    while (true) {
        // Each pass announces one step. From Thursday's open session to Monday before the close,
        // with Friday open: Thursday ends, Friday begins, Friday ends, Monday begins.
        if (!sessionOver && (today > day || ms >= kMarketCloseMs)) {
            sessionOver = true;
            announced = true;
            emit SessionEnded(day);
            continue;
        }
        if (today <= day)
            break;
        int32_t next = NextDate(day);
        while (next < today && !IsOpenDay(next))
            next = NextDate(next);
        // The search stops at today, so a closed today leaves day on the last open one.
        if (!IsOpenDay(next))
            break;
        const int32_t previous = day;
        // State changes before the emit, so receivers calling Day() or SessionOver() see the new
        // day.
        day = next;
        date = next;
        sessionOver = false;
        announced = true;
        emit NewTradingDay(day, previous);
    }
    // A closed date: nothing trades, but the ended day is settled now, as a
    // start this morning would settle it, not at the next open day.
    if (today > date && today > day && sessionOver) {
        date = today;
        announced = true;
        emit DateMovedOn(today, day);
    }
    checking = false;
    return announced;
}

void DeskDay::ResetForTests()
{
    Stop();
    day = 0;
    date = 0;
    sessionOver = false;
    checking = false;
}
