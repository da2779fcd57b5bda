#include "stores/PrevDayQuoteStore.h"

#include "StoreTestSupport.h"
#include "TradingTestSupport.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/StatementFaults.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/DeskDay.h"
#include "stores/PriceLimits.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/AccountManager.h"
#include "stores/SysInfoLog.h"
#include "foundation/LocalCodec.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include <memory>

using TestDb::Backend;
using namespace TradingTest;

namespace {

class PrevDayQuotes : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.LoadCsv(StoreTest::DataPath("calendar_cny.csv")));
        InstallCalendar(&calendar);
        OpenDiskInfoLog::ResetForTests();
    }
    void TearDown() override
    {
        InstallCalendar(nullptr);
        SetToday(0);
    }

    Calendar calendar{1};
    Securities securities;
};

// Closes of 600000.SH on 2021-01-07 (10.00) and 2021-01-08 (10.30), which the
// fixture lacks.
bool StoreThursdayAndFridayCloses(QString* error)
{
    QSqlQuery query(GetDatabase()->Connection());
    for (const char* row : {"('20210107', '600000.SH', 'PFYH', 10.00, 10.00)", "('20210108', '600000.SH', 'PFYH', 10.30, 10.30)"})
        if (!query.exec(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close, Settle) values ") +
                        QLatin1String(row))) {
            *error = query.lastError().text();
            return false;
        }
    return true;
}

// Fails every statement that reads daily_quote, for the scope.
class DailyQuoteReadsFail
{
public:
    DailyQuoteReadsFail()
    {
        InstallStatementFaultHook([](const QString& statement, QSqlError& error) {
            if (!statement.contains(QLatin1String("daily_quote")))
                return false;
            error = QSqlError(QStringLiteral("database is locked"), QString(), QSqlError::StatementError);
            return true;
        });
    }
    ~DailyQuoteReadsFail() { InstallStatementFaultHook(nullptr); }
};

} // namespace

TEST_P(PrevDayQuotes, LoadsTheTradingDayBeforeToday)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    SetToday(20210106);

    PrevDayQuoteStore store;
    EXPECT_EQ(store.Load(), 4);  // the rows of 2021-01-05
    EXPECT_EQ(store.Size(), 3u);
    const PrevDayQuote* stock = store.Find(kStock);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->Close, 10.2);  // "600000" comes first; the "600000.SH" row is dropped
    EXPECT_EQ(stock->Settle, 10.21);
    const PrevDayQuote* future = store.Find(kFutures);
    ASSERT_NE(future, nullptr);
    EXPECT_EQ(future->Settle, 5048.6);
    EXPECT_EQ(future->Close, 5050.2);
    EXPECT_NE(store.Find(0), nullptr);  // the unknown code stands under 0
    EXPECT_EQ(store.Find(kEtf), nullptr);

    const OpenDiskInfo* log = OpenDiskInfoLog::Find(ODI_PreviousCloses);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->RowCount, 4);
    EXPECT_EQ(log->Source, "Database");
    EXPECT_EQ(log->Table, "daily_quote");
    EXPECT_EQ(log->Filter, "20210105");
    EXPECT_EQ(log->Date, 20210106);
}

TEST_P(PrevDayQuotes, FirstDayOfTheCalendarOrADayWithoutRowsLoadsNothing)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();

    SetToday(20201230);  // nothing before it
    PrevDayQuoteStore first;
    EXPECT_EQ(first.Load(), 0);
    EXPECT_EQ(first.Size(), 0u);
    const OpenDiskInfo* log = OpenDiskInfoLog::Find(ODI_PreviousCloses);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->RowCount, 0);

    SetToday(20210108);  // 2021-01-07 has no quotes
    PrevDayQuoteStore empty;
    EXPECT_EQ(empty.Load(), 0);
    EXPECT_EQ(empty.Find(kStock), nullptr);
}

