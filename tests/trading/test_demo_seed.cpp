/*
 * Runs the demo seed SQL on a fresh client database, then logs in as the demo user and checks the
 * account that results. The statements are read from the repository's own script and SQL file, so
 * a change there is tested directly. They must run before InitAfterLogin, after which the fund
 * lines are looked up in the local accounts.
 */
#include "ClientTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "stores/AccountManager.h"
#include "trading/TradingCombos.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace ClientTest;

namespace {

// The statements run.sh gives a new database for the demo user's account:
// the file the script runs (it names it).
QStringList RunScriptSeedStatements()
{
    QFile script(QStringLiteral(VELK_SOURCE_DIR "/scripts/run.sh"));
    // An unreadable script, or one that no longer feeds this file in, gives an empty list, which
    // fails the caller's size check.
    if (!script.open(QIODevice::ReadOnly) || !script.readAll().contains("< \"$root/db/demo_accounts.sql\""))
        return {};
    QFile seed(QStringLiteral(VELK_SOURCE_DIR "/db/demo_accounts.sql"));
    if (!seed.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Comment lines go before the split on semicolons, so a semicolon in a comment cannot cut a
    // statement in two.
    for (const QString& line : QString::fromUtf8(seed.readAll()).split('\n'))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    QStringList statements;
    for (const QString& part : lines.join('\n').split(';'))
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    return statements;
}

TEST(DemoSeed, TheDemoUserLogsInToAStockAndAFuturesLine)
{
    const QStringList statements = RunScriptSeedStatements();
    // The demo user's account, its two fund lines and whatever else the demo seeds.
    ASSERT_GE(statements.size(), 3);
    ClientEnv env(ClientOptions{});
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    QSqlQuery query(GetDatabase()->Connection());
    for (const QString& statement : statements)
        ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();

    env.App().SetLoginRequest(MakeLoginRequest("demo", "x"));
    ASSERT_EQ(env.App().InitAfterLogin(), 0);
    AccountMap& local = AccountManager::Instance()->LocalAccounts();
    const Fund* stock = local.FindFund(10001, AT_Stock);
    const Fund* futures = local.FindFund(10001, AT_Futures);
    ASSERT_NE(stock, nullptr);
    ASSERT_NE(futures, nullptr);
    EXPECT_DOUBLE_EQ(local.Read(*stock).Available, 1000000.0);
    EXPECT_DOUBLE_EQ(local.Read(*futures).Available, 2000000.0);
    ComboBox_Account accounts;
    // Both fund lines belong to account 10001, and the box lists it once.
    ASSERT_EQ(accounts.count(), 1);
    EXPECT_EQ(accounts.itemText(0), "10001");
}

} // namespace
