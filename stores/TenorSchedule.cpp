/*
 * Turns tenors and sampling frequencies into dates, and date lists into year fractions. Dates
 * arrive as yyyymmdd numbers, texts or QDate, are shifted as QDate, and leave as text in one
 * shared format. The schedule builder works in two stages: it samples plain calendar dates first,
 * then moves the ones it keeps onto trading days. It alone opens an error box itself.
 */
#include "stores/TenorSchedule.h"

#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "stores/Calendar.h"

#include <QDate>

namespace {

const char* const kDateFormat = "yyyyMMdd";

// A text that does not parse gives an invalid QDate, for which daysTo answers 0, so in mode 0 such
// a part adds 0.0 instead of being skipped.
QDate ReadDate(const QString& text)
{
    return QDate::fromString(text, QLatin1String(kDateFormat));
}

void ScheduleError(const QString& text)
{
    Dialogs::Critical(nullptr, QStringLiteral("观察日参数错误"), text);
}

// The sample on a trading day. A date the calendar cannot place (no calendar
// yet, or outside its years) stays as sampled rather than becoming 0.
int OnTradingDay(const QDate& sample)
{
    const int date = sample.toString(QLatin1String(kDateFormat)).toInt();
    const Calendar* calendar = GetCalendar();
    if (!calendar)
        return date;
    const int moved = calendar->NextOrSameTradingDay(date);
    return moved > 0 ? moved : date;
}

} // namespace

QString DateAfterTenor(int date, const QString& tenor, bool backwards)
{
    if (date == 0)
        return QStringLiteral("-");
    if (tenor.isEmpty())
        return QString::number(date);
    // The digits are split arithmetically: 20240131 gives 2024, 1 and 31.
    const QDate from(date / 10000, date / 100 % 100, date % 100);
    if (!from.isValid())
        return QString();

    QDate to;
    // A lone unit letter also lands here; toInt reads it as 0, so the date comes back unmoved.
    if (tenor.size() == 1) {
        to = from.addDays(tenor.toInt());
    } else {
        int n = tenor.left(tenor.size() - 1).toInt();
        if (backwards)
            n = -n;
        switch (tenor.back().toLatin1()) {
        case 'w':
        case 'W':
            to = from.addDays(7LL * n);
            break;
        case 'm':
        case 'M':
            // addMonths clamps to the month's end: 20240131 with "1M" gives 20240229.
            to = from.addMonths(n);
            break;
        case 'y':
        case 'Y':
            to = from.addYears(n);
            break;
        default:
            to = from.addDays(n);
            break;
        }
    }
    return to.toString(QLatin1String(kDateFormat));
}

void DatesToYearFractions(const QString& dates, const QString& start, std::vector<double>& out, int mode,
                          double daysPerYear)
{
    const QStringList parts = dates.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (mode == 0) {
        // Mode 0 example: 20240101 to 20240701 is 182 days, so 182 / 365 = 0.4986.
        const QDate from = ReadDate(start);
        for (const QString& part : parts)
            out.push_back(from.daysTo(ReadDate(part)) / 365.0);
        return;
    }
    const int from = start.toInt();
    for (const QString& part : parts) {
        const double years = TradingYearsBetween(from, part.toInt(), daysPerYear);
        // Written as a negation because NaN < 0 is false, which lets NaN through. Dropped
        // negatives leave out with fewer values than the list has dates, so positions need not
        // match.
        if (!(years < 0))
            out.push_back(years);
    }
}

QString BuildObservationSchedule(const QDate& start, const QDate& end, int lockCount, const QString& frequency)
{
    if (!start.isValid()) {
        ScheduleError(QStringLiteral("无起始日"));
        return QString();
    }
    if (!end.isValid()) {
        ScheduleError(QStringLiteral("无到期日"));
        return QString();
    }

    std::vector<QDate> samples;
    if (frequency == QStringLiteral("周") || frequency == QLatin1String("1W")) {
        // A sample is taken only when it lies at least four days before the end, so it does not
        // crowd the end date that closes the schedule. From 20240102 to 20240119, 20240109 is
        // taken and 20240116 is not.
        for (QDate d = start.addDays(7); d.addDays(3) < end; d = d.addDays(7))
            samples.push_back(d);
    } else if (frequency == QStringLiteral("双周") || frequency == QLatin1String("2W")) {
        for (QDate d = start.addDays(14); d.addDays(7) < end; d = d.addDays(14))
            samples.push_back(d);
    } else if (frequency == QStringLiteral("月") || frequency == QLatin1String("1M")) {
        // Each month from the previous sample: after a short month the day stays reduced.
        for (QDate d = start.addMonths(1); d.addDays(15) < end; d = d.addMonths(1))
            samples.push_back(d);
    }

    // An unknown frequency leaves no samples, so it passes only with lockCount 0 and then yields
    // the end date alone.
    if (lockCount < 0 || lockCount > static_cast<int>(samples.size())) {
        ScheduleError(QStringLiteral("锁定观察数量大于以观察频率取样的日期数量!"));
        return QString();
    }

    // Counts 0 and 1 both keep all samples; 3 starts at index 2. The end date is appended as
    // given, without the trading-day move.
    QString schedule;
    for (size_t i = lockCount > 1 ? static_cast<size_t>(lockCount - 1) : 0; i < samples.size(); ++i)
        schedule += QString::number(OnTradingDay(samples[i])) + QLatin1Char('_');
    return schedule + end.toString(QLatin1String(kDateFormat));
}
