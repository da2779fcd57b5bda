#pragma once

class QObject;
class QWidget;

// The refresh timer of a window that runs only while the window is shown: a
// closed or hidden window does no work and logs nothing. The window calls
// Shown from its showEvent and Hidden from its hideEvent, and compares Id
// with the timer events it receives.
class ShownTimer
{
public:
    ShownTimer(QObject* owner, int intervalMs) : owner(owner), interval(intervalMs) {}

    // Starts the timer when it is stopped. True when a hide had stopped it:
    // what the window shows is stale and wants a refresh at once.
    bool Shown();
    // Stops the timer unless the window stays visible (a minimised window
    // keeps refreshing).
    void Hidden(const QWidget* window);
    // The running timer's id, -1 while stopped.
    int Id() const { return id; }

private:
    QObject* owner;
    int interval;
    int id = -1;
    bool stoppedByHide = false;
};
