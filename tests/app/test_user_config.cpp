#include "DbTestSupport.h"

#include "app/Facade.h"
#include "app/UserConfig.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

using DbTest::LogCapture;
using TestDb::Backend;

namespace {

class UserConfigTest : public DbTest::InstalledDatabase
{
protected:
    int Rows(const QString& user, const QString& key)
    {
        QSqlQuery query(manager->Connection());
        query.prepare("select count(*) from user_config where user = ? and parameterName = ?");
        query.addBindValue(user);
        query.addBindValue(key);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }
};

} // namespace

TEST_P(UserConfigTest, SetTwiceKeepsOneRowWithTheSecondValue)
{
    EXPECT_TRUE(SetUserConfig("local_config", "last_login", "demo"));
    EXPECT_TRUE(SetUserConfig("local_config", "last_login", "trader2"));
    EXPECT_EQ(Rows("local_config", "last_login"), 1);
    EXPECT_EQ(GetUserConfig("local_config", "last_login"), "trader2");
}

// Values that would break a statement built without quoting go in as data.
TEST_P(UserConfigTest, TextsAreStoredAsTheyAre)
{
    const QString user = QString::fromUtf8("O'Neil %1");
    const QStringList values = {QString::fromUtf8("沪深300 '雪球'"), "back\\slash", "%1 %2 it''s", ""};
    for (const QString& value : values) {
        ASSERT_TRUE(SetUserConfig(user, "quick.titles", value)) << value.toStdString();
        EXPECT_EQ(GetUserConfig(user, "quick.titles"), value) << value.toStdString();
    }
    EXPECT_EQ(Rows(user, "quick.titles"), 1);
    EXPECT_EQ(Rows("O'Neil %1", "quick.titles"), 1);
}

// The desk's curve source as a padded column or a hand edit leaves it
// (" Brennic估值 "): 105/107 and the close-out read the one name, the curves'
// own. The hedge managers took it as stored, and a database that compares
// trailing spaces (SQLite) found none of its curves, where the close-out
// trimmed it and found them.
TEST_P(UserConfigTest, TheDesksCurveSourceIsTheNameWithoutItsSpaces)
{
    ASSERT_TRUE(SetUserConfig("trader", "trade.vol", QString::fromUtf8(" Brennic估值 ")));
    EXPECT_EQ(TradeCurveSource("trader"), QString::fromUtf8("Brennic估值"));
    EXPECT_EQ(TradeCurveSource("nobody"), QString());
}

TEST_P(UserConfigTest, LookUpsByUserAndKey)
{
    ASSERT_TRUE(SetUserConfig("alice", "tip", "1"));
    ASSERT_TRUE(SetUserConfig("bob", "tip", "0"));
    ASSERT_TRUE(SetUserConfig("bob", "risk.vol", "0.25"));
    EXPECT_EQ(GetUserConfig("bob", "tip"), "0");
    EXPECT_EQ(GetUserConfig("alice", "tip"), "1");
    // An empty user matches any user: the first row of the key.
    const QString anyUser = GetUserConfig("", "tip");
    EXPECT_TRUE(anyUser == "1" || anyUser == "0") << anyUser.toStdString();

    // A setting not made yet is ordinary: an information line, no error.
    const int mark = TestLog::Mark();
    EXPECT_EQ(GetUserConfig("alice", "risk.vol"), "");
    bool noted = false;
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (!TestLog::ParseLine(line, &level, &message))
            continue;
        EXPECT_FALSE(message.contains("Failed to query")) << line.toStdString();
        if (message == "No setting risk.vol for user alice yet.") {
            EXPECT_EQ(level, QChar('I')) << line.toStdString();
            noted = true;
        }
    }
    EXPECT_TRUE(noted);
}

TEST_P(UserConfigTest, FailuresAreLoggedAndReportedEmpty)
{
    Run("drop table user_config");
    LogCapture log;
    EXPECT_FALSE(SetUserConfig("local_config", "last_login", "demo"));
    EXPECT_EQ(GetUserConfig("local_config", "last_login"), "");
    EXPECT_TRUE(log.Contains("Failed to update last_login with value demo")) << log.Text().toStdString();
    EXPECT_TRUE(log.Contains("Failed to query last_login with user : local_config")) << log.Text().toStdString();

    InstallDatabase(nullptr);
    EXPECT_FALSE(SetUserConfig("local_config", "last_login", "demo"));
    EXPECT_EQ(GetUserConfig("local_config", "last_login"), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, UserConfigTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         DbTest::BackendParamName);
