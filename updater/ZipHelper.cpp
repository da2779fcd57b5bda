/*
 * Unpacks an archive in two passes, so that a bad one is refused before the target folder changes.
 * The first pass decompresses the entries without writing them, checks names, sizes, checksums and
 * clashes with what is on disk, and records a plan. The second writes the planned files under
 * temporary names beside their targets, and once all are written and the archive is closed they
 * are renamed into place. A failure before the renames removes the temporary files and the folders
 * made. Each run ends with one SignalFinish.
 */
#include "updater/ZipHelper.h"

#include "foundation/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipfileinfo.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace {

// logLine goes to the log, message to the receiver of SignalFinish.
struct Failure
{
    QString logLine;
    QString message;
};

// One entry of the archive, in archive order.
struct PlannedEntry
{
    // Compared again in the second pass, to notice an archive that changed in between.
    QString name;
    QString target;      // empty when the entry is not extracted
    bool isDir = false;
    int mode = -1;       // permission bits stored in the archive, -1 when none
};

// A finished file waiting for its rename. tempPath lies in the folder of target, so the rename
// stays within one file system.
struct StagedFile
{
    QString tempPath;
    QString target;
};

// Gives the permission bits to install with, or -1 to let the caller choose. A stored 0100775
// becomes 0755: the type bits and the write bits of group and others are dropped. An archive
// without Unix modes has 0 here and gives -1.
int StoredMode(const QuaZipFileInfo64& info)
{
    // Archives made on Unix keep st_mode in the high half of the external attributes.
    const quint32 stMode = info.externalAttr >> 16;
    // A link entry lands as a plain file holding the link text; its 0777 says
    // nothing about that file.
    if ((stMode & S_IFMT) == S_IFLNK)
        return -1;
    // Nobody but the owner may change an installed file.
    const int mode = static_cast<int>(stMode & 0777 & ~022);
    return mode != 0 ? mode : -1;
}

// Bytes that may still be unpacked, whatever the archive declares.
struct UnpackBudget
{
    // Shared by all entries of one pass; it counts bytes that really came out of the decompressor.
    qint64 left = 0;
    bool exceeded = false;
};

// Reads the current entry to its end, into out when given. The entry's checksum
// is verified when it is closed. A failure of out sets outFailed; going over
// the budget sets budget.exceeded.
bool CopyEntry(QuaZip& zip, QIODevice* out, Failure& failure, bool& outFailed, UnpackBudget& budget)
{
    // Callers reuse one flag for many entries. After a false result they must look at
    // budget.exceeded and outFailed before failure, which is filled only for errors of the archive
    // itself.
    outFailed = false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = {QString("testRead(): file.open(): %1").arg(file.getZipError()), "Couldn't open the file"};
        return false;
    }
    if (file.getZipError() != UNZ_OK) {
        failure = {QString("testRead(): file.getFileName(): %1").arg(file.getZipError()),
                   "Couldn't unzip the file"};
        file.close();
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        // Zero is the end and a negative count an error; getZipError() after the loop tells them
        // apart.
        if (n <= 0)
            break;
        // Checked before the block is counted or written, so left never goes negative and no byte
        // over the budget reaches out.
        if (n > budget.left) {
            budget.exceeded = true;
            file.close();
            return false;
        }
        budget.left -= n;
        if (out && out->write(buffer, n) != n) {
            outFailed = true;
            file.close();
            return false;
        }
    }
    if (file.getZipError() != UNZ_OK) {
        failure = {QString("testRead(): file.getFileName(): %1").arg(file.getZipError()),
                   "Couldn't unzip the file"};
        file.close();
        return false;
    }
    if (!file.atEnd()) {
        failure = {"testRead(): read all but not EOF", "read all but not EOF"};
        file.close();
        return false;
    }
    file.close();
    // Must be asked after close(): data that decompressed without an error can still fail its
    // checksum there.
    if (file.getZipError() != UNZ_OK) {
        failure = {QString("testRead(): file.close(): %1").arg(file.getZipError()), "file close failed"};
        return false;
    }
    return true;
}

