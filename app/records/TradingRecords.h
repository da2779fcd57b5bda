#pragma once

#include "app/records/RecordLayout.h"
#include "foundation/PackedDateTime.h"

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// The trading records exchanged with the server as raw little-endian bytes and
// kept by the stores. Their layout is the wire format: every gap is an explicit
// zeroed padding member, so a record is sent exactly as it lies in memory.

using INSTRUMENT = int64_t;
using ORDER_ID = int64_t;

// Order state (Order::Status); 0 to 10 are working, 11 and above final.
enum OrderStatus : uint8_t {
    OS_NotReported = 0,
    OS_PendingReport = 1,
    OS_Reported = 2,
    OS_ReportConfirmed = 3,
    OS_InstructionReceived = 4,
    OS_InstructionDistributed = 5,
    OS_PartlyEntrusted = 6,
    OS_ExchangeConfirmed = 7,
    OS_ReportedCancelPending = 8,
    OS_PartFilledCancelPending = 9,
    OS_PartFilled = 10,
    OS_InternalReject = 11,
    OS_InstructionRejected = 12,
    OS_Invalid = 13,
    OS_Filled = 14,
    OS_InstructionCancelled = 15,
    OS_Cancelled = 16,
    OS_PartFilledPartCancelled = 17,
    OS_None = 255,
};

// Direction of an order or a trade.
enum OrderSide : uint8_t { Side_Buy = 0, Side_Sell = 1, Side_ReverseRepo = 2, Side_Exercise = 3 };

// Open/close flag; 2, 3 and 4 are the closing kinds.
enum OffsetFlag : uint8_t { OF_None = 0, OF_Open = 1, OF_Close = 2, OF_CloseToday = 3, OF_CloseOldFirst = 4 };

enum HedgeFlag : uint8_t { HF_None = 0, HF_Speculation = 1, HF_Hedge = 2 };

// What of a hedge line sent one of its orders (Order::HedgeSentBy).
enum HedgeOrigin : uint8_t {
    HO_Unknown = 0,    // not known (an order of an earlier version)
    HO_Band = 1,       // the band trigger
    HO_Move = 2,       // the move trigger
    HO_Flat = 3,       // a flat of the desk panel
    HO_TimedFlat = 4,  // the timed flat (定时对冲)
    HO_Replaced = 5,   // a trader's re-send of one of the line's orders
};

// Who numbered a fill (Trade::Source).
enum FillSource : uint8_t { FS_Counter = 0, FS_Local = 1 };

enum PositionSlot : uint8_t {
    PS_Stock = 0,
    PS_LongSpeculation = 1,
    PS_ShortSpeculation = 2,
    PS_LongHedge = 3,
    PS_ShortHedge = 4,
};

enum AccountType : uint8_t { AT_Stock = 0, AT_Futures = 1, AT_EtfOption = 2, AT_ReturnSwap = 3 };

enum MarketStatus : uint8_t {
    MS_Normal = 0,
    MS_CallAuction = 1,
    MS_CircuitBreak = 2,
    MS_LimitUp = 3,
    MS_LimitDown = 4,
    MS_Suspended = 5,
    MS_TemporarySuspended = 6,
    MS_NotInitialised = 255,
};

enum DataSource : uint8_t {
    DS_CTP = 0,
    DS_Apex = 1,
    DS_SDSX = 2,
    DS_MQ_KR = 3,
    DS_FAST_KR = 4,
    DS_Manual = 5,
    DS_CSV = 6,
    DS_HDF5 = 7,
    DS_Synthetic = 8,
};

// Not final yet: an order that may still fill or be cancelled, including
// one not yet accepted.
inline bool IsWorkingStatus(uint8_t status)
{
    return status <= OS_PartFilled;
}

// Working in a book: accepted (已报 on) and not final. A counter whose first
// report is 部分成交 or 已确认 is accepted all the same.
inline bool IsAcceptedWorkingStatus(uint8_t status)
{
    return status >= OS_Reported && IsWorkingStatus(status);
}

// Close, close today and close earlier positions first are treated alike.
inline bool IsClosingOffset(uint8_t offset)
{
    return offset >= OF_Close && offset <= OF_CloseOldFirst;
}

// Book level an order price is taken from: 0-9 ask 10 down to ask 1, 10 last,
// 11-20 bid 1 to bid 10, -1 none.
enum BookLevel : int8_t { BL_None = -1, BL_Ask1 = 9, BL_Last = 10, BL_Bid1 = 11 };

// A fixed text field read up to its first NUL and never past its array (GBK).
QString FieldText(const char* field, size_t size);
template <size_t N>
QString FieldText(const char (&field)[N])
{
    return FieldText(field, N);
}

