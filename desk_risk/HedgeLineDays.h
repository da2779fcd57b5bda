#pragma once

#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeOrderLedger.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// The hedge lines' settings and day kept in the database (table
// hedge_line_day, by trading day, book account and underlying), so that a
// start takes each line up where the last run left it: its settings and
// hedge contract on any later day, its hedges counted on the same day.
namespace HedgeLineDays {

// The kept form of a line as JSON text, and back (false when the text is not one).
QString ToText(const KeptHedgeLine& kept);
bool FromText(const QString& text, KeptHedgeLine& out);

// Keeps the lines' latest state for today. Any thread: the write runs on
// the thread that owns the database connection, the latest state of a line
// replacing what waits of it.
void Keep(const std::vector<std::pair<HedgeLineKey, KeptHedgeLine>>& lines);

// The kept lines, each with automatic hedging off: a start never switches
// it on by itself. A line last kept on an earlier day comes with its
// settings and hedge contract, no hedge counted, and is kept under today;
// the earlier days' rows are dropped. The first call of the
// process also turns the kept switches off in the table and returns in
// `wasOn` (once) the lines the last run had it on for. GUI thread.
std::map<HedgeLineKey, KeptHedgeLine> LoadToday(QStringList* wasOn = nullptr);

// A line as the notices name it: "账户10002 IF2701".
QString LineName(int32_t account, int64_t underlying);

// Forgets what waits to be written and lets the next load be a first one
// again, as a new start of the program would. For tests only.
void ResetForTests();

} // namespace HedgeLineDays
