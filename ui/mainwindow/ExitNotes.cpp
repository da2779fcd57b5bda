#include "ui/mainwindow/ExitNotes.h"

namespace {

ExitNotes& Installed()
{
    static ExitNotes notes;
    return notes;
}

} // namespace

void SetExitNotes(ExitNotes notes)
{
    Installed() = std::move(notes);
}

QStringList RunningAtExit()
{
    const ExitNotes& notes = Installed();
    return notes.running ? notes.running() : QStringList();
}

void TellQuittingWith(const QStringList& lines)
{
    const ExitNotes& notes = Installed();
    if (notes.quitting)
        notes.quitting(lines);
}

QString ExitQuestionText(const QStringList& running)
{
    const QString question = QStringLiteral("确认退出Velk系统");
    if (running.isEmpty())
        return question;
    return question + QStringLiteral("\n\n") + running.join(QLatin1Char('\n'));
}
