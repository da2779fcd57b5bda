/*
 * Checks small product windows against a prepared trade database: the booking records window, the
 * day on which trade and product windows open, and the opening data check started through the main
 * window's hook. The fixture registers the product panels before a case, so a window can be
 * fetched by number with GetPanel, and clears the registry and the dialog hook afterwards. The
 * windows depend on process-wide state such as the logged-in user, the desk's day and the
 * open-disk log, so a case sets that state before it builds or opens a window. Boxes are met by a
 * ScriptedDialogs object, which has to exist before the action that raises them.
 */
#include "tests/products/ProductTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "products/DialogOpenDisk.h"
#include "products/PanelTradeOTC_Little.h"
#include "products/ProductPanels.h"
#include "stores/AccountManager.h"
#include "stores/OpenDiskInfoLog.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

class SmallWindows : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it is
        // tested here before panels are registered. GoogleTest still calls TearDown after this
        // early return, so the resets there must also work when nothing was registered.
        if (HasFatalFailure() || IsSkipped())
            return;
        RegisterProductPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        SetOpenDiskDialogHook(nullptr);
        producttest::TradeDb::TearDown();
    }
};

TEST_P(SmallWindows, BookingAccountsFormIsBuiltAndItsButtonsStoreNothing)
{
    auto* window = qobject_cast<PanelTradeOTC_Little*>(GetPanel(132));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("期权开平仓记录"));
    EXPECT_EQ(window->tableWidget->columnCount(), 8);
    EXPECT_EQ(window->comboBox_account->itemText(0), QString());
    // findText gives -1 when nothing matches, so at least 1 means book 8 is present and stands
    // after entry 0.
    EXPECT_GE(window->comboBox_account->findText(QStringLiteral("8")), 1);
    QStringList labels;
    for (QLabel* label : window->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("平仓价格")));
    EXPECT_TRUE(labels.contains(QStringLiteral("帐户：")));
    // Snapshot of the trade ids before the clicks. The same query is compared with it at the end,
    // so a button that booked or deleted a trade would show.
    const QStringList before = db->Rows(QStringLiteral("select TradeID from transaction_info"));
    ScriptedDialogs dialogs;  // any box would fail the test
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->click();
    EXPECT_EQ(window->tableWidget->rowCount(), 0);
    EXPECT_EQ(db->Rows(QStringLiteral("select TradeID from transaction_info")), before);
}

// Two users' books and trading accounts: the records window lists the
// user's books and accounts only; before a login all of them.
TEST_P(SmallWindows, BookingAccountsFormListsOnlyTheUsersAccounts)
{
    for (const char* sql : {"insert into account_child (Account) values (10001)",
                            "insert into account_child (Account) values (20002)",
                            "insert into account_user values ('trader1', 8, 20240102)",
                            "insert into account_user values ('trader1', 10001, 20240102)",
                            "insert into account_user values ('trader2', 9, 20240102)",
                            "insert into account_user values ('trader2', 20002, 20240102)"})
        ASSERT_TRUE(db->Exec(QString::fromUtf8(sql))) << sql;
    const auto items = [](const QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        // Sorted so that the comparison depends on the entries and not on the order in which the
        // box was filled; the expected lists below must be in sorted order too.
        texts.sort();
        return texts;
    };
    const struct
    {
        const char* user;  // empty: no login
        QStringList books, accounts;
    } cases[] = {
        {"", {"", "8", "9"}, {"", "10001", "20002"}},
        {"trader1", {"", "8"}, {"", "10001"}},
        {"trader2", {"", "9"}, {"", "20002"}},
    };
    for (const auto& c : cases) {
        // Declared before the window, so it outlives it, and freed at the end of each pass, so no
        // user carries over into the next case. The window is not handed the store: the accounts
        // must be loaded before the window is built, since its lists are read straight after
        // construction.
        std::unique_ptr<AccountManager> store;
        if (*c.user) {
            store = std::make_unique<AccountManager>(QLatin1String(c.user), false);
            store->LoadUserAccountIds();
        }
        PanelTradeOTC_Little window;
        EXPECT_EQ(items(window.comboBox_account), c.books) << c.user;
        EXPECT_EQ(items(window.comboBox_tradeAccount), c.accounts) << c.user;
    }
}