// Creates the missing folders from root down to dir, remembering each one made.
// A link on the way is never followed.
bool MakeFolders(const QString& root, const QString& dir, QStringList& created)
{
    // Climbs from dir to the nearest real folder, then makes the missing ones from the top. With
    // only /u present, /u/a/b gives the list /u/a, /u/a/b. The root itself may be made, but
    // nothing above it.
    QStringList missing;
    QString path = dir;
    while (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir()) {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so links are asked for
        // separately.
        if (info.exists() || info.isSymLink())
            return false;
        missing.prepend(path);
        const QString parent = info.path();
        if (parent == path || path.size() < root.size())
            return false;
        path = parent;
    }
    for (const QString& folder : missing) {
        if (!QDir().mkdir(folder))
            return false;
        // Noted one by one, so that after a failed mkdir the caller can still remove those already
        // made.
        created << folder;
    }
    return true;
}

// A name the file system cannot hold would only fail once files are being replaced.
bool NameTooLong(const QString& root, const QString& target)
{
    // The limit applies to each part in encoded bytes, not characters: 100 Chinese characters take
    // 300 bytes in UTF-8, over the usual 255.
    for (const QString& part : target.mid(root.size()).split('/', Qt::SkipEmptyParts)) {
        if (QFile::encodeName(part).size() > NAME_MAX)
            return true;
    }
    return false;
}

// Undoes staging from index from on; earlier files have already been renamed. Folders go in
// reverse order of creation, children before parents, and rmdir leaves one that is not empty.
void RemoveStaged(const std::vector<StagedFile>& staged, size_t from, const QStringList& createdDirs)
{
    for (size_t i = from; i < staged.size(); ++i)
        QFile::remove(staged[i].tempPath);
    for (int i = createdDirs.size() - 1; i >= 0; --i)
        QDir().rmdir(createdDirs[i]);
}

// The unpacked bytes the limits allow for an archive of archiveBytes.
qint64 AllowedBytes(const UpdaterDefaults::UnpackLimits& limits, qint64 archiveBytes)
{
    if (limits.maxRatio <= 0)
        return limits.maxTotalBytes;
    const qint64 most = std::numeric_limits<qint64>::max();
    // Dividing first keeps the multiplication from overflowing.
    const qint64 byRatio = archiveBytes > most / limits.maxRatio ? most : archiveBytes * limits.maxRatio;
    // With the default limits a 100 KiB archive may unpack to 64 MiB, since its ratio allows less,
    // a 10 MiB one to 1000 MiB, and a 100 MiB one to 4 GiB, where the total caps it.
    return std::min(limits.maxTotalBytes, std::max(limits.ratioFreeBytes, byRatio));
}

// The first link among the paths, checked without following any (lstat).
QString FirstLink(const QStringList& paths)
{
    // A path that does not exist yet counts as no link; an empty result means none was found.
    for (const QString& path : paths) {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return path;
    }
    return QString();
}

// Every folder between root and path, path itself excluded.
QStringList FoldersAbove(const QString& root, const QString& path)
{
    // Nearest folder first, without the root: for root /u and path /u/a/b/c the list is /u/a/b,
    // /u/a.
    QStringList folders;
    QString dir = QFileInfo(path).path();
    while (dir.size() > root.size() && dir.startsWith(root)) {
        folders << dir;
        dir = QFileInfo(dir).path();
    }
    return folders;
}

} // namespace

