/*
 * Checks the list of trading calendars at two levels: the functions that rename and delete
 * entries, and the windows that call them. A calendar's name is also the key in its days and in
 * the exchanges, so most checks look at all three tables after a change. Window tests queue the
 * dialog replies first, click, and then read the recorded dialogs and the database. Where the
 * outcome hangs on an enforced reference, SQLite leaves the test early or skips it.
 */
#include "RefDataTestSupport.h"
#include "support/SessionFaults.h"

#include "foundation/SqlText.h"
#include "refdata_ui/CalendarListOps.h"
#include "refdata_ui/PanelTradeCalendar.h"
#include "refdata_ui/PanelTradeCalendar_1Y.h"
#include "refdata_ui/RefDataPanels.h"
#include "app/Facade.h"
#include "stores/Calendar.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QLineEdit>

using namespace RefTest;

namespace {

// Adds the panel registry to the database fixture. Each test that needs the list window opens it
// through OpenList, so it reads the fixture rows of that test's own database.
class CalendarList : public DbCase
{
protected:
    // The base closes the editors first; the registry, and with it the list panel, is reset after
    // them.
    void TearDown() override
    {
        DbCase::TearDown();
        ResetPanelRegistryForTests();
    }

    // Resets the registry before registering, so no panel of an earlier test is handed out. The
    // result is null when panel 12 is not the calendar list, hence the assertion in the callers.
    PanelTradeCalendar* OpenList()
    {
        ResetPanelRegistryForTests();
        RegisterRefDataPanels();
        auto* panel = qobject_cast<PanelTradeCalendar*>(GetPanel(12));
        if (panel)
            ShowAndSettle(panel);
        return panel;
    }
};

} // namespace

