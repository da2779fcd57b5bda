#include "support/TestDatabases.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QTemporaryDir>

namespace {

const char* const kQtFiles[] = {"qt_zh_CN.qm", "qtbase_zh_CN.qm", "qtscript_zh_CN.qm", "qtmultimedia_zh_CN.qm",
                                "qtxmlpatterns_zh_CN.qm"};

bool MakeSqliteFile(const QString& path, QString* error)
{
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

} // namespace

// Starts Velk_Personal in a fresh working directory on a SQLite database and
// reads what it logged.
TEST(Program, StartsOnSqliteAndLeavesCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = QDir(dir.path()).canonicalPath();
    for (const char* name : kQtFiles) {
        // Without the translation a modal box would wait for a user.
        const QString source = QString("/usr/share/qt5/translations/") + name;
        if (!QFile::exists(source))
            GTEST_SKIP() << "qttranslations5-l10n is not installed: " << name;
        ASSERT_TRUE(QFile::copy(source, work + "/" + name));
    }
    const QString dbFile = work + "/zeb.db";
    QString error;
    ASSERT_TRUE(MakeSqliteFile(dbFile, &error)) << error.toStdString();
    {
        QFile config(work + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[global]\napp_pos=1\nspeak=0\n\n[database_client]\ndb_type=QSQLITE\ndb_file=" +
                     dbFile.toUtf8() + "\n");
    }

    QProcess program;
    program.setWorkingDirectory(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    const QDate dayBefore = QDate::currentDate();
    program.start(VELK_PROGRAM_PATH, QStringList());
    ASSERT_TRUE(program.waitForStarted(30000)) << program.errorString().toStdString();
    // A guard against a hang, not a speed test.
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
        FAIL() << "Velk_Personal did not end; output:\n" << program.readAll().toStdString();
    }
    const QString output = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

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
        EXPECT_TRUE(TestLog::ParseLine(line, nullptr, &message)) << line.toStdString();
        messages << message;
    }
    const QString all = messages.join("\n");
    EXPECT_TRUE(messages.contains("RootDir:" + work)) << all.toStdString();
    EXPECT_TRUE(messages.contains("SQLite connected to SQLite DB file:" + dbFile)) << all.toStdString();
    EXPECT_FALSE(all.contains("no exists.")) << all.toStdString();
    EXPECT_FALSE(all.contains("Failed")) << all.toStdString();
}
