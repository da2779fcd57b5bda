/*
 * Converts between tenors, day counts and dates, checks typed dates and numbers, and builds the
 * list of observation dates for a product. Dates travel as yyyymmdd numbers or texts and become
 * QDate only for the arithmetic. BuildObservationSchedule writes dates joined by underscores, the
 * form that DatesToYearFractions splits again. The trading calendar comes in through callbacks,
 * which may be empty; each caller of one has a fallback.
 */
#include "foundation/TenorSchedule.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/DateNumbers.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {
// Units counted in trading days, used by DaysToTenor and TenorToDays. DateAfterTenor steps by
// calendar weeks, months and years instead.
constexpr int kDaysPerWeek = 5;
constexpr int kDaysPerMonth = 22;
constexpr int kDaysPerYear = 252;

int IntOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// A number that does not read as a date gives an invalid QDate, which callers must test for.
QDate DateOf(int32_t yyyymmdd)
{
    return QDate::fromString(QString::number(yyyymmdd), QStringLiteral("yyyyMMdd"));
}

QDate DateOf(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyyMMdd"));
}

void ScheduleError(const QString& text)
{
    Dialogs::Critical(nullptr, QStringLiteral("观察日参数错误"), text);
}
} // namespace

// Tries the largest unit first, so 110 days read "5M" and not "22W", while 7 days fit no larger
// unit and read "7D".
QString DaysToTenor(int days)
{
    // Zero divides evenly by every unit and would otherwise read "0Y".
    if (days == 0)
        return QStringLiteral("-");
    if (days % kDaysPerYear == 0)
        return QString::asprintf("%dY", days / kDaysPerYear);
    if (days % kDaysPerMonth == 0)
        return QString::asprintf("%dM", days / kDaysPerMonth);
    if (days % kDaysPerWeek == 0)
        return QString::asprintf("%dW", days / kDaysPerWeek);
    return QString::asprintf("%dD", days);
}

// Multiplies the count by its unit: "3M" gives 66. Going back through DaysToTenor keeps the number
// of days but not always the unit, as "22W" returns as "5M".
int TenorToDays(const QString& tenor)
{
    if (tenor.isEmpty())
        return 0;
    // A single character has no room for both count and unit: "5" is 5 days and "M" is 0.
    if (tenor.size() == 1)
        return IntOrZero(tenor);
    const int count = IntOrZero(tenor.left(tenor.size() - 1));
    switch (tenor.at(tenor.size() - 1).toLatin1()) {
    case 'd': case 'D': return count;
    case 'w': case 'W': return count * kDaysPerWeek;
    case 'm': case 'M': return count * kDaysPerMonth;
    case 'y': case 'Y': return count * kDaysPerYear;
    // Without a known unit letter the whole text is read as days, so "10" gives 10.
    default: return IntOrZero(tenor);
    }
}

bool IsTenorText(const QString& text)
{
    // Accepts upper-case units only, although TenorToDays also reads lower case. Being static, the
    // pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("^\\d+[DWMY]$"));
    return pattern.match(text).hasMatch();
}

QString DateAfterTenor(int32_t date, const QString& tenor, bool backwards)
{
    if (date == 0)
        return QStringLiteral("-");
    if (tenor.isEmpty())
        return QString::number(date);
    const QDate from = DateOf(date);
    if (!from.isValid())
        return QString();

    QDate to;
    if (tenor.size() == 1) {
        to = from.addDays(IntOrZero(tenor));
    } else {
        int n = IntOrZero(tenor.left(tenor.size() - 1));
        if (backwards)
            n = -n;
        switch (tenor.at(tenor.size() - 1).toLatin1()) {
        // The long long factor keeps a large week count from overflowing int.
        case 'w': case 'W': to = from.addDays(7LL * n); break;
        // addMonths falls back to the last day of a shorter month: one month after 20240131 is
        // 20240229.
        case 'm': case 'M': to = from.addMonths(n); break;
        case 'y': case 'Y': to = from.addYears(n); break;
        default: to = from.addDays(n); break;  // 'd', 'D' and any other letter
        }
    }
    return to.toString(QStringLiteral("yyyyMMdd"));
}

bool IsValidDateText(const QString& text)
{
    // The first half covers ordinary dates with the length of each month and February up to the
    // 28th; the second admits 0229 by leap-year patterns. So 20240229 passes, while 20230229 and
    // 19000229 fail.
    static const QRegularExpression pattern(QStringLiteral(
        "^((([0-9]{3}[1-9]|[0-9]{2}[1-9][0-9]{1}|[0-9]{1}[1-9][0-9]{2}|[1-9][0-9]{3})"
        "(((0[13578]|1[02])(0[1-9]|[12][0-9]|3[01]))|((0[469]|11)(0[1-9]|[12][0-9]|30))"
        "|(02(0[1-9]|[1][0-9]|2[0-8]))))|((([0-9]{2})(0[48]|[2468][048]|[13579][26])"
        "|((0[48]|[2468][048]|[3579][26])00))0229))$"));
    return pattern.match(text).hasMatch();
}

