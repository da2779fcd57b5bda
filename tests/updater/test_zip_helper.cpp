/*
 * Unpacks archives built on the spot with ZipHelper and compares the installation directory with
 * what it held before. The unpacking tests go through Unzip, which runs one helper and folds its
 * two signals into an UnzipResult; TargetPath is called directly, without an archive. The fixtures
 * for refused, oversized and broken archives derive from ZipUnpack, share its small old
 * installation and take their archives from parameter tables. Their order matters: build the
 * archive, take the snapshot, unpack, compare, so that only the unpack can account for a
 * difference.
 */
#include "UpdaterTestSupport.h"

#include "updater/ZipHelper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace UpdaterTest;

namespace {

// Without a finish signal ok stays false and finishCount 0, so a helper that never reports cannot
// pass for a success; a count above 1 shows a double report.
struct UnzipResult
{
    bool ok = false;
    QString message;
    QList<QPair<int, QString>> progress;
    int finishCount = 0;
};

// The result is read as soon as testRead returns, so the helper has to emit its signals during
// that call. A null limits pointer leaves the helper's own limits in force, and an empty single
// asks for no particular file.
UnzipResult Unzip(const QString& zipPath, const QString& dir, const QString& single = QString(),
                  const UpdaterDefaults::UnpackLimits* limits = nullptr)
{
    ZipHelper helper;
    if (limits)
        helper.SetLimits(*limits);
    // Both spies are attached before testRead; signals sent earlier than that would be lost.
    QSignalSpy progress(&helper, &ZipHelper::SignalExtractProgress);
    QSignalSpy finish(&helper, &ZipHelper::SignalFinish);
    helper.testRead(zipPath, dir, single);
    UnzipResult result;
    result.finishCount = finish.count();
    if (!finish.isEmpty()) {
        result.ok = finish.first().at(0).toBool();
        result.message = finish.first().at(1).toString();
    }
    for (const auto& signal : progress)
        result.progress.append({signal.at(0).toInt(), signal.at(1).toString()});
    return result;
}

// Temp files are written beside their targets; none may be left behind.
QStringList LeftoverTemps(const QString& root)
{
    QStringList found;
    for (const auto& [rel, state] : Snapshot(root)) {
        // Only the last path component counts: "conf/.x" is reported, "conf/x" is not. A test that
        // unpacks a real dot file would therefore see it listed here as a leftover.
        if (QFileInfo(rel).fileName().startsWith('.'))
            found << rel;
    }
    return found;
}

} // namespace

// For expected, "" and nullptr differ: "./" maps to the root itself and is accepted, so its
// expected suffix is empty, while nullptr asks for a refusal, which TargetPath reports as an empty
// string.
struct TargetPathCase
{
    const char* label;
    const char* entry;
    const char* expected;  // relative to the root; nullptr = refused
};

class ZipTargetPath : public ::testing::TestWithParam<TargetPathCase> {};

TEST_P(ZipTargetPath, StaysBelowTheRoot)
{
    const TargetPathCase& c = GetParam();
    const QString found = ZipHelper::TargetPath("/opt/velk", QString::fromUtf8(c.entry));
    if (!c.expected)
        EXPECT_TRUE(found.isEmpty()) << c.entry << " -> " << found.toStdString();
    else
        EXPECT_EQ(found.toStdString(), std::string("/opt/velk") + c.expected) << c.entry;
}

