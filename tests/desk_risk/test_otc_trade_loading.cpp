/*
 * Tests that load OTC trades from a scratch database on SQLite and on MariaDB, and check which
 * trades come out, at what notional and in which knock-in state. The fixture fixes the day, and
 * each case builds its own database, adds any rows it needs and then calls LoadOTCTrades with 0 or
 * 1 to choose the set of trades. The last case also passes the loaded trade to a PDE_Manager and
 * loads again a day later, so the two starts share nothing but the database and the source of
 * closes. The day, the clock, the close source and the load log are process-wide, so they have to
 * be put back after use.
 */
#include "tests/pricing/LegTestSupport.h"

#include "desk_risk/OtcTradeLoading.h"
#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/TradeOTC.h"
#include "stores/OpenDiskInfoLog.h"

#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// A scratch database with the trades of data/otc_trades.sql, installed as the
// application's database.
#define TRADES_DB_SETUP(db)                                                              \
    VELK_NEED_BACKEND(GetParam());                                                       \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("otc_trades.sql")});             \
    ASSERT_TRUE(db.ok()) << db.error().toStdString()

namespace {

// The day is fixed at 20240306, a Wednesday, so the previous trading day, whose observations count
// at the load, is 20240305. A case that also sets the clock or the close source clears them
// itself, as TearDown does not.
class OtcTradeLoading : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    // The load log is emptied so that a later Find can only return the entry of this case's own
    // load.
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(20240306);
        OpenDiskInfoLog::ResetForTests();
    }
    void TearDown() override
    {
        SetToday(0);
        OpenDiskInfoLog::ResetForTests();
    }

    // Holds copies keyed by trade number. emplace keeps the first of two trades with the same
    // number, so a duplicate would show in the vector's size but not here.
    static std::map<std::string, Trade_OTC> ByNumber(const std::vector<Trade_OTC>& trades)
    {
        std::map<std::string, Trade_OTC> out;
        for (const Trade_OTC& t : trades)
            out.emplace(t.tradeNo, t);
        return out;
    }

    legtest::WeekdayCalendar calendar;
    legtest::LoadedDictionary dictionary;
};

TEST_P(OtcTradeLoading, OwnTradesWithTheirTerminations)
{
    TRADES_DB_SETUP(db);
    std::vector<Trade_OTC> trades;
    // 0 asks for the own trades and is logged with the filter SELF; the 1 used in the other cases
    // is logged as PROD.
    LoadOTCTrades(0, trades);
    ASSERT_EQ(trades.size(), 1u);
    const Trade_OTC& t1 = trades[0];
    EXPECT_EQ(t1.tradeNo, "T1");
    EXPECT_EQ(t1.book, 7);
    EXPECT_EQ(t1.direction, 1);
    // 1,000,000 less the terminations up to today (100,000 and 50,000).
    EXPECT_DOUBLE_EQ(t1.notional, 850000);
    // The quantity follows the reduced notional: 850,000 / 10 = 85,000, not the 100,000 that the
    // full 1,000,000 would give.
    EXPECT_DOUBLE_EQ(t1.quantity, 85000);
    EXPECT_EQ(t1.endDate, 20240702);
    EXPECT_DOUBLE_EQ(get_param(t1.values, ParamId::Structure), 1);

    const OpenDiskInfo* info = OpenDiskInfoLog::Find(ODI_OtcTrades);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->RowCount, 1);
    EXPECT_EQ(info->Source, QByteArray("Database"));
    EXPECT_EQ(info->Filter, QByteArray("SELF"));
    EXPECT_EQ(info->Table, QByteArray("transaction_info + option_structure_tier + transaction_asso_info"));
}

