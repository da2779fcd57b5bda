/*
 * Drives the system-message panel from a posted SysInfo to its table rows and the speech queue,
 * with a recording stub as the voice. A post is filed in the history on the posting thread. From
 * the GUI thread the open panel lists it before Post returns; from another thread the row appears
 * only once the GUI thread runs its event loop. The history, the current panel instance and the
 * text counter are process-wide and outlive a case. Messages posted before a panel is built
 * exercise its first fill, later ones its live insert.
 */
#include "ui/shell/PanelSysInfo.h"

#include "foundation/LocalCodec.h"
#include "foundation/SpeechVoice.h"
#include "stores/SpeakManager.h"
#include "stores/SysInfoLog.h"
#include "support/LayoutFit.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGuardMs = 10000;  // a hang guard, never a speed check

// Records what the speech thread is asked to say.
class RecordingVoice : public SpeechVoice
{
public:
    // Called from the speech thread while the test thread reads the results, so each access to the
    // recorded members takes the mutex.
    void SetVolumeAndRate(unsigned v, long r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        volume = static_cast<int>(v);
        rate = static_cast<int>(r);
    }
    void Speak(const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Builds a std::string from the pointer, so the record stays valid whatever the caller
        // does with its buffer afterwards.
        spoken.emplace_back(text);
        changed.notify_all();
    }
    // Blocks until at least count texts have been recorded since the fixture was built, not since
    // the last call. Returns false when the guard time runs out, so callers assert on it before
    // they read the results.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return spoken.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can compare it while the speech thread goes on
    // appending.
    std::vector<std::string> Spoken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return spoken;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> spoken;
    // Neither start value is one a test expects (100 and 0), so a voice that was never set up
    // fails the comparison instead of passing by chance.
    int volume = -1;
    int rate = -99;
};

// The history is process-wide and only grows, so every message of a case
// carries a text of its own and the cases look rows up by that text.
int g_unique = 0;

// Joins tag, process id and a running number, as in "before-4711-1". The counter is a plain int,
// so calls must not overlap: a case that calls this on a second thread joins that thread before
// the next call.
QString Unique(const char* tag)
{
    return QString("%1-%2-%3").arg(tag).arg(QCoreApplication::applicationPid()).arg(++g_unique);
}

// The type argument is the message's category. The date counts only together with a time of day;
// with the default of -1 the message keeps the time its constructor gave it.
SysInfo Message(const QString& text, int level = SIL_Information, int type = 5, int32_t date = 20240315,
                int32_t msOfDay = -1)
{
    SysInfo info(SIS_PS, static_cast<uint8_t>(type), ToLocal8(text).constData());
    info.Level = level;
    // Zero is midnight and a valid time, so only negative values mean "not given".
    if (msOfDay >= 0)
        info.Time.Set(date, msOfDay);
    return info;
}

// Searches column 6, the message text, from the top and returns the first match or -1. Row 0
// therefore means "listed on top", and a result below 0 means "not listed".
int RowOf(const QTableWidget* table, const QString& text)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 6) && table->item(r, 6)->text() == text)
            return r;
    }
    return -1;
}

// RowOf stops at the first match and cannot reveal a duplicate row; cases about double delivery
// count the matches instead.
int CountOf(const QTableWidget* table, const QString& text)
{
    int n = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        n += table->item(r, 6) && table->item(r, 6)->text() == text ? 1 : 0;
    return n;
}

// Runs the event loop of the calling thread until the condition holds. The condition is tested
// before the first pump, so one that is already true processes no events.
bool PumpUntil(const std::function<bool()>& cond)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        // After the guard time the condition gets one last look, so a result that arrived during
        // the final pump still counts.
        if (timer.elapsed() > kGuardMs)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class SysInfoViewer : public ::testing::Test
{
protected:
    // Must stay declared before speech: members are destroyed in reverse order, so the voice
    // outlives the manager whose callback returns a reference to it.
    RecordingVoice voice;
    SpeakManager speech{[this]() -> SpeechVoice& { return voice; }};
};

} // namespace

