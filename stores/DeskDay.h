#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

class QTimer;

// The desk's day. One unit, on the application's thread, reads the one clock
// and announces the end of the day's session and the new trading day, each
// once, at their time and on the open days of the desk's calendar. Every part
// that keeps a day (settlement and the day's orders, the hedge managers and
// their windows, fees and margins in force, previous closes and price limits,
// warnings) takes the day up from these announcements instead of noticing the
// date on a path of its own, so that a desk left running reads as one started
// that morning.
//
// The trading day turns at midnight of an open day; on a weekend or a holiday
// Day() stays on the last open day, its session ended, and only the date's
// move is announced (DateMovedOn): the ended day is settled then, as a start
// that morning settles it. A clock that jumps over open days (a machine
// asleep, a test) announces each of them in order, session end included, so
// that every day is settled once.
class DeskDay : public QObject
{
    Q_OBJECT

public:
    static DeskDay& Instance();

    // Whether the desk trades on that date: an open day of the desk's calendar
    // (GetCalendar) inside its days, a weekday outside them or without one.
    static bool IsOpenDay(int32_t yyyymmdd);
    // The open day at or before the date (by IsOpenDay).
    static int32_t OpenDayAtOrBefore(int32_t yyyymmdd);

    // The trading day taken up (a start's, then each announced one); 0 before Start.
    int32_t Day() const { return day.load(); }
    // The calendar date taken up: Day(), or the closed date announced since.
    int32_t Date() const { return date.load(); }
    // Whether the session of Day() has ended (announced, or over before the start).
    bool SessionOver() const { return sessionOver; }

    // Takes up the clock's day as a start does, announcing nothing, and reads
    // the clock each second from then on. A second call takes the day up again
    // (a new login). GUI thread.
    void Start();
    void Stop();
    bool Started() const { return day.load() != 0; }
    // Whether the clock stands on an open day later than Day(), or on a
    // closed date later than Date(), not announced yet (a Check would take it
    // up). Any thread.
    bool NewDayDue() const;

    // Reads the clock and announces what is due, in order. The watch calls it
    // each second; a path about to act on the clock's day (a tick, an order, a
    // fill) calls it first, so nothing is valued or decided on a new day before
    // the day is taken up. True when something was announced. On another
    // thread it only queues a check on the application's thread.
    bool Check();

    // Said by whatever stored a day's closes or settlement prices in
    // daily_quote while the desk runs (the fetch after the close, a mended
    // close): the parts valued or settled at them take them up. GUI thread.
    void AnnounceClosesStored(int32_t day) { emit ClosesStored(day); }

    // Forgets the day and stops the watch, as a new process would. Tests.
    void ResetForTests();

signals:
    // The session of `day` ended (the clock passed kMarketCloseMs, or the date
    // moved on before it did).
    void SessionEnded(int32_t day);
    // `day` is the new trading day; `previousDay` the one before it, which
    // has ended.
    void NewTradingDay(int32_t day, int32_t previousDay);
    // The clock's date moved on to `date`, a closed day, after the session of
    // `endedDay` (still Day()) ended: the day is settled as a start on that
    // date settles it. Once a date; after a jump, the latest date only.
    void DateMovedOn(int32_t date, int32_t endedDay);
    // Closes or settlement prices of `day` were stored (AnnounceClosesStored).
    void ClosesStored(int32_t day);

private:
    DeskDay() = default;

    std::atomic<int32_t> day{0};
    std::atomic<int32_t> date{0};
    bool sessionOver = false;
    bool checking = false;
    QTimer* watch = nullptr;
};
