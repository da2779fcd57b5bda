/*
 * Drives the updater window from its display to its closing, against a local HTTP server and a
 * temporary folder that plays the installation. The fixture prepares that folder and serves
 * archives built outside it. Showing the window starts the download, so routes and scripted dialog
 * answers have to be in place before that. The tests then let the event loop run until the window
 * hides, and inspect the files, labels, progress values and message boxes that result. One test
 * never shows the window and steps its progress by hand.
 */
#include "UpdaterTestSupport.h"

#include "support/ScriptedDialogs.h"
#include "updater/PanelUpdate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace UpdaterTest;

namespace {

// Records the working directory, the argument count and the first argument. The text goes to a
// temporary name and is then renamed, so a test that sees started.marker can read it at once
// without catching it half written.
const QByteArray kMarkerScript = "#!/bin/sh\nprintf '%s|%s|%s' \"$PWD\" \"$#\" \"$1\" > started.tmp && mv started.tmp started.marker\n";

} // namespace

// The window works on the process's current directory, as the real program does.
class PanelUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        // Taken before the directory changes, so that TearDown can lead the process out of the
        // temporary folder before that folder is deleted.
        saved = QDir::currentPath();
        // Symbolic links in the temporary path are resolved here, because the started script's
        // $PWD is later compared with this string as text.
        install = QDir(work.path()).canonicalPath();
        ASSERT_TRUE(QDir::setCurrent(install));
        // The old program writes no marker, so a marker can only come from the program in the
        // archive.
        ASSERT_TRUE(WriteFile(install + "/Velk_Personal", "#!/bin/sh\nexit 3\n", 0755));
        ASSERT_TRUE(WriteFile(install + "/conf/config.ini", "[global]\n", 0644));
    }
    void TearDown() override { QDir::setCurrent(saved); }

    // Builds the archive, optionally flips one byte at the damage text, and routes a copy held in
    // memory. The damage text must appear literally in the zip, so its entry has to be stored
    // without compression. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    QString ServeArchive(const std::vector<ZipEntry>& entries, const char* damage = nullptr)
    {
        const QString zip = scratch.filePath("served.zip");
        EXPECT_TRUE(MakeZip(zip, entries));
        if (damage) {
            EXPECT_TRUE(DamageFile(zip, damage));
        }
        server.Route("/download/latest.zip", {200, ReadFile(zip)});
        return server.Url("/download/latest.zip");
    }

    static QProgressDialog* Progress(PanelUpdate& panel) { return panel.findChild<QProgressDialog*>(); }
    // Only direct children count, since nested widgets such as the progress dialog may own timers
    // too.
    static QTimer* Timer(PanelUpdate& panel) { return panel.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly); }

    // Returns false if the window is still visible after 60 seconds. Waiting this way keeps events
    // running, which the window needs to make progress.
    bool RunUntilClosed(PanelUpdate& panel)
    {
        panel.show();
        return QTest::qWaitFor([&] { return !panel.isVisible(); }, 60000);
    }

    QTemporaryDir work;
    // Kept apart from work, so the served archive never shows up in a snapshot of the
    // installation.
    QTemporaryDir scratch;
    QString saved;
    QString install;
    LocalHttpServer server;
};

// The event loop does not run here, so the one-second timer cannot add ticks of its own and the
// values are exact.
TEST_F(PanelUpdateTest, WindowAndProgressRule)
{
    const QString url = "http://127.0.0.1:1/download/latest.zip";
    PanelUpdate panel(url);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Brennic科技 系统更新程序"));
    EXPECT_EQ(panel.size(), QSize(450, 120));
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowMinimizeButtonHint);
    QLabel* label = panel.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("下载最新版本"));
    QProgressDialog* progress = Progress(panel);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "Please Wait");
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_FALSE(progress->autoClose());
    EXPECT_EQ(progress->value(), -1);
    QTimer* timer = Timer(panel);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    // A long download creeps up by one a tick and stops at 99.
    panel.AddProgress(1, "first");
    // The bar starts at -1, so adding 1 gives 0; 97 ticks then give 97, and two more reach 99,
    // where the timer stops.
    EXPECT_EQ(progress->value(), 0);
    for (int i = 0; i < 97; ++i)
        panel.UpdateDownloadProgress();
    EXPECT_EQ(progress->value(), 97);
    EXPECT_TRUE(timer->isActive());
    panel.UpdateDownloadProgress();
    panel.UpdateDownloadProgress();
    EXPECT_EQ(progress->value(), 99);
    EXPECT_FALSE(timer->isActive());
    // At 99 neither a tick nor a larger step moves the bar, but the label text still follows the
    // latest call.
    panel.UpdateDownloadProgress();
    panel.AddProgress(33, "more");
    EXPECT_EQ(progress->value(), 99);
    EXPECT_EQ(progress->labelText(), "more");
    panel.UpdateDownloadProgress();
    EXPECT_EQ(progress->labelText(), "Downloading " + url);
}