// The trade and product windows open on the desk's day (a set day, a moved
// clock), never on the machine's.
TEST_P(SmallWindows, WindowsOpenOnTheDesksDay)
{
    // The time is in milliseconds of the day: 10:30 is 630 minutes, times 60000 gives 37800000.
    const SetClock clock(20310613, (10 * 60 + 30) * 60000);
    const QDate day(2031, 6, 13);
    ScriptedDialogs dialogs;  // any box would fail the test
    // (133, the booking form, is one per process: an earlier case may have built it.)
    for (const int id : {36, 99, 116, 132}) {
        QWidget* window = GetPanel(id);
        ASSERT_NE(window, nullptr) << id;
        const std::set<QDate> dates = DatesShown(window);
        // A set counts a value as 0 or 1, so 1 means the day appears somewhere in the window,
        // however many fields show it.
        EXPECT_EQ(dates.count(day), 1u) << id;
        EXPECT_EQ(dates.count(QDate::currentDate()), 0u) << "the machine's day in window " << id;
    }
}

TEST_P(SmallWindows, OpeningDataCheckFromTheMainWindow)
{
    // The log is shared by the whole process; entries left by an earlier case would add to the two
    // rows expected below.
    OpenDiskInfoLog::ResetForTests();
    SetToday(20240105);
    OpenDiskInfo calendar;
    calendar.Kind = ODI_TradeCalendar;
    calendar.Source = "Database";
    calendar.Table = "calendar_day";
    calendar.RowCount = 250;
    // A file database is named by its path, long as it may be.
    const QByteArray path = "/home/desk-user/workstations/velk-personal/run/data/zeb.db";
    calendar.Location = path;
    OpenDiskInfoLog::Add(calendar);
    OpenDiskInfo beyond;
    beyond.Kind = 20;
    OpenDiskInfoLog::Add(beyond);

    ScriptedDialogs dialogs;
    std::vector<int> refreshRows, checkRows;
    QStringList missingRow, calendarRow, cut;
    // Runs while the dialog is open, so what the table shows is copied into locals and compared
    // after the dialog has closed. ASSERT macros return void and cannot be used in a lambda that
    // returns an Answer. Were another dialog to come up, the vectors would stay empty and the row
    // count checks would fail.
    dialogs.Then([&](const Dialogs::Request& request) {
        auto* dialog = qobject_cast<DialogOpenDisk*>(request.dialog);
        if (dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("初始化数据"));
            QTableWidget* table = dialog->tableWidget;
            EXPECT_TRUE(table->isColumnHidden(0));
            refreshRows.push_back(table->rowCount());
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("核对所有项"))
                    b->click();
            checkRows.push_back(table->rowCount());
            for (int c = 0; c < 10; ++c) {
                missingRow << Cell(table, 0, c);
                calendarRow << Cell(table, 3, c);
            }
            cut = ColumnsCutShort(table);
        }
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        return answer;
    });
    EXPECT_TRUE(MainWindowHooks::RunOpenDisk());
    // Day and log are put back before the first ASSERT, which would leave the function on failure
    // and skip any reset placed after it.
    SetToday(0);
    OpenDiskInfoLog::ResetForTests();
    // Two logged entries give two rows, and the full check gives 15. These two ASSERTs also prove
    // that the handler read the table, so indexing calendarRow up to 9 is within its ten cells.
    ASSERT_EQ(refreshRows, std::vector<int>{2});
    ASSERT_EQ(checkRows, std::vector<int>{15});
    // A kind with nothing logged still gets a row in the full check: the day, the kind's name,
    // dashes, and 无数据 in the last column where the calendar's row has √.
    EXPECT_EQ(missingRow, (QStringList{"0", "20240105", "品种信息", "-", "-", "-", "-", "-", "-", "无数据"}));
    EXPECT_EQ(calendarRow[2], QStringLiteral("交易日历"));
    EXPECT_EQ(calendarRow[3], QStringLiteral("Database"));
    EXPECT_EQ(calendarRow[4], QString::fromUtf8(path));
    EXPECT_EQ(cut, QStringList()) << "the path reads whole";
    EXPECT_EQ(calendarRow[5], QStringLiteral("calendar_day"));
    EXPECT_EQ(calendarRow[6], QStringLiteral("250"));
    EXPECT_EQ(calendarRow[9], QStringLiteral("√"));
}

VELK_PRODUCT_BACKENDS(SmallWindows);

} // namespace
