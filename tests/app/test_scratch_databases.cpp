#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

// The harness itself: both backends give a fresh, writable database.
class ScratchDatabase : public ::testing::TestWithParam<TestDb::Backend> {};

TEST_P(ScratchDatabase, CreatesWritableDatabase)
{
    VELK_NEED_BACKEND(GetParam());
    TestDb::Scratch scratch(GetParam(), false);
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    {
        QSqlDatabase db = scratch.Open("scratch_smoke");
        ASSERT_TRUE(db.isOpen());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table t (a int, b varchar(20))"));
        ASSERT_TRUE(q.exec("insert into t values (1, 'O''Neil; x')"));
        ASSERT_TRUE(q.exec("select b from t"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "O'Neil; x");
    }
    QSqlDatabase::removeDatabase("scratch_smoke");
}

// The test server runs at a Linux server's defaults: table names and
// aliases are case-sensitive, so a statement that spells one otherwise than
// the schema fails here as it would at a desk.
TEST(ScratchDatabaseMariaDb, TableNamesAndAliasesAreCaseSensitive)
{
    VELK_NEED_BACKEND(TestDb::Backend::MariaDB);
    TestDb::Scratch scratch(TestDb::Backend::MariaDB);
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    {
        QSqlDatabase db = scratch.Open("scratch_case");
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select @@lower_case_table_names"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        EXPECT_TRUE(q.exec("select count(*) from daily_quote"));
        EXPECT_FALSE(q.exec("select count(*) from Daily_Quote"));
        EXPECT_FALSE(q.exec("select a.Date from daily_quote as A"));
    }
    QSqlDatabase::removeDatabase("scratch_case");
}

TEST(SqlScript, SplitsOnlyOutsideQuotesAndComments)
{
    const QStringList parts = TestDb::SplitSqlScript(
        "-- a; comment\ncreate table t(a text);\ninsert into t values('x;y'),(\"p;q\");\n select 1");
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1], "insert into t values('x;y'),(\"p;q\")");
    EXPECT_EQ(parts[2], "select 1");
}

INSTANTIATE_TEST_SUITE_P(Backends, ScratchDatabase,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });
