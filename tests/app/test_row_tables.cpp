/*
 * Checks how query results become typed rows: columns are taken by position, loads append to the
 * table, and a failure returns false with an optional code and text. The tables take no
 * connection; they use the manager last given to InstallDatabase, so a test that installs its own
 * has to clear it before that manager is destroyed. RowTableTest runs on SQLite and MariaDB with
 * three seeded books. The RowTableReconnect tests need MariaDB, because they kill the server
 * session under an open manager.
 */
#include "DbTestSupport.h"

#include "app/Facade.h"
#include "app/RowTables.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include <thread>

using DbTest::LogCapture;
using TestDb::Backend;

namespace {

class RowTableTest : public DbTest::InstalledDatabase
{
protected:
    void SetUp() override
    {
        InstalledDatabase::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the inserts would run with no usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // No column list, so the twelve values must follow the schema's column order. Books 1 and
        // 3 share account 7 and book 2 alone has 8; the filters and row counts below rely on that.
        Run(QString::fromUtf8("insert into book values (1,'交易','Alpha',7,'D1','T1','','m1','2024-01-02 09:00:00','正常','','op')"));
        Run(QString::fromUtf8("insert into book values (2,'复制','Beta',8,'D2','T2','N','m2','2024-01-03 09:00:00','停用','按合约','')"));
        Run(QString::fromUtf8("insert into book values (3,'交易','Gamma',7,'D3','T3','','','','正常','按标的','')"));
    }

    static QStringList Names(const BookTable& table)
    {
        QStringList names;
        for (const BookRow& row : table)
            names << row.BookName;
        return names;
    }
};

} // namespace

TEST(RowTableStatement, LoadKeepsTheWhereTextAsGiven)
{
    // The statement puts its own space before the where text, hence two here; a text without a
    // leading space works as well.
    EXPECT_EQ(SelectAllStatement("book", " where BookAccount='7'"), "select * from book  where BookAccount='7';");
    EXPECT_EQ(SelectAllStatement("book", ""), "select * from book ;");
    // A name that is not a plain identifier gives an empty statement instead of one with the text
    // in it.
    EXPECT_EQ(SelectAllStatement("book; drop table book", ""), "");
    EXPECT_EQ(SelectAllStatement("", ""), "");
}

TEST_P(RowTableTest, LoadReadsEveryColumnByPosition)
{
    BookTable table;
    ASSERT_TRUE(table.Load("book", " where BookAccount='7'"));
    ASSERT_EQ(table.size(), 2u);
    // Neighbouring columns of this row hold different values, so a shift by one position would
    // show.
    const BookRow& first = table[0];
    EXPECT_EQ(first.BookID, 1);
    EXPECT_EQ(first.BookType, QString::fromUtf8("交易"));
    EXPECT_EQ(first.BookName, "Alpha");
    EXPECT_EQ(first.BookAccount, 7);
    EXPECT_EQ(first.Division, "D1");
    EXPECT_EQ(first.Trader, "T1");
    EXPECT_EQ(first.NonTrader, "");
    EXPECT_EQ(first.Memo, "m1");
    EXPECT_EQ(first.CreateTime, "2024-01-02 09:00:00");
    EXPECT_EQ(first.Status, QString::fromUtf8("正常"));
    // A row's empty text wins over the record's default.
    EXPECT_EQ(first.ModeExposure, "");
    EXPECT_EQ(first.Operation, "op");
    EXPECT_EQ(table[1].ModeExposure, QString::fromUtf8("按标的"));
    EXPECT_EQ(BookRow().ModeExposure, QString::fromUtf8("标的分类"));
}

TEST_P(RowTableTest, LoadsAppendAndAnEmptyResultChangesNothing)
{
    BookTable table;
    ASSERT_TRUE(table.Load("book", " where BookAccount='8'"));
    ASSERT_TRUE(table.Load("book", " where BookAccount='7' order by BookID"));
    // Beta comes first because its load ran first: the second load neither clears nor reorders
    // what is there.
    EXPECT_EQ(Names(table), (QStringList{"Beta", "Alpha", "Gamma"}));
    // No matching row is a successful read, not a failure.
    ASSERT_TRUE(table.Load("book", " where BookAccount='99'"));
    EXPECT_EQ(table.size(), 3u);
}

TEST_P(RowTableTest, FailingStatementReportsWithoutPrintingOrLogging)
{
    BookTable table;
    LogCapture log;
    QString code = "untouched", text;
    // Capturing ends before the first expectation, otherwise gtest's own failure messages would be
    // swallowed.
    testing::internal::CaptureStdout();
    const bool loaded = table.Query("select * from no_such_table", &code, &text);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    // 1146 is MariaDB's code for a missing table; SQLite has only its general error 1.
    EXPECT_EQ(code, IsMariaDb() ? "1146" : "1");
    EXPECT_TRUE(text.contains("no_such_table")) << text.toStdString();
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();
    EXPECT_TRUE(table.empty());
}

