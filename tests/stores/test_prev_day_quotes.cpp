#include "stores/PrevDayQuoteStore.h"

#include "StoreTestSupport.h"
#include "TradingTestSupport.h"
#include "app/Facade.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/AccountManager.h"
#include "stores/SysInfoLog.h"
#include "foundation/LocalCodec.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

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
