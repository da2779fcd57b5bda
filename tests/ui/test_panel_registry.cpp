/*
 * Checks the registry that maps panel ids and names to windows: when a window is made, reused,
 * rebuilt or refused, and how the trading window is brought up along the way. The tests register
 * factories that count their calls, ask for panels by id or name, and then look at the window
 * returned, the counters, the scripted dialogs and the log written since a mark. Registry and
 * application object are shared by the whole process, so the fixture resets them around each test.
 * The last tests cover titles, activation, and fitting windows into the screen.
 */
#include "foundation/LocalCodec.h"
#include "foundation/PanelTable.h"
#include "net/ApplicationOTC_Client.h"
#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/mainwindow/UiPanels.h"
#include "ui/widgets/WindowFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <climits>
#include <functional>
#include <map>

namespace {

// Registers counting factories of plain windows; the registry's rules are
// what is under test, not the windows.
class PanelRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetPanelRegistryForTests(); }
    // Releasing the application as well lets the next test see trading start afresh; otherwise its
    // "Start trading..." count would depend on the test order.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        ApplicationOTC_Client::ReleaseInstance();
    }

    // The factory captures the fixture, so it must not be called once the test is over.
    // Registering alone makes no window; the counter rises when the registry asks for one.
    void Register(int id)
    {
        RegisterPanelFactory(id, [this, id] {
            ++made[id];
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("panel%1").arg(id));
            return w;
        });
    }
    void RegisterTradeWindow()
    {
        SetTradeWindowFactory([this] {
            ++tradeWindowsMade;
            tradeWindow = new QWidget;
            return tradeWindow.data();
        });
    }
    // Counts the lines that contain the text, not its occurrences: a line holding it twice adds
    // one.
    static int Count(const QStringList& lines, const QString& text)
    {
        int n = 0;
        for (const QString& line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    std::map<int, int> made;
    int tradeWindowsMade = 0;
    // Turns null by itself when the window is deleted, so a test can ask whether the window still
    // exists without touching freed memory.
    QPointer<QWidget> tradeWindow;
};

// 139 is used as a valid id further down, so 140 is the first value above the range; INT_MIN
// guards against arithmetic on the id before it is checked.
TEST_F(PanelRegistryTest, IdOutsideTheRangeShowsTheCriticalBoxAndGivesNull)
{
    for (int id : {140, -1, INT_MIN, 1000}) {
        SCOPED_TRACE(id);
        // A new script for each id keeps the count of boxes at one per request.
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        EXPECT_EQ(GetPanel(id), nullptr);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const Dialogs::Request& box = dialogs.Seen()[0];
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.parent, nullptr);
        EXPECT_EQ(box.title, QStringLiteral("错误的功能号"));
        EXPECT_EQ(box.text, QStringLiteral("超出正确范围"));
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST_F(PanelRegistryTest, WindowIsMadeOnceAndSharedByIdAndByName)
{
    Register(12);
    QWidget* first = GetPanel(12);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(GetPanel(12), first);
    EXPECT_EQ(GetPanelByName(QStringLiteral("交易日历")), first);
    EXPECT_EQ(made[12], 1);
}

TEST_F(PanelRegistryTest, BothNamesOfAnIdReachTheSameWindow)
{
    Register(56);
    QWidget* window = GetPanelByName(QStringLiteral("结算价管理"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetPanelByName(QStringLiteral("日行情")), window);
    EXPECT_EQ(made[56], 1);
}

// These two ids are exceptions to the caching rule: asking again deletes the old window and makes
// another, so a pointer kept from an earlier GetPanel is dangling afterwards.
TEST_F(PanelRegistryTest, VolatilityAndValuationDataAreRebuiltAndTheOldWindowDeleted)
{
    for (int id : {29, 124}) {
        SCOPED_TRACE(id);
        Register(id);
        QPointer<QWidget> first = GetPanel(id);
        ASSERT_FALSE(first.isNull());
        QWidget* second = GetPanel(id);
        ASSERT_NE(second, nullptr);
        // No events are processed between the two calls, so the old window has to be gone by the
        // time the second GetPanel returns; a deferred deletion would fail here.
        EXPECT_TRUE(first.isNull()) << "the first window must be deleted";
        EXPECT_EQ(made[id], 2);
    }
}

// The cache goes by id and not by factory: both ids of a pair use the same factory, yet each keeps
// its own window.
TEST_F(PanelRegistryTest, IdsSharingAWindowClassKeepSeparateInstances)
{
    const std::function<QWidget*()> pricing = [] { return new QWidget; };
    for (auto pair : {std::pair<int, int>{32, 33}, std::pair<int, int>{86, 131}}) {
        RegisterPanelFactory(pair.first, pricing);
        RegisterPanelFactory(pair.second, pricing);
        QWidget* a = GetPanel(pair.first);
        QWidget* b = GetPanel(pair.second);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b) << pair.first << " and " << pair.second;
        EXPECT_EQ(GetPanel(pair.first), a);
        EXPECT_EQ(GetPanel(pair.second), b);
    }
}

TEST_F(PanelRegistryTest, CreatePanelBuildsANewWindowWithoutTouchingTheCache)
{
    Register(32);
    QWidget* cached = GetPanel(32);
    QWidget* own = CreatePanel(32);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, cached);
    EXPECT_EQ(GetPanel(32), cached);
    // A window from CreatePanel belongs to the caller, so it is deleted here; the registry reset
    // would not do it.
    delete own;
}

TEST_F(PanelRegistryTest, SingleInstanceWindowIsReferencedNotOwned)
{
    // The PDE calculator already opened from elsewhere.
    QPointer<QWidget> calculator = new QWidget;
    // This factory hands back a window that already exists instead of making one. The registry
    // must then leave it alive on reset, which is why the test deletes it at the end.
    RegisterPanelFactory(84, [&calculator] { return calculator.data(); });
    EXPECT_EQ(GetPanel(84), calculator.data());
    EXPECT_EQ(GetPanelByName(QStringLiteral("雪球定价")), calculator.data());
    ResetPanelRegistryForTests();
    EXPECT_FALSE(calculator.isNull());
    delete calculator.data();
}

// The registry is not told of the deletion. The next request has to notice that the window is gone
// and call the factory again, which brings the counter to 2.
TEST_F(PanelRegistryTest, WindowDeletedElsewhereIsMadeAgainInsteadOfHandedOutDangling)
{
    Register(12);
    delete GetPanel(12);
    QWidget* again = GetPanel(12);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(made[12], 2);
}

TEST_F(PanelRegistryTest, IdWithoutAWindowGivesNullAndLogsItsNameWithoutABox)
{
    // No answer is scripted, as this path is expected to log and not to open a box.
    ScriptedDialogs noDialogs;
    const QWidgetList before = QApplication::topLevelWidgets();
    const int mark = TestLog::Mark();
    EXPECT_EQ(GetPanel(98), nullptr);
    OpenPanelByName(QStringLiteral("指数权重"));
    EXPECT_EQ(GetPanelByName(QStringLiteral("指数权重")), nullptr);
    // Three requests were made above, by id, by opening and by name. Each one logs, so a failed
    // attempt is not remembered.
    const QStringList lines = TestLog::MessagesSince(mark);
    // Each request goes back to the (missing) factory.
    EXPECT_EQ(Count(lines, QStringLiteral("Panel 98 (指数权重) is not available.")), 3) << lines.join('\n').toStdString();
    // An equal number of top-level widgets shows that no stray window was left behind, not even a
    // hidden one.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before.size());
}

// An unknown name gives id 0 and a null entry. The near misses matter most: a lower-case t, a
// trailing space and an extra letter must all fail, and 询价 (136) must not be confused with the
// longer 询价与回应报价 (85) that begins with it.
TEST_F(PanelRegistryTest, NamesAreLookedUpExactly)
{
    struct Case { const char* name; int id; };
    const Case cases[] = {
        {"波动率", 29},        {"波动率曲面", 29},   {"交易账户清算", 119}, {"资产组合清算", 119},
        {"日行情", 56},        {"询价", 136},        {"询价与回应报价", 85}, {"T形报价", 31},
        {"草稿箱", 139},       {"部门架构", 1},      {"t形报价", 0},        {"波动率 ", 0},
        {"不在表中", 0},       {"", 0},              {"询价管理x", 0},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetPanelId(name), c.id);
        const PanelEntry* entry = FindPanelId(name);
        if (c.id == 0) {
            EXPECT_EQ(entry, nullptr);
        } else {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->Id, c.id);
        }
    }
}

