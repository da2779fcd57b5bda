/*
 * Words the reasons why the simulated book may not fill or take an order; an empty text means it
 * may. FillRefusal asks OwedDayRefusal about the desk's day before it looks at the market's hours,
 * while ClosedDateRefusal judges the date and OrderRefusalWhileOwed the start and a running turn.
 * The hours come through MarketOpen, where a test can put its own function in place.
 */
#include "stores/FillHours.h"

#include "foundation/PackedDateTime.h"
#include "stores/DeskDay.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedDay.h"
#include "stores/TradingHours.h"

#include <QDate>
#include <QStringList>

#include <atomic>

namespace {

std::atomic<MarketOpenTest> hoursForTests{nullptr};

QString Clock(int32_t minutes)
{
    // Minutes are padded to two digits, hours are not: 545 gives 9:05.
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool MarketOpen(INSTRUMENT instrument, int32_t date, int32_t ms)
{
    // Loaded once, so the pointer tested is the one called even if it is changed meanwhile.
    const MarketOpenTest open = hoursForTests.load();
    return open ? open(instrument, date, ms) : TradingHours::Open(instrument, date, ms);
}

QString ClosedDateText(INSTRUMENT instrument, int32_t date, const QString& act)
{
    return QStringLiteral("%1：%2休市（非交易日），不能%3")
        .arg(QString::fromLatin1(GetSecuCode(instrument)), IntToDate(date).toString(QStringLiteral("yyyy-MM-dd")), act);
}

QString SessionsText(const TradingHours::Sessions& sessions)
{
    QStringList parts;
    for (const TradingHours::Session& session : sessions)
        parts << Clock(session.From) + QLatin1Char('-') + Clock(session.To);
    return parts.join(QStringLiteral("、"));
}

} // namespace

QString OwedDayRefusal(const QString& act)
{
    if (SimulatedTurnRunning())
        return QStringLiteral("新交易日接续中，暂不%1，稍后再试").arg(act);
    if (SimulatedStartOwed())
        return QStringLiteral("启动时的交易日接续尚未完成（数据库未读全），暂不%1，接续完成后再试").arg(act);
    if (SimulatedDayOwed())
        return QStringLiteral("新交易日尚未接续（数据库不可用），暂不%1，接续完成后再试").arg(act);
    return QString();
}

QString OrderRefusalWhileOwed()
{
    // A day that is merely owed does not stop orders, though it does stop fills.
    return SimulatedStartOwed() || SimulatedTurnRunning() ? OwedDayRefusal(QStringLiteral("下单")) : QString();
}

QString FillRefusal(INSTRUMENT instrument, const PackedDateTime& at)
{
    const QString owed = OwedDayRefusal(QStringLiteral("撮合"));
    if (!owed.isEmpty())
        return owed;
    const int32_t date = at.GetDate();
    const int32_t ms = at.GetMsOfDay();
    if (MarketOpen(instrument, date, ms))
        return QString();
    if (TradingHours::ClosedDay(instrument, date, ms))
        return ClosedDateText(instrument, date, QStringLiteral("撮合"));
    return QStringLiteral("%1：%2不在交易时段（%3），不能撮合")
        .arg(QString::fromLatin1(GetSecuCode(instrument)), at.TimeString(), SessionsText(TradingHours::Of(instrument)));
}

QString ClosedDateRefusal(INSTRUMENT instrument, const PackedDateTime& at)
{
    const int32_t date = at.GetDate();
    // An open day passes at any time of day; a closed date passes only while a session is running
    // on it.
    if (DeskDay::IsOpenDay(date) || MarketOpen(instrument, date, at.GetMsOfDay()))
        return QString();
    return ClosedDateText(instrument, date, QStringLiteral("下单"));
}

void SetFillHoursForTests(MarketOpenTest open)
{
    hoursForTests.store(open);
}
