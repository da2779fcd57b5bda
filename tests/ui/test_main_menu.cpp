// The main window's menu bar: its menus in order, and every action with its
// shortcut and what choosing it does (a panel of the registry by the action's
// text, a dialog, a hook of a later subsystem, the quick dock ...).
#include "MainWindowSupport.h"

#include "net/ApplicationOTC_Client.h"
#include "support/TestLog.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QtTest/QTest>
#include <QMenu>
#include <QMenuBar>

using namespace MainWindowTest;

namespace {

// The stand-in windows a test's factories make, freed with the test.
struct MadeWindows
{
    // A QPointer turns null when its window is deleted elsewhere, for example by a parent, so the
    // destructor does not delete it twice.
    std::vector<QPointer<QWidget>> list;
    // The caller gets a plain pointer, while the list keeps track of the window until the end of
    // the test.
    QWidget* Make()
    {
        list.push_back(new QWidget);
        return list.back().data();
    }
    ~MadeWindows()
    {
        for (const QPointer<QWidget>& window : list)
            delete window.data();
    }
};

// One menu entry with all that choosing it may cause. The effects are compared as a complete list,
// so an effect that is not named here fails the test too.
struct MenuCase
{
    const char* path;      // menu titles and the entry's text, "/"-separated
    const char* shortcut;  // "" for none
    // What choosing it gives, in order: "panel:<id>" (made by the registry),
    // "trade" (the trading window made), "exec:<class>", "<icon>:<title>|<text>",
    // "log:<window>" (no hook installed), "quick:hidden", "quick:rebuilt", "link:up".
    QStringList effects;
    bool hidden = false;
};

// Lets gtest print a failing case by its menu path instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const MenuCase& c)
{
    return os << c.path;
}

// Panel(120) gives "panel:120", the text that the factory for that id records.
QStringList Panel(int id)
{
    return {QString("panel:%1").arg(id)};
}

// For entries that need the trading window: it is made before the panel, so Trade(105) gives
// "trade" and then "panel:105".
QStringList Trade(int id)
{
    return {"trade", QString("panel:%1").arg(id)};
}

// Kept as a constant because the test also compares against it, to answer this one question with
// No. It stands before kCases, which copies it during initialisation.
const QString kClose = "question:退出Velk|确认退出Velk系统";

// An empty effect list means that choosing the entry must cause nothing observable, as for 快速开盘
// and 快速收盘. 快速开盘 is also the one hidden entry; it is triggered all the same.
const MenuCase kCases[] = {
    {"系统/窗口风格", "", {"exec:PanelSetStyle"}},
    {"系统/快捷操作", "F1", {"quick:hidden"}},
    {"系统/自定义快捷操作", "", {"exec:DialogCustomQuick"}},
    {"系统/切换用途", "", {"exec:DialogRoleSelect", "quick:rebuilt"}},
    {"系统/用户信息", "", {"log:DialogMyInfo"}},
    {"系统/重新登录", "", {"exec:PanelLogin"}},
    {"系统/用户注册", "", {"exec:PanelUserRegister"}},
    {"系统/数据初始化查看", "", {"log:DialogOpenDisk"}},
    {"系统/快速开盘", "", {}, true},
    {"系统/检查数据库连接", "", {"information:提示：|数据库连接正常"}},
    {"系统/重新连接服务器", "", {"link:up"}},
    {"系统/退出", "", {kClose}},
    {"证券信息/证券信息", "", Panel(120)},
    {"证券信息/指数权重", "", Panel(98)},
    {"证券信息/日行情", "", Panel(56)},
    {"证券信息/交易日历", "", Panel(12)},
    {"基金管理/产品信息", "", Panel(99)},
    {"基金管理/申购赎回", "", Panel(100)},
    {"衍生品研究/结构与参数", "", Panel(123)},
    {"衍生品研究/雪球定价", "F4", Panel(84)},
    {"衍生品研究/组合定价", "", Panel(32)},
    {"衍生品研究/二维码", "", {"log:PanelQRCode"}},
    {"衍生品研究/雪球指数", "", Panel(81)},
    {"衍生品研究/学习交流", "", Panel(82)},
    {"交易所交易/复制对冲/复制对冲", "F3", Trade(105)},
    {"交易所交易/复制对冲/复制评价", "", Panel(114)},
    {"交易所交易/组合交易", "", Trade(101)},
    {"交易所交易/分时交易", "", Trade(102)},
    {"交易所交易/算法交易", "", Trade(103)},
    {"交易所交易/综合交易", "F2", {"trade"}},
    {"交易所交易/手工补成交", "", Panel(106)},
    {"交易所交易/保证金", "", Panel(121)},
    {"交易所交易/手续费", "", Panel(122)},
    {"交易所交易/持仓与资金", "", {"exec:DialogAccountPosition"}},
    {"交易所交易/模拟交易所", "F6", Panel(109)},
    {"场外交易/交易对手", "", Panel(76)},
    {"场外交易/交易录入", "", Panel(133)},
    {"场外交易/场外交易列表", "", Panel(86)},
    {"场外交易/开平记录", "", Panel(132)},
    {"场外交易/草稿箱", "", Panel(139)},
    {"场外交易/监管报送", "", Panel(128)},
    {"场外交易/资产估值一览表", "", Panel(134)},
    {"场外交易/询价与回应报价", "", Panel(85)},
    {"估值参数/参数分析/波动率", "", Panel(29)},
    {"估值参数/参数分析/分红率", "", Panel(80)},
    {"估值参数/参数分析/利率", "", Panel(79)},
    {"估值参数/参数分析/资产相关性", "", Panel(18)},
    {"估值参数/数据集市/场外估值数据", "", Panel(124)},
    {"估值参数/数据集市/估值数据配置", "", {"log:DialogDataConfig"}},
    {"估值参数/场内期权波动率", "", Panel(30)},
    {"估值参数/股指期货基差分析", "", Panel(127)},
    {"估值参数/香草理论估值", "", Panel(135)},
    {"风险管理/风险监控", "", Trade(107)},
    {"风险管理/实时风险监控", "", Panel(50)},
    {"风险管理/风控报告", "", Panel(115)},
    {"账户与资金/簿记账户", "", Panel(14)},
    {"清算与统计/成交统计", "", Panel(108)},
    {"清算与统计/柜台比对", "", Panel(110)},
    {"清算与统计/清算/每日清算", "F5", Panel(73)},
    {"清算与统计/快速收盘", "", {}},
    {"清算与统计/净值对比", "", Panel(113)},
    {"清算与统计/损益归因", "", Panel(112)},
    {"与我们联系/关于...", "", {"exec:DialogAbout"}},
    // Without its picture the contact dialog opens on its texts, no box.
    {"与我们联系/我们...", "", {"exec:DialogContact"}},
    {"与我们联系/建议与意见", "", Panel(137)},
};

// Every window the registry makes is recorded; the trading window too.
class MenuAction : public ::testing::TestWithParam<MenuCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.ok()) << session.error().toStdString();
        ASSERT_TRUE(session.SkipStartOfDay());
        ResetPanelRegistryForTests();
        // Replaces the factory of every panel id, so choosing an entry makes a plain widget and
        // notes the id. The id is captured by value, since the loop variable is gone when the
        // factory runs.
        for (int id = 0; id < PanelIdCount; ++id)
            RegisterPanelFactory(id, [this, id] {
                made << QString("panel:%1").arg(id);
                windows.push_back(new QWidget);
                return windows.back().data();
            });
        SetTradeWindowFactory([this] {
            made << "trade";
            windows.push_back(new QWidget);
            return windows.back().data();
        });
    }
    void TearDown() override
    {
        // The factories hold a pointer to this fixture, so they must leave the registry before the
        // fixture is destroyed.
        ResetPanelRegistryForTests();
        for (const QPointer<QWidget>& opened : windows)
            delete opened.data();
        // The trading start makes the program's application object.
        ApplicationOTC_Client::ReleaseInstance();
    }

    // Declared first and so destroyed last, after the recorder and the lists below.
    Session session;
    QuitRecorder quit;
    QStringList made;
    std::vector<QPointer<QWidget>> windows;
};

