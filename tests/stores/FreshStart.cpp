#include "FreshStart.h"

#include "stores/OrderNumbering.h"
#include "stores/SimulatedDay.h"

#include <QDir>

FreshStart::FreshStart() : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
    ResetOrderNumberingForTests();
    DropWaitingDayRecordsForTests();
}

void FreshStart::Restart()
{
    ResetOrderNumberingForTests();
}

FreshStart::~FreshStart()
{
    ResetOrderNumberingForTests();
    QDir::setCurrent(previous);
}

QString FreshStart::CounterFile() const
{
    return QDir(dir.path()).filePath(QString::fromLatin1(StartCounterFileName()));
}
