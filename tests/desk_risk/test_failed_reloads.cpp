// A reload of the hedge managers (the new day, a close stored late, a change
// of user) and the valuation monitor's rebuild whose read fails at any of its
// statements change nothing held: the lines keep their trades, monitoring
// stays as it was, no order goes out on the next tick, and the reload is made
// once the database answers again. A close read that fails is no changed close.
// A statement fails with an error, or on MariaDB meets a link ended just
// before it with the server kept away for the layer's reopen too, so that
// the read fails as a desk's does while its server is down.
#include "HedgeBooksCase.h"
#include "HedgeTestSupport.h"
#include "support/AwayDatabase.h"
#include "support/InstalledDatabase.h"
#include "support/SessionFaults.h"
#include "support/TestLog.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/OtcTradeLoading.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "desk_risk/ValuationBooks.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "stores/AccountManager.h"

#include <QCoreApplication>
#include <QTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using TradingTest::kStock;

namespace {

using hedgetest::MakeTick;
using Kind = TestDb::FailingStatement::Kind;

// Each failure a statement can meet on the backend: an error, and on MariaDB
// also the session ended just before it with the server away: a link the
// layer could open again would let the read go through.
std::vector<Kind> KindsOn(TestDb::Backend backend)
{
    if (backend == TestDb::Backend::MariaDB)
        return {Kind::Error, Kind::ServerAway};
    return {Kind::Error};
}

const char* NameOf(Kind kind)
{
    return kind == Kind::ServerAway ? "server away" : "error";
}

// A server kept away for the read is back: the link is opened again, as
// the desk's layer does on its next probe.
void ServerBack(Kind kind)
{
    if (kind == Kind::ServerAway) {
        ASSERT_TRUE(GetDatabase()->Reopen());
    }
}

constexpr int32_t kNextDay = 20240307;
constexpr int32_t kTen = 10 * 3600 * 1000;

void Turns()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What a manager holds, line by line: enough to tell a line that lost a trade.
struct Held
{
    size_t trades = 0;
    double notional10001 = 0;
    double notional10002 = 0;
    double clearing10001 = 0;
    bool line10001 = false;
    bool line10002 = false;
    bool line20001 = false;
};

Held Read(const HedgeManager_OTC& own, const HedgeManager_OTC* clients = nullptr)
{
    Held held;
    held.trades = own.TradeCount();
    AccountInstrumentHedge line;
    if ((held.line10001 = own.CopyLine(10001, kStock, line))) {
        held.notional10001 = line.Notional;
        held.clearing10001 = line.ClearingValue;
    }
    if ((held.line10002 = own.CopyLine(10002, kStock, line)))
        held.notional10002 = line.Notional;
    if (clients)
        held.line20001 = clients->CopyLine(20001, kStock, line);
    return held;
}

bool Same(const Held& a, const Held& b)
{
    const bool clearing = (std::isnan(a.clearing10001) && std::isnan(b.clearing10001)) ||
                          a.clearing10001 == b.clearing10001;
    return a.trades == b.trades && a.line10001 == b.line10001 && a.line10002 == b.line10002 &&
           a.line20001 == b.line20001 && a.notional10001 == b.notional10001 &&
           a.notional10002 == b.notional10002 && clearing;
}

void ExpectSame(const Held& a, const Held& b, const std::string& when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(a.trades, b.trades);
    EXPECT_EQ(a.line10001, b.line10001);
    EXPECT_EQ(a.line10002, b.line10002);
    EXPECT_EQ(a.line20001, b.line20001);
    EXPECT_DOUBLE_EQ(a.notional10001, b.notional10001);
    EXPECT_DOUBLE_EQ(a.notional10002, b.notional10002);
    // NaN (never cleared) on both or the same figure.
    if (!(std::isnan(a.clearing10001) && std::isnan(b.clearing10001))) {
        EXPECT_DOUBLE_EQ(a.clearing10001, b.clearing10001);
    }
}

class FailedReloads : public HedgeBooksCase
{
protected:
    void SetUp() override
    {
        HedgeBooksCase::SetUp();
        MoveClockTo(kBooksDay, kTen);
    }
    void TearDown() override
    {
        DispatchTargets::SetHedgeManager(0, nullptr);
        DispatchTargets::SetHedgeManager(1, nullptr);
        DeskRisk::InstallHedgeManager(0, nullptr);
        DeskRisk::InstallHedgeManager(1, nullptr);
        Turns();
        MoveClockTo(0, 0);
        HedgeBooksCase::TearDown();
    }

