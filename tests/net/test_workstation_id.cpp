// Which id names this workstation at the counter: the machine's, whatever
// database or run folder the program runs on.
#include "app/UserConfig.h"
#include "foundation/MachineIds.h"
#include "foundation/PackedDateTime.h"
#include "net/WorkstationId.h"
#include "support/InstalledDatabase.h"

#include <gtest/gtest.h>

#include <string>

using TestDb::Backend;

namespace {

const char kMachineOne[] = "0123456789abcdef0123456789abcdef";
const char kMachineTwo[] = "fedcba9876543210fedcba9876543210";
const QString kSettingsUser = QStringLiteral("local_config");
const QString kKey = QStringLiteral("workstation_id");

// The program runs on the machine of that key meanwhile.
struct OnMachine
{
    explicit OnMachine(const char* key) { SetMachineKeyForTests(key); }
    ~OnMachine() { SetMachineKeyForTests(std::string()); }
};

class WorkstationIds : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override { VELK_NEED_BACKEND(GetParam()); }
    void TearDown() override { SetToday(0); }

    std::unique_ptr<TestDb::InstalledDb> Install()
    {
        auto db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR), QStringList());
        EXPECT_TRUE(db->ok()) << db->error().toStdString();
        return db;
    }
};

bool IsHexId(const QByteArray& id)
{
    return id.size() == 32 && QByteArray::fromHex(id).toHex() == id;
}

} // namespace

// Two databases (two run folders) on one machine give one id, at every ask;
// the same database on another machine (a copied run folder, a shared
// server) gives another. No database keeps it, and the machine's own key
// never goes out as it stands.
TEST_P(WorkstationIds, OneMachineOneIdWhicheverDatabase)
{
    OnMachine one(kMachineOne);
    QByteArray first;
    {
        auto db = Install();
        first = WorkstationId();
        EXPECT_EQ(WorkstationId(), first) << "the same at the next login";
        EXPECT_TRUE(GetUserConfig(kSettingsUser, kKey).isEmpty()) << "no database keeps it";
    }
    auto db = Install();
    EXPECT_EQ(WorkstationId(), first) << "another database on the same machine";
    EXPECT_TRUE(IsHexId(first)) << first.constData();
    EXPECT_FALSE(first.contains(QByteArray(kMachineOne).left(16))) << "the machine's key stays private";

    SetMachineKeyForTests(kMachineTwo);
    EXPECT_NE(WorkstationId(), first) << "the same database on another machine";
    EXPECT_TRUE(IsHexId(WorkstationId()));
}

// A database of an earlier version keeps an id of its own, which the counter
// knows today's fills by: while the database keeps a fill of today for the
// counter, or one of an earlier day the counter has not answered (it goes
// again), that id goes on naming the workstation for the run. Without one
// (the fill kept is of an earlier day and answered) it is retired for the
// machine's id.
TEST_P(WorkstationIds, ADatabasesOwnIdServesWhileTodaysFillsWentUnderIt)
{
    OnMachine one(kMachineOne);
    SetToday(20210603);
    const QString earlier = QStringLiteral("00112233445566778899aabbccddeeff");
    struct Case
    {
        const char* name;
        int fillDay;
        int forCounter;  // 1: waiting for the counter's answer, 2: answered
        bool kept;
    };
    for (const Case& c : {Case{"a fill of today", 20210603, 1, true},
                          Case{"an answered fill of today", 20210603, 2, true},
                          Case{"an unanswered fill of an earlier day", 20210602, 1, true},
                          Case{"an answered fill of an earlier day", 20210602, 2, false}}) {
        auto db = Install();
        ASSERT_TRUE(SetUserConfig(kSettingsUser, kKey, earlier)) << c.name;
        QString error;
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into sim_day_trade (TradeDate, Source, TradeNo, OrderId, Account, "
                                            "Record, ForCounter) values (%1, 0, 1, 1, 10001, 'x', %2)")
                                 .arg(c.fillDay)
                                 .arg(c.forCounter),
                             &error))
            << error.toStdString();
        const QByteArray id = WorkstationId();
        if (c.kept) {
            EXPECT_EQ(id, earlier.toLatin1()) << c.name;
            EXPECT_EQ(GetUserConfig(kSettingsUser, kKey), earlier) << c.name;
            // Retiring it elsewhere (another workstation on a shared server) changes nothing for the run.
            ASSERT_TRUE(SetUserConfig(kSettingsUser, kKey, QString()));
            EXPECT_EQ(WorkstationId(), earlier.toLatin1()) << c.name;
        } else {
            EXPECT_EQ(id, WorkstationIdOfMachine(kMachineOne)) << c.name;
            EXPECT_TRUE(GetUserConfig(kSettingsUser, kKey).isEmpty()) << c.name << ": retired";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, WorkstationIds, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
