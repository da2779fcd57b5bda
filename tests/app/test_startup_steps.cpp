/*
 * Tests InstallQtTranslation on a temporary root directory, once holding copies of Qt's Chinese
 * files and once empty, with ScriptedDialogs recording the boxes shown so that a silent success
 * can be told from a reported failure.
 */
#include "app/StartupSteps.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

const char* const kSystemTranslations = "/usr/share/qt5/translations/";
// qt_zh_CN.qm only names the files it depends on; they must lie beside it.
const char* const kQtFiles[] = {"qt_zh_CN.qm", "qtbase_zh_CN.qm", "qtscript_zh_CN.qm", "qtmultimedia_zh_CN.qm",
                                "qtxmlpatterns_zh_CN.qm"};

} // namespace

TEST(QtTranslation, LoadedFromTheRootDirectory)
{
    QTemporaryDir dir;
    // One absent file skips the whole test, since qt_zh_CN.qm alone would not load completely.
    for (const char* name : kQtFiles) {
        const QString source = QString(kSystemTranslations) + name;
        if (!QFile::exists(source))
            GTEST_SKIP() << "qttranslations5-l10n is not installed: " << name;
        ASSERT_TRUE(QFile::copy(source, dir.filePath(name)));
    }
    ScriptedDialogs dialogs;  // no box expected
    QTranslator translator;
    EXPECT_TRUE(InstallQtTranslation(translator, dir.path()));
    EXPECT_FALSE(translator.isEmpty());
    EXPECT_TRUE(dialogs.Seen().empty());
    // The application is shared by the tests that follow, so the translator is taken out before it
    // goes out of scope.
    QCoreApplication::removeTranslator(&translator);
}

TEST(QtTranslation, MissingFileShowsOneCriticalBoxAndGoesOn)
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // Prepares the answer to the box, which is expected exactly once.
    dialogs.Button(QMessageBox::Ok);
    QTranslator translator;
    EXPECT_FALSE(InstallQtTranslation(translator, dir.path()));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    const Dialogs::Request& box = dialogs.Seen().front();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("错误："));
    EXPECT_EQ(box.text, QStringLiteral("未能从如下目录加载中文翻译文件：") + dir.path());
    EXPECT_TRUE(translator.isEmpty());
}
