#include "foundation/LocalCodec.h"
#include "foundation/PinyinInitials.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint16_t GbCode(const char* utf8Character)
{
    const QByteArray gbk = ToLocal8(QString::fromUtf8(utf8Character));
    return static_cast<uint16_t>(static_cast<unsigned char>(gbk[0]) * 256 + static_cast<unsigned char>(gbk[1]));
}

TEST(PinyinInitial, RangeEdges)
{
    struct Case
    {
        uint16_t code;
        char letter;
    };
    const Case cases[] = {
        {0xB0A0, 0},   {0xB0A1, 'a'}, {0xB0C4, 'a'}, {0xB0C5, 'b'}, {0xB2C0, 'b'}, {0xB2C1, 'c'},
        {0xB4EE, 'd'}, {0xB6EA, 'e'}, {0xB7A2, 'f'}, {0xB8C1, 'g'}, {0xB9FE, 'h'}, {0xBBF7, 'j'},
        {0xBFA6, 'k'}, {0xC0AC, 'l'}, {0xC2E8, 'm'}, {0xC4C3, 'n'}, {0xC5B6, 'o'}, {0xC5BE, 'p'},
        {0xC6DA, 'q'}, {0xC8BB, 'r'}, {0xC8F6, 's'}, {0xCBF9, 's'}, {0xCBFA, 't'}, {0xCDDA, 'w'},
        {0xCEF4, 'x'}, {0xD1B8, 'x'}, {0xD1B9, 'y'}, {0xD4D1, 'z'}, {0xD7F9, 'z'}, {0xD7FA, 0},
        {0xD8A1, 0},   {0xA1A1, 0},   {0x0041, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPinyinInitial(c.code), c.letter) << std::hex << c.code;
}

TEST(PinyinInitial, CommonCharacters)
{
    struct Case
    {
        const char* character;
        char letter;
    };
    // Includes the last characters of s and x (所, 雪, 迅), which a table ending
    // s at CBF0 and x at D188 would leave without an initial.
    const Case cases[] = {
        {"啊", 'a'}, {"雪", 'x'}, {"球", 'q'}, {"期", 'q'}, {"权", 'q'}, {"所", 's'}, {"索", 's'},
        {"迅", 'x'}, {"学", 'x'}, {"压", 'y'}, {"他", 't'}, {"中", 'z'}, {"座", 'z'}, {"欧", 'o'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPinyinInitial(GbCode(c.character)), c.letter) << c.character;
}

TEST(PinyinInitials, OnePerChineseCharacter)
{
    EXPECT_EQ(GetPinyinInitials(QString::fromUtf8("中信证券")), QStringLiteral("zxzq"));
    // ASCII is skipped; only the Chinese characters contribute.
    EXPECT_EQ(GetPinyinInitials(QString::fromUtf8("50ETF期权A")), QStringLiteral("qq"));
    EXPECT_EQ(GetPinyinInitials(QString()), QString());

    // 亍 is a level-2 character: it keeps its place with U+0000.
    const QString mixed = GetPinyinInitials(QString::fromUtf8("雪亍球"));
    ASSERT_EQ(mixed.size(), 3);
    EXPECT_EQ(mixed[0], QLatin1Char('x'));
    EXPECT_EQ(mixed[1], QChar(0));
    EXPECT_EQ(mixed[2], QLatin1Char('q'));

    // A full-width symbol has no initial either.
    EXPECT_EQ(GetPinyinInitials(QString::fromUtf8("（")), QString(QChar(0)));
}

} // namespace
