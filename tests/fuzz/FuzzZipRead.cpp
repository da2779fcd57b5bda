#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTargets.h"

#include "updater/ZipHelper.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <sys/stat.h>

namespace Fuzz {
namespace {

// Everything under a folder, links not followed: path -> kind, mode, size, bytes or link text.
using Snapshot = QMap<QString, QByteArray>;

Snapshot Take(const QString& root)
{
    Snapshot snapshot;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray entry = QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ';
        if (S_ISLNK(st.st_mode)) {
            entry += QFile::encodeName(QFileInfo(path).symLinkTarget());
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry += file.readAll();
        }
        snapshot.insert(path.mid(root.size()), entry);
    }
    return snapshot;
}

struct Layout
{
    QString root;     // holds the target folder and its neighbour
    QString target;   // what the archive unpacks into
};

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail("write a file of the zip layout");
}

// A target folder with files of an earlier release, a sub-folder and a link
// that leads out of it, beside a folder the archive must never reach.
void MakeLayout(const Layout& layout)
{
    QDir(layout.target).removeRecursively();
    if (!QDir().mkpath(layout.target + "/sub") || !QDir().mkpath(layout.root + "/outside"))
        Fail("make the zip layout");
    WriteFile(layout.target + "/keep.txt", "release 1\n");
    WriteFile(layout.target + "/sub/old.txt", "old\n");
    WriteFile(layout.root + "/outside/secret.txt", "secret\n");
    QFile::remove(layout.target + "/link");
    if (!QFile::link(layout.root + "/outside", layout.target + "/link"))
        Fail("make the link of the zip layout");
}

const Layout& TheLayout()
{
    static const Layout layout = [] {
        Layout made;
        made.root = QString::fromStdString(ScratchRoot()) + "/zip";
        made.target = made.root + "/out";
        MakeLayout(made);
        return made;
    }();
    return layout;
}

} // namespace

// The input as an archive unpacked into a folder: exactly one answer; nothing
// outside the folder changes; a refused archive leaves the folder as it was;
// no half-written file is left behind.
int ZipArchive(const uint8_t* data, size_t size)
{
    const Layout& layout = TheLayout();
    MemFile archive(data, size);
    const Snapshot before = Take(layout.root);

    ZipHelper helper;
    UpdaterDefaults::UnpackLimits limits;
    limits.maxTotalBytes = 4 << 20;
    limits.ratioFreeBytes = 256 << 10;
    helper.SetLimits(limits);
    int answers = 0;
    bool ok = false;
    QObject::connect(&helper, &ZipHelper::SignalFinish, [&](bool done, const QString&) {
        ++answers;
        ok = done;
    });
    helper.testRead(QString::fromLocal8Bit(archive.Path()), layout.target, QString());
    const Snapshot after = Take(layout.root);

    FUZZ_CHECK(answers == 1);
    const QString folder = layout.target.mid(layout.root.size());
    auto inside = [&](const QString& key) { return key == folder || key.startsWith(folder + '/'); };
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!inside(it.key()) && after.value(it.key()) != it.value()) {
            std::fprintf(stderr, "%s changed: %s -> %s\n", qPrintable(it.key()), it.value().left(40).constData(), after.value(it.key()).left(40).constData());
            Fail("nothing outside the folder changes");
        }
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!inside(it.key()) && !before.contains(it.key())) {
            std::fprintf(stderr, "%s appeared\n", qPrintable(it.key()));
            Fail("nothing outside the folder changes");
        }
        // Staged files (".name.XXXXXX" beside their target) are renamed into place or removed.
        static const QRegularExpression staged(QStringLiteral(R"(^\..+\.[A-Za-z0-9]{6}$)"));
        if (!before.contains(it.key()))
            FUZZ_CHECK(!staged.match(QFileInfo(it.key()).fileName()).hasMatch());
    }
    if (!ok)
        FUZZ_CHECK(after == before);
    if (after != before)
        MakeLayout(layout);
    return 0;
}

} // namespace Fuzz
