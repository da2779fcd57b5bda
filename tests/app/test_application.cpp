/*
 * Checks how Application turns config.ini into settings, directories, a day override and a
 * database connection. Cases write the file as raw bytes into a temporary working directory, build
 * a TestApplication there and compare the values and the log lines written since a mark. The
 * constructor already reads the directory keys, LoadSettings fills AppSettings, and InitDatabase
 * connects with those settings, so the calls come in this order. The directories, the day and the
 * installed database are process-wide, which is why the fixture resets the first two around each
 * case.
 */
#include "AppTestSupport.h"

#include "app/AppSettings.h"
#include "app/DataDirs.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "support/TestDatabases.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>

namespace {

// Every case starts with no today override and no directories, and leaves it so.
class ApplicationSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Ensure();
        Reset();
    }
    // googletest runs this after a failed case too, so its day and directories do not leak into
    // the next one.
    void TearDown() override { Reset(); }
    static void Reset()
    {
        SetToday(0);
        SetRootDir(QString());
        SetIndexWeightDir(QString());
    }
};

// The case tables hold UTF-8 literals, some of them with Chinese text.
QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The two files disagree on speak, 1 here and 0 in the parent, so a Speak of 1 shows that the
// working directory wins. Finding the file at the first place is not worth a message.
TEST_F(ApplicationSettings, ConfigInWorkingDirectoryIsReadWithoutLogLine)
{
    // Must exist before the application, because the constructor already looks for config.ini
    // relative to the working directory.
    TempWorkDir dir;
    ASSERT_TRUE(dir.WriteConfigHere("[global]\nspeak=1\nrisk_free_rate=0.025\n"
                                    "[OTC_KR]\nserver=10.1.2.3\nport=9000\nsms_server=10.1.2.4\nsms_port=9001\n"));
    ASSERT_TRUE(dir.WriteConfigInParent("[global]\nspeak=0\n"));
    // Taken before the constructor, so that lines about the search for the file are covered as
    // well.
    const int mark = TestLog::Mark();
    TestApplication app;
    app.LoadSettings();

    EXPECT_EQ(app.GetConfigPath(), dir.work + "/config.ini");
    const AppSettings* s = app.GetSettings();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Speak, 1);
    EXPECT_DOUBLE_EQ(s->RiskFreeRate, 0.025);
    EXPECT_EQ(s->Server, "10.1.2.3");
    EXPECT_EQ(s->Port, 9000);
    EXPECT_EQ(s->SmsServer, "10.1.2.4");
    EXPECT_EQ(s->SmsPort, 9001);
    for (const QString& message : TestLog::MessagesSince(mark))
        EXPECT_FALSE(message.contains("config.ini")) << message.toStdString();
}

// Without a file in the working directory the parent's is used, and the log tells the search in
// order: first the miss, then the hit, both as information.
TEST_F(ApplicationSettings, ConfigInParentDirectory)
{
    TempWorkDir dir;
    ASSERT_TRUE(dir.WriteConfigInParent("[global]\nspeak=1\n[OTC_KR]\nserver=parent.host\n"));
    const int mark = TestLog::Mark();
    TestApplication app;
    app.LoadSettings();

    EXPECT_EQ(app.GetConfigPath(), dir.parent + "/config.ini");
    EXPECT_EQ(app.GetSettings()->Speak, 1);
    EXPECT_EQ(app.GetSettings()->Server, "parent.host");

    const QStringList lines = TestLog::LinesSince(mark);
    // Guards the two index accesses below; more lines may follow them.
    ASSERT_GE(lines.size(), 2);
    QChar level;
    QString message;
    ASSERT_TRUE(TestLog::ParseLine(lines[0], &level, &message)) << lines[0].toStdString();
    EXPECT_EQ(level, 'I');
    EXPECT_EQ(message, dir.work + "/config.ini no exists.");
    ASSERT_TRUE(TestLog::ParseLine(lines[1], &level, &message)) << lines[1].toStdString();
    EXPECT_EQ(level, 'I');
    EXPECT_EQ(message, dir.parent + "/config.ini configured.");
}