// A ".." component is refused even where the result would stay inside: "lib/../x.txt" would be
// /opt/velk/x.txt. Dots within a name are harmless, so "a..b/..c" passes unchanged. The two
// backslash names are refused although Linux takes a backslash as an ordinary character. The
// labels become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Names, ZipTargetPath,
    ::testing::Values(TargetPathCase{"plain", "Velk_Personal", "/Velk_Personal"},
                      TargetPathCase{"nested", "lib/plugins/a.so", "/lib/plugins/a.so"},
                      TargetPathCase{"folder", "lib/", "/lib"},
                      TargetPathCase{"dotSlash", "./conf/x.ini", "/conf/x.ini"},
                      TargetPathCase{"dotsInName", "a..b/..c", "/a..b/..c"},
                      TargetPathCase{"chinese", "文档/说明.txt", "/文档/说明.txt"},
                      TargetPathCase{"rootItself", "./", ""},
                      TargetPathCase{"parent", "../evil.txt", nullptr},
                      TargetPathCase{"innerParent", "lib/../../evil.txt", nullptr},
                      TargetPathCase{"parentThatStaysInside", "lib/../x.txt", nullptr},
                      TargetPathCase{"absolute", "/etc/passwd", nullptr},
                      TargetPathCase{"backslashParent", "..\\evil.txt", nullptr},
                      TargetPathCase{"backslashAbsolute", "\\evil.txt", nullptr},
                      TargetPathCase{"empty", "", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

class ZipUnpack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        install = work.filePath("install");
        // Beside the installation directory, not in it: snapshots of install do not contain the
        // archive, and an entry "../evil.txt" would land in work, where a test can look for it.
        zipPath = work.filePath("latest.zip");
        ASSERT_TRUE(QDir().mkpath(install));
        ASSERT_TRUE(WriteFile(install + "/Velk_Personal", "#!/bin/sh\necho old\n", 0755));
        ASSERT_TRUE(WriteFile(install + "/keep.txt", "not in the archive", 0600));
        ASSERT_TRUE(WriteFile(install + "/conf/old.ini", "[global]\n", 0644));
    }

    QTemporaryDir work;
    QString install;
    QString zipPath;
};

TEST_F(ZipUnpack, WritesNestedFoldersKeepsModesAndLeavesOtherFiles)
{
    const std::vector<ZipEntry> entries = {
        {"Velk_Personal", "#!/bin/sh\necho new\n", 0755},
        {"lib/plugins/sqldrivers/libq.so", QByteArray(70000, 'x'), 0644},  // no folder entries
        {"docs/", {}, 0755},
        {"docs/readme.txt", "read me", -1},
        {"conf/old.ini", "[global]\nnew=1\n", -1},  // no stored mode: keeps the old file's
        {"tools/run.sh", "#!/bin/sh\n", 0750},
    };
    ASSERT_TRUE(MakeZip(zipPath, entries));
    // Only keep.txt is compared with this snapshot, so the mode change on conf/old.ini that
    // follows does not matter to it.
    const DirState before = Snapshot(install);
    // 0640 differs from the 0644 that docs/readme.txt gets as a new file without a stored mode, so
    // the check below can tell a kept mode from the default one.
    ASSERT_TRUE(WriteFile(install + "/conf/old.ini", "[global]\n", 0640));

    const UnzipResult r = Unzip(zipPath, install);

    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message, "Unzip complete.");
    EXPECT_EQ(r.finishCount, 1);
    ASSERT_EQ(r.progress.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The signal carries a step, not a running total: 99 / 6 is 16 in integer division, and
        // the six steps add up to 96. The folder entry "docs/" counts as one of the six.
        EXPECT_EQ(r.progress[i].first, 99 / 6);
        EXPECT_EQ(r.progress[i].second, entries[i].name);
    }
    EXPECT_EQ(ReadFile(install + "/Velk_Personal"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(ModeOf(install + "/Velk_Personal"), 0755);
    EXPECT_EQ(ReadFile(install + "/lib/plugins/sqldrivers/libq.so"), QByteArray(70000, 'x'));
    EXPECT_EQ(ModeOf(install + "/lib/plugins/sqldrivers/libq.so"), 0644);
    EXPECT_EQ(ReadFile(install + "/docs/readme.txt"), "read me");
    EXPECT_EQ(ModeOf(install + "/docs/readme.txt"), 0644);
    EXPECT_EQ(ReadFile(install + "/conf/old.ini"), "[global]\nnew=1\n");
    EXPECT_EQ(ModeOf(install + "/conf/old.ini"), 0640);
    EXPECT_EQ(ModeOf(install + "/tools/run.sh"), 0750);
    EXPECT_EQ(ReadFile(install + "/keep.txt"), before.at("keep.txt").content);
    EXPECT_EQ(ModeOf(install + "/keep.txt"), 0600);
    EXPECT_TRUE(LeftoverTemps(install).isEmpty()) << LeftoverTemps(install).join(", ").toStdString();

    // The started program really runs.
    QProcess script;
    script.start(install + "/tools/run.sh", QStringList());
    EXPECT_TRUE(script.waitForFinished(30000)) << script.errorString().toStdString();
    EXPECT_EQ(script.exitCode(), 0);
}

TEST_F(ZipUnpack, SingleFileNameExtractsMatchingEntriesButReportsAll)
{
    ASSERT_TRUE(MakeZip(zipPath, {{"a/one.txt", "1"}, {"b/two.txt", "2"}, {"c/one.txt.bak", "3"}}));
    // The match is looser than a full file name: "one.txt" also selects c/one.txt.bak. Progress is
    // still signalled for all three entries, the skipped b/two.txt included, and the skipped entry
    // does not even get its folder.
    const UnzipResult r = Unzip(zipPath, install, "one.txt");
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.progress.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(install + "/a/one.txt"));
    EXPECT_TRUE(QFileInfo::exists(install + "/c/one.txt.bak"));
    EXPECT_FALSE(QFileInfo::exists(install + "/b"));
}

