#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QDate;

// The tenor and schedule helpers bound to the application's trading calendar
// (GetCalendar).

// The last trading day on or before today; an invalid date when no calendar
// is installed or today lies outside its days.
QDate GetLatestTradingDate();

// Year fractions of a "_"-separated date list from start: mode 0 in calendar
// days / 365.0; other modes in trading days / daysPerYear of the application's
// calendar, dates before start dropped.
void DatesToYearFractions(const QString& dates, const QString& start, std::vector<double>& out,
                          int mode, double daysPerYear);

// The observation dates between start and end by frequency, each moved to the
// next trading day of the application's calendar, then the end date.
QString BuildObservationSchedule(const QDate& start, const QDate& end, int lockCount,
                                 const QString& frequency);