// LocateConfigFile reports the missing file by returning false, but LoadSettings still creates a
// settings object with empty values.
TEST_F(ApplicationSettings, NoConfigAnywhere)
{
    TempWorkDir dir;
    const int mark = TestLog::Mark();
    TestApplication app;
    EXPECT_FALSE(app.LocateConfigFile());
    app.LoadSettings();

    const QStringList lines = TestLog::LinesSince(mark);
    ASSERT_GE(lines.size(), 2);
    QChar level;
    QString message;
    ASSERT_TRUE(TestLog::ParseLine(lines[0], &level, &message));
    EXPECT_EQ(level, 'I');
    EXPECT_EQ(message, dir.work + "/config.ini no exists.");
    ASSERT_TRUE(TestLog::ParseLine(lines[1], &level, &message));
    // The first miss is information because the parent is still to be tried; the second is an
    // error because no place remains.
    EXPECT_EQ(level, 'E');
    EXPECT_EQ(message, dir.parent + "/config.ini no exists.");
    // The path stays set to the parent's file.
    EXPECT_EQ(app.GetConfigPath(), dir.parent + "/config.ini");

    // Every key reads empty: the working directory is the root, nothing else is set.
    EXPECT_EQ(GetRootDir(), dir.work);
    // DbType stays empty in the settings. The built-in QMYSQL belongs to the DatabaseManager and
    // shows only after InitDatabase.
    const AppSettings* s = app.GetSettings();
    EXPECT_EQ(s->Today, 0);
    EXPECT_TRUE(s->DbType.isEmpty());
    EXPECT_TRUE(s->DbFile.isEmpty());
    EXPECT_TRUE(s->DbServer.isEmpty());
    EXPECT_EQ(s->DbPort, 0);
    EXPECT_TRUE(s->Server.isEmpty());
    EXPECT_EQ(s->Port, 0);
}

TEST_F(ApplicationSettings, ConstructorSetsTheGbkCodec)
{
    TempWorkDir dir;
    // The codec is global and an earlier application object may have set it, so it is cleared to
    // show that this constructor sets it.
    LocalTextCodec = nullptr;
    TestApplication app;
    ASSERT_NE(LocalTextCodec, nullptr);
    EXPECT_EQ(QByteArray(LocalTextCodec->name()), "GBK");
}

// Only the constructor runs here, so it alone chooses the root. Missing, non-numeric, negative, 0
// and 1 all give the working directory; app_pos=1 does so even with data_dir=/srv/ignored. With 2
// the root is data_dir, empty if that key is missing, and 3 is reported as unsupported and leaves
// the root empty.
TEST_F(ApplicationSettings, AppPosChoosesTheRootDirectory)
{
    struct Case
    {
        const char* name;
        QByteArray global;         // [global] body
        const char* expectedRoot;  // "<work>" for the working directory
        const char* expectedLine;  // message expected among the new lines, or null
    };
    const Case cases[] = {
        {"missing", "speak=0\n", "<work>", "RootDir:<work>"},
        {"zero", "app_pos=0\n", "<work>", "RootDir:<work>"},
        {"one", "app_pos=1\ndata_dir=/srv/ignored\n", "<work>", "RootDir:<work>"},
        {"negative", "app_pos=-4\n", "<work>", "RootDir:<work>"},
        {"not a number", "app_pos=abc\n", "<work>", "RootDir:<work>"},
        {"two", "app_pos=2\ndata_dir=/srv/otc/数据\n", "/srv/otc/数据", nullptr},
        {"two without data_dir", "app_pos=2\n", "", nullptr},
        {"three", "app_pos=3\ndata_dir=/srv/otc\n", "", "不持支的app_pos参数值：3"},
    };
    for (const Case& c : cases) {
        // The root is process-wide; the value of the row before would otherwise show through where
        // the constructor sets none.
        SetRootDir(QString());
        TempWorkDir dir;
        ASSERT_TRUE(dir.WriteConfigHere("[global]\n" + c.global));
        const int mark = TestLog::Mark();
        TestApplication app;
        QString expectedRoot = Utf8(c.expectedRoot);
        // The temporary path is known only at run time, so the table writes <work> and each row is
        // completed here.
        expectedRoot.replace("<work>", dir.work);
        EXPECT_EQ(GetRootDir(), expectedRoot) << c.name;
        const QStringList messages = TestLog::MessagesSince(mark);
        if (c.expectedLine) {
            QString expectedLine = Utf8(c.expectedLine);
            expectedLine.replace("<work>", dir.work);
            EXPECT_TRUE(messages.contains(expectedLine)) << c.name << ": " << messages.join("\n").toStdString();
        }
        for (const QString& m : messages) {
            // A RootDir line may appear only in rows that expect one: with app_pos 2 or 3 the root
            // is not announced.
            if (!c.expectedLine || !QString(c.expectedLine).startsWith("RootDir")) {
                EXPECT_FALSE(m.startsWith("RootDir:")) << c.name;
            }
        }
    }
}

