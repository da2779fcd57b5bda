// The start-of-day dialogs: the position confirmation and the tips.
#include "ui/shell/AccountPanels.h"
#include "ui/shell/DialogAccountPosition.h"
#include "ui/shell/DialogTip.h"

#include "UiDbSupport.h"
#include "UiTestSupport.h"
#include "app/DatabaseManager.h"
#include "app/SqlHelpers.h"
#include "app/records/TradingRecords.h"
#include "net/ApplicationOTC_Client.h"
#include "stores/AccountManager.h"
#include "support/ScriptedDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The application object (its trading mode) and the user's account store.
class AccountDialogTest : public ::testing::Test
{
protected:
    // The application object is built before the store, and its mode is put at 0 by hand. The
    // dialog moves it to 1, so a case that ends at 0 again shows that a confirm took effect.
    void SetUp() override
    {
        app = std::make_unique<ApplicationOTC_Client>();
        app->StartMode = 0;
        store = std::make_unique<AccountManager>(QStringLiteral("alice"), false);
    }
    // Uninstalls the panel makers first, because they are kept outside the fixture and would
    // otherwise still be in place for the next case. The store then goes before the application
    // object, the reverse of the order in SetUp.
    void TearDown() override
    {
        SetAccountPanelMakers({});
        store.reset();
        app.reset();
    }

    // Looks a button up by its object name. findChild gives null for an unknown name and the
    // callers use the result at once, so the names passed here have to match those set in the
    // dialog.
    static QPushButton* Button(QDialog& dialog, const char* name)
    {
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }

    // Declared ahead of the two pointers, so it exists before SetUp runs and is destroyed only
    // after TearDown has released both objects.
    UiTest::ScopedWorkingDir wd;
    std::unique_ptr<ApplicationOTC_Client> app;
    std::unique_ptr<AccountManager> store;
};

// The ways out of the dialog that the flow cases try. Escape arrives as a key event and
// CloseButton as a call to close(), so neither passes through the two push buttons.
enum class Leave { Confirm, Quit, Escape, CloseButton };

// One row of the flow table: the first three fields after the name say how the dialog is opened,
// left and answered, the rest what must hold afterwards.
struct FlowCase
{
    const char* name;
    // Handed to the dialog's constructor: 0 in the Start rows and 1 in the Menu rows. It decides
    // whether the quit button asks first.
    int mode;
    Leave leave;
    // The answer to the quit question; NoButton when none may be asked.
    QMessageBox::StandardButton answer;
    // The StartMode expected after leaving: 0 after a confirm, 1 after every other way out.
    int tradingMode;
    bool stillOpen;
    bool quitRequested;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class AccountDialogFlow : public AccountDialogTest, public ::testing::WithParamInterface<FlowCase> {};

std::string FlowName(const ::testing::TestParamInfo<FlowCase>& info)
{
    return info.param.name;
}

} // namespace

// The dialog is never shown in this case, so the switch to mode 1 has to happen during
// construction.
TEST_F(AccountDialogTest, ResearchModeWhileOpenInBothModes)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Put back on each pass. The first dialog raised the mode to 1, and without the reset the
        // second pass could succeed even if its constructor did nothing.
        app->StartMode = 0;
        DialogAccountPosition dialog(mode, nullptr);
        EXPECT_EQ(app->StartMode, 1);
        EXPECT_EQ(dialog.Mode(), mode);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("账户持仓与资金"));
        const Qt::WindowFlags flags = dialog.windowFlags();
        // CustomizeWindowHint turns off the default title bar hints, so just the ones named beside
        // it apply. That is why the help, minimize and maximize hints can be expected to be
        // absent.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowMaximizeButtonHint));
        // The default button is the one Enter presses, so Enter confirms and does not quit.
        EXPECT_TRUE(Button(dialog, "pushButton_confirm")->isDefault());
        EXPECT_FALSE(Button(dialog, "pushButton_quit")->isDefault());
    }
}

