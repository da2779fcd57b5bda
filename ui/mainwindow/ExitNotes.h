#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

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

// Work that holds while the exit question is open (automatic hedging): from
// before the question is built until the user answers No it sends and cancels
// nothing, so the question names what runs as it stays; its lines join the
// question's. Any number may be added; none by default.
struct ExitHold
{
    std::function<void(bool hold)> hold;
    std::function<QStringList()> running;
};
void AddExitHold(ExitHold hold);
void ClearExitHoldsForTests();

// The exit question (系统 › 退出, closing the main window) through the dialog
// seam: the holds hold, the question names what runs then, Yes tells the
// notes' owner (and the holds stay held: the program ends). True to quit.
bool AskToQuit(QWidget* parent);

// The text of the exit question: "确认退出Velk系统", with the running lines
// below it.
QString ExitQuestionText(const QStringList& running);
