#pragma once

class ApplicationOTC_Client;
class QApplication;

// The main window after a login: built (with its start-of-day prompt), shown
// maximised, the event loop until it ends, destroyed. The loop's exit code;
// 0 without a loop when the prompt ended the program.
int RunMainWindow(QApplication& qtApp, ApplicationOTC_Client& application);
