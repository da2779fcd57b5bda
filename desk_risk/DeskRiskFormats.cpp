/*
 * Turns risk figures into cell texts and colours through free functions that keep no state between
 * calls. Quantities and stored inputs go through one thousands formatter, exposures and market
 * values through one amount formatter, and both use the same digit test to drop the minus sign
 * from a value that rounds to zero. NaN stands for a missing figure: these formatters show it as a
 * dash, and it fails the colour comparisons, which leaves the last colour of each function.
 */
#include "desk_risk/DeskRiskFormats.h"

#include "foundation/NumberFormat.h"
#include "pricing/params/LegConversion.h"
#include "pricing/evaluation/PDE_Manager.h"

#include <cmath>
#include <limits>

namespace DeskRisk {

// Works backwards from the years the trade was valued with: with the close applied, 5 days left
// and yearsLeft equal to TradeYears for 4 days, the answer is 4. The comparison is exact, so
// yearsLeft has to come from the same calculation as TradeYears; a differently rounded figure
// would give 5.
int32_t DaysValued(const TradeEval_OTC& trade)
{
    // The years left say which count was valued: a first day's close is its
    // start and leaves the whole term.
    if (trade.closeApplied && trade.daysLeft > 0 && trade.yearsLeft == TradeYears(trade, trade.daysLeft - 1))
        return trade.daysLeft - 1;
    return trade.daysLeft;
}

QString DaysValuedText(const TradeEval_OTC& trade)
{
    return trade.HeldUnvalued() ? QStringLiteral("-") : QString::number(DaysValued(trade));
}

QColor SteelBlue()
{
    return QColor(80, 150, 200);
}

QColor MoneyGreen()
{
    return QColor(0, 160, 96);
}

QString IntText(int64_t n)
{
    return QString::number(n);
}

QString IntThousandsText(int64_t n)
{
    return InsertThousandsSeparators(QString::number(n));
}

namespace {

// True when the text shows a digit other than 0: "-0.00" does not.
bool ShowsNonZeroDigit(const QString& text)
{
    // Points, signs and unit characters are passed over, so AmountText can ask this after the unit
    // has been appended.
    for (QChar c : text)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

} // namespace

QString FixedThousandsText(double x, int decimals)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    // The sign is judged on the rounded text, not on x: with one decimal, -0.04 becomes "-0.0" and
    // loses its sign, while -0.06 becomes "-0.1" and keeps it.
    QString text = QString::number(x, 'f', decimals);
    // A sliver below zero rounds to zero: no "-0.0".
    if (text.startsWith(QLatin1Char('-')) && !ShowsNonZeroDigit(text))
        text.remove(0, 1);
    return InsertThousandsSeparators(text);
}

QString ContractQuantityText(double x)
{
    return FixedThousandsText(x, 1);
}

QString StoredInputText(double x)
{
    return FixedThousandsText(x, 3);
}

QString AmountText(double x)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The unit is chosen by magnitude and the sign put back at the end, so losses scale as gains
    // do: -25000 falls in the 1e4 band and reads "-2.50万".
    const double size = std::fabs(x);
    QString text;
    if (size >= 1e8)
        text = QString::number(size / 1e8, 'f', 2) + QStringLiteral("亿");
    else if (size >= 1e4)
        text = QString::number(size / 1e4, 'f', 2) + QStringLiteral("万");
    else
        text = QString::number(size, 'f', 2) + QStringLiteral("元");
    // No "-0.00元" for a sliver below zero.
    if (x < 0 && ShowsNonZeroDigit(text))
        text.prepend(QLatin1Char('-'));
    return text;
}

QString ExposureTotalText(double exposure, int32_t unknownLines)
{
    if (unknownLines <= 0)
        return AmountText(exposure);
    const QString unknown = QStringLiteral("%1条未知").arg(unknownLines);
    if (std::isnan(exposure))
        return unknown;
    return AmountText(exposure) + QStringLiteral(" (") + unknown + QStringLiteral(")");
}

QString MarketValueTotalText(double value, int32_t unpricedLines)
{
    // A NaN total is caught here because ExposureTotalText would answer it with the count of
    // unknown lines instead of a dash.
    return std::isnan(value) ? AmountText(value) : ExposureTotalText(value, unpricedLines);
}