TEST_F(ZipUnpack, HundredEntriesGiveAStepOfZero)
{
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back({QString("many/%1.txt").arg(i), QByteArray::number(i)});
    ASSERT_TRUE(MakeZip(zipPath, entries));
    const UnzipResult r = Unzip(zipPath, install);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(r.progress.size(), 100);
    // 99 / 100 is 0 in integer division, so the hundred signals still arrive, one per entry, but
    // none of them moves the progress on.
    for (const auto& p : r.progress)
        EXPECT_EQ(p.first, 0);
    EXPECT_EQ(ReadFile(install + "/many/99.txt"), "99");
}

// A program that is running cannot be opened for writing on Linux (ETXTBSY);
// the new file is renamed over it, so the running one keeps its old inode.
TEST_F(ZipUnpack, ReplacesARunningProgram)
{
    const QString tool = install + "/tool";
    ASSERT_TRUE(QFile::copy("/bin/sleep", tool));
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0755), 0);
    QProcess running;
    running.start(tool, {"60"});
    // Returns once the program has been executed, so the file is in use before the unpack begins.
    ASSERT_TRUE(running.waitForStarted(30000));
    struct stat oldStat;
    ASSERT_EQ(::stat(QFile::encodeName(tool).constData(), &oldStat), 0);

    ASSERT_TRUE(MakeZip(zipPath, {{"tool", "#!/bin/sh\nexit 0\n", 0755}}));
    const UnzipResult r = Unzip(zipPath, install);

    running.kill();
    running.waitForFinished(30000);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    struct stat newStat;
    ASSERT_EQ(::stat(QFile::encodeName(tool).constData(), &newStat), 0);
    // A rename puts a new inode under the name; truncating and rewriting the old file would have
    // kept the number.
    EXPECT_NE(oldStat.st_ino, newStat.st_ino);
    EXPECT_EQ(ReadFile(tool), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(ModeOf(tool), 0755);
}

struct RefusedCase
{
    const char* label;
    std::vector<ZipEntry> entries;
    const char* damageMarker;  // flips a byte of stored data when set
    const char* message;       // expected start of the failure text
};

// Uses WithParamInterface rather than TestWithParam, because ZipUnpack already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class ZipRefused : public ZipUnpack, public ::testing::WithParamInterface<RefusedCase> {};

// Each archive has a good entry first: nothing at all may be written.
TEST_P(ZipRefused, LeavesTheDirectoryAsItWas)
{
    const RefusedCase& c = GetParam();
    // Targets for the two cases that collide with something on disk. They are made before the
    // snapshot, so they belong to the expected state.
    ASSERT_TRUE(QDir().mkpath(install + "/existing_folder"));
    ASSERT_TRUE(WriteFile(install + "/plainfile", "a file", 0644));
    ASSERT_TRUE(MakeZip(zipPath, c.entries));
    // Damaged after the archive is finished, so the checksum in it still belongs to the original
    // bytes. The marker can only be found in the file if its entry is stored uncompressed, which
    // the case asks for with true.
    if (c.damageMarker) {
        ASSERT_TRUE(DamageFile(zipPath, c.damageMarker));
    }
    const DirState before = Snapshot(install);

    const UnzipResult r = Unzip(zipPath, install);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.finishCount, 1);
    EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
    // The good entry comes first, so even one signal here would mean that progress was reported
    // before the whole archive had been accepted.
    EXPECT_TRUE(r.progress.isEmpty());
    const DirState after = Snapshot(install);
    EXPECT_TRUE(after == before) << "before:\n" << Describe(before).toStdString() << "\nafter:\n"
                                 << Describe(after).toStdString();
    // Where "../evil.txt" and "lib/../../evil.txt" would land when resolved from install; the
    // snapshot covers install only and would miss it.
    EXPECT_FALSE(QFileInfo::exists(work.filePath("evil.txt")));
}

