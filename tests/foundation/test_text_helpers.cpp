/*
 * Checks small text helpers: number lists joined by underscores, nested lists joined for a server,
 * character counts, and conversion from UTF-8 to GB2312. The conversion is also decoded again with
 * FromLocal8, so the two codecs have to agree.
 */
#include "foundation/LocalCodec.h"
#include "foundation/TextHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TextLists, SplitToDoublesKeepsEmptyParts)
{
    // A list has one value more than it has underscores, so even empty text gives one. Empty and
    // unreadable parts become 0 and keep their position.
    EXPECT_EQ(SplitToDoubles(QStringLiteral("1_2.5__3")), (std::vector<double>{1, 2.5, 0, 3}));
    EXPECT_EQ(SplitToDoubles(QString()), (std::vector<double>{0}));
    EXPECT_EQ(SplitToDoubles(QStringLiteral("x_-4")), (std::vector<double>{0, -4}));
    EXPECT_EQ(SplitToDoubles(QStringLiteral("_")), (std::vector<double>{0, 0}));
}

TEST(TextLists, PercentAndFractionLists)
{
    EXPECT_EQ(PercentListToFraction(QStringLiteral("95_100")), QStringLiteral("0.95_1.00"));
    EXPECT_EQ(PercentListToFraction(QStringLiteral("95__x")), QStringLiteral("0.95_0.00_0.00"));
    EXPECT_EQ(FractionListToPercent(QStringLiteral("0.95_1")), QStringLiteral("95.00_100.00"));
    EXPECT_EQ(FractionListToPercent(QStringLiteral("-0.015")), QStringLiteral("-1.50"));
}

TEST(TextLists, EmptyToZero)
{
    EXPECT_EQ(EmptyToZero(QString()), QStringLiteral("0"));
    EXPECT_EQ(EmptyToZero(QStringLiteral(" ")), QStringLiteral(" "));
    EXPECT_EQ(EmptyToZero(QStringLiteral("1.5")), QStringLiteral("1.5"));
}

TEST(TextLists, JoinNestedListsForServerRows)
{
    // The row separator stands between rows. The one at the end comes from the empty third row,
    // which adds nothing after it.
    const QList<QStringList> rows{{"a", "b"}, {"c"}, {}};
    EXPECT_EQ(JoinNestedLists(rows, ",", ";$$;", "'", "'"), QStringLiteral("'a','b';$$;'c';$$;"));
    EXPECT_EQ(JoinNestedLists({}, ",", ";$$;", "'", "'"), QString());
    // A value holding a placeholder keeps it: nothing is substituted into it.
    EXPECT_EQ(JoinNestedLists({{"5%1", "%2x"}}, ",", ";", "%3", "'"), QStringLiteral("%35%1',%3%2x'"));
}

TEST(TextCounts, PartsAddUp)
{
    struct Case
    {
        const char* text;  // UTF-8
        const char* expected;
    };
    // The counts are total = Chinese + ASCII + line feeds + other. In the third case that is 2,
    // then a blank and three digits, then 2. Tab and carriage return count as other.
    const Case cases[] = {
        {"a中\né", "4=1+1+1+1"},
        {"", "0=0+0+0+0"},
        {"价格 100\n\n", "8=2+4+2+0"},
        {"\t\r～", "3=0+0+0+3"},
        {"𠀀x", "2=0+1+0+1"},  // outside the 16-bit plane: one character
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountTextChars(QString::fromUtf8(c.text)), QString::fromLatin1(c.expected)) << c.text;
}

TEST(TextCodes, Utf8ToGb2312)
{
    const QByteArray utf8 = QByteArray("d:/") + QString::fromUtf8("行情/数据.csv").toUtf8();
    const QByteArray gbk = Utf8ToGb2312(utf8);
    // A hex escape runs on over all hex digits that follow it; here "/" and "." end it.
    EXPECT_EQ(gbk, QByteArray("d:/\xD0\xD0\xC7\xE9/\xCA\xFD\xBE\xDD.csv"));
    EXPECT_EQ(FromLocal8(gbk), QString::fromUtf8(utf8));
    EXPECT_EQ(Utf8ToGb2312("plain.csv"), QByteArray("plain.csv"));
    EXPECT_TRUE(Utf8ToGb2312(QByteArray()).isEmpty());
}

} // namespace
