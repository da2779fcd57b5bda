/*
 * Checks the lookups that turn numeric codes into display names and letters, and the two that go
 * back from text to a meaning. The names come out as GBK bytes, so the table test decodes them
 * before comparing them with UTF-8 literals. Codes outside a known range are covered beside the
 * valid ones, because the lookups answer with a fallback text or letter instead of failing. The
 * cases share only the constant table and can run in any order.
 */
#include "stores/StatusNames.h"

#include "TradingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using TradingTest::Gbk;

namespace {

// One row of the table: a deferred lookup and the text it must give. Wrapping the call in a
// function lets lookups with different names and parameter types sit in one array.
struct NameCase
{
    const char* label;
    // Runs inside the test body, not while the table is being built, so a wrong result is reported
    // under its own label.
    std::function<const char*()> name;
    const char* expected;  // UTF-8
};

// Rows sit on the edges of each range as well as inside it. Fallbacks differ by lookup: order
// status 18 gives "OS_ERROR!", data source 9 gives "INV", and side 3 gives "-". The value 255 is
// cast to int8_t and so arrives as -1, the form a signed one-byte field holds.
const NameCase kNames[] = {
    {"market 0", [] { return MarketStatusName(0); }, "正常"},
    {"market 1", [] { return MarketStatusName(1); }, "集合竞价"},
    {"market 2", [] { return MarketStatusName(2); }, "熔断"},
    {"market 6", [] { return MarketStatusName(6); }, "临时停牌"},
    {"market 255", [] { return MarketStatusName(static_cast<int8_t>(255)); }, "未初始化"},
    {"market 7", [] { return MarketStatusName(7); }, "未知"},
    {"source 6", [] { return DataSourceName(6); }, "CSV"},
    {"source 8", [] { return DataSourceName(8); }, "SYN"},
    {"source 9", [] { return DataSourceName(9); }, "INV"},
    {"source -1", [] { return DataSourceName(-1); }, "INV"},
    {"status 0", [] { return OrderStatusName(0); }, "未报"},
    {"status 10", [] { return OrderStatusName(10); }, "部成"},
    {"status 14", [] { return OrderStatusName(14); }, "已成"},
    {"status 17", [] { return OrderStatusName(17); }, "部成部撤"},
    {"status 255", [] { return OrderStatusName(static_cast<int8_t>(255)); }, "无效"},
    {"status 18", [] { return OrderStatusName(18); }, "OS_ERROR!"},
    {"side 0", [] { return OrderSideName(0); }, "买"},
    {"side 2", [] { return OrderSideName(2); }, "逆回购"},
    {"side 3", [] { return OrderSideName(3); }, "-"},
    {"offset 1", [] { return OffsetFlagName(1); }, "开"},
    {"offset 2", [] { return OffsetFlagName(2); }, "平"},
    {"offset 3", [] { return OffsetFlagName(3); }, "-"},
    {"hedge 1", [] { return HedgeFlagName(1); }, "投机"},
    {"hedge 2", [] { return HedgeFlagName(2); }, "套保"},
    {"hedge 0", [] { return HedgeFlagName(0); }, "-"},
    {"algo type 2", [] { return AlgoTypeName(2); }, "Iceberg"},
    {"algo type 4", [] { return AlgoTypeName(4); }, "-"},
    {"algo -1", [] { return AlgoStatusName(-1); }, "未初始化"},
    {"algo 1", [] { return AlgoStatusName(1); }, "正在运行"},
    {"algo 4", [] { return AlgoStatusName(4); }, "-"},
    {"child 1", [] { return AlgoChildStatusName(1); }, "待发送"},
    {"child 4", [] { return AlgoChildStatusName(4); }, "已停止"},
    {"child 5", [] { return AlgoChildStatusName(5); }, "-"},
    {"sysinfo 0", [] { return SysInfoTypeName(0); }, "未指定"},
    {"sysinfo 8", [] { return SysInfoTypeName(8); }, "指令"},
    {"sysinfo 9", [] { return SysInfoTypeName(9); }, "-"},
    {"sysinfo -1", [] { return SysInfoTypeName(-1); }, "-"},
    {"counter 2", [] { return CounterTypeName(2); }, "CTP_SPOT"},
    {"counter 10", [] { return CounterTypeName(10); }, "RabbitMQ"},
    {"level 0", [] { return BookLevelName(0); }, "卖十价"},
    {"level 9", [] { return BookLevelName(9); }, "卖一价"},
    {"level 10", [] { return BookLevelName(10); }, "最新价"},
    {"level 11", [] { return BookLevelName(11); }, "买一价"},
    {"level 20", [] { return BookLevelName(20); }, "买十价"},
    {"level 21", [] { return BookLevelName(21); }, "-"},
    {"level -1", [] { return BookLevelName(-1); }, "-"},
};

} // namespace