// Replaces the Velk_Personal that SetUp wrote with other text, so an early write shows up in the
// snapshot. Its data is 19 bytes long, which the size cases below count on.
const ZipEntry kGood = {"Velk_Personal", "#!/bin/sh\necho new\n", 0755};

// The cases fail at different stages. Unsafe paths and name conflicts can be seen from the names
// and the directory; the bad checksum shows only once the entry's data has been read. The
// 300-character name is a valid path but exceeds the 255 bytes that common Linux file systems
// allow for one name, so it fails when the file is created.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipRefused,
    ::testing::Values(
        RefusedCase{"parentEntry", {kGood, {"../evil.txt", "x"}}, nullptr, "Unsafe entry path: ../evil.txt"},
        RefusedCase{"innerParentEntry", {kGood, {"lib/../../evil.txt", "x"}}, nullptr, "Unsafe entry path"},
        RefusedCase{"absoluteEntry", {kGood, {"/tmp/velk-evil.txt", "x"}}, nullptr, "Unsafe entry path"},
        RefusedCase{"badChecksum",
                    {kGood, {"lib/data.bin", "DAMAGE-ME-PLEASE", -1, true}},
                    "DAMAGE-ME-PLEASE",
                    "file close failed"},
        RefusedCase{"fileAndFolderOfOneName", {kGood, {"x", "file"}, {"x/y", "inside"}}, nullptr,
                    "Entry conflicts with a folder"},
        RefusedCase{"fileOverExistingFolder", {kGood, {"existing_folder", "file"}}, nullptr,
                    "Entry conflicts with a folder"},
        RefusedCase{"folderThroughExistingFile", {kGood, {"plainfile/inner.txt", "x"}}, nullptr,
                    "Entry conflicts with a file"},
        RefusedCase{"nameTooLong", {kGood, {QString(300, 'n'), "x"}}, nullptr, "Couldn't write the file"}),
    [](const auto& info) { return std::string(info.param.label); });

// A link already in the folder is never followed: through it an entry would
// land outside the folder.
TEST_F(ZipUnpack, LinksAlreadyInTheFolderAreNeverFollowed)
{
    const QString elsewhere = work.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, install + "/sub"));
    ASSERT_TRUE(QDir().mkpath(install + "/real"));
    // This link points inside the installation directory, and "inner/x" is refused all the same: a
    // link on the way is enough, wherever it leads.
    ASSERT_TRUE(QFile::link(install + "/real", install + "/inner"));
    // The names cover a file directly below the link, a deeper one whose folder would have to be
    // created, the link itself as a folder entry, and the link that stays inside.
    for (const char* name : {"sub/x", "sub/deep/x", "sub/", "inner/x"}) {
        ASSERT_TRUE(MakeZip(zipPath, {kGood, {name, "outside", 0644}})) << name;
        const DirState before = Snapshot(install);
        const UnzipResult r = Unzip(zipPath, install);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.message.toStdString(), std::string("Unsafe entry path: ") + name);
        EXPECT_TRUE(r.progress.isEmpty()) << name;
        EXPECT_TRUE(Snapshot(install) == before) << name;
        // The link targets are checked directly, since elsewhere lies outside the directory that
        // the snapshot covers.
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << name;
        EXPECT_TRUE(QDir(install + "/real").isEmpty()) << name;
    }

    // A link in the place of a file is replaced by the file, not written through.
    const QString outsideFile = work.filePath("outside.txt");
    ASSERT_TRUE(WriteFile(outsideFile, "keep me", 0644));
    // Here the link is the last component, not a folder on the way. Renaming a new file over it
    // replaces the link itself, whereas opening it for writing would have changed outside.txt.
    ASSERT_TRUE(QFile::link(outsideFile, install + "/conf/app.ini"));
    ASSERT_TRUE(MakeZip(zipPath, {{"conf/app.ini", "[new]\n", 0644}}));
    const UnzipResult r = Unzip(zipPath, install);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(ReadFile(outsideFile), "keep me");
    EXPECT_FALSE(QFileInfo(install + "/conf/app.ini").isSymLink());
    EXPECT_EQ(ReadFile(install + "/conf/app.ini"), "[new]\n");
}

