/*
 * Checks id sequences that continue from a small file counting the day's earlier starts. The first
 * StartsToday call or order, combo, algo or fill number settles the count, writes it back and
 * moves those sequences to a block of their own, 100,000 numbers per start. FreshStart gives a
 * test its counter file, and Restart plays the next start over the same one. The file and the date
 * must be set up before that first call, as the count is settled once.
 */
#include "FreshStart.h"
#include "TradingTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "stores/OrderNumbering.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using TradingTest::Logged;

namespace {

// The file is the bare four bytes of an int32_t in the machine's own byte order, with no text or
// header.
QByteArray CountBytes(int32_t count)
{
    return QByteArray(reinterpret_cast<const char*>(&count), sizeof count);
}

bool WriteCounter(const QString& path, const QByteArray& bytes, int daysAgo)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Closed before the time is set, so that a late flush cannot stamp the file with the present
    // again. Reopening as ReadWrite keeps the contents, where WriteOnly would empty the file.
    file.close();
    if (daysAgo == 0)
        return true;
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(QDateTime::currentDateTime().addDays(-daysAgo), QFileDevice::FileModificationTime);
}

// The marker can never equal a four-byte count, so a missing file fails the comparison.
QByteArray ReadCounter(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One start of the program against a start counter file found as given.
struct StartCase
{
    const char* name;
    std::optional<QByteArray> file;  // none: no file in the working directory
    int daysAgo;                     // age of the file's last write
    int32_t todayOverride;           // 0: the clock's date
    int32_t expectedCount;
};

class StartCounterFile : public ::testing::TestWithParam<StartCase>
{
protected:
    // Runs after a failed ASSERT too, so an overridden date does not reach the next test.
    void TearDown() override { SetToday(0); }
};

} // namespace

TEST_P(StartCounterFile, SettlesTheCountAndRewritesTheFile)
{
    const StartCase& c = GetParam();
    FreshStart start;
    if (c.file) {
        ASSERT_TRUE(WriteCounter(start.CounterFile(), *c.file, c.daysAgo));
    }
    SetToday(c.todayOverride);

    const int mark = TestLog::Mark();
    EXPECT_EQ(StartsToday(), c.expectedCount);
    EXPECT_EQ(ReadCounter(start.CounterFile()), CountBytes(c.expectedCount));
    // The file is read (and logged) only when it was written today.
    EXPECT_EQ(Logged(mark, QStringLiteral("from times:Velk.times.")), c.expectedCount > 0);

    // Holding 4 gives count 5, so the first local order is 500001. Each family counts by itself
    // from its own base, so taking two order ids leaves the combo sequence at 1.
    const int64_t block = c.expectedCount * kIdBlockSize;
    EXPECT_EQ(NextLocalOrderId(), block + 1);
    EXPECT_EQ(NextLocalOrderId(), block + 2);
    EXPECT_EQ(NextComboOrderId(), block + kComboOrderIdBase + 1);
    EXPECT_EQ(NextAlgoOrderId(), block + kAlgoOrderIdBase + 1);
    EXPECT_EQ(NextLocalTradeNo(), kLocalTradeNoBase + block + 1);
    EXPECT_EQ(NextLocalTradeNo(), kLocalTradeNoBase + block + 2);
}

