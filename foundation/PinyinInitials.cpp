/*
 * Turns Chinese text into its pinyin initials by looking up double-byte codes in a table of
 * ranges. GetPinyinInitials converts the text to local 8-bit bytes, pairs them up and asks
 * GetPinyinInitial for each pair. For example, the bytes CF E3 B2 DD give "xc".
 */
#include "foundation/PinyinInitials.h"

#include "foundation/LocalCodec.h"

namespace {

struct InitialRange
{
    char letter;
    uint16_t from;
    uint16_t to;
};

// GB2312 level 1 is ordered by pronunciation, so each initial is one code range.
const InitialRange kRanges[] = {
    {'a', 0xB0A1, 0xB0C4}, {'b', 0xB0C5, 0xB2C0}, {'c', 0xB2C1, 0xB4ED}, {'d', 0xB4EE, 0xB6E9},
    {'e', 0xB6EA, 0xB7A1}, {'f', 0xB7A2, 0xB8C0}, {'g', 0xB8C1, 0xB9FD}, {'h', 0xB9FE, 0xBBF6},
    {'j', 0xBBF7, 0xBFA5}, {'k', 0xBFA6, 0xC0AB}, {'l', 0xC0AC, 0xC2E7}, {'m', 0xC2E8, 0xC4C2},
    {'n', 0xC4C3, 0xC5B5}, {'o', 0xC5B6, 0xC5BD}, {'p', 0xC5BE, 0xC6D9}, {'q', 0xC6DA, 0xC8BA},
    {'r', 0xC8BB, 0xC8F5}, {'s', 0xC8F6, 0xCBF9}, {'t', 0xCBFA, 0xCDD9}, {'w', 0xCDDA, 0xCEF3},
    {'x', 0xCEF4, 0xD1B8}, {'y', 0xD1B9, 0xD4D0}, {'z', 0xD4D1, 0xD7F9},
};

} // namespace

char GetPinyinInitial(uint16_t code)
{
    for (const InitialRange& r : kRanges) {
        // Both ends belong to the range: 0xB0C4 is still 'a', 0xB0C5 is already 'b'.
        if (code >= r.from && code <= r.to)
            return r.letter;
    }
    return 0;
}

QString GetPinyinInitials(const QString& text)
{
    const QByteArray bytes = ToLocal8(text);
    QString initials;
    for (int i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // A byte below 0x80 is a single-byte character and adds nothing to the result.
        if (lead < 0x80)
            continue;
        // Advancing i here consumes the trail byte, so the loop does not take it for a lead byte.
        // A lead byte at the very end is paired with 0.
        const auto trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) : 0;
        initials += QLatin1Char(GetPinyinInitial(static_cast<uint16_t>(lead * 256 + trail)));
    }
    return initials;
}
