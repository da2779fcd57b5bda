/*
 * Keeps the root and index-weight directories in function-local statics, created on first use, and
 * joins paths as plain text without touching the disk: root "D:/desk" and name "ticks.csv" give
 * "D:/desk/ticks.csv".
 */
#include "app/DataDirs.h"

namespace {

QString& RootDir()
{
    static QString dir;
    return dir;
}

QString& IndexWeightDir()
{
    static QString dir;
    return dir;
}

} // namespace

void SetRootDir(const QString& dir)
{
    RootDir() = dir;
}

// The reference is to the one stored text, so a later SetRootDir shows through it.
const QString& GetRootDir()
{
    return RootDir();
}

void SetIndexWeightDir(const QString& dir)
{
    IndexWeightDir() = dir;
}

const QString& GetIndexWeightDir()
{
    return IndexWeightDir();
}

QString PathInRootDir(const QString& name)
{
    return RootDir() + QLatin1Char('/') + name;
}

QString TestDataPath(const QString& name)
{
    return TestDataDir() + QLatin1Char('/') + name;
}

QString TestDataDir()
{
    return RootDir() + QStringLiteral("/data/test");
}