bool IsNonNegativeNumber(const QString& text)
{
    // Refuses signs, leading zeros and a bare point: "0.5" and "10.25" pass, "007", ".5" and "1."
    // do not.
    static const QRegularExpression pattern(QStringLiteral("^(0|([1-9]\\d*))(\\.\\d+)?$"));
    return pattern.match(text).hasMatch();
}

// Appends to out without clearing it. Mode 0 counts calendar days over 365, so 20240101 to
// 20240314 is 73 days or 0.2; other modes ask tradingYears, and only they use daysPerYear.
void DatesToYearFractions(const QString& dates, const QString& start, std::vector<double>& out,
                          int mode, double daysPerYear, const TradingYearsFn& tradingYears)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const QDate from = DateOf(start);
    for (const QString& part : dates.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        const QDate to = DateOf(part);
        // An unreadable date must not pass for day 0 of the count.
        const bool readable = from.isValid() && to.isValid();
        if (mode == 0) {
            out.push_back(readable ? from.daysTo(to) / 365.0 : nan);
            continue;
        }
        const double years = readable && tradingYears
                                  ? tradingYears(DateToInt(from), DateToInt(to), daysPerYear)
                                  : nan;
        // Drops dates before the start, so out can gain fewer entries than there are dates. The
        // negated test lets NaN through, which keeps unreadable dates visible to the caller.
        if (!(years < 0))
            out.push_back(years);
    }
}

QString BuildObservationSchedule(const QDate& start, const QDate& end, int lockCount,
                                 const QString& frequency, const NextOrSameTradingDayFn& toTradingDay)
{
    if (!start.isValid()) {
        ScheduleError(QStringLiteral("无起始日"));
        return QString();
    }
    if (!end.isValid()) {
        ScheduleError(QStringLiteral("无到期日"));
        return QString();
    }

    // A frequency matching none of the branches leaves this list empty, and with lockCount 0 the
    // schedule is then the end date alone.
    QList<QDate> samples;
    if (frequency == QStringLiteral("周") || frequency == QStringLiteral("1W")) {
        // A sample must lie more than three days before the end, or it would crowd the final
        // observation. From 20240101 to 20240125 the samples are the 8th and 15th; the 22nd is
        // dropped because three days later is the end itself.
        for (QDate d = start.addDays(7); d.addDays(3) < end; d = d.addDays(7))
            samples << d;
    } else if (frequency == QStringLiteral("双周") || frequency == QStringLiteral("2W")) {
        for (QDate d = start.addDays(14); d.addDays(7) < end; d = d.addDays(14))
            samples << d;
    } else if (frequency == QStringLiteral("月") || frequency == QStringLiteral("1M")) {
        // Each month from the previous sample, so a day cut short by a short
        // month stays short.
        for (QDate d = start.addMonths(1); d.addDays(15) < end; d = d.addMonths(1))
            samples << d;
    }

    // Checked before the erase below, which would otherwise run past the end of the list.
    if (lockCount < 0 || lockCount > samples.size()) {
        ScheduleError(QStringLiteral("锁定观察数量大于以观察频率取样的日期数量!"));
        return QString();
    }
    // The sample numbered lockCount becomes the first one kept: with 3, two are removed. Counts 0
    // and 1 both keep them all.
    if (lockCount > 1)
        samples.erase(samples.begin(), samples.begin() + (lockCount - 1));

    QString schedule;
    for (const QDate& sample : samples) {
        const int32_t day = DateToInt(sample);
        int32_t tradingDay = toTradingDay ? toTradingDay(day) : 0;
        if (tradingDay == 0) {
            // Beyond the calendar (or none loaded): keep the calendar date
            // rather than write a date 0 into the schedule.
            LOG_WARN("Observation date %d kept: no trading day known for it.", day);
            tradingDay = day;
        }
        schedule += QString::number(tradingDay) + QLatin1Char('_');
    }
    // Each sample has already added its underscore, so the end date closes the list. It is written
    // as given, without a trading-day adjustment.
    return schedule + end.toString(QStringLiteral("yyyyMMdd"));
}

QString JoinCodesForDisplay(const QList<QByteArray>& codes)
{
    QString text;
    for (int i = 0; i < codes.size(); ++i) {
        // Starts a new line before every tenth code, the first included, so a non-empty result
        // begins with a line break.
        if (i % 10 == 0)
            text += QLatin1Char('\n');
        text += FromLocal8(codes.at(i)) + QLatin1Char(';');
    }
    return text;
}
