/*
 * Opens the log, takes an optional URL and program from the command line, runs the update panel
 * until it closes, and returns 0 whatever its outcome.
 */
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "updater/PanelUpdate.h"
#include "updater/UpdaterDefaults.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    try {
        Logger::Instance().Init(UpdaterDefaults::kLogName);
    } catch (const std::exception& e) {
        // Without a log the update can still run.
        std::fprintf(stderr, "log not opened: %s\n", e.what());
    }
    LOG_INFO("更新程序启动.");

    QApplication app(argc, argv);

    QString url = UpdaterDefaults::DefaultUrl();
    QString program;
    if (argc > 1) {
        // With one argument argv[2] is a null pointer, which %s must not receive.
        LOG_INFO("argv[0] %s, argv[1] %s, arg[2] %s", argv[0], argv[1], argc > 2 ? argv[2] : "");
        url = QString::fromLocal8Bit(argv[1]);
        if (argc > 2)
            program = QString::fromLocal8Bit(argv[2]);
    }

    {
        // The inner block destroys the panel while app still exists.
        PanelUpdate panel(url);
        panel.SetProgram(program);
        Dialogs::Exec(&panel);
    }
    return 0;
}
