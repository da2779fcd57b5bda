#include "ui/mainwindow/RunMainWindow.h"

#include "foundation/Logger.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include <QApplication>
#include <QScreen>

int RunMainWindow(QApplication& qtApp, ApplicationOTC_Client&)
{
    MainWindow_OTC_KR window;
    if (window.QuitRequested())
        return 0;
    // A bare X server without window manager does not maximise: the window
    // then covers the screen all the same.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    LOG_INFO("The main window is shown.");
    return qtApp.exec();
}
