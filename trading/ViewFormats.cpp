/*
 * Turns funds, positions, trades, orders and ticks into the texts of their table rows. The place
 * of a text in the returned list is its column number, so adding or moving an entry shifts the
 * view's columns. The helpers at the top decode names, group counts and give prices the decimals
 * of their instrument. The records are only read; names, decimals, calendar and today's date are
 * looked up at the time of the call.
 */
#include "trading/ViewFormats.h"

#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "foundation/NumberFormat.h"
#include "stores/Calendar.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/StatusNames.h"
#include "stores/TradeNames.h"

#include <QDate>

#include <cmath>

namespace {

QString Gbk(const char* text)
{
    return FromLocal8(text);
}

QString Count(int64_t n)
{
    // Groups the digits for reading: 1234567 becomes "1,234,567".
    return InsertThousandsSeparators(QString::number(n));
}

// The instrument's price decimals; six for an instrument without them.
int PriceDecimals(INSTRUMENT id)
{
    const int decimals = GetPriceDecimals(id);
    return decimals < 0 ? 6 : decimals;
}

QString Price(double x, INSTRUMENT id)
{
    return FormatNumberOrDash(x, PriceDecimals(id));
}

} // namespace

// A stock account shows its balance as equity and has dashes for the two profit parts, which apply
// to the other account types only.
QStringList FundRowTexts(const Fund& f, const FundDayFigures& day)
{
    const bool stock = f.AccountType == AT_Stock;
    const double dynamic = stock ? f.Balance : f.DynamicEquity;
    // The day's 持仓盈亏, as 柜台比对 shows it: the row adds up.
    const double holding = FundHoldingPL(f, day);
    QString risk = QStringLiteral("-");
    // Guards the division and leaves "-" for zero or negative equity. A margin of 30000 on an
    // equity of 120000 gives "25.00%". The test uses DynamicEquity for a stock account too, not
    // the balance shown in its equity cell.
    if (f.DynamicEquity > 0.0)
        risk = QString::number(f.Margin * 100.0 / f.DynamicEquity, 'f', 2) + QLatin1Char('%');
    return {QString::number(f.Account),
            Gbk(AccountTypeName(f.AccountType)),
            FormatThousands(f.InitialEquity, 2),
            FormatThousands(f.Available, 2),
            FormatThousands(f.Margin, 2),
            FormatThousands(f.Frozen, 2),
            FormatThousands(dynamic, 2),
            FormatThousands(f.TodayPL, 2),
            stock ? QStringLiteral("-") : FormatThousands(day.closeProfit, 2),
            stock ? QStringLiteral("-") : FormatThousands(holding, 2),
            FormatThousands(day.fees, 2),
            risk};
}

// Names the day that the previous close belongs to, counted from the quote's own date and not from
// today. A quote stamped Monday and viewed on Tuesday names Friday, if no holiday lies between,
// and adds that the quote is not today's.
QString PreCloseDayNote(const Tick& tick)
{
    if (tick.UpdateTime.IsEmpty())
        return QString();
    const int32_t quoted = tick.UpdateTime.GetDate();
    const Calendar* calendar = GetCalendar();
    // Without a calendar the day stays 0, and the note then says only "the trading day before" the
    // quote's date, without naming it.
    const int32_t before = calendar ? calendar->PrevTradingDay(quoted) : 0;
    auto text = [](int32_t day) { return IntToDate(day).toString(QStringLiteral("yyyy-MM-dd")); };
    QString note = before > 0 ? QStringLiteral("昨收盘为%1的收盘价（行情日期%2）").arg(text(before), text(quoted))
                              : QStringLiteral("昨收盘为%1前一交易日的收盘价").arg(text(quoted));
    const int32_t today = GetToday();
    if (quoted != today)
        note += QStringLiteral("，行情日期不是今日%1").arg(text(today));
    return note;
}

QStringList PositionRowTexts(const Position1& p)
{
    return {QString::number(p.Account),
            Gbk(GetSecuCodeText(p.Instrument)),
            Gbk(GetSecuNameOrInvalid(p.Instrument)),
            Gbk(PositionSlotName(p.Slot)),
            Count(p.Total),
            Count(p.Available),
            Count(p.Frozen),
            Count(p.Unfilled)};
}

