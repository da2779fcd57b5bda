/*
 * Puts a queue of prepared answers behind the program's dialogs. The constructor installs a
 * handler that records each request and hands it to the next queued step; the other methods append
 * steps and return the object, so that calls can be chained in the order the dialogs will come.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

ScriptedDialogs::ScriptedDialogs()
{
    Dialogs::SetHandler([this](const Dialogs::Request& request) {
        // Recorded before the script is looked at, so Seen() also holds the unexpected dialogs.
        seen.push_back(request);
        if (script.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << request.title.toStdString() << " / "
                          << request.text.toStdString();
            Dialogs::Answer cancel;
            cancel.button = QMessageBox::Cancel;
            return cancel;
        }
        auto next = script.front();
        // Removed before it runs, so a dialog opened from inside the step gets the following
        // answer.
        script.pop_front();
        return next(request);
    });
}

ScriptedDialogs::~ScriptedDialogs()
{
    // The handler captures this object and must not outlive it.
    Dialogs::SetHandler(nullptr);
}

ScriptedDialogs& ScriptedDialogs::Answer(const Dialogs::Answer& answer)
{
    script.push_back([answer](const Dialogs::Request&) { return answer; });
    return *this;
}

ScriptedDialogs& ScriptedDialogs::Button(QMessageBox::StandardButton button)
{
    Dialogs::Answer a;
    a.button = button;
    return Answer(a);
}

ScriptedDialogs& ScriptedDialogs::Text(const QString& text, bool ok)
{
    Dialogs::Answer a;
    a.text = text;
    a.ok = ok;
    return Answer(a);
}

ScriptedDialogs& ScriptedDialogs::Files(const QStringList& files)
{
    Dialogs::Answer a;
    a.texts = files;
    a.text = files.value(0);
    // An empty list stands for a cancelled file dialog: ok is false and text is empty.
    a.ok = !files.isEmpty();
    return Answer(a);
}

ScriptedDialogs& ScriptedDialogs::Result(int result)
{
    Dialogs::Answer a;
    a.result = result;
    return Answer(a);
}

ScriptedDialogs& ScriptedDialogs::Then(std::function<Dialogs::Answer(const Dialogs::Request&)> fn)
{
    script.push_back(std::move(fn));
    return *this;
}
