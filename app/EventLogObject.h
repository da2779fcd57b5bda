#pragma once

#include <QObject>

// Application-wide event filter that writes one log line for every mouse press
// on a push button; it never swallows the event.
class EventLogObject : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
