#pragma once

// The demo counter's futures books: what the open contracts of each
// (account, contract, side) line cost on average and the margin they took,
// and the fund figures that follow from them, as a futures counter keeps an
// account. Runs on the desk database's thread, inside the caller's
// transaction.

#include <QString>

#include <cstdint>
#include <functional>

class QSqlDatabase;
struct Fund;
struct Trade;

namespace CounterBooks {

// The line table, and the counter's copy of the demo desk's margin rates:
// the statements of db/demo_desk_risk.sql that fill info_margin, run on the
// server's file (the workstation's rates come from the same statements).
bool AddTables(QSqlDatabase& db, QString* error);

// The margin rate of a contract for an account, as the workstation reads it:
// the account's own rate, else the rate of account 0, else 1; of several
// dated rows the one in force today (today's, else the latest before).
double MarginRate(QSqlDatabase& db, int32_t account, int64_t instrument);

// Books one part of a futures fill (an opening or a closing offset and its
// quantity) into the user's line and futures fund: an opening adds to the
// line's cost and takes price x quantity x multiplier x rate of margin from
// what is free; a close gives back its share of the line's margin and books
// (close - open) x quantity x multiplier at the line's average as 平仓盈亏.
// Contracts the line keeps no cost for (lines set before the counter kept
// costs) give back nothing and book nothing. False when a statement fails.
bool BookFuturesPart(QSqlDatabase& db, const QString& user, const Trade& fill, uint8_t offset, int32_t quantity);

// The latest price of a contract, or false: the counter's marks.
using PriceOf = std::function<bool(int64_t instrument, double* price)>;

// A futures fund as stored, plus the 持仓盈亏 of the user's open lines of its
// account marked at latestPrice (a line without one: at its last fill
// price): 动态权益, 可用资金 and 今日盈亏 move by it.
void AddPositionPL(QSqlDatabase& db, const QString& user, Fund& fund, const PriceOf& latestPrice);

// Forgets the lines of an account (its counter lines set anew).
bool DropLines(QSqlDatabase& db, int32_t account);

} // namespace CounterBooks
