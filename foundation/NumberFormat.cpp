/*
 * Turns numbers into texts for display and storage, and checks typed ones. Amounts and counts
 * choose their unit by magnitude, while several other display forms share Fixed after dealing with
 * values that have no usable digits. StoredAmountText rounds to the cent and then relies on
 * StoredNumberText for the spelling. InsertThousandsSeparators edits its argument in place, and no
 * state is kept between calls.
 */
#include "foundation/NumberFormat.h"

#include "foundation/LocalCodec.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QString Fixed(double x, int decimals)
{
    // Fixed notation of the C locale; a negative count means printf's default of 6.
    return QString::number(x, 'f', decimals < 0 ? 6 : decimals);
}

// The limits sit one above round numbers, so 10000 stays bare and 10001 reads 1.00万. Decimals drop
// from two to one as the number grows: 12345 gives 1.23万, 123456 gives 12.3万. 亿 starts at a tenth
// of its value, so 25000000 gives 0.25亿.
QString NumberTextOfMagnitude(uint64_t n)
{
    if (n >= 1000000001ULL)
        return QString::asprintf("%.1f", static_cast<double>(n) / 100000000) + QStringLiteral("亿");
    if (n >= 10000001ULL)
        return QString::asprintf("%.2f", static_cast<double>(n) / 100000000) + QStringLiteral("亿");
    if (n >= 100001ULL)
        return QString::asprintf("%.1f", static_cast<double>(n) / 10000) + QStringLiteral("万");
    if (n >= 10001ULL)
        return QString::asprintf("%.2f", static_cast<double>(n) / 10000) + QStringLiteral("万");
    return QString::number(n);
}

} // namespace

// The limits are exclusive and differ from those for counts: 123456 gives 12.35万 here. A negative
// amount fails every limit, reaches the sign case and is formatted once more by magnitude, so
// -25000 gives -2.50万.
QString FormatAmountCn(double x)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    if (x > 10000000000.0)
        return QString::asprintf("%.1f", x / 100000000) + QStringLiteral("亿");
    if (x > 10000000.0)
        return QString::asprintf("%.2f", x / 100000000) + QStringLiteral("亿");
    if (x > 1000000.0)
        return QString::asprintf("%.1f", x / 10000) + QStringLiteral("万");
    if (x > 10000.0)
        return QString::asprintf("%.2f", x / 10000) + QStringLiteral("万");
    if (x < 0)
        return QStringLiteral("-") + FormatAmountCn(-x);
    return QString::asprintf("%.1f", x) + QStringLiteral("元");
}

QString FormatNumberText(int64_t n)
{
    if (n < 0) {
        // Negated as unsigned: the most negative count has no positive int64 form.
        return QStringLiteral("-") + NumberTextOfMagnitude(0 - static_cast<uint64_t>(n));
    }
    return NumberTextOfMagnitude(static_cast<uint64_t>(n));
}

QString InsertThousandsSeparators(QString& text)
{
    int point = text.lastIndexOf(QLatin1Char('.'));
    if (point < 0)
        point = text.size();
    const bool negative = text.startsWith(QLatin1Char('-'));
    // Working leftwards keeps the positions still to come valid after each insertion. 1234567.89
    // has its point at 7, so commas go in at 4 and then at 1: 1,234,567.89.
    for (int pos = point - 3; pos > 0; pos -= 3) {
        // In -123456 the last stop is right behind the minus sign, where a comma would give
        // -,123,456.
        if (pos == 1 && negative)
            break;
        text.insert(pos, QLatin1Char(','));
    }
    return text;
}

QString InsertThousandsSeparators(QString&& text)
{
    // Inside the function the parameter has a name and is an lvalue, so this reaches the overload
    // above and does not call itself.
    return InsertThousandsSeparators(text);
}

QString FormatThousands(double x, int decimals)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    // The sign is judged on the rounded text, so the decimals matter: -0.004 reads 0.00 with two
    // and -0.004 with three.
    QString text = Fixed(x, decimals);
    // A sum that nets to zero leaves a tiny negative remainder; it reads as 0, not -0.00.
    if (text.startsWith(QLatin1Char('-'))
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); }))
        text.remove(0, 1);
    return InsertThousandsSeparators(text);
}

QString FormatPercent(double x, int decimals)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return Fixed(x * 100, decimals) + QLatin1Char('%');
}

