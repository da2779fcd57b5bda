#include "StoreTestSupport.h"

#include "app/DatabaseManager.h"
#include "foundation/PackedDateTime.h"
#include "stores/FeeMarginRows.h"
#include "stores/DeskDay.h"
#include "stores/FeeMarginStore.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/SecuInfoManager.h"
#include "support/SessionFaults.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>
#include <memory>
#include <vector>

using TestDb::Backend;

namespace {

constexpr INSTRUMENT kPufa = 180000000000600000LL;    // 600000.SH
constexpr INSTRUMENT kPingan = 280000000000000001LL;  // 000001.SZ
constexpr INSTRUMENT kIf2106 = 310805210600000000LL;
constexpr INSTRUMENT kIf2107 = 310805210700000000LL;
constexpr INSTRUMENT kIc2106 = 310802210600000000LL;

SecuInfo Security(INSTRUMENT id, const char* code, uint8_t cls, uint8_t market)
{
    SecuInfo s;
    s.Id = id;
    std::strcpy(s.Code, code);
    s.SecurityClass = cls;
    s.Market = market;
    return s;
}

class FeeMarginTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        manager.AddSecuInfo(Security(kPufa, "600000", SECU_STOCK, MARKET_SSE));
        manager.AddSecuInfo(Security(kPingan, "000001", SECU_STOCK, MARKET_SZSE));
        manager.AddSecuInfo(Security(kIf2106, "IF2106", SECU_FUTURES, MARKET_CFFEX));
        manager.AddSecuInfo(Security(kIf2107, "IF2107", SECU_FUTURES, MARKET_CFFEX));
        manager.AddSecuInfo(Security(kIc2106, "IC2106", SECU_FUTURES, MARKET_CFFEX));
        InstallSecuInfoManager(&manager);
        OpenDiskInfoLog::ResetForTests();
    }

    void TearDown() override
    {
        InstallSecuInfoManager(nullptr);
        OpenDiskInfoLog::ResetForTests();
    }

    std::unique_ptr<StoreTest::InstalledDb> Fixture(const QStringList& scripts)
    {
        auto db = std::make_unique<StoreTest::InstalledDb>(GetParam(), scripts);
        EXPECT_TRUE(db->ok()) << db->error().toStdString();
        return db;
    }

    SecuInfoManager manager;
};

struct RateCase
{
    const char* name;
    INSTRUMENT instrument;
    int32_t account;
    double expected;
};

// Rows of fee_margin_fixture.sql: (5, IF2106) 0.12, (0, IF2106) 0.15, (5, 600000.SH) 0.3,
// (0, 000001.SZ) 0.4, (8, IF2107) 0.20 and 0.25 on two dates, (9, two unknown codes) 0.5 and 0.6
// (the later dated, 0.6, stands for instrument 0).
const RateCase kRateCases[] = {
    {"OwnRate", kIf2106, 5, 0.12},
    {"AccountZeroForAnotherAccount", kIf2106, 7, 0.15},
    {"AccountZeroItself", kIf2106, 0, 0.15},
    {"NoRowForTheInstrument", kIc2106, 5, 1.0},
    {"OwnStockRate", kPufa, 5, 0.3},
    {"StockOfAnotherAccountWithoutZeroRow", kPufa, 6, 1.0},
    {"OnlyAccountZeroRow", kPingan, 5, 0.4},
    {"UnknownCodesNeverMatchARealInstrument", kIf2106, 9, 0.15},
    {"UnknownCodesStandUnderInstrumentZero", 0, 9, 0.6},
    {"InstrumentZeroOfAnotherAccount", 0, 5, 1.0},
};

} // namespace

TEST_P(FeeMarginTest, MarginRatePrecedence)
{
    auto db = Fixture({"fee_margin_fixture.sql"});
    FeeMarginStore store;
    EXPECT_TRUE(store.Load());
    EXPECT_EQ(FeeMarginStore::Instance(), &store);
    for (const RateCase& c : kRateCases)
        EXPECT_DOUBLE_EQ(GetMarginRate(c.instrument, c.account), c.expected) << c.name;
    // Eight rows, two sharing (9, 0) and two sharing (8, IF2107).
    EXPECT_EQ(store.MarginCount(), 6u);
}

