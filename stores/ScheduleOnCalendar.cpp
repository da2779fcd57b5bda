/*
 * Supplies the application's trading calendar to date helpers that otherwise take their day
 * counting or day shifting as a function.
 */
#include "stores/ScheduleOnCalendar.h"

#include "app/Facade.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/TenorSchedule.h"
#include "stores/Calendar.h"

#include <QDate>

QDate GetLatestTradingDate()
{
    const Calendar* calendar = GetCalendar();
    if (!calendar) {
        LOG_ERROR("GetLatestTradingDate: no trading calendar.");
        return QDate();
    }
    return QDate::fromString(QString::number(calendar->PrevOrSameTradingDay(GetToday())),
                             QStringLiteral("yyyyMMdd"));
}

void DatesToYearFractions(const QString& dates, const QString& start, std::vector<double>& out,
                          int mode, double daysPerYear)
{
    // The extra argument selects the helper's overload; without it this function would call
    // itself.
    DatesToYearFractions(dates, start, out, mode, daysPerYear, &TradingYearsBetween);
}

QString BuildObservationSchedule(const QDate& start, const QDate& end, int lockCount,
                                 const QString& frequency)
{
    // The calendar is looked up anew for each date; with none installed the helper receives 0 in
    // place of a trading day.
    return BuildObservationSchedule(start, end, lockCount, frequency, [](int32_t date) {
        const Calendar* calendar = GetCalendar();
        return calendar ? calendar->NextOrSameTradingDay(date) : 0;
    });
}