    // H1 cleared at 123,456.78 on the day before: a reload that lost that
    // read would leave the line without its OTC P&L.
    static void ClearH1(legtest::LegDatabase& db)
    {
        ASSERT_TRUE(db.Exec(QStringLiteral("insert into otc_clear_detail (TradeID, Date, CurrentValue) values "
                                           "('H1', '20240305', 123456.78)")));
    }

    // The line of 10001 hedges automatically on a band of -10 to 10 times its
    // notional, inside which H1 keeps it (without H1 it would sell at once),
    // and is monitored.
    void Arm(HedgeManager_OTC& manager)
    {
        AccountInstrumentHedge* line = manager.Find(10001, kStock);
        ASSERT_NE(line, nullptr);
        hedgetest::AutoHedgeOnTheBand(manager, *line);
        {
            std::lock_guard<std::mutex> guard(manager.Lock());
            line->LowerBound = -10;
            line->UpperBound = 10;
        }
        manager.SetMonitoring(true);
        hedgetest::Feed(desk, manager, MakeTick(kStock, 10, 9.8));
        hedgetest::Feed(desk, manager, MakeTick(kStock, 10, 9.8));
        ASSERT_EQ(desk.submitted.size(), 0u) << "the line stands before the case";
    }

    // Half a minute later on the clock a tick asks for the owed take-up,
    // made on the application's thread.
    void TickLater(HedgeManager_OTC& manager, int32_t day, int32_t ms)
    {
        MoveClockTo(day, ms);
        hedgetest::Feed(desk, manager, MakeTick(kStock, 10, 9.8));
        Turns();
    }
};

// The path's statements are counted once; then, for each n, a manager loaded
// and monitored meets a failure at the nth: it holds H1 and H2 at their
// notional and clearing value, monitors as before, and sends nothing on the
// next tick. Half a minute later a tick has it take up what it owed, and it
// reads as a manager that never failed.
struct ReloadPath
{
    const char* name;
    bool newDay;
};

class FailedManagerReloads : public FailedReloads
{
};

TEST_P(FailedManagerReloads, AReadFailingAtAnyStatementKeepsTheLinesAndIsMadeOnceTheLinkIsBack)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(ClearH1(db));
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));

    for (const ReloadPath& path : {ReloadPath{"the new day", true}, ReloadPath{"a close stored late", false}}) {
        SCOPED_TRACE(path.name);
        const int32_t day = path.newDay ? kNextDay : kBooksDay;
        const auto reload = [&](HedgeManager_OTC& manager) {
            if (path.newDay)
                manager.TakeUpDay(kNextDay);
            else
                manager.TakeUpStoredCloses();
        };
        // A desk that never failed.
        Held whole;
        int statements = 0;
        {
            MoveClockTo(kBooksDay, kTen);
            HedgeManager_OTC manager("src", 0);
            ASSERT_NO_FATAL_FAILURE(Arm(manager));
            TestDb::FailingStatement counter;
            reload(manager);
            statements = counter.Count();
            whole = Read(manager);
            EXPECT_EQ(manager.ValuationDate(), day);
            manager.SetMonitoring(false);
        }
        ASSERT_GT(statements, 3);
        EXPECT_EQ(whole.trades, 2u);
        EXPECT_DOUBLE_EQ(whole.notional10001, 1000000);
        EXPECT_DOUBLE_EQ(whole.notional10002, 500000);
        EXPECT_DOUBLE_EQ(whole.clearing10001, 123456.78);

        for (const Kind kind : KindsOn(GetParam())) {
            int failedReads = 0;
            for (int n = 1; n <= statements; ++n) {
                const std::string when =
                    std::string(path.name) + ", statement " + std::to_string(n) + " (" + NameOf(kind) + ")";
                SCOPED_TRACE(when);
                MoveClockTo(kBooksDay, kTen);
                HedgeManager_OTC manager("src", 0);
                DeskRisk::InstallHedgeManager(0, &manager);
                ASSERT_NO_FATAL_FAILURE(Arm(manager));
                const Held before = Read(manager);
                {
                    TestDb::FailingStatement fault(n, kind, GetDatabase());
                    reload(manager);
                }
                failedReads += manager.TakeUpOwed() ? 1 : 0;
                ASSERT_NO_FATAL_FAILURE(ServerBack(kind));
                EXPECT_TRUE(manager.Monitoring()) << "monitoring as it was";
                // Taken up whole (a statement the take-up does without, its
                // writes after) or not at all: the same trades either way.
                ExpectSame(Read(manager), before, when + ": held after the failure");
                hedgetest::Feed(desk, manager, MakeTick(kStock, 10, 9.8));
                EXPECT_EQ(desk.submitted.size(), 0u) << "no hedge unwound";

                // The link back, half a minute on.
                TickLater(manager, path.newDay ? kNextDay : kBooksDay, kTen + 31 * 1000);
                EXPECT_EQ(manager.ValuationDate(), day);
                EXPECT_TRUE(manager.Monitoring());
                ExpectSame(Read(manager), whole, when + ": taken up");
                EXPECT_EQ(desk.submitted.size(), 0u);
                manager.SetMonitoring(false);
                DeskRisk::InstallHedgeManager(0, nullptr);
            }
            EXPECT_GT(failedReads, 0) << NameOf(kind) << ": no reload met a failed read";
        }
    }
}