TEST_F(ApplicationSettings, TwoCodecsForTheTwoReadings)
{
    TempWorkDir dir;
    // One UTF-8 file: the directories are read as UTF-8, every other key byte by byte.
    const QByteArray text = QStringLiteral("/数据/权重").toUtf8();
    // The same bytes stand under four keys, so a difference in the results can come only from how
    // each key is decoded.
    ASSERT_TRUE(dir.WriteConfigHere("[global]\napp_pos=2\ndata_dir=" + text + "\nindex_weight_dir=" + text +
                                    "\n[database_client]\ndb_file=" + text + "\nuser=" + text + "\n"));
    const int mark = TestLog::Mark();
    TestApplication app;
    app.LoadSettings();

    EXPECT_EQ(GetRootDir(), QStringLiteral("/数据/权重"));
    EXPECT_EQ(GetIndexWeightDir(), QStringLiteral("/数据/权重"));
    // fromLatin1 makes one character of each byte, so a Chinese character of three bytes appears
    // as three characters. No byte is lost, and toLatin1 would give the original sequence back.
    EXPECT_EQ(app.GetSettings()->DbFile, QString::fromLatin1(text));
    EXPECT_EQ(app.GetSettings()->DbUser, QString::fromLatin1(text));
    // Log files are UTF-8.
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains(QStringLiteral("index_weight_dir:/数据/权重")));
}

TEST_F(ApplicationSettings, IndexWeightDirIsAlwaysSet)
{
    TempWorkDir dir;
    // The old value is planted so that an empty result proves that the constructor writes the
    // directory even when the key is missing.
    SetIndexWeightDir("/old");
    ASSERT_TRUE(dir.WriteConfigHere("[global]\napp_pos=1\n"));
    const int mark = TestLog::Mark();
    TestApplication app;
    EXPECT_TRUE(GetIndexWeightDir().isEmpty());
    // The message is logged all the same, with nothing after the colon.
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains("index_weight_dir:"));
}

// Only a positive number overrides the day. The value -20240105 is kept in the settings but not
// applied, and 2024-01-05 is not a whole number, so it reads as 0.
TEST_F(ApplicationSettings, TodayOverride)
{
    struct Case
    {
        const char* name;
        QByteArray line;
        int expectedSetting;
        bool overrides;
    };
    const Case cases[] = {
        {"set", "today=20240105\n", 20240105, true},
        {"zero", "today=0\n", 0, false},
        {"negative", "today=-20240105\n", -20240105, false},
        {"missing", "", 0, false},
        {"not a number", "today=2024-01-05\n", 0, false},
    };
    for (const Case& c : cases) {
        // An override made by the row before would otherwise still be in force for the rows that
        // expect none.
        SetToday(0);
        TempWorkDir dir;
        ASSERT_TRUE(dir.WriteConfigHere("[global]\n" + c.line));
        TestApplication app;
        // Marked after the constructor, because it is LoadSettings that applies the override and
        // logs it.
        const int mark = TestLog::Mark();
        app.LoadSettings();
        EXPECT_EQ(app.GetSettings()->Today, c.expectedSetting) << c.name;

        const QStringList lines = TestLog::LinesSince(mark);
        bool logged = false;
        for (const QString& line : lines) {
            QChar level;
            QString message;
            if (TestLog::ParseLine(line, &level, &message) && message.startsWith("Today is set as")) {
                logged = true;
                EXPECT_EQ(level, 'I') << c.name << ": a set day is information, not trouble";
                EXPECT_EQ(message, "Today is set as 20240105 from config.") << c.name;
            }
        }
        // The line has to appear in exactly the rows that override, so an ignored value must not
        // be announced either.
        EXPECT_EQ(logged, c.overrides) << c.name;
        if (c.overrides) {
            EXPECT_EQ(GetToday(), 20240105) << c.name;
            // The clock follows the override too: the date part is the set day, not the
            // computer's.
            EXPECT_EQ(PackedDateTime::NowOnToday().GetDate(), 20240105) << c.name;
        } else {
            // The day without an override is not fixed by the table, so only the difference from
            // 20240105 is checked.
            EXPECT_NE(GetToday(), 20240105) << c.name;
        }
    }
}