// Record types of the stores library that the operations below take.
struct OrderFilter;
struct TickCsvRow;
struct TransactionsRow;
struct SecuInfo;
struct Trade;
struct Fund;
struct Position1;

// The operations declared inside the records below belong to the trading
// stores and are defined in the stores library (velk_stores); only code that
// links it may call them.

struct Order
{
    ORDER_ID OrderId = -1;
    uint8_t Status = OS_NotReported;
    uint8_t Pad0[3] = {};
    int32_t GroupId = -1;
    PackedDateTime OrderTime;
    int32_t Account = -1;
    int16_t StrategyId = -1;
    uint8_t Pad1[6] = {};
    INSTRUMENT Instrument = -1;
    uint8_t Direction = Side_Buy;
    uint8_t Offset = OF_Open;
    uint8_t Pad2[6] = {};
    double Price = -1.0;
    int32_t Quantity = 0;
    int32_t Unfilled = 0;
    ORDER_ID SourceOrderId = -1;
    int8_t BookLevel = 0;
    uint8_t HedgeFlag = HF_None;
    char CancelFlag = '0';
    char SkipHedgeFlag = '0';
    char SpareFlag = '0';
    // What of the hedge line sent the order (HedgeOrigin); 0 for any other order.
    uint8_t HedgeSentBy = 0;
    uint8_t Pad3[2] = {};
    // The hedge line that sent the order: the underlying of its line of the
    // order's account; 0 for every other order (manual, algorithm,
    // combination). Kept in the record so that the day restored after a
    // restart knows it as the live path did. Takes the reserved bytes, which
    // no peer reads.
    INSTRUMENT HedgeUnderlying = 0;

    // Copies of and between records.
    void Assign(Order& target) const;
    void CopyParamsFrom(const Order& source);
    void ToTrade(Trade& target) const;
    // "instrument price direction" in a per-thread buffer that the next call overwrites.
    const char* ToText() const;
    bool MatchesFilter(const OrderFilter& filter) const;
    double Margin() const;
    double FaceAmount() const;
    // Adds what accepting this order freezes and reserves to the two deltas.
    void CalcSubmitEffect(const SecuInfo& info, Fund& fundDelta, Position1& positionDelta) const;

    // The roads into the local order book, defined by the trading desk
    // (velk_trading). CheckAndSubmit asks the user (GUI thread); Submit and
    // SplitAndSubmit never show a box and may run on any thread.
    void CheckAndSubmit();
    bool CheckQuantity() const;
    bool CheckPrice() const;
    bool CheckAmount() const;
    void Submit();
    // Child orders bounded by the security's class; the order keeps the size
    // of the last child.
    void SplitAndSubmit();
};

struct Trade
{
    int32_t TradingDay = 0;
    int32_t TradeNo = 0;
    ORDER_ID OrderId = 0;
    int32_t Account = 0;
    int16_t StrategyId = -1;
    // Who numbered the fill (FS_Counter or FS_Local): a counter numbers its
    // day's fills from 1 and local numbers live in a range of their own, but
    // only the pair of both tells two fills apart for certain.
    uint8_t Source = 0;
    // A part of a fill as the simulated exchange split it, sent to the
    // counter: the whole fill's offset (OF_CloseOldFirst), so that its
    // closing part takes the contracts a close-first takes. 0 for a whole
    // fill; takes the padding, which older peers leave at 0.
    uint8_t SplitFrom = 0;
    int32_t GroupId = -1;
    uint8_t Pad1[4] = {};
    INSTRUMENT Instrument = 0;
    int32_t MatchedQuantity = 0;
    uint8_t Pad2[4] = {};
    double MatchedPrice = 0.0;
    uint8_t Direction = 255;
    uint8_t Offset = OF_None;
    uint8_t HedgeFlag = HF_None;
    char CancelFlag = '0';
    PackedDateTime TradeTime;
    char CounterTradeId[32] = {};

    void ToOrder(Order& target) const;
    void ToTransactionsRow(TransactionsRow& row) const;
    // "instrument (account strategy) quantity price" in a per-thread buffer.
    const char* ToText() const;
    double Margin() const;
    double FaceAmount() const;
    // Adds what this fill of `order` pays, releases and books to the two deltas.
    void CalcFillEffect(const Order& order, Fund& fundDelta, Position1& positionDelta) const;
};

// A fill's identity: its number together with who numbered it.
inline uint64_t FillKey(const Trade& trade)
{
    return (static_cast<uint64_t>(trade.Source) << 32) | static_cast<uint32_t>(trade.TradeNo);
}

