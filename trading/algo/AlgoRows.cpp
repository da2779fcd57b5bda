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

// A child the book refused reads as refused, with the book's reason; one
// held unsent while the book takes no order, with why it waits; one
// cancelled (by a trader or at the day's end) as cancelled, with what it filled.
QString StateText(const AlgoChild& child)
{
    const uint8_t status = child.ChildOrder.Status;
    if (status == OS_Cancelled || status == OS_PartFilledPartCancelled || status == OS_InstructionCancelled)
        return FromLocal8(OrderStatusName(OS_Cancelled)) + QString::fromUtf8("：成交") + QString::number(child.Filled);
    if (status != OS_Invalid) {
        const QString state = FromLocal8(AlgoChildStatusName(child.State));
        return child.State < ChildState_Sent && !child.Waiting.isEmpty()
                   ? state + QString::fromUtf8("：") + child.Waiting
                   : state;
    }
    const QString refused = QString::fromUtf8("废单");
    return child.Refusal.isEmpty() ? refused : refused + QString::fromUtf8("：") + child.Refusal;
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
          // What traded of it: a refused or cancelled child has nothing
          // unfilled and nothing done.
          << FormatPercent(o.Quantity != 0 ? static_cast<double>(child.Filled) / o.Quantity : 0.0, 2)
          << StateText(child);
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

std::vector<Order> PlannedChildren(const AlgoOrder& algo)
{
    std::vector<Order> children;
    auto add = [&](int32_t quantity, double price) {
        Order child = algo.Template;
        child.Quantity = quantity;
        child.Price = price;
        children.push_back(child);
    };
    const int32_t total = algo.Template.Quantity;
    if (algo.Size <= 0 || total <= 0)
        return children;
    switch (algo.Type) {
    case Algo_TWAP:
        if (algo.Count > 0)
            add(algo.Size, algo.Template.Price);
        break;
    case Algo_Iceberg:
        // The first child, and the odd rest the last one sends.
        add(IcebergChildQuantity(algo, 0), algo.Template.Price);
        if (total > algo.Size && total % algo.Size != 0)
            add(IcebergChildQuantity(algo, total - total % algo.Size), algo.Template.Price);
        break;
    case Algo_Stacker:
        for (const AlgoCut& cut : StackerCuts(algo))
            add(cut.Quantity, cut.Price);
        break;
    default:
        break;
    }
    return children;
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