TEST_F(ZipUnpack, StoredModesNeverGrantGroupOrOtherWrite)
{
    // The write bits for group and others (022) are dropped: 0777 becomes 0755 and 0666 becomes
    // 0644. The link entry loses its execute bits as well and ends at 0644.
    ASSERT_TRUE(MakeZip(zipPath, {{"open.sh", "#!/bin/sh\n", 0777},
                                  {"shared.txt", "text", 0666},
                                  {"bin/", {}, 0777},
                                  {"link", "../../etc/passwd", 0777, false, true}}));
    const UnzipResult r = Unzip(zipPath, install);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(ModeOf(install + "/open.sh"), 0755);
    EXPECT_EQ(ModeOf(install + "/shared.txt"), 0644);
    // A link entry lands as a plain file holding the link text, not executable.
    EXPECT_FALSE(QFileInfo(install + "/link").isSymLink());
    EXPECT_EQ(ReadFile(install + "/link"), "../../etc/passwd");
    EXPECT_EQ(ModeOf(install + "/link"), 0644);
}

// Where ok is true, the last entry must be a file, because the test reads that one back to prove
// that the unpack reached the end.
struct TooLargeCase
{
    const char* label;
    UpdaterDefaults::UnpackLimits limits;
    std::vector<ZipEntry> entries;
    bool ok;
};

class ZipLimits : public ZipUnpack, public ::testing::WithParamInterface<TooLargeCase> {};

// The limits count what the entries unpack to: refused before anything is written.
TEST_P(ZipLimits, ArchivesBeyondTheLimitsAreRefusedWhole)
{
    const TooLargeCase& c = GetParam();
    ASSERT_TRUE(MakeZip(zipPath, c.entries));
    const DirState before = Snapshot(install);
    const UnzipResult r = Unzip(zipPath, install, QString(), &c.limits);
    EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
    EXPECT_EQ(r.finishCount, 1);
    if (c.ok) {
        EXPECT_EQ(ReadFile(install + "/" + c.entries.back().name), c.entries.back().data);
        return;
    }
    // The total limit and the ratio limit share one message, so the text does not tell which of
    // them refused the archive.
    EXPECT_EQ(r.message, "Archive too large when unpacked");
    EXPECT_TRUE(r.progress.isEmpty());
    EXPECT_TRUE(Snapshot(install) == before) << Describe(Snapshot(install)).toStdString();
}

namespace {
// A maxRatio of 0 switches the ratio check off: the case totalExactlyAtTheLimit passes with it,
// though any data at all has a ratio above 0.
UpdaterDefaults::UnpackLimits Limits(qint64 maxTotal, qint64 maxRatio, qint64 ratioFree)
{
    UpdaterDefaults::UnpackLimits limits;
    limits.maxTotalBytes = maxTotal;
    limits.maxRatio = maxRatio;
    limits.ratioFreeBytes = ratioFree;
    return limits;
}
// Stored uncompressed, so its ratio stays near 1 and only the total limit can be reached with it.
const ZipEntry kStored60k = {"a.bin", QByteArray(60000, 'a'), 0644, true};
// One MiB of zeros deflates to about a thousandth of its size, far beyond the ratio of 10 used
// below.
const ZipEntry kZeros = {"zeros.bin", QByteArray(1 << 20, '\0'), 0644};
} // namespace

