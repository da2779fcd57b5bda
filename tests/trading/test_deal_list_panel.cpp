/*
 * Drives the deal list window and the manual deal window through their button handlers, against a
 * desk fixture and a SQLite database installed for each run. Dialog answers are queued in
 * ScriptedDialogs before the click that needs them, and the text of the last box shown is then
 * read back through Seen(). Deals pass from CSV files or database rows into the table, and
 * applying them changes the stock line that PositionOf reads. The clock is set before a window is
 * built, since the windows take their opening day from it.
 */
#include "DeskFixture.h"
#include "Shots.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "stores/DeskDay.h"
#include "stores/SimulatedDay.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "support/SetClock.h"
#include "trading/PanelDealManual.h"
#include "trading/TransactionsTable.h"
#include "trading/deals/PanelDealList.h"

#include <QComboBox>
#include <QLineEdit>
#include <QDateTimeEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace DeskTest;
using namespace TradingTest;

namespace {

QString Fixture(const char* name)
{
    return QString::fromUtf8(VELK_TRADING_DATA) + "/" + name;
}

} // namespace

TEST(DealListPanel, LoadsFiltersAppliesAndDeletes)
{
    Desk desk;
    TestDb::InstalledDb db{TestDb::Backend::SQLite, QString(VELK_TEST_DATA_DIR), {}};
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ScriptedDialogs dialogs;
    PanelDealList panel;

    // No file chosen, then a long CSV: loaded, the table untouched.
    dialogs.Text(QString()).Button(QMessageBox::Ok);
    // The null text queued above answers the file choice as a cancelled one, and the Ok closes the
    // message that follows.
    panel.on_pushButton_load_csv_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("未选择文件."));
    dialogs.Text(Fixture("deals_long.csv")).Button(QMessageBox::Ok);
    panel.on_pushButton_load_csv_clicked();
    EXPECT_EQ(panel.LoadedDeals().size(), 2u);
    EXPECT_EQ(dialogs.Seen().back().text,
              QString::fromUtf8("从文件：") + Fixture("deals_long.csv") + QString::fromUtf8("读入2条成交记录"));
    // Loading only fills LoadedDeals; rows appear once a query runs over them.
    EXPECT_EQ(panel.Table()->rowCount(), 0);

    // The span has to be moved to March 2024 first, because the window opens on the desk's own day
    // and the query filters by date.
    panel.BeginEdit()->setDate(QDate(2024, 3, 1));
    panel.EndEdit()->setDate(QDate(2024, 3, 31));
    panel.on_pushButton_query_clicked();
    EXPECT_EQ(panel.Table()->rowCount(), 2);
    panel.AccountBox()->setCurrentText("10002");
    panel.on_pushButton_query_clicked();
    // A failed row count stops the test here, so item(0, 2) below is not read from a missing row.
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    EXPECT_EQ(panel.Table()->item(0, 2)->text(), "503");

    // A CSV without deals empties the loaded deals.
    dialogs.Text(Fixture("deals_long_zero.csv")).Button(QMessageBox::Ok);
    panel.on_pushButton_load_csv_clicked();
    EXPECT_TRUE(panel.LoadedDeals().empty());
    EXPECT_TRUE(dialogs.Seen().back().text.startsWith(QString::fromUtf8("未从文件：")));

    // Short deals go above the rows there and apply to the local account once.
    dialogs.Text(Fixture("deals_short.csv")).Button(QMessageBox::Ok);
    panel.on_pushButton_load_csv_simple_clicked();
    EXPECT_EQ(panel.Table()->rowCount(), 3);
    EXPECT_EQ(panel.Table()->item(0, 1)->text(), "09:30:00");
    SaveShot(&panel, "21-deal-list");
    // Taken before the first apply, so the check measures the change and does not depend on what
    // the desk holds at the start.
    const Position1 before = desk.PositionOf(kStock, PS_Stock);
    panel.on_pushButton_apply_clicked();
    // The second click must book nothing more: the total rises by 800 over both clicks, where
    // booking the deals twice would give 1,600.
    panel.on_pushButton_apply_clicked();
    EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Total - before.Total, 800);

    // The database rows, and a delete of one of them.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    TransactionsRow row;
    row.TradeDate = "20240315";
    row.FundAccountCode = "10001";
    row.SecuCode = "600000.SH";
    row.Action = QString::fromUtf8("买");
    row.Property = "-";
    row.Hedge = "-";
    row.DealVolume = 100;
    row.DealPrice = "10";
    row.OrderNo = "1";
    row.TransNo = "T9";
    row.TransTime = "10:00:00.000";
    row.GroupNo = row.StrategyNo = "0";
    row.Reserved1 = row.Reserved2 = row.Reserved3 = "-";
    ASSERT_TRUE(SaveTransactionsRow(row, nullptr));
    // Reset puts the span back on the desk's day, so March is set again below; otherwise the row
    // dated 20240315 would lie outside the query.
    panel.on_pushButton_reset_clicked();
    panel.BeginEdit()->setDate(QDate(2024, 3, 1));
    panel.EndEdit()->setDate(QDate(2024, 3, 31));
    panel.on_pushButton_query_db_clicked();
    ASSERT_EQ(panel.Table()->rowCount(), 1);
    panel.on_delete_db_clicked(0, 0);
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("删除成功!"));
    EXPECT_EQ(panel.Table()->rowCount(), 0);
    // Querying again reads the database afresh, which shows that the stored row is gone and not
    // just its line in the table.
    panel.on_pushButton_query_db_clicked();
    EXPECT_EQ(panel.Table()->rowCount(), 0);

    // Keyfile: a missing one shows nothing and is not created.
    dialogs.Text(Fixture("absent.key"));
    panel.on_pushButton_load_gw_clicked();
    EXPECT_EQ(panel.Table()->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(Fixture("absent.key")));
    panel.on_pushButton_clear_clicked();
    // Clearing leaves the loaded deals in place, so two are still held although the table has no
    // rows.
    EXPECT_EQ(panel.LoadedDeals().size(), 2u);
}

