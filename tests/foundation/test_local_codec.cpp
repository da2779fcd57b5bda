#include "foundation/LocalCodec.h"

#include <gtest/gtest.h>

TEST(LocalCodec, GbkRoundTripAndFieldCut)
{
    const QString text = QString::fromUtf8("雪球abc");
    const QByteArray gbk = ToLocal8(text);
    EXPECT_EQ(gbk.size(), 7);  // two 2-byte characters + 3
    EXPECT_EQ(FromLocal8(gbk), text);

    char field[6];
    CopyToField(field, sizeof field, text);
    // 5 usable bytes: the two Chinese characters and one letter; never half a character.
    EXPECT_EQ(FromLocal8(field), QString::fromUtf8("雪球a"));
    char tiny[2];
    CopyToField(tiny, sizeof tiny, text);
    EXPECT_STREQ(tiny, "");
}
