#include "tests/pricing/LegTestSupport.h"
#include "tests/pricing/PdeTestSupport.h"

#include "RiskNotices.h"
#include "TradingTestSupport.h"
#include "desk_risk/DeskRiskTables.h"
#include "desk_risk/OtcTradeLoading.h"
#include "desk_risk/ValuationRows.h"
#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/closed_form/PricingResult.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/TradeOTC.h"
#include "stores/Calendar.h"
#include "app/Facade.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// A snowball whose observations the stored closes decide, loaded as the desk loads
// its trades on the days after: the closes come from a source set here (the daily
// quotes' stand-in), the clock is the desk's.
namespace {

struct Day
{
    int date;
    int hour;
};

class ObservedCloses : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override { ASSERT_TRUE(calendar.ok()); }
    void TearDown() override
    {
        TodaysFixing::SetCloseSource({});
        TodaysFixing::ForgetReadCloses();
        MoveClockTo(0, 0);
        SetToday(0);
        // Messages posted on the moved clock would sort after a later case's.
        SysInfoLog::ClearForTests();
    }
    static void GoTo(Day day)
    {
        SetToday(day.date);
        MoveClockTo(day.date, day.hour * 3600000);
        TodaysFixing::ForgetReadCloses();
    }
    // The snowball S1 on 100: knock-out 103 on 20240305 and three later dates, knock-in 75.
    static void BookSnowball(legtest::LegDatabase& db)
    {
        const char* legs[][2] = {{"交易", "买"},          {"名义本金", "1000000"}, {"期初价格", "100"},
                                 {"起始日", "20240102"},  {"到期日", "20240702"},  {"结构", "雪球"},
                                 {"标的物", "600000.SH"}, {"敲出障碍价", "103"},   {"敲入障碍价", "75"},
                                 {"敲出票息", "0.15"},    {"波动率", "0.2"},       {"无风险利率", "0.03"},
                                 {"分红率", "0"},         {"已经敲入", "否"},
                                 {"敲出观察日", "20240305_20240502_20240603_20240702"}};
        for (const auto& leg : legs)
            ASSERT_TRUE(db.Exec(QStringLiteral("insert into option_structure_tier values ('S1', '%1', '%2')")
                                    .arg(QString::fromUtf8(leg[0]), QString::fromUtf8(leg[1]))));
        ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) "
                                           "values ('S1', '8', '买', '-')")));
    }
    static void Closes(std::map<int, double> closes)
    {
        TodaysFixing::SetCloseSource([closes](std::int64_t, std::int32_t date) {
            const auto it = closes.find(date);
            return it == closes.end() ? std::nan("") : it->second;
        });
    }
    static const Trade_OTC* Find(const std::vector<Trade_OTC>& trades, const char* number)
    {
        for (const Trade_OTC& t : trades)
            if (t.tradeNo == number)
                return &t;
        return nullptr;
    }

    legtest::WeekdayCalendar calendar;
    legtest::LoadedDictionary dictionary;
};

#define OBSERVED_DB_SETUP(db)                                                             \
    VELK_NEED_BACKEND(GetParam());                                                        \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("otc_trades.sql")});              \
    ASSERT_TRUE(db.ok()) << db.error().toStdString();                                     \
    BookSnowball(db)

