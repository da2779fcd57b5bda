/*
 * Converts trades, orders and daily quotes between their in-memory records and the rows of deal
 * files, the deal table and the quote display. Deal-file rows are checked by Problem twice, as
 * LoadDealCsv reads them and again in ToTrade, so a row is refused before its trade is touched.
 * Instruments are numbers in memory and codes in rows, translated by GetInstrumentId and
 * GetSecuCode. A conversion writes just the fields it has a source or a fixed value for; the rest
 * of the target keeps what it held, so callers should start from a fresh record.
 */
#include "stores/RecordConversions.h"

#include "app/DailyQuotes.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/TypedCsv.h"
#include "stores/DailyQuote.h"
#include "stores/OrderNumbering.h"
#include "stores/SecuInfoManager.h"
#include "stores/StatusNames.h"
#include "stores/TradeNames.h"

#include <QTime>

#include <cstdint>
#include <cstdio>
#include <cstring>

// The first character of a column is its type: i is 32 bits, l 64 bits, d a double, c one char,
// and a digit n a text of 2^n bytes, so 5SecuCode is char[32] and 4szContractID char[16]. Order
// and types must stay in step with DealCsvRow, which the loaded records are cast to.
const char kDealCsvHeader[] =
    "iTradingDay,iReturnTime,iReturnID,iStrategyID,iAccount,iBasketID,lOrderID,5SecuCode,dMatchedPrice,"
    "lMatchedQuantity,5MatchedID,cAction,cProperty,4szContractID,cCancel,iFlag";
// Laid out as DealCsvRowShort: the three integers end at byte 12 and the code at 44, then four
// bytes of padding bring the price to 48.
const char kDealCsvShortHeader[] =
    "iTradingDay,iReturnTime,iAccount,5SecuCode,dMatchedPrice,lMatchedQuantity,2Action,2Property,3Flag";

namespace {

// The text forms are per thread: each thread's next call overwrites only its own.
thread_local char orderText[256];
thread_local char tradeText[256];

// Cuts a text longer than size - 1 characters and ends the field with a null either way.
void CopyText(char* field, size_t size, const char* text)
{
    std::snprintf(field, size, "%s", text);
}

} // namespace

// Copies from this order into the target, byte for byte, so Order must stay trivially copyable: a
// QString or other owning member would break this.
void Order::Assign(Order& target) const
{
    std::memcpy(static_cast<void*>(&target), this, sizeof(Order));
}

// Takes what was ordered, not which order it was: OrderId and CancelFlag stay this order's own.
void Order::CopyParamsFrom(const Order& source)
{
    Instrument = source.Instrument;
    GroupId = source.GroupId;
    Account = source.Account;
    StrategyId = source.StrategyId;
    Direction = source.Direction;
    Offset = source.Offset;
    Price = source.Price;
    Quantity = source.Quantity;
    HedgeFlag = source.HedgeFlag;
    // A hedge order sent again (立刻补单, 改价补单, 平变开) replaces it: the
    // new one is its line's, as the trader's.
    HedgeUnderlying = source.HedgeUnderlying;
    // The source's own HedgeSentBy is not carried over; an order without a hedge underlying (0)
    // gets HO_Unknown.
    HedgeSentBy = source.HedgeUnderlying != 0 ? HO_Replaced : HO_Unknown;
}

void Order::ToTrade(Trade& trade) const
{
    trade.OrderId = OrderId;
    trade.Account = Account;
    trade.StrategyId = StrategyId;
    trade.GroupId = GroupId;
    trade.Instrument = Instrument;
    trade.Direction = Direction;
    trade.Offset = Offset;
    trade.HedgeFlag = HedgeFlag;
    trade.CancelFlag = CancelFlag;
    // The order's price and quantity are not a fill, so -1 stands in both until the caller sets
    // the matched values.
    trade.MatchedPrice = -1.0;
    trade.MatchedQuantity = -1;
}

// Not the reverse of Order::ToTrade for price and quantity: the matched values become the order's,
// so an order sent through both comes back with -1 in each.
void Trade::ToOrder(Order& order) const
{
    order.OrderId = OrderId;
    order.Account = Account;
    order.StrategyId = StrategyId;
    order.GroupId = GroupId;
    order.Instrument = Instrument;
    order.Direction = Direction;
    order.Offset = Offset;
    order.HedgeFlag = HedgeFlag;
    order.CancelFlag = CancelFlag;
    order.Price = MatchedPrice;
    order.Quantity = MatchedQuantity;
}

// Two calls in one statement return the same buffer, so both show the later text; copy the first
// to keep it. The price is rounded to two decimals: 3.456 shows as 3.46.
const char* Order::ToText() const
{
    std::snprintf(orderText, sizeof orderText, "%lld %.2f %d", static_cast<long long>(Instrument), Price,
                  Direction);
    return orderText;
}

