// SQLite files built from MySQL dumps.
#include "DbTestSupport.h"

#include "app/DatabaseManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

using DbTest::LogCapture;

namespace {

struct TextCase
{
    const char* name;
    const char* input;
    QStringList expected;
};

std::string CaseName(const ::testing::TestParamInfo<TextCase>& info)
{
    return info.param.name;
}

class SplitDump : public ::testing::TestWithParam<TextCase> {};
class StripClauses : public ::testing::TestWithParam<TextCase> {};
class SqliteLiterals : public ::testing::TestWithParam<TextCase> {};

QStringList ColumnOf(QSqlDatabase db, const QString& sql)
{
    QStringList out;
    QSqlQuery query(db);
    if (!query.exec(sql))
        return {"<failed>"};
    while (query.next())
        out << query.value(0).toString();
    return out;
}

QString WriteScript(const QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath("script.sql");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

} // namespace

TEST_P(SplitDump, SplitsOnlyOutsideQuotesAndComments)
{
    EXPECT_EQ(SplitDumpStatements(QString::fromUtf8(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitDump,
    ::testing::Values(
        TextCase{"Plain", "a;b", {"a", "b"}},
        TextCase{"EmptyPiecesKept", ";;", {"", "", ""}},
        TextCase{"SemicolonInValue", "insert into t values('x;y');z", {"insert into t values('x;y')", "z"}},
        TextCase{"BackslashEscapedQuote", "values('it\\'s; ok');", {"values('it\\'s; ok')", ""}},
        TextCase{"DoubledQuote", "values('it''s; ok');", {"values('it''s; ok')", ""}},
        TextCase{"EscapedBackslashEndsValue", "values('a\\\\');b", {"values('a\\\\')", "b"}},
        TextCase{"DoubleQuoted", "values(\"a;b\");", {"values(\"a;b\")", ""}},
        TextCase{"Backticks", "create table `a;b` (x int);", {"create table `a;b` (x int)", ""}},
        TextCase{"LineComment", "-- it's; here\nselect 1;", {"-- it's; here\nselect 1", ""}},
        TextCase{"HashComment", "# a;b\nselect 1;", {"# a;b\nselect 1", ""}},
        TextCase{"BlockComment", "/* x; 'y */select 1;", {"/* x; 'y */select 1", ""}},
        TextCase{"DashesWithoutBlankAreCode", "select 1--2;x", {"select 1--2", "x"}},
        TextCase{"Chinese", "insert into t values('先看; 再下');", {"insert into t values('先看; 再下')", ""}}),
    CaseName);

TEST_P(StripClauses, RemovesTableOptionsAndColumnComments)
{
    ASSERT_EQ(GetParam().expected.size(), 1);
    EXPECT_EQ(StripMysqlOnlyClauses(QString::fromUtf8(GetParam().input)), GetParam().expected[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripClauses,
    ::testing::Values(
        TextCase{"ColumnCommentEngineAndTableComment",
                 "CREATE TABLE t (a int COMMENT 'first', b int) ENGINE=InnoDB COMMENT='tbl'",
                 {"CREATE TABLE t (a int , b int) "}},
        TextCase{"CommaInsideTheComment", "CREATE TABLE t (a int COMMENT 'x, y', b int)",
                 {"CREATE TABLE t (a int , b int)"}},
        TextCase{"TwoColumnComments", "CREATE TABLE t (a int COMMENT 'p', b int COMMENT 'q', c int)",
                 {"CREATE TABLE t (a int , b int , c int)"}},
        TextCase{"LastCommentWithoutCommaStays", "CREATE TABLE t (a int, b int COMMENT 'last')",
                 {"CREATE TABLE t (a int, b int COMMENT 'last')"}},
        TextCase{"EngineInValue", "INSERT INTO t VALUES ('SEARCH ENGINE', 1)",
                 {"INSERT INTO t VALUES ('SEARCH ENGINE', 1)"}},
        TextCase{"CommentInValue", "INSERT INTO t VALUES ('NO COMMENT, here', 1)",
                 {"INSERT INTO t VALUES ('NO COMMENT, here', 1)"}},
        TextCase{"QuotedColumnNamedComment", "INSERT INTO t (`COMMENT`,`b`) VALUES (1,2)",
                 {"INSERT INTO t (`COMMENT`,`b`) VALUES (1,2)"}},
        TextCase{"EngineAtStartStays", "ENGINE x", {"ENGINE x"}}),
    CaseName);

TEST_P(SqliteLiterals, ResolvesMysqlEscapes)
{
    ASSERT_EQ(GetParam().expected.size(), 1);
    EXPECT_EQ(MysqlLiteralsToSqlite(QString::fromUtf8(GetParam().input)), GetParam().expected[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteLiterals,
    ::testing::Values(
        TextCase{"EscapedQuote", "('It\\'s')", {"('It''s')"}},
        TextCase{"DoubledQuoteStays", "('It''s')", {"('It''s')"}},
        TextCase{"Backslash", "('C:\\\\data')", {"('C:\\data')"}},
        TextCase{"ControlEscapes", "('a\\nb\\tc\\rd')", {"('a\nb\tc\rd')"}},
        TextCase{"LikeWildcardsKept", "('50\\%')", {"('50\\%')"}},
        TextCase{"IdentifiersUntouched", "(`a\\n`, 'x')", {"(`a\\n`, 'x')"}},
        TextCase{"CommentUntouched", "-- it\\'s\n('a\\'b')", {"-- it\\'s\n('a''b')"}}),
    CaseName);

TEST(BuildSqliteFromScript, BuildsTheTablesOfADumpWithoutLosingRows)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("built.db");
    LogCapture log;
    EXPECT_EQ(CreateSqliteFromScript(VELK_TEST_DATA_DIR "/mysql_dump.sql", file), 4) << log.Text().toStdString();
    EXPECT_TRUE(log.Contains("Succeed to connect SQLite."));
    EXPECT_TRUE(log.Contains("Execute sql file in SQLite."));
    EXPECT_FALSE(log.Contains("sql error")) << log.Text().toStdString();
    EXPECT_FALSE(QSqlDatabase::contains(QSqlDatabase::defaultConnection));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "built_check");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        EXPECT_EQ(ColumnOf(db, "select tip from tip order by NO"),
                  (QStringList{QString::fromUtf8("先看行情; 再下单"), "It's O'Neil's; desk",
                               "SEARCH ENGINE, NO COMMENT, fine", "path C:\\data\\n; line\nbreak"}));
        // The last statement has no ";" and is not run.
        EXPECT_EQ(ColumnOf(db, "select SecuCode from daily_close"), QStringList{"600000.SH"});
    }
    QSqlDatabase::removeDatabase("built_check");
}

TEST(BuildSqliteFromScript, FailingStatementIsLoggedAndTheRestRuns)
{
    QTemporaryDir dir;
    const QString script = WriteScript(dir,
                                       "CREATE TABLE t (a int PRIMARY KEY);\n"
                                       "INSERT INTO t VALUES (1);\n"
                                       "INSERT INTO t VALUES (1);\n"
                                       "SET x = 1;\n"
                                       "INSERT INTO t VALUES (2);\n");
    LogCapture log;
    EXPECT_EQ(CreateSqliteFromScript(script, dir.filePath("t.db")), 3);
    EXPECT_TRUE(log.Contains("sql error :\nINSERT INTO t VALUES (1) errcode = 19")) << log.Text().toStdString();
}

TEST(BuildSqliteFromScript, MissingScriptOrDatabase)
{
    QTemporaryDir dir;
    LogCapture log;
    EXPECT_EQ(CreateSqliteFromScript(dir.filePath("none.sql"), dir.filePath("t.db")), -1);
    EXPECT_TRUE(log.Contains("Execute sql file in SQLite."));
    EXPECT_EQ(CreateSqliteFromScript(VELK_TEST_DATA_DIR "/mysql_dump.sql", dir.filePath("no/such/dir/t.db")), -1);
    EXPECT_TRUE(log.Contains("Error: Failed to connect SQLite. ")) << log.Text().toStdString();
}

TEST(ConvertSqliteFile, RefusesTheConnectedFile)
{
    TestDb::Scratch scratch(TestDb::Backend::SQLite);
    ASSERT_TRUE(scratch.ok());
    DatabaseManager manager;
    DbTest::Configure(manager, scratch);
    ASSERT_TRUE(manager.Connect());
    const QFileInfo info(scratch.name());
    for (const QString& path : {scratch.name(), info.path() + "/./" + info.fileName()}) {
        QString message;
        EXPECT_FALSE(manager.ConvertSqliteFile(path, "QSQLITE_CREATE_KEY", message));
        EXPECT_EQ(message, QString::fromUtf8("不能操作正在连接的数据库%1！").arg(path));
    }
}

TEST(ConvertSqliteFile, MissingFileIsNotCreated)
{
    QTemporaryDir dir;
    DatabaseManager manager;
    QString message;
    const QString path = dir.filePath("none.db");
    EXPECT_FALSE(manager.ConvertSqliteFile(path, "QSQLITE_CREATE_KEY", message));
    EXPECT_EQ(message, QString::fromUtf8("文件不存在：%1").arg(path));
    EXPECT_FALSE(QFile::exists(path));
}
