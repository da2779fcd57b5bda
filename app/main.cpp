#include "app/Application.h"
#include "app/DataDirs.h"
#include "app/EventLogObject.h"
#include "app/StartupSteps.h"
#include "app/records/SharedMetaTypes.h"
#include "foundation/Logger.h"

#include <QApplication>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>

namespace {

// The application object as far as start-up needs it today: settings and the
// database connection. The full object with the server links replaces it.
class StartApplication final : public Application
{
public:
    void InitMarketData() override {}
    void InitStructures() override {}

    int Init()
    {
        LoadSettings();
        InitDatabase();
        return 1;
    }
};

// The windows that follow Init: the start dialog, the login dialog and the
// main window. Returns the exit code of the event loop, or -1 when no main
// window was shown.
int RunWindows(QApplication& app, Application& application)
{
    (void)application;
    LOG_INFO("Start dialog is not available, leaving the event loop.");
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    // The locale codec stays UTF-8 (file names, console, logs, arguments);
    // GBK is used explicitly through LocalTextCodec where records need it.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    RegisterSharedMetaTypes();
    Logger::Instance().Init("log/OTC_KR");

    QApplication app(argc, argv);
    // Lives until the process ends.
    app.installEventFilter(new EventLogObject);

    int result = -1;
    {
        StartApplication application;
        QTranslator translator;
        InstallQtTranslation(translator, GetRootDir());
        application.Init();
        result = RunWindows(app, application);
    }
    Logger::Instance().Flush();
    return result;
}
