/*
 * Gives main-window tests a client session with a user name set, a recorder of quit codes,
 * ready-made dialog answers, and lookups of menu entries and top-level windows. Session starts the
 * client, edits its config.ini and restarts it, so that the edited value is in force. Class names
 * of executed dialogs go into one shared list while the dialogs are alive, and Describe later
 * pairs that list with the recorded requests. A handler that answers an Exec request without
 * ExecOf must call NoteExec itself, or the names no longer line up.
 */
#include "MainWindowSupport.h"

#include "app/UserConfig.h"
#include "foundation/PackedDateTime.h"
#include "net/ApplicationOTC_Client.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace MainWindowTest {

const char* const kUser = "demo";

// Counts from GetTodayDate, so a negative number gives a past day: with today at 20261216, Day(-1)
// is 20261215.
QString Day(int days)
{
    return GetTodayDate().addDays(days).toString(QStringLiteral("yyyyMMdd"));
}

QuitRecorder::QuitRecorder()
{
    // The function captures this recorder, so the destructor has to take it out again. There is
    // one slot: a second recorder replaces the first, and destroying either one empties it.
    MainWindow_OTC_KR::SetQuitFunction([this](int code) { codes.push_back(code); });
}

QuitRecorder::~QuitRecorder()
{
    MainWindow_OTC_KR::SetQuitFunction({});
}

// Throws nothing on a failed step: the reason goes into failure and the constructor returns early.
// ready is set on the last line, so callers must check it before using the session.
Session::Session(double riskFreeRate, TestDb::Backend backend, const std::function<void(QSqlDatabase&)>& prepareDesk)
    : client(backend, prepareDesk)
{
    if (!client.ok()) {
        failure = client.error();
        return;
    }
    // The configured risk-free rate goes into [global].
    QFile config(client.WorkDir() + "/config.ini");
    if (!config.open(QIODevice::ReadOnly)) {
        failure = "config.ini not readable";
        return;
    }
    QByteArray text = config.readAll();
    config.close();
    // Puts the setting directly below the section header, for example risk_free_rate=0.025. This
    // relies on the header being followed at once by a line feed; where it is not, the text stays
    // unchanged.
    text.replace("[global]\n", "[global]\nrisk_free_rate=" + QByteArray::number(riskFreeRate, 'g', 10) + "\n");
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) || config.write(text) != text.size()) {
        failure = "config.ini not written";
        return;
    }
    // Closed before the restart so that the buffered text is on disk when the client reads its
    // configuration again.
    config.close();
    if (!client.Restart()) {
        failure = "restart failed";
        return;
    }
    // Set after the restart, so that it is the restarted client that carries them. Setting and
    // SetSetting use the same user name.
    App().SetUserName(kUser);
    App().StartMode = 0;
    App().ModeValue = 0;
    ready = true;
}

ApplicationOTC_Client& Session::App()
{
    return client.App();
}

QString Session::Setting(const QString& key) const
{
    return GetUserConfig(kUser, key);
}

bool Session::SetSetting(const QString& key, const QString& value)
{
    return SetUserConfig(kUser, key, value);
}

// Stores today's date under both keys. If the first write fails, the second is not tried.
bool Session::SkipStartOfDay()
{
    return SetSetting("confirm_pos", Day(0)) && SetSetting("tip", Day(0));
}

namespace {

// Class names of the dialogs handed to Exec, noted while they lived.
std::vector<QString>& ExecNames()
{
    // Lives as long as the process and is not cleared between tests, which is why Describe counts
    // from its end.
    static std::vector<QString> names;
    return names;
}

} // namespace

void NoteExec(const Dialogs::Request& request)
{
    // Has to run while the dialog exists, since the class name is read from the object itself. A
    // request without a dialog still adds an entry, which keeps the count in step.
    ExecNames().push_back(request.dialog ? QString(request.dialog->metaObject()->className()) : QString("null"));
}