// Side and offset are single-character codes, so they go through QLatin1Char; QString::number
// would print their character numbers. The price uses the decimals of the traded instrument.
QStringList TradeRowTexts(const Trade& t)
{
    return {QString::number(t.Account),
            QString::number(t.StrategyId),
            QString::number(t.GroupId),
            QString::number(t.TradeNo),
            Gbk(GetSecuCodeText(t.Instrument)),
            Gbk(GetSecuNameOrInvalid(t.Instrument)),
            QString::number(t.OrderId),
            QString(QLatin1Char(OrderSideCode(static_cast<int8_t>(t.Direction)))),
            QString(QLatin1Char(OffsetFlagCode(static_cast<int8_t>(t.Offset)))),
            Gbk(HedgeFlagName(static_cast<int8_t>(t.HedgeFlag))),
            Count(t.MatchedQuantity),
            Price(t.MatchedPrice, t.Instrument),
            t.TradeTime.TimeStringMs(),
            FieldText(t.CounterTradeId)};
}

// The source order is a dash only for -1; an id of 0 is printed as a number.
QStringList OrderRowTexts(const Order& o)
{
    return {QStringLiteral("-"),
            QString::number(o.Account),
            QString::number(o.StrategyId),
            QString::number(o.GroupId),
            QString::number(o.OrderId),
            Gbk(GetSecuCodeText(o.Instrument)),
            Gbk(GetSecuNameOrInvalid(o.Instrument)),
            Gbk(OrderStatusName(static_cast<int8_t>(o.Status))),
            QString(QLatin1Char(OrderSideCode(static_cast<int8_t>(o.Direction)))),
            QString(QLatin1Char(OffsetFlagCode(static_cast<int8_t>(o.Offset)))),
            Gbk(HedgeFlagName(static_cast<int8_t>(o.HedgeFlag))),
            Count(o.Quantity),
            FormatPrice(o.Price, o.Instrument),
            Count(o.Unfilled),
            o.OrderTime.TimeStringMs(),
            QStringLiteral("-"),
            QStringLiteral("-"),
            o.SourceOrderId == -1 ? QStringLiteral("-") : QString::number(o.SourceOrderId)};
}

std::vector<QString> TickRowTexts(const Tick& t)
{
    const INSTRUMENT id = t.Instrument;
    // All cells start as null strings, which leave the board's cell as it is. Cell 0 is not
    // written below, so the check box survives each update.
    std::vector<QString> cells(20);
    cells[1] = QString::number(id);
    cells[2] = Gbk(GetSecuCodeText(id));
    cells[3] = Gbk(GetSecuName(id));
    cells[4] = Price(t.PreClose, id);
    // Skipped when not positive, as are cells 7, 9, 12 and 15: the board then keeps its earlier
    // text. After a bid volume of 300, a tick with 0 leaves 300 standing.
    if (t.PreSettle > 0.0)
        cells[5] = Price(t.PreSettle, id);
    cells[6] = Price(t.Last, id);
    if (t.BidVolume[0] > 0)
        cells[7] = QString::number(t.BidVolume[0]);
    cells[8] = Price(t.BidPrice[0], id);
    if (t.AskVolume[0] > 0)
        cells[9] = QString::number(t.AskVolume[0]);
    cells[10] = Price(t.AskPrice[0], id);
    cells[11] = Price(t.Close, id);
    if (t.Settle > 0.0)
        cells[12] = Price(t.Settle, id);
    cells[13] = FormatQuoteChange(t);
    // Unlike the volumes, a negative value overwrites the cell with a dash, and 0 is shown as "0".
    cells[14] = t.OpenInterest < 0 ? QStringLiteral("-") : QString::number(t.OpenInterest);
    if (t.Volume > 0)
        cells[15] = FormatThousands(t.Volume, 0);
    cells[16] = FormatAmountCn(t.Turnover);
    cells[17] = Gbk(MarketStatusName(static_cast<int8_t>(t.Status)));
    cells[18] = t.UpdateTime.ToStringMs();
    cells[19] = Gbk(DataSourceName(static_cast<int8_t>(t.Source)));
    return cells;
}

UnfilledLook UnfilledLookOf(const Order& order)
{
    // Comes before the cancel flag, so an order with nothing left to fill is plain even if a
    // cancel was once requested.
    if (order.Unfilled < 1)
        return UnfilledLook::Plain;
    // The flag is the character '1', not the number 1.
    return order.CancelFlag == '1' ? UnfilledLook::CancelPending : UnfilledLook::Working;
}
