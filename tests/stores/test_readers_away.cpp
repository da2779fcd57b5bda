#include "StoreTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/UserConfig.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/CorrelationRecords.h"
#include "stores/FeeMarginStore.h"
#include "stores/MarketCurves.h"
#include "stores/PortfolioManager.h"
#include "stores/SecuInfoManager.h"
#include "support/AwayDatabase.h"
#include "support/SessionFaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using TestDb::Backend;

namespace {

// A reader that reads again on a timer, at a tick or at every reload, and
// the text of its own line for a read that failed.
struct Reader
{
    const char* name;
    const char* line;
    std::function<void()> read;
};

std::vector<Reader> Readers()
{
    return {
        {"FeeMargins", "CANT load info_margin", [] {
             FeeMarginStore store;
             store.Load(20250610);
         }},
        {"Correlation", "correlation could not be read", [] {
             std::vector<CorrelationRecord> records;
             LoadCorrelationRecords(records);
         }},
        {"UserSetting", "Failed to query trade.vol", [] { GetUserConfig("demo", "trade.vol"); }},
        {"InfoTypes", "CANT load info_type", [] {
             SecuInfoManager info;
             info.LoadInfoTypes();
         }},
        {"Securities", "CANT load secu_basic_info", [] {
             SecuInfoManager info;
             info.LoadSecurities();
         }},
        {"Calendar", "CANT load Calendar CAL_CNY", [] {
             Calendar calendar(1);
             calendar.LoadFromDatabase("CAL_CNY");
         }},
        {"Curve", "risk_free_rate读取失败", [] { GetRiskFreeRate(QStringLiteral("WIND"), 20250610, 1.0); }},
        {"PortfolioTree", "The portfolio tree could not be read", [] { PortfolioManager portfolios; }},
        {"PortfolioFigures", "The portfolio figures of 20250610 could not be read", [] {
             PortfolioManager portfolios;
             portfolios.LoadSettlement(20250610);
         }},
        {"AccountIds", "The account ids of user demo could not be read", [] {
             AccountManager accounts(QStringLiteral("demo"), false);
             accounts.LoadUserAccountIds();
         }},
        {"AccountRecords", "The account records could not be read", [] {
             AccountManager accounts(QStringLiteral("demo"), false);
             accounts.LoadAccountRecords();
         }},
        {"AccountLines", "The funds and positions of 10001", [] {
             AccountManager accounts(QStringLiteral("demo"), false);
             accounts.LoadAccountFundsAndPositions(20250610, 10001, QString());
         }},
    };
}

class ReadersAway : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam());
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        TestDb::Configure(manager, *scratch);
        away = std::make_unique<TestDb::AwayDatabase>(manager, *scratch);
        ASSERT_TRUE(away->ok());
        ASSERT_TRUE(manager.Connect());
        InstallDatabase(&manager);
    }
    void TearDown() override
    {
        InstallDatabase(nullptr);
        away.reset();
    }

    std::unique_ptr<TestDb::Scratch> scratch;
    DatabaseManager manager;
    std::unique_ptr<TestDb::AwayDatabase> away;
};

} // namespace

// While the database is away every reader that reads again fails again, once
// a second or at every tick: each says its failure once in an outage, with
// what it read and why, and again in the next outage.
TEST_P(ReadersAway, EachSaysItsFailedReadOncePerOutage)
{
    const std::vector<Reader> readers = Readers();
    StoreTest::LogCapture log;
    for (int outage = 1; outage <= 2; ++outage) {
        away->GoAway();
        for (int round = 0; round < 3; ++round)
            for (const Reader& reader : readers)
                reader.read();
        away->ComeBack();
        // The database answers them again: that ends the outage.
        for (const Reader& reader : readers)
            reader.read();
        for (const Reader& reader : readers)
            EXPECT_EQ(log.Count(reader.line), outage) << reader.name << " in outage " << outage << "\n"
                                                      << log.Messages().join('\n').toStdString();
    }
}

// A failure that is no outage is said each time, whether its statement
// failed as it ran or as it was prepared (a table gone).
TEST_P(ReadersAway, AFailureThatIsNoOutageIsSaidEachTime)
{
    const struct
    {
        const char* name;
        const char* table;
        const char* line;
        std::function<void()> read;
    } cases[] = {
        {"Correlation", "correlation", "correlation could not be read",
         [] {
             std::vector<CorrelationRecord> records;
             LoadCorrelationRecords(records);
         }},
        {"AccountIds", "account_user", "The account ids of user demo could not be read",
         [] {
             AccountManager accounts(QStringLiteral("demo"), false);
             accounts.LoadUserAccountIds();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreTest::LogCapture log;
        // An outage before, ended by another reader's answer.
        away->GoAway();
        c.read();
        away->ComeBack();
        GetUserConfig("demo", "trade.vol");
        ASSERT_TRUE(manager.Exec(QStringLiteral("drop table ") + QString::fromLatin1(c.table)));
        c.read();
        c.read();
        EXPECT_EQ(log.Count(c.line), 3) << log.Messages().join('\n').toStdString();
    }
}

// A session the server ended (idle too long) is opened again by the read
// that meets it, as every read's statement is, prepared or not.
TEST_P(ReadersAway, TheAccountIdsAreReadOnASessionTheServerEnded)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "a session to end is MariaDB's";
    ASSERT_TRUE(manager.Exec(QStringLiteral("insert into account_user (User, ClientAccount) values ('demo', 10001)")));
    QString why;
    ASSERT_TRUE(TestDb::KillManagerSession(manager, &why)) << why.toStdString();
    AccountManager accounts(QStringLiteral("demo"), false);
    EXPECT_TRUE(accounts.LoadUserAccountIds());
    EXPECT_TRUE(accounts.IsAccountLoaded(10001));
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadersAway, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
