#include "stores/PrevDayQuoteStore.h"

#include "StoreTestSupport.h"
#include "TradingTestSupport.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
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

TEST(PrevDayQuoteStore, WithoutDatabaseLoadsNothing)
{
    OpenDiskInfoLog::ResetForTests();
    PrevDayQuoteStore store;
    EXPECT_EQ(store.Load(), 0);
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(PrevDayQuoteStore::Instance(), nullptr);
    PrevDayQuoteStore::SetInstance(&store);
    EXPECT_EQ(PrevDayQuoteStore::Instance(), &store);
    PrevDayQuoteStore::SetInstance(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrevDayQuotes, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