// An unquoted comma makes an INI reader such as QSettings see a list, so a,b must be joined again
// and equal the quoted form. Ports that are empty, missing or not numeric, such as x9, read as 0.
// The last row gives the two sections different ports, 13306 and 8888, so that mixing them up
// would show.
TEST_F(ApplicationSettings, DatabaseAndServerKeys)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        const char* password;
        int dbPort;
        int port;
        const char* dbType;
    };
    const Case cases[] = {
        {"list password joined", "[database_client]\npasswd=a,b\nport=3307\ndb_type=qsqlite\n", "a,b", 3307, 0,
         "qsqlite"},
        {"quoted password", "[database_client]\npasswd=\"a,b\"\n", "a,b", 0, 0, ""},
        {"plain password", "[database_client]\npasswd=s3cret\nport=\n", "s3cret", 0, 0, ""},
        {"empty port is 0", "[database_client]\nport=\n[OTC_KR]\nport=\n", "", 0, 0, ""},
        {"non-numeric port is 0", "[database_client]\nport=abc\n[OTC_KR]\nport=x9\n", "", 0, 0, ""},
        {"ports", "[database_client]\nport=13306\n[OTC_KR]\nport=8888\n", "", 13306, 8888, ""},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        ASSERT_TRUE(dir.WriteConfigHere(c.body));
        TestApplication app;
        app.LoadSettings();
        const AppSettings* s = app.GetSettings();
        EXPECT_EQ(s->DbPassword, c.password) << c.name;
        EXPECT_EQ(s->DbPort, c.dbPort) << c.name;
        EXPECT_EQ(s->Port, c.port) << c.name;
        EXPECT_EQ(s->DbType, c.dbType) << c.name;
    }
}

// A hash sign stays part of an unquoted value. Values with a semicolon, which can start a comment
// in INI files, are quoted, and the quotes do not become part of the result. A missing cipher_key
// reads as an empty text.
TEST_F(ApplicationSettings, SecretsWithIniSpecialCharacters)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        const char* password;
        const char* key;
    };
    const Case cases[] = {
        {"hash sign", "[database_client]\npasswd=pa#ss\ncipher_key=qv#581Vaultkey\n", "pa#ss", "qv#581Vaultkey"},
        {"quoted semicolon", "[database_client]\npasswd=\"p;w\"\ncipher_key=\"k;1\"\n", "p;w", "k;1"},
        {"missing key", "[database_client]\npasswd=x\n", "x", ""},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        ASSERT_TRUE(dir.WriteConfigHere(c.body));
        TestApplication app;
        app.LoadSettings();
        EXPECT_EQ(app.GetSettings()->DbPassword, c.password) << c.name;
        EXPECT_EQ(app.GetSettings()->DbCipherKey, c.key) << c.name;
    }
}

TEST_F(ApplicationSettings, StartFlagAndModeAtStart)
{
    TempWorkDir dir;
    TestApplication app;
    EXPECT_EQ(app.StartMode, -1);
    EXPECT_TRUE(app.IsStartupAllowed());
    app.SetStartupAllowed(0);
    EXPECT_FALSE(app.IsStartupAllowed());
    // Any value other than 0 allows the start, not just 1.
    app.SetStartupAllowed(7);
    EXPECT_TRUE(app.IsStartupAllowed());
    EXPECT_TRUE(app.GetUserName().isEmpty());
    app.SetUserName("trader1");
    EXPECT_EQ(app.GetUserName(), "trader1");
    // Both pointers stay null until InitDatabase and LoadSettings have run, so callers need those
    // calls first.
    EXPECT_EQ(app.GetDatabase(), nullptr);
    EXPECT_EQ(app.GetSettings(), nullptr);
}

