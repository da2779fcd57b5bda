/*
 * Rescales "_"-separated number lists, joins nested lists, counts characters by class and
 * re-encodes text; the functions share no state.
 */
#include "foundation/TextHelpers.h"

#include "foundation/LocalCodec.h"

namespace {

// The number of parts is kept: an empty part, or one that is no number, becomes "0.00", and so
// does an empty text. Two decimals are fixed, so with factor 0.01 "12.34_95" gives "0.12_0.95".
QString ScaleList(const QString& text, double factor)
{
    QStringList out;
    for (const QString& part : text.split(QLatin1Char('_'), Qt::KeepEmptyParts))
        out << QString::number(part.toDouble() * factor, 'f', 2);
    return out.join(QLatin1Char('_'));
}

} // namespace

std::vector<double> SplitToDoubles(const QString& text)
{
    std::vector<double> values;
    for (const QString& part : text.split(QLatin1Char('_'), Qt::KeepEmptyParts))
        values.push_back(part.toDouble());
    return values;
}

QString PercentListToFraction(const QString& text)
{
    return ScaleList(text, 0.01);
}

QString FractionListToPercent(const QString& text)
{
    return ScaleList(text, 100);
}

QString EmptyToZero(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QString JoinNestedLists(const QList<QStringList>& lists, const QString& inner, const QString& outer,
                        const QString& prefix, const QString& suffix)
{
    // Plain concatenation: substituting one argument at a time would expand a
    // "%1" inside a value with the next argument.
    QStringList joined;
    // An empty inner list still adds an empty text, so the outer separators keep each list's
    // position.
    for (const QStringList& list : lists) {
        QStringList elements;
        for (const QString& element : list)
            elements << prefix + element + suffix;
        joined << elements.join(inner);
    }
    return joined.join(outer);
}

QString CountTextChars(const QString& text)
{
    // Counted by code point, so a character outside the 16-bit plane counts once.
    const QVector<uint> codes = text.toUcs4();
    int lineFeeds = 0, ascii = 0, cjk = 0, other = 0;
    for (uint c : codes) {
        // The classes do not overlap, so the four counts add up to the total: "A中" plus a line
        // feed gives "3=1+1+1+0". A tab or a CR falls into the last class.
        if (c == 0x0A)
            ++lineFeeds;
        else if (c >= 0x20 && c <= 0x7E)
            ++ascii;
        else if (c >= 0x4E00 && c <= 0x9FFF)
            ++cjk;
        else
            ++other;
    }
    return QString::asprintf("%d=%d+%d+%d+%d", codes.size(), lineFeeds, ascii, cjk, other);
}

QByteArray Utf8ToGb2312(const QByteArray& utf8)
{
    return ToLocal8(QString::fromUtf8(utf8));
}
