#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Number texts of the Chinese interface. Missing values (NaN) show as "-".

// Half a cent: an amount (a notional left, a difference of amounts) closer to
// zero than this reads 0.00 to the cent, so it is none.
constexpr double kHalfCent = 0.005;

// Amount with 亿, 万 or 元.
QString FormatAmountCn(double x);
// Count with 亿 or 万; small counts have no unit.
QString FormatNumberText(int64_t n);
// Fixed notation with "," every three digits left of the point.
QString FormatThousands(double x, int decimals);
// Inserts the separators into text itself and returns a copy of it.
QString InsertThousandsSeparators(QString& text);
QString InsertThousandsSeparators(QString&& text);
// x * 100 with the decimals, then "%".
QString FormatPercent(double x, int decimals);
// "-" also for magnitudes up to 1e-7; a negative decimal count means 6.
QString FormatNumberOrDash(double x, int decimals);
// Six significant digits, Qt's "g" format: a display form, never stored.
QString NumberTextOrDash(double x);
// The stored form of a price, level, rate or volatility: the shortest text
// that reads back as the same double, without an exponent for everyday
// magnitudes (0.2502, 12345678, 0.00001); "-" when it is not a finite number.
QString StoredNumberText(double x);
// A number computed from typed decimals (a percent of a price) without the
// binary rounding noise past the 15th significant digit: 80 % of 3999.5238
// is 3199.61904, not 3199.6190399999996.
double WithoutRoundingNoise(double x);
// The stored form of an amount: rounded to the cent, then as above
// (1234567.89, 100000).
QString StoredAmountText(double x);
// Whole yuan in capital numerals, as GBK bytes (壹仟零壹圆).
QByteArray ToChineseCapitalAmount(int32_t n);

// Checks a typed number: optional minus, up to nine integer digits, up to four
// decimals. error (when given) gets "为空" or "无效的数字".
bool ValidateNumberText(const QString& text, QString* error);
