#pragma once

#include <functional>

class ApplicationOTC_Client;
class QApplication;

// What follows a successful login and its initialisation: the main window and
// the event loop, returning the loop's exit code. The user interface lives
// above this library, so main installs it; an empty function removes it.
using MainWindowRunner = std::function<int(QApplication& qtApp, ApplicationOTC_Client& application)>;
void SetMainWindowRunner(MainWindowRunner runner);

// The windows that follow the application's initialisation: the start dialog
// (version check, table synchronisation or the update program), then, when
// the start flag allows, the login dialog, then the main window. Returns the
// exit code of the event loop after a successful login, or -1 when no login
// happened. Without a main-window runner the event loop ends at once.
int RunWindows(QApplication& qtApp, ApplicationOTC_Client& application);
