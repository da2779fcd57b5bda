#pragma once

#include "app/records/TradingRecords.h"
#include "desk_risk/HedgeLine.h"

#include <functional>
#include <map>

class TradeAccount;

// Which line of a book holds what. An order is a line's when the line sent
// it, as the order record says (SendingLineOf); no other order is any line's.
// The book's position in an instrument is given to one line, and a fill of
// an order no line sent falls to that line. The caller holds the hedge
// manager's lock.

// The underlying of the line (of the order's account) that sent the order,
// from its record; a report that carries none (a counter's) is read from the
// order store's record of it. 0 when no line sent it.
INSTRUMENT SendingLineOf(const Order& order);
// The same for the order a fill filled.
INSTRUMENT SendingLineOfFill(const Trade& fill);
// What of its line sent the order (HedgeOrigin), read as SendingLineOf reads the line.
uint8_t SentByOf(const Order& order);

// The line's holding of a hedge instrument, made when first needed, with its
// previous close. The book's position in it (at the time; none in spread
// mode) goes with it when fromAccount and no other line of the book has been
// given that position; otherwise it starts from nothing and holds only the
// fills booked to the line.
HedgeHolding* EnsureHolding(AccountInstrumentHedge& line, INSTRUMENT instrument, bool fromAccount);

// Every other hedge instrument of the line's underlying that the book holds
// (or traded today, dayFills: the day's signed fills of the book) is one of
// the line's holdings: a lot bought through a link that has moved since
// counts in its value and exposure until it is closed. Not in an
// account-value book, whose holding is its whole account.
void HoldLinkedInstruments(AccountInstrumentHedge& line, const std::function<int32_t(INSTRUMENT)>& dayFills = {});

// A new line of an underlying is given the book's position in it: a line
// that held it as hedge instrument keeps only its own fills.
void GiveUnderlying(AccountHedgeEntry& entry, AccountInstrumentHedge& line);

// Whether the line holds or hedges through the instrument.
bool LineTrades(AccountInstrumentHedge& line, INSTRUMENT instrument);

// The line of entry the book's position in the instrument (and a fill of it
// no recorded order claims) belongs to: its owner, else the one line that
// trades it (pointed at it without being given a position); several: none.
AccountInstrumentHedge* LineOfInstrument(const AccountHedgeEntry& entry, INSTRUMENT instrument);

// The line of entry a fill no line sent falls to: the line given the book's
// position in the instrument; in an account-value book, whose whole account
// is its hedge position, else the strategy's line.
AccountInstrumentHedge* LineOfBook(const AccountHedgeEntry& entry, INSTRUMENT instrument, int16_t strategy);

// What a fill moves its account's net position in the instrument by: a buy,
// or a reverse repo (cash lent, its position opened), up; anything else down.
int64_t NetMoveOf(const Trade& fill);

// An account-value line's base (PreMarketValue): what the book held when the
// day began, at the previous day's prices, as TradeAccount::GetPreMV values a
// holding (a stock at its close, a contract at its settlement): the account's
// positions now less the day's fills (signed, by instrument). NaN while an
// instrument held when the day began has no previous price: its day P&L is
// not known, never its whole value taken as the day's gain. An instrument
// first bought today needs none.
double StartOfDayValue(const TradeAccount& account, const std::map<INSTRUMENT, int64_t>& dayFills);

// Whether a line's day P&L waits for a previous price: an account-value line
// whose base is not known, or a holding held when the day began without its
// previous close.
bool AwaitsPreviousPrice(const AccountInstrumentHedge& line);

// Points the line at the account store's current account of its book: a
// second login retires the accounts the line was built on.
void ResolveTradeAccount(AccountInstrumentHedge& line);