// A day whose previous trading day has no closes stored: every reader that
// misses a close says so once per instrument, as a warning naming the day
// and what it does instead; nothing is logged as an error, however often the
// readers ask.
TEST_P(PrevDayQuotes, ADayWithoutYesterdaysCloseIsSaidOncePerInstrument)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    SetToday(20210108);  // 2021-01-07 has no quotes
    PrevDayQuoteStore quotes;
    EXPECT_EQ(quotes.Load(), 0);
    EXPECT_EQ(quotes.Day(), 20210107);
    PrevDayQuoteStore::SetInstance(&quotes);
    ResetMissingDataForTests();
    std::vector<SysInfo> shown;
    InstallSysInfoPanel([&](const SysInfo& info) { shown.push_back(info); });

    AccountManager accounts(QString(), false);
    for (const INSTRUMENT held : {kStock, kFutures}) {
        Position1 line;
        line.Account = 10001;
        line.Instrument = held;
        line.Slot = held == kStock ? PS_Stock : PS_LongSpeculation;
        line.Total = line.Available = 2;
        accounts.AddPositionDelta(line);
    }
    const TradeAccount* account = accounts.LocalAccounts().Find(10001);
    ASSERT_NE(account, nullptr);
    const int mark = TestLog::Mark();
    for (int reading = 0; reading < 3; ++reading)
        EXPECT_DOUBLE_EQ(account->GetPreMV(true, false), 0.0);
    WarnMissingPreviousClose(kFutures, QStringLiteral("对冲盈亏不计"));  // another reader, later
    InstallSysInfoPanel(nullptr);
    PrevDayQuoteStore::SetInstance(nullptr);

    ASSERT_EQ(shown.size(), 2u);
    const struct
    {
        const char* text;
    } said[] = {{"未找到昨收价:600000.SH 20210107，昨日市值不计该持仓"},
                {"未找到昨收价:IF2106.CFE 20210107，昨日市值不计该持仓"}};
    QStringList texts;
    for (const SysInfo& info : shown) {
        texts << FromLocal8(info.Text);
        EXPECT_EQ(info.Level, SIL_Warning) << FromLocal8(info.Text).toStdString();
    }
    texts.sort();
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(texts[static_cast<int>(i)], QString::fromUtf8(said[i].text));
    int warned = 0;
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (!TestLog::ParseLine(line, &level, &message))
            continue;
        EXPECT_NE(level, 'E') << message.toStdString();
        EXPECT_NE(level, 'C') << message.toStdString();
        warned += level == 'W' && message.startsWith("No close of") ? 1 : 0;
    }
    EXPECT_EQ(warned, 2);
}

// A desk left running reads the previous closes of a desk started that
// morning: on 2021-01-06 those of 01-05 (600000.SH 10.2), from the desk's
// announcement of 01-07 those of 01-06 (10.4), and a close of 01-06 mended
// to 10.5 once its storing is said. A missing close is said once a day: 01-08
// and 01-11 both lack theirs, each says it once.
TEST_P(PrevDayQuotes, TheDesksNewDayBringsItsPreviousClosesAndItsWarnings)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    DeskDay::Instance().ResetForTests();
    MoveClockTo(20210106, 10 * 3600 * 1000);
    PrevDayQuoteStore started;
    started.Load();
    PrevDayQuoteStore::SetInstance(&started);
    PrevDayQuoteStore::TakeUpDesksDay(&started);
    DeskDay::Instance().Start();
    ASSERT_NE(PrevDayQuoteStore::Instance()->Find(kStock), nullptr);
    EXPECT_EQ(PrevDayQuoteStore::Instance()->Find(kStock)->Close, 10.2);

    MoveClockTo(20210107, 60 * 1000);
    EXPECT_TRUE(DeskDay::Instance().Check());
    const PrevDayQuoteStore* day2 = PrevDayQuoteStore::Instance();
    EXPECT_EQ(day2->Day(), 20210106);
    ASSERT_NE(day2->Find(kStock), nullptr);
    EXPECT_EQ(day2->Find(kStock)->Close, 10.4);
    EXPECT_EQ(started.Find(kStock)->Close, 10.2) << "the earlier store stays for its readers";

    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("update daily_quote set Close = 10.5 where Date = '20210106'")));
    DeskDay::Instance().AnnounceClosesStored(20210106);
    ASSERT_NE(PrevDayQuoteStore::Instance()->Find(kStock), nullptr);
    EXPECT_EQ(PrevDayQuoteStore::Instance()->Find(kStock)->Close, 10.5);

    ResetMissingDataForTests();
    std::vector<SysInfo> shown;
    InstallSysInfoPanel([&](const SysInfo& info) { shown.push_back(info); });
    MoveClockTo(20210108, 60 * 1000);
    EXPECT_TRUE(DeskDay::Instance().Check());
    WarnMissingPreviousClose(kStock, QStringLiteral("不计"));
    WarnMissingPreviousClose(kStock, QStringLiteral("不计"));
    MoveClockTo(20210111, 60 * 1000);
    EXPECT_TRUE(DeskDay::Instance().Check());
    WarnMissingPreviousClose(kStock, QStringLiteral("不计"));
    WarnMissingPreviousClose(kStock, QStringLiteral("不计"));
    InstallSysInfoPanel(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(FromLocal8(shown[0].Text), QString::fromUtf8("未找到昨收价:600000.SH 20210107，不计"));
    EXPECT_EQ(FromLocal8(shown[1].Text), QString::fromUtf8("未找到昨收价:600000.SH 20210108，不计"));

    PrevDayQuoteStore::SetInstance(nullptr);
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}

