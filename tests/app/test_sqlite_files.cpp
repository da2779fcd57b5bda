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

// One row for the three parameterised suites below. SplitDump expects a list of pieces, while
// StripClauses and SqliteLiterals expect a single text, which they assert before reading
// expected[0]. Inputs and Chinese texts are UTF-8 in the source, so the tests convert them with
// QString::fromUtf8.
struct TextCase
{
    const char* name;
    const char* input;
    QStringList expected;
};

// Makes the row's name the suffix of the test name. gtest takes only letters, digits and
// underscores there and wants each name unique within its suite, so a new row needs a name of that
// kind.
std::string CaseName(const ::testing::TestParamInfo<TextCase>& info)
{
    return info.param.name;
}

// Three separate types although they are alike: INSTANTIATE_TEST_SUITE_P runs its rows through
// each TEST_P of the named fixture, so a shared fixture would send split cases through the literal
// conversion as well.
class SplitDump : public ::testing::TestWithParam<TextCase> {};
class StripClauses : public ::testing::TestWithParam<TextCase> {};
class SqliteLiterals : public ::testing::TestWithParam<TextCase> {};

// Gives the first column of the result as strings. A statement that fails yields the single entry
// "<failed>", so a comparison cannot confuse an error with a query that finds no rows, which gives
// an empty list.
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

// The QFile closes, and so flushes, when it goes out of scope on return, before the caller reads
// the script. The name is fixed: a second call on the same directory replaces the first script.
// The directory must outlive the use of the returned path.
QString WriteScript(const QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath("script.sql");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

} // namespace

// The separators are dropped and whatever follows the last one is a piece too, even when empty:
// "a;b" gives two pieces and ";;" gives three.
TEST_P(SplitDump, SplitsOnlyOutsideQuotesAndComments)
{
    EXPECT_EQ(SplitDumpStatements(QString::fromUtf8(GetParam().input)), GetParam().expected);
}

// Mind the C++ escaping when adding rows. EscapedBackslashEndsValue is values('a\\');b in the
// script: the two backslashes are one escaped backslash, so the next quote closes the value and
// the semicolon splits. In BackslashEscapedQuote the quote itself is escaped, so the value goes on
// past "; ok". Two dashes open a comment only with a blank after them, hence "select 1--2;x"
// splits.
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
    // expected[0] on an empty list would be out of range; the assertion ends the test before that.
    ASSERT_EQ(GetParam().expected.size(), 1);
    EXPECT_EQ(StripMysqlOnlyClauses(QString::fromUtf8(GetParam().input)), GetParam().expected[0]);
}

// A column comment goes up to its comma and the blank before it stays: "a int COMMENT 'first', b
// int" becomes "a int , b int". ENGINE and what follows it are cut to the end of the statement. A
// comment with no comma after it stays, as does ENGINE at the very start. The same words inside
// quotes or backticks are data and must come through unchanged.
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

// SQLite knows no backslash escapes in a literal, so each MySQL escape has to become the character
// it stands for, and an escaped quote has to become a doubled one.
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
    // The result counts the statements that succeeded; the captured log is printed on a mismatch
    // to show which one did not.
    EXPECT_EQ(CreateSqliteFromScript(VELK_TEST_DATA_DIR "/mysql_dump.sql", file), 4) << log.Text().toStdString();
    EXPECT_TRUE(log.Contains("Succeed to connect SQLite."));
    EXPECT_TRUE(log.Contains("Execute sql file in SQLite."));
    EXPECT_FALSE(log.Contains("sql error")) << log.Text().toStdString();
    // The build must leave no default connection registered: addDatabase under a name in use
    // replaces the connection that holds it.
    EXPECT_FALSE(QSqlDatabase::contains(QSqlDatabase::defaultConnection));

    {
        // The block ends the life of db before removeDatabase below; Qt warns that the connection
        // is still in use when a handle to it remains. ColumnOf takes its own copy, which is gone
        // when it returns.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "built_check");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        // These rows carry what splitting, stripping and unescaping could damage: semicolons and
        // quotes inside values, the words ENGINE and COMMENT as text, and in the last row a real
        // backslash followed by the letter n beside a real line break.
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
    // Of the five statements two fail: the second INSERT repeats the primary key, and SET is no
    // SQLite statement. That leaves 3 as the result, and the row with 2 shows that the run goes on
    // after a failure.
    const QString script = WriteScript(dir,
                                       "CREATE TABLE t (a int PRIMARY KEY);\n"
                                       "INSERT INTO t VALUES (1);\n"
                                       "INSERT INTO t VALUES (1);\n"
                                       "SET x = 1;\n"
                                       "INSERT INTO t VALUES (2);\n");
    LogCapture log;
    EXPECT_EQ(CreateSqliteFromScript(script, dir.filePath("t.db")), 3);
    // 19 is SQLite's constraint violation, here the repeated primary key.
    EXPECT_TRUE(log.Contains("sql error :\nINSERT INTO t VALUES (1) errcode = 19")) << log.Text().toStdString();
}