// Of the dated rows of one account and contract the rate in force on the
// day (2025-06-10) stands, whatever order the database returns them in: the
// day's own row, else the latest before it; a row dated later is not in
// force yet, and only when none is does the earliest of them stand. The fee
// rows (Fee1 the same figures) follow the same rule.
TEST_P(FeeMarginTest, TheRateInForceOnTheDayStands)
{
    struct DatedRate
    {
        int32_t date;
        double rate;
    };
    const struct
    {
        const char* name;
        std::vector<DatedRate> rows;
        double expected;
    } cases[] = {
        {"TheDaysOwnRow", {{20250615, 0.30}, {20250610, 0.25}, {20250101, 0.20}}, 0.25},
        {"TheLatestBeforeTheDay", {{20250615, 0.30}, {20250101, 0.20}, {20250607, 0.22}}, 0.22},
        {"OnlyLaterRows", {{20250901, 0.35}, {20250615, 0.30}}, 0.30},
    };
    SetToday(20250610);
    for (const auto& c : cases) {
        auto db = Fixture({});
        QSqlQuery query(db->manager().Connection());
        for (const DatedRate& row : c.rows)
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO info_margin VALUES (8, %1, 'IF2107', %2, 0)")
                                       .arg(row.date)
                                       .arg(row.rate)))
                << c.name;
        for (const DatedRate& row : c.rows)
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO info_fee (Account, Date, Type, Security, Method, "
                                                  "Fee1, Fee2, Fee3) VALUES (8, '%1', 0, 'IF2107', 0, %2, 0, 0)")
                                       .arg(row.date)
                                       .arg(row.rate)))
                << c.name << ": " << query.lastError().text().toStdString();
        FeeMarginStore store;
        store.LoadMargins();
        store.LoadFees();
        EXPECT_DOUBLE_EQ(GetMarginRate(kIf2107, 8), c.expected) << c.name;
        const auto fee = store.FindFee(8, kIf2107);
        ASSERT_NE(fee, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(fee->Fee1, c.expected) << c.name << ": fee";
    }
    SetToday(0);
}

// A desk left running reads the tables again each day: the set a reading
// replaces is freed once the last reader holding an entry of it lets go (a
// desk running for weeks holds one set, not one a day). Monday's fee of
// IF2107 for account 8 is 0.20, Tuesday's 0.25.
TEST_P(FeeMarginTest, AReplacedTableSetIsFreedOnceItsLastReaderLetsGo)
{
    auto db = Fixture({});
    QSqlQuery query(db->manager().Connection());
    for (const auto& row : {std::make_pair(20250101, 0.20), std::make_pair(20250610, 0.25)})
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO info_fee (Account, Date, Type, Security, Method, "
                                              "Fee1, Fee2, Fee3) VALUES (8, '%1', 0, 'IF2107', 0, %2, 0, 0)")
                                   .arg(row.first)
                                   .arg(row.second)));
    DeskDay::Instance().ResetForTests();
    MoveClockTo(20250609, 10 * 3600 * 1000);  // Monday
    FeeMarginStore store;
    store.Load();
    DeskDay::Instance().Start();
    std::shared_ptr<const FeeMarginStore::FeeEntry> held = store.FindFee(8, kIf2107);
    ASSERT_NE(held, nullptr);
    const std::weak_ptr<const FeeMarginStore::FeeEntry> monday = held;

    MoveClockTo(20250610, 60 * 1000);  // Tuesday, 00:01
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_NE(store.FindFee(8, kIf2107), nullptr);
    EXPECT_DOUBLE_EQ(store.FindFee(8, kIf2107)->Fee1, 0.25);
    EXPECT_FALSE(monday.expired()) << "a reader holds Monday's set";
    EXPECT_DOUBLE_EQ(held->Fee1, 0.20);
    held.reset();
    EXPECT_TRUE(monday.expired()) << "freed once its last reader let go";

    // With no reader, the set a day replaces goes with the reading.
    const std::weak_ptr<const FeeMarginStore::FeeEntry> tuesday = store.FindFee(8, kIf2107);
    MoveClockTo(20250611, 60 * 1000);
    EXPECT_TRUE(DeskDay::Instance().Check());
    EXPECT_TRUE(tuesday.expired());
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2107, 8), 1.0);
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}