TEST_P(MenuAction, TextShortcutAndEffect)
{
    const MenuCase& c = GetParam();
    // Built after SetUp has installed the factories, and destroyed at the end of the test body,
    // before TearDown deletes the windows that were opened.
    MainWindow_OTC_KR window;
    window.show();
    QAction* action = FindMenuAction(window, QString::fromUtf8(c.path));
    ASSERT_NE(action, nullptr);
    // The last part of the path is the entry's own text: "交易所交易/复制对冲/复制对冲" gives "复制对冲".
    EXPECT_EQ(action->text(), QString::fromUtf8(c.path).section('/', -1));
    // An empty string makes an empty key sequence, which equals the shortcut of an action that has
    // none.
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut)));
    EXPECT_EQ(action->isVisible(), !c.hidden);

    // The expected dialogs are answered: execs rejected, the close question No.
    ScriptedDialogs dialogs;
    // The answers must be queued before the action runs, because a modal dialog blocks inside
    // trigger(). "exec:DialogAbout" queues an answer for DialogAbout. kClose is tested before the
    // '|' check, since it contains one and would otherwise be answered with Ok. Effects such as
    // "panel:120" or "log:PanelQRCode" match no branch and queue nothing.
    for (const QString& effect : c.effects) {
        if (effect.startsWith("exec:"))
            dialogs.Then(ExecOf(effect.mid(5)));
        else if (effect == kClose)
            dialogs.Button(QMessageBox::No);
        else if (effect.contains('|'))
            dialogs.Button(QMessageBox::Ok);
    }
    // Turns null if the action deletes the current quick panel, which is how a rebuilt panel is
    // noticed further down.
    QPointer<QWidget> quickBefore = window.QuickPanel();
    // Remembered so that a link which was already up is not counted as an effect of the action.
    const bool linkBefore = session.App().IsConnected();
    const int mark = TestLog::Mark();

    action->trigger();

    // The observed effects are gathered in a fixed order: dialogs, windows made, log lines, quick
    // dock, link. The lists in kCases have to follow that order, not the order in time.
    QStringList observed = Describe(dialogs.Seen());
    observed << made;
    for (const QString& line : TestLog::MessagesSince(mark)) {
        // Compiled once for the whole run. "The window PanelQRCode is not available." yields
        // "log:PanelQRCode".
        static const QRegularExpression notAvailable("^The window (\\w+) is not available\\.$");
        const QRegularExpressionMatch match = notAvailable.match(line);
        if (match.hasMatch())
            observed << "log:" + match.captured(1);
    }
    if (!window.IsQuickDockShown())
        observed << "quick:hidden";
    else if (quickBefore.isNull())
        observed << "quick:rebuilt";
    // The link comes up while events are processed, so the case that expects it has to wait; the
    // other cases skip the wait. The result is not checked here, because a timeout shows as a
    // missing "link:up" in the comparison.
    if (c.effects.contains("link:up"))
        NetTest::ProcessUntil([&] { return session.App().IsConnected(); });
    if (!linkBefore && session.App().IsConnected())
        observed << "link:up";
    // Joined into one string, so a failure prints both sequences in full.
    EXPECT_EQ(observed.join(" ; "), c.effects.join(" ; "));
    // An answer left over means that an expected dialog did not open.
    EXPECT_EQ(dialogs.Pending(), 0);
    // What opened is shown.
    for (const QPointer<QWidget>& opened : windows) {
        // Asserted, because a window deleted in the meantime would leave a null pointer to call
        // below.
        ASSERT_FALSE(opened.isNull());
        EXPECT_TRUE(opened->isVisible());
    }
    EXPECT_TRUE(window.isVisible());
    // Even 退出 must not quit, since its question was answered with No.
    EXPECT_TRUE(quit.Codes().empty());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, MenuAction, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MenuCase>& info) {
                             // Test names must be ASCII without "/", so the menu path cannot serve
                             // as one. The index counts from 0 in kCases: Action1 is 系统/快捷操作.
                             return "Action" + std::to_string(info.index);
                         });