TEST_F(SysInfoViewer, BuildsTheTableAndFiltersAndBecomesTheViewer)
{
    PanelSysInfo panel(nullptr, speech);
    // Building a panel is enough to make it the current viewer; no separate registration call is
    // needed.
    EXPECT_EQ(PanelSysInfo::Instance(), &panel);
    EXPECT_EQ(panel.windowTitle(), "信息");
    EXPECT_EQ(panel.size(), QSize(600, 300));
    EXPECT_FALSE(panel.IsSpeechEnabled());

    QTableWidget* table = panel.Table();
    const QStringList titles = {"编号", "服务器", "类型", "时间", "分类", "级别", "信息"};
    const int widths[] = {60, 60, 60, 80, 40, 90, 500};
    ASSERT_EQ(table->columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c) {
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), titles[c]) << c;
        // The widths set are the least: a column grows to fit its texts.
        if (c != 1 && c != 2) {
            EXPECT_GE(table->columnWidth(c), widths[c]) << c;
        }
        // Columns 1 and 2 are hidden, but they still exist and are filled, so the column indexes
        // used throughout these cases count them.
        EXPECT_EQ(table->isColumnHidden(c), c == 1 || c == 2) << c;
    }
    QStringList levels, types;
    for (int i = 0; i < panel.LevelFilter()->count(); ++i)
        levels << panel.LevelFilter()->itemText(i);
    for (int i = 0; i < panel.TypeFilter()->count(); ++i)
        types << panel.TypeFilter()->itemText(i);
    EXPECT_EQ(levels, QStringList({"ALL", "INFORMATION", "WARNING", "ERROR", "FATAL", "NOTHING"}));
    EXPECT_EQ(types, QStringList({"NULL", "PRICE", "ORDER", "TRADE", "SYSTEM", "STRATEGY"}));
    EXPECT_EQ(panel.RefreshButton()->text(), "刷新");

    // The speech queue runs at full volume and the normal rate.
    EXPECT_TRUE(speech.IsRunning());
    speech.Speak("x");
    // Waiting for a spoken text comes first because volume and rate are set from the speech
    // thread; reading them earlier would race with the setup.
    ASSERT_TRUE(voice.WaitFor(1));
    // The fields are read directly here, so the test takes the voice's own mutex. Being the last
    // local, the lock is released before the panel and the fixture go away.
    std::lock_guard<std::mutex> lock(voice.mutex);
    EXPECT_EQ(voice.volume, 100);
    EXPECT_EQ(voice.rate, 0);
}

TEST_F(SysInfoViewer, ListsEarlierMessagesAtBuildAndNewOnesOnTopWithEveryColumn)
{
    const QString before = Unique("before");
    // 09:30:05.250 as milliseconds of the day: 34205 * 1000 + 250 = 34205250. The time column
    // shows "09:30:05", with the milliseconds dropped.
    SysInfo early = Message(before, SIL_Information, 5, 20240315, (9 * 3600 + 30 * 60 + 5) * 1000 + 250);
    early.Source = SIS_GW;
    early.RefNo = 42;
    SysInfo::Post(early);

    PanelSysInfo panel(nullptr, speech);
    QTableWidget* table = panel.Table();
    const int row = RowOf(table, before);
    ASSERT_GE(row, 0);
    // In column order: sequence number, source name, reference number, time, category, level,
    // text. The second and third are the hidden columns.
    const QStringList expected = {QString::number(early.Sequence), "GW", "42", "09:30:05", "系统", "INFORMATION",
                                  before};
    for (int c = 0; c < expected.size(); ++c)
        EXPECT_EQ(table->item(row, c)->text(), expected[c]) << c;
    EXPECT_EQ(table->item(row, 6)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));

    // Posted on the GUI thread: listed at once, on top, without an event loop.
    const QString after = Unique("after");
    SysInfo late = Message(after, SIL_Warning, 4);
    // A source without a name is shown as "-". The reference number is not set here, so column 2
    // shows its default of -1.
    late.Source = 9;
    SysInfo::Post(late);
    EXPECT_EQ(RowOf(table, after), 0);
    EXPECT_EQ(table->item(0, 1)->text(), "-");
    EXPECT_EQ(table->item(0, 2)->text(), "-1");
    EXPECT_EQ(table->item(0, 4)->text(), "风控");
    EXPECT_EQ(table->item(0, 5)->text(), "WARNING");
}

