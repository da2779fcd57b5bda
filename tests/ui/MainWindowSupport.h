#pragma once

#include "net/LoginTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class ApplicationOTC_Client;
class MainWindow_OTC_KR;
class QAction;
class QMenu;

// The main window's tests: a real local database and desk server, the
// application object with a user "logged in" (trading mode 0) and the
// program's quit recorded instead of run.
namespace MainWindowTest {

extern const char* const kUser;

// "yyyymmdd" of today shifted by `days`.
QString Day(int days);

// Records the window's requests to end the program for the life of the object.
class QuitRecorder
{
public:
    QuitRecorder();
    ~QuitRecorder();
    const std::vector<int>& Codes() const { return codes; }

private:
    std::vector<int> codes;
};

class Session
{
public:
    // risk_free_rate of config.ini; the backend of the local database.
    explicit Session(double riskFreeRate = 0.0315, TestDb::Backend backend = TestDb::Backend::SQLite,
                     const std::function<void(QSqlDatabase&)>& prepareDesk = {});

    bool ok() const { return ready; }
    QString error() const { return failure; }
    NetTest::ClientFixture& Client() { return client; }
    ApplicationOTC_Client& App();
    QString Setting(const QString& key) const;
    bool SetSetting(const QString& key, const QString& value);
    // Position confirmation and tips already done today: no start-of-day dialog.
    bool SkipStartOfDay();

private:
    NetTest::ClientFixture client;
    bool ready = false;
    QString failure;
};

// Notes the class of a dialog handed to Exec while it lives (ExecOf does; a
// test's own Exec answers call it), for Describe.
void NoteExec(const Dialogs::Request& request);

// What a test saw of the dialogs: "exec:<class>" for a modal exec,
// "<icon>:<title>|<text>" for a message box ("question", "information", ...),
// "file:<caption>" for a file dialog.
QStringList Describe(const std::vector<Dialogs::Request>& seen);

// Answers a modal exec of the named class (a failure when it is another one),
// optionally clicking the dialog's push button with that text first.
std::function<Dialogs::Answer(const Dialogs::Request&)> ExecOf(const QString& className,
                                                               const QString& clickButton = QString());

// Action at a menu path such as "交易所交易/复制对冲/复制对冲" (null when none).
QAction* FindMenuAction(MainWindow_OTC_KR& window, const QString& path);
// Entry texts of a menu, "—" for a separator; submenus as "<title>>".
QStringList MenuEntries(QMenu* menu);
// Top-level windows of a class, visible or not.
QList<QWidget*> TopLevelOf(const char* className);

} // namespace MainWindowTest