// The menus, their entries and separators in order.
// 重新连接服务器 on a link that is up says so (it said nothing) and leaves it up.
TEST_F(MenuAction, ReconnectingWhileConnectedSaysItIsConnected)
{
    // This test shares the fixture but takes no parameter, so neither it nor SetUp may call
    // GetParam.
    MainWindow_OTC_KR window;
    window.show();
    QAction* action = FindMenuAction(window, QStringLiteral("系统/重新连接服务器"));
    ASSERT_NE(action, nullptr);
    {
        // The first connection must succeed without a box. The block ends this script before the
        // next one begins, so the box checked below belongs to the second trigger.
        ScriptedDialogs dialogs;
        action->trigger();
        ASSERT_TRUE(NetTest::ProcessUntil([&] { return session.App().IsConnected(); }));
        EXPECT_TRUE(dialogs.Seen().empty());
    }
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    action->trigger();
    EXPECT_EQ(Describe(dialogs.Seen()), QStringList{QStringLiteral("information:提示：|服务器已连接")});
    EXPECT_TRUE(session.App().IsConnected());
}

TEST(MainMenuBar, MenusAndEntriesInOrder)
{
    Session session;
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    ASSERT_TRUE(session.SkipStartOfDay());
    MainWindow_OTC_KR window;
    // "—" stands for a separator, and a trailing ">" marks an entry that opens a submenu. The
    // contents of the submenus are checked separately below.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"系统", {"窗口风格", "快捷操作", "自定义快捷操作", "切换用途", "—", "用户信息", "重新登录", "用户注册", "—",
                  "数据初始化查看", "快速开盘", "检查数据库连接", "—", "重新连接服务器", "退出"}},
        {"证券信息", {"证券信息", "指数权重", "日行情", "交易日历"}},
        {"基金管理", {"产品信息", "申购赎回"}},
        {"衍生品研究", {"结构与参数", "雪球定价", "组合定价", "—", "二维码", "雪球指数", "学习交流"}},
        {"交易所交易", {"复制对冲>", "组合交易", "分时交易", "算法交易", "综合交易", "手工补成交", "—", "保证金", "手续费",
                        "持仓与资金", "—", "模拟交易所"}},
        {"场外交易", {"交易对手", "交易录入", "场外交易列表", "开平记录", "草稿箱", "—", "监管报送", "资产估值一览表",
                      "询价与回应报价"}},
        {"估值参数", {"参数分析>", "数据集市>", "—", "场内期权波动率", "股指期货基差分析", "香草理论估值"}},
        {"风险管理", {"风险监控", "实时风险监控", "风控报告"}},
        {"账户与资金", {"簿记账户"}},
        {"清算与统计", {"成交统计", "柜台比对", "—", "清算>", "—", "快速收盘", "净值对比", "损益归因"}},
        {"与我们联系", {"关于...", "我们...", "建议与意见"}},
    };
    const QList<QAction*> tops = window.menuBar()->actions();
    // Asserted before the loop, which uses the same index for both lists.
    ASSERT_EQ(tops.size(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tops[i]->text(), expected[i].first);
        ASSERT_NE(tops[i]->menu(), nullptr);
        EXPECT_EQ(MenuEntries(tops[i]->menu()), expected[i].second) << expected[i].first.toStdString();
    }
    const std::vector<std::pair<QString, QStringList>> submenus = {
        {"交易所交易/复制对冲", {"复制对冲", "复制评价"}},
        {"估值参数/参数分析", {"波动率", "分红率", "利率", "资产相关性"}},
        {"估值参数/数据集市", {"场外估值数据", "估值数据配置"}},
        {"清算与统计/清算", {"每日清算"}},
    };
    for (const auto& sub : submenus) {
        QAction* action = FindMenuAction(window, sub.first);
        ASSERT_TRUE(action && action->menu()) << sub.first.toStdString();
        EXPECT_EQ(MenuEntries(action->menu()), sub.second) << sub.first.toStdString();
    }

    // Every shortcut is on exactly one action.
    QStringList shortcuts;
    // The search takes in nested children and actions outside the menus, so a key given to a
    // second action would add an entry and fail.
    for (QAction* action : window.findChildren<QAction*>())
        if (!action->shortcut().isEmpty())
            shortcuts << action->shortcut().toString() + "=" + action->text();
    // Sorted, so the result does not depend on the order in which the actions were created.
    shortcuts.sort();
    EXPECT_EQ(shortcuts, QStringList({"F1=快捷操作", "F2=综合交易", "F3=复制对冲", "F4=雪球定价", "F5=每日清算",
                                      "F6=模拟交易所"}));
}

