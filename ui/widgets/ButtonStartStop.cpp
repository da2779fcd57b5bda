/*
 * Keeps one running flag that decides which callback a click runs and which caption and colour are
 * shown.
 */
#include "ui/widgets/ButtonStartStop.h"

ButtonStartStop::ButtonStartStop(const QString& buttonName)
    : QPushButton(nullptr), name(buttonName)
{
    ShowState();
    connect(this, &QPushButton::clicked, this, &ButtonStartStop::on_clicked);
}

void ButtonStartStop::SetCallback(Which which, Callback callback)
{
    (which == Start ? start : stop) = std::move(callback);
}

void ButtonStartStop::on_clicked()
{
    const Callback& action = running ? stop : start;
    // A callback not set counts as a refusal. During the callback IsRunning() still gives the old
    // state.
    if (!action || !action())
        return;
    running = !running;
    ShowState();
}

void ButtonStartStop::ShowState()
{
    setText((running ? QStringLiteral("停止") : QStringLiteral("启动")) + name);
    setStyleSheet(running ? QStringLiteral("color:red") : QStringLiteral("color:green"));
}
