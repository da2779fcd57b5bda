// An embedding (a test, a tool) that never calls ReleaseInstance: the
// application object goes at process exit, whatever order the statics of the
// other libraries are destroyed in.
#include "net/ApplicationOTC_Client.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ApplicationExit, WithoutReleaseInstanceTheProcessExitsClean)
{
    // A fresh process of this program, so that nothing of this one is shared.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            ApplicationOTC_Client::Instance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