QStringList Describe(const std::vector<Dialogs::Request>& seen)
{
    // The dialogs are gone by now: their names are the last ones noted.
    size_t execs = 0;
    for (const Dialogs::Request& request : seen)
        execs += request.kind == Dialogs::Request::Exec ? 1 : 0;
    const std::vector<QString>& names = ExecNames();
    // With 5 names noted and 2 Exec requests in seen, reading starts at index 3. So Describe must
    // be called before later dialogs add names. If fewer names than requests were noted, it starts
    // at 0 and fills the rest with "?".
    size_t next = names.size() >= execs ? names.size() - execs : 0;
    QStringList out;
    for (const Dialogs::Request& request : seen) {
        switch (request.kind) {
        case Dialogs::Request::Exec:
            out << QString("exec:%1").arg(next < names.size() ? names[next++] : QString("?"));
            break;
        case Dialogs::Request::Message: {
            const char* icon = request.icon == QMessageBox::Question      ? "question"
                               : request.icon == QMessageBox::Information ? "information"
                               : request.icon == QMessageBox::Critical    ? "critical"
                               : request.icon == QMessageBox::Warning     ? "warning"
                                                                          : "message";
            // The three-argument form of arg replaces all markers in one pass, so a %1 or %2
            // inside a title or text is kept as it is.
            out << QString("%1:%2|%3").arg(icon, request.title, request.text);
            break;
        }
        case Dialogs::Request::OpenFile:
        case Dialogs::Request::OpenFiles:
        case Dialogs::Request::SaveFile:
        case Dialogs::Request::Directory:
            out << QString("file:%1").arg(request.title);
            break;
        default:
            out << QString("input:%1").arg(request.title);
        }
    }
    return out;
}

// The returned handler owns copies of both strings, so it can outlive the arguments. It fails the
// test when the request is not an Exec with a dialog. An empty clickButton means the dialog is
// answered as rejected without a click.
std::function<Dialogs::Answer(const Dialogs::Request&)> ExecOf(const QString& className, const QString& clickButton)
{
    return [className, clickButton](const Dialogs::Request& request) {
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        if (request.kind == Dialogs::Request::Exec)
            NoteExec(request);
        if (request.kind != Dialogs::Request::Exec || !request.dialog) {
            ADD_FAILURE() << "expected the dialog " << className.toStdString() << ", got " << request.title.toStdString()
                          << " " << request.text.toStdString();
            return answer;
        }
        // A wrong class is recorded as a failure, but the handler goes on and still tries the
        // button.
        EXPECT_EQ(QString(request.dialog->metaObject()->className()), className);
        if (clickButton.isEmpty())
            return answer;
        for (QPushButton* button : request.dialog->findChildren<QPushButton*>()) {
            if (button->text() == clickButton) {
                // click() runs the connected slots before it returns, so the result read next is
                // the one the dialog set in response.
                button->click();
                answer.result = request.dialog->result();
                return answer;
            }
        }
        ADD_FAILURE() << className.toStdString() << " has no button " << clickButton.toStdString();
        return answer;
    };
}

// Walks a path such as "A/B/C" one menu level at a time. Texts must match exactly, including any
// mnemonic ampersand, and the first match on a level wins. Returns null when a part is not found
// or a part before the last has no submenu.
QAction* FindMenuAction(MainWindow_OTC_KR& window, const QString& path)
{
    const QStringList parts = path.split('/');
    QList<QAction*> actions = window.menuBar()->actions();
    for (int i = 0; i < parts.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* action : actions) {
            if (action->text() == parts[i]) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        if (i + 1 == parts.size())
            return found;
        if (!found->menu())
            return nullptr;
        actions = found->menu()->actions();
    }
    return nullptr;
}

// Lists one level: a submenu appears as its text with ">" added and is not opened.
QStringList MenuEntries(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            out << QString::fromUtf8("—");
        else if (action->menu())
            out << action->text() + ">";
        else
            out << action->text();
    }
    return out;
}

QList<QWidget*> TopLevelOf(const char* className)
{
    QList<QWidget*> out;
    // Hidden windows are included, and inherits also accepts classes derived from className.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits(className))
            out << widget;
    return out;
}

} // namespace MainWindowTest