TEST_F(SysInfoViewer, ColumnsFitTheirTextsAsMessagesCome)
{
    // "INFORMATION" is wider than the 90 pixels the level column starts with.
    SysInfo::Post(Message(Unique("listed at build"), SIL_Information, 5, 20240315, 9 * 3600 * 1000));
    // The first check covers widths after the initial fill, the second after a live insert, since
    // a column has to grow in both situations. An empty list means that no column was reported.
    PanelSysInfo panel(nullptr, speech);
    EXPECT_EQ(ColumnsCutShort(panel.Table()), QStringList());
    SysInfo::Post(Message(Unique("a later message whose text runs well past the five hundred pixels that the "
                                 "text column starts with, as a long error line of the desk does"),
                          SIL_Information, 5, 20240315, 10 * 3600 * 1000));
    EXPECT_EQ(ColumnsCutShort(panel.Table()), QStringList());
}

TEST_F(SysInfoViewer, LevelFilterAdmitsItsLevelAndAbove)
{
    // Filled in level order, so texts[level] is the message of that level.
    QStringList texts;
    for (int level = 0; level <= 6; ++level) {
        texts << Unique("level");
        SysInfo::Post(Message(texts.back(), level));
    }
    PanelSysInfo panel(nullptr, speech);
    const struct
    {
        const char* entry;
        // The lowest level the entry lets through. WARNING has 3, so levels 3 to 6 are listed and
        // 0 to 2 are not. Level 1 has no entry of its own, and level 6 passes even NOTHING.
        int lowest;
    } cases[] = {{"ALL", 0}, {"INFORMATION", 2}, {"WARNING", 3}, {"ERROR", 4}, {"FATAL", 5}, {"NOTHING", 6}};
    for (const auto& c : cases) {
        panel.LevelFilter()->setCurrentText(c.entry);
        // setCurrentText ignores a text that a non-editable box does not contain; without this
        // check a misspelt entry would test the previous filter again.
        ASSERT_EQ(panel.LevelFilter()->currentText(), c.entry);
        for (int level = 0; level <= 6; ++level)
            EXPECT_EQ(RowOf(panel.Table(), texts[level]) >= 0, level >= c.lowest)
                << "filter " << c.entry << ", level " << level;
    }
}

TEST_F(SysInfoViewer, CategoryFilterAdmitsItsOneCategory)
{
    QStringList texts;
    for (int type = 0; type <= 9; ++type) {
        texts << Unique("type");
        SysInfo::Post(Message(texts.back(), SIL_Information, type));
    }
    PanelSysInfo panel(nullptr, speech);
    const struct
    {
        const char* entry;
        // NULL comes last so that the loop also shows the rows coming back after a narrower
        // filter. Categories such as 4 have no entry and are listed only under NULL.
        int category;  // -1: every one
    } cases[] = {{"PRICE", 1}, {"ORDER", 2}, {"TRADE", 3}, {"SYSTEM", 5}, {"STRATEGY", 6}, {"NULL", -1}};
    for (const auto& c : cases) {
        panel.TypeFilter()->setCurrentText(c.entry);
        for (int type = 0; type <= 9; ++type)
            EXPECT_EQ(RowOf(panel.Table(), texts[type]) >= 0, c.category < 0 || type == c.category)
                << "filter " << c.entry << ", category " << type;
    }
    // Both filters at once.
    panel.TypeFilter()->setCurrentText("SYSTEM");
    panel.LevelFilter()->setCurrentText("WARNING");
    // This message passes the category filter but its level is below WARNING, so one matching
    // filter is not enough.
    EXPECT_LT(RowOf(panel.Table(), texts[5]), 0);
    const QString warning = Unique("system-warning");
    SysInfo::Post(Message(warning, SIL_Warning, 5));
    const QString riskWarning = Unique("risk-warning");
    SysInfo::Post(Message(riskWarning, SIL_Warning, 4));
    // The risk warning was posted later but is rejected for its category, so it takes no row and
    // the system warning stays on top.
    EXPECT_EQ(RowOf(panel.Table(), warning), 0);
    EXPECT_LT(RowOf(panel.Table(), riskWarning), 0);
}