// Maps an entry name to its path under extDir, or to an empty string when the name is refused. Any
// ".." part is refused, even in a/../b, which would stay inside. The result may be the root
// itself, as for "./", so callers must handle that case.
QString ZipHelper::TargetPath(const QString& extDir, const QString& entryName)
{
    // File functions of C stop at a NUL, so a name holding one would be opened under another path
    // than the one checked.
    if (entryName.isEmpty() || entryName.startsWith('/') || entryName.startsWith('\\')
        || entryName.contains(QChar(0)))
        return QString();
    // Backslashes count as separators here too, so "..\\x" from a Windows tool is refused.
    static const QRegularExpression separators("[/\\\\]");
    for (const QString& part : entryName.split(separators, Qt::SkipEmptyParts)) {
        if (part == "..")
            return QString();
    }
    const QString root = QDir::cleanPath(extDir);
    const QString target = QDir::cleanPath(root + '/' + entryName);
    // The closing slash matters: without it, root /opt/app would accept /opt/app2/x. A root of "/"
    // already ends in one.
    const QString prefix = root.endsWith('/') ? root : root + '/';
    if (target != root && !target.startsWith(prefix))
        return QString();
    return target;
}

void ZipHelper::testRead(QString filePath, QString extDirPath, QString singleFileName)
{
    LOG_INFO("filepath: %s, extDirPath: %s", filePath.toUtf8().constData(), extDirPath.toUtf8().constData());

    auto finishFailed = [this](const Failure& failure) {
        LOG_ERROR("%s", failure.logLine.toLocal8Bit().constData());
        emit SignalFinish(false, failure.message);
    };

    QuaZip zip(filePath);
    if (!zip.open(QuaZip::mdUnzip)) {
        finishFailed({QString("testRead(): zip.open(): %1").arg(zip.getZipError()), "Couldn't open this zip file"});
        return;
    }
    const int count = zip.getEntriesCount();
    LOG_INFO("%d entries", count);
    LOG_INFO("Global comment: %s", zip.getComment().toLocal8Bit().constData());

    // Targets are compared with the root as plain strings, so it is made absolute and clean once
    // and used in that spelling throughout.
    const QString root = QDir::cleanPath(QDir(extDirPath).absolutePath());
    const qint64 allowed = AllowedBytes(limits, QFileInfo(filePath).size());
    const Failure tooLarge{QString("testRead(): archive unpacks to more than %1 bytes").arg(allowed),
                           "Archive too large when unpacked"};

    // First pass: the whole archive is read and checked; nothing on disk changes.
    std::vector<PlannedEntry> plan;
    // Collected during the pass and compared after it, because a file and a folder of the same
    // name may come in either order.
    QSet<QString> fileTargets;
    QSet<QString> folderTargets;
    Failure failure;
    bool outFailed = false;
    UnpackBudget checked{allowed};
    qint64 declared = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            finishFailed({QString("testRead(): getCurrentFileInfo(): %1\n").arg(zip.getZipError()),
                          "Couldn't get file info"});
            zip.close();
            return;
        }
        PlannedEntry entry;
        entry.name = info.name;
        // Zip archives mark a folder entry by a trailing slash.
        entry.isDir = info.name.endsWith('/');
        entry.mode = StoredMode(info);
        const QString target = TargetPath(root, info.name);
        // A folder entry may resolve to the root, but a file such as "." may not.
        if (target.isEmpty() || (!entry.isDir && target == root)) {
            finishFailed({QString("testRead(): entry outside the target folder: %1").arg(info.name),
                          QString("Unsafe entry path: %1").arg(info.name)});
            zip.close();
            return;
        }
        if (NameTooLong(root, target)) {
            finishFailed({QString("Open out file failed: %1").arg(target), "Couldn't write the file"});
            zip.close();
            return;
        }
        // The declared sizes refuse most oversized archives before any unpacking.
        const bool declaredTooLarge = info.uncompressedSize > static_cast<quint64>(allowed - declared);
        // Only sizes that fit are added, so allowed - declared stays at zero or above before its
        // cast to unsigned. With 100 allowed, a first entry of 60 leaves 40, and a second of 50 is
        // refused.
        if (!declaredTooLarge)
            declared += static_cast<qint64>(info.uncompressedSize);
        // Entries that will not be extracted are read too, so one damaged entry refuses the whole
        // archive.
        if (declaredTooLarge || !CopyEntry(zip, nullptr, failure, outFailed, checked)) {
            finishFailed(declaredTooLarge || checked.exceeded ? tooLarge : failure);
            zip.close();
            return;
        }
        // The filter matches any part of the full name: "bin" also selects lib/cabin.txt. An empty
        // one selects each entry.
        if (singleFileName.isEmpty() || info.name.contains(singleFileName)) {
            // A link already in the folder (sub -> elsewhere) would carry sub/x outside it.
            QStringList folders = FoldersAbove(root, target);
            // FoldersAbove leaves the path itself out, but a folder entry that is already a link
            // would be followed as well. A link at a file's target needs no such check, since the
            // rename replaces the link and not what it points to.
            if (entry.isDir)
                folders << target;
            const QString link = FirstLink(folders);
            if (!link.isEmpty()) {
                finishFailed({QString("testRead(): symbolic link in the target path: %1").arg(link),
                              QString("Unsafe entry path: %1").arg(info.name)});
                zip.close();
                return;
            }
            entry.target = target;
            (entry.isDir ? folderTargets : fileTargets).insert(target);
            // Parents count as folders even when the archive has no entry for them, so the files a
            // and a/b clash without an entry a/.
            for (const QString& folder : FoldersAbove(root, target))
                folderTargets.insert(folder);
        }
        // Entries not selected are kept with an empty target, so positions in the plan match
        // positions in the archive.
        plan.push_back(entry);
    }
    // goToNextFile() returns false both at the end and on an error; only the error code tells
    // which it was.
    if (zip.getZipError() != UNZ_OK) {
        finishFailed({QString("testRead(): goToNextFile(): %1").arg(zip.getZipError()), "Couldn't get file info"});
        zip.close();
        return;
    }

    // A file cannot also be a folder, in the archive or on disk.
    for (const QString& target : fileTargets) {
        const QFileInfo info(target);
        // A rename cannot put a file over a folder, so this is found out before anything is
        // written.
        if (folderTargets.contains(target) || (info.exists() && info.isDir())) {
            finishFailed({QString("testRead(): file and folder of the same name: %1").arg(target),
                          QString("Entry conflicts with a folder: %1").arg(target)});
            zip.close();
            return;
        }
    }
    for (const QString& folder : folderTargets) {
        const QFileInfo info(folder);
        if ((info.exists() || info.isSymLink()) && !info.isDir()) {
            finishFailed({QString("testRead(): folder is a file on disk: %1").arg(folder),
                          QString("Entry conflicts with a file: %1").arg(folder)});
            zip.close();
            return;
        }
    }

    // Second pass: write every file beside its target.
    const int step = count > 0 ? 99 / count : 0;
    std::vector<StagedFile> staged;
    QStringList createdDirs;
    // The archive is read again, so its bytes are counted afresh and not taken over from the first
    // pass.
    UnpackBudget written{allowed};
    // For use only before the renames begin, as it removes all staged files and the folders made
    // for them.
    auto failStaging = [&](const Failure& f) {
        finishFailed(f);
        zip.close();
        RemoveStaged(staged, 0, createdDirs);
    };
    size_t index = 0;
    // index advances in the loop header so that it also moves on when an entry is skipped with
    // continue.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index) {
        QuaZipFileInfo64 info;
        const bool gotInfo = zip.getCurrentFileInfo(&info);
        // Sent for skipped entries too, as step is worked out from the count of all entries: 30
        // entries give 99 / 30 = 3 each, 90 together. Above 99 entries the step is 0 and only the
        // text changes.
        emit SignalExtractProgress(step, gotInfo ? info.name : QString());
        LOG_INFO("path: %s", info.name.toLocal8Bit().constData());
        if (!gotInfo) {
            failStaging({QString("testRead(): getCurrentFileInfo(): %1\n").arg(zip.getZipError()),
                         "Couldn't get file info"});
            return;
        }
        if (index >= plan.size() || plan[index].name != info.name) {
            failStaging({"testRead(): archive changed while unpacking", "Couldn't get file info"});
            return;
        }
        const PlannedEntry& entry = plan[index];
        if (entry.target.isEmpty())
            continue;
        if (entry.isDir) {
            if (!MakeFolders(root, entry.target, createdDirs)) {
                failStaging({QString("Create folder failed: %1").arg(entry.target), "Couldn't write the file"});
                return;
            }
            continue;
        }
        const QFileInfo targetInfo(entry.target);
        // Needed for files whose folders have no entry of their own or come later in the archive.
        if (!MakeFolders(root, targetInfo.path(), createdDirs)) {
            failStaging({QString("Create folder failed: %1").arg(targetInfo.path()), "Couldn't write the file"});
            return;
        }
        // The 64 UTF-16 units kept of the name take at most 192 bytes in UTF-8; with the dot and
        // the suffix that is 200, within NAME_MAX even where the full name nearly fills it.
        QTemporaryFile out(targetInfo.path() + "/." + targetInfo.fileName().left(64) + ".XXXXXX");
        // The file must outlive out, which is destroyed at the end of each turn; from here on
        // RemoveStaged clears it away on a failure.
        out.setAutoRemove(false);
        if (!out.open()) {
            failStaging({QString("Open out file failed: %1").arg(entry.target), "Couldn't write the file"});
            return;
        }
        // Listed before the copy, so that a half-written file is removed too.
        staged.push_back({out.fileName(), entry.target});
        const bool copied = CopyEntry(zip, &out, failure, outFailed, written);
        // Flushed while its result can still be checked: a full disk may show only when the buffer
        // is written out.
        const bool flushed = copied && out.flush();
        out.close();
        if (written.exceeded) {
            failStaging(tooLarge);
            return;
        }
        if (outFailed || (copied && !flushed)) {
            failStaging({QString("Write out file failed: %1").arg(entry.target), "Couldn't write the file"});
            return;
        }
        if (!copied) {
            failStaging(failure);
            return;
        }
        // Executable bits travel in the archive; otherwise keep what the old file had.
        int mode = entry.mode;
        struct stat old;
        // An existing 0755 file stays 0755; a new file, or one replacing a link, gets 0644.
        if (mode < 0)
            mode = ::lstat(QFile::encodeName(entry.target).constData(), &old) == 0 && S_ISREG(old.st_mode)
                       ? (old.st_mode & 0777)
                       : 0644;
        // QTemporaryFile creates files that only the owner can read, so the mode has to be set in
        // each case. It moves along with the rename.
        if (::chmod(QFile::encodeName(out.fileName()).constData(), static_cast<mode_t>(mode)) != 0) {
            failStaging({QString("Set permissions failed: %1").arg(entry.target), "Couldn't write the file"});
            return;
        }
    }

    // Closed before the first rename, while a failure can still be undone completely.
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        LOG_ERROR("testRead(): zip.close(): %d", zip.getZipError());
        RemoveStaged(staged, 0, createdDirs);
        emit SignalFinish(false, "zip close failed");
        return;
    }

    // Renaming replaces a file even while it runs as a program.
    for (size_t i = 0; i < staged.size(); ++i) {
        if (std::rename(QFile::encodeName(staged[i].tempPath).constData(),
                        QFile::encodeName(staged[i].target).constData())
            != 0) {
            LOG_ERROR("Replace file failed: %s", staged[i].target.toLocal8Bit().constData());
            // Files before i are in place and stay. If the third of five fails, two stay installed
            // and three temporary files are removed. No folders are passed, as they may already
            // hold installed files.
            RemoveStaged(staged, i, QStringList());
            emit SignalFinish(false, "Couldn't replace the file");
            return;
        }
    }

    LOG_INFO("Unzip complete.");
    emit SignalFinish(true, "Unzip complete.");
}