TEST(BuildSqliteFromScript, MissingScriptOrDatabase)
{
    QTemporaryDir dir;
    LogCapture log;
    // -1 sets a run that could not start apart from a script in which no statement succeeded. The
    // line about executing the file is logged even though the script is missing.
    EXPECT_EQ(CreateSqliteFromScript(dir.filePath("none.sql"), dir.filePath("t.db")), -1);
    EXPECT_TRUE(log.Contains("Execute sql file in SQLite."));
    // SQLite creates a missing database file but not the directories above it, so this path makes
    // the connection itself fail.
    EXPECT_EQ(CreateSqliteFromScript(VELK_TEST_DATA_DIR "/mysql_dump.sql", dir.filePath("no/such/dir/t.db")), -1);
    EXPECT_TRUE(log.Contains("Error: Failed to connect SQLite. ")) << log.Text().toStdString();
}

TEST(ConvertSqliteFile, RefusesTheConnectedFile)
{
    TestDb::Scratch scratch(TestDb::Backend::SQLite);
    ASSERT_TRUE(scratch.ok());
    DatabaseManager manager;
    TestDb::Configure(manager, scratch);
    ASSERT_TRUE(manager.Connect());
    const QFileInfo info(scratch.name());
    // The second spelling, with "/./" in it, names the same file by a different string, so
    // comparing the paths as text would let it through. The message repeats the path as the caller
    // wrote it.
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
    // Opening a missing file with SQLite would create an empty database, so the refusal has to
    // come before any connection is opened.
    EXPECT_FALSE(manager.ConvertSqliteFile(path, "QSQLITE_CREATE_KEY", message));
    EXPECT_EQ(message, QString::fromUtf8("文件不存在：%1").arg(path));
    EXPECT_FALSE(QFile::exists(path));
}

namespace {

// Desk database files (the project schema, one security) under chosen names.
class CipherFiles : public ::testing::Test
{
protected:
    // Fills the scratch database once per test; PlainFile then copies it. The security's name is
    // what SecuNameVia reads back to prove that a file can be opened and its content survived.
    void SetUp() override
    {
        ASSERT_TRUE(DatabaseManager::EnsureCipherDriver());
        ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
        QSqlDatabase db = scratch.Open("cipher_files_setup");
        ASSERT_TRUE(QSqlQuery(db).exec("insert into secu_basic_info (InnerCode, SecuCode, SecuName) "
                                       "values (1, '600000', '浦发银行')"));
        db.close();
        // Assigning an empty handle lets go of the connection; removeDatabase must not run while
        // db still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("cipher_files_setup");
    }

