/*
 * Sends statements through the store's query helpers and checks the rows, the errors and the
 * location they report, on SQLite and on MariaDB. InstalledDb makes its database the one that free
 * functions such as DatabaseLocation use, so it is built before any query and lives to the end of
 * the test. The last test covers a read that breaks off midway, which has to count as failed
 * although a row had already arrived.
 */
#include "StoreTestSupport.h"

#include "stores/InfoTypeTable.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "stores/DailySettlement.h"
#include "stores/RowQuery.h"
#include "stores/SimulatedDayParts.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <string>

using TestDb::Backend;

namespace {
// Holds no state beyond the backend parameter; each test builds its own database, because the
// fixtures to load differ.
class StoreRows : public ::testing::TestWithParam<Backend> {};
} // namespace

TEST_P(StoreRows, InfoTypeRowsReadEighteenColumnsAndAppend)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"secu_fixture.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    InfoTypeTable table;
    ASSERT_TRUE(table.Query("select * from info_type where ClassCode='F_IF';"));
    ASSERT_EQ(table.size(), 2u);
    // Refers into the table, so it is used only before the later queries add rows to it.
    const InfoTypeRow& row = table[0];
    EXPECT_EQ(row.ClassCode, "F_IF");
    EXPECT_EQ(row.ClassAbbr, "IF");
    EXPECT_EQ(row.Name, QString::fromUtf8("沪深300"));
    EXPECT_EQ(row.Type, QString::fromUtf8("股指"));
    EXPECT_EQ(row.Exchange, "CFFEX");
    EXPECT_EQ(row.Contract, "IF");
    EXPECT_EQ(row.Multiplier, 300);
    EXPECT_EQ(row.QuoteUnit, QString::fromUtf8("指数点"));
    EXPECT_EQ(row.PriceTick, QString::fromUtf8("0.2点"));
    EXPECT_EQ(row.Month, QString::fromUtf8("当月、下月及随后两个季月"));
    EXPECT_EQ(row.Time, "9:30-11:30,13:00-15:00");
    EXPECT_EQ(row.Night, QString::fromUtf8("否"));
    EXPECT_EQ(row.Inhouse, QString::fromUtf8("是"));
    EXPECT_EQ(table[1].Multiplier, 100);

    // A second query appends after the rows held; one without rows adds none.
    ASSERT_TRUE(table.Query("select * from info_type where ClassCode='O_CU';"));
    // An empty result is a success: Query returns true, and only a statement that fails gives
    // false.
    ASSERT_TRUE(table.Query("select * from info_type where ClassCode='none';"));
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table[2].ClassAbbr, "cu_o");
}

TEST_P(StoreRows, FailingSelectReportsItsErrorAndAddsNothing)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    InfoTypeTable table;
    QString code;
    QString text;
    // Opened just before the call, so that only the failing query's output is judged: the error
    // goes to the two out parameters, not to stdout.
    StoreTest::StdoutCapture out;
    EXPECT_FALSE(table.Query("select * from info_typo;", &code, &text));
    EXPECT_TRUE(out.Text().isEmpty());
    EXPECT_FALSE(code.isEmpty());
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(table.empty());
    // A failed statement leaves the database installed, so its location can still be named.
    EXPECT_FALSE(DatabaseLocation().isEmpty());
}

// Where the data-load log says the data came from: the server and database,
// or for a file database the file itself (it read ":/…/zeb.db", host empty).
TEST_P(StoreRows, LocationNamesTheServerOrTheFile)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const QSqlDatabase connection = db.manager().Connection();
    const QString location = QString::fromUtf8(DatabaseLocation());
    if (GetParam() == Backend::SQLite) {
        EXPECT_FALSE(location.startsWith(QLatin1Char(':'))) << location.toStdString();
        EXPECT_TRUE(QFileInfo(location).isAbsolute()) << location.toStdString();
        EXPECT_TRUE(QFileInfo(location).exists()) << location.toStdString();
        // Compared in canonical form, since two spellings or a symbolic link may name one file. Qt
        // returns an empty string for a missing file, which is why existence is checked first.
        EXPECT_EQ(QFileInfo(location).canonicalFilePath(), QFileInfo(connection.databaseName()).canonicalFilePath());
    } else {
        EXPECT_EQ(location, connection.hostName() + ":" + connection.databaseName());
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreRows, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

// No InstalledDb here: QueryRows must return false without calling back, although "select 1" would
// give one row on any database. The parameterized tests run as Backends/StoreRows, so this plain
// test does not clash with their fixture.
TEST(StoreRows, NoDatabaseNoRows)
{
    int rows = 0;
    EXPECT_FALSE(QueryRows("select 1", [&](const QSqlQuery&) { ++rows; }));
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(DatabaseLocation().isEmpty());
}

// The day's turn reads today's parts and the kept fills over tables whose
// second row fails to compute (a view whose column overflows there): SQLite
// has handed out the first row by then. Each read is a failed read, never a
// one-row answer; before, each took the fetch error for the end of its rows.
TEST(TurnReads, ARowThatFailsAfterTheFirstIsAFailedRead)
{
    VELK_NEED_BACKEND(Backend::SQLite);
    StoreTest::InstalledDb db(Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    DatabaseManager& manager = *GetDatabase();
    // The lowest 64-bit integer has no positive counterpart, so SQLite's abs raises an integer
    // overflow. It is written as a subtraction because SQLite would read 9223372036854775808 as a
    // floating-point number. Row 1 gives 1 and row 2 fails.
    const QString overflow = QStringLiteral("case when n = 2 then abs(-9223372036854775807 - 1) else 1 end");
    const struct
    {
        const char* table;
        // The %1 marks the column that receives the overflow expression; the others are constants
        // or n, so nothing else can fail.
        QString columns;  // over the rows n = 1, 2
        std::function<bool()> readWhole;
    } cases[] = {
        {"sim_day_line",
         QStringLiteral("20240307 as TradeDate, 10001 as Account, n as Instrument, 0 as Slot, %1 as Quantity, "
                        "0.0 as Cost, 0.0 as Margin")
             .arg(overflow),
         [&] { return ReadTodaysParts(manager, 10001, 20240307).whole; }},
        {"sim_day_trade",
         QStringLiteral("x'00' as Record, %1 as Closed, 0 as CloseQuantity, 0.0 as CloseCost, 0.0 as CloseMargin, "
                        "0 as CloseTodayQuantity, 0.0 as CloseTodayCost, 0.0 as CloseTodayMargin, 10001 as Account")
             .arg(overflow),
         [&] { return DayParts::ReadKeptFills(manager, QStringLiteral("where Account=?"), {10001}).whole; }},
    };
    // Uses the manager's own connection, the one handed to the reads under test, so they see these
    // views.
    QSqlQuery setUp(manager.Connection());
    ASSERT_TRUE(setUp.exec("create table turn_rows (n integer)"));
    ASSERT_TRUE(setUp.exec("insert into turn_rows values (1), (2)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Frees the name, so that the read's unchanged statement finds the view in place of the
        // table.
        setUp.exec(QStringLiteral("drop table if exists %1").arg(QLatin1String(c.table)));
        // Creating the view computes nothing; the overflow comes only when a read steps to the
        // second row.
        ASSERT_TRUE(setUp.exec(QStringLiteral("create view %1 as select %2 from turn_rows")
                                   .arg(QLatin1String(c.table), c.columns)))
            << setUp.lastError().text().toStdString();
        EXPECT_FALSE(c.readWhole());
    }
}
