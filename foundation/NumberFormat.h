#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Number texts of the Chinese interface. Missing values (NaN) show as "-".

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
// Six significant digits, Qt's "g" format.
QString NumberTextOrDash(double x);
// Whole yuan in capital numerals, as GBK bytes (壹仟零壹圆).
QByteArray ToChineseCapitalAmount(int32_t n);

// Checks a typed number: optional minus, up to nine integer digits, up to four
// decimals. error (when given) gets "为空" or "无效的数字".
bool ValidateNumberText(const QString& text, QString* error);