// A desk left running reads the rows in force as a desk started that
// morning: a rate dated Tuesday 2025-06-10 (0.25, fee 0.25) stands from the
// desk's announcement of Tuesday, where Monday's start read 0.20.
TEST_P(FeeMarginTest, ARowDatedForTheNewDayStandsFromTheDesksNewDay)
{
    auto db = Fixture({});
    QSqlQuery query(db->manager().Connection());
    for (const auto& row : {std::make_pair(20250101, 0.20), std::make_pair(20250610, 0.25)}) {
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO info_margin VALUES (8, %1, 'IF2107', %2, 0)")
                                   .arg(row.first)
                                   .arg(row.second)));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO info_fee (Account, Date, Type, Security, Method, "
                                              "Fee1, Fee2, Fee3) VALUES (8, '%1', 0, 'IF2107', 0, %2, 0, 0)")
                                   .arg(row.first)
                                   .arg(row.second)));
    }
    DeskDay::Instance().ResetForTests();
    MoveClockTo(20250609, 10 * 3600 * 1000);  // Monday
    FeeMarginStore store;
    store.Load();
    DeskDay::Instance().Start();
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2107, 8), 0.20);
    const auto monday = store.FindFee(8, kIf2107);
    ASSERT_NE(monday, nullptr);

    MoveClockTo(20250610, 60 * 1000);  // Tuesday, 00:01
    EXPECT_TRUE(DeskDay::Instance().Check());
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2107, 8), 0.25);
    const auto tuesday = store.FindFee(8, kIf2107);
    ASSERT_NE(tuesday, nullptr);
    EXPECT_DOUBLE_EQ(tuesday->Fee1, 0.25);
    EXPECT_DOUBLE_EQ(monday->Fee1, 0.20) << "an entry read before stays valid";
    EXPECT_EQ(store.Day(), 20250610);

    // A day whose reading fails (no database) keeps the rates read before.
    db->manager().Connection().close();
    MoveClockTo(20250611, 60 * 1000);
    EXPECT_TRUE(DeskDay::Instance().Check());
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2107, 8), 0.25);
    ASSERT_NE(store.FindFee(8, kIf2107), nullptr);
    EXPECT_TRUE(db->manager().Connection().open());
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}

TEST_P(FeeMarginTest, FeesByAccountAndInstrument)
{
    auto db = Fixture({"fee_margin_fixture.sql"});
    FeeMarginStore store;
    EXPECT_TRUE(store.LoadFees());
    EXPECT_EQ(store.FeeCount(), 3u);
    const auto own = store.FindFee(5, kPufa);
    ASSERT_NE(own, nullptr);
    EXPECT_DOUBLE_EQ(own->Fee1, 0.0003);
    EXPECT_DOUBLE_EQ(own->Fee2, 5);
    EXPECT_DOUBLE_EQ(own->Fee3, 0.00002);
    ASSERT_NE(store.FindFee(0, kPufa), nullptr);
    EXPECT_DOUBLE_EQ(store.FindFee(0, kPufa)->Fee1, 0.0005);
    EXPECT_DOUBLE_EQ(store.FindFee(5, kIf2106)->Fee1, 0.000023);
    EXPECT_EQ(store.FindFee(6, kPufa), nullptr);

    InfoFeeTable rows;
    ASSERT_TRUE(rows.Query("select * from info_fee where Account = 0;"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Date, 20210601);  // a DATE column reads 2021-06-01
    EXPECT_EQ(rows[0].Type, 1);
    EXPECT_EQ(rows[0].Security, "600000.SH");
    EXPECT_EQ(rows[0].Method, 2);
}

TEST_P(FeeMarginTest, LoadsAreEnteredInTheDataLoadLog)
{
    auto db = Fixture({"fee_margin_fixture.sql"});
    FeeMarginStore store;
    store.Load();
    const OpenDiskInfo* margins = OpenDiskInfoLog::Find(ODI_AccountMargins);
    const OpenDiskInfo* fees = OpenDiskInfoLog::Find(ODI_AccountFees);
    ASSERT_NE(margins, nullptr);
    ASSERT_NE(fees, nullptr);
    EXPECT_EQ(margins->RowCount, 8);
    EXPECT_EQ(margins->Table, "info_margin");
    EXPECT_EQ(margins->Source, "Database");
    EXPECT_EQ(margins->Filter, "-");
    const QSqlDatabase connection = db->manager().Connection();
    // The server and database, or for SQLite the file's path (no empty host).
    EXPECT_EQ(margins->Location, connection.hostName().isEmpty()
                                     ? QFileInfo(connection.databaseName()).absoluteFilePath().toUtf8()
                                     : (connection.hostName() + ":" + connection.databaseName()).toUtf8());
    EXPECT_EQ(fees->RowCount, 3);
    EXPECT_EQ(fees->Table, "info_fee");
}

TEST_P(FeeMarginTest, EmptyTablesLeaveTheStoreEmpty)
{
    auto db = Fixture({});
    FeeMarginStore store;
    EXPECT_FALSE(store.LoadMargins());
    EXPECT_FALSE(store.LoadFees());
    EXPECT_EQ(store.MarginCount(), 0u);
    EXPECT_EQ(store.FeeCount(), 0u);
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2106, 5), 1.0);
    ASSERT_NE(OpenDiskInfoLog::Find(ODI_AccountMargins), nullptr);
    EXPECT_EQ(OpenDiskInfoLog::Find(ODI_AccountMargins)->RowCount, 0);
    EXPECT_EQ(OpenDiskInfoLog::Find(ODI_AccountFees)->RowCount, 0);
}