TEST_F(SysInfoViewer, RefreshListsEverythingAndKeepsTheFilters)
{
    // A trace of category 1 fails both filters set below, so its return after the refresh shows
    // that neither was applied.
    const QString trace = Unique("trace");
    SysInfo::Post(Message(trace, SIL_Trace, 1));
    PanelSysInfo panel(nullptr, speech);
    panel.LevelFilter()->setCurrentText("ERROR");
    panel.TypeFilter()->setCurrentText("SYSTEM");
    EXPECT_LT(RowOf(panel.Table(), trace), 0);

    panel.RefreshButton()->click();
    EXPECT_GE(RowOf(panel.Table(), trace), 0);
    // One row per message in the history. The boxes still show ERROR and SYSTEM, so after a
    // refresh the table holds more than they would admit.
    EXPECT_EQ(panel.Table()->rowCount(), static_cast<int>(SysInfoLog::Count()));
    EXPECT_EQ(panel.LevelFilter()->currentText(), "ERROR");
    EXPECT_EQ(panel.TypeFilter()->currentText(), "SYSTEM");

    // Later messages are filtered again.
    const QString hidden = Unique("hidden");
    // The category matches SYSTEM, so it is the level alone that keeps this message out.
    SysInfo::Post(Message(hidden, SIL_Trace, 5));
    EXPECT_LT(RowOf(panel.Table(), hidden), 0);
}

TEST_F(SysInfoViewer, RowsAreColouredByLevel)
{
    PanelSysInfo panel(nullptr, speech);
    // An invalid colour: the background is left alone.
    const QColor plain;
    // Indexed by level: 3 is yellow, 4 and 5 are red, and the rest, 6 included, stay uncoloured.
    const QColor colours[] = {plain, plain, plain, Qt::yellow, Qt::red, Qt::red, plain};
    for (int level = 0; level <= 6; ++level) {
        const QString text = Unique("colour");
        SysInfo::Post(Message(text, level));
        // The checks below read row 0 directly, so the case stops here if the new message is not
        // there.
        ASSERT_EQ(RowOf(panel.Table(), text), 0);
        for (int c = 0; c < panel.Table()->columnCount(); ++c)
        {
            const QBrush brush = panel.Table()->item(0, c)->background();
            if (colours[level].isValid())
                EXPECT_EQ(brush.color(), colours[level]) << "level " << level << ", column " << c;
            else
                EXPECT_EQ(brush.style(), Qt::NoBrush) << "level " << level << ", column " << c;
        }
        EXPECT_EQ(panel.Table()->item(0, 5)->text(), PanelSysInfo::LevelName(level));
    }
    // Levels outside 0 to 6 get a placeholder on either side of the range instead of indexing past
    // the names.
    EXPECT_EQ(PanelSysInfo::LevelName(7), "-");
    EXPECT_EQ(PanelSysInfo::LevelName(-1), "-");
}

TEST_F(SysInfoViewer, OrdersByTimeOfDayAloneWithLaterPostsOfTheSameTimeOnTop)
{
    // Evening before midnight, then just after it; two of the same millisecond.
    const QString evening = Unique("23:59");
    const QString morning = Unique("00:01");
    const QString first = Unique("same-first");
    const QString second = Unique("same-second");
    // Posted first and dated a day earlier, yet expected on top: 86340000 ms is the latest time of
    // day here, while 00:01 is only 60000. From top to bottom the order is evening, second, first,
    // morning; plain newest-first would put evening last.
    SysInfo::Post(Message(evening, SIL_Information, 5, 20240314, (23 * 3600 + 59 * 60) * 1000));
    SysInfo::Post(Message(morning, SIL_Information, 5, 20240315, 60 * 1000));
    SysInfo::Post(Message(first, SIL_Information, 5, 20240315, 12 * 3600 * 1000));
    SysInfo::Post(Message(second, SIL_Information, 5, 20240315, 12 * 3600 * 1000));

    PanelSysInfo panel(nullptr, speech);
    // Pass 0 checks the order of the first fill. The filter change at its end rebuilds the table,
    // and pass 1 checks that result.
    for (int pass = 0; pass < 2; ++pass) {
        const QTableWidget* table = panel.Table();
        EXPECT_LT(RowOf(table, evening), RowOf(table, second)) << "pass " << pass;
        EXPECT_LT(RowOf(table, second), RowOf(table, first)) << "pass " << pass;
        EXPECT_LT(RowOf(table, first), RowOf(table, morning)) << "pass " << pass;
        // The filters rebuild the table in the same order.
        panel.LevelFilter()->setCurrentText("INFORMATION");
    }
}

