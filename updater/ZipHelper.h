#pragma once

#include "updater/UpdaterDefaults.h"

#include <QObject>
#include <QString>

// Unpacks a zip archive into a directory on the thread it lives on.
// The whole archive is checked (entry paths, data and checksums) before the
// directory is touched; files are then written beside their targets and only
// renamed into place once every one of them has been written. An archive that
// unpacks beyond the size limits, or whose entries would pass through a
// symbolic link already in the directory, is refused before anything is written.
class ZipHelper : public QObject
{
    Q_OBJECT
public:
    ZipHelper() = default;

    // Blocks for the whole unpacking; answers with exactly one SignalFinish.
    // An empty singleFileName extracts every entry, otherwise only the
    // entries whose names contain it.
    void testRead(QString filePath, QString extDirPath, QString singleFileName);

    // Limits of the next unpackings (the defaults until set).
    void SetLimits(const UpdaterDefaults::UnpackLimits& limits) { this->limits = limits; }

    // The cleaned path below extDir that an entry name stands for, or an empty
    // text when the name is absolute, climbs out with "..", or is empty.
    static QString TargetPath(const QString& extDir, const QString& entryName);

signals:
    void SignalExtractProgress(int step, QString entryName);
    void SignalFinish(bool ok, QString message);

private:
    UpdaterDefaults::UnpackLimits limits;
};