// A change of user ("ua" holds 10001, "ub" 10002 and the clients' 20001)
// failing at any statement of its path: each manager holds the new user's
// lines, or, where its read failed, none, and its windows say 读取失败; never
// the user before's (with monitoring and automatic hedging off as a change of
// user leaves them). Once the database answers they are the new user's.
TEST_P(FailedManagerReloads, AChangeOfUserFailingAtAnyStatementLeavesNoneOfTheUserBeforesLines)
{
    HEDGE_BOOKS_DB(db);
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
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    const auto logIn = [&](const char* user) {
        desk.accounts.SetUserName(QString::fromLatin1(user));
        desk.accounts.LoadUserAccountIds();
        OTCClient::HandleAccountsReplaced();
    };
    struct Managers
    {
        std::unique_ptr<HedgeManager_OTC> own, clients;
    };
    const auto start = [&](Managers& m) {
        MoveClockTo(kBooksDay, kTen);
        desk.accounts.SetUserName(QStringLiteral("ua"));
        ASSERT_TRUE(desk.accounts.LoadUserAccountIds());
        m.own = std::make_unique<HedgeManager_OTC>("src", 0);
        m.clients = std::make_unique<HedgeManager_OTC>("src", 1);
        DispatchTargets::SetHedgeManager(0, m.own.get());
        DispatchTargets::SetHedgeManager(1, m.clients.get());
        DeskRisk::InstallHedgeManager(0, m.own.get());
        DeskRisk::InstallHedgeManager(1, m.clients.get());
        m.own->SetMonitoring(true);
    };
    const auto stop = [&](Managers& m) {
        DispatchTargets::SetHedgeManager(0, nullptr);
        DispatchTargets::SetHedgeManager(1, nullptr);
        DeskRisk::InstallHedgeManager(0, nullptr);
        DeskRisk::InstallHedgeManager(1, nullptr);
        m.own.reset();
        m.clients.reset();
    };

    int statements = 0;
    Held his;
    {
        Managers m;
        ASSERT_NO_FATAL_FAILURE(start(m));
        const Held ua = Read(*m.own, m.clients.get());
        EXPECT_TRUE(ua.line10001);
        EXPECT_FALSE(ua.line10002);
        TestDb::FailingStatement counter;
        logIn("ub");
        statements = counter.Count();
        his = Read(*m.own, m.clients.get());
        stop(m);
    }
    ASSERT_GT(statements, 2);
    EXPECT_FALSE(his.line10001);
    EXPECT_TRUE(his.line10002);
    EXPECT_TRUE(his.line20001);

    for (const Kind kind : KindsOn(GetParam())) {
        int failedReads = 0;
        for (int n = 1; n <= statements; ++n) {
            const std::string when = "statement " + std::to_string(n) + " (" + NameOf(kind) + ")";
            SCOPED_TRACE(when);
            Managers m;
            ASSERT_NO_FATAL_FAILURE(start(m));
            const Held before = Read(*m.own, m.clients.get());
            {
                TestDb::FailingStatement fault(n, kind, GetDatabase());
                logIn("ub");
            }
            failedReads += m.own->LinesUnread() || m.clients->LinesUnread() ? 1 : 0;
            ASSERT_NO_FATAL_FAILURE(ServerBack(kind));
            EXPECT_FALSE(m.own->Monitoring()) << "the user before's monitoring runs on";
            // Each manager on its own: the desk's may have failed its read
            // while the clients' already holds ub's.
            const Held after = Read(*m.own, m.clients.get());
            EXPECT_FALSE(after.line10001) << "the user before's line stays with the new user";
            EXPECT_EQ(before.line10001, true);
            for (HedgeManager_OTC* manager : {m.own.get(), m.clients.get()}) {
                SCOPED_TRACE(manager->HedgeMode());
                if (manager->LinesUnread()) {
                    EXPECT_EQ(manager->TradeCount(), 0u);
                    EXPECT_TRUE(manager->TakeUpOwed());
                    EXPECT_EQ(DeskRisk::FixingState({manager}), DeskRisk::UnreadLinesText());
                } else {
                    EXPECT_NE(DeskRisk::FixingState({manager}), DeskRisk::UnreadLinesText());
                }
            }
            if (!m.own->LinesUnread()) {
                Held ownHis = his;
                ownHis.line20001 = after.line20001;
                EXPECT_TRUE(Same(after, ownHis)) << when << ": " << after.trades << " trades, lines 10001 "
                                                 << after.line10001 << ", 10002 " << after.line10002;
            }

            TickLater(*m.own, kBooksDay, kTen + 31 * 1000);
            TickLater(*m.clients, kBooksDay, kTen + 62 * 1000);
            ExpectSame(Read(*m.own, m.clients.get()), his, when + ": taken up");
            EXPECT_EQ(desk.submitted.size(), 0u);
            stop(m);
        }
        EXPECT_GT(failedReads, 0) << NameOf(kind) << ": no read of the new user's lines failed";
    }
}