QString FormatNumberOrDash(double x, int decimals)
{
    // The limit does not depend on the decimals: 0.001 with two decimals reads 0.00, not a dash.
    if (std::isnan(x) || std::fabs(x) <= 1e-7)
        return QStringLiteral("-");
    return Fixed(x, decimals);
}

QString NumberTextOrDash(double x)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    // Large values switch to an exponent: 1234567 gives 1.23457e+06.
    return QString::number(x, 'g', 6);
}

QString StoredNumberText(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("-");
    const double magnitude = std::fabs(x);
    // Fixed notation would spell out hundreds of zeros at the far ends.
    const char format = x != 0 && (magnitude < 1e-9 || magnitude >= 1e17) ? 'g' : 'f';
    return QString::number(x, format, QLocale::FloatingPointShortest);
}

double WithoutRoundingNoise(double x)
{
    if (!std::isfinite(x))
        return x;
    // Printing 15 significant digits drops the noise, and reading the text back gives the double
    // nearest to that decimal.
    return QString::number(x, 'g', 15).toDouble();
}

QString StoredAmountText(double x)
{
    // Beyond 2^53 cents a double has no cents left to round.
    if (std::isfinite(x) && std::fabs(x) < 9e13)
        x = std::round(x * 100) / 100;
    // Rounding -0.001 leaves a negative zero. It compares equal to zero and is replaced here, so
    // that no minus sign gets into the stored text.
    return StoredNumberText(x == 0 ? 0.0 : x);
}

QByteArray ToChineseCapitalAmount(int32_t n)
{
    static const char* const digits[] = {"零", "壹", "贰", "参", "肆", "伍", "陆", "柒", "捌", "玖"};
    static const char* const units[] = {"圆", "拾", "佰", "仟", "万", "拾", "佰", "仟", "亿", "拾", "佰", "仟"};

    QString text;
    if (n == 0)
        return ToLocal8(QString::fromUtf8(digits[0]) + QString::fromUtf8(units[0]));
    // 64-bit magnitude: the most negative int32 has no positive int32 form.
    int64_t magnitude = n;
    if (magnitude < 0) {
        text += QStringLiteral("负");
        magnitude = -magnitude;
    }
    // Digits are stored from the ones upwards, so d[k] goes with units[k]. An int32 has at most
    // ten digits, which fits both arrays.
    int d[12] = {0};
    int count = 0;
    for (int64_t m = magnitude; m > 0; m /= 10)
        d[count++] = static_cast<int>(m % 10);

    for (int k = count - 1; k >= 0; --k) {
        // Places inside a group of four. A run of zeros writes a single 零, at its last zero and
        // only if a digit follows: 1001 gives 壹仟零壹圆. k is at least 1 here, so d[k - 1] exists.
        if (k % 4 != 0) {
            if (d[k] != 0)
                text += QString::fromUtf8(digits[d[k]]) + QString::fromUtf8(units[k]);
            else if (d[k - 1] != 0)
                text += QString::fromUtf8(digits[0]);
        } else {
            if (d[k] != 0) {
                text += QString::fromUtf8(digits[d[k]]) + QString::fromUtf8(units[k]);
            } else if (k == 4 && count > 8 && d[7] == 0 && d[6] == 0 && d[5] == 0) {
                // An empty 万 group under 亿 gets no 万 word: 壹亿圆, not 壹亿万圆.
            } else {
                // The last digit of the group is zero but its word is still needed: 100000 gives
                // 壹拾, then 万 and 圆 from here, 壹拾万圆.
                text += QString::fromUtf8(units[k]);
            }
        }
    }
    return ToLocal8(text);
}

bool ValidateNumberText(const QString& text, QString* error)
{
    // [0-9] rather than \d: Qt's \d also takes full-width and other script
    // digits, which the later conversion to a number does not read.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("^(-?[0]|-?[1-9][0-9]{0,8})(?:\\.[0-9]{1,4})?$|(^\\t?$)")));
    // Only the copy is trimmed; the caller's text keeps its blanks. A lone minus counts as empty,
    // not as invalid. -0.25 passes, while 007, .5 and 5. are refused. error is left alone on
    // success.
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-")) {
        if (error)
            *error = QStringLiteral("为空");
        return false;
    }
    if (!pattern.match(t).hasMatch()) {
        if (error)
            *error = QStringLiteral("无效的数字");
        return false;
    }
    return true;
}