TEST_P(OtcTradeLoading, ClientTradesLeaveOutWhatCannotBeValued)
{
    TRADES_DB_SETUP(db);
    std::vector<Trade_OTC> trades;
    trades.push_back(Trade_OTC());  // appended to, never cleared
    // Only messages after this mark are searched, so a line logged by an earlier test cannot
    // satisfy the check on T3's book.
    const int mark = TestLog::Mark();
    LoadOTCTrades(1, trades);
    const QStringList lines = TestLog::MessagesSince(mark);
    // T7, closed out in full, leaves too (it loaded at notional 0).
    ASSERT_EQ(trades.size(), 4u);
    const auto loaded = ByNumber(trades);
    // These three and the entry put in before the load make up the 4.
    for (const char* no : {"T2", "T6", "T9"})
        EXPECT_EQ(loaded.count(no), 1u) << no;
    // T1 is missing because it belongs to the own trades, which the load with 0 returns.
    for (const char* no : {"T3", "T4", "T5", "T8", "T1", "T7"})
        EXPECT_EQ(loaded.count(no), 0u) << no;

    // Sold, and knocked in on the previous trading day.
    const Trade_OTC& t2 = loaded.at("T2");
    EXPECT_EQ(t2.direction, -1);
    EXPECT_EQ(t2.book, 8);
    // The knock-in is held twice, as a parameter among the values and as a flag on the trade, and
    // the load has to keep the two in step.
    EXPECT_EQ(get_param(t2.values, ParamId::KnockedIn), 1);
    EXPECT_TRUE(t2.knockedIn);
    // Observed on another day only: as the leg says.
    EXPECT_EQ(get_param(loaded.at("T6").values, ParamId::KnockedIn), 0);
    EXPECT_FALSE(loaded.at("T6").knockedIn);
    // Without terminations the notional stays.
    EXPECT_DOUBLE_EQ(loaded.at("T9").notional, 100000);

    EXPECT_TRUE(lines.contains("Book of trade T3: 9 is NOT enabled.")) << lines.join('\n').toStdString();
    const OpenDiskInfo* info = OpenDiskInfoLog::Find(ODI_OtcTrades);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->RowCount, 4);  // the output vector, the earlier entry included
    EXPECT_EQ(info->Filter, QByteArray("PROD"));
}

// The trade number X'1 contains a quote, which would end the literal early if the number were
// pasted into a statement as it is. The terms, the observation and the termination must all still
// be found under it.
TEST_P(OtcTradeLoading, NumbersAreDataNotStatement)
{
    TRADES_DB_SETUP(db);
    for (const char* sql :
         {"insert into option_structure_tier values ('X''1', '结构', '香草')",
          "insert into option_structure_tier values ('X''1', '期初价格', '10')",
          "insert into option_structure_tier values ('X''1', '已经敲入', '否')",
          "insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('X''1', '8', '买', '-')",
          "insert into observation_state (tradeid, date, KnockedIn) values ('X''1', '20240305', '是')",
          "insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationNotionalAmt) "
          "values ('X''1', 'TS9', '20240301', 1)"})
        ASSERT_TRUE(db.Exec(QString::fromUtf8(sql))) << sql;
    std::vector<Trade_OTC> trades;
    LoadOTCTrades(1, trades);
    const auto loaded = ByNumber(trades);
    ASSERT_EQ(loaded.count("X'1"), 1u);
    // The leg says 否, so this can only come from the observation row of 20240305.
    EXPECT_TRUE(loaded.at("X'1").knockedIn);
    // No 名义本金 is booked, so the notional starts at 0 and the termination of 1 takes it to -1,
    // which proves that the termination was matched to the quoted number.
    EXPECT_DOUBLE_EQ(loaded.at("X'1").notional, -1);
}

