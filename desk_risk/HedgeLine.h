#pragma once

#include "app/records/AccountInstrumentHedge.h"
#include "foundation/PackedDateTime.h"

#include <QString>

#include <cstdint>
#include <map>

// Totals of one book account, or of the whole desk.
struct HedgeSummary
{
    int32_t LineCount = 0;      // account: its lines; desk: distinct underlyings
    int32_t TradeCount = 0;
    double Notional = 0.0;
    double BuyAmount = 0.0;
    double SellAmount = 0.0;
    int32_t TradedQuantity = 0;
    // The one instrument of TradedQuantity; kSeveralInstruments when the fills
    // were in several (their quantities are then no figure); 0 none yet.
    int64_t TradedInstrument = 0;
    double MarketValue = 0.0;   // account only
    double CashFlow = 0.0;
    double Exposure = 0.0;
    int32_t AccountCount = 0;   // desk only
    int32_t UnknownExposureLines = 0;  // lines left out of Exposure: their exposure is unknown
    int32_t UnknownValueLines = 0;     // account: lines left out of MarketValue, not yet priced
};

// How a book account's hedge position is counted.
enum ExposureMode : int32_t {
    EM_ByUnderlying = 0,   // "标的分类": the position in the underlying itself
    EM_AccountValue = 1,   // "账户市值": the whole account's market value
    EM_Spread = 2,         // "价差模式": starts from no position
};

// "标的分类" 0, "账户市值" 1, "价差模式" 2; anything else (a missing book's "-") 0.
int32_t ParseExposureMode(const QString& text);

// The instrument of fills in a and in b together: the one instrument, 0 when
// neither had any, kSeveralInstruments when they differ.
int64_t CombineTradedInstrument(int64_t a, int64_t b);

// Adds a part's trading figures to a total (an account's to the desk's, a
// desk's to several desks'): trades, notional, amounts, traded quantity and
// instrument, cash flow, lines of unknown exposure. Counts of lines and
// accounts, exposure and market value are the caller's: each sums them its own way.
void AddTradedFigures(HedgeSummary& total, const HedgeSummary& part);

// A hedge manager's record of one book account; owns the account's lines.
struct AccountHedgeEntry
{
    int32_t Mode = EM_ByUnderlying;
    HedgeSummary Summary;
    int32_t Account = 0;
    HedgeSummary* Desk = nullptr;
    std::map<int64_t, AccountInstrumentHedge*> ByInstrument;
    // Keys 0 and -1: the account's first line.
    std::map<int16_t, AccountInstrumentHedge*> ByStrategy;
    // The one line given the account's position in an instrument, and the
    // fills of it that no hedge order of another line made: the line of that
    // underlying, else the first line that linked it as hedge instrument.
    // Another line hedging through it holds only what its own orders filled.
    std::map<int64_t, AccountInstrumentHedge*> Owners;
};

// Revaluation of a line from last prices (NaN when unknown).
// Modes 0 and 2: every holding at its own last (the holdings' Last as set by
// the caller) and multiplier (the underlying's own position at the line's
// UnderlyingMultiplier), plus the delta cash of the trades. Delta units are
// in units of the instrument the hedge orders trade: the hedge instrument's
// (hedgeLast, hedgeMultiplier) when the line has one, else the underlying's
// contracts.
void RevaluePosition(AccountInstrumentHedge& line, double underlyingLast, double hedgeLast,
                     double hedgeMultiplier = 1.0);
// The line's holding of an instrument other than its underlying, or null.
HedgeHolding* FindHolding(AccountInstrumentHedge& line, int64_t instrument);
// Mode 1: the trade account's net market value; accountValue NaN leaves the
// line as it is (no trade account). Delta units of a line with a hedge
// instrument are in its units: NaN while hedgeLast is unknown; without one,
// NaN while the underlying has no price.
void RevalueAccount(AccountInstrumentHedge& line, double accountValue, double underlyingLast, double hedgeLast,
                    double hedgeMultiplier);

// A line as it outlives itself, by (book, underlying), through a reload and
// a same-day restart: what its user set, its hedge link and its day (hedge
// count and last hedge time).
struct KeptHedgeLine
{
    HedgeLineSettings Settings;
    int64_t HedgeInstrument = 0;  // of the line's hedge link; 0 none
    int32_t HedgeCount = 0;
    PackedDateTime LastHedgeTime;
};
KeptHedgeLine KeepLine(const AccountInstrumentHedge& line);
// Everything but the hedge link, which the manager points by HedgeInstrument.
void ApplyKept(AccountInstrumentHedge& line, const KeptHedgeLine& kept);

// The hedge engine's clock: the local time unless a test set another.
PackedDateTime HedgeClockNow();
using HedgeClock = PackedDateTime (*)();
void SetHedgeClockForTests(HedgeClock clock);

// Milliseconds from `from` to `to`, whatever the dates; an empty `from` is
// long ago.
int64_t MillisecondsBetween(const PackedDateTime& from, const PackedDateTime& to);

// A line's count and last hedge time belong to the day of its last hedge: a
// later day starts at no hedge. True when it reset them.
bool StartHedgeDay(AccountInstrumentHedge& line, const PackedDateTime& now);

// The hedge kind of a line hedging through the instrument: 0 an index future
// (or any derivative), 2 a fund; a basket line (1) stays one.
int32_t HedgeKindOfLink(int32_t kind, int64_t hedgeInstrument);