TEST_P(AccountDialogFlow, LeavesTheTradingModeAsTheUserChose)
{
    const FlowCase& c = GetParam();
    ScriptedDialogs dialogs;
    // An answer is queued only for rows that expect the question. It must be in place before the
    // click below, since click() runs the connected code, message box included, before it returns.
    if (c.answer != QMessageBox::NoButton)
        dialogs.Button(c.answer);

    DialogAccountPosition dialog(c.mode, nullptr);
    // Shown first, because isVisible() further down can tell a closed dialog from an open one only
    // if it was visible to begin with.
    dialog.show();
    switch (c.leave) {
    case Leave::Confirm: Button(dialog, "pushButton_confirm")->click(); break;
    case Leave::Quit: Button(dialog, "pushButton_quit")->click(); break;
    case Leave::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
    case Leave::CloseButton: dialog.close(); break;
    }

    EXPECT_EQ(app->StartMode, c.tradingMode);
    EXPECT_EQ(dialog.isVisible(), c.stillOpen);
    EXPECT_EQ(dialog.QuitRequested(), c.quitRequested);
    // The result code is compared only where quitting was requested; the table makes no promise
    // about its value for the other ways out.
    if (c.quitRequested) {
        EXPECT_EQ(dialog.result(), DialogAccountPosition::QuitResult);
    }
    // Nothing left in the queue proves that the scripted answer was really asked for.
    EXPECT_EQ(dialogs.Pending(), 0);
    if (c.answer != QMessageBox::NoButton) {
        // An assertion rather than an expectation, so that the case stops here before it reads
        // element 0 of an empty list.
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const Dialogs::Request& asked = dialogs.Seen()[0];
        EXPECT_EQ(asked.icon, QMessageBox::Question);
        EXPECT_EQ(asked.title, QStringLiteral("请确认退出"));
        EXPECT_EQ(asked.text, QStringLiteral("若账户信息不符，请与管理员联系。"));
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(asked.defaultButton, QMessageBox::Yes);
    }
}

// The quit button shows the difference between the modes. With mode 0 and the answer No, the
// dialog stays visible, StartMode remains 1 and no quit is recorded. With mode 1 the same button
// asks nothing, closes the dialog and also records no quit. Only mode 0 with the answer Yes sets
// QuitRequested().
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountDialogFlow,
    ::testing::Values(
        FlowCase{"StartConfirm", 0, Leave::Confirm, QMessageBox::NoButton, 0, false, false},
        FlowCase{"StartQuitYesEndsTheProgram", 0, Leave::Quit, QMessageBox::Yes, 1, false, true},
        FlowCase{"StartQuitNoStaysOpen", 0, Leave::Quit, QMessageBox::No, 1, true, false},
        FlowCase{"StartEscapeKeepsResearch", 0, Leave::Escape, QMessageBox::NoButton, 1, false, false},
        FlowCase{"StartCloseButtonKeepsResearch", 0, Leave::CloseButton, QMessageBox::NoButton, 1, false, false},
        FlowCase{"MenuConfirm", 1, Leave::Confirm, QMessageBox::NoButton, 0, false, false},
        FlowCase{"MenuQuitOnlyCloses", 1, Leave::Quit, QMessageBox::NoButton, 1, false, false}),
    FlowName);