TEST_P(CalendarList, ExchangePartsAreComparedWithTheExchangeCodes)
{
    // The list is split at semicolons and its parts are compared untrimmed: "SSE; SZSE" yields the
    // invalid part " SZSE" with its blank. An empty list has no invalid part, but an empty part
    // beside a separator counts, so "SSE;" yields one empty string.
    struct Case
    {
        const char* list;
        QStringList invalid;
    } cases[] = {
        {"", {}},
        {"SSE;SZSE", {}},
        {"SSE; SZSE", {" SZSE"}},
        {"SSE;;SZSE", {""}},
        {"SSE;", {""}},
        {"SSE;HKEX", {"HKEX"}},
        {"x' or '1'='1", {"x' or '1'='1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvalidExchangeParts(QString::fromUtf8(c.list)), c.invalid) << c.list;
}

TEST_P(CalendarList, RenameCarriesTheDaysAndTheExchangesAlong)
{
    TradeCalendarListRow row;
    row.Name = "CAL_SH";
    row.Region = QStringLiteral("中国");
    row.FinancialCenter = QStringLiteral("上海");
    row.Exchange = "SSE";
    QString err;
    // The row carries the new name and the second argument the old one. Success is 0 and failure
    // -1, with the database's error in err.
    ASSERT_EQ(ModifyCalendarList(row, "CAL_CNY", &err), 0) << err.toStdString();
    EXPECT_EQ(Rows("select name, Exchange from trade_calendar_list"), (QStringList{"CAL_HK|", "CAL_SH|SSE"}));
    EXPECT_EQ(Rows("select calendarname, date from trade_calendar where calendarname='CAL_SH'"),
              (QStringList{"CAL_SH|20240102", "CAL_SH|20240103"}));
    // The exchange refers to its calendar by name, so it has to follow the rename from CAL_CNY to
    // CAL_SH.
    EXPECT_EQ(One("select CalendarName from exchange where InnerCode=1"), "CAL_SH");

    // Onto an existing name: refused as a duplicate, nothing moves.
    row.Name = "CAL_HK";
    EXPECT_EQ(ModifyCalendarList(row, "CAL_SH", &err), -1);
    EXPECT_TRUE(IsDuplicateKeyError(err)) << err.toStdString();
    EXPECT_EQ(One("select count(*) from trade_calendar where calendarname='CAL_SH'"), "2");
}

// On a session the server dropped while idle the rename still runs in one
// transaction: its last step failing leaves the calendar as it was.
TEST_P(CalendarList, ARenameOnAKilledIdleSessionIsAllOrNothing)
{
    if (!IsMariaDb())
        GTEST_SKIP() << "a SQLite file has no server session to lose";
    QString err;
    ASSERT_TRUE(TestDb::RefuseWrites(db->manager(), "DELETE", "trade_calendar_list", &err)) << err.toStdString();
    ASSERT_TRUE(TestDb::KillManagerSession(db->manager(), &err)) << err.toStdString();
    TradeCalendarListRow row;
    row.Name = "CAL_SH";
    row.Exchange = "SSE";
    EXPECT_EQ(ModifyCalendarList(row, "CAL_CNY", &err), -1);
    // The list, the days and the exchange are each checked, because a rename committed step by
    // step would leave CAL_SH behind in at least one of them.
    EXPECT_EQ(Rows("select name from trade_calendar_list"), (QStringList{"CAL_CNY", "CAL_HK"}));
    EXPECT_EQ(One("select count(*) from trade_calendar where calendarname='CAL_CNY'"), "2");
    EXPECT_EQ(One("select CalendarName from exchange where InnerCode=1"), "CAL_CNY");
}

TEST_P(CalendarList, DeleteTakesTheDaysUnlessAnExchangeNamesTheCalendar)
{
    QString err;
    // No exchange names CAL_HK, so its entry and its days go on both backends.
    ASSERT_TRUE(DeleteCalendarList("CAL_HK", &err)) << err.toStdString();
    EXPECT_EQ(One("select count(*) from trade_calendar where calendarname='CAL_HK'"), "0");
    EXPECT_EQ(Rows("select name from trade_calendar_list"), (QStringList{"CAL_CNY"}));
    if (!IsMariaDb())
        return;  // only MariaDB enforces the exchange's reference
    EXPECT_FALSE(DeleteCalendarList("CAL_CNY", &err));
    // The error is the bare server number: 1451 is MariaDB's refusal to delete a row that a
    // foreign key still refers to. The two days must survive the refusal as well.
    EXPECT_EQ(err, "1451");
    EXPECT_EQ(One("select count(*) from trade_calendar where calendarname='CAL_CNY'"), "2");
}

// Walks one window through add, modify, delete and the year view. The steps build on each other:
// the entry added first gives the three rows that the later steps select from.
TEST_P(CalendarList, WindowAddsModifiesAndDeletesThroughItsEditors)
{
    PanelTradeCalendar* panel = OpenList();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(ColumnTexts(panel->Table(), 0), (QStringList{"CAL_CNY", "CAL_HK"}));
    EXPECT_EQ(ColumnTexts(panel->Table(), 3), (QStringList{"SSE;SZSE", ""}));

    ScriptedDialogs dialogs;
    // Nothing selected.
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_modify_data_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未选中交易日历"));

    // A new entry with an unknown exchange, then a valid one; saving twice is a duplicate.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_pushButton_add_data_clicked();
    PanelInfoTradeCalendar* e = OpenWindows<PanelInfoTradeCalendar>().back();
    e->NameEdit()->setText("CAL_SZ");
    e->RegionEdit()->setText(QStringLiteral("中国"));
    e->CentreEdit()->setText(QStringLiteral("深圳"));
    e->ExchangeEdit()->setText("SZSE;XSHE");
    e->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("无效的交易所："));
    EXPECT_EQ(dialogs.Seen().back().text, "XSHE");
    e->ExchangeEdit()->setText("SZSE");
    e->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("新增“交易日历”成功"));
    // The editor stays open after a successful save, so a second click sends the same name again
    // and meets the existing entry.
    e->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已存在的交易日历"));
    e->close();

    // Modify the selected (topmost) row.
    panel->on_pushButton_reset_clicked();
    ASSERT_EQ(panel->Table()->rowCount(), 3);
    panel->Table()->selectRow(1);
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_modify_data_clicked();
    PanelInfoTradeCalendar* m = OpenWindows<PanelInfoTradeCalendar>().back();
    EXPECT_EQ(m->windowTitle(), QStringLiteral("修改交易日历信息"));
    EXPECT_EQ(m->NameEdit()->text(), panel->Table()->item(1, 0)->text());
    m->RegionEdit()->setText(QStringLiteral("地区二"));
    m->on_pushButton_ok_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("修改成功"));
    EXPECT_EQ(One("select region from trade_calendar_list where name='" + panel->Table()->item(1, 0)->text() + "'"),
              QStringLiteral("地区二"));

    // Delete asks first, then removes the entry with its days.
    panel->Table()->selectRow(panel->Table()->rowCount() - 1);
    // The name is read before the click, because the row may be gone from the table afterwards.
    const QString last = panel->Table()->item(panel->Table()->rowCount() - 1, 0)->text();
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    panel->on_pushButton_delete_data_clicked();
    // The deletion shows two dialogs, so the question is the last but one recorded and the result
    // is the last.
    EXPECT_EQ(dialogs.Seen()[dialogs.Seen().size() - 2].text, QStringLiteral("是否删除交易日历“%1”?").arg(last));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("删除“交易日历列表”成功"));
    EXPECT_EQ(One("select count(*) from trade_calendar_list where name='" + last + "'"), "0");

    // One year view, one instance.
    panel->on_pushButton_1Y_clicked();
    PanelTradeCalendar_1Y* view = panel->YearView();
    ASSERT_NE(view, nullptr);
    // A second click must hand back the view that is already there instead of making another. The
    // test deletes that view itself.
    panel->on_pushButton_1Y_clicked();
    EXPECT_EQ(panel->YearView(), view);
    delete view;
}