// A reload whose read failed is made on a timer until it goes through, with
// no tick to ask for it (the evening after a late close, a closed day): the
// timer runs while the take-up is owed, meets the database still failing
// once, and stops once the day is taken up with both trades.
TEST_P(FailedManagerReloads, AFailedReloadIsMadeOnATimerWithoutATick)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    QTimer* retry = DeskRisk::DeskRiskDay::Instance().OwedRetryTimer();
    retry->stop();
    MoveClockTo(kBooksDay, kTen);
    HedgeManager_OTC manager("src", 0);
    DeskRisk::InstallHedgeManager(0, &manager);
    ASSERT_EQ(manager.TradeCount(), 2u);
    int n = 0;
    {
        // The read of a trade's clearing value, counted on a manager of its
        // own so that this one stays on its day.
        HedgeManager_OTC counted("src", 0);
        TestDb::FailingStatement counter;
        counted.TakeUpDay(kNextDay);
        const QStringList statements = counter.Statements();
        for (int i = 0; i < statements.size() && n == 0; ++i)
            if (statements[i].contains(QStringLiteral("otc_clear_detail")))
                n = i + 1;
    }
    ASSERT_GT(n, 0);
    {
        TestDb::FailingStatement fault(n);
        EXPECT_FALSE(manager.TakeUpDay(kNextDay));
        EXPECT_TRUE(fault.Failed());
    }
    Turns();
    ASSERT_TRUE(manager.TakeUpOwed());
    EXPECT_EQ(manager.ValuationDate(), kBooksDay);
    EXPECT_TRUE(retry->isActive()) << "nothing asks for the take-up again without a tick";

    // Half a minute on, the timer fires with the database still failing.
    MoveClockTo(kNextDay, kTen + 31 * 1000);
    {
        TestDb::FailingStatement fault(n);
        ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
        EXPECT_TRUE(fault.Failed());
    }
    EXPECT_TRUE(manager.TakeUpOwed());
    EXPECT_EQ(manager.ValuationDate(), kBooksDay);
    EXPECT_TRUE(retry->isActive());

    // Another half a minute: the database answers.
    MoveClockTo(kNextDay, kTen + 62 * 1000);
    ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
    EXPECT_FALSE(manager.TakeUpOwed());
    EXPECT_EQ(manager.ValuationDate(), kNextDay);
    EXPECT_EQ(manager.TradeCount(), 2u);
    EXPECT_FALSE(retry->isActive());
}

// The desk's trades (H1, H2) read with a failure at each statement: told as
// failed, with nothing appended to what the caller holds.
TEST_P(FailedManagerReloads, TheTradesAreReadWholeOrNotAtAll)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(ClearH1(db));
    int statements = 0;
    {
        std::vector<Trade_OTC> trades;
        TestDb::FailingStatement counter;
        ASSERT_TRUE(LoadOTCTrades(0, trades, kBooksDay));
        statements = counter.Count();
        EXPECT_EQ(trades.size(), 2u);
    }
    ASSERT_GT(statements, 3);
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(n);
        Trade_OTC held;
        held.tradeNo = "HELD";
        std::vector<Trade_OTC> trades{held};
        TestDb::FailingStatement fault(n);
        EXPECT_FALSE(LoadOTCTrades(0, trades, kBooksDay));
        EXPECT_TRUE(fault.Failed());
        ASSERT_EQ(trades.size(), 1u) << "a trade read before the failure was kept";
        EXPECT_EQ(trades[0].tradeNo, "HELD");
    }
}