TEST(StatusNames, TableOfNames)
{
    for (const NameCase& c : kNames)
        EXPECT_EQ(Gbk(c.name()), QString::fromUtf8(c.expected)) << c.label;
}

TEST(StatusNames, LettersOfSidesAndOffsets)
{
    // One value is fed to both lookups, although sides and offsets are separate codes. Value 0 is
    // side 'B' but has no offset ('-'), while 4 is no side ('N') yet has the offset 'A'. From 5 up
    // and below 0 both give 'N'.
    const struct { int8_t value; char side; char offset; } cases[] = {
        {0, 'B', '-'}, {1, 'S', 'O'}, {2, 'R', 'C'}, {3, 'N', 'T'}, {4, 'N', 'A'}, {5, 'N', 'N'}, {-1, 'N', 'N'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrderSideCode(c.value), c.side) << int(c.value);
        EXPECT_EQ(OffsetFlagCode(c.value), c.offset) << int(c.value);
    }
}

TEST(StatusNames, CounterTypeIndexIsExact)
{
    EXPECT_EQ(CounterTypeIndex("CTP"), 1);
    // Case and a trailing blank both matter; a near match gives -1, as a null pointer does.
    EXPECT_EQ(CounterTypeIndex("ctp"), -1);
    EXPECT_EQ(CounterTypeIndex("RabbitMQ"), 10);
    EXPECT_EQ(CounterTypeIndex("CTP "), -1);
    EXPECT_EQ(CounterTypeIndex(nullptr), -1);
    // The round trip also proves the names distinct: if two indexes shared a name, the search
    // could return only one of them and the other would fail here.
    for (int i = 0; i < kCounterTypeCount; ++i)
        EXPECT_EQ(CounterTypeIndex(CounterTypeName(i)), i);
}

TEST(StatusNames, EndedAlgorithms)
{
    EXPECT_FALSE(IsAlgoEnded(1));
    EXPECT_TRUE(IsAlgoEnded(2));
    EXPECT_TRUE(IsAlgoEnded(3));
    // Only 2 and 3 count as ended; 4 has no name of its own and must not pass for a finished
    // state.
    EXPECT_FALSE(IsAlgoEnded(4));

    // The text test has to agree with the names AlgoStatusName produces, so rewording one without
    // the other fails here.
    EXPECT_TRUE(IsFinishedOrStoppedText(AlgoStatusName(2)));
    EXPECT_TRUE(IsFinishedOrStoppedText(AlgoStatusName(3)));
    EXPECT_FALSE(IsFinishedOrStoppedText("\xd2\xd1\xcd\xea\xb3\xc9 "));  // "已完成 "
    // Each character takes two bytes, so this is a clean prefix of the full name; the comparison
    // must cover the whole text.
    EXPECT_FALSE(IsFinishedOrStoppedText("\xd2\xd1\xcd\xea"));          // "已完" cut short
    EXPECT_FALSE(IsFinishedOrStoppedText(AlgoStatusName(1)));
    EXPECT_FALSE(IsFinishedOrStoppedText(nullptr));
}
