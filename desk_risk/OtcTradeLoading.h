#pragma once

#include <vector>

#include <QString>

struct Trade_OTC;

// The OTC option trades booked in the database, ready for pricing: mode 0 the
// desk's own trades ("SELF"), any other mode the clients' ("PROD"). Each trade
// number is loaded once; trades without a booking row, of a book that is not
// "正常" or marked knocked out on the previous trading day are left out; what
// the stored closes before today decided (a knock-out, a knock-in) goes with
// each trade, a recorded knock-in those closes no longer make is undone with
// a notice; the
// notional is reduced by the terminations up to today. The trades are
// appended to out and the load is entered in the data-load log. False when a
// statement failed (a lost link, a busy file, a table missing): nothing is
// appended then, and a holder of trades changes nothing.
// Runs on the thread that owns the database connection it uses (normally the
// GUI thread). day: the trading day they are loaded for (0: the clock's today).
// closedOut: the trades closed out in full by then (left out of out), for a
// holder that keeps their hedge in view while it is held.
bool LoadOTCTrades(int mode, std::vector<Trade_OTC>& out, int day = 0, std::vector<Trade_OTC>* closedOut = nullptr);

// Takes out of `trades` those of books that are not the logged-in user's
// (IsOwnTradeBook, the rule of every trade list): a hedge manager holds the
// user's lines only, never another user's that would hedge on his login.
void KeepOwnTrades(std::vector<Trade_OTC>& trades);

// Whether the own-book rule knows the logged-in user's account ids: read
// again when his last read failed. False while they cannot be read (every
// book would read as another user's): a holder of trades then changes nothing.
bool OwnAccountsKnown();

// A book's stored exposure mode ("-" for a book without a row); false when
// the statement failed.
bool ReadBookExposureMode(int book, QString& out);

// A trade's latest clearing value (NaN when it was never cleared); false when
// the statement failed.
bool ReadOtcClearValue(const QString& tradeNo, double& out);