TEST_P(FeeMarginTest, MissingTableIsLoggedAndLoadsNothing)
{
    auto db = Fixture({});
    ASSERT_TRUE(db->Exec("drop table info_margin"));
    StoreTest::LogCapture log;
    FeeMarginStore store;
    EXPECT_FALSE(store.LoadMargins());
    EXPECT_TRUE(log.Contains("CANT load info_margin"));
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2106, 5), 1.0);
}

// A first read (at login) that fails at either statement publishes nothing,
// as if both had failed: no margins of one table beside empty fees, and the
// store is not marked as read for the day (which made every rate 100 % all
// day). It owes the read, and the retry reads what a whole first read reads:
// (5, IF2106) 0.12 and the fee of (5, 600000.SH) 0.0003; six keys of margins
// (the two rows of (8, IF2107) and of (9, unknown codes) one each), three fees.
TEST_P(FeeMarginTest, AFailedFirstReadPublishesNothingAndIsReadAgain)
{
    struct Case
    {
        const char* name;
        int failing;  // 1: info_margin, 2: info_fee
    };
    const Case cases[] = {{"MarginsFail", 1}, {"FeesFail", 2}};
    auto db = Fixture({"fee_margin_fixture.sql"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeeMarginStore store;
        {
            TestDb::FailingStatement failing(c.failing);
            EXPECT_FALSE(store.Load(20250609));
            EXPECT_TRUE(failing.Failed());
        }
        EXPECT_EQ(store.MarginCount(), 0u);
        EXPECT_EQ(store.FeeCount(), 0u);
        EXPECT_EQ(store.Day(), 0) << "a failed read is no day's rates";
        EXPECT_TRUE(store.Owed());
        {
            // Still away: nothing changes.
            TestDb::FailingStatement failing(1);
            EXPECT_FALSE(store.RetryOwed());
            EXPECT_EQ(store.MarginCount(), 0u);
            EXPECT_TRUE(store.Owed());
        }
        EXPECT_TRUE(store.RetryOwed());
        EXPECT_FALSE(store.Owed());
        EXPECT_EQ(store.MarginCount(), 6u);
        EXPECT_EQ(store.FeeCount(), 3u);
        EXPECT_DOUBLE_EQ(GetMarginRate(kIf2106, 5), 0.12);
        ASSERT_NE(store.FindFee(5, kPufa), nullptr);
        EXPECT_DOUBLE_EQ(store.FindFee(5, kPufa)->Fee1, 0.0003);
    }
}

// A store whose first read failed takes the desk's next day up by reading
// (a store never read at all is left as it is).
TEST_P(FeeMarginTest, AStoreOwingItsFirstReadReadsAtTheNewDay)
{
    auto db = Fixture({"fee_margin_fixture.sql"});
    FeeMarginStore store;
    {
        TestDb::FailingStatement failing(1);
        store.Load(20250609);
    }
    EXPECT_TRUE(store.TakeUpDay(20250610));
    EXPECT_EQ(store.Day(), 20250610);
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2106, 5), 0.12);

    FeeMarginStore never;
    EXPECT_TRUE(never.TakeUpDay(20250610));
    EXPECT_EQ(never.Day(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, FeeMarginTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) { return TestDb::BackendName(info.param); });

TEST(FeeMarginStore, RateIsOneBeforeAStoreExistsAndAfterItGoes)
{
    ASSERT_EQ(FeeMarginStore::Instance(), nullptr);
    EXPECT_DOUBLE_EQ(GetMarginRate(kIf2106, 5), 1.0);
    {
        FeeMarginStore store;
        EXPECT_EQ(FeeMarginStore::Instance(), &store);
    }
    EXPECT_EQ(FeeMarginStore::Instance(), nullptr);
}