// Knocked out at the stored close of 20240305 (104 on its first observation): on that
// day's morning after and every later day, until the termination is booked, the trade
// is worth the observation's payment (1 + 15 % x open days / 260 of its initial
// price, due on that day) whatever the spot, without Greeks, and the desk's lists say
// it is knocked out and waits for its termination. Its termination booked in
// full, it leaves the load (it stayed as 已敲出，已终止 at notional 0).
TEST_P(ObservedCloses, KnockedOutAtAStoredCloseIsWorthItsPaymentUntilTerminated)
{
    OBSERVED_DB_SETUP(db);
    Closes({{20240304, 101}, {20240305, 104}, {20240306, 90}, {20240307, 70}});
    const double days = GetCalendar()->CountBetween(20240102, 20240305, 0);
    // On the trade's year: six months of 130 open days, a year of 260.
    const double payment = (1 + 0.15 * days / 260) * 100;
    struct
    {
        Day day;
        double terminated;
        const char* state;
    } cases[] = {{{20240306, 10}, 0, "已敲出，待终止"},
                 {{20240306, 16}, 0, "已敲出，待终止"},
                 {{20240311, 10}, 0, "已敲出，待终止"},
                 {{20240311, 10}, 1000000, "已敲出，已终止"}};
    for (const auto& c : cases) {
        GoTo(c.day);
        if (c.terminated > 0) {
            ASSERT_TRUE(db.Exec(QStringLiteral("insert into termination_info (TradeID, SettlementID, TerminationDate, "
                                               "TerminationNotionalAmt) values ('S1', 'TS-S1', '20240308', 1000000)")));
        }
        std::vector<Trade_OTC> trades;
        LoadOTCTrades(1, trades);
        const Trade_OTC* loaded = Find(trades, "S1");
        if (c.terminated > 0) {
            EXPECT_EQ(loaded, nullptr) << c.day.date;
            continue;
        }
        ASSERT_NE(loaded, nullptr) << c.day.date;
        EXPECT_EQ(loaded->decided.knockOutDate, 20240305) << c.day.date;
        EXPECT_DOUBLE_EQ(loaded->notional, 1000000 - c.terminated) << c.day.date;
        // The close of 70 after the knock-out observes nothing any more.
        EXPECT_FALSE(loaded->knockedIn) << c.day.date;

        PDE_Manager manager("src", c.day.date, 2);
        TradeEval_OTC* record = manager.AddTrade(*loaded);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->KnockedOut());
        for (double spot : {60.0, 100.0, 110.0}) {
            PricingResult r;
            ASSERT_TRUE(manager.ReadResults("S1", r, spot, record->yearsLeft, record->knockedIn)) << spot;
            EXPECT_NEAR(r.price, payment, 1e-9) << c.day.date << " spot " << spot;
            for (double greek : {r.delta, r.gamma, r.vega, r.theta, r.rho})
                EXPECT_EQ(greek, 0) << c.day.date << " spot " << spot;
        }

        QTableWidget legs(1, 24);
        DeskRisk::FillLegRow(&legs, 0, *record);
        ASSERT_NE(legs.item(0, 2), nullptr);
        EXPECT_EQ(legs.item(0, 2)->text(), QString::fromUtf8(c.state)) << c.day.date;
        EXPECT_TRUE(Valuation::TradeRowTexts(*record)[2].contains(QString::fromUtf8(c.state))) << c.day.date;
    }
}

