#pragma once

class ApplicationOTC_Client;
class QApplication;

// The windows that follow the application's initialisation: the start dialog
// (version check, table synchronisation or the update program), then, when
// the start flag allows, the login dialog. Returns the exit code of the event
// loop after a successful login, or -1 when no login happened.
int RunWindows(QApplication& qtApp, ApplicationOTC_Client& application);