struct Tick
{
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    INSTRUMENT Instrument = 0;
    uint8_t Status = MS_Normal;
    uint8_t Source = DS_CTP;
    uint8_t Pad0[6] = {};
    double PreClose = kNaN;
    double PreSettle = kNaN;
    double Open = kNaN;
    double High = kNaN;
    double Low = kNaN;
    double Close = kNaN;
    double Settle = kNaN;
    double Last = kNaN;
    // Level 1 first; -1 at level 1 means the level holds no quote.
    double AskPrice[5] = {-1.0, 0.0, 0.0, 0.0, 0.0};
    double BidPrice[5] = {-1.0, 0.0, 0.0, 0.0, 0.0};
    int32_t AskVolume[5] = {-1, 0, 0, 0, 0};
    int32_t BidVolume[5] = {-1, 0, 0, 0, 0};
    int32_t OpenInterest = 0;
    int32_t Volume = 0;
    double Turnover = 0.0;
    PackedDateTime UpdateTime;
    uint8_t Pad1[4] = {};

    void ToCsvRow(TickCsvRow& row) const;
    // Previous settlement for futures and options, previous close otherwise.
    double GetPrePrice() const;
    double GetPriceAtLevel(int8_t level) const;
    double GetPriceForSide(int8_t side, int8_t level) const;
    double GetChangeRatio() const;
    double GetAmplitude() const;
};

// One fund line per (account, account type).
struct Fund
{
    int32_t LineDate = 0;
    int32_t Account = 0;
    uint8_t AccountType = AT_Stock;
    uint8_t Pad0[3] = {};
    // A counter's fund reply: the trading day whose close the account's lines
    // were last settled at, apart from the day of the line. 0: not said (a
    // counter that reports none sends zeros here, as in every padding).
    int32_t SettledDay = 0;
    double InitialEquity = 0.0;
    double TodayPL = 0.0;
    double Balance = 0.0;
    double Available = 0.0;
    double Frozen = 0.0;
    double Margin = 0.0;
    double DynamicEquity = 0.0;

    // Margin x 100 / DynamicEquity as "25.00%"; empty unless DynamicEquity > 0.
    QString RiskDegreeText() const;
};

// One position line per (account, instrument, slot).
struct Position1
{
    uint8_t Slot = PS_Stock;
    uint8_t Pad0[3] = {};
    int32_t LineDate = 0;
    int32_t Account = 0;
    uint8_t Pad1[4] = {};
    INSTRUMENT Instrument = 0;
    int32_t Total = 0;
    int32_t Available = 0;
    int32_t Unfilled = 0;
    int32_t Frozen = 0;
};

// An order rejection reported by the server; travels by pointer only.
struct TradeError
{
    int32_t Reserved0 = 0;
    int32_t Reserved1 = 0;
    char ErrorText[256] = {};
    PackedDateTime ErrorTime;
    int32_t Reserved2 = -1;
    int16_t Reserved3 = -1;
    uint8_t Pad0[6] = {};
    ORDER_ID OrderId = -1;
};

static_assert(sizeof(Order) == 96, "Order is 96 bytes");
VELK_CHECK_FIELD(Order, OrderId, 0);
VELK_CHECK_FIELD(Order, Status, 8);
VELK_CHECK_FIELD(Order, GroupId, 12);
VELK_CHECK_FIELD(Order, OrderTime, 16);
VELK_CHECK_FIELD(Order, Account, 28);
VELK_CHECK_FIELD(Order, StrategyId, 32);
VELK_CHECK_FIELD(Order, Instrument, 40);
VELK_CHECK_FIELD(Order, Direction, 48);
VELK_CHECK_FIELD(Order, Offset, 49);
VELK_CHECK_FIELD(Order, Price, 56);
VELK_CHECK_FIELD(Order, Quantity, 64);
VELK_CHECK_FIELD(Order, Unfilled, 68);
VELK_CHECK_FIELD(Order, SourceOrderId, 72);
VELK_CHECK_FIELD(Order, BookLevel, 80);
VELK_CHECK_FIELD(Order, HedgeFlag, 81);
VELK_CHECK_FIELD(Order, CancelFlag, 82);
VELK_CHECK_FIELD(Order, SkipHedgeFlag, 83);
VELK_CHECK_FIELD(Order, SpareFlag, 84);
VELK_CHECK_FIELD(Order, HedgeSentBy, 85);
VELK_CHECK_FIELD(Order, HedgeUnderlying, 88);

