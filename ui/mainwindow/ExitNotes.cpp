/*
 * Gathers what is still running when the user wants to quit, asks the exit question and reports
 * the answer. The notes and the list of holds live in function-local statics that the free
 * functions share. AskToQuit holds the work first, then collects the lines and asks; No releases
 * the holds, Yes passes the notes' lines to their owner.
 */
#include "ui/mainwindow/ExitNotes.h"

#include "foundation/DialogSeam.h"

#include <vector>

namespace {

ExitNotes& Installed()
{
    static ExitNotes notes;
    return notes;
}

std::vector<ExitHold>& Holds()
{
    static std::vector<ExitHold> holds;
    return holds;
}

QStringList NotesLines()
{
    const ExitNotes& notes = Installed();
    return notes.running ? notes.running() : QStringList();
}

QStringList HoldsLines()
{
    QStringList lines;
    for (const ExitHold& hold : Holds())
        if (hold.running)
            lines << hold.running();
    return lines;
}

void Hold(bool on)
{
    for (const ExitHold& hold : Holds())
        if (hold.hold)
            hold.hold(on);
}

} // namespace

void SetExitNotes(ExitNotes notes)
{
    // Replaces the notes installed before, so there is one owner at a time; AddExitHold appends
    // instead.
    Installed() = std::move(notes);
}

QStringList RunningAtExit()
{
    return NotesLines() + HoldsLines();
}

void AddExitHold(ExitHold hold)
{
    Holds().push_back(std::move(hold));
}

void ClearExitHoldsForTests()
{
    Holds().clear();
}

bool AskToQuit(QWidget* parent)
{
    Hold(true);
    // Read once and reused after Yes, so the owner is told the same lines the user saw, even if
    // its work changed while the question was open.
    const QStringList notes = NotesLines();
    const QStringList running = notes + HoldsLines();
    const bool quit = Dialogs::Question(parent, QStringLiteral("退出Velk"), ExitQuestionText(running),
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (!quit) {
        Hold(false);
        return false;
    }
    // The notes' owner hears only its own lines.
    if (!notes.isEmpty())
        TellQuittingWith(notes);
    return true;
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
