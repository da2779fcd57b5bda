/*
 * Gives a test its own working directory with numbering, book and day cleared, and clears the
 * process-wide state again at the end.
 */
#include "FreshStart.h"

#include "stores/DailySettlement.h"
#include "stores/DeskDay.h"
#include "stores/OrderNumbering.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"

#include <QDir>

// The earlier directory is noted before setCurrent below replaces it.
FreshStart::FreshStart() : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
    ResetOrderNumberingForTests();
    DropWaitingDayRecordsForTests();
    DropRunningDayStampsForTests();
    ClearSimulatedBookForTests();
    DeskDay::Instance().ResetForTests();
}

void FreshStart::Restart()
{
    // Only the numbering is reset; directory, book and desk day carry over.
    ResetOrderNumberingForTests();
}

FreshStart::~FreshStart()
{
    ResetOrderNumberingForTests();
    ClearSimulatedBookForTests();
    DeskDay::Instance().ResetForTests();
    QDir::setCurrent(previous);
}

QString FreshStart::CounterFile() const
{
    return QDir(dir.path()).filePath(QString::fromLatin1(StartCounterFileName()));
}
