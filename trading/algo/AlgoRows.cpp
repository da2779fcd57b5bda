#include "trading/algo/AlgoRows.h"

#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/StatusNames.h"

#include <algorithm>

namespace AlgoRows {

namespace {

// The price the orders go at when one was entered, else the book level they take.
QString OrderPriceText(const Order& order)
{
    return order.Price > 0 ? FormatPrice(order.Price, order.Instrument) : FromLocal8(BookLevelName(order.BookLevel));
}

} // namespace

QStringList AlgoTexts(const AlgoSnapshot& algo)
{
    const AlgoOrder& p = algo.Parent;
    const Order& t = p.Template;
    const int32_t total = t.Quantity;
    // What is left of the order: sent children still working count, as the
    // ones not sent yet do.
    const int32_t left = std::max(0, total - algo.TradedQuantity);
    QStringList texts;
    texts << QString() << QString::number(t.GroupId) << QString::fromLatin1(AlgoTypeName(p.Type))
          << FromLocal8(AlgoStatusName(p.State)) << QString::number(t.Account)
          << QString::fromLatin1(GetSecuCodeText(t.Instrument)) << FromLocal8(GetSecuName(t.Instrument))
          << QString(QChar::fromLatin1(OrderSideCode(static_cast<int8_t>(t.Direction))))
          << QString(QChar::fromLatin1(OffsetFlagCode(static_cast<int8_t>(t.Offset))))
          << FromLocal8(HedgeFlagName(static_cast<int8_t>(t.HedgeFlag))) << FormatThousands(total, 0)
          << OrderPriceText(t) << QString::number(p.Size) << QString::number(p.Count)
          << QString::number(left) << QString::number(p.Interval) << p.Start.TimeString()
          << p.End.TimeString() << QString::number(algo.SentQuantity) << QString::number(total - algo.SentQuantity)
          << QString::number(algo.TradedQuantity)
          << FormatPercent(total != 0 ? static_cast<double>(algo.TradedQuantity) / total : 0.0, 1)
          << FormatThousands(algo.TradedAmount, 2) << NumberTextOrDash(algo.AveragePrice);
    return texts;
}

QStringList ChildTexts(const AlgoChild& child)
{
    const Order& o = child.ChildOrder;
    QStringList texts;
    texts << QString() << QString::number(o.GroupId) << QString::number(o.Account) << QString::number(o.OrderId)
          << QString::fromLatin1(GetSecuCodeText(o.Instrument)) << FormatThousands(o.Quantity, 0)
          << OrderPriceText(o)
          << QString(QChar::fromLatin1(OrderSideCode(static_cast<int8_t>(o.Direction))))
          << QString(QChar::fromLatin1(OffsetFlagCode(static_cast<int8_t>(o.Offset))))
          << FromLocal8(HedgeFlagName(static_cast<int8_t>(o.HedgeFlag))) << child.DueTime.TimeString()
          << child.SendTime.TimeString()
          << (child.ActualPrice < 0 ? QStringLiteral("-") : FormatPrice(child.ActualPrice, o.Instrument))
          // A child not sent yet is no order: nothing of it can be unfilled.
          << (child.State >= ChildState_Sent ? QString::number(o.Unfilled) : QStringLiteral("-"))
          << (o.Status > 1 && o.Quantity != 0
                  ? FormatPercent(1.0 - static_cast<double>(o.Unfilled) / o.Quantity, 2)
                  : FormatPercent(0.0, 2))
          << FromLocal8(AlgoChildStatusName(child.State));
    return texts;
}

bool ParseSize(const QString& text, int32_t total, bool upToTotal, int32_t& size)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || (upToTotal && value > total))
        return false;
    size = value;
    return true;
}

void PlanTwap(AlgoOrder& order)
{
    const int32_t total = order.Template.Quantity;
    order.Count = order.Size > 0 ? total / order.Size : 0;
    order.Remainder = total - order.Count * order.Size;
    order.Interval =
        order.Count > 0 ? (order.End.GetMsOfDay() - order.Start.GetMsOfDay()) / order.Count : 0;
}

} // namespace AlgoRows
