#include "ui/shell/ProgramTitle.h"

#include "app/AppVersion.h"

#include <QGuiApplication>
#include <QLocale>

void UseProgramTitle()
{
    // The application's name, not a display name: Qt appends a display name
    // to every window title, which would repeat it after titles that hold it.
    QCoreApplication::setApplicationName(QString::fromUtf8(kProductTitle));
}

QDate BuildDate()
{
    // __DATE__ reads "Dec 15 2026" (a day below 10 padded with a blank).
    return QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
}