// Both deal windows open on the desk's day and time, not the machine's: the
// list's span is that day, and a manual deal starts at that day and time.
TEST(DealListPanel, DealWindowsOpenOnTheDesksClock)
{
    Desk desk;
    TestDb::InstalledDb db{TestDb::Backend::SQLite, QString(VELK_TEST_DATA_DIR), {}};
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // The time is given in milliseconds since midnight: (10 x 60 + 30) x 60,000 = 37,800,000,
    // which is 10:30. Both windows are built after this line, so they open on 2031-06-13.
    const SetClock clock(20310613, (10 * 60 + 30) * 60000);
    const QDate day(2031, 6, 13);

    PanelDealList panel;
    EXPECT_EQ(panel.BeginEdit()->date(), day);
    EXPECT_EQ(panel.EndEdit()->date(), day);
    // Moves the date off the desk's day, so the check after the reset cannot pass on the value set
    // at opening.
    panel.BeginEdit()->setDate(QDate(2024, 3, 1));
    panel.on_pushButton_reset_clicked();
    EXPECT_EQ(panel.BeginEdit()->date(), day);

    PanelDeal_Manual manual;
    EXPECT_EQ(manual.DateEdit()->text(), "20310613");
    // Only hour and minute are compared, leaving the seconds free.
    EXPECT_TRUE(manual.TimeEdit()->text().startsWith("10:30:")) << manual.TimeEdit()->text().toStdString();
}

// While the desk's day is owed (the database gone at midnight) a deal typed in
// 补录成交 or applied from the deal list is not booked on the ended day's
// lines: the window says why, the stock line stays as it was.
TEST(DealListPanel, DealsWaitWhileTheDesksDayIsOwed)
{
    const char* const owed = "新交易日尚未接续（数据库不可用），暂不补充成交，接续完成后再试";
    const struct
    {
        bool fromList;
        // How the message must begin. A manual deal gives the reason at once, while the list first
        // reports 0 deals booked; both end with the owed text.
        const char* said;
    } cases[] = {
        {false, owed},
        {true, "已补充0笔，其余未补充："},
    };
    // Each case builds its own desk, database and clock, so a booking or an owed day from one
    // cannot reach the other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromList ? "deal list" : "补录成交");
        Desk desk;
        desk.UseRealDispatch();
        TestDb::InstalledDb db{TestDb::Backend::SQLite, QString(VELK_TEST_DATA_DIR), {}};
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        const SetClock clock(20240314, 10 * 3600 * 1000);
        RestoreSimulatedDay();
        // The day starts on 20240314 with the database still open. Only then is the connection
        // closed and the date moved on, so that Check() meets the new day without a database and
        // leaves it owed.
        DeskDay::Instance().Start();
        const int32_t held = desk.PositionOf(kStock, PS_Stock).Total;
        GetDatabase()->Connection().close();
        SetToday(20240315);
        DeskDay::Instance().Check();
        // Without an owed day the deals could be booked normally and the checks below would mean
        // nothing, so the test stops here.
        ASSERT_TRUE(SimulatedDayOwed());

        ScriptedDialogs dialogs;
        PanelDealList panel;
        PanelDeal_Manual manual;
        if (c.fromList) {
            dialogs.Text(Fixture("deals_short.csv")).Button(QMessageBox::Ok);
            panel.on_pushButton_load_csv_simple_clicked();
            dialogs.Button(QMessageBox::Ok);
            panel.on_pushButton_apply_clicked();
        } else {
            manual.CodeEdit()->setText("600000");
            manual.PriceEdit()->setText("10");
            manual.QuantityEdit()->setText("100");
            dialogs.Button(QMessageBox::Ok);
            manual.on_pushButton_save_clicked();
        }
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_TRUE(dialogs.Seen().back().text.startsWith(QString::fromUtf8(c.said)))
            << dialogs.Seen().back().text.toStdString();
        EXPECT_TRUE(dialogs.Seen().back().text.endsWith(QString::fromUtf8(owed)));
        EXPECT_EQ(desk.PositionOf(kStock, PS_Stock).Total, held) << "nothing booked";
        // Reopened while db and desk are still in scope, so their destructors run with the
        // connection open again.
        GetDatabase()->Connection().open();
    }
}
