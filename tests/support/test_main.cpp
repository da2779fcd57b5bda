/*
 * Runs the GoogleTest cases inside a QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextCodec>

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
