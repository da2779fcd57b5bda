/*
 * Checks when the trade list marks a snowball as knocked out. One trade is stored as key and value
 * rows plus its transaction row, then the list is queried under different stored closes, dates and
 * hours. The business date and the clock are global, so the test moves both before each query and
 * the fixture puts them back.
 */
#include "tests/products/ProductTestSupport.h"

#include "foundation/PackedDateTime.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "products/TradeListQuery.h"
#include "stores/SecuInfoManager.h"

#include <gtest/gtest.h>

namespace {

class KnockedOutList : public producttest::TradeDb
{
protected:
    // Zero for both undoes what the test set; otherwise later tests in the process would run on
    // its date and hour.
    void TearDown() override
    {
        MoveClockTo(0, 0);
        SetToday(0);
        producttest::TradeDb::TearDown();
    }
};

// The trade list reads the daily quotes: a snowball whose observation of 20240305
// closed at 104 (knock-out 103) says it is knocked out and waits for its termination
// from that close on (the evening of that day, and the days after), and says nothing
// while that close is not in or the stored one did not reach the level.
TEST_P(KnockedOutList, AStoredCloseAtTheKnockOutMarksTheTrade)
{
    const char* legs[][2] = {{"交易", "买"},          {"名义本金", "1000000"}, {"期初价格", "100"},
                             {"起始日", "20240102"},  {"到期日", "20240702"},  {"结构", "雪球"},
                             {"标的物", "600000.SH"}, {"敲出障碍价", "103"},   {"敲入障碍价", "75"},
                             {"敲出票息", "0.15"},    {"已经敲入", "否"},
                             {"敲出观察日", "20240305_20240502_20240603_20240702"}};
    // One row is inserted per term of the trade. Of its four observation dates only 20240305 is
    // reached by the cases below.
    for (const auto& leg : legs)
        ASSERT_TRUE(db->Exec(QStringLiteral("insert into option_structure_tier values ('S1', '%1', '%2')")
                                 .arg(QString::fromUtf8(leg[0]), QString::fromUtf8(leg[1]))));
    ASSERT_TRUE(db->Exec(QStringLiteral(
        "insert into transaction_info values ('S1','8','CP01','10005','','买','-','0','20240102','20240102',"
        "'20240702','20240702','OPTION',1,'600000.SH','EQ','IN','','SSE','','10000','1000000.00','0.0000',"
        "'0.0000','0','0','0')")));
    // The quote is stored under the code that GetSecuCode returns for the instrument, not under
    // the trade's 600000.SH.
    const QString code = QString::fromLatin1(GetSecuCode(180000000000600000LL));

    struct
    {
        const char* name;
        double close;  // stored for 20240305; 0: none stored
        int today;
        int hour;
        const char* structure;
    } cases[] = {{"the morning of the observation", 104, 20240305, 10, "雪球"},
                 {"the evening of the observation", 104, 20240305, 16, "雪球（已敲出，待终止）"},
                 {"the next morning", 104, 20240306, 10, "雪球（已敲出，待终止）"},
                 {"a week on", 104, 20240312, 10, "雪球（已敲出，待终止）"},
                 {"below the level", 102.5, 20240306, 10, "雪球"},
                 {"no close stored", 0, 20240306, 10, "雪球"}};
    for (const auto& c : cases) {
        // The table is emptied first, so a close left by the previous case cannot mark the trade.
        ASSERT_TRUE(db->Exec(QStringLiteral("delete from daily_quote")));
        if (c.close > 0) {
            ASSERT_TRUE(db->Exec(QStringLiteral("insert into daily_quote (Date, SecuCode, Close) values "
                                                "('20240305', '%1', %2)")
                                     .arg(code)
                                     .arg(c.close)));
        }
        SetToday(c.today);
        // The clock takes milliseconds since midnight: hour 16 is 16 x 3,600,000 = 57,600,000. At
        // hour 10 of the observation day the stored 104 must not count yet.
        MoveClockTo(c.today, c.hour * 3600000);
        // This start value tells a trade that is missing from the list apart from one listed
        // without the mark.
        QString shown = QStringLiteral("<not listed>");
        for (const TradeListRow& row : QueryTradeList(QString(), QString(), QString()))
            if (row.cells[6] == QLatin1String("S1"))
                shown = row.cells[14];
        EXPECT_EQ(shown, QString::fromUtf8(c.structure)) << c.name;
    }
}

// The parameterized test runs once per backend listed here, so both must give the same text.
INSTANTIATE_TEST_SUITE_P(Backends, KnockedOutList,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         producttest::BackendName);

} // namespace
