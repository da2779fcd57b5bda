#include "ui/mainwindow/RunMainWindow.h"

#include "foundation/Logger.h"
#include "ui/mainwindow/MainWindow_OTC_KR.h"

#include <QApplication>

int RunMainWindow(QApplication& qtApp, ApplicationOTC_Client&)
{
    MainWindow_OTC_KR window;
    if (window.QuitRequested())
        return 0;
    window.showMaximized();
    LOG_INFO("The main window is shown.");
    return qtApp.exec();
}
