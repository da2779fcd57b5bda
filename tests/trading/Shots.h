#pragma once

#include <QByteArray>
#include <QDir>
#include <QPixmap>
#include <QWidget>

// A picture of a window filled by a test, for looking at it by eye: written
// only when VELK_SHOT_DIR names a directory (run under a virtual X server).
inline void SaveShot(QWidget* widget, const char* name)
{
    const QByteArray dir = qgetenv("VELK_SHOT_DIR");
    if (dir.isEmpty() || !widget)
        return;
    widget->show();
    widget->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + ".png"));
}
