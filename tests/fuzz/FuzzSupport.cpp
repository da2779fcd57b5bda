#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace Fuzz {

const std::string& ScratchRoot()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static std::string path;
    if (!dir) {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/velk-fuzz-XXXXXX"));
        if (!dir->isValid())
            Fail("make a scratch folder");
        path = dir->path().toStdString();
        // The folder goes when the process ends normally; a crash leaves it for the next look.
        std::atexit([] { dir.reset(); });
    }
    return path;
}

} // namespace Fuzz
