/*
 * Reads the caption and the direct parent's window title ("-" without a parent) from a pressed
 * push button, then hands every event to QObject's own filter, whose false lets delivery continue.
 */
#include "app/EventLogObject.h"

#include "foundation/Logger.h"

#include <QEvent>
#include <QPushButton>

bool EventLogObject::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            const QWidget* parent = button->parentWidget();
            const QString title = parent ? parent->windowTitle() : QStringLiteral("-");
            LOG_INFO("ButtonClicked:%s in %s.", button->text().toUtf8().constData(), title.toUtf8().constData());
        }
    }
    return QObject::eventFilter(watched, event);
}