// Runs every parameterised test of the suite once per backend. The tests defined below this line
// are included too, since GoogleTest expands the suites when it is initialised.
INSTANTIATE_TEST_SUITE_P(Backends, CalendarList,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

TEST_P(CalendarList, EditorInDeleteModeAsksAndDeletes)
{
    TradeCalendarListRow row;
    row.Name = "CAL_HK";
    // Created on the heap because editors delete themselves on closing. Mode 3 opens the editor
    // for deletion, as its title shows.
    auto* e = new PanelInfoTradeCalendar(row, 3);
    e->show();
    EXPECT_EQ(e->windowTitle(), QStringLiteral("删除交易日历信息"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::No);
    e->on_pushButton_delete_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("是否删除交易日历列表“CAL_HK”"));
    // Answering No has to leave the entry in place and the editor usable, since the same editor is
    // clicked again below.
    EXPECT_EQ(One("select count(*) from trade_calendar_list where name='CAL_HK'"), "1");
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    e->on_pushButton_delete_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("删除“交易日历列表”成功"));
    EXPECT_EQ(One("select count(*) from trade_calendar_list where name='CAL_HK'"), "0");
    // A window that deletes itself on closing does so through a deferred event, so the pointer can
    // still be read here.
    EXPECT_FALSE(e->isVisible());
}

TEST_P(CalendarList, DeletingACalendarAnExchangeNamesTellsTheUser)
{
    if (!IsMariaDb())
        GTEST_SKIP() << "SQLite enforces no reference";
    PanelTradeCalendar* panel = OpenList();
    ASSERT_NE(panel, nullptr);
    // Row 0 is CAL_CNY, the calendar that an exchange of the fixture names.
    panel->Table()->selectRow(0);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes).Button(QMessageBox::Ok);
    panel->on_pushButton_delete_data_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("该交易日历列表正被使用，不能删除！请查看交易所信息。"));
    EXPECT_EQ(One("select count(*) from trade_calendar where calendarname='CAL_CNY'"), "2");
}

TEST_P(CalendarList, LocalCalendarFileReplacesTheApplicationsDaysAfterAsking)
{
    Calendar calendar(1);
    // The application gets a pointer to this local calendar, so it is withdrawn at the end, before
    // the object goes out of scope.
    InstallCalendar(&calendar);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "cal.csv", "iTradeDay\n20240102\n20240103\n");
    PanelTradeCalendar* panel = OpenList();
    ASSERT_NE(panel, nullptr);
    ScriptedDialogs dialogs;
    dialogs.Files({path});  // an empty calendar asks nothing
    panel->on_pushButton_local_clicked();
    EXPECT_EQ(calendar.Count(), 2);
    // The calendar now holds two days, so the window asks before replacing them. After No the
    // count stays 2; the second file would have made it 1.
    dialogs.Files({WriteFile(dir, "cal2.csv", "iTradeDay\n20240105\n")}).Button(QMessageBox::No);
    panel->on_pushButton_local_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("交易日历已有2条数据，是否覆盖？"));
    EXPECT_EQ(calendar.Count(), 2);
    // An empty choice plays a cancelled file dialog: the user gets a message.
    dialogs.Files({}).Button(QMessageBox::Ok);
    panel->on_pushButton_local_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未选择日历文件."));
    InstallCalendar(nullptr);
}
