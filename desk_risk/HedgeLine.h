#pragma once

#include "app/records/AccountInstrumentHedge.h"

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
    double MarketValue = 0.0;   // account only
    double CashFlow = 0.0;
    double Exposure = 0.0;
    int32_t AccountCount = 0;   // desk only
    int32_t UnknownExposureLines = 0;  // lines left out of Exposure: their exposure is unknown
};

// How a book account's hedge position is counted.
enum ExposureMode : int32_t {
    EM_ByUnderlying = 0,   // "标的分类": the position in the underlying itself
    EM_AccountValue = 1,   // "账户市值": the whole account's market value
    EM_Spread = 2,         // "价差模式": starts from no position
};

// "标的分类" 0, "账户市值" 1, "价差模式" 2; anything else (a missing book's "-") 0.
int32_t ParseExposureMode(const QString& text);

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
};

// Revaluation of a line from last prices (NaN when unknown).
// Modes 0 and 2: position plus the trades' delta quantity, valued at the
// underlying's last; hedgeLast is the hedge instrument's last (NaN without one).
void RevaluePosition(AccountInstrumentHedge& line, double underlyingLast, double hedgeLast);
// Mode 1: the trade account's net market value; accountValue NaN leaves the
// line as it is (no trade account). Delta units of a line with a hedge
// instrument are in its units: NaN while hedgeLast is unknown.
void RevalueAccount(AccountInstrumentHedge& line, double accountValue, double underlyingLast, double hedgeLast,
                    double hedgeMultiplier);