// Actions that exist but sit in no menu: what each is wired to.
TEST(MainMenuBar, UnplacedActions)
{
    Session session;
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    ASSERT_TRUE(session.SkipStartOfDay());
    ResetPanelRegistryForTests();
    QStringList made;
    // Declared before the main window and so destroyed after it; widgets the main window has
    // deleted are null by then.
    MadeWindows windows;
    for (int id = 0; id < PanelIdCount; ++id)
        RegisterPanelFactory(id, [&made, &windows, id] {
            made << QString::number(id);
            return windows.Make();
        });
    MainWindow_OTC_KR window;
    // An action placed in a menu or toolbar has that widget among its associated widgets, so an
    // empty list means it is not placed. Actions that open a submenu are left out.
    std::vector<QAction*> unplaced;
    // The window's own actions (the dock's toggle action is the dock's).
    for (QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (action->associatedWidgets().isEmpty() && !action->menu())
            unplaced.push_back(action);
    QStringList texts;
    for (QAction* action : unplaced)
        texts << action->text();
    // The order matters, because the steps below pick actions by index, and 询价管理 occurs twice, at
    // 1 and 13. Actions 4 to 6 are checked for text and shortcut but not triggered.
    EXPECT_EQ(texts, QStringList({"快速询价", "询价管理", "本地数据库", "加解密sqlite数据库", "测试", "文件导入...",
                                  "发邮件给我们", "流动性压测", "账户管理", "资产组合管理", "出入金", "对冲设置", "询价",
                                  "询价管理", "成交簿记", "我的货", "研究清算", "交易账户清算", "资产组合清算"}));
    ASSERT_EQ(unplaced.size(), 19u);
    for (QAction* action : unplaced)
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();

    // The first two do nothing.
    {
        ScriptedDialogs none;
        unplaced[0]->trigger();
        unplaced[1]->trigger();
        EXPECT_TRUE(made.isEmpty());
    }
    // The panel actions open their panels.
    for (size_t i = 7; i < unplaced.size(); ++i)
        unplaced[i]->trigger();
    // Twelve actions, 7 to 18, are triggered and eleven ids recorded, so one of them makes no new
    // panel here.
    EXPECT_EQ(made, QStringList({"116", "117", "118", "91", "111", "136", "85", "131", "126", "75", "119"}));
    // The local-database and encryption actions.
    {
        ScriptedDialogs dialogs;
        // Answers for three dialogs in the order they open. The null text leaves the file dialog
        // without a choice, so action 2 reports that no file was selected; the last answer is for
        // action 3.
        dialogs.Text(QString()).Button(QMessageBox::Ok).Then(ExecOf("DialogSqliteDBFileManagement"));
        unplaced[2]->trigger();
        unplaced[3]->trigger();
        EXPECT_EQ(Describe(dialogs.Seen()),
                  QStringList({"file:SQL文件", "information:|未选择SQL文件.", "exec:DialogSqliteDBFileManagement"}));
    }
    // The factories refer to local variables of this test, so they must be removed before it
    // returns.
    ResetPanelRegistryForTests();
}

} // namespace

