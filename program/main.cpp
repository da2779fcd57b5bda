#include "app/DataDirs.h"
#include "app/EventLogObject.h"
#include "app/StartupSteps.h"
#include "app/records/SharedMetaTypes.h"
#include "foundation/AppStyle.h"
#include "foundation/Logger.h"
#include "net/ApplicationOTC_Client.h"
#include "net/DataSignal.h"
#include "net/PasswordDialogs.h"
#include "net/StartupFlow.h"
#include "ui/mainwindow/RunMainWindow.h"
#include "program/AllPanels.h"
#include "ui/widgets/ChineseDates.h"
#include "ui/shell/ProgramTitle.h"

#include <QApplication>
#include <QTextCodec>
#include <QTranslator>

#include <memory>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    // The locale codec stays UTF-8 (file names, console, logs, arguments);
    // GBK is used explicitly through LocalTextCodec where records need it.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    RegisterSharedMetaTypes();
    Logger::Instance().Init("log/OTC_KR");

    QApplication app(argc, argv);
    // Owned by the application, so it goes with it.
    app.installEventFilter(new EventLogObject(&app));
    SetApplicationStyle();
    UseChineseDates(app);
    UseProgramTitle();

    int result = -1;
    std::unique_ptr<DataSignal> dataSignal(new DataSignal);
    {
        ApplicationOTC_Client* application = ApplicationOTC_Client::Instance();
        QTranslator translator;
        InstallQtTranslation(translator, GetRootDir());
        application->Init();
        // The link handlers emit on it: it outlives the links (released below).
        SetDataSignal(dataSignal.get());
        InstallPasswordDialogs();
        RegisterAllPanels();
        SetMainWindowRunner(&RunMainWindow);
        result = RunWindows(app, *application);
    }
    // The server links stop before the Qt application goes away.
    ApplicationOTC_Client::ReleaseInstance();
    SetDataSignal(nullptr);
    dataSignal.reset();
    Logger::Instance().Flush();
    return result;
}