// The file holds the count of the last start: one written today gives its value plus one, one from
// another day gives 0. For -7 the expected 1 is that of a file holding 0, not -7 + 1.
INSTANTIATE_TEST_SUITE_P(
    Starts, StartCounterFile,
    ::testing::Values(StartCase{"NoFile", std::nullopt, 0, 0, 0},
                      StartCase{"WrittenTodayHolding0", CountBytes(0), 0, 0, 1},
                      StartCase{"WrittenTodayHolding4", CountBytes(4), 0, 0, 5},
                      StartCase{"WrittenYesterdayHolding5", CountBytes(5), 1, 0, 0},
                      // Today moved by configuration: the file of the clock's today is another day's.
                      StartCase{"TodayOverridden", CountBytes(3), 0, 20000103, 0},
                      // A damaged file counts as no earlier start.
                      StartCase{"ShortFile", QByteArray("\x01\x00", 2), 0, 0, 1},
                      StartCase{"NegativeCount", CountBytes(-7), 0, 0, 1}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(OrderNumbering, RestartsOnOneDayContinueInBlocksOfTheirOwn)
{
    FreshStart start;
    EXPECT_EQ(NextLocalOrderId(), 1);
    EXPECT_EQ(NextLocalTradeNo(), 900000001);
    EXPECT_EQ(ReadCounter(start.CounterFile()), CountBytes(0));

    // Forgets the count in memory but keeps the file, which holds 0, so this start settles on 1.
    start.Restart();
    EXPECT_EQ(NextAlgoOrderId(), 20100001) << "any family may settle the count";
    EXPECT_EQ(NextLocalOrderId(), 100001);
    EXPECT_EQ(NextLocalTradeNo(), 900100001) << "fill numbers of the first run are not met again";
    EXPECT_EQ(ReadCounter(start.CounterFile()), CountBytes(1));

    start.Restart();
    EXPECT_EQ(StartsToday(), 2);
    // The family's base 10,000,000, then 2 x 100,000 for the third start, then 1.
    EXPECT_EQ(NextComboOrderId(), 10200001);
}

TEST(OrderNumbering, TheCountIsSettledOnce)
{
    FreshStart start;
    ASSERT_TRUE(WriteCounter(start.CounterFile(), CountBytes(2), 0));
    EXPECT_EQ(StartsToday(), 3);
    // With the file gone a second reading would give 0, so the 3 below can only come from memory.
    ASSERT_TRUE(QFile::remove(start.CounterFile()));
    EXPECT_EQ(StartsToday(), 3);
    EXPECT_EQ(NextLocalOrderId(), 300001);
    EXPECT_FALSE(QFile::exists(start.CounterFile())) << "the file is touched by the first call only";
}

TEST(OrderNumbering, AnUnwritableCounterFileStillGivesACount)
{
    FreshStart start;
    // A directory of that name exists "today" but opens neither for update nor for writing.
    ASSERT_TRUE(QDir(start.Dir()).mkdir(QString::fromLatin1(StartCounterFileName())));
    const int mark = TestLog::Mark();
    // An entry written today is enough for a count of 1, as with a damaged file; the failed write
    // is logged and does not stop the ids.
    EXPECT_EQ(StartsToday(), 1);
    EXPECT_TRUE(Logged(mark, QStringLiteral("Can't write record file:Velk.times.")));
    EXPECT_EQ(NextLocalOrderId(), 100001);
}

TEST(OrderNumbering, RequestIdsCountFromOneInEveryRun)
{
    FreshStart start;
    ASSERT_TRUE(WriteCounter(start.CounterFile(), CountBytes(6), 0));
    EXPECT_EQ(NextRequestId(), 1);
    EXPECT_EQ(NextRequestId(), 2);
    EXPECT_EQ(NextRequestId(), 3);
    EXPECT_EQ(ReadCounter(start.CounterFile()), CountBytes(6)) << "request ids leave the file alone";
    start.Restart();
    // Request ids have no block per start, so they are unique only within one run.
    EXPECT_EQ(NextRequestId(), 1);
}

TEST(OrderNumbering, ConcurrentFirstCallsShareOneStartAndNeverRepeatAnId)
{
    FreshStart start;
    ASSERT_TRUE(WriteCounter(start.CounterFile(), CountBytes(0), 0));
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // lists need no lock.
    std::vector<std::vector<int64_t>> ids(kThreads);
    std::vector<std::vector<int32_t>> trades(kThreads);
    std::vector<std::thread> threads;
    // No id is taken before this loop, so the threads race to settle the count. The lambda copies
    // t because the loop goes on changing it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                ids[t].push_back(NextLocalOrderId());
                trades[t].push_back(NextLocalTradeNo());
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<int64_t> all;
    std::set<int32_t> allTrades;
    for (int t = 0; t < kThreads; ++t) {
        all.insert(ids[t].begin(), ids[t].end());
        allTrades.insert(trades[t].begin(), trades[t].end());
    }
    // A set drops repeats, so a full 8 x 2,000 = 16,000 proves there were none; from 100001 to
    // 116000 there are no gaps either.
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*all.begin(), 100001);
    EXPECT_EQ(*all.rbegin(), 100000 + kThreads * kEach) << "one start value, set once";
    ASSERT_EQ(allTrades.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*allTrades.begin(), kLocalTradeNoBase + 100001);
    EXPECT_EQ(*allTrades.rbegin(), kLocalTradeNoBase + 100000 + kThreads * kEach);
    EXPECT_EQ(ReadCounter(start.CounterFile()), CountBytes(1)) << "read and rewritten once";
}
