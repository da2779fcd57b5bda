#pragma once

#include <QObject>
#include <QString>

// Says on the GUI thread that a booked trade changed (a close-out stored), so
// open trade lists show it without waiting for 刷新.
class TradeBookEvents : public QObject
{
    Q_OBJECT

public:
    static TradeBookEvents* Instance();
    // Emits TradeChanged(tradeId).
    static void Announce(const QString& tradeId);

signals:
    void TradeChanged(const QString& tradeId);
};
