#pragma once

#include "app/records/TradingRecords.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeOrders.h"

#include <QString>

#include <cstdint>
#include <vector>

class HedgeManager_OTC;
class QTime;

// The desk hedge panel's work on the desk's own hedge manager, apart from
// its widgets.
namespace DeskHedge {

// The manager's books of the logged-in user, ascending.
std::vector<int32_t> ListBooks(const HedgeManager_OTC& manager);
// The book's totals; false when the manager has no such book.
bool BookSummary(const HedgeManager_OTC& manager, int32_t book, HedgeSummary& out);

// Switches monitoring on and subscribes the ticks of every line's underlying
// and hedge instrument; posts "开始监控交易台".
void StartMonitoring(HedgeManager_OTC& manager);

// Flats percent % of every line of each book's exposure, each line as one
// decision (HedgeManager_OTC::Flat: what works is cancelled first), sent by
// sentBy (HO_Flat, HO_TimedFlat); the number of flats sent. The timed flat
// names the lines it did not flat, each with why ("定时对冲未平仓：…").
int FlatBooks(HedgeManager_OTC& manager, const std::vector<int32_t>& books, uint32_t percent,
              uint8_t sentBy = HO_Flat);
// The same for one line; false when there is no such line or nothing went.
bool FlatLine(HedgeManager_OTC& manager, int32_t book, int64_t underlying, uint32_t percent);

// Milliseconds from now to the time of day at; -1 when it has passed (a
// time equal to now gives 0).
int64_t AutoFlatDelayMs(const QTime& now, const QTime& at);

// Where a timed flat armed on `armedDay` for the time of day `at` stands when
// the desk's clock reads `today` at `now`: still waiting, due, or missed (its
// day has gone by: a flat meant for one day never fires on the next).
enum class AutoFlatState { Waiting, Due, Missed };
AutoFlatState AutoFlatStateAt(int32_t armedDay, const QTime& at, int32_t today, const QTime& now);

// The instrument of a code as the tables show it ("600000.SH", or a bare
// code); 0 when unknown.
INSTRUMENT InstrumentOfCode(const QString& code);

// Initial-price text typed by the user: a number greater than 0, else NaN.
double ParseInitialPrice(const QString& text);


} // namespace DeskHedge
