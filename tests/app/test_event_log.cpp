/*
 * Checks that an event filter on the application logs a press on a push button, stays silent for
 * other widgets, and lets the click through. Each test installs the filter, shows its widgets,
 * marks the log, clicks with QTest and then looks only at lines written after the mark, so the
 * mark has to be taken before the first click.
 */
#include "app/EventLogObject.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace {

// Installs the filter on the application for the life of the object.
class InstalledFilter
{
public:
    // The member is already built when this body runs, and is still alive when the destructor
    // removes it, so the application never holds a dangling filter.
    InstalledFilter() { qApp->installEventFilter(&filter); }
    ~InstalledFilter() { qApp->removeEventFilter(&filter); }

private:
    EventLogObject filter;
};

// Lines that do not parse or start with another text are dropped, so unrelated log output cannot
// fail a test. A wrong level is reported but the message is still returned.
QStringList ButtonLines(int mark)
{
    QStringList out;
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(line, &level, &message) && message.startsWith("ButtonClicked:")) {
            EXPECT_EQ(level, 'I') << line.toStdString();
            out << message;
        }
    }
    return out;
}

} // namespace

TEST(EventLogObject, PressOnPushButtonsIsLogged)
{
    TestLog::Ensure();
    InstalledFilter installed;

    struct Case
    {
        const char* name;
        const char* parentTitle;  // null: the button has no parent widget
        const char* buttonText;
        const char* expected;
    };
    const Case cases[] = {
        {"titled parent", "委托窗口", "下单", "ButtonClicked:下单 in 委托窗口."},
        {"untitled parent", "", "OK", "ButtonClicked:OK in ."},
        {"no parent", nullptr, "独立", "ButtonClicked:独立 in -."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> parent;
        // Owns the button only when it has no parent. Otherwise the parent widget deletes it, and
        // a second owner would delete it twice.
        std::unique_ptr<QPushButton> lone;
        QPushButton* button = nullptr;
        if (c.parentTitle) {
            parent = std::make_unique<QWidget>();
            parent->setWindowTitle(QString::fromUtf8(c.parentTitle));
            button = new QPushButton(QString::fromUtf8(c.buttonText), parent.get());
            parent->show();
        } else {
            lone = std::make_unique<QPushButton>(QString::fromUtf8(c.buttonText));
            lone->setWindowTitle("ignored: a button without parent is logged with -");
            button = lone.get();
            button->show();
        }
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

        const int mark = TestLog::Mark();
        QTest::mouseClick(button, Qt::LeftButton);
        // One line per press (not per release), and the click still happens.
        EXPECT_EQ(ButtonLines(mark), QStringList{QString::fromUtf8(c.expected)}) << c.name;
        // A filter that swallowed the event would leave this at 0.
        EXPECT_EQ(clicks, 1) << c.name;
    }
}

TEST(EventLogObject, OtherWidgetsAreNotLogged)
{
    TestLog::Ensure();
    InstalledFilter installed;
    QWidget window;
    window.setWindowTitle("窗口");
    auto* tool = new QToolButton(&window);
    tool->setText("tool");
    auto* check = new QCheckBox("check", &window);
    window.show();

    const int mark = TestLog::Mark();
    QTest::mouseClick(tool, Qt::LeftButton);
    QTest::mouseClick(check, Qt::LeftButton);
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_TRUE(ButtonLines(mark).isEmpty());
    EXPECT_TRUE(check->isChecked());  // the click reached the box
}
