// The start-of-day prompt of the main window over real per-user settings:
// which dialogs come, in which order, and what is recorded.
#include "MainWindowSupport.h"

#include "app/AppVersion.h"
#include "foundation/PackedDateTime.h"
#include "net/ApplicationOTC_Client.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include <gtest/gtest.h>

#include <QMenuBar>

using namespace MainWindowTest;

namespace {

const QString kTitle = QString::fromUtf8(kProductTitle) + " V" + kAppVersion;
const QString kResearchQuestion = "question:|您未确认账户持仓，是否进入研究模式？";
const QString kResearchNote = "information:请注意：|研究模式无法交易";

enum class Position { NotShown, Confirm, Leave, Quit };
enum class Research { NotAsked, Yes, No };

struct StartCase
{
    const char* name;
    int tradingMode;         // before the window: 0 logged in, 1 research (login's own buttons)
    QString confirmStored;   // "confirm_pos" before; null: none
    QString tipStored;       // "tip" before; null: none
    Position position;       // what the user does in the position dialog
    Research research;       // the answer to the research question
    bool tipShown;
    QString confirmAfter;    // null: unchanged
    bool rateWritten;
    bool researchTitle;
    bool quits;
};

std::ostream& operator<<(std::ostream& os, const StartCase& c)
{
    return os << c.name;
}

// The day the case table's days count from (made as the program starts):
// each case runs on it, so that a run across midnight does not compare the
// window's new day with the table's.
const int32_t kTableDay = GetToday();

class StartOfDay : public ::testing::TestWithParam<StartCase>
{
protected:
    void SetUp() override { SetToday(kTableDay); }
    void TearDown() override { SetToday(0); }
};

TEST_P(StartOfDay, DialogsAndSettings)
{
    const StartCase& c = GetParam();
    Session session(0.03141592);
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    session.App().StartMode = c.tradingMode;
    if (!c.confirmStored.isNull()) {
        ASSERT_TRUE(session.SetSetting("confirm_pos", c.confirmStored));
    }
    if (!c.tipStored.isNull()) {
        ASSERT_TRUE(session.SetSetting("tip", c.tipStored));
    }
    ASSERT_TRUE(session.SetSetting("risk_free_rate", "0.99"));

    QStringList expected;
    ScriptedDialogs dialogs;
    if (c.position != Position::NotShown) {
        expected << "exec:DialogAccountPosition";
        dialogs.Then(ExecOf("DialogAccountPosition", c.position == Position::Confirm ? "确认"
                                                     : c.position == Position::Quit  ? "退出"
                                                                                     : QString()));
    }
    if (c.position == Position::Quit) {
        expected << "question:请确认退出|若账户信息不符，请与管理员联系。";
        dialogs.Button(QMessageBox::Yes);
    }
    if (c.research != Research::NotAsked) {
        expected << kResearchQuestion;
        dialogs.Button(c.research == Research::Yes ? QMessageBox::Yes : QMessageBox::No);
    }
    if (c.researchTitle) {
        expected << kResearchNote;
        dialogs.Button(QMessageBox::Ok);
    }
    if (c.tipShown) {
        expected << "exec:DialogTip";
        dialogs.Then(ExecOf("DialogTip"));
    }

    QuitRecorder quit;
    MainWindow_OTC_KR window;
    EXPECT_EQ(Describe(dialogs.Seen()), expected);
    EXPECT_EQ(dialogs.Pending(), 0);
    const int asked = Describe(dialogs.Seen()).indexOf(kResearchQuestion);
    EXPECT_EQ(asked >= 0, c.research != Research::NotAsked);
    if (asked >= 0) {
        const Dialogs::Request& question = dialogs.Seen()[asked];
        EXPECT_EQ(question.parent, &window);
        EXPECT_EQ(question.defaultButton, QMessageBox::Yes);
    }

    EXPECT_EQ(session.Setting("confirm_pos"), c.confirmAfter.isNull() ? c.confirmStored : c.confirmAfter);
    EXPECT_EQ(session.Setting("tip"), c.tipShown ? Day(0) : c.tipStored);
    EXPECT_EQ(session.Setting("risk_free_rate"), c.rateWritten ? "0.03141592" : "0.99");
    EXPECT_EQ(window.windowTitle(), c.researchTitle ? kTitle + "  【研究模式】" : kTitle);
    // Declining research mode ends the program without a window; the caller
    // returns, no exit from inside the constructor.
    EXPECT_EQ(window.QuitRequested(), c.quits);
    EXPECT_TRUE(quit.Codes().empty());
}

const QString kNone;

INSTANTIATE_TEST_SUITE_P(
    MainWindow, StartOfDay,
    ::testing::Values(
        // A first start: positions confirmed, tips shown, both days recorded.
        StartCase{"FirstStartConfirmed", 0, kNone, kNone, Position::Confirm, Research::NotAsked, true, Day(0), true,
                  false, false},
        StartCase{"ConfirmedTodayTipsOlder", 0, Day(0), Day(-1), Position::NotShown, Research::NotAsked, true, kNone,
                  true, false, false},
        StartCase{"ConfirmedForALaterDay", 0, Day(3), Day(0), Position::NotShown, Research::NotAsked, false, kNone,
                  true, false, false},
        StartCase{"YesterdaysConfirmationAsksAgain", 0, Day(-1), Day(0), Position::Confirm, Research::NotAsked, false,
                  Day(0), true, false, false},
        // Research mode is not a confirmation: the day stays unrecorded, so
        // the next start asks again; no rate, no tips.
        StartCase{"LeftWithoutConfirmingResearchYes", 0, Day(-2), Day(-1), Position::Leave, Research::Yes, false,
                  kNone, false, true, false},
        StartCase{"ResearchDeclinedEndsTheProgram", 0, kNone, kNone, Position::Leave, Research::No, false, kNone,
                  false, false, true},
        // "退出" in the position dialog ends the program the same orderly way.
        StartCase{"QuitInThePositionDialog", 0, Day(-1), kNone, Position::Quit, Research::NotAsked, false, kNone,
                  false, false, true},
        // Research mode chosen at the login: no position dialog, the note.
        StartCase{"ResearchFromTheLogin", 1, kNone, kNone, Position::NotShown, Research::NotAsked, false, kNone,
                  false, true, false}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Mode value 1: no prompt at all (not even the title) and only four menus.
TEST(MainWindowModes, ModeOneSkipsThePromptAndShowsFourMenus)
{
    Session session;
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    session.App().ModeValue = 1;
    ScriptedDialogs dialogs;  // any dialog fails the test
    MainWindow_OTC_KR window;
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(window.windowTitle(), QString());
    EXPECT_EQ(session.Setting("confirm_pos"), QString());
    EXPECT_EQ(session.Setting("risk_free_rate"), QString());

    QStringList visible;
    QStringList all;
    for (QAction* action : window.menuBar()->actions()) {
        all << action->text();
        if (action->isVisible())
            visible << action->text();
    }
    EXPECT_EQ(visible, QStringList({"系统", "证券信息", "账户与资金", "与我们联系"}));
    EXPECT_EQ(all.size(), 11);
    // The quick-operation dock is there all the same: the hidden functions
    // stay reachable through it.
    EXPECT_TRUE(window.IsQuickDockShown());
}

// 重新登录 as a user of another mode shows that user's menus: the demo
// desk after a registered user gets every menu back, and a registered user
// after the desk keeps only his four.
TEST(MainWindowModes, ALoginAsAnotherUserShowsHisMenus)
{
    Session session;
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    ASSERT_TRUE(session.SkipStartOfDay());
    session.App().ModeValue = 1;
    MainWindow_OTC_KR window;
    const auto visibleMenus = [&window] {
        int visible = 0;
        for (QAction* action : window.menuBar()->actions())
            visible += action->isVisible() ? 1 : 0;
        return visible;
    };
    ASSERT_EQ(visibleMenus(), 4);
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ScriptedDialogs dialogs;
        // The login dialog: a successful login of a user of this mode.
        dialogs.Then([&session, mode](const Dialogs::Request&) {
            session.App().ModeValue = mode;
            session.App().StartMode = 0;
            return Dialogs::Answer();
        });
        window.on_action_relogin();
        EXPECT_EQ(visibleMenus(), mode == 1 ? 4 : 11);
    }
}

TEST(MainWindowModes, ModeZeroShowsElevenMenus)
{
    Session session;
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    ASSERT_TRUE(session.SkipStartOfDay());
    MainWindow_OTC_KR window;
    QStringList visible;
    for (QAction* action : window.menuBar()->actions())
        if (action->isVisible())
            visible << action->text();
    EXPECT_EQ(visible, QStringList({"系统", "证券信息", "基金管理", "衍生品研究", "交易所交易", "场外交易", "估值参数",
                                    "风险管理", "账户与资金", "清算与统计", "与我们联系"}));
}

} // namespace
