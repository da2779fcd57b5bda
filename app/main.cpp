#include "foundation/Logger.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    Logger::Instance().Init("log/OTC_KR");
    QApplication app(argc, argv);
    LOG_INFO("Velk_Personal started.");
    return 0;
}
