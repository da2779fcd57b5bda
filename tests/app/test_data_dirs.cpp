/*
 * Checks the paths built below a configurable root directory and the separately kept index weight
 * directory. Both settings outlive a test, so the fixture clears them after each one.
 */
#include "app/DataDirs.h"

#include <gtest/gtest.h>

namespace {

class DataDirs : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetRootDir(QString());
        SetIndexWeightDir(QString());
    }
};

} // namespace

TEST_F(DataDirs, PathsBelowTheRoot)
{
    struct Case
    {
        const char* root;
        const char* inRoot;    // PathInRootDir("play.csv")
        const char* testPath;  // TestDataPath("basket.csv")
        const char* testDir;   // TestDataDir()
    };
    // The root is joined with a slash just as it stands: an empty root gives /play.csv, and a
    // relative one stays relative.
    const Case cases[] = {
        {"/srv/otc", "/srv/otc/play.csv", "/srv/otc/data/test/basket.csv", "/srv/otc/data/test"},
        {"", "/play.csv", "/data/test/basket.csv", "/data/test"},
        {"relative", "relative/play.csv", "relative/data/test/basket.csv", "relative/data/test"},
    };
    for (const Case& c : cases) {
        SetRootDir(c.root);
        EXPECT_EQ(GetRootDir(), c.root);
        EXPECT_EQ(PathInRootDir("play.csv"), c.inRoot) << c.root;
        EXPECT_EQ(TestDataPath("basket.csv"), c.testPath) << c.root;
        EXPECT_EQ(TestDataDir(), c.testDir) << c.root;
    }
}

TEST_F(DataDirs, TwoPathsHeldAtOnceStayApart)
{
    SetRootDir("/srv/otc");
    // If both functions handed out one shared buffer, this reference would show the second path
    // after the next call. A returned temporary lives as long as the reference.
    const QString& first = PathInRootDir("a.csv");
    const QString second = TestDataPath("b.csv");
    EXPECT_EQ(first, "/srv/otc/a.csv");
    EXPECT_EQ(second, "/srv/otc/data/test/b.csv");
}

TEST_F(DataDirs, IndexWeightDirIsKept)
{
    SetIndexWeightDir("/srv/weights");
    EXPECT_EQ(GetIndexWeightDir(), "/srv/weights");
}