TEST_F(PanelRegistryTest, UnknownNameOpensNothing)
{
    ScriptedDialogs noDialogs;
    Register(12);
    OpenPanelByName(QStringLiteral("不在表中"));
    EXPECT_EQ(GetPanelByName(QStringLiteral("不在表中")), nullptr);
    // The registered factory was never called, so an unknown name does not fall back on some other
    // panel.
    EXPECT_TRUE(made.empty());
}

TEST_F(PanelRegistryTest, OpenPanelShowsAgainAWindowTheUserClosed)
{
    Register(12);
    OpenPanel(12);
    QWidget* window = GetPanel(12);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Closing just hides this window, so opening it again by name shows the same object and the
    // counter stays at 1.
    window->close();
    EXPECT_FALSE(window->isVisible());
    OpenPanelByName(QStringLiteral("交易日历"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(made[12], 1);
}

TEST_F(PanelRegistryTest, OpenPanelOfTheSupervisionEntryShowsAnEmptyTopLevelWindow)
{
    // Uses the program's own registrations in place of the counting factories.
    RegisterUiPanels();
    OpenPanel(128);
    QWidget* window = GetPanel(128);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->children().isEmpty());
}

// For id 104 a null result is not a failure: the request shows the trading window as a side effect
// and has no panel to return. Callers must not report the null as an error, and the log must not
// say that the panel is unavailable.
TEST_F(PanelRegistryTest, IntegratedTradingShowsOnlyTheTradingWindowAndStartsTradingOnce)
{
    RegisterTradeWindow();
    const int mark = TestLog::Mark();
    EXPECT_EQ(GetPanel(104), nullptr);
    ASSERT_FALSE(tradeWindow.isNull());
    EXPECT_TRUE(tradeWindow->isVisible());
    EXPECT_TRUE(tradeWindow->isMaximized());
    EXPECT_NE(ApplicationOTC_Client::Instance()->GetPriceUpdator(), nullptr);

    // Hiding the window makes the second request observable: it has to show and maximise the same
    // window again, without a second factory call or a second start of trading.
    tradeWindow->hide();
    EXPECT_EQ(GetPanelByName(QStringLiteral("综合交易")), nullptr);
    EXPECT_TRUE(tradeWindow->isVisible());
    EXPECT_TRUE(tradeWindow->isMaximized());
    EXPECT_EQ(tradeWindowsMade, 1);
    const QStringList lines = TestLog::MessagesSince(mark);
    EXPECT_EQ(Count(lines, QStringLiteral("Start trading...")), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(Count(lines, QStringLiteral("is not available")), 0) << lines.join('\n').toStdString();
}

TEST_F(PanelRegistryTest, TradingStartsOnTheRunningApplicationWithoutMakingAnother)
{
    // This local object is destroyed when the test body ends, before TearDown releases the
    // instance.
    ApplicationOTC_Client running;
    RegisterTradeWindow();
    ShowTradeWindow();
    EXPECT_EQ(ApplicationOTC_Client::Current(), &running);
    EXPECT_NE(running.GetPriceUpdator(), nullptr);
}

// Making the hedge panel brings up the trading window first, but that belongs to the making alone.
// Once cached, the panel is returned without showing a trading window the user has hidden.
TEST_F(PanelRegistryTest, DeskHedgeStartsTradingFirstAndIsMaximised)
{
    RegisterTradeWindow();
    Register(105);
    const int mark = TestLog::Mark();
    QWidget* hedge = GetPanel(105);
    ASSERT_NE(hedge, nullptr);
    EXPECT_TRUE(hedge->isMaximized());
    ASSERT_FALSE(tradeWindow.isNull());
    EXPECT_TRUE(tradeWindow->isVisible());

    // The cached window comes back without the trading window being shown again.
    tradeWindow->hide();
    EXPECT_EQ(GetPanel(105), hedge);
    EXPECT_FALSE(tradeWindow->isVisible());
    EXPECT_EQ(made[105], 1);
    EXPECT_EQ(tradeWindowsMade, 1);
    EXPECT_EQ(Count(TestLog::MessagesSince(mark), QStringLiteral("Start trading...")), 1);
}

TEST_F(PanelRegistryTest, TradingPanelsFindTheTradingWindowAlreadyUp)
{
    RegisterTradeWindow();
    // Each factory notes whether the trading window existed at the moment it ran, since the order
    // could not be told from the final state.
    std::map<int, bool> tradeWindowUpWhenMade;
    for (int id : {101, 102, 103, 106, 107}) {
        RegisterPanelFactory(id, [this, id, &tradeWindowUpWhenMade] {
            tradeWindowUpWhenMade[id] = !tradeWindow.isNull();
            return new QWidget;
        });
    }
    // 106 (manual fill) needs no trading window; it goes first so that none exists yet.
    for (int id : {106, 101, 102, 103, 107})
        ASSERT_NE(GetPanel(id), nullptr) << id;
    // Had 106 come after any of the others, the trading window would already exist and this check
    // could not hold.
    EXPECT_FALSE(tradeWindowUpWhenMade[106]);
    for (int id : {101, 102, 103, 107})
        EXPECT_TRUE(tradeWindowUpWhenMade[id]) << id;
    EXPECT_EQ(tradeWindowsMade, 1);
}

// No trading window factory is set here. The start of trading does not depend on the window and
// happens once over two calls, while the missing window is logged on each call.
TEST_F(PanelRegistryTest, WithoutATradingWindowTradingStillStartsOnceAndTheGapIsLogged)
{
    const int mark = TestLog::Mark();
    ShowTradeWindow();
    ShowTradeWindow();
    const QStringList lines = TestLog::MessagesSince(mark);
    EXPECT_EQ(Count(lines, QStringLiteral("Start trading...")), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(Count(lines, QStringLiteral("The trading window is not available.")), 2)
        << lines.join('\n').toStdString();
}

} // namespace

namespace {

// Takes the first entry with this id, so for an id listed under two names the earlier one in the
// table counts. Names are stored in a local 8-bit encoding and are converted on the way out; an
// unknown id gives an empty string.
QString PanelName(int id)
{
    for (const PanelEntry* e = PanelTableBegin(); e != PanelTableEnd(); ++e)
        if (e->Id == id)
            return FromLocal8(e->Name);
    return QString();
}

TEST_F(PanelRegistryTest, AWindowWithoutTitleCarriesItsPanelNameAndAnOwnTitleStays)
{
    for (int id : {15, 36, 128})
        Register(id);
    // A factory that sets its own title, to show that the table name fills in only where the title
    // is empty.
    RegisterPanelFactory(40, [] {
        auto* w = new QWidget;
        w->setWindowTitle(QStringLiteral("自有标题"));
        return w;
    });
    for (int id : {15, 36, 128}) {
        QWidget* window = GetPanel(id);
        ASSERT_NE(window, nullptr) << id;
        // Without this check an id missing from the table would let the next comparison pass with
        // two empty strings.
        EXPECT_FALSE(PanelName(id).isEmpty()) << id;
        EXPECT_EQ(window->windowTitle(), PanelName(id)) << id;
    }
    EXPECT_EQ(GetPanel(40)->windowTitle(), QStringLiteral("自有标题"));
}

TEST_F(PanelRegistryTest, TheTradingWindowAskedForAgainComesToTheFront)
{
    RegisterTradeWindow();
    ShowTradeWindow();
    ASSERT_FALSE(tradeWindow.isNull());
    // Another window has to be active first, or the trading window could pass the test without
    // being raised at all.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_NE(QApplication::activeWindow(), tradeWindow.data());

    EXPECT_EQ(GetPanelByName(QStringLiteral("综合交易")), nullptr);
    // Activation goes through the window system and arrives later as an event, so the test waits
    // for it instead of checking at once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(tradeWindow.data()));
    EXPECT_EQ(QApplication::activeWindow(), tradeWindow.data());
    EXPECT_EQ(tradeWindowsMade, 1);
}

// The three shapes of an oversized window: laid out, placed by hand, and a
// main window with a central widget. Each fits the screen and scrolls.
struct OversizedCase
{
    const char* name;
    // Builds the window and stores in far the control at its lower end, the one that must still be
    // reachable by scrolling.
    std::function<QWidget*(QWidget** far)> make;
};

// The minimum size of the filler forces the window's height: the layout cannot go below 1323
// pixels plus the button under it.
QWidget* LaidOut(QWidget** far)
{
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    auto* tall = new QWidget;
    tall->setMinimumSize(1200, 1323);
    layout->addWidget(tall);
    *far = new QPushButton(QStringLiteral("了结"));
    layout->addWidget(*far);
    return w;
}

// Has no layout, so nothing but the size and the child's position tells how large the content is.
// The button ends at 1290 + 24 = 1314, just inside the height of 1323.
QWidget* PlacedByHand(QWidget** far)
{
    auto* w = new QWidget;
    w->resize(1200, 1323);
    *far = new QPushButton(QStringLiteral("了结"), w);
    (*far)->setGeometry(1000, 1290, 80, 24);
    return w;
}

// The oversized content sits in the central widget here, so the layout to be made scrollable is
// not that of the window itself.
QWidget* MainWindowShape(QWidget** far)
{
    auto* w = new QMainWindow;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* tall = new QWidget;
    tall->setMinimumSize(1200, 1323);
    layout->addWidget(tall);
    *far = new QPushButton(QStringLiteral("了结"));
    layout->addWidget(*far);
    w->setCentralWidget(central);
    return w;
}

TEST_F(PanelRegistryTest, AWindowTallerThanTheScreenFitsAndScrollsToEveryControl)
{
    const OversizedCase cases[] = {{"laid out", LaidOut}, {"placed by hand", PlacedByHand},
                                   {"main window", MainWindowShape}};
    const QSize room = ScreenRoomForWindows();
    // Each shape gets its own id; with a shared one the second case would be given the first one's
    // cached window.
    int id = 60;
    for (const OversizedCase& c : cases) {
        QWidget* far = nullptr;
        // Captures the loop's locals by reference, which holds because OpenPanel runs the factory
        // within the same pass and GetPanel below finds the window cached.
        RegisterPanelFactory(id, [&c, &far] { return c.make(&far); });
        OpenPanel(id);
        QWidget* window = GetPanel(id);
        ASSERT_NE(window, nullptr) << c.name;
        ASSERT_NE(far, nullptr) << c.name;
        EXPECT_LE(window->width(), room.width()) << c.name;
        EXPECT_LE(window->height(), room.height()) << c.name;
        // The size alone is not enough: a minimum larger than the screen would force the window to
        // grow again.
        EXPECT_LE(window->minimumSizeHint().height(), room.height()) << c.name;
        EXPECT_LE(window->minimumSize().height(), room.height()) << c.name;
        auto* scroll = window->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr) << c.name;
        // The control must have moved into the scrolled content along with the rest, not stayed
        // beside the scroll area.
        EXPECT_TRUE(scroll->widget()->isAncestorOf(far)) << c.name;
        scroll->ensureWidgetVisible(far);
        QApplication::processEvents();
        // The button's rectangle in viewport coordinates. After scrolling it has to overlap the
        // visible part, though it need not lie wholly inside.
        const QRect shown(far->mapTo(scroll->viewport(), QPoint()), far->size());
        EXPECT_TRUE(scroll->viewport()->rect().intersects(shown)) << c.name;
        // isVisible says that the control and its parents are shown, not that it is in view, so it
        // adds to the overlap check and cannot replace it.
        EXPECT_TRUE(far->isVisible()) << c.name;
        ++id;
    }
}

// A window manager places a window after it is shown: a cascade that puts it
// lower on each opening, or a place kept from the last one. Wherever it lands,
// the window comes back inside the screen's available room, frame and all.
TEST_F(PanelRegistryTest, AWindowPlacedPartlyBelowTheScreenComesBackInside)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The available geometry leaves out areas such as a taskbar, so it can be smaller than the
    // screen.
    const QRect room = screen->availableGeometry();
    // Describes the frame and the room for failure messages, as a failed contains() would print
    // nothing but false.
    const auto inside = [&room](QWidget* w) {
        return QStringLiteral("frame %1,%2 %3x%4 in %5x%6")
            .arg(w->frameGeometry().x())
            .arg(w->frameGeometry().y())
            .arg(w->frameGeometry().width())
            .arg(w->frameGeometry().height())
            .arg(room.width())
            .arg(room.height());
    };
    // Opened the first time where the manager put it: 15 pixels too low.
    RegisterPanelFactory(61, [&room] {
        auto* w = new QWidget;
        w->resize(600, 400);
        // QRect::bottom() is the last row inside, so bottom() + 1 - 400 makes a window 400 high
        // end exactly at the edge. With rows 0 to 767 that is 368; adding 15 gives 383, and the
        // window ends at row 782, 15 too low.
        w->move(room.left() + 40, room.bottom() + 1 - 400 + 15);
        return w;
    });
    OpenPanel(61);
    QWidget* window = GetPanel(61);
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(window->frameGeometry())) << inside(window).toStdString();
    // Compares the frame and not the client area, so a title bar or border counts as part of what
    // must fit.
    EXPECT_EQ(window->frameGeometry().bottom(), room.bottom()) << "moved up just enough";
    EXPECT_EQ(window->x(), room.left() + 40) << "the manager's column is kept";

    // Moved down and right since, then closed: opened again inside.
    window->move(room.right() - 300, room.bottom() - 200);
    // The window is 600 by 400, so the move above leaves it 299 pixels past the right edge and 199
    // past the bottom, before any frame is counted.
    window->hide();
    OpenPanel(61);
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(window->frameGeometry())) << inside(window).toStdString();
    // It was brought back by moving it; shrinking it to fit would also satisfy the check above.
    EXPECT_EQ(window->size(), QSize(600, 400));

    // While it settles the manager may move it out again: it comes back.
    window->move(room.left(), room.bottom() - 100);
    // No OpenPanel call comes before this, so the correction has to follow from the move event of
    // a window that is already open.
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(window->frameGeometry())) << inside(window).toStdString();

    // A maximised window is the manager's to place.
    Register(62);
    QWidget* big = GetPanel(62);
    ASSERT_NE(big, nullptr);
    // Maximised after the registry has handed it over. Handling the events that follow must not
    // pull the window out of that state.
    big->showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(big->isMaximized());
}

} // namespace