TEST_F(PanelUpdateTest, DownloadsUnpacksAndStartsTheProgram)
{
    ScriptedDialogs dialogs;  // no box may come up
    const QString url = ServeArchive({{"Velk_Personal", kMarkerScript, 0755},
                                      {"lib/plugins/a.so", "plugin", 0644},
                                      {"conf/config.ini", "[global]\nnew=1\n"}});
    PanelUpdate panel(url);
    panel.SetProgram("Velk_Personal");
    QList<int> values;
    QObject::connect(panel.findChild<QProgressBar*>(), &QProgressBar::valueChanged,
                     [&values](int v) { values << v; });

    ASSERT_TRUE(RunUntilClosed(panel));

    // Three entries: from 1 by 33 each, held at 99, then the final 100.
    ASSERT_GE(values.size(), 6);
    // Only the last six values are compared, because the number of timer ticks before them depends
    // on how long the download takes. The last step would be 67 + 33 = 100, hence the hold at 99.
    EXPECT_EQ(values.mid(values.size() - 6), (QList<int>{100, 1, 34, 67, 99, 100}));
    EXPECT_EQ(Progress(panel)->labelText(), "Unzip complete.");
    EXPECT_EQ(panel.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->text(),
              QStringLiteral("解压%1/latest.zip").arg(install));
    // The program runs as its own process and may write its marker after the window has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(install + "/started.marker"); }, 30000));
    // The "1" followed by nothing means the program got exactly one argument, an empty one.
    EXPECT_EQ(ReadFile(install + "/started.marker"), (install + "|1|").toUtf8());
    EXPECT_EQ(ReadFile(install + "/lib/plugins/a.so"), "plugin");
    EXPECT_EQ(ReadFile(install + "/conf/config.ini"), "[global]\nnew=1\n");
    EXPECT_TRUE(QFileInfo::exists(install + "/latest.zip"));
    EXPECT_EQ(dialogs.Seen().size(), 0u);
}

// Showing the window again (restored from the task bar) must not download
// the archive a second time while it is being unpacked.
TEST_F(PanelUpdateTest, DownloadsOnceHoweverOftenShown)
{
    ScriptedDialogs dialogs;
    // No route is set in this test, so the download fails and its warning needs an answer before
    // the window can close.
    dialogs.Button(QMessageBox::Ok);
    PanelUpdate panel(server.Url("/download/latest.zip"));
    QSignalSpy requests(&panel, &PanelUpdate::SignalStartDownload);
    panel.show();
    panel.hide();
    panel.show();
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.first().at(0).toString(), server.Url("/download/latest.zip"));
    // A relative name, so the archive lands in the current directory, which is the installation.
    EXPECT_EQ(requests.first().at(1).toString(), "latest.zip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 60000));
    EXPECT_EQ(server.RequestCount(), 1);
}

// Without a program name the update still completes and the window closes.
TEST_F(PanelUpdateTest, NoProgramNameStartsNothing)
{
    ScriptedDialogs dialogs;
    const QString url = ServeArchive({{"Velk_Personal", kMarkerScript, 0755}});
    PanelUpdate panel(url);
    ASSERT_TRUE(RunUntilClosed(panel));
    EXPECT_EQ(Progress(panel)->value(), 100);
    EXPECT_EQ(ReadFile(install + "/Velk_Personal"), kMarkerScript);
    EXPECT_FALSE(QFileInfo::exists(install + "/started.marker"));
}

enum class Fault { NotFound, Unreachable, Corrupt, ParentEntry };

struct FailureCase
{
    // Becomes part of the test's name, so it must be unique and free of spaces and punctuation.
    const char* label;
    Fault fault;
    // True when the download itself succeeds and the fault only appears while unpacking; it
    // selects the expected warning and label.
    bool unpackTried;
};

// The fixture already derives from Test, so only the parameter interface is added.
class PanelUpdateFailure : public PanelUpdateTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PanelUpdateFailure, WarnsAndLeavesTheInstallationAlone)
{
    const FailureCase& c = GetParam();
    QString url;
    switch (c.fault) {
    case Fault::NotFound:
        url = server.Url("/download/latest.zip");
        break;
    case Fault::Unreachable:
        url = QString("http://127.0.0.1:%1/download/latest.zip").arg(ClosedPort());
        break;
    case Fault::Corrupt:
        // The good program entry comes before the bad one, so the test also catches an unpacker
        // that replaces files before it has met the fault.
        url = ServeArchive({{"Velk_Personal", kMarkerScript, 0755}, {"data.bin", "DAMAGED-DATA-HERE", -1, true}},
                           "DAMAGED-DATA-HERE");
        break;
    case Fault::ParentEntry:
        url = ServeArchive({{"Velk_Personal", kMarkerScript, 0755}, {"../escaped.txt", "out"}});
        break;
    }
    // Taken after the fixture's files are written and before the panel exists. Snapshot leaves out
    // latest.zip and the log folder, so a downloaded archive does not count as a change.
    const DirState before = Snapshot(install);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    PanelUpdate panel(url);
    panel.SetProgram("Velk_Personal");

    ASSERT_TRUE(RunUntilClosed(panel));

    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const Dialogs::Request& box = dialogs.Seen()[0];
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.parent, &panel);
    EXPECT_EQ(box.title, QStringLiteral("警告"));
    if (c.unpackTried)
        EXPECT_EQ(box.text, QStringLiteral("解压失败，请尝试手动解压:latest.zip"));
    else
        EXPECT_EQ(box.text, QStringLiteral("新版本下载失败,请检查网络!\n提示：可手动下载（%1）,或在Brennic科技官网下载").arg(url));
    const QString label = panel.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->text();
    EXPECT_EQ(label.startsWith(QStringLiteral("解压")), c.unpackTried) << label.toStdString();
    const DirState after = Snapshot(install);
    EXPECT_TRUE(after == before) << Describe(after).toStdString();
    // One level above the installation, where the "../" entry would land; the snapshot does not
    // reach that far.
    EXPECT_FALSE(QFileInfo::exists(work.filePath("../escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(install + "/started.marker"));
}

INSTANTIATE_TEST_SUITE_P(Faults, PanelUpdateFailure,
                         ::testing::Values(FailureCase{"notFound", Fault::NotFound, false},
                                           FailureCase{"unreachable", Fault::Unreachable, false},
                                           FailureCase{"corruptArchive", Fault::Corrupt, true},
                                           FailureCase{"parentEntry", Fault::ParentEntry, true}),
                         [](const auto& info) { return std::string(info.param.label); });
