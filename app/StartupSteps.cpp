/*
 * Installs Qt's Chinese translation, or shows the user the directory it could not be loaded from.
 */
#include "app/StartupSteps.h"

#include "foundation/DialogSeam.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

bool InstallQtTranslation(QTranslator& translator, const QString& dir)
{
    if (translator.load(QStringLiteral("qt_zh_CN.qm"), dir)) {
        // The application keeps just the pointer: the caller's translator must outlive its use.
        QCoreApplication::installTranslator(&translator);
        return true;
    }
    Dialogs::Critical(nullptr, QStringLiteral("错误："),
                      QStringLiteral("未能从如下目录加载中文翻译文件：%1").arg(dir));
    return false;
}