// 资产估值's books made again (a new day, a close changed) on a read failing at
// any statement keep the trade they hold (C1); the next making takes it whole.
TEST_P(FailedManagerReloads, TheValuationBooksAreNotMadeOnAPartialRead)
{
    HEDGE_BOOKS_DB(db);
    ASSERT_NO_FATAL_FAILURE(hedgetest::StartBookDay(desk, quotes));
    ValuationBooks books;
    books.Create(QStringLiteral("src"), QStringLiteral("src2"));
    ASSERT_NE(books.Primary(), nullptr);
    ASSERT_EQ(books.Primary()->TradeCount(), 1u);
    int statements = 0;
    {
        TestDb::FailingStatement counter;
        books.Create(QStringLiteral("src"), QStringLiteral("src2"));
        statements = counter.Count();
    }
    ASSERT_GT(statements, 2);
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(n);
        {
            TestDb::FailingStatement fault(n);
            books.Create(QStringLiteral("src"), QStringLiteral("src2"));
        }
        ASSERT_NE(books.Primary(), nullptr);
        ASSERT_NE(books.Secondary(), nullptr);
        EXPECT_EQ(books.Primary()->TradeCount(), 1u);
        EXPECT_EQ(books.Secondary()->TradeCount(), 1u);
        EXPECT_NE(books.Primary()->FindTrade("C1"), nullptr);
        books.Create(QStringLiteral("src"), QStringLiteral("src2"));
        ASSERT_NE(books.Primary(), nullptr);
        EXPECT_EQ(books.Primary()->TradeCount(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, FailedManagerReloads,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

// 资产估值 makes its books again every half a minute while the trades cannot
// be read: with the database away it says so once, and again in the next
// outage, not at every try.
class ValuationBooksAway : public ::testing::TestWithParam<TestDb::Backend>
{
};

TEST_P(ValuationBooksAway, SaysItsFailedReadOncePerOutage)
{
    VELK_NEED_BACKEND(GetParam());
    TestDb::Scratch scratch(GetParam());
    ASSERT_TRUE(scratch.ok()) << scratch.error().toStdString();
    DatabaseManager manager;
    TestDb::Configure(manager, scratch);
    TestDb::AwayDatabase away(manager, scratch);
    ASSERT_TRUE(away.ok());
    ASSERT_TRUE(manager.Connect());
    InstallDatabase(&manager);
    const QString line = QStringLiteral("资产估值: the client trades could not be read whole");
    ValuationBooks books;
    for (int outage = 1; outage <= 2; ++outage) {
        const int mark = TestLog::Mark();
        away.GoAway();
        for (int retry = 0; retry < 3; ++retry)
            EXPECT_FALSE(books.Create(QStringLiteral("src"), QStringLiteral("src2")));
        away.ComeBack();
        EXPECT_TRUE(books.Create(QStringLiteral("src"), QStringLiteral("src2")));
        const QStringList said = TestLog::MessagesSince(mark);
        EXPECT_EQ(said.filter(line).size(), 1) << "outage " << outage << "\n" << said.join('\n').toStdString();
    }
    InstallDatabase(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, ValuationBooksAway,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

// A close read when the earlier day's closes are announced: one that reads as
// missing (its statement failed, or not stored) is no change; a close stored
// at another figure is. Each row reads the closes of 600000.SH after those
// before it, on one owner.
TEST(EarlierCloses, AMissingReadIsNoChange)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    double stored = kNaN;
    TodaysFixing::SetCloseSource([&](std::int64_t, std::int32_t) { return stored; });
    TodaysFixing::ForgetReadCloses();
    struct Row
    {
        const char* when;
        double close;
        bool changed;
    };
    const Row rows[] = {
        {"first announcement, nothing stored yet", kNaN, true},
        {"still nothing", kNaN, false},
        {"stored at 9.80", 9.80, true},
        {"the same close again", 9.80, false},
        {"the read fails", kNaN, false},
        {"the read fails again", kNaN, false},
        {"back, unchanged", 9.80, false},
        {"mended to 9.90", 9.90, true},
        {"the read fails after the mend", kNaN, false},
    };
    DeskRisk::EarlierCloses taken;
    for (const Row& row : rows) {
        stored = row.close;
        EXPECT_EQ(DeskRisk::EarlierClosesChanged(taken, 20240305, {kStock}), row.changed) << row.when;
    }
    TodaysFixing::SetCloseSource({});
    TodaysFixing::ForgetReadCloses();
}

} // namespace