// Without the desk's panels the dialog shows the store's own lines.
TEST_F(AccountDialogTest, ShowsTheStoresPositionsAndFunds)
{
    // The total of 30 splits into 20 available and 10 frozen. Three different figures make a swap
    // between columns 3, 4 and 5 visible.
    Position1 p;
    p.Account = 10001;
    p.Instrument = 42;
    p.Slot = PS_LongSpeculation;
    p.Total = 30;
    p.Available = 20;
    p.Frozen = 10;
    ASSERT_TRUE(store->LocalAccounts().AddPosition(p));
    Fund f;
    f.Account = 10001;
    f.AccountType = AT_Futures;
    // Both amounts are exact in binary, so their two-decimal text is certain: 1000000.5 must gain
    // a zero and read 1000000.50, while 800000.25 is shown as it is.
    f.Balance = 1000000.5;
    f.Available = 800000.25;
    ASSERT_TRUE(store->LocalAccounts().AddFund(f));

    // Built after both lines are stored, because the tables are read straight after construction
    // with no refresh in between.
    DialogAccountPosition dialog(0, nullptr);
    auto* positions = dialog.findChild<QTableWidget*>(QStringLiteral("table_positions"));
    auto* funds = dialog.findChild<QTableWidget*>(QStringLiteral("table_funds"));
    // Both tables are looked up by object name, and a missing one has to end the case before
    // rowCount() is called through a null pointer.
    ASSERT_TRUE(positions && funds);
    ASSERT_EQ(positions->rowCount(), 1);
    EXPECT_EQ(positions->item(0, 0)->text(), "10001");
    EXPECT_EQ(positions->item(0, 2)->text(), QStringLiteral("多仓投机"));
    EXPECT_EQ(positions->item(0, 3)->text(), "30");
    EXPECT_EQ(positions->item(0, 4)->text(), "20");
    EXPECT_EQ(positions->item(0, 5)->text(), "10");
    ASSERT_EQ(funds->rowCount(), 1);
    EXPECT_EQ(funds->item(0, 1)->text(), QStringLiteral("期货"));
    EXPECT_EQ(funds->item(0, 2)->text(), "1000000.50");
    EXPECT_EQ(funds->item(0, 3)->text(), "800000.25");
    EXPECT_EQ(positions->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(AccountDialogTest, UsesTheDesksPanelsOnceEachWhenInstalled)
{
    // The makers below capture these locals by reference, so they may be called only while this
    // test body runs. TearDown uninstalls them before another case starts.
    int positionCalls = 0, fundCalls = 0;
    QWidget* seenParent = nullptr;
    AccountPanelMakers makers;
    makers.positions = [&](QWidget* parent) {
        ++positionCalls;
        seenParent = parent;
        // The label is created with the given parent, so Qt deletes it along with the dialog and
        // the test keeps no pointer to it.
        return new QLabel(QStringLiteral("desk positions"), parent);
    };
    makers.funds = [&](QWidget* parent) {
        ++fundCalls;
        return new QLabel(QStringLiteral("desk funds"), parent);
    };
    // Installed before the dialog is built: the counts are read right after construction, so that
    // is when the makers must have been called.
    SetAccountPanelMakers(makers);

    DialogAccountPosition dialog(1, nullptr);
    EXPECT_EQ(positionCalls, 1);
    EXPECT_EQ(fundCalls, 1);
    // The maker receives the dialog itself as parent, not some inner container.
    EXPECT_EQ(seenParent, &dialog);
    // findChildren searches the whole tree, so a count of two means that the desk's labels are the
    // only ones in the dialog. The null table below shows that the built-in tables are not created
    // next to them.
    EXPECT_EQ(dialog.findChildren<QLabel*>().size(), 2);
    EXPECT_EQ(dialog.findChild<QTableWidget*>(), nullptr);
}

namespace {

struct TipRow
{
    // Numbering starts at 1, the tip a new dialog opens on.
    int no;
    const char* text;
};

// Tips 1 to 3: two words split by backslash-n, a real line feed, a tab escape.
const TipRow kTips[] = {
    {1, "first line\\nsecond line"},
    {2, "real\nbreak"},
    {3, "col\\tcol"},
};

// Runs the tip cases once per database backend. Opening is left to each case instead of SetUp, so
// that the backend check at its head comes first.
class TipDialog : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    // Adds the first count rows of the array, which must hold at least that many, and needs Open()
    // to have succeeded. It stops at the first failing insert and leaves the rows before it in the
    // table.
    bool Insert(const TipRow* rows, int count)
    {
        QSqlQuery query(db->manager().Connection());
        for (int i = 0; i < count; ++i) {
            query.prepare(QStringLiteral("insert into tip (NO, tip) values (?, ?)"));
            // addBindValue fills the placeholders from left to right, so the number has to be
            // bound before the text.
            query.addBindValue(rows[i].no);
            query.addBindValue(QString::fromUtf8(rows[i].text));
            if (!query.exec())
                return false;
        }
        return true;
    }

    // Does not report a failure itself. The cases assert db->ok() directly afterwards, before they
    // use the connection.
    void Open()
    {
        db = std::make_unique<UiTest::InstalledDb>(GetParam(), QStringList());
    }

    // Reads the text as the user sees it. toPlainText() gives line breaks back as plain line
    // feeds, so the expected strings can be ordinary literals.
    static QString Shown(DialogTip& dialog)
    {
        return dialog.findChild<QTextEdit*>(QStringLiteral("textEdit_tip"))->toPlainText();
    }
    // click() returns after the connected code has run, so the new tip can be read on the next
    // line. A page button that may raise a box therefore needs its answer queued beforehand.
    static void Click(DialogTip& dialog, const char* name)
    {
        dialog.findChild<QPushButton*>(QLatin1String(name))->click();
    }

    // Null until Open() is called. It belongs to the fixture, so it outlives the dialogs, which
    // are locals of the test bodies.
    std::unique_ptr<UiTest::InstalledDb> db;
};

std::string BackendCase(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

} // namespace

TEST_P(TipDialog, PagesThroughTheTipsAndWrapsAtBothEnds)
{
    VELK_NEED_BACKEND(GetParam());
    Open();
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // The rows go in before the dialog is built, as the count and the first tip are checked
    // directly after construction.
    ASSERT_TRUE(Insert(kTips, 3));

    DialogTip dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("每日提示"));
    EXPECT_EQ(dialog.TipCount(), 3);
    EXPECT_EQ(dialog.CurrentTip(), 1);
    auto* box = dialog.findChild<QTextEdit*>(QStringLiteral("textEdit_tip"));
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_close"))->isDefault());
    // The stored text holds a backslash and the letter n as two characters; the dialog has to show
    // one real line feed in their place.
    EXPECT_EQ(Shown(dialog), "first line\nsecond line");

    struct Step
    {
        const char* button;
        int tip;
        const char* shown;
    };
    // Starting on tip 1, next leads to 2, then 3, then wraps to 1. From there prior wraps back to
    // 3 and then goes to 2. Each step depends on the tip the step before it left, so the order
    // matters.
    const Step steps[] = {
        {"pushButton_next", 2, "real\nbreak"},
        {"pushButton_next", 3, "col\tcol"},
        {"pushButton_next", 1, "first line\nsecond line"},
        {"pushButton_prior", 3, "col\tcol"},
        {"pushButton_prior", 2, "real\nbreak"},
    };
    for (const Step& step : steps) {
        Click(dialog, step.button);
        EXPECT_EQ(dialog.CurrentTip(), step.tip) << step.button;
        EXPECT_EQ(Shown(dialog), QString::fromUtf8(step.shown)) << step.button;
    }
}

// A missing number reads as the tip helper's text for no row. With no other
// tip to page to, each page button says so in one box and stays on tip 1.
TEST_P(TipDialog, EmptyTableCountsZeroAndThePageButtonsSaySo)
{
    VELK_NEED_BACKEND(GetParam());
    Open();
    ASSERT_TRUE(db->ok()) << db->error().toStdString();

    DialogTip dialog(nullptr);
    // Zero means that the table was read and is empty. A table that cannot be read gives -1
    // instead.
    EXPECT_EQ(dialog.TipCount(), 0);
    EXPECT_EQ(Shown(dialog), GetTipText(1));
    ScriptedDialogs boxes;
    // Two answers for two clicks, since each click raises a box of its own.
    boxes.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    Click(dialog, "pushButton_next");
    EXPECT_EQ(dialog.CurrentTip(), 1);
    Click(dialog, "pushButton_prior");
    EXPECT_EQ(dialog.CurrentTip(), 1);
    ASSERT_EQ(boxes.Seen().size(), 2u);
    for (const Dialogs::Request& box : boxes.Seen())
        EXPECT_EQ(box.text, QStringLiteral("暂无更多提示。"));
}

TEST_P(TipDialog, ASingleTipSaysThereIsNoOther)
{
    VELK_NEED_BACKEND(GetParam());
    Open();
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // Only the first row is inserted. Paging on from the sole tip would wrap from 1 to 1, and the
    // dialog reports that as having no other tip.
    ASSERT_TRUE(Insert(kTips, 1));

    DialogTip dialog(nullptr);
    ScriptedDialogs boxes;
    boxes.Button(QMessageBox::Ok);
    Click(dialog, "pushButton_next");
    EXPECT_EQ(dialog.CurrentTip(), 1);
    EXPECT_EQ(Shown(dialog), "first line\nsecond line");
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("暂无更多提示。"));
}

