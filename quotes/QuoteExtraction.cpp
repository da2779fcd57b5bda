/*
 * Picks two values out of "key:value" lines. Both functions split the text through KeyLines and so
 * agree on which lines count. ParseQuoteText returns true whatever it found, so a caller that
 * needs both values has to ask HasQuoteKeys.
 */
#include "quotes/QuoteExtraction.h"

#include "foundation/DeskClock.h"
#include "foundation/PackedDateTime.h"

#include <QDateTime>
#include <QStringList>

namespace {

QStringList KeyLines(const QString& text)
{
    QString plain = text;
    plain.replace(QStringLiteral("："), QStringLiteral(":"));
    return plain.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

bool ParseQuoteText(const QString& text, ResponseRow& response)
{
    for (const QString& line : KeyLines(text)) {
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        // Nothing is trimmed, so a key with a space beside it does not match. When a key is
        // repeated, the last line wins.
        if (parts[0] == QStringLiteral("定价编号"))
            response.InquiryNO = parts[1];
        else if (parts[0] == QStringLiteral("理论估值"))
            response.response = parts[1];
    }
    // Type and time are set even when no key matched.
    response.responsetype = QStringLiteral("已报价");
    response.responsetime = ClockDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
    return true;
}

bool HasQuoteKeys(const QString& text)
{
    bool number = false;
    bool value = false;
    for (const QString& line : KeyLines(text)) {
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        number = number || parts[0] == QStringLiteral("定价编号");
        value = value || parts[0] == QStringLiteral("理论估值");
    }
    return number && value;
}
