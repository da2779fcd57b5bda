#include "app/AppThreadFlush.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

AppThreadFlush::AppThreadFlush(void (*flush)()) : flush_(flush) {}

void AppThreadFlush::Request(bool flushHere)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        if (flushHere)
            flush_();
        return;
    }
    if (queued_.exchange(true))
        return;
    // Cleared before the flush: a record that comes while it runs queues the next.
    QMetaObject::invokeMethod(
        app,
        [this] {
            queued_.store(false);
            flush_();
        },
        Qt::QueuedConnection);
}