// A single knock-out barrier (up at 110, rebate 3 % of its initial price, paid at the
// hit) watches every close: knocked out at the stored close of 20240305 it is worth its
// rebate without Greeks on the days after and is listed as knocked out; that close
// corrected below the barrier undoes it at the next load.
TEST_P(ObservedCloses, ABarrierKnockedOutAtAStoredCloseIsWorthItsRebateUntilTheCloseIsCorrected)
{
    OBSERVED_DB_SETUP(db);
    const char* legs[][2] = {{"交易", "买"},          {"名义本金", "1000000"}, {"期初价格", "100"},
                             {"起始日", "20240102"},  {"到期日", "20240702"},  {"结构", "敲出"},
                             {"标的物", "600000.SH"}, {"方向", "看涨"},        {"行权价", "100"},
                             {"敲出障碍价", "110"},   {"敲出补偿", "0.03"},    {"敲出方向", "向上"},
                             {"补偿支付方式", "立即支付"}, {"波动率", "0.2"},  {"无风险利率", "0.03"},
                             {"分红率", "0"}};
    for (const auto& leg : legs)
        ASSERT_TRUE(db.Exec(QStringLiteral("insert into option_structure_tier values ('B1', '%1', '%2')")
                                .arg(QString::fromUtf8(leg[0]), QString::fromUtf8(leg[1]))));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) "
                                       "values ('B1', '8', '买', '-')")));
    struct
    {
        Day day;
        double close0305;  // the close of 20240305 as stored that day
        int knockOutDate;
    } cases[] = {{{20240306, 10}, 111, 20240305},
                 {{20240311, 16}, 111, 20240305},
                 {{20240312, 10}, 108, 0}};
    for (const auto& c : cases) {
        GoTo(c.day);
        Closes({{20240304, 105}, {20240305, c.close0305}, {20240306, 95}, {20240311, 100}});
        std::vector<Trade_OTC> trades;
        LoadOTCTrades(1, trades);
        const Trade_OTC* loaded = Find(trades, "B1");
        ASSERT_NE(loaded, nullptr) << c.day.date;
        EXPECT_EQ(loaded->decided.knockOutDate, c.knockOutDate) << c.day.date;

        PDE_Manager manager("src", c.day.date, 2);
        TradeEval_OTC* record = manager.AddTrade(*loaded);
        ASSERT_NE(record, nullptr);
        const bool out = c.knockOutDate != 0;
        EXPECT_EQ(record->KnockedOut(), out) << c.day.date;
        if (out) {
            for (double spot : {90.0, 105.0, 120.0}) {
                PricingResult r;
                ASSERT_TRUE(manager.ReadResults("B1", r, spot, record->yearsLeft, false)) << spot;
                EXPECT_NEAR(r.price, 3, 1e-12) << c.day.date << " spot " << spot;
                for (double greek : {r.delta, r.gamma, r.vega, r.theta, r.rho})
                    EXPECT_EQ(greek, 0) << c.day.date << " spot " << spot;
            }
        }
        QTableWidget rows(1, 24);
        DeskRisk::FillLegRow(&rows, 0, *record);
        ASSERT_NE(rows.item(0, 2), nullptr);
        EXPECT_EQ(rows.item(0, 2)->text() == QStringLiteral("已敲出，待终止"), out) << c.day.date;
        EXPECT_EQ(Valuation::TradeRowTexts(*record)[2].contains(QStringLiteral("已敲出")), out) << c.day.date;
    }
}