static_assert(sizeof(Trade) == 104, "Trade is 104 bytes");
VELK_CHECK_FIELD(Trade, TradingDay, 0);
VELK_CHECK_FIELD(Trade, TradeNo, 4);
VELK_CHECK_FIELD(Trade, OrderId, 8);
VELK_CHECK_FIELD(Trade, Account, 16);
VELK_CHECK_FIELD(Trade, StrategyId, 20);
VELK_CHECK_FIELD(Trade, Source, 22);
VELK_CHECK_FIELD(Trade, SplitFrom, 23);
VELK_CHECK_FIELD(Trade, GroupId, 24);
VELK_CHECK_FIELD(Trade, Instrument, 32);
VELK_CHECK_FIELD(Trade, MatchedQuantity, 40);
VELK_CHECK_FIELD(Trade, MatchedPrice, 48);
VELK_CHECK_FIELD(Trade, Direction, 56);
VELK_CHECK_FIELD(Trade, Offset, 57);
VELK_CHECK_FIELD(Trade, HedgeFlag, 58);
VELK_CHECK_FIELD(Trade, CancelFlag, 59);
VELK_CHECK_FIELD(Trade, TradeTime, 60);
VELK_CHECK_FIELD(Trade, CounterTradeId, 72);

static_assert(sizeof(Tick) == 232, "Tick is 232 bytes");
VELK_CHECK_FIELD(Tick, Instrument, 0);
VELK_CHECK_FIELD(Tick, Status, 8);
VELK_CHECK_FIELD(Tick, Source, 9);
VELK_CHECK_FIELD(Tick, PreClose, 16);
VELK_CHECK_FIELD(Tick, PreSettle, 24);
VELK_CHECK_FIELD(Tick, Open, 32);
VELK_CHECK_FIELD(Tick, High, 40);
VELK_CHECK_FIELD(Tick, Low, 48);
VELK_CHECK_FIELD(Tick, Close, 56);
VELK_CHECK_FIELD(Tick, Settle, 64);
VELK_CHECK_FIELD(Tick, Last, 72);
VELK_CHECK_FIELD(Tick, AskPrice, 80);
VELK_CHECK_FIELD(Tick, BidPrice, 120);
VELK_CHECK_FIELD(Tick, AskVolume, 160);
VELK_CHECK_FIELD(Tick, BidVolume, 180);
VELK_CHECK_FIELD(Tick, OpenInterest, 200);
VELK_CHECK_FIELD(Tick, Volume, 204);
VELK_CHECK_FIELD(Tick, Turnover, 208);
VELK_CHECK_FIELD(Tick, UpdateTime, 216);

static_assert(sizeof(Fund) == 72, "Fund is 72 bytes");
VELK_CHECK_FIELD(Fund, LineDate, 0);
VELK_CHECK_FIELD(Fund, Account, 4);
VELK_CHECK_FIELD(Fund, AccountType, 8);
VELK_CHECK_FIELD(Fund, SettledDay, 12);
VELK_CHECK_FIELD(Fund, InitialEquity, 16);
VELK_CHECK_FIELD(Fund, TodayPL, 24);
VELK_CHECK_FIELD(Fund, Balance, 32);
VELK_CHECK_FIELD(Fund, Available, 40);
VELK_CHECK_FIELD(Fund, Frozen, 48);
VELK_CHECK_FIELD(Fund, Margin, 56);
VELK_CHECK_FIELD(Fund, DynamicEquity, 64);

static_assert(sizeof(Position1) == 40, "Position1 is 40 bytes");
VELK_CHECK_FIELD(Position1, Slot, 0);
VELK_CHECK_FIELD(Position1, LineDate, 4);
VELK_CHECK_FIELD(Position1, Account, 8);
VELK_CHECK_FIELD(Position1, Instrument, 16);
VELK_CHECK_FIELD(Position1, Total, 24);
VELK_CHECK_FIELD(Position1, Available, 28);
VELK_CHECK_FIELD(Position1, Unfilled, 32);
VELK_CHECK_FIELD(Position1, Frozen, 36);

static_assert(sizeof(TradeError) == 296, "TradeError is 296 bytes");
VELK_CHECK_FIELD(TradeError, ErrorText, 8);
VELK_CHECK_FIELD(TradeError, ErrorTime, 264);
VELK_CHECK_FIELD(TradeError, Reserved2, 276);
VELK_CHECK_FIELD(TradeError, Reserved3, 280);
VELK_CHECK_FIELD(TradeError, OrderId, 288);

static_assert(std::is_trivially_copyable<Order>::value && std::is_trivially_copyable<Trade>::value
                  && std::is_trivially_copyable<Tick>::value && std::is_trivially_copyable<Fund>::value
                  && std::is_trivially_copyable<Position1>::value
                  && std::is_trivially_copyable<TradeError>::value,
              "trading records are copied byte for byte");

Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(Trade)
Q_DECLARE_METATYPE(Tick)
Q_DECLARE_METATYPE(Fund)
Q_DECLARE_METATYPE(Position1)