const char* Trade::ToText() const
{
    std::snprintf(tradeText, sizeof tradeText, "%lld (%d %d) %d %.2f", static_cast<long long>(Instrument),
                  Account, StrategyId, MatchedQuantity, MatchedPrice);
    return tradeText;
}

namespace {

bool FitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The int64 column is checked before it is narrowed: 2147483647 passes, 2147483648 is refused.
// Negative quantities in range pass.
std::string QuantityProblem(int64_t quantity)
{
    return FitsInt32(quantity) ? std::string()
                               : "MatchedQuantity " + std::to_string(quantity) + " is beyond a 32-bit quantity";
}

} // namespace

// Names the first problem found, the strategy before the quantity. Without the check a StrategyID
// of 40000 would be narrowed to -25536.
std::string DealCsvRow::Problem() const
{
    if (StrategyID < INT16_MIN || StrategyID > INT16_MAX)
        return "StrategyID " + std::to_string(StrategyID) + " is beyond a 16-bit strategy id";
    return QuantityProblem(MatchedQuantity);
}

bool DealCsvRow::ToTrade(Trade& trade) const
{
    if (!Problem().empty())
        return false;
    trade.TradingDay = TradingDay;
    trade.TradeNo = ReturnID;
    // Problem has bounded this value and the quantity, so neither cast changes them.
    trade.StrategyId = static_cast<int16_t>(StrategyID);
    trade.Account = Account;
    trade.GroupId = BasketID;
    trade.OrderId = OrderID;
    trade.Instrument = GetInstrumentId(SecuCode);
    trade.MatchedPrice = MatchedPrice;
    trade.MatchedQuantity = static_cast<int32_t>(MatchedQuantity);
    trade.Direction = Action == 'B' ? Side_Buy : Side_Sell;
    trade.Offset = Property == 'O' ? OF_Open : OF_Close;
    CopyText(trade.CounterTradeId, sizeof trade.CounterTradeId, szContractID);
    trade.CancelFlag = Cancel;
    // Drops the bits above the low byte: a Flag of 258 (0x102) gives hedge flag 2.
    trade.HedgeFlag = static_cast<uint8_t>(Flag & 0xFF);
    return true;
}

std::string DealCsvRowShort::Problem() const
{
    constexpr int32_t kSecondsPerDay = 24 * 3600;
    if (ReturnTime < 0 || ReturnTime >= kSecondsPerDay)
        return "ReturnTime " + std::to_string(ReturnTime) + " is not 0 to 86399 seconds after midnight";
    return QuantityProblem(MatchedQuantity);
}

bool DealCsvRowShort::ToTrade(Trade& trade) const
{
    if (!Problem().empty())
        return false;
    trade.TradingDay = TradingDay;
    // Seconds become milliseconds: 34200 gives 34200000, which is 09:30:00. Problem keeps
    // ReturnTime below 86400, so the product fits 32 bits.
    trade.TradeTime.Set(TradingDay, ReturnTime * 1000);
    // Numbered like the simulated exchange's fills, so that an imported deal
    // meets neither a server fill nor a deal of an earlier run in the order store.
    trade.TradeNo = NextLocalTradeNo();
    trade.Source = FS_Local;
    trade.StrategyId = 0;
    trade.Account = Account;
    trade.Instrument = GetInstrumentId(SecuCode);
    trade.MatchedPrice = MatchedPrice;
    trade.MatchedQuantity = static_cast<int32_t>(MatchedQuantity);
    trade.Direction = Action[0] == 'B' ? Side_Buy : Side_Sell;
    trade.Offset = Property[0] == 'O' ? OF_Open : OF_Close;
    return true;
}

CheckedCsvLoad LoadDealCsv(TypedCsvReader& reader, const char* path, bool shortRows)
{
    CheckedCsvRules rules;
    if (shortRows)
        rules.checkRecord = [](const char* record) {
            // The cast holds because the short header chosen below describes this struct;
            // shortRows must pick the check and the header together. A text returned here rejects
            // the record.
            return reinterpret_cast<const DealCsvRowShort*>(record)->Problem();
        };
    else
        rules.checkRecord = [](const char* record) {
            return reinterpret_cast<const DealCsvRow*>(record)->Problem();
        };
    return LoadTypedCsvChecked(reader, path, shortRows ? kDealCsvShortHeader : kDealCsvHeader, false,
                               "deal file", rules);
}

