/*
 * Tests whether a path exists, counting null and empty text as absent.
 */
#include "foundation/PathCheck.h"

#include <QFileInfo>
#include <QString>

bool DirExists(const char* path)
{
    if (!path || !*path)
        return false;
    return QFileInfo::exists(QString::fromLocal8Bit(path));
}