TEST_P(TipDialog, FailingReadKeepsTheWelcomeText)
{
    VELK_NEED_BACKEND(GetParam());
    Open();
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // The table is dropped after a successful open, so the connection works and only the reading
    // of tips fails.
    ASSERT_TRUE(db->manager().Exec(QStringLiteral("drop table tip")));

    DialogTip dialog(nullptr);
    EXPECT_EQ(dialog.TipCount(), -1);
    EXPECT_EQ(Shown(dialog), QStringLiteral("欢迎！"));
    ScriptedDialogs boxes;
    boxes.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    // The same button is pressed twice to show that the failure is reported again on the second
    // press and that the welcome text survives both.
    Click(dialog, "pushButton_next");
    Click(dialog, "pushButton_next");
    EXPECT_EQ(Shown(dialog), QStringLiteral("欢迎！"));
    EXPECT_EQ(boxes.Seen().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, TipDialog, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         BackendCase);

// A plain test without the fixture, so no database is installed. The outcome is the same as for an
// unreadable table: a count of -1 and the welcome text.
TEST(TipDialogNoDatabase, ShowsTheWelcomeText)
{
    DialogTip dialog(nullptr);
    EXPECT_EQ(dialog.TipCount(), -1);
    EXPECT_EQ(dialog.findChild<QTextEdit*>(QStringLiteral("textEdit_tip"))->toPlainText(), QStringLiteral("欢迎！"));
}

TEST(ExpandTipText, ReplacesOnlyTheTwoEscapes)
{
    struct Case
    {
        const char* stored;
        const char* shown;
    };
    // In these literals a doubled backslash is one character. The fifth row stores six characters
    // and shows three. Capital N and T are left alone, a line feed that is already real passes
    // through, and two backslashes in a row are not reduced to one.
    const Case cases[] = {
        {"a\\nb", "a\nb"},
        {"a\\tb", "a\tb"},
        {"a\nb", "a\nb"},
        {"upper\\N\\T", "upper\\N\\T"},
        {"\\n\\t\\n", "\n\t\n"},
        {"back\\\\slash", "back\\\\slash"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandTipText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}