// The third row fails to compute (an integer overflow): SQLite has handed out
// two rows by then, which read as the whole answer.
TEST_P(RowTableTest, AFailureAfterTheFirstRowsIsAFailedRead)
{
    BookTable table;
    QString code, text;
    // The subtraction builds the smallest 64-bit integer. Its absolute value, 9223372036854775808,
    // is one above the largest, so abs fails, and only for book 3, which the ordering puts last.
    const bool loaded = table.Query(QStringLiteral("select *, case when BookID = 3 then abs(-9223372036854775807 - 1) "
                                                   "else 0 end from book order by BookID"),
                                    &code, &text);
    EXPECT_FALSE(loaded) << Names(table).join(',').toStdString();
    EXPECT_FALSE(text.isEmpty());
}

TEST_P(RowTableTest, TableNameMustBeAPlainName)
{
    BookTable table;
    EXPECT_FALSE(table.Load("book; delete from book", ""));
    // All three books are still there, so the delete in the refused name did not run.
    ASSERT_TRUE(table.Load("book", ""));
    EXPECT_EQ(table.size(), 3u);
}

TEST_P(RowTableTest, ShortResultLeavesTheRestEmpty)
{
    BookTable books;
    ASSERT_TRUE(books.Query("select BookID, BookType from book where BookID = 2"));
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].BookID, 2);
    EXPECT_EQ(books[0].BookType, QString::fromUtf8("复制"));
    // Book 2 has account 8, but the column was not selected: fields past the end of the result
    // read as zero or empty.
    EXPECT_EQ(books[0].BookAccount, 0);
    EXPECT_EQ(books[0].Operation, "");

    TextTable7 texts;
    ASSERT_TRUE(texts.Query("select BookName, Trader from book where BookID = 1"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].values[0], "Alpha");
    EXPECT_EQ(texts[0].values[1], "T1");
    EXPECT_EQ(texts[0].values[6], "");
}

TEST_P(RowTableTest, NonNumericIntegerColumnReadsZero)
{
    Run("insert into client_basic_info values ('C1','P1','Desk one',12,'产品','开户','M','S')");
    ClientBasicInfoTable clients;
    // 'x12' stands in the fourth place, where ClientAccount is read. It gives 0, neither 12 nor a
    // failed load, and the columns after it keep their places.
    ASSERT_TRUE(clients.Query("select ClientID, CounterpartyID, ClientName, 'x12', ClientType from client_basic_info"));
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].ClientAccount, 0);
    EXPECT_EQ(clients[0].ClientType, QString::fromUtf8("产品"));
    EXPECT_EQ(clients[0].SalesNo, "");

    // Loads append, so without this the next size would be 2.
    clients.clear();
    ASSERT_TRUE(clients.Load("client_basic_info", " where ClientAccount=12"));
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].ClientAccount, 12);
    EXPECT_EQ(clients[0].ClientManagerNo, "M");
    EXPECT_EQ(clients[0].SalesNo, "S");
}

TEST_P(RowTableTest, StructurePictureIsReadAsRawBytes)
{
    // The length is given because the data holds a zero byte; without it the array would stop
    // after 8 bytes. 0xff is not valid UTF-8, so a detour through text would change the picture.
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\x01\xff", 11);
    {
        QSqlQuery insert(manager->Connection());
        ASSERT_TRUE(insert.prepare("insert into structure_info values (?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v : {QVariant(QString::fromUtf8("雪球")), QVariant(picture), QVariant("1Y"),
                                  QVariant("A"), QVariant("R"), QVariant("R3"), QVariant("F")})
            insert.addBindValue(v);
        ASSERT_TRUE(insert.exec());
    }
    StructureInfoTable table;
    ASSERT_TRUE(table.Query(QString::fromUtf8("select * from structure_info where name = '雪球'")));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].payoff_pic, picture);
    EXPECT_EQ(table[0].term, "1Y");
    EXPECT_EQ(table[0].feature, "F");
}

TEST_P(RowTableTest, TierAndTextTables)
{
    Run("insert into option_structure_tier values ('P1','vol','0.2'),('P1','strike','100'),('P2','vol','0.3')");
    OptionStructureTierTable tiers;
    // The order puts "strike" before "vol", the reverse of insertion.
    ASSERT_TRUE(tiers.Load("option_structure_tier", "where TradeID ='P1' order by ParamName"));
    ASSERT_EQ(tiers.size(), 2u);
    EXPECT_EQ(tiers[0].ParamName, "strike");
    EXPECT_EQ(tiers[0].ParamValue, "100");
    EXPECT_EQ(tiers[1].TradeID, "P1");

    TextTable5 five;
    // ParamValue and TradeID are selected twice to fill five places, so the last one is the
    // TradeID.
    ASSERT_TRUE(five.Query("select TradeID, ParamName, ParamValue, ParamValue, TradeID from option_structure_tier "
                           "where TradeID = 'P2'"));
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].values[4], "P2");
}