    // QFile::copy does not overwrite, so each name can be used once per test directory.
    QString PlainFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(scratch.name(), path));
        return path;
    }

    // Encrypts with the fixture's manager, so a key set on it beforehand applies. The conversion
    // takes plain_source.db away and the rename moves its result, which leaves both names free for
    // another call in the same test.
    QString EncryptedFile(const QString& name)
    {
        const QString plain = PlainFile("plain_source.db");
        QString message, converted;
        EXPECT_TRUE(manager.ConvertSqliteFile(plain, "QSQLITE_CREATE_KEY", message, &converted))
            << message.toStdString();
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::rename(converted, path));
        return path;
    }

    // A plain database starts with this 16-byte header, whose last byte is zero; the length is
    // given so that QByteArray keeps that byte. A file that cannot be opened also gives false, so
    // a false result alone does not prove encryption.
    static bool IsPlain(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
    }

    // Reads the one security through a manager on the file.
    static QString SecuNameVia(const QString& type, const QString& path, const QString& key = QString())
    {
        DatabaseManager reader;
        reader.SetDatabaseType(type);
        reader.SetSqliteFile(path);
        // An empty key leaves the reader on the key a new manager starts with, not on the one set
        // in the fixture's manager.
        if (!key.isEmpty())
            reader.SetCipherKey(key);
        if (!reader.Connect() || !reader.Exec("select SecuName from secu_basic_info") || !reader.GetQuery()->next())
            return "<unreadable>";
        return reader.GetQuery()->value(0).toString();
    }

    // Members are destroyed in reverse order: the manager goes first, then the directory with the
    // converted files, then the scratch database.
    TestDb::Scratch scratch{TestDb::Backend::SQLite};
    QTemporaryDir dir;
    DatabaseManager manager;
};

} // namespace

TEST_F(CipherFiles, EncryptsToTheEncryptName)
{
    const QString path = PlainFile("zeb.db");
    QString message, converted;
    ASSERT_TRUE(manager.ConvertSqliteFile(path, "QSQLITE_CREATE_KEY", message, &converted)) << message.toStdString();
    EXPECT_EQ(converted, dir.filePath("zeb_encrypt.db"));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(IsPlain(converted));
    EXPECT_EQ(SecuNameVia("SQLITECIPHER", converted), QString::fromUtf8("浦发银行"));
    EXPECT_EQ(SecuNameVia("SQLITECIPHER", converted, "another key"), "<unreadable>");
    // The connection used for the conversion must be gone afterwards, or it would keep hold of a
    // file that has been renamed.
    EXPECT_FALSE(QSqlDatabase::contains("ENCRYPTSQLITE"));
}

// Only the trailing "_encrypt" goes: a name with "_" of its own keeps it.
TEST_F(CipherFiles, DecryptsToTheNameBeforeTheEncryptSuffix)
{
    const QString path = EncryptedFile("my_data_encrypt.db");
    QString message, converted;
    ASSERT_TRUE(manager.ConvertSqliteFile(path, "QSQLITE_REMOVE_KEY", message, &converted)) << message.toStdString();
    EXPECT_EQ(converted, dir.filePath("my_data.db"));
    // my.db is what cutting the name at its first underscore would have given.
    EXPECT_FALSE(QFile::exists(dir.filePath("my.db")));
    EXPECT_TRUE(IsPlain(converted));
    EXPECT_EQ(SecuNameVia("QSQLITE", converted), QString::fromUtf8("浦发银行"));
}