// ---- the database connection made from the settings ----

TEST_F(ApplicationSettings, DatabaseTypeIsUpperCasedAndEmptyKeepsMysql)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        const char* expectedType;
    };
    // Neither can connect: a missing SQLite file, a closed loopback port.
    const Case cases[] = {
        {"lower case", "[database_client]\ndb_type=qsqlite\ndb_file=missing.db\n", "QSQLITE"},
        {"empty keeps the built-in", "[database_client]\ndb_type=\nserver=127.0.0.1\nport=1\n", "QMYSQL"},
        {"missing keeps the built-in", "[database_client]\nserver=127.0.0.1\nport=1\n", "QMYSQL"},
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        ASSERT_TRUE(dir.WriteConfigHere(c.body));
        TestApplication app;
        app.LoadSettings();
        app.InitDatabase();
        ASSERT_NE(app.GetDatabase(), nullptr) << c.name;
        EXPECT_EQ(app.GetDatabase()->DatabaseType(), c.expectedType) << c.name;
        EXPECT_EQ(::GetDatabase(), app.GetDatabase()) << c.name;
        // A failed connection still leaves a manager that is installed for the facade. What tells
        // the failure is the missing query object, so callers have to test GetQuery() and not only
        // the manager.
        EXPECT_EQ(app.GetDatabase()->GetQuery(), nullptr) << c.name;
    }
    // Each row's application was destroyed at the end of its pass, and the facade must not keep a
    // pointer to a manager that went with it.
    EXPECT_EQ(::GetDatabase(), nullptr);
}

// Empty and missing keys are handed on as they are: the manager ends with port 0 and no database
// name, user or file instead of its own defaults. The type is the exception, as the test above
// shows.
TEST_F(ApplicationSettings, EmptyDatabaseKeysReplaceTheBuiltInValues)
{
    TempWorkDir dir;
    // The loopback address keeps the connection attempt on this machine.
    ASSERT_TRUE(dir.WriteConfigHere("[database_client]\nserver=127.0.0.1\nport=\n"));
    TestApplication app;
    app.LoadSettings();
    app.InitDatabase();
    DatabaseManager* db = app.GetDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->Port(), 0);
    EXPECT_TRUE(db->DatabaseName().isEmpty());
    EXPECT_TRUE(db->User().isEmpty());
    EXPECT_TRUE(db->GetDbFile().isEmpty());
}

// ApplicationSettings already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base. The resets of the settings fixture apply here
// too.
class ApplicationDatabase : public ApplicationSettings,
                            public ::testing::WithParamInterface<TestDb::Backend>
{
};

TEST_P(ApplicationDatabase, ConnectsFromConfigAndLogsNoSecret)
{
    VELK_NEED_BACKEND(GetParam());
    // Declared before the application and so destroyed after it: the database has to outlive the
    // connection made to it.
    TestDb::Scratch scratch(GetParam());
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    TempWorkDir dir;

    QByteArray config = "[database_client]\n";
    QString expectedLine;
    QString password;
    if (GetParam() == TestDb::Backend::SQLite) {
        // A SQLite file needs no password. One is configured all the same, so that the search of
        // the log has a value to look for.
        password = "not-used-but-secret";
        config += "db_type=qsqlite\ndb_file=" + scratch.name().toUtf8() + "\npasswd=" + password.toUtf8() + "\n";
        expectedLine = "SQLite connected to SQLite DB file:" + scratch.name();
    } else {
        const TestDb::MariaDbParams p = TestDb::MariaDb();
        password = p.password;
        config += "db_type=QMYSQL\nserver=" + p.host.toUtf8() + "\nport=" + QByteArray::number(p.port) +
                  "\ndatabase=" + scratch.name().toUtf8() + "\nuser=" + p.user.toUtf8() + "\npasswd=" +
                  p.password.toUtf8() + "\n";
        // The two-argument arg() fills %3 and %4 in one pass, so a percent sign in the database
        // name is not taken for a marker.
        expectedLine = QString("QMYSQL DB connected to %1:%2, db:%3, user:%4")
                           .arg(p.host).arg(p.port).arg(scratch.name(), p.user);
    }
    // Appended after the backend's lines, so the key still falls into the [database_client]
    // section.
    config += "cipher_key=Key-Never-Logged\n";
    ASSERT_TRUE(dir.WriteConfigHere(config));

    const int mark = TestLog::Mark();
    TestApplication app;
    app.LoadSettings();
    app.InitDatabase();
    ASSERT_NE(app.GetDatabase(), nullptr);
    EXPECT_EQ(::GetDatabase(), app.GetDatabase());
    // Unlike in the failing connections above, a query object must exist here, and the statement
    // below must run on it.
    ASSERT_NE(app.GetDatabase()->GetQuery(), nullptr);
    EXPECT_TRUE(app.GetDatabase()->Exec("select 1"));

    const QStringList lines = TestLog::LinesSince(mark);
    EXPECT_TRUE(TestLog::MessagesSince(mark).contains(expectedLine)) << lines.join("\n").toStdString();
    for (const QString& line : lines) {
        // Every line contains the empty string, so the check is skipped for a MariaDB account
        // without a password.
        EXPECT_FALSE(!password.isEmpty() && line.contains(password)) << line.toStdString();
        EXPECT_FALSE(line.contains("Key-Never-Logged")) << line.toStdString();
    }
}

