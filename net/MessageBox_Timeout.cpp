/*
 * Counts one-second ticks from each showing and closes the box with result 0 once they reach the
 * timeout.
 */
#include "net/MessageBox_Timeout.h"

#include <QShowEvent>
#include <QTimerEvent>

MessageBox_Timeout::MessageBox_Timeout(QWidget* parent) : QMessageBox(parent) {}

void MessageBox_Timeout::showEvent(QShowEvent* event)
{
    elapsed = 0;
    // Starting a second timer would lose the id of the one still running.
    if (autoClose && timerId == 0)
        timerId = startTimer(1000, Qt::CoarseTimer);
    QMessageBox::showEvent(event);
}

void MessageBox_Timeout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) {
        QMessageBox::timerEvent(event);
        return;
    }
    ++elapsed;
    // Timeouts of 0 and 1 both close at the first tick.
    if (elapsed >= timeout) {
        // One close per showing; a later show starts the count again.
        killTimer(timerId);
        timerId = 0;
        done(0);
    }
}
