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

// The line table, and the counter's copy of the demo desk's margin and fee
// rates and products: the statements of db/demo_desk_risk.sql that fill
// info_margin, info_fee and info_type, run on the server's file (the
// workstation's come from the same statements). A product's 交易时间段 there
// (info_type.TradingTime) gives the counter its night session.
bool AddTables(QSqlDatabase& db, QString* error);

// The margin rate of a contract for an account, as the workstation reads it:
// the account's own rate, else the rate of account 0, else 1; of several
// dated rows the one in force today (today's, else the latest before).
double MarginRate(QSqlDatabase& db, int32_t account, int64_t instrument);

// The 手续费 of `quantity` of a fill, closedToday of them closing contracts
// opened today, by the fee row of the security (the account's, else account
// 0's) as the workstation books it (FeeOfRates); 0 without a row.
double FillFee(QSqlDatabase& db, const Trade& fill, int32_t quantity, int32_t closedToday);

// Books one part of a futures fill (an opening or a closing offset and its
// quantity) into the user's line and futures fund: an opening adds to the
// line's cost (and today's part of it) and takes price x quantity x
// multiplier x rate of margin from what is free; a close gives back its share
// of the line's margin and books (close - open) x quantity x multiplier as
// 平仓盈亏, today's contracts and the earlier ones each at their own average
// (today's first where the exchange closes them first; the earlier ones first
// for the closing part of a close-first fill). The part's fee comes off the
// balance; a close pays the close-today rate only for contracts opened on
// its own trading day (those of a closed date are earlier ones on the next
// open day, settled or not).
// Contracts the line keeps no cost for (lines set before the counter kept
// costs) give back no margin and book no P&L, only the fee. A fill of a
// night session belongs to the next trading day by the workstation's rule
// (TradingHours::TradingDayIn, on the calendar the server serves): each part
// is kept with what it did to its line and fund for OpenDay, what it opens
// apart on its line too, and one that closes is noted. False when a statement
// fails.
bool BookFuturesPart(QSqlDatabase& db, const QString& user, const Trade& fill, uint8_t offset, int32_t quantity);

// The latest price of a contract, or false: the counter's marks.
using PriceOf = std::function<bool(int64_t instrument, double* price)>;

// A futures fund as stored, plus the 持仓盈亏 of the user's open lines of its
// account marked at latestPrice (a line without one: at its last fill
// price): 动态权益, 可用资金 and 今日盈亏 move by it.
void AddPositionPL(QSqlDatabase& db, const QString& user, Fund& fund, const PriceOf& latestPrice);

// Takes up a new trading day at the counter's first activity on it, as a
// futures counter closes the day before (逐日盯市), by the workstation's own
// rule (stores/LineSettlement.h): every open line, those the counter holds at
// its very first activity too, settles at the settlement price of the last
// trading day before today once, however many days lie between; its 持仓盈亏
// enters the balance, its margin is taken again at that price, and each
// fund's 期初权益 is its balance. What a night session opened for a later
// trading day stays out, as the workstation's take-up keeps its night's
// fills out: the new day's part at its own price and margin, its fee in the
// new day's figures (期初权益 without it). A night of the account that closed
// is taken off its lines: the ended day settles them as they stood at its
// end, the night's fills then apply again as the new day's (a close books its
// 平仓盈亏 from the settlement price and gives back the margin taken at it;
// fees and 平仓盈亏 in the new day's figures). A line
// without a price is said in the log and keeps its cost and its mark until
// the price is stored: at the counter's next activity then, its contracts of
// earlier days settle at it, the 持仓盈亏 entering the balance and 期初权益
// (as the workstation settles late). Shares bought earlier sell from now on.
// The counter's day is the desk's today (GetToday). False when a statement
// fails (nothing is taken up then, and no fill may be booked).
bool OpenDay(QSqlDatabase& db);

// The last close at which all the account's lines settled (0: none yet). A
// counter fund reply carries it in its SettledDay (its LineDate is the
// counter's day), so that 柜台比对 tells a settlement one side made from a
// difference of the books.
int32_t SettledDayOf(QSqlDatabase& db, const QString& user, int32_t account);

// Forgets the lines of an account and their night (its counter lines set
// anew).
bool DropLines(QSqlDatabase& db, int32_t account);

} // namespace CounterBooks
