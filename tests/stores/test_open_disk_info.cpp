/*
 * Checks a log that keeps one load record per kind of data, filled through OpenDiskInfoLog::Add
 * and read back by Find or GetAll. The log is shared by the whole process, so the tests that add
 * records first empty it with ResetForTests. A later record of a kind is dropped, and a listing
 * comes out by kind number.
 */
#include "StoreTestSupport.h"

#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "stores/OpenDiskInfoLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <string>
#include <vector>

namespace {
// Leaves Date, LoadTime and Mark alone, so what the first test finds in them did not come from its
// input.
OpenDiskInfo Load(int kind, int64_t rows, const char* table, const char* filter = "-")
{
    OpenDiskInfo info;
    info.Kind = kind;
    info.RowCount = rows;
    info.Source = "Database";
    info.Location = "127.0.0.1:velk";
    info.Table = table;
    info.Filter = filter;
    return info;
}
} // namespace

TEST(OpenDiskInfoLog, KeepsTheFirstRecordOfAKind)
{
    OpenDiskInfoLog::ResetForTests();
    SetToday(20210615);
    StoreTest::StdoutCapture out;
    OpenDiskInfoLog::Add(Load(ODI_StockFunds, 3, "fund_account_stock", "1001"));
    OpenDiskInfoLog::Add(Load(ODI_StockFunds, 5, "fund_account_stock", "1002"));
    // A second load of a kind is ordinary: nothing on the user's console.
    EXPECT_EQ(out.Text(), "");
    // Back to the clock's date before the first ASSERT, so that a failed one cannot leave later
    // tests in 2021.
    SetToday(0);

    const OpenDiskInfo* info = OpenDiskInfoLog::Find(ODI_StockFunds);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Filter, "1001");
    EXPECT_EQ(info->RowCount, 3);
    EXPECT_EQ(info->Date, 20210615);
    EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d\d\d$)").match(QString::fromLatin1(info->LoadTime)).hasMatch())
        << info->LoadTime.constData();
    EXPECT_EQ(FromLocal8(info->Mark), QString::fromUtf8("√"));
    EXPECT_EQ(OpenDiskInfoLog::Find(ODI_FuturesFunds), nullptr);
}

TEST(OpenDiskInfoLog, ListsRecordsByKindWhateverTheLoadOrder)
{
    OpenDiskInfoLog::ResetForTests();
    // Neither ascending nor descending, so load order cannot pass for kind order.
    for (int kind : {12, 3, 0, 14, 1})
        OpenDiskInfoLog::Add(Load(kind, kind, "t"));
    std::vector<const OpenDiskInfo*> all;
    OpenDiskInfoLog::GetAll(all);
    std::vector<int> kinds;
    for (const OpenDiskInfo* info : all)
        kinds.push_back(info->Kind);
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 3, 12, 14}));
}

TEST(OpenDiskInfoLog, DefaultsAndKindNames)
{
    const OpenDiskInfo blank;
    EXPECT_EQ(blank.Location, "-");
    EXPECT_EQ(blank.Table, "-");
    EXPECT_EQ(blank.Filter, "-");
    EXPECT_TRUE(blank.Source.isEmpty());

    const char* const names[] = {"品种信息", "证券信息", "指数成分信息", "交易日历", "物理账户", "交易账户",
                                 "股票资金", "期货资金", "股票持仓", "期货持仓", "日行情",   "昨收价",
                                 "场外成交", "账户保证金", "账户手续费", "未初始化"};
    // Kinds run from 0 to 15; the numbers just outside must give an empty string, not a null
    // pointer.
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_EQ(FromLocal8(OpenDiskInfoKindName(kind)).toStdString(), names[kind]) << kind;
    EXPECT_STREQ(OpenDiskInfoKindName(16), "");
    EXPECT_STREQ(OpenDiskInfoKindName(-1), "");
}
