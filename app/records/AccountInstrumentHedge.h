#pragma once

#include "foundation/PackedDateTime.h"

#include <QMetaType>

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

class TradeAccount;
struct AccountHedgeEntry;
struct HedgeLink;
struct Tick;
struct Trade_OTC;

// A holding of a line in an instrument other than its underlying (the hedge
// instruments it has traded through), valued at its own price and multiplier.
struct HedgeHolding
{
    int64_t Instrument = 0;                // INSTRUMENT
    int32_t InitialPosition = 0;           // from the account store at creation; 0 in spread mode
    int32_t Position = 0;                  // initial plus the fills booked to the line
    double PreClose = std::numeric_limits<double>::quiet_NaN();
    double Multiplier = 1.0;
    double Last = std::numeric_limits<double>::quiet_NaN();  // as of the last revaluation
};

// The offset choice a new hedge line starts with: 1 (开) unless the user's
// configuration names another (the demo desk's lines close first, 4 先平).
uint8_t DefaultHedgeOffsetChoice();
void SetDefaultHedgeOffsetChoice(uint8_t offset);

// What a line's user sets, as one value: a reload, a same-day restart and the
// options dialog copy it whole.
struct HedgeLineSettings
{
    int32_t HedgeKind = 2;                 // 0 index futures first, 1 basket first, 2 ETF only
    int16_t Strategy = -1;                 // strategy id of hedge orders
    uint8_t AutoHedge = 0;
    uint8_t OffsetChoice = DefaultHedgeOffsetChoice();  // index of the order-property box
    double VolQuantile = 100.0;            // factor of the move trigger; <= 0 switches it off
    double UpperBound = 0.1;               // exposure / notional band
    double LowerBound = -0.1;
    int32_t MoveRatio = 10;                // percentages hedged per trigger
    int32_t UpperRatio = 10;
    int32_t LowerRatio = 10;
    double DeltaCap = 1.0;
    double FlatPrice = 0.0;
    uint8_t PriceLevel = 255;              // book level of hedge orders; 255 none
    int32_t FlatQuantity = 0;
    int64_t ChosenHedgeInstrument = 0;     // INSTRUMENT
    int32_t MaxHedges = 10;
    int32_t MaxWorking = 400;
    int32_t MinInterval = 5000;            // ms between two hedges; 0 no test, < 0 blocks
};

// The part of a hedge line that travels with every copy: identity, values,
// Greeks, P&L and the settings (a copy's limits excepted, see below).
struct HedgeLineValues : HedgeLineSettings
{
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // TradedInstrument of fills in more than one instrument: their quantities
    // do not add up.
    static constexpr int64_t kSeveralInstruments = -1;

    int32_t Account = 0;                   // book account
    int64_t Underlying = 0;                // INSTRUMENT
    TradeAccount* TradeAcc = nullptr;      // same account in the account store, none when absent
    Tick* UnderlyingTick = nullptr;        // the underlying's tick in the tick store
    double PreClose = 0.0;                 // previous-day close
    HedgeLink* HedgeRef = nullptr;         // hedge instrument used for this line
    double TargetVol = 0.0;                // volatility parameter of the first trade
    double Move = kNaN;                    // move of the underlying against its reference price
    // The underlying's last price and day's amplitude the line was last
    // revalued at: its row shows the price its figures stand on.
    double ValuedLast = kNaN;
    double ValuedAmplitude = kNaN;
    int32_t InitialPosition = 0;
    int32_t TradedQuantity = 0;
    int64_t TradedInstrument = 0;          // of every fill booked; 0 none yet
    int32_t Position = 0;
    double DeltaUnits = 0.0;
    double PreMarketValue = 0.0;
    double MarketValue = 0.0;
    double WorkingAmountShown = 0.0;       // working amount as of the last order callback
    double Exposure = 0.0;                 // delta cash the hedge rules compare
    int32_t TradeCount = 0;
    double Notional = 0.0;
    double ClearingValue = 0.0;
    double BuyAmount = 0.0;
    double SellAmount = 0.0;
    double CashFlow = 0.0;
    // Of the fills above, those of the line's own orders: the rest are the
    // trader's in the same account and instruments.
    int32_t HedgeTradedQuantity = 0;
    int64_t HedgeTradedInstrument = 0;    // as TradedInstrument, of those fills
    double HedgeCashFlow = 0.0;
    double OptionPL = 0.0;
    double HedgePL = 0.0;
    double TotalPL = 0.0;
    double OptionValue = 0.0;
    double Delta = 0.0;
    double DeltaQuantity = 0.0;
    double DeltaCash = 0.0;
    double Gamma = 0.0;
    double GammaQuantity = 0.0;
    double GammaCash = 0.0;
    double Vega = 0.0;
    double Theta = 0.0;
    double Rho = 0.0;
    // Contract multiplier of the underlying: its own position is worth
    // position x last x this (1 for stocks, funds and indexes).
    double UnderlyingMultiplier = 1.0;
    // Trades the last valuation could not value; while any is, the exposure
    // figures are unknown.
    int32_t UnvaluedTrades = 0;
    // Holdings besides the underlying's (Position), one per hedge instrument.
    std::vector<HedgeHolding> Holdings;
};

// Hedge line of one book account and one underlying.
//
// A copy (a queued signal's) carries HedgeLineValues, the account entry and the
// trade references; the limits get the copy values below, the last hedge time
// is cleared and the counters are zero, because only the live line held by the
// hedge manager is read for them.
struct AccountInstrumentHedge : HedgeLineValues
{
    int32_t Reserved0 = 0;
    int32_t ReservedLimit1 = 1000;
    int32_t ReservedLimit2 = 1000;
    double ReservedAmountLimit = 3e10;
    int32_t ReservedLimit3 = 1000;
    int32_t Reserved1 = -1;
    PackedDateTime LastHedgeTime;
    int32_t HedgeCount = 0;
    double WorkingAmount = 0.0;
    std::atomic<int32_t> WorkingCount{0};
    AccountHedgeEntry* Entry = nullptr;
    std::vector<Trade_OTC*> Trades;        // the manager's stored trades, not owned

    AccountInstrumentHedge();
    AccountInstrumentHedge(const AccountInstrumentHedge& other);
    AccountInstrumentHedge& operator=(const AccountInstrumentHedge& other);
    ~AccountInstrumentHedge() = default;

    HedgeLineSettings& Settings() { return *this; }
    const HedgeLineSettings& Settings() const { return *this; }
};

Q_DECLARE_METATYPE(AccountInstrumentHedge)
