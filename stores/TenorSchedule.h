#pragma once

#include <QString>

#include <vector>

class QDate;

// Tenors (1D, 2W, 3M, 1Y) and observation schedules of structured products.
// They read the application's trading calendar, so they live beside it.

// The date (yyyymmdd) moved by the tenor, as "yyyyMMdd". Date 0 gives "-", an
// empty tenor the date itself, an invalid date an empty text. A one-character
// tenor is a number of days forward (backwards does not apply to it); else
// the last character is the unit: d/D days, w/W weeks, m/M calendar months
// (clamped to the month's last day), y/Y years; any other letter days.
QString DateAfterTenor(int date, const QString& tenor, bool backwards);

// One value per date of the "_" list (empty parts skipped), appended to out.
// Mode 0: calendar days from start / 365 (negatives kept). Other modes:
// trading years on the application calendar, negatives dropped, NaN kept.
void DatesToYearFractions(const QString& dates, const QString& start, std::vector<double>& out, int mode,
                          double daysPerYear);

// Knock-out observation dates "d1_d2_..._end" (yyyyMMdd), sampled from start
// by the frequency (周/1W, 双周/2W, 月/1M), the first lockCount - 1 samples
// dropped, each moved onto a trading day. Empty text, after a critical box
// titled "观察日参数错误", for an invalid date or too few samples.
QString BuildObservationSchedule(const QDate& start, const QDate& end, int lockCount, const QString& frequency);