// The conversion is done and reported as done; the existing file is kept and
// the converted one keeps its name.
TEST_F(CipherFiles, RenameOntoAnExistingFileKeepsBothAndSucceeds)
{
    const QString path = EncryptedFile("my_data_encrypt.db");
    const QString existing = dir.filePath("my_data.db");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    QString message, converted;
    // The result is true although message is filled, so callers must judge success by the return
    // value and not by an empty message.
    EXPECT_TRUE(manager.ConvertSqliteFile(path, "QSQLITE_REMOVE_KEY", message, &converted));
    EXPECT_EQ(message, QString::fromUtf8("操作成功，重命名为%1失败！").arg(existing));
    EXPECT_EQ(converted, path);
    // The content is decrypted although the name still ends in "_encrypt": the name alone does not
    // tell the state of a file.
    EXPECT_TRUE(IsPlain(path));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

TEST_F(CipherFiles, OtherOptionConvertsNothingAndKeepsTheName)
{
    const QString path = EncryptedFile("zeb_encrypt.db");
    QString message, converted;
    // With an empty option the file is still opened with the key, but neither its content nor its
    // name changes.
    EXPECT_TRUE(manager.ConvertSqliteFile(path, "", message, &converted)) << message.toStdString();
    EXPECT_EQ(converted, path);
    EXPECT_FALSE(IsPlain(path));
    // A plain file does not open with the key; no message for such an option.
    const QString plain = PlainFile("zeb.db");
    // Emptied first, so that the check below speaks for the second call alone.
    message.clear();
    EXPECT_FALSE(manager.ConvertSqliteFile(plain, "", message));
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(CipherFiles, CipherKeyComesFromTheSettings)
{
    // Has to come before the conversion, which encrypts with the manager's key at that time. A
    // reader without this key then fails, and one given it succeeds.
    manager.SetCipherKey("desk key 2");
    const QString path = PlainFile("zeb.db");
    QString message, converted;
    ASSERT_TRUE(manager.ConvertSqliteFile(path, "QSQLITE_CREATE_KEY", message, &converted));
    EXPECT_EQ(SecuNameVia("SQLITECIPHER", converted), "<unreadable>");
    EXPECT_EQ(SecuNameVia("SQLITECIPHER", converted, "desk key 2"), QString::fromUtf8("浦发银行"));
}

TEST_F(CipherFiles, CipherConnectionIsLoggedWithoutTheKey)
{
    const QString path = EncryptedFile("zeb_encrypt.db");
    DatabaseManager reader;
    reader.SetDatabaseType("SQLITECIPHER");
    reader.SetSqliteFile(path);
    // Capturing starts after the file is prepared and spans both the accepted and the refused
    // connection, so the checks on key texts cover both paths.
    LogCapture log;
    ASSERT_TRUE(reader.Connect());
    EXPECT_TRUE(log.Contains("SQLITECIPHER connected to file:" + path));

    DatabaseManager wrongKey;
    wrongKey.SetDatabaseType("SQLITECIPHER");
    wrongKey.SetSqliteFile(path);
    wrongKey.SetCipherKey("not the key");
    EXPECT_FALSE(wrongKey.Connect());
    EXPECT_TRUE(log.Contains("Failed to connect to SQLITECIPHER DB file:" + path)) << log.Text().toStdString();
    EXPECT_FALSE(log.Contains("qv#581Vaultkey"));
    EXPECT_FALSE(log.Contains("not the key"));
}

TEST_F(CipherFiles, RefusedConversionsLeaveTheFileAndSayWhy)
{
    struct Case
    {
        const char* name;
        bool encrypted;
        const char* option;
        const char* message;
    };
    // Each row asks for the state the file is already in. The row's name also names its file,
    // which keeps the two cases apart in the shared directory.
    const Case cases[] = {
        {"EncryptEncrypted", true, "QSQLITE_CREATE_KEY", "加密失败，请检查：\n1.已加密\n2.密码错误"},
        {"DecryptPlain", false, "QSQLITE_REMOVE_KEY", "解密失败，请检查：\n1.未加密\n2.密码错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.encrypted ? EncryptedFile(QString(c.name) + ".db") : PlainFile(QString(c.name) + ".db");
        QString message;
        EXPECT_FALSE(manager.ConvertSqliteFile(path, c.option, message));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(IsPlain(path), !c.encrypted);
    }
}

TEST_F(CipherFiles, FileWithoutSecuritiesTableFailsTheCheck)
{
    // A valid SQLite file with a single table t and no secu_basic_info: it is refused with the
    // general message, not the one for a file already encrypted, and stays under its name.
    const QString path = dir.filePath("other.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other_setup");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("create table t (a int)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("other_setup");
    QString message;
    EXPECT_FALSE(manager.ConvertSqliteFile(path, "QSQLITE_CREATE_KEY", message));
    EXPECT_EQ(message, QString::fromUtf8("操作失败，请再试一次！"));
    EXPECT_TRUE(QFile::exists(path));
}
