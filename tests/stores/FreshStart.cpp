#include "FreshStart.h"

#include "stores/DailySettlement.h"
#include "stores/OrderNumbering.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"

#include <QDir>

FreshStart::FreshStart() : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
    ResetOrderNumberingForTests();
    DropWaitingDayRecordsForTests();
    DropRunningDayStampsForTests();
    ClearSimulatedBookForTests();
}

void FreshStart::Restart()
{
    ResetOrderNumberingForTests();
}

FreshStart::~FreshStart()
{
    ResetOrderNumberingForTests();
    ClearSimulatedBookForTests();
    QDir::setCurrent(previous);
}

QString FreshStart::CounterFile() const
{
    return QDir(dir.path()).filePath(QString::fromLatin1(StartCounterFileName()));
}