QString LineExposureText(double exposure, int32_t unvaluedTrades)
{
    if (unvaluedTrades <= 0)
        return AmountText(exposure);
    return AmountText(exposure) + QStringLiteral(" (%1笔未估值)").arg(unvaluedTrades);
}

QString WholeUnitText(double x)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    // A double beyond the int64 range has no truncated value; the ends stand for it.
    constexpr double top = 9.2e18;
    if (x >= top)
        return FormatNumberText(std::numeric_limits<int64_t>::max());
    if (x <= -top)
        return FormatNumberText(std::numeric_limits<int64_t>::min());
    // The cast is defined only inside the int64 range, which ends near 9.22e18; the two tests
    // above keep x within 9.2e18 either way, infinities included. It truncates toward zero, so
    // -1.9 gives -1.
    return FormatNumberText(static_cast<int64_t>(x));
}

QString SignificantText(double x)
{
    return NumberTextOrDash(x);
}

QString PriceText(double last, int priceDecimals)
{
    if (std::isnan(last))
        return QStringLiteral("-");
    return QString::number(last, 'f', priceDecimals < 0 ? 6 : priceDecimals);
}

QString MoveText(double move)
{
    return QString::asprintf("%.2f%%", move * 100);
}

QColor MoveColour(double move)
{
    return move > 0 ? QColor(Qt::red) : MoneyGreen();
}

QColor ExposureColour(double v)
{
    // The wider band must be tested first on each side, since 1,500,000 also exceeds 200,000 and
    // would otherwise come out yellow. The limits are strict: exactly 200,000 stays white.
    if (v > 1000000)
        return QColor(Qt::red);
    if (v > 200000)
        return QColor(Qt::yellow);
    if (v < -1000000)
        return QColor(Qt::green);
    if (v < -200000)
        return SteelBlue();
    return QColor(Qt::white);
}

QColor ExposureRatioColour(double r)
{
    // Same order as for the exposure, outer band first: 0.07 is yellow, 0.12 red and -0.07 steel
    // blue.
    if (r > 0.1)
        return QColor(Qt::red);
    if (r > 0.05)
        return QColor(Qt::yellow);
    if (r < -0.1)
        return QColor(Qt::green);
    if (r < -0.05)
        return SteelBlue();
    return QColor(Qt::white);
}

bool KnockInReached(double knockInLevel, double last)
{
    return knockInLevel >= last;  // false when either is NaN
}

bool NearExpiryMove(double last, double initialPrice, int32_t daysLeft)
{
    const double move = std::fabs((last - initialPrice) / initialPrice);
    // An initial price of 0 divides to infinity or NaN, which the finite test rejects. From 100 to
    // 112 is a move of 0.12, so the row qualifies with 3 days left but not with 6; a negative
    // count never does.
    return std::isfinite(move) && move > 0.1 && daysLeft >= 0 && daysLeft <= 5;
}

QString ExerciseStyleText(double exerciseFlag)
{
    // The flag is held as a double, so it is split at the midpoint rather than compared for
    // equality: 0 reads "欧式" and 1 reads "美式".
    return exerciseFlag < 0.5 ? QStringLiteral("欧式") : QStringLiteral("美式");
}

QString CallPutText(double optionType)
{
    return optionType < 0.5 ? QStringLiteral("认购") : QStringLiteral("认沽");
}

QString ShareText(double share)
{
    return QString::asprintf("%.2f%%", share * 100);
}

QString HoldingCellText(const QString& code, int32_t netQuantity, double marketValue, double share)
{
    return QStringLiteral("代码:") + code + QStringLiteral("\n数量:") + QString::number(netQuantity)
           + QStringLiteral("\n市值:") + FormatAmountCn(marketValue) + QStringLiteral("\n占比:") + ShareText(share);
}

QString HedgeModeText(int32_t hedgeKind)
{
    switch (hedgeKind) {
    case 1:
        return QStringLiteral("篮子优先");
    case 2:
        return QStringLiteral("仅ETF");
    default:
        return QStringLiteral("股指优先");
    }
}

} // namespace DeskRisk
