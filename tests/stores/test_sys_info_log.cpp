/*
 * Checks the process-wide message log: the order it keeps, the hand-over to an installed panel,
 * and the reports of missing data that pass through it. Messages outlive the test that posted
 * them, so the tests look only at their own text prefix or at what the panel received. Each panel
 * refers to locals of its test and is therefore removed before that test ends.
 */
#include "stores/SysInfoLog.h"

#include "TradingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace TradingTest;

namespace {

// Replaces the message's time with a fixed one, so the order under test does not depend on the
// clock.
SysInfo At(int32_t date, int32_t msOfDay, const char* text)
{
    SysInfo info(SIS_GW, 5, text);
    info.Time.Set(date, msOfDay);
    return info;
}

// The texts of the history that start with `prefix`, in history order.
std::vector<std::string> Texts(const char* prefix)
{
    std::vector<std::string> out;
    SysInfoLog::ForEach([&](const SysInfo& info) {
        if (std::strncmp(info.Text, prefix, std::strlen(prefix)) == 0)
            out.push_back(info.Text);
    });
    return out;
}

constexpr int32_t kHour = 3600 * 1000;

} // namespace

TEST(SysInfoLog, OrdersByTimeOfDayAndKeepsPostingOrderWithinAMillisecond)
{
    // Posted out of order on purpose. Only the time of day counts, not the date: yesterday's 09:30
    // lands after today's 09:00. It shares its millisecond with the two "same-ms" messages and
    // precedes them because it was posted first.
    SysInfo::Post(At(20210602, 10 * kHour, "order-today-10:00"));
    SysInfo::Post(At(20210601, 9 * kHour + 30 * 60000, "order-yesterday-09:30"));
    SysInfo::Post(At(20210602, 9 * kHour, "order-today-09:00"));
    SysInfo::Post(At(20210602, 9 * kHour + 30 * 60000, "order-same-ms-first"));
    SysInfo::Post(At(20210602, 9 * kHour + 30 * 60000, "order-same-ms-second"));

    EXPECT_EQ(Texts("order-"), (std::vector<std::string>{
                                   "order-today-09:00", "order-yesterday-09:30", "order-same-ms-first",
                                   "order-same-ms-second", "order-today-10:00"}));
}

TEST(SysInfoLog, PostFilesFirstThenHandsToThePanel)
{
    std::vector<std::string> shown;
    size_t filedWhenShown = 0;
    InstallSysInfoPanel([&](const SysInfo& info) {
        // Walks the log from within the panel callback, so Post must not hold a plain lock that
        // ForEach needs while it calls the panel. The count of 1 shows that the message was
        // already filed.
        filedWhenShown = Texts("panel-").size();
        shown.push_back(info.Text);
    });
    SysInfo::Post(SysInfo(SIS_PS, 2, "panel-one"));
    InstallSysInfoPanel(nullptr);
    SysInfo::Post(SysInfo(SIS_PS, 2, "panel-two"));

    EXPECT_EQ(shown, (std::vector<std::string>{"panel-one"}));
    EXPECT_EQ(filedWhenShown, 1u);
    EXPECT_EQ(Texts("panel-").size(), 2u);  // without a panel the message is only filed
}

TEST(SysInfoLog, MissingDataIsReportedOncePerKindAndInstrument)
{
    Securities securities;
    std::vector<SysInfo> shown;
    InstallSysInfoPanel([&](const SysInfo& info) { shown.push_back(info); });

    EXPECT_TRUE(ReportMissingData({MDK_PreviousClose, kSzStock, "first"}));
    // The detail is not part of the key: another text for the same kind and instrument is still a
    // repeat, returns false and posts nothing. A different kind for the same instrument is
    // reported.
    EXPECT_FALSE(ReportMissingData({MDK_PreviousClose, kSzStock, "other detail"}));
    EXPECT_TRUE(ReportMissingData({MDK_LastPrice, kSzStock, "last"}));
    InstallSysInfoPanel(nullptr);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(Gbk(shown[0].Text), QString::fromUtf8("未找到昨收价:000001.SZ first"));
    EXPECT_EQ(shown[0].Level, SIL_Warning) << "a gap in the data, worked round: no fatal row";
    EXPECT_EQ(shown[0].Source, SIS_Risk);
    EXPECT_EQ(shown[0].Type, 5);
    EXPECT_EQ(shown[0].RefNo, -1);
    EXPECT_EQ(Gbk(shown[1].Text), QString::fromUtf8("未找到最新价:000001.SZ last"));
    EXPECT_EQ(shown[1].Level, SIL_Warning);
}

TEST(SysInfoLog, LongDetailIsCutToTheMessageText)
{
    Securities securities;
    const std::string detail(2000, 'x');
    std::vector<SysInfo> shown;
    InstallSysInfoPanel([&](const SysInfo& info) { shown.push_back(info); });
    EXPECT_TRUE(ReportMissingData({MDK_Volatility, kEtf, detail}));
    InstallSysInfoPanel(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    // The 2000 characters, with the leading words added, are cut to 255 and still end in a
    // terminator, so strlen is well defined.
    EXPECT_EQ(std::strlen(shown[0].Text), 255u);
    // A kind without a name gives "-" rather than a null pointer.
    EXPECT_EQ(std::string(MissingDataKindName(9)), "-");
}

TEST(SysInfoLog, RacingReportsOfOnePairPostOnce)
{
    Securities securities;
    std::atomic<int> posted{0};
    std::atomic<int> accepted{0};
    InstallSysInfoPanel([&](const SysInfo&) { ++posted; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            // Six threads try the same four pairs, 24 calls in all, of which four may win.
            // Checking for a pair and recording it must be one step, or two threads could both
            // report it. The instrument differs from those in the tests above, so their reports
            // cannot use up a pair.
            for (int kind = 0; kind < 4; ++kind)
                if (ReportMissingData({kind, kFutures, "race"}))
                    ++accepted;
        });
    for (std::thread& t : threads)
        t.join();
    InstallSysInfoPanel(nullptr);
    EXPECT_EQ(accepted.load(), 4);
    EXPECT_EQ(posted.load(), 4);
}