TEST_P(RowTableTest, WorkerThreadLoadsOnItsOwnConnection)
{
    BookTable table;
    bool loaded = false;
    // A Qt SQL connection may be used only by the thread that created it, so this load needs
    // another one than the test's thread. The join makes loaded and table readable here
    // afterwards.
    std::thread worker([&] { loaded = table.Load("book", ""); });
    worker.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(table.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Backends, RowTableTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         DbTest::BackendParamName);

TEST(RowTable, WithoutDatabaseNothingIsAppended)
{
    InstallDatabase(nullptr);
    BookTable table;
    QString code = "untouched";
    EXPECT_FALSE(table.Load("book", "", &code));
    // With no database installed the load fails before any statement, and the caller's code is not
    // written.
    EXPECT_EQ(code, "untouched");
    EXPECT_TRUE(table.empty());

    // A manager that was never connected also gives a plain false.
    DatabaseManager notConnected;
    InstallDatabase(&notConnected);
    EXPECT_FALSE(table.Query("select 1"));
    // notConnected is local, so the installed pointer must be cleared before it goes out of scope.
    InstallDatabase(nullptr);
}

namespace {

// A row load on a MariaDB session that the server has killed.
class RowTableReconnect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(Backend::MariaDB);
        scratch = std::make_unique<TestDb::Scratch>(Backend::MariaDB);
        ASSERT_TRUE(scratch->ok());
        ASSERT_TRUE(admin.ok());
        TestDb::Configure(manager, *scratch);
    }
    void TearDown() override
    {
        // gtest calls TearDown even after a skipped or failed SetUp, so nothing here may rely on
        // scratch. The manager is a member and must be uninstalled before it is destroyed.
        InstallDatabase(nullptr);
        if (!user.isEmpty())
            admin.Exec("DROP USER IF EXISTS '" + user + "'@'127.0.0.1'");
    }

    // Members are destroyed in reverse order, so the manager goes before the scratch database it
    // is connected to.
    std::unique_ptr<TestDb::Scratch> scratch;
    DbTest::MariaDbAdmin admin;
    DatabaseManager manager;
    // Empty unless a test makes its own server account; TearDown drops the account named here.
    QString user;
};

} // namespace

TEST_F(RowTableReconnect, ReopensPrintsAndReadsTheRowsOfTheSecondRun)
{
    ASSERT_TRUE(manager.Connect());
    InstallDatabase(&manager);
    ASSERT_TRUE(manager.Exec("insert into book (BookID, BookName) values (1, 'Alpha'), (2, 'Beta')"));
    // The kill comes from the admin's session, so the manager learns of the loss only with its
    // next statement.
    ASSERT_TRUE(admin.Kill(DbTest::ConnectionId(manager)));

    LogCapture log;
    BookTable table;
    QString code;
    testing::internal::CaptureStdout();
    const bool loaded = table.Load("book", "order by BookID", &code);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << code.toStdString();
    // The exact text also shows that the reopening is reported once.
    EXPECT_EQ(printed, "mysql is reopened and retry.\n");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].BookName, "Beta");
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Text().toStdString();
}

TEST_F(RowTableReconnect, FailedReopenGivesNoRows)
{
    // Set before the account is created, so TearDown removes it even if a later step fails.
    user = DbTest::UniqueName("gone");
    ASSERT_TRUE(admin.Exec("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'pw'"));
    ASSERT_TRUE(admin.Exec("GRANT ALL ON `" + scratch->name() + "`.* TO '" + user + "'@'127.0.0.1'"));
    manager.SetUser(user);
    manager.SetPassword("pw");
    ASSERT_TRUE(manager.Connect());
    InstallDatabase(&manager);
    ASSERT_TRUE(manager.Exec("insert into book (BookID, BookName) values (1, 'Alpha')"));
    // Dropping the account does not end its open session, and a killed session alone could be
    // reopened. Both are needed for the reopening to fail.
    ASSERT_TRUE(admin.Exec("DROP USER '" + user + "'@'127.0.0.1'"));
    ASSERT_TRUE(admin.Kill(DbTest::ConnectionId(manager)));

    BookTable table;
    QString code, text;
    testing::internal::CaptureStdout();
    const bool loaded = table.Query("select * from book", &code, &text);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    // The caller still gets a connection-lost code, so it can tell this from a faulty statement.
    EXPECT_TRUE(IsConnectionLostError(code)) << code.toStdString();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(table.empty());
}
