/*
 * Walks one start/stop button through its states, by direct call and by click. The callback for
 * the wanted action runs first, and its answer decides whether state, caption and colour change,
 * which they do together.
 */
#include "ui/widgets/ButtonStartStop.h"

#include <gtest/gtest.h>

namespace {

TEST(ButtonStartStopTest, StateChangesOnlyWhenTheCallbackAgrees)
{
    ButtonStartStop button(QStringLiteral("自动更新"));
    EXPECT_EQ(button.text(), "启动自动更新");
    button.on_clicked();  // no callbacks: nothing
    EXPECT_FALSE(button.IsRunning());
    EXPECT_EQ(button.styleSheet(), "color:green");

    // A refused start calls the callback once but leaves state and caption as they were.
    bool allow = false;
    int starts = 0;
    button.SetCallback(ButtonStartStop::Start, [&] { ++starts; return allow; });
    button.SetCallback(ButtonStartStop::Stop, [] { return true; });
    button.click();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(button.IsRunning());
    EXPECT_EQ(button.text(), "启动自动更新");

    // The start callback holds allow by reference, so its next answer changes.
    allow = true;
    button.click();
    EXPECT_TRUE(button.IsRunning());
    EXPECT_EQ(button.text(), "停止自动更新");
    EXPECT_EQ(button.styleSheet(), "color:red");
    button.on_clicked();
    EXPECT_FALSE(button.IsRunning());
    EXPECT_EQ(button.text(), "启动自动更新");
    EXPECT_EQ(button.styleSheet(), "color:green");
}

} // namespace