// A desk left running puts a new store in place each day: the one replaced
// is freed once the last reader holding it lets go (a desk running for weeks
// holds one store, not one a day). 600000.SH closed at 10.2 on 01-05 and
// 10.4 on 01-06.
TEST_P(PrevDayQuotes, AReplacedStoreIsFreedOnceItsLastReaderLetsGo)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    DeskDay::Instance().ResetForTests();
    MoveClockTo(20210106, 10 * 3600 * 1000);
    auto started = std::make_shared<PrevDayQuoteStore>();
    started->Load();
    PrevDayQuoteStore::Install(started);
    PrevDayQuoteStore::TakeUpDesksDay(started.get());
    DeskDay::Instance().Start();
    const std::weak_ptr<const PrevDayQuoteStore> first = started;
    started.reset();
    std::shared_ptr<const PrevDayQuoteStore> reader = PrevDayQuoteStore::Hold();
    ASSERT_NE(reader, nullptr);
    const PrevDayQuote* read = reader->Find(kStock);
    ASSERT_NE(read, nullptr);

    MoveClockTo(20210107, 60 * 1000);
    EXPECT_TRUE(DeskDay::Instance().Check());
    ASSERT_NE(PrevDayQuoteStore::Hold()->Find(kStock), nullptr);
    EXPECT_EQ(PrevDayQuoteStore::Hold()->Find(kStock)->Close, 10.4);
    EXPECT_FALSE(first.expired()) << "a reader holds the store of 01-06";
    EXPECT_EQ(read->Close, 10.2);
    reader.reset();
    EXPECT_TRUE(first.expired()) << "freed once its last reader let go";

    // With no reader, a store replaced goes at once.
    const std::weak_ptr<const PrevDayQuoteStore> second = PrevDayQuoteStore::Hold();
    DeskDay::Instance().AnnounceClosesStored(20210106);
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(PrevDayQuoteStore::Hold()->Find(kStock)->Close, 10.4);

    PrevDayQuoteStore::SetInstance(nullptr);
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}

// The day's price limits come from yesterday's tick only until today's
// first: on 01-06 the tick's previous close of 9.00 bounds 600000.SH at
// 9.90 (10 %); on 01-07 that tick is yesterday's and the bound comes from
// the previous closes, 10.4: 11.44; today's first tick (previous close 10.40,
// at 11.44 limit-up) gives it again.
TEST_P(PrevDayQuotes, YesterdaysTickBoundsTheDayOnlyUntilTodaysFirst)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    DeskDay::Instance().ResetForTests();
    MoveClockTo(20210106, 14 * 3600 * 1000);
    PrevDayQuoteStore started;
    started.Load();
    PrevDayQuoteStore::SetInstance(&started);
    PrevDayQuoteStore::TakeUpDesksDay(&started);
    TickStore ticks;
    TickStore::SetInstance(&ticks);
    DeskDay::Instance().Start();
    Tick tick;
    tick.Instrument = kStock;
    tick.Status = MS_Normal;
    tick.PreClose = 9.0;
    tick.Last = 9.5;
    tick.UpdateTime.Set(20210106, 14 * 3600 * 1000);
    ticks.Update(tick);
    const SecuInfo* stock = GetSecuInfoManager()->Find(kStock);
    ASSERT_NE(stock, nullptr);
    EXPECT_NEAR(DayPriceLimitsOf(*stock).upper, 9.90, 1e-9);

    MoveClockTo(20210107, 9 * 3600 * 1000);
    EXPECT_TRUE(DeskDay::Instance().Check());
    EXPECT_NEAR(DayPriceLimitsOf(*stock).upper, 11.44, 1e-9);

    tick.PreClose = 10.4;
    tick.Last = 11.44;
    tick.Status = MS_LimitUp;
    tick.UpdateTime.Set(20210107, (9 * 60 + 30) * 60 * 1000);
    ticks.Update(tick);
    EXPECT_NEAR(DayPriceLimitsOf(*stock).upper, 11.44, 1e-9);
    EXPECT_NEAR(DayPriceLimitsOf(*stock).lower, 9.36, 1e-9);

    TickStore::SetInstance(nullptr);
    PrevDayQuoteStore::SetInstance(nullptr);
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}

