/*
 * Checks the helpers that build SQL text, first by comparing their output with fixed strings and
 * then by running that output on SQLite and MariaDB. The string tests need no database. The
 * database tests share a fixture that opens a scratch database, creates table t and drops the
 * connection again after the test. They insert rows through the quoting helpers and read them back
 * through the condition helpers, so a value has to survive both directions.
 */
#include "foundation/SqlText.h"

#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {
// Converts to std::string so that a result compares with a plain C string and gtest prints it
// readably on failure.
std::string S(const QString& s) { return s.toStdString(); }
} // namespace

TEST(SqlLiterals, QuoteNumbersAndDates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; QString found; const char* expected; };
    // Empty text separates the two quoting helpers: SqlQuote turns it into NULL, SqlLiteral into
    // ''. Quotes are doubled without regard to their neighbours, so the two in a''b become four.
    // 2.5 with no decimals gives 2, since the tie is exact in binary and goes to the even digit.
    const Case cases[] = {
        {"empty text is NULL", SqlQuote(""), "NULL"},
        {"plain text", SqlQuote("abc"), "'abc'"},
        {"quote doubled once", SqlQuote("O'Neil"), "'O''Neil'"},
        {"doubled quotes doubled again", SqlQuote("a''b"), "'a''''b'"},
        {"placeholder kept", SqlQuote("%1%2"), "'%1%2'"},
        {"literal of empty text", SqlLiteral(""), "''"},
        {"escape only", SqlEscapeQuotes("it's"), "it''s"},
        {"null date-time", SqlDateTimeLiteral(QDateTime()), "null"},
        {"date-time", SqlDateTimeLiteral(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
         "'2024-03-05 07:08:09'"},
        {"quoted number", SqlQuotedNumber(1.23456, 2), "'1.23'"},
        {"quoted NaN", SqlQuotedNumber(nan, 2), "null"},
        {"number", SqlNumber(-2.5, 3), "-2.500"},
        {"number precision 0", SqlNumber(2.5, 0), "2"},
        {"NaN number", SqlNumber(nan, 4), "null"},
        {"infinite number as the C library writes it",
         SqlNumber(std::numeric_limits<double>::infinity(), 2), "inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.found), c.expected) << c.name;
}

TEST(SqlFilters, ClausesFromFilterFields)
{
    const QStringList cols{"X", "Y", "Z"};
    // An empty value means that the filter field is not set, so Y drops out and X and Z alone
    // reach the clause.
    const QStringList vals{"a", "", "c"};
    const QStringList none{"", "", ""};
    const QStringList two{"a", "b"};
    struct Case { const char* name; QString found; const char* expected; };
    // On a length mismatch BuildWhereClause returns text that is not valid SQL, while the other
    // two builders return nothing. In BuildWhereLike the prefix 5%_! becomes 5!%!_!! followed by
    // the helper's own %. A lone end date counts as 20240131 but yields no condition as
    // 2024-01-31; next to a start date the long form is taken as it stands.
    const Case cases[] = {
        {"where", BuildWhereClause(vals, cols), " where X='a' and Z='c'"},
        {"where, nothing set", BuildWhereClause(none, cols), ""},
        {"where, length mismatch", BuildWhereClause(two, cols), " error: no where for wrong filter"},
        {"and", BuildAndConditions(vals, cols), " X='a' and Z='c'"},
        {"and, nothing set", BuildAndConditions(none, cols), ""},
        {"and, length mismatch", BuildAndConditions(two, cols), ""},
        {"like", BuildWhereLike(vals, cols), " where X like 'a%' and Z like 'c%'"},
        {"like, nothing set", BuildWhereLike(none, cols), ""},
        {"like, length mismatch", BuildWhereLike(two, cols), ""},
        {"where, quote in value", BuildWhereClause({"O'Neil"}, {"N"}), " where N='O''Neil'"},
        {"where, placeholder in value", BuildWhereClause({"%1", "x"}, {"A", "B"}),
         " where A='%1' and B='x'"},
        {"like, quote in value", BuildWhereLike({"O'N"}, {"N"}), " where N like 'O''N%'"},
        {"like, wildcards escaped", BuildWhereLike({"5%_!"}, {"N"}),
         " where N like '5!%!_!!%' escape '!'"},
        {"like, backslash is data", BuildWhereLike({"a\\"}, {"N"}),
         " where N like 'a\\%' escape '!'"},
        {"condition on empty where", AppendWhereCondition("", "a=1"), " where a=1"},
        {"condition on where", AppendWhereCondition(" where a=1", "b=2"), " where a=1 and b=2"},
        {"empty condition", AppendWhereCondition(" where a=1", ""), " where a=1"},
        {"range", SqlDateRangeCondition("20240101", "20240131", "Date"),
         "Date between '20240101' and '20240131'"},
        {"range, no start", SqlDateRangeCondition("", "20240131", "Date"), "Date<= '20240131'"},
        {"range, no end", SqlDateRangeCondition("20240101", "", "Date"), "Date>= '20240101'"},
        {"range, neither", SqlDateRangeCondition("", "", "Date"), ""},
        {"range, no start, long end", SqlDateRangeCondition("", "2024-01-31", "Date"), ""},
        {"range, long end", SqlDateRangeCondition("20240101", "2024-01-31", "Date"),
         "Date between '20240101' and '2024-01-31'"},
        {"range, quote in date", SqlDateRangeCondition("2024'0101", "", "Date"),
         "Date>= '2024''0101'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.found), c.expected) << c.name;
}

TEST(SqlFilters, AppendWhereClauseReplacesOnlyWhenSomethingIsSet)
{
    QString out = "kept";
    EXPECT_FALSE(AppendWhereClause({"", ""}, {"A", "B"}, out));
    EXPECT_EQ(S(out), "kept");
    EXPECT_FALSE(AppendWhereClause({"a"}, {"A", "B"}, out));
    EXPECT_EQ(S(out), "kept");
    // Success replaces the old text and does not extend it. Of the three quotes at the end, two
    // are the doubled one from b' and the last closes the literal.
    EXPECT_TRUE(AppendWhereClause({"", "b'"}, {"A", "B"}, out));
    EXPECT_EQ(S(out), " where B='b'''");
}

TEST(SqlChecks, DuplicateKeyCodes)
{
    // 1062 is MariaDB's duplicate entry error, 19 is SQLite's constraint failure and 1064 is a
    // syntax error. A leading blank is enough to miss, so the code is not trimmed.
    EXPECT_TRUE(IsDuplicateKeyError("1062"));
    EXPECT_TRUE(IsDuplicateKeyError("19"));
    EXPECT_FALSE(IsDuplicateKeyError("1064"));
    EXPECT_FALSE(IsDuplicateKeyError(""));
    EXPECT_FALSE(IsDuplicateKeyError(" 19"));
}

// The built statements run on both real backends.
class SqlTextOnDatabase : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam(), false);
        // A fatal failure in SetUp keeps gtest from running the test body, which relies on an open
        // connection.
        ASSERT_TRUE(scratch->ok()) << S(scratch->error());
        db = scratch->Open(connection);
        ASSERT_TRUE(db.isOpen());
        // Reopen the way the application does, so the session is prepared.
        db.close();
        // The result is 1 when the call had to open the connection and 0 when it was open already.
        ASSERT_EQ(EnsureDatabaseOpen(db), 1);
        ASSERT_EQ(EnsureDatabaseOpen(db), 0);
        // The primary key makes a repeated name fail, which the duplicate test needs; code may
        // stay NULL.
        Exec("create table t (name varchar(100), code varchar(20), primary key (name))");
    }
    void TearDown() override
    {
        // The handle must go first, because Qt expects no QSqlDatabase to refer to a connection
        // that is being removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }
    // ASSERT_TRUE leaves this function and not the calling test, so a test runs on after a failed
    // statement unless it checks again.
    void Exec(const QString& sql)
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << S(sql) << "\n" << S(q.lastError().text());
    }
    // The condition is pasted straight after the table name, so it must be empty or begin with a
    // blank. A failed query is recorded as a failure and gives an empty list.
    QStringList Names(const QString& where)
    {
        QStringList out;
        QSqlQuery q(db);
        const QString sql = "select name from t" + where + " order by name";
        EXPECT_TRUE(q.exec(sql)) << S(sql) << "\n" << S(q.lastError().text());
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    const QString connection = "sql_text_test";
    std::unique_ptr<TestDb::Scratch> scratch;
    QSqlDatabase db;
};

TEST_P(SqlTextOnDatabase, HostileValuesStayOneLiteral)
{
    const QStringList values{
        "O'Neil", "a''b", "back\\slash", "ends\\", "\\'; delete from t; --",
        "%1 %2", QString::fromUtf8("雪球'凤凰"), "x\"y"};
    for (const QString& v : values)
        Exec("insert into t values(" + SqlQuote(v) + "," + SqlQuote("c") + ")");
    // A failed insert, or the delete inside the fifth value taking effect, would leave fewer rows
    // than values.
    ASSERT_EQ(Names("").size(), values.size());
    for (const QString& v : values) {
        EXPECT_EQ(Names(BuildWhereClause({v, "c"}, {"name", "code"})), QStringList{v}) << S(v);
        // BuildAndConditions leaves out the keyword, so the where is put in front here.
        EXPECT_EQ(Names(" where" + BuildAndConditions({v}, {"name"})), QStringList{v}) << S(v);
    }
}

TEST_P(SqlTextOnDatabase, PrefixConditionMatchesValueAsData)
{
    for (const char* v : {"50%", "50x", "a_b", "axb", "O'N", "O'Nx", "x\\y", "x\\z", "xy", "!b",
                          "b"})
        Exec("insert into t values(" + SqlQuote(v) + ", NULL)");
    struct Case { const char* prefix; QStringList expected; };
    // The table holds near misses such as 50x and axb, which would turn up if % or _ still acted
    // as a wildcard. An undoubled ! would escape the closing % and find no !b. Expected lists
    // follow the sort order of Names.
    const Case cases[] = {
        {"50%", {"50%"}},
        {"a_", {"a_b"}},
        {"O'N", {"O'N", "O'Nx"}},
        {"x\\", {"x\\y", "x\\z"}},
        {"!", {"!b"}},
        {"5", {"50%", "50x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(BuildWhereLike({c.prefix}, {"name"})), c.expected) << c.prefix;
}

TEST_P(SqlTextOnDatabase, DuplicateInsertIsRecognised)
{
    Exec("insert into t values('k', NULL)");
    QSqlQuery q(db);
    ASSERT_FALSE(q.exec("insert into t values('k', NULL)"));
    EXPECT_TRUE(IsDuplicateKeyError(q.lastError().nativeErrorCode()))
        << "native code " << S(q.lastError().nativeErrorCode());
}

TEST_P(SqlTextOnDatabase, NumbersAndDatesRoundTrip)
{
    // d and q are text columns, so the literals come back character by character with no date or
    // number conversion in between.
    Exec("create table n (x double, d varchar(30), q varchar(30))");
    Exec("insert into n values(" + SqlNumber(-1234.5678, 4) + "," +
         SqlDateTimeLiteral(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 58))) + "," +
         SqlQuotedNumber(0.125, 3) + ")");
    Exec("insert into n values(" + SqlNumber(std::nan(""), 2) + "," + SqlDateTimeLiteral({}) +
         "," + SqlQuotedNumber(std::nan(""), 2) + ")");
    QSqlQuery q(db);
    // Both databases sort NULL below every number, so descending order puts the -1234.5678 row
    // first.
    ASSERT_TRUE(q.exec("select x, d, q from n order by x desc"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), -1234.5678);
    EXPECT_EQ(S(q.value(1).toString()), "2024-01-31 23:59:58");
    EXPECT_EQ(S(q.value(2).toString()), "0.125");
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).isNull());
    EXPECT_TRUE(q.value(1).isNull());
    EXPECT_TRUE(q.value(2).isNull());
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlTextOnDatabase,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

TEST(SqlChecks, EnsureDatabaseOpenReportsFailure)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ensure_open_fail");
        // SQLite creates a missing file but not a missing directory, so opening has to fail.
        db.setDatabaseName("/nonexistent-dir/for/sure/x.db");
        EXPECT_EQ(EnsureDatabaseOpen(db), -1);
        EXPECT_FALSE(db.isOpen());
    }
    // The block above has ended the life of db, so nothing refers to the connection any more.
    QSqlDatabase::removeDatabase("ensure_open_fail");
}