TEST_F(SysInfoViewer, PostFromAnotherThreadFilesThereAndListsOnTheGuiThread)
{
    PanelSysInfo panel(nullptr, speech);
    std::atomic<bool> slotOnGui{false};
    std::atomic<int> slotCalls{0};
    // With the panel as context object, Qt queues the call to the panel's thread when the signal
    // is emitted elsewhere. The flags are atomic so that a call on the wrong thread would be
    // recorded without a data race.
    QObject::connect(&panel, &PanelSysInfo::SigUpdateSysInfo, &panel, [&](SysInfo) {
        slotOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++slotCalls;
    });

    const QString text = Unique("thread");
    const size_t before = SysInfoLog::Count();
    size_t countAfterPost = 0;
    std::thread poster([&] {
        SysInfo::Post(Message(text, SIL_Error, 2));
        // Read on the posting thread right after Post returns, which shows that filing does not
        // wait for the GUI thread. The join makes the plain variable readable afterwards.
        countAfterPost = SysInfoLog::Count();
    });
    poster.join();

    // Filed on the poster's thread; the table is only touched on the GUI thread.
    EXPECT_EQ(countAfterPost, before + 1);
    // Joining runs no event loop, so the delivery is still queued and neither the table nor the
    // slot has seen it.
    EXPECT_LT(RowOf(panel.Table(), text), 0);
    EXPECT_EQ(slotCalls.load(), 0);
    ASSERT_TRUE(PumpUntil([&] { return RowOf(panel.Table(), text) == 0; }));
    EXPECT_TRUE(slotOnGui.load());
    EXPECT_EQ(panel.Table()->item(0, 5)->text(), "ERROR");
    EXPECT_EQ(CountOf(panel.Table(), text), 1);
}

TEST_F(SysInfoViewer, ARefillBeforeAQueuedDeliveryListsTheMessageOnce)
{
    PanelSysInfo panel(nullptr, speech);
    panel.SetSpeechEnabled(true);
    const QString text = Unique("in-flight");
    std::thread poster([&] { SysInfo::Post(Message(text, SIL_Warning, 5)); });
    poster.join();

    // The refresh sees the message in the history while its delivery waits.
    panel.RefreshButton()->click();
    EXPECT_EQ(CountOf(panel.Table(), text), 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(CountOf(panel.Table(), text), 1);
    // It is still read aloud once.
    ASSERT_TRUE(voice.WaitFor(1));
    // The text is plain ASCII, so its UTF-8 form equals the local 8-bit form the voice receives.
    EXPECT_EQ(voice.Spoken(), std::vector<std::string>({text.toStdString()}));

    // A later message of the same text is a message of its own.
    SysInfo::Post(Message(text, SIL_Warning, 5));
    // Rows are not matched by text: the same words posted again give a second row.
    EXPECT_EQ(CountOf(panel.Table(), text), 2);
}

TEST_F(SysInfoViewer, ManyThreadsPostingWhileTheGuiRefillsListEachMessageOnce)
{
    PanelSysInfo panel(nullptr, speech);
    const int threads = 4, perThread = 50;
    const QString tag = Unique("burst");
    std::atomic<int> done{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        // The loop variable t is captured by value because it changes while the threads run; the
        // rest is captured by reference and stays alive until the joins below.
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                SysInfo::Post(Message(QString("%1-%2-%3").arg(tag).arg(t).arg(i)));
            ++done;
        });
    }
    // Refreshes and queued deliveries interleave with the posts for as long as any poster is
    // running, so many messages are candidates for both ways into the table.
    while (done.load() < threads) {
        panel.RefreshButton()->click();
        QCoreApplication::processEvents();
    }
    for (std::thread& p : posters)
        p.join();
    ASSERT_TRUE(PumpUntil([&] {
        int n = 0;
        for (int r = 0; r < panel.Table()->rowCount(); ++r)
            n += panel.Table()->item(r, 6)->text().startsWith(tag) ? 1 : 0;
        // Waits for at least 200 rows rather than exactly 200, so a duplicate cannot hang the
        // wait; the exact count per message is checked below.
        return n >= threads * perThread;
    }));
    // Lets remaining deliveries run first, so that a late duplicate shows up in the counts.
    QCoreApplication::processEvents();
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(CountOf(panel.Table(), QString("%1-%2-%3").arg(tag).arg(t).arg(i)), 1) << t << "/" << i;
    }
}

TEST_F(SysInfoViewer, SpeechReadsEveryMessageAloudEvenWhenFilteredOut)
{
    PanelSysInfo panel(nullptr, speech);
    panel.LevelFilter()->setCurrentText("FATAL");
    const QString hidden = Unique("spoken-hidden");
    SysInfo::Post(Message(hidden, SIL_Trace));
    EXPECT_LT(RowOf(panel.Table(), hidden), 0);
    // Switch off: nothing is queued.
    EXPECT_EQ(speech.Queued(), 0u);

    panel.SetSpeechEnabled(true);
    const QString chinese = Unique("行情中断");
    SysInfo::Post(Message(chinese, SIL_Trace));
    ASSERT_TRUE(voice.WaitFor(1));
    // The 8-bit text is what the voice gets.
    EXPECT_EQ(voice.Spoken(), std::vector<std::string>({ToLocal8(chinese).toStdString()}));
}

TEST_F(SysInfoViewer, PostsAfterTheViewerIsGoneReachNothing)
{
    const QString text = Unique("orphan");
    {
        PanelSysInfo panel(nullptr, speech);
        panel.SetSpeechEnabled(true);
        // The join guarantees that the delivery is queued, and no events run before the block
        // ends, so the panel is destroyed with it pending.
        std::thread poster([&] { SysInfo::Post(Message(Unique("queued-at-close"))); });
        poster.join();
        // The queued delivery dies with the viewer.
    }
    EXPECT_EQ(PanelSysInfo::Instance(), nullptr);
    const size_t before = SysInfoLog::Count();
    std::thread poster([&] { SysInfo::Post(Message(text)); });
    poster.join();
    SysInfo::Post(Message(text));
    QCoreApplication::processEvents();
    // Both posts, one from each thread, are filed although no viewer exists; the history does not
    // depend on a panel.
    EXPECT_EQ(SysInfoLog::Count(), before + 2);
    EXPECT_TRUE(voice.Spoken().empty());

    // A second viewer replaces the first; the first going away leaves it in place.
    auto first = std::make_unique<PanelSysInfo>(nullptr, speech);
    PanelSysInfo second(nullptr, speech);
    first.reset();
    EXPECT_EQ(PanelSysInfo::Instance(), &second);
    const QString fresh = Unique("second-viewer");
    SysInfo::Post(Message(fresh));
    EXPECT_EQ(RowOf(second.Table(), fresh), 0);
}

// At a change of user the messages of the user before leave with his
// windows: a 系统日志 the next user opens lists none of them, and a gap said
// to the user before is said again to the next one.
TEST_F(SysInfoViewer, TheMessagesOfTheUserBeforeLeaveWithHisWindows)
{
    const QString before = Unique("risk row of the user before");
    SysInfo::Post(Message(before, SIL_Information, 4));
    MissingDataNotice gap;
    gap.Kind = MDK_PreviousClose;
    gap.Instrument = 987654321;
    gap.Detail = "user before";
    // Sets the baseline: this notice is accepted once before the change of user, and the same one
    // must be accepted again afterwards.
    ASSERT_TRUE(ReportMissingData(gap));

    // No panel is open at this point, so the history has to be emptied without a viewer's help.
    CloseUserWindows();
    EXPECT_EQ(SysInfoLog::Count(), 0u);
    PanelSysInfo panel(nullptr, speech);
    EXPECT_EQ(panel.Table()->rowCount(), 0);
    EXPECT_TRUE(ReportMissingData(gap)) << "said again to the next user";
    const QString after = Unique("the next user's own row");
    SysInfo::Post(Message(after, SIL_Information, 4));
    EXPECT_EQ(RowOf(panel.Table(), after), 0);
    EXPECT_EQ(RowOf(panel.Table(), before), -1);
}