namespace {

// The keys themselves, pressed on the active main window.
TEST(MainMenuBar, FunctionKeysReachTheirActions)
{
    Session session;
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    ASSERT_TRUE(session.SkipStartOfDay());
    ResetPanelRegistryForTests();
    QStringList made;
    MadeWindows windows;
    for (int id = 0; id < PanelIdCount; ++id)
        RegisterPanelFactory(id, [&made, &windows, id] {
            made << QString::number(id);
            return windows.Make();
        });
    // F2 and F3 both need the trading window, so its factory is replaced as well and recorded in
    // the same list as the panels.
    SetTradeWindowFactory([&made, &windows] {
        made << "trade";
        return windows.Make();
    });
    {
        // The block destroys the main window before the registry is reset and the application
        // object released below.
        MainWindow_OTC_KR window;
        window.show();
        QApplication::setActiveWindow(&window);
        // Shortcuts react only in the active window, so the keys must wait until activation has
        // really happened.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // F1 toggles the dock, so the two presses below prove hiding and showing only if it starts
        // out shown.
        ASSERT_TRUE(window.IsQuickDockShown());
        QTest::keyClick(&window, Qt::Key_F1);
        EXPECT_FALSE(window.IsQuickDockShown());
        QTest::keyClick(&window, Qt::Key_F1);
        EXPECT_TRUE(window.IsQuickDockShown());
        for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6}) {
            // Every window the keys open takes the focus: back to the main window.
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, key);
        }
    }
    // F2 the trading window alone; F3 trading window first, then the hedge panel.
    EXPECT_EQ(made, QStringList({"trade", "105", "84", "73", "109"}));
    ResetPanelRegistryForTests();
    ApplicationOTC_Client::ReleaseInstance();
}

} // namespace
