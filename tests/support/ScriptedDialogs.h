#pragma once

#include "foundation/DialogSeam.h"

#include <deque>
#include <vector>

// Answers the program's dialogs from a script for the life of the object.
// A dialog that arrives with no answer left fails the test and is cancelled.
class ScriptedDialogs
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs();

    ScriptedDialogs& Button(QMessageBox::StandardButton button);
    ScriptedDialogs& Text(const QString& text, bool ok = true);
    ScriptedDialogs& Files(const QStringList& files);
    ScriptedDialogs& Result(int result);
    ScriptedDialogs& Answer(const Dialogs::Answer& answer);
    // Answers from a function (can drive a dialog handed to Exec).
    ScriptedDialogs& Then(std::function<Dialogs::Answer(const Dialogs::Request&)> fn);

    const std::vector<Dialogs::Request>& Seen() const { return seen; }
    int Pending() const { return static_cast<int>(script.size()); }

private:
    std::deque<std::function<Dialogs::Answer(const Dialogs::Request&)>> script;
    std::vector<Dialogs::Request> seen;
};