void Trade::ToTransactionsRow(TransactionsRow& row) const
{
    const auto number = [](long long v) { return QString::number(v); };
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u.%03u", TradeTime.Hour(), TradeTime.Minute(),
                  TradeTime.Second(), static_cast<unsigned>(TradeTime.Millisecond));
    // The row's date is that of TradeTime, not TradingDay; TransactionsRow::ToTrade reads it back
    // as both.
    row.TradeDate = number(TradeTime.GetDate());
    row.FundAccountCode = number(Account);
    row.SecuCode = QString::fromLatin1(GetSecuCode(Instrument));
    row.Action = FromLocal8(OrderSideName(static_cast<int8_t>(Direction)));
    row.Property = FromLocal8(OffsetFlagName(static_cast<int8_t>(Offset)));
    row.Hedge = FromLocal8(HedgeFlagName(static_cast<int8_t>(HedgeFlag)));
    row.DealVolume = MatchedQuantity;
    row.DealPrice = StoredNumberText(MatchedPrice);
    row.OrderNo = number(OrderId);
    row.TransNo = FieldText(CounterTradeId);
    row.TransTime = QString::fromLatin1(time);
    row.Reserved1 = QStringLiteral("-");
    row.GroupNo = number(GroupId);
    row.StrategyNo = number(StrategyId);
    row.Reserved2 = QStringLiteral("-");
    row.Reserved3 = QStringLiteral("-");
}

void TransactionsRow::ToTrade(Trade& trade) const
{
    trade.TradingDay = TradeDate.toInt();
    const QTime time = QTime::fromString(TransTime, QStringLiteral("HH:mm:ss.zzz"));
    // A time that does not parse becomes midnight of the trading day; "09:30:00.250" gives
    // 34200250 ms.
    trade.TradeTime.Set(trade.TradingDay, time.isValid() ? time.msecsSinceStartOfDay() : 0);
    trade.TradeNo = 0;
    trade.StrategyId = static_cast<int16_t>(StrategyNo.toInt());
    trade.Account = FundAccountCode.toInt();
    trade.GroupId = GroupNo.toInt();
    // Order ids are 64-bit; a 32-bit read would turn larger ones into 0.
    trade.OrderId = OrderNo.toLongLong();
    trade.Instrument = GetInstrumentId(SecuCode.toLatin1().constData());
    trade.MatchedPrice = DealPrice.toDouble();
    trade.MatchedQuantity = DealVolume;
    // Every action but 买 becomes a sell, 逆回购 and "-" included.
    trade.Direction = Action == QString::fromUtf8("买") ? Side_Buy : Side_Sell;
    trade.Offset = static_cast<uint8_t>(OffsetOfName(Property));
    trade.HedgeFlag = static_cast<uint8_t>(HedgeFlagOfName(Hedge));
    CopyToField(trade.CounterTradeId, sizeof trade.CounterTradeId, TransNo);
    trade.CancelFlag = '0';
}

void ToDailyQuote(const DailyQuoteRow& row, DailyQuote& quote)
{
    // "2024-03-15" becomes 20240315; a date already without dashes reads the same, and text that
    // is no number gives 0.
    quote.TradeDay = QString(row.Date).remove(QLatin1Char('-')).toInt();
    quote.Instrument = GetInstrumentId(row.SecuCode.toLatin1().constData());
    quote.Open = row.Open;
    quote.High = row.High;
    quote.Low = row.Low;
    quote.Close = row.Close;
    quote.PreClose = row.PreClose;
    quote.Settle = row.Settle;
    quote.PreSettle = row.PreSettle;
    quote.Volume = row.Volume;
    quote.Amount = row.Amount;
    quote.OpenInterest = static_cast<int32_t>(row.Interest);
}

void ToDisplayRow(const DailyQuote& quote, DailyQuoteRow& row)
{
    row.Date = QString::number(quote.TradeDay);
    row.SecuCode = QString::fromLatin1(GetSecuCode(quote.Instrument));
    row.SecuName = FromLocal8(GetSecuNameOrInvalid(quote.Instrument));
    row.Open = quote.Open;
    row.High = quote.High;
    row.Low = quote.Low;
    row.Close = quote.Close;
    row.PreClose = quote.PreClose;
    row.Settle = quote.Settle;
    row.PreSettle = quote.PreSettle;
    row.Volume = quote.Volume;
    row.Amount = quote.Amount;
    row.Interest = quote.OpenInterest;
}

// Every flag but HF_Hedge, HF_None included, lands in a speculation slot. PS_Stock is never
// answered, so a caller with a stock position must choose that slot itself.
uint8_t PositionSlotOf(bool longSide, int8_t hedgeFlag)
{
    if (longSide)
        return hedgeFlag == HF_Hedge ? PS_LongHedge : PS_LongSpeculation;
    return hedgeFlag == HF_Hedge ? PS_ShortHedge : PS_ShortSpeculation;
}

// Does not restore every flag given to PositionSlotOf: a long side with HF_None comes back as
// HF_Speculation.
uint8_t HedgeFlagOfSlot(uint8_t slot)
{
    if (slot == PS_Stock)
        return HF_None;
    if (slot == PS_LongSpeculation || slot == PS_ShortSpeculation)
        return HF_Speculation;
    return HF_Hedge;
}
