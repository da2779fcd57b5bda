#include "stores/BusinessNumbers.h"

#include "app/OtcTradeSql.h"
#include "app/ReferenceSql.h"

#include "foundation/PackedDateTime.h"

#include <algorithm>
#include <utility>

int64_t FirstSequenceAfter(const QString& storedMax, int prefixLength, int32_t today)
{
    if (storedMax == QLatin1String("0") || storedMax.size() < 13)
        return 1;
    const int32_t storedDate = storedMax.mid(prefixLength, 8).toInt();
    if (storedDate < today)
        return 1;
    return storedMax.mid(prefixLength + 8, 4).toLongLong() + 1;
}

QString FormatDayNumber(const QString& prefix, int32_t date, int64_t sequence)
{
    // Up to 9999 this is the text of date * 10000 + sequence. Past it the
    // sequence widens instead of running into the next day's numbers.
    return prefix + QString::number(date) + QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0'));
}

int ClientAccountAfter(const QString& storedMax)
{
    if (storedMax == QLatin1String("0"))
        return 880001;
    return storedMax.toInt() + 1;
}

DayNumberSequence::DayNumberSequence(QString prefix, std::function<QString()> storedMax)
    : prefix(std::move(prefix)), storedMax(std::move(storedMax))
{
}

QString DayNumberSequence::Next()
{
    return NextOn(GetToday());
}

QString DayNumberSequence::NextOn(int32_t date)
{
    // Another start or another desk may have stored numbers since the last
    // one made here; numbers made here but not stored yet still count.
    const int64_t afterStored =
        FirstSequenceAfter(storedMax ? storedMax() : QStringLiteral("0"), prefix.size(), date);
    const std::lock_guard<std::mutex> lock(mutex);
    sequence = std::max(sequence, afterStored);
    return FormatDayNumber(prefix, date, sequence++);
}


QString NewTradeNo()
{
    static DayNumberSequence sequence(QStringLiteral("T"), &GetMaxTransactionTradeId);
    return sequence.Next();
}

QString NewPositionNo()
{
    static DayNumberSequence sequence(QStringLiteral("P"), &GetMaxStructureTradeId);
    return sequence.Next();
}

QString NewSettlementNo()
{
    static DayNumberSequence sequence(QStringLiteral("TS"), &GetMaxSettlementId);
    return sequence.Next();
}

int NewClientAccountNo()
{
    return ClientAccountAfter(GetMaxClientAccount());
}
