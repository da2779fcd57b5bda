/*
 * Runs the desk server and the program as real child processes and judges the start-up by what
 * they leave behind: the exit status, the dated log file and a record written by a shell script in
 * UPDATER's place. Everything lives under one temporary directory, split into the program's
 * working directory and its installation directory. The order of the steps matters: the desk
 * server has to be listening before config.ini is written, because its port goes into that file,
 * and the database needs its schema before the program opens it.
 */
#include "support/TestDatabases.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These are copied into the program's working directory, not beside the program. One missing
// source file is enough to skip the whole test.
const char* const kQtFiles[] = {"qt_zh_CN.qm", "qtbase_zh_CN.qm", "qtscript_zh_CN.qm", "qtmultimedia_zh_CN.qm",
                                "qtxmlpatterns_zh_CN.qm"};

bool MakeSqliteFile(const QString& path, QString* error)
{
    // The inner block ends the life of db before removeDatabase is called. Qt warns that a
    // connection is still in use when a QSqlDatabase object for it exists at that moment. The
    // result is therefore kept in a variable outside the block.
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "program-test-schema");
        db.setDatabaseName(path);
        ok = db.open() && TestDb::RunScript(db, TestDb::SchemaPath(TestDb::Backend::SQLite), error);
        db.close();
    }
    QSqlDatabase::removeDatabase("program-test-schema");
    return ok;
}

// Starts the desk server program on a free loopback port; 0 on failure.
uint16_t StartDeskServer(QProcess& process, const QString& dir, const QString& updateUrl)
{
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The real number
    // is known only from the line the server prints.
    process.start(VELK_DESK_SERVER_PROGRAM, {"--port", "0", "--db", dir + "/desk.db", "--log", dir + "/log/desk_server",
                                             "--update-url", updateUrl});
    if (!process.waitForStarted(30000))
        return 0;
    // Its log's console lines share standard output: look for the line itself.
    static const QRegularExpression line(R"(^desk_server listening on 127\.0\.0\.1:(\d+)$)",
                                         QRegularExpression::MultilineOption);
    QByteArray out;
    // The text read so far is kept and searched again after each read, since log lines may come
    // before the wanted one. The 30 seconds apply to each wait for new output, not to the whole
    // loop.
    for (;;) {
        const auto m = line.match(QString::fromUtf8(out));
        if (m.hasMatch())
            return static_cast<uint16_t>(m.captured(1).toUInt());
        if (!process.waitForReadyRead(30000))
            return 0;
        out += process.readAllStandardOutput();
    }
}

} // namespace

// Starts Velk_Personal from an installation directory of its own, in a fresh
// working directory on a SQLite database, against the desk server, which
// requires an update: the program shows the self-closing notice, starts
// UPDATER from its installation directory and ends without a login (-1).
TEST(Program, StartsOnSqliteAndHandsOverToTheUpdater)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Paths are later compared as text with the log and with the output of pwd, so symbolic links
    // in the temporary path are resolved first.
    const QString root = QDir(dir.path()).canonicalPath();
    const QString work = root + "/work";
    const QString install = root + "/install";
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir().mkpath(install));
    for (const char* name : kQtFiles) {
        // Without the translation a modal box would wait for a user.
        const QString source = QString("/usr/share/qt5/translations/") + name;
        if (!QFile::exists(source))
            GTEST_SKIP() << "qttranslations5-l10n is not installed: " << name;
        ASSERT_TRUE(QFile::copy(source, work + "/" + name));
    }
    // The program finds UPDATER beside itself.
    ASSERT_TRUE(QFile::copy(VELK_PROGRAM_PATH, install + "/Velk_Personal"));
    const QString record = root + "/updater-started.txt";
    {
        QFile script(install + "/UPDATER");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its working directory and then one argument per line. It writes to a
        // .part file and renames it at the end, so once the record exists under its final name its
        // content is complete.
        script.write(QString("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '%1.part'\n"
                             "mv '%1.part' '%1'\n")
                         .arg(record)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Declared after the temporary directory and so destroyed before it: when an assertion leaves
    // the test early, the QProcess destructor kills the server before its files are removed.
    QProcess desk;
    const QString url = "http://127.0.0.1:9/releases/latest.zip";
    const uint16_t deskPort = StartDeskServer(desk, root, url);
    ASSERT_NE(deskPort, 0) << desk.readAllStandardError().toStdString();

    const QString dbFile = work + "/zeb.db";
    QString error;
    ASSERT_TRUE(MakeSqliteFile(dbFile, &error)) << error.toStdString();
    {
        QFile config(work + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The OTC_KR section carries the port chosen at run time. The same name begins the log
        // file looked for below.
        config.write("[global]\napp_pos=1\nspeak=0\n\n[database_client]\ndb_type=QSQLITE\ndb_file=" +
                     dbFile.toUtf8() + "\n\n[OTC_KR]\nserver=127.0.0.1\nport=" + QByteArray::number(deskPort) + "\n");
    }

    QProcess program;
    program.setWorkingDirectory(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program open its windows on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // Taken before the start because the log's name holds a date. If the program starts just
    // before midnight, the log may bear this day or the next, and both are tried.
    const QDate dayBefore = QDate::currentDate();
    program.start(install + "/Velk_Personal", QStringList());
    ASSERT_TRUE(program.waitForStarted(30000)) << program.errorString().toStdString();
    // A guard against a hang, not a speed test.
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
        FAIL() << "Velk_Personal did not end; output:\n" << program.readAll().toStdString();
    }
    desk.terminate();
    desk.waitForFinished(30000);
    const QString output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    // main returns -1: no login happened.
    EXPECT_EQ(program.exitCode(), 255) << output.toStdString();

    QString logPath = work + "/log/OTC_KR_" + dayBefore.toString("yyyy-MM-dd") + ".log";
    if (!QFile::exists(logPath))  // midnight passed during the run
        logPath = work + "/log/OTC_KR_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << logPath.toStdString() << "\n" << output.toStdString();
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());

    QStringList messages;
    for (const QString& line : lines) {
        QString message;
        if (TestLog::ParseLine(line, nullptr, &message))  // the version check's JSON spans lines
            messages << message;
    }
    const QString all = messages.join("\n");
    // On the list, contains wants a whole message equal to the text. On the joined string further
    // down it finds the text anywhere, which suits the checks that no message mentions a failure.
    EXPECT_TRUE(messages.contains("RootDir:" + work)) << all.toStdString();
    EXPECT_TRUE(messages.contains("SQLite connected to SQLite DB file:" + dbFile)) << all.toStdString();
    EXPECT_TRUE(messages.contains("OTCClient:server is connected.")) << all.toStdString();
    EXPECT_TRUE(messages.contains(QString("Start %1/UPDATER with params: [%2]").arg(install, url))) << all.toStdString();
    EXPECT_TRUE(messages.contains("Start-up ends before the login.")) << all.toStdString();
    EXPECT_FALSE(all.contains("no exists.")) << all.toStdString();
    EXPECT_FALSE(all.contains("Failed")) << all.toStdString();

    QFile started(record);
    // The updater is a process of its own and may still be writing after the program has ended,
    // hence the wait of up to 30 seconds.
    ASSERT_TRUE(started.exists() || QTest::qWaitFor([&] { return started.exists(); }, 30000));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The first line is the script's working directory, so this also checks that UPDATER was
    // started in the installation directory. The other two lines are its arguments in order.
    EXPECT_EQ(QString::fromUtf8(started.readAll()).split('\n', Qt::SkipEmptyParts),
              QStringList({install, url, "Velk_Personal"}));
}