// A desk's MariaDB of an earlier version declares the clearing quantities
// whole: the start makes them take a fraction, so that 0.2857 units of a
// partial close-out are stored as they are, not as 0.
TEST_F(ApplicationSettings, TheStartLetsAnEarlierClearingTableHoldFractions)
{
    VELK_NEED_BACKEND(TestDb::Backend::MariaDB);
    TestDb::Scratch scratch(TestDb::Backend::MariaDB);
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    {
        // A separate connection turns both columns into whole numbers. The block ends the query
        // and the handle before the connection is removed, all before the application connects.
        QSqlDatabase earlier = scratch.Open(QStringLiteral("earlier"));
        QSqlQuery query(earlier);
        ASSERT_TRUE(query.exec("alter table otc_clear_detail modify CurrentUndrlygAssetQty BIGINT NULL, "
                               "modify CumTermUndrlygAssetQty BIGINT NULL"))
            << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    TempWorkDir dir;
    const TestDb::MariaDbParams p = TestDb::MariaDb();
    ASSERT_TRUE(dir.WriteConfigHere("[database_client]\ndb_type=QMYSQL\nserver=" + p.host.toUtf8() + "\nport=" +
                                    QByteArray::number(p.port) + "\ndatabase=" + scratch.name().toUtf8() +
                                    "\nuser=" + p.user.toUtf8() + "\npasswd=" + p.password.toUtf8() + "\n"));
    TestApplication app;
    app.LoadSettings();
    // The columns are changed during this call. With BIGINT still in place, the first value below
    // would be stored as 285.
    app.InitDatabase();
    ASSERT_NE(app.GetDatabase(), nullptr);
    QSqlQuery query(app.GetDatabase()->Connection());
    ASSERT_TRUE(query.prepare("insert into otc_clear_detail (TradeID, Date, CurrentUndrlygAssetQty, "
                              "CumTermUndrlygAssetQty) values ('T1', '20240301', ?, ?)"));
    query.addBindValue(285.4285714285714);
    query.addBindValue(0.2857);
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    ASSERT_TRUE(query.exec("select CurrentUndrlygAssetQty, CumTermUndrlygAssetQty from otc_clear_detail"));
    ASSERT_TRUE(query.next());
    // EXPECT_DOUBLE_EQ allows only a difference in the last few bits, so the column must keep
    // nearly the full double: rounding to four places would give 285.4286 and fail.
    EXPECT_DOUBLE_EQ(query.value(0).toDouble(), 285.4285714285714);
    EXPECT_DOUBLE_EQ(query.value(1).toDouble(), 0.2857);
}

// Runs only the TEST_P cases of ApplicationDatabase once per backend, named after it; the TEST_F
// cases of the base fixture are not repeated.
INSTANTIATE_TEST_SUITE_P(Backends, ApplicationDatabase,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const ::testing::TestParamInfo<TestDb::Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
