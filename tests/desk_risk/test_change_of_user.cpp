// A change of user at a re-login: the hedge managers keep nothing of the user
// before running. His lines go (automatic hedging and monitoring with them,
// nothing sent for his books afterwards) and the new user's own lines load.
#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "stores/AccountManager.h"
#include "stores/SimulatedDay.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

using TradingTest::kStock;

namespace {

using hedgetest::MakeTick;

class ChangeOfUser : public HedgeBooksCase
{
protected:
    void TearDown() override
    {
        DispatchTargets::SetHedgeManager(0, nullptr);
        DispatchTargets::SetHedgeManager(1, nullptr);
        HedgeBooksCase::TearDown();
        DropWaitingDayRecordsForTests();
    }

    // The accounts of desk_hedge_books.sql bound to two users: "ua" holds
    // the desk's book 10001 (H1), "ub" the desk's book 10002 (H2) and the
    // clients' book 20001 (C1).
    static void BindBooks()
    {
        QSqlQuery insert(GetDatabase()->Connection());
        ASSERT_TRUE(insert.prepare("insert into account_user (User, ClientAccount, BindDate) values (?, ?, ?)"));
        for (const auto& row : {std::make_pair("ua", 10001), std::make_pair("ub", 10002),
                                std::make_pair("ub", 20001)}) {
            insert.addBindValue(QString::fromLatin1(row.first));
            insert.addBindValue(row.second);
            insert.addBindValue(20240101);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
    }

    // A login of `user` as the session sets it up: his accounts, then the
    // managers told that the account store's accounts were replaced.
    void LogIn(const char* user)
    {
        desk.accounts.SetUserName(QString::fromLatin1(user));
        desk.accounts.LoadUserAccountIds();
        OTCClient::HandleAccountsReplaced();
    }

    static bool Holds(const HedgeManager_OTC& manager, int32_t book)
    {
        return manager.Find(book, kStock) != nullptr;
    }
};

// H1's line of 10001 (100,000 held, the option's delta well below it) is
// beyond its band at 10: on automatic hedging a tick sends a sell. Once "ub"
// has logged in, that tick sends nothing, even with "ub" monitoring: the line
// is gone, and his own lines (10002, 20001) start without automatic hedging.
// Back as "ua", the line loads again, off until he sets it on, and the same
// tick sends its sell.
TEST_P(ChangeOfUser, TheLinesOfTheUserBeforeGoAndSendNothing)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(BindBooks());
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    desk.accounts.SetUserName(QStringLiteral("ua"));
    desk.accounts.LoadUserAccountIds();
    HedgeManager_OTC own("src", 0);
    HedgeManager_OTC clients("src", 1);
    DispatchTargets::SetHedgeManager(0, &own);
    DispatchTargets::SetHedgeManager(1, &clients);

    struct Held
    {
        const char* user;
        bool line10001, line10002, line20001;
    };
    const auto expectLines = [&](const Held& held) {
        SCOPED_TRACE(held.user);
        EXPECT_EQ(Holds(own, 10001), held.line10001);
        EXPECT_EQ(Holds(own, 10002), held.line10002);
        EXPECT_EQ(Holds(clients, 20001), held.line20001);
    };
    ASSERT_NO_FATAL_FAILURE(expectLines({"ua", true, false, false}));
    AccountInstrumentHedge* line = own.Find(10001, kStock);
    ASSERT_NE(line, nullptr);
    hedgetest::AutoHedgeOnTheBand(own, *line);
    {
        std::lock_guard<std::mutex> guard(own.Lock());
        line->DeltaCap = 0.5;
    }
    own.SetMonitoring(true);

    LogIn("ub");
    expectLines({"ub", false, true, true});
    EXPECT_FALSE(own.Monitoring()) << "the user before's monitoring runs on";
    AccountInstrumentHedge his;
    ASSERT_TRUE(own.CopyLine(10002, kStock, his));
    EXPECT_EQ(his.AutoHedge, 0);
    own.SetMonitoring(true);
    hedgetest::Feed(desk, own, MakeTick(kStock, 10, 9.8));
    hedgetest::Feed(desk, clients, MakeTick(kStock, 10, 9.8));
    EXPECT_TRUE(desk.submitted.empty()) << "an order sent for the user before's book " << desk.submitted.size();

    LogIn("ua");
    expectLines({"ua again", true, false, false});
    AccountInstrumentHedge again;
    ASSERT_TRUE(own.CopyLine(10001, kStock, again));
    EXPECT_EQ(again.AutoHedge, 0) << "automatic hedging comes back with the line";
    line = own.Find(10001, kStock);
    ASSERT_NE(line, nullptr);
    desk.submitted.clear();
    hedgetest::AutoHedgeOnTheBand(own, *line);
    {
        std::lock_guard<std::mutex> guard(own.Lock());
        line->DeltaCap = 0.5;
    }
    own.SetMonitoring(true);
    hedgetest::Feed(desk, own, MakeTick(kStock, 10, 9.8));
    ASSERT_EQ(desk.submitted.size(), 1u);
    EXPECT_EQ(desk.submitted[0].Account, 10001);
    EXPECT_EQ(desk.submitted[0].Quantity, 15000);
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangeOfUser, ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
