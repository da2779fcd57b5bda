/*
 * Starts and kills the owner's timer as its window shows and hides.
 */
#include "ui/widgets/ShownTimer.h"

#include <QWidget>

bool ShownTimer::Shown()
{
    if (id != -1)
        return false;
    id = owner->startTimer(interval, Qt::CoarseTimer);
    // Read once and cleared, so one hide asks for one refresh.
    const bool stale = stoppedByHide;
    stoppedByHide = false;
    return stale;
}

void ShownTimer::Hidden(const QWidget* window)
{
    if (id == -1 || window->isVisible())
        return;
    owner->killTimer(id);
    id = -1;
    stoppedByHide = true;
}