// totalOver adds up 19 + 60000 + 60000 = 120019 bytes against 100000, though each entry alone
// would fit. 19 + 60000 = 60019 meets its limit exactly and passes, so the limit is inclusive. The
// ratio cases set the total to 4 GiB to keep it out of the way; qint64(4) is needed because 4 <<
// 30 overflows an int. With 2 MiB free of the ratio check, the 1048595 bytes unpacked pass despite
// their ratio.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ZipLimits,
    ::testing::Values(
        TooLargeCase{"totalOver", Limits(100000, 0, 0), {kGood, kStored60k, {"b.bin", QByteArray(60000, 'b'), 0644, true}}, false},
        TooLargeCase{"totalExactlyAtTheLimit", Limits(60019, 0, 0), {kGood, kStored60k}, true},
        TooLargeCase{"ratioOver", Limits(qint64(4) << 30, 10, 0), {kGood, kZeros}, false},
        TooLargeCase{"ratioBelowTheFreeSize", Limits(qint64(4) << 30, 10, 2 << 20), {kGood, kZeros}, true},
        TooLargeCase{"defaultsTakeARelease", UpdaterDefaults::UnpackLimits(), {kGood, kStored60k, kZeros}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// bytes is normally the content of the file itself, but "noEntries" and "truncated" are keywords
// that the test replaces with an archive it builds and, for the second, cuts short.
struct BrokenArchiveCase
{
    const char* label;
    QByteArray bytes;
};

class ZipBroken : public ZipUnpack, public ::testing::WithParamInterface<BrokenArchiveCase> {};

TEST_P(ZipBroken, CannotBeOpened)
{
    QByteArray bytes = GetParam().bytes;
    if (bytes == "noEntries") {
        // The zip library refuses an archive without entries; a release is never empty.
        ASSERT_TRUE(MakeZip(zipPath, {}));
        bytes = ReadFile(zipPath);
    } else if (bytes == "truncated") {
        ASSERT_TRUE(MakeZip(zipPath, {kGood, {"a.txt", QByteArray(5000, 'a')}}));
        bytes = ReadFile(zipPath);
        // A zip file is opened through the end record at its tail, 22 bytes long when there is no
        // comment. Cutting 30 bytes removes it, so the archive cannot be opened even though the
        // entry data is still there.
        bytes.chop(30);
    }
    ASSERT_TRUE(WriteFile(zipPath, bytes));
    const DirState before = Snapshot(install);
    const UnzipResult r = Unzip(zipPath, install);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "Couldn't open this zip file");
    EXPECT_TRUE(r.progress.isEmpty());
    EXPECT_EQ(Snapshot(install), before);
}

INSTANTIATE_TEST_SUITE_P(Files, ZipBroken,
                         ::testing::Values(BrokenArchiveCase{"errorPage", "<html><body>404</body></html>"},
                                           BrokenArchiveCase{"empty", ""},
                                           BrokenArchiveCase{"truncated", "truncated"},
                                           BrokenArchiveCase{"noEntries", "noEntries"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZipUnpack, MissingArchiveCannotBeOpened)
{
    // A path without a file gives the same message as a damaged archive; the "empty" case above
    // differs in that a file of zero bytes exists.
    const UnzipResult r = Unzip(work.filePath("nothing.zip"), install);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Couldn't open this zip file");
}

// A file that cannot be written fails the unpack, and what was already
// written beside its target is taken away again (files larger than the
// process's file-size limit cannot be written, as on a full disk).
TEST_F(ZipUnpack, WriteFailureUndoesEverything)
{
    // kGood comes first and fits the limit set below, so by the time big.bin fails there is
    // earlier work to undo, and Velk_Personal must still hold its old text.
    ASSERT_TRUE(MakeZip(zipPath, {kGood, {"new/deep/big.bin", QByteArray(1 << 20, '\0')}}));
    const DirState before = Snapshot(install);

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, an error the helper can handle.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 256 KiB against the 1 MiB that big.bin unpacks to. Only the soft limit is lowered: the hard
    // one stays, so an ordinary process may raise the soft limit again afterwards.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole test process, so it is lifted right after this call and the
    // checks wait until then; an assertion that returned in between would leave it in force for
    // later tests.
    const UnzipResult r = Unzip(zipPath, install);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so that no write can meet the low limit with the default signal
    // action in place.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Couldn't write the file");
    EXPECT_EQ(r.finishCount, 1);
    const DirState after = Snapshot(install);
    EXPECT_TRUE(after == before) << "after:\n" << Describe(after).toStdString();
}