// A knock-in at a close is recorded with its day and close; the next load decides it
// again from the stored closes: a mistyped close corrected since undoes it, with one
// notice, and an unchanged one keeps it without a word.
TEST_P(ObservedCloses, AKnockInFollowsTheCloseThatMadeIt)
{
    struct
    {
        const char* name;
        double storedNextDay;  // the close of 20240306 as stored the next morning
        bool knockedIn;
        int notices;
    } cases[] = {{"corrected", 80, false, 1}, {"kept", 74, true, 0}};
    for (const auto& c : cases) {
        OBSERVED_DB_SETUP(db);
        // After the close of 20240306: 74 closes below the knock-in level of 75.
        GoTo({20240306, 16});
        Closes({{20240306, 74}});
        {
            std::vector<Trade_OTC> trades;
            LoadOTCTrades(1, trades);
            ASSERT_NE(Find(trades, "S1"), nullptr);
            PDE_Manager manager("src", 20240306, 2);
            const TradeEval_OTC* record = manager.AddTrade(*Find(trades, "S1"));
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(record->knockedIn) << c.name;
        }
        EXPECT_EQ(db.Rows(QStringLiteral("select KnockedIn from observation_state where tradeid = 'S1' and "
                                         "date = '20240306'")),
                  QStringList{QStringLiteral("是")})
            << c.name;
        // The booked terms stay as they were booked.
        EXPECT_EQ(db.Rows(QStringLiteral("select ParamValue from option_structure_tier where TradeID = 'S1' and "
                                         "ParamName = '已经敲入'")),
                  QStringList{QStringLiteral("否")})
            << c.name;

        // The next morning, with the close of 20240306 as stored by then.
        GoTo({20240307, 10});
        Closes({{20240306, c.storedNextDay}});
        // Counted by their text: earlier tests' notices share the (bounded) log.
        const auto undoNotices = [] {
            QStringList out;
            for (const QString& notice : RiskNotices(0))
                if (notice.contains(QStringLiteral("成交S1：")) && notice.contains(QStringLiteral("敲入已撤销")))
                    out << notice;
            return out;
        };
        const int before = undoNotices().size();
        for (int load = 0; load < 2; ++load) {
            std::vector<Trade_OTC> trades;
            LoadOTCTrades(1, trades);
            const Trade_OTC* loaded = Find(trades, "S1");
            ASSERT_NE(loaded, nullptr) << c.name;
            EXPECT_EQ(loaded->knockedIn, c.knockedIn) << c.name << " load " << load;
            PDE_Manager manager("src", 20240307, 2);
            const TradeEval_OTC* record = manager.AddTrade(*loaded);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->knockedIn, c.knockedIn) << c.name << " load " << load;
        }
        const QStringList notices = undoNotices();
        ASSERT_EQ(notices.size() - before, c.notices) << c.name << ": " << notices.join('\n').toStdString();
        if (c.notices > 0) {
            EXPECT_EQ(notices.back(), QStringLiteral("成交S1：20240306的收盘价由74更正为80，该日的敲入已撤销"));
        }
    }
}

// A knock-in barrier (a call struck at 100, in when a close reaches 90 from above) is
// knocked in by the stored close of 89 on 20240305: the next morning, the spot back at
// 105, it is loaded knocked in, the knock-in recorded, and valued as the plain call
// (Black and Scholes over the life it has left). That close corrected to 91 undoes it
// at the next load, with one notice, and the trade is a barrier again.
TEST_P(ObservedCloses, AKnockInBarrierInAtAStoredCloseIsItsVanillaUntilTheCloseIsCorrected)
{
    OBSERVED_DB_SETUP(db);
    const char* legs[][2] = {{"交易", "买"},          {"名义本金", "1000000"}, {"期初价格", "100"},
                             {"起始日", "20240102"},  {"到期日", "20240702"},  {"结构", "敲入"},
                             {"标的物", "600000.SH"}, {"方向", "看涨"},        {"行权价", "100"},
                             {"敲入障碍价", "90"},    {"到期未敲入补偿", "0"}, {"敲入方向", "向下"},
                             {"波动率", "0.2"},       {"无风险利率", "0.03"},  {"分红率", "0"}};
    for (const auto& leg : legs)
        ASSERT_TRUE(db.Exec(QStringLiteral("insert into option_structure_tier values ('K1', '%1', '%2')")
                                .arg(QString::fromUtf8(leg[0]), QString::fromUtf8(leg[1]))));
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID, BookID, Direction, OperationType) "
                                       "values ('K1', '8', '买', '-')")));
    const auto undoNotices = [] {
        QStringList out;
        for (const QString& notice : RiskNotices(0))
            if (notice.contains(QStringLiteral("成交K1：")) && notice.contains(QStringLiteral("敲入已撤销")))
                out << notice;
        return out;
    };
    const int before = undoNotices().size();
    struct
    {
        Day day;
        double close0305;  // the close of 20240305 as stored that day
        bool knockedIn;
    } cases[] = {{{20240306, 10}, 89, true}, {{20240307, 10}, 91, false}};
    for (const auto& c : cases) {
        GoTo(c.day);
        Closes({{20240304, 95}, {20240305, c.close0305}, {20240306, 105}});
        std::vector<Trade_OTC> trades;
        ASSERT_TRUE(LoadOTCTrades(1, trades));
        const Trade_OTC* loaded = Find(trades, "K1");
        ASSERT_NE(loaded, nullptr) << c.day.date;
        EXPECT_EQ(loaded->knockedIn, c.knockedIn) << c.day.date;
        EXPECT_EQ(loaded->decided.knockInDate, c.knockedIn ? 20240305 : 0) << c.day.date;

        PDE_Manager manager("src", c.day.date, 2);
        TradeEval_OTC* record = manager.AddTrade(*loaded);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->knockedIn, c.knockedIn) << c.day.date;
        // Valued as the evaluator values a trade without a grid: at the spot and the life left.
        ParamValues values = record->values;
        PricingResult r;
        ASSERT_EQ(price_product(values, record->series, r, 105, record->yearsLeft, record->knockedIn), PricingOk);
        const pdetest::BlackScholes bs{105, 100, 0.03, 0, 0.2, record->yearsLeft};
        if (c.knockedIn)
            EXPECT_NEAR(r.price, bs.Call(), 1e-9) << c.day.date;
        else
            EXPECT_LT(r.price, bs.Call() - 1) << c.day.date << ": the barrier, far from its level, is worth little";
        QTableWidget rows(1, 24);
        DeskRisk::FillLegRow(&rows, 0, *record);
        ASSERT_NE(rows.item(0, 2), nullptr);
        EXPECT_EQ(rows.item(0, 2)->text(), c.knockedIn ? QStringLiteral("已敲入") : QStringLiteral("未敲入"))
            << c.day.date;
    }
    EXPECT_EQ(db.Rows(QStringLiteral("select KnockedIn from observation_state where tradeid = 'K1' and "
                                     "date = '20240305'")),
              QStringList{QStringLiteral("否")});
    const QStringList notices = undoNotices();
    ASSERT_EQ(notices.size() - before, 1) << notices.join('\n').toStdString();
    EXPECT_EQ(notices.back(), QStringLiteral("成交K1：20240305的收盘价由89更正为91，该日的敲入已撤销"));
}