// A read the desk acts on is told whole or failed: with no database the
// load fails, it reads no "day without closes".
TEST(PrevDayQuoteStore, WithoutDatabaseTheLoadFails)
{
    OpenDiskInfoLog::ResetForTests();
    PrevDayQuoteStore store;
    EXPECT_FALSE(store.Load().has_value());
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.Day(), 0);
    EXPECT_EQ(OpenDiskInfoLog::Find(ODI_PreviousCloses), nullptr);
    EXPECT_EQ(PrevDayQuoteStore::Instance(), nullptr);
    PrevDayQuoteStore::SetInstance(&store);
    EXPECT_EQ(PrevDayQuoteStore::Instance(), &store);
    PrevDayQuoteStore::SetInstance(nullptr);
}

// The database fails every read of daily_quote at the day's turn (the file
// locked across midnight): the store in place keeps its closes and its day,
// says once that it kept them, and owes the read; the owed take-up reads the
// closes a desk started that day holds. On an open day the simulated day's
// owed take-up names the trading day (TakeUpDay); on a closed date it names
// none, and the store's own retry (TakeUpOwed, on a timer) reads them.
TEST_P(PrevDayQuotes, AFailedReadAtTheTurnLeavesTheClosesAndTheirDayUntilTheOwedTakeUp)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QString error;
    ASSERT_TRUE(StoreThursdayAndFridayCloses(&error)) << error.toStdString();
    const struct
    {
        const char* name;
        int32_t start, turn;
        int32_t heldDay;
        double heldClose;
        int32_t readDay;
        double readClose;
        bool throughTakeUpDay;
    } cases[] = {
        // Thursday 01-07 started: Wednesday's 10.4; Friday's turn owes Thursday's 10.00.
        {"openDay", 20210107, 20210108, 20210106, 10.4, 20210107, 10.00, true},
        // Friday 01-08 started: Thursday's 10.00; Saturday owes Friday's 10.30.
        {"closedDate", 20210108, 20210109, 20210107, 10.00, 20210108, 10.30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeskDay::Instance().ResetForTests();
        MoveClockTo(c.start, 10 * 3600 * 1000);
        auto started = std::make_shared<PrevDayQuoteStore>();
        ASSERT_TRUE(started->Load().has_value());
        PrevDayQuoteStore::Install(started);
        PrevDayQuoteStore::TakeUpDesksDay(started.get());
        DeskDay::Instance().Start();
        std::vector<SysInfo> shown;
        InstallSysInfoPanel([&](const SysInfo& info) { shown.push_back(info); });
        {
            DailyQuoteReadsFail locked;
            MoveClockTo(c.turn, 30 * 1000);
            EXPECT_TRUE(DeskDay::Instance().Check());
            PrevDayQuoteStore::TakeUpDay(c.turn);  // asked again while still locked
            EXPECT_FALSE(PrevDayQuoteStore::TakeUpOwed());
        }
        InstallSysInfoPanel(nullptr);
        const PrevDayQuoteStore* held = PrevDayQuoteStore::Instance();
        EXPECT_EQ(held, started.get()) << "nothing replaced by what could not be read";
        EXPECT_EQ(held->Day(), c.heldDay);
        ASSERT_NE(held->Find(kStock), nullptr);
        EXPECT_EQ(held->Find(kStock)->Close, c.heldClose);
        EXPECT_TRUE(PrevDayQuoteStore::Owed());
        ASSERT_EQ(shown.size(), 1u) << "said once";
        EXPECT_EQ(FromLocal8(shown[0].Text), QStringLiteral("%1的昨收价读取失败，保留%2的昨收价，稍后重试")
                                                 .arg(c.turn)
                                                 .arg(c.heldDay));

        if (c.throughTakeUpDay)
            PrevDayQuoteStore::TakeUpDay(c.turn);
        else
            EXPECT_TRUE(PrevDayQuoteStore::TakeUpOwed());
        const PrevDayQuoteStore* read = PrevDayQuoteStore::Instance();
        EXPECT_NE(read, started.get());
        EXPECT_EQ(read->Day(), c.readDay);
        ASSERT_NE(read->Find(kStock), nullptr);
        EXPECT_EQ(read->Find(kStock)->Close, c.readClose);
        EXPECT_FALSE(PrevDayQuoteStore::Owed());

        PrevDayQuoteStore::SetInstance(nullptr);
    }
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}

// A desk left running onto a closed date holds the closes a desk started on
// that date holds: the last open day's. 10,000 shares of 600000.SH closed at
// 10.00 on Thursday 01-07 and 10.30 on Friday 01-08; on Saturday the
// yesterday's value is 10,000 x 10.30 = 103,000, so the day's P&L at the
// last price 10.30 reads 10,000 x 10.30 - 103,000 = 0 as at a fresh start
// (not 10,000 x (10.30 - 10.00) = +3,000 on Thursday's close). Monday keeps
// Friday's closes.
TEST_P(PrevDayQuotes, ARunningStoreCarriedOntoAClosedDateHoldsWhatAStoreLoadedThatDayHolds)
{
    VELK_NEED_BACKEND(GetParam());
    StoreTest::InstalledDb db(GetParam(), {"prev_day_quotes.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QString error;
    ASSERT_TRUE(StoreThursdayAndFridayCloses(&error)) << error.toStdString();
    DeskDay::Instance().ResetForTests();
    MoveClockTo(20210108, 10 * 3600 * 1000);
    PrevDayQuoteStore started;
    ASSERT_TRUE(started.Load().has_value());
    PrevDayQuoteStore::SetInstance(&started);
    PrevDayQuoteStore::TakeUpDesksDay(&started);
    DeskDay::Instance().Start();
    AccountManager accounts(QString(), false);
    Position1 line;
    line.Account = 10001;
    line.Instrument = kStock;
    line.Slot = PS_Stock;
    line.Total = line.Available = 10000;
    accounts.AddPositionDelta(line);
    const TradeAccount* account = accounts.LocalAccounts().Find(10001);
    ASSERT_NE(account, nullptr);
    EXPECT_DOUBLE_EQ(account->GetPreMV(true, false), 100000.0);  // Friday: 10,000 x 10.00

    const struct
    {
        int32_t date;
        int32_t day;
    } dates[] = {{20210109, 20210108}, {20210110, 20210108}, {20210111, 20210108}};
    for (const auto& d : dates) {
        SCOPED_TRACE(d.date);
        MoveClockTo(d.date, 60 * 1000);
        EXPECT_TRUE(DeskDay::Instance().Check());
        const std::shared_ptr<const PrevDayQuoteStore> running = PrevDayQuoteStore::Hold();
        PrevDayQuoteStore fresh;
        ASSERT_TRUE(fresh.Load().has_value());
        EXPECT_EQ(running->Day(), d.day);
        EXPECT_EQ(running->Day(), fresh.Day());
        EXPECT_EQ(running->Size(), fresh.Size());
        ASSERT_NE(running->Find(kStock), nullptr);
        EXPECT_EQ(running->Find(kStock)->Close, fresh.Find(kStock)->Close);
        EXPECT_DOUBLE_EQ(account->GetPreMV(true, false), 103000.0);
        EXPECT_NEAR(10000 * 10.30 - account->GetPreMV(true, false), 0.0, 1e-6);
    }

    PrevDayQuoteStore::SetInstance(nullptr);
    DeskDay::Instance().ResetForTests();
    MoveClockTo(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrevDayQuotes, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
