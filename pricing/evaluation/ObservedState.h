#pragma once

#include "pricing/params/TradeOTC.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class Calendar;

// What a trade's observations decided, taken from the stored closes every time a
// trade is loaded: a close corrected afterwards changes what it decided. A knock-in
// seen at a close is also recorded (an observation_state row of the system's, with
// its date and close) so that a correction that undoes it can be told.
namespace ObservedState {

struct DatedClose
{
    std::int32_t date = 0;
    double close = 0;
};

// Whether the structure observes closes (single knock-out or knock-in barrier, double
// shark fin, fixed-coupon note, snowball, phoenix, airbag).
bool Observes(const Trade_OTC& trade);

// Runs the closes (ascending; trading days after the start up to the end) through
// each day's observation, the rule today's close follows: the first knock-in and the
// first knock-out, after which nothing is observed.
Trade_OTC::ClosesDecided Decide(const Trade_OTC& trade, const std::vector<DatedClose>& closes,
                                const Calendar& calendar);

// The stored closes of an underlying from `from` through `to`, ascending: the daily
// quotes, or the source a test set (TodaysFixing::SetCloseSource) asked day by day.
// read, when given, is false when the quotes could not be read (a failed
// statement): then nothing is known of them, which is not "no closes".
std::vector<DatedClose> StoredCloses(std::int64_t underlying, std::int32_t from, std::int32_t to,
                                     bool* read = nullptr);

// The knock-ins the system recorded for the trade on days up to `lastDay` that the
// stored closes no longer decide (a close corrected since): each row is marked undone,
// and a notice for the user says which. A knock-in decided and not recorded yet is
// recorded.
QStringList Reconcile(const Trade_OTC& trade, const Trade_OTC::ClosesDecided& decided,
                      const std::vector<DatedClose>& closes, std::int32_t lastDay);

// The last day whose close has decided by now: today once its session is over,
// else the trading day before.
std::int32_t LastClosedDay();

// What the stored closes through `lastDay` decided for a booked trade, read from its
// stored terms; nothing decided for a trade that cannot be read or observes nothing.
Trade_OTC::ClosesDecided DecideBookedTrade(const QString& tradeId, std::int32_t lastDay);

// How a trade's stored state was read: applied, knocked out by a row of the desk's
// (a trade the books no longer hold), or unread (a statement failed: nothing is
// known of it, which is not "nothing observed").
enum class StoredState { Applied, KnockedOutByRow, Unread };

// What the stored closes through `previousDay` (the trading day before the day the
// trade is valued on) and that day's observation row decided, applied to the trade
// as every valuation of a stored trade takes it: the knock-out with its payment
// (decided), a knock-in (knockedIn and parameter 48). A recorded knock-in those
// closes no longer make is undone, told in notices.
StoredState ApplyStoredState(Trade_OTC& trade, std::int32_t previousDay, QStringList& notices);

// Records a knock-in at the close of `date` (the system's row of that day).
bool RecordKnockIn(const std::string& tradeNo, std::int32_t date, double close);

// The state a trade list shows: knocked out and waiting for its termination (while
// some notional is outstanding), knocked out and terminated, knocked in, or neither.
QString StateText(bool knockedOut, bool knockedIn, double outstandingNotional);

} // namespace ObservedState