// The stored closes that cannot be read (the quotes' table gone, a lost link)
// say nothing of a knock-in: the one recorded stays, no notice says it is
// undone, and the load says it is not whole.
TEST_P(ObservedCloses, AFailedReadOfTheClosesUndoesNoKnockIn)
{
    OBSERVED_DB_SETUP(db);
    // The quotes are read by the underlying's code.
    TradingTest::Securities securities;
    GoTo({20240306, 16});
    Closes({{20240306, 74}});
    {
        std::vector<Trade_OTC> trades;
        EXPECT_TRUE(LoadOTCTrades(1, trades));
        ASSERT_NE(Find(trades, "S1"), nullptr);
        PDE_Manager manager("src", 20240306, 2);
        const TradeEval_OTC* record = manager.AddTrade(*Find(trades, "S1"));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->knockedIn);
    }
    const QString recorded = QStringLiteral("select KnockedIn, Status from observation_state where tradeid = 'S1' "
                                            "and date = '20240306'");
    const QStringList before = db.Rows(recorded);
    ASSERT_EQ(before.size(), 1);
    ASSERT_TRUE(before.front().startsWith(QStringLiteral("是"))) << before.front().toStdString();

    // The next morning the closes come from the daily quotes, which fail.
    GoTo({20240307, 10});
    TodaysFixing::SetCloseSource({});
    ASSERT_TRUE(db.Exec(QStringLiteral("drop table daily_quote")));
    const int notices = RiskNotices(0).size();
    std::vector<Trade_OTC> trades;
    EXPECT_FALSE(LoadOTCTrades(1, trades));
    EXPECT_EQ(db.Rows(recorded), before) << "no 敲入撤销 from closes never read";
    for (const QString& notice : RiskNotices(0).mid(notices))
        EXPECT_FALSE(notice.contains(QStringLiteral("敲入已撤销"))) << notice.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ObservedCloses,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