// A knock-in seen at today's close is recorded with its day and close (the booked
// terms stay as booked): the next morning, the spot back above the level and the day
// before's observation row saying otherwise, a new start still values the trade as
// knocked in, from the stored close that made it.
TEST_P(OtcTradeLoading, KnockInAtTheCloseIsKeptThroughARestart)
{
    TRADES_DB_SETUP(db);
    // 已经敲入 is left out on purpose: the query for it further down must still return no row after
    // the knock-in, which shows that nothing was written into the booked terms.
    const char* legs[][2] = {{"交易", "买"},           {"名义本金", "1000000"},  {"期初价格", "100"},
                             {"起始日", "20240102"},   {"到期日", "20240702"},   {"结构", "雪球"},
                             {"标的物", "600000.SH"},  {"敲出障碍价", "103"},    {"敲入障碍价", "75"},
                             {"敲出票息", "0.15"},     {"波动率", "0.2"},        {"无风险利率", "0.03"},
                             {"分红率", "0"},          {"敲出观察日", "20240401_20240502_20240603_20240702"}};
    for (const auto& leg : legs)
        ASSERT_TRUE(db.Exec(QStringLiteral("insert into option_structure_tier values ('S1', '%1', '%2')")
                                .arg(QString::fromUtf8(leg[0]), QString::fromUtf8(leg[1]))));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) "
                                       "values ('S1', '8', '买', '-')")));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into observation_state (tradeid, date, KnockedOut, KnockedIn) "
                                       "values ('S1', '20240306', '否', '否')")));
    // The row inserted above has no Operator, so the filter on 系统 finds a row only once the
    // knock-in has been recorded.
    const QString kept = QStringLiteral("select KnockedIn, ClosePrice from observation_state where tradeid = 'S1' "
                                        "and date = '20240306' and Operator = '系统'");
    const QString booked = QStringLiteral("select ParamValue from option_structure_tier where TradeID = 'S1' and "
                                          "ParamName = '已经敲入'");

    // Today after the close: 74 closes below the knock-in level of 75.
    TodaysFixing::SetClock([] { return QDateTime(QDate(2024, 3, 6), QTime(16, 0)); });
    // NaN stands for a day without a stored close, so 20240306 is the only day that can decide
    // anything.
    TodaysFixing::SetCloseSource([](std::int64_t, std::int32_t date) { return date == 20240306 ? 74.0 : std::nan(""); });
    {
        std::vector<Trade_OTC> trades;
        LoadOTCTrades(1, trades);
        const auto loaded = ByNumber(trades);
        ASSERT_EQ(loaded.count("S1"), 1u);
        // The load itself does not yet count today's close. AddTrade does, and 74 < 75 sets the
        // flag on the manager's record, not on the loaded trade.
        EXPECT_FALSE(loaded.at("S1").knockedIn);
        PDE_Manager manager("src", 20240306, 2);
        const TradeEval_OTC* record = manager.AddTrade(loaded.at("S1"));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->knockedIn);
    }
    // Rows joins the columns of a row with |, so this is KnockedIn 是 with ClosePrice 74.
    EXPECT_EQ(db.Rows(kept), QStringList{QStringLiteral("是|74")});
    EXPECT_TRUE(db.Rows(booked).isEmpty());

    // The next morning, a new start, the spot back above the level.
    SetToday(20240307);
    // The clock moves together with the day set above; at 10:00 the close of 20240306 is a past
    // one, which the load takes into account by itself.
    TodaysFixing::SetClock([] { return QDateTime(QDate(2024, 3, 7), QTime(10, 0)); });
    std::vector<Trade_OTC> trades;
    LoadOTCTrades(1, trades);
    // Both are cleared before the first assertion that could end the test, so they cannot leak
    // into later ones. The manager below therefore gets the knock-in from the loaded trade, not
    // from the source of the 74.
    TodaysFixing::SetClock({});
    TodaysFixing::SetCloseSource({});
    const auto loaded = ByNumber(trades);
    ASSERT_EQ(loaded.count("S1"), 1u);
    EXPECT_TRUE(loaded.at("S1").knockedIn);
    PDE_Manager manager("src", 20240307, 2);
    const TradeEval_OTC* record = manager.AddTrade(loaded.at("S1"));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->knockedIn);
}

// Runs each case above once per backend; GetParam() passes the backend on to TRADES_DB_SETUP.
INSTANTIATE_TEST_SUITE_P(Backends, OtcTradeLoading,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
