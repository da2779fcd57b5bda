/*
 * Runs the updater as a separate process and judges it from outside, by its exit code, the files
 * it leaves and the text of its log. SetUp lays out an old installation and publishes a release
 * archive over HTTP; each test then calls Start with its own arguments and waits for the program's
 * end or a log line before it looks at the files. The release's program is a script that leaves a
 * marker file as proof that it ran.
 */
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace UpdaterTest;

namespace {

// Written to started.tmp and then renamed, so started.marker is complete as soon as it exists and
// a test polling for it cannot read half a line.
const QByteArray kMarkerScript =
    "#!/bin/sh\nprintf '%s|%s|%s' \"$PWD\" \"$#\" \"$1\" > started.tmp && mv started.tmp started.marker\n";

QString TodayLog(const QString& dir)
{
    return dir + "/log/updater/updater_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
}

} // namespace

// The real UPDATER program, run in a temporary installation directory against
// a local HTTP server.
class UpdaterProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        // Canonical, because the tests compare this path as text with the script's $PWD and with
        // the log; a temporary directory behind a link would otherwise have two spellings.
        install = QDir(work.path()).canonicalPath();
        // Leaves the same marker with other text, so starting the old program instead of the new
        // one fails the content check.
        ASSERT_TRUE(WriteFile(install + "/Velk_Personal", "#!/bin/sh\necho old > started.marker\n", 0755));
        ASSERT_TRUE(WriteFile(install + "/keep.txt", "user file", 0644));
        ASSERT_TRUE(MakeZip(scratch.filePath("release.zip"),
                            {{"Velk_Personal", kMarkerScript, 0755},
                             {"lib/plugins/sqldrivers/libqsqlcipher.so", QByteArray(20000, 'l'), 0644},
                             {"translations/", {}, 0755},
                             {"translations/qt_zh_CN.qm", "qm", 0644}}));
        server.Route("/download/latest.zip", {200, ReadFile(scratch.filePath("release.zip"))});
    }

    void Start(const QStringList& args)
    {
        process.setWorkingDirectory(install);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(VELK_UPDATER_PROGRAM, args);
        ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
    }

    QTemporaryDir work;
    QTemporaryDir scratch;
    QString install;
    LocalHttpServer server;
    // Declared last and so destroyed first: an updater still running is killed before the server
    // and the directories go away.
    QProcess process;
};

TEST_F(UpdaterProgram, UpdatesAndStartsTheWorkstation)
{
    Start({server.Url("/download/latest.zip"), "Velk_Personal"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(install + "/started.marker"); }, 30000));
    // The new script ran, in the installation directory, with one empty argument.
    EXPECT_EQ(ReadFile(install + "/started.marker"), (install + "|1|").toUtf8());
    EXPECT_EQ(ModeOf(install + "/Velk_Personal"), 0755);
    EXPECT_EQ(ReadFile(install + "/lib/plugins/sqldrivers/libqsqlcipher.so"), QByteArray(20000, 'l'));
    EXPECT_EQ(ReadFile(install + "/translations/qt_zh_CN.qm"), "qm");
    EXPECT_EQ(ReadFile(install + "/keep.txt"), "user file");
    EXPECT_EQ(ReadFile(install + "/latest.zip"), ReadFile(scratch.filePath("release.zip")));

    const QString log = QString::fromUtf8(ReadFile(TodayLog(install)));
    EXPECT_TRUE(log.contains(QStringLiteral("更新程序启动."))) << log.toStdString();
    EXPECT_TRUE(log.contains("Download Success: " + server.Url("/download/latest.zip"))) << log.toStdString();
    EXPECT_TRUE(log.contains("Unzip complete.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Start " + install + "/Velk_Personal")) << log.toStdString();
}

// With the address alone the release is unpacked and nothing is started.
TEST_F(UpdaterProgram, AddressOnlyUnpacksAndCloses)
{
    QFile::remove(install + "/Velk_Personal");
    Start({server.Url("/download/latest.zip")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(ReadFile(install + "/Velk_Personal"), kMarkerScript);
    EXPECT_FALSE(QFileInfo::exists(install + "/started.marker"));
    const QString log = QString::fromUtf8(ReadFile(TodayLog(install)));
    // The line end right after the slash shows that the program name was empty; the path alone
    // would also match a line that names Velk_Personal.
    EXPECT_TRUE(log.contains("Start " + install + "/\n") || log.contains("Start " + install + "/\r"))
        << log.toStdString();
}

// A failed download ends in the warning box, which waits for the user: the test
// watches the log, checks that nothing was unpacked, and ends the program.
TEST_F(UpdaterProgram, FailedDownloadUnpacksNothing)
{
    const DirState before = Snapshot(install);
    const QString url = server.Url("/download/missing.zip");
    Start({url, "Velk_Personal"});
    const bool failed = QTest::qWaitFor(
        [&] { return ReadFile(TodayLog(install)).contains("Download failed: " + url.toUtf8()); }, 60000);
    // Ended and waited for before the checks, so the log and the directory no longer change while
    // they are read.
    process.kill();
    process.waitForFinished(30000);
    ASSERT_TRUE(failed) << ReadFile(TodayLog(install)).toStdString();
    EXPECT_FALSE(ReadFile(TodayLog(install)).contains("filepath:"));
    const DirState after = Snapshot(install);
    EXPECT_TRUE(after == before) << Describe(after).toStdString();
}
