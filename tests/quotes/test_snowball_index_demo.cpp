/*
 * Runs the benchmark panel on demo data instead of hand-made closes, so its expectations are
 * ranges and relations rather than exact figures. The fixture seeds a scratch SQLite file through
 * the sqlite3 program, builds a second file with the desk server's demo rows, copies those over
 * the first and installs the result with its calendar. The test then adds the benchmark and the
 * index itself through the panel and reads the outcome from its widgets.
 */
#include "quotes/PanelIndex_Snowball500.h"
#include "quotes/QuotePanels.h"
#include "quotes/SnowballIndexData.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDatabases.h"
#include "tools/desk_server/DeskDatabase.h"
#include "tools/desk_server/DeskDemoCalendar.h"
#include "tools/desk_server/DeskDemoMarket.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TradingdayPlot.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

#include <qwt_plot_curve.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What a new run database holds after the demo login: run.sh's seed, then the
// desk server's demo rows and market days written over it as the start-up
// synchronisation does.
class DemoRunDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping leaves manager and scratch null; TearDown still runs, and resetting null
        // pointers does nothing.
        if (QStandardPaths::findExecutable("sqlite3").isEmpty())
            GTEST_SKIP() << "no sqlite3 program (run.sh needs it too)";
        scratch = std::make_unique<TestDb::Scratch>(TestDb::Backend::SQLite);
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();

        // The calendar's holidays first, as run.sh writes them.
        QFile history(QStringLiteral(VELK_SOURCE_DIR "/db/demo_snowball_index.sql"));
        ASSERT_TRUE(history.open(QIODevice::ReadOnly));
        QProcess seed;
        seed.start("sqlite3", {scratch->name()});
        ASSERT_TRUE(seed.waitForStarted());
        seed.write(DemoCalendarClosesSql(QDate::currentDate()).toUtf8() + history.readAll());
        // sqlite3 reads statements until its input ends; with the channel left open it would keep
        // waiting and the next line would run into its timeout.
        seed.closeWriteChannel();
        ASSERT_TRUE(seed.waitForFinished(60000));
        ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();

        const QString deskFile = desk.filePath("desk.db");
        {
            // Confined to a block because Qt wants no QSqlDatabase copy alive when removeDatabase
            // is called for its connection name.
            QSqlDatabase server = QSqlDatabase::addDatabase("QSQLITE", "demo_desk");
            server.setDatabaseName(deskFile);
            ASSERT_TRUE(server.open());
            ASSERT_TRUE(DeskDatabase::CreateDemoData(server, nullptr));
            // The market days up to today, as run.sh starts the server.
            QString error;
            ASSERT_TRUE(AddDemoMarketDays(server, QDate::currentDate(), "2026-12-13 09:00:00", &error))
                << error.toStdString();
            server.close();
        }
        QSqlDatabase::removeDatabase("demo_desk");

        manager = std::make_unique<DatabaseManager>();
        TestDb::Configure(*manager, *scratch);
        ASSERT_TRUE(manager->Connect());
        InstallDatabase(manager.get());
        QSqlQuery query(manager->Connection());
        // Attaching the server's file lets a single SQLite connection see both databases, so plain
        // insert-select statements can copy the rows.
        ASSERT_TRUE(query.exec("attach database '" + deskFile + "' as desk")) << query.lastError().text().toStdString();
        const char* const copies[] = {
            "replace into daily_quote (Date, SecuCode, SecuName, Close, OpDatetime) "
            "select Date, SecuCode, SecuName, Close, OpDatetime from desk.daily_quote",
            "replace into daily_quote_index (Date, SecuCode, Close, OpDatetime) "
            "select Date, SecuCode, Close, OpDatetime from desk.daily_quote_index",
            "replace into trade_calendar (calendarname, date, TradeDayOrNot, Remark, OpDatetime) "
            "select calendarname, date, TradeDayOrNot, Remark, OpDatetime from desk.trade_calendar",
        };
        // With replace, a copied row takes the place of a seeded one with the same unique key,
        // while seeded rows without a counterpart stay.
        for (const char* sql : copies)
            ASSERT_TRUE(query.exec(sql)) << sql << ": " << query.lastError().text().toStdString();
        ASSERT_TRUE(query.exec("detach database desk"));
        // No database is passed, so this comes after InstallDatabase, and after the trade_calendar
        // rows have been copied in.
        ASSERT_TRUE(calendar.LoadFromDatabase("CAL_CNY"));
        InstallCalendar(&calendar);
    }

    // The registry is reset while the database and calendar are still installed, and the
    // connection is dropped before the scratch file it uses.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        InstallCalendar(nullptr);
        InstallDatabase(nullptr);
        manager.reset();
        scratch.reset();
    }

    QTemporaryDir desk;
    std::unique_ptr<TestDb::Scratch> scratch;
    std::unique_ptr<DatabaseManager> manager;
    Calendar calendar{0};
};

// The data grows with the current date, so the expected last day is computed from it. No dialog
// may appear at either step, which means that both series were found and matched the index day for
// day.
TEST_F(DemoRunDatabase, TheBenchmarkOfTheDemoGetsACurveAndAStatisticsRow)
{
    // The last close before the trading day: both series end there.
    EXPECT_EQ(LastCommonQuoteDate(), DemoLastCloseDay(QDate::currentDate()).toString("yyyyMMdd"));

    RegisterQuotePanels();
    auto* panel = qobject_cast<PanelIndex_Snowball500*>(GetPanel(81));
    ASSERT_NE(panel, nullptr);
    ScriptedDialogs dialogs;
    panel->on_pushButton_add_from_database_clicked();
    // GoogleTest evaluates the streamed part only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(dialogs.Seen().empty()) << dialogs.Seen().front().text.toStdString();
    ASSERT_EQ(panel->StatisticsTable()->rowCount(), 1);
    ASSERT_EQ(panel->Chart()->Curves().size(), 1u);
    // Every demo day is a trading day of the demo calendar, so each is drawn.
    EXPECT_EQ(static_cast<int>(panel->Chart()->Curves()[0]->dataSize()), panel->ValuesTable()->rowCount());
    EXPECT_GT(panel->ValuesTable()->rowCount(), 400);
    // Column 8 is beta. The range is wide because the demo closes vary with the day of the run.
    const double beta = panel->StatisticsTable()->item(0, 8)->text().toDouble();
    EXPECT_GT(beta, 0.1);
    EXPECT_LT(beta, 0.6);
    // A period without closes would read nan%. The demo days run up to the present, so each of the
    // six periods has to hold at least one.
    for (int column = 9; column < 15; ++column)
        EXPECT_NE(panel->StatisticsTable()->item(0, column)->text(), "nan%") << column;

    panel->KindBox()->setCurrentIndex(1);
    panel->CodeBox()->setEditText("000905.SH");
    panel->on_pushButton_add_from_database_clicked();
    EXPECT_TRUE(dialogs.Seen().empty());
    ASSERT_EQ(panel->StatisticsTable()->rowCount(), 2);
    // The index scored against itself has to give a beta of exactly 1, whatever the demo closes
    // are.
    EXPECT_EQ(panel->StatisticsTable()->item(1, 8)->text(), "1.0000");

    // A picture of the panel is saved only if the environment variable names a directory; the
    // test's result does not depend on it.
    const QByteArray shots = qgetenv("VELK_SHOT_DIR");
    if (!shots.isEmpty()) {
        panel->resize(1600, 800);
        panel->show();
        panel->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath("22-81.png"));
    }
}

} // namespace
