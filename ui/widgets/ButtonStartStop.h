#pragma once

#include <QPushButton>
#include <QString>

#include <functional>

// A button that switches something on and off through its owner's callbacks.
// A click runs the callback of the current state; the button changes state
// (caption "启动"/"停止" before its name, green/red) only when that callback
// reports success. GUI thread only.
class ButtonStartStop : public QPushButton
{
    Q_OBJECT
public:
    enum Which { Start, Stop };
    using Callback = std::function<bool()>;

    explicit ButtonStartStop(const QString& name);

    void SetCallback(Which which, Callback callback);
    bool IsRunning() const { return running; }
    const QString& Name() const { return name; }

public slots:
    void on_clicked();

private:
    void ShowState();

    const QString name;
    bool running = false;
    Callback start;
    Callback stop;
};
