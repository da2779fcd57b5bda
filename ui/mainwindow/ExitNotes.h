#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the windows above this library still have running when the user quits
// (algorithmic orders, working orders): the exit question names it, and the
// subsystem hears once the user chose to quit all the same. Installed by the
// subsystem that owns the work; none by default.
struct ExitNotes
{
    // One line per thing still running, under the owner's headings; empty
    // when nothing runs.
    std::function<QStringList()> running;
    // The user quits with these lines still running.
    std::function<void(const QStringList& lines)> quitting;
};
void SetExitNotes(ExitNotes notes);
// The installed notes' lines (none without notes), and the call that tells
// them the user quits.
QStringList RunningAtExit();
void TellQuittingWith(const QStringList& lines);

// The text of the exit question: "确认退出Velk系统", with the running lines
// below it.
QString ExitQuestionText(const QStringList& running);
