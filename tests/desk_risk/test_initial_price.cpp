#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/TradeInitialPrice.h"
#include "pricing/params/TradeTerms.h"
#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/params/TradeQuantity.h"
#include "support/SessionFaults.h"

#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const int kToday = 20240306;

// The desk's own trade T1 of data/otc_trades.sql (book 7, a vanilla call on
// 1,000,000 less 150,000 terminated) with its structure row.
class InitialPrice : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
    }
    void TearDown() override { SetToday(0); }

    static QVariant Value(const QString& sql)
    {
        QSqlQuery query(GetDatabase()->Connection());
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
    static bool Exec(const QString& sql)
    {
        QSqlQuery query(GetDatabase()->Connection());
        return query.exec(sql);
    }
    // T1's close-outs as 10,000 and 5,000 units at 10 (100,000 and 50,000).
    static void KeepTwoCloseOutsOfUnits()
    {
        ASSERT_TRUE(Exec("delete from termination_info where SettlementID = 'TS3'"));
        ASSERT_TRUE(Exec("update termination_info set TerminationQty = '10000' where SettlementID = 'TS1'"));
        ASSERT_TRUE(Exec("update termination_info set TerminationQty = '5000' where SettlementID = 'TS2'"));
    }

    legtest::WeekdayCalendar calendar;
    DeskTest::Desk desk;
};

#define PRICE_DB_SETUP(db)                                                               \
    VELK_NEED_BACKEND(GetParam());                                                       \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("otc_trades.sql")});             \
    ASSERT_TRUE(db.ok()) << db.error().toStdString();                                    \
    legtest::LoadedDictionary dictionary;                                                \
    ASSERT_TRUE(Exec("insert into option_structure (TradeID, UndrlygAssetInitialPrice, InitialValue, "             \
                     "OptionValuePerShare) values ('T1', 10, 50000, 0.5)"));                                     \
    ASSERT_TRUE(Exec("update transaction_info set UndrlygAssetQty = '100000' where TradeID = 'T1'"));           \
    for (const char* row : {"('T1', '波动率', '0.2')", "('T1', '无风险利率', '0.03')", "('T1', '分红率', '0')",  \
                            "('T1', '价格模式', '数值')"})                                                      \
        ASSERT_TRUE(Exec(QStringLiteral("insert into option_structure_tier values ") + QString::fromUtf8(row)))

// T1 is booked on 1,000,000 (100,000 units at 10) with a premium of 50,000;
// 220,000 of it is closed out (150,000 in force today), no quantities stored
// with the close-outs. A new price keeps the premium (it once wrote the
// model's value of what was left in its place), per unit of the booked
// notional at the price: 50,000 / (1,000,000 / price); the booked quantity is
// the close-outs' (none) and what they left over the price, 780,000 / price
// (it stored 1,000,000 / price).
TEST_P(InitialPrice, NewPriceOfAHeldTradeIsSetAndStoredExactly)
{
    PRICE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0);
    TradeEval_OTC* trade = manager.FindTrade("T1");
    ASSERT_NE(trade, nullptr);
    ASSERT_DOUBLE_EQ(trade->notional, 850000);

    // More digits than six: the stored figures read back as the same doubles.
    const double price = 10.123456789;
    ASSERT_TRUE(manager.ModifyInitialPrice("T1", price));
    EXPECT_DOUBLE_EQ(trade->initialPrice, price);
    // In memory the trade is what is left of it, as it is valued.
    EXPECT_DOUBLE_EQ(trade->quantity, 850000 / price);
    EXPECT_EQ(get_param(trade->values, ParamId::Spot), price);
    // The price a barrier's rebate is a share of moves with it.
    EXPECT_EQ(get_param(trade->values, ParamId::InitialPrice), price);

    const double quantity = 1000000 / price;
    // The quantity exact, in its shortest form.
    EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = 'T1'").toString().toDouble(),
              780000 / price);
    EXPECT_EQ(Value("select UndrlygAssetInitialPrice from option_structure where TradeID = 'T1'").toDouble(), price);
    EXPECT_EQ(Value("select InitialValue from option_structure where TradeID = 'T1'").toDouble(), 50000.0);
    EXPECT_EQ(Value("select OptionValuePerShare from option_structure where TradeID = 'T1'").toDouble(),
              50000 / quantity);
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T1' and ParamName = '期初价格'")
                  .toString(),
              "10.123456789");
}

// "建仓完毕" at the booked 10 on a trade of 100,000 units with 15,000 closed
// out (10,000 and 5,000, the later close-out dropped): 85,000 are left to
// close, by the quantity count and by a close-out of the whole 850,000 left
// (850,000 / 10); the premium stays. It once left 70,000 (85,000 stored, the
// close-outs taken off again). A premium typed with a price of 12.5 replaces
// the booked one: 60,000 / (1,000,000 / 12.5) = 0.75 a unit; 850,000 / 12.5 =
// 68,000 are left, 15,000 + 68,000 booked (it stored 80,000: 65,000 left).
TEST_P(InitialPrice, ANewPriceLeavesWhatIsLeftToCloseAndTheBookedPremium)
{
    PRICE_DB_SETUP(db);
    ASSERT_NO_FATAL_FAILURE(KeepTwoCloseOutsOfUnits());
    ASSERT_TRUE(Exec("insert into option_structure_tier values ('T1', '权利金', '50000')"));
    HedgeManager_OTC manager("src", 0);
    ASSERT_NE(manager.FindTrade("T1"), nullptr);
    ASSERT_EQ(GetRemainingQuantity("T1"), "85000");

    ASSERT_TRUE(manager.ModifyInitialPrice("T1", 10));
    EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = 'T1'").toString(), "100000");
    EXPECT_EQ(GetRemainingQuantity("T1"), "85000");
    EXPECT_EQ(OutstandingQuantity("T1", 100000), 85000.0);
    EXPECT_EQ(TradeQuantity(OutstandingNotional("T1", 1000000), 10, manager.FindTrade("T1")->underlying), 85000.0);
    EXPECT_EQ(Value("select InitialValue from option_structure where TradeID = 'T1'").toDouble(), 50000.0);
    EXPECT_EQ(Value("select OptionValuePerShare from option_structure where TradeID = 'T1'").toDouble(), 0.5);
    EXPECT_EQ(BookedPremium("T1"), 50000.0);

    ASSERT_TRUE(manager.ModifyInitialPrice("T1", 12.5, 60000));
    EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = 'T1'").toString(), "83000");
    EXPECT_EQ(GetRemainingQuantity("T1"), "68000");
    EXPECT_EQ(manager.FindTrade("T1")->quantity, 68000.0);
    EXPECT_EQ(Value("select InitialValue from option_structure where TradeID = 'T1'").toDouble(), 60000.0);
    EXPECT_EQ(Value("select OptionValuePerShare from option_structure where TradeID = 'T1'").toDouble(), 0.75);
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T1' and ParamName = '权利金'")
                  .toString(),
              "60000");
}

// 组合定价's 保存 of 名义本金 1,200,000 at 10 while 105 holds T1 as it took it
// up (1,000,000 less 150,000 closed: 850,000), then 调整参数 to 12.5: the rows
// leave 1,050,000 / 12.5 = 84,000 to close (15,000 + 84,000 = 99,000 booked),
// and 105 holds the same 84,000 on 1,050,000. It held 850,000 / 12.5 = 68,000.
TEST_P(InitialPrice, ANewPriceAfterANewNotionalHoldsWhatTheRowsHold)
{
    PRICE_DB_SETUP(db);
    ASSERT_NO_FATAL_FAILURE(KeepTwoCloseOutsOfUnits());
    HedgeManager_OTC manager("src", 0);
    TradeEval_OTC* trade = manager.FindTrade("T1");
    ASSERT_NE(trade, nullptr);
    ASSERT_DOUBLE_EQ(trade->notional, 850000);

    TradeTerms saved;
    saved.notional = 1200000;
    saved.initialPrice = 10;
    ASSERT_TRUE(StoreTradeTerms("T1", saved));
    EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = 'T1'").toString(), "120000");

    ASSERT_TRUE(manager.ModifyInitialPrice("T1", 12.5));
    EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = 'T1'").toString(), "99000");
    EXPECT_EQ(GetRemainingQuantity("T1"), "84000");
    EXPECT_EQ(trade->quantity, 84000.0);
    EXPECT_EQ(trade->notional, 1050000.0);
}

// A typed premium in a 百分比 leg's units: 60,000 of the notional 1,000,000
// is 6 (%), as the leg reads its 权利金 (it was stored as the amount 60000,
// read back as 600,000,000).
TEST_P(InitialPrice, ATypedPremiumOfAPercentLegIsStoredAsAPercent)
{
    PRICE_DB_SETUP(db);
    ASSERT_TRUE(Exec("delete from option_structure_tier where TradeID = 'T1' and ParamName in ('价格模式', '权利金')"));
    ASSERT_TRUE(Exec("insert into option_structure_tier values ('T1', '价格模式', '百分比')"));
    ASSERT_TRUE(Exec("insert into option_structure_tier values ('T1', '权利金', '5')"));
    ASSERT_TRUE(StoreNewInitialPrice("T1", 12.5, 0, 60000));
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T1' and ParamName = '权利金'")
                  .toString(),
              "6");
    EXPECT_EQ(Value("select InitialValue from option_structure where TradeID = 'T1'").toDouble(), 60000.0);
}

// A leg without a 行权价 row (a snowball's strike has a name of its own)
// keeps the ExercisePrice it was booked with under a new initial price.
TEST_P(InitialPrice, ALegWithoutAStrikeRowKeepsItsStoredStrike)
{
    PRICE_DB_SETUP(db);
    ASSERT_TRUE(Exec("delete from option_structure_tier where TradeID = 'T1' and ParamName = '行权价'"));
    ASSERT_TRUE(Exec("update option_structure set ExercisePrice = 7 where TradeID = 'T1'"));
    ASSERT_TRUE(StoreNewInitialPrice("T1", 12.5, 0));
    const QVariant strike = Value("select ExercisePrice from option_structure where TradeID = 'T1'");
    EXPECT_FALSE(strike.isNull());
    EXPECT_EQ(strike.toDouble(), 7.0);
}

// The price, quantity and premium go together or not at all. The close-outs
// took 10,000, 5,000 and 7,000 units at 10: at 10 the booked quantity stays
// 22,000 + 780,000 / 10 = 100,000.
TEST_P(InitialPrice, ANewPriceFailingAtAnyStatementChangesNothing)
{
    PRICE_DB_SETUP(db);
    ASSERT_TRUE(Exec("update termination_info set TerminationQty = '10000' where SettlementID = 'TS1'"));
    ASSERT_TRUE(Exec("update termination_info set TerminationQty = '5000' where SettlementID = 'TS2'"));
    ASSERT_TRUE(Exec("update termination_info set TerminationQty = '7000' where SettlementID = 'TS3'"));
    HedgeManager_OTC manager("src", 0);
    const auto stored = [] {
        return Value("select UndrlygAssetQty from transaction_info where TradeID = 'T1'").toString() + "|" +
               Value("select InitialValue from option_structure where TradeID = 'T1'").toString() + "|" +
               Value("select UndrlygAssetInitialPrice from option_structure where TradeID = 'T1'").toString() + "|" +
               Value("select ParamValue from option_structure_tier where TradeID = 'T1' and ParamName = '期初价格'")
                   .toString();
    };
    const QString before = stored();
    int statements = 0;
    {
        TestDb::FailingStatement counter;
        ASSERT_TRUE(StoreNewInitialPrice("T1", 12.5, 0));
        statements = counter.Count();
    }
    ASSERT_GT(statements, 3);
    const QString after = stored();
    ASSERT_NE(after, before);
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(StoreNewInitialPrice("T1", 10, 0));
        ASSERT_EQ(stored(), before);
        {
            TestDb::FailingStatement fault(n);
            EXPECT_FALSE(StoreNewInitialPrice("T1", 12.5, 0));
        }
        EXPECT_EQ(stored(), before);
    }
    EXPECT_TRUE(StoreNewInitialPrice("T1", 12.5, 0));
    EXPECT_EQ(stored(), after);
}

// A store that fails at any statement leaves what the desk holds as it was:
// it valued and hedged the new price and quantity while the rows kept the old.
TEST_P(InitialPrice, AFailedStoreLeavesTheHeldTradeAsItWas)
{
    PRICE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0);
    TradeEval_OTC* trade = manager.FindTrade("T1");
    ASSERT_NE(trade, nullptr);
    const double quantity = trade->quantity;
    ASSERT_DOUBLE_EQ(quantity, 85000);  // 850,000 left at 10
    int statements = 0;
    {
        TestDb::FailingStatement counter;
        ASSERT_TRUE(StoreNewInitialPrice("T1", 10, 0));
        statements = counter.Count();
    }
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(n);
        QString why;
        {
            TestDb::FailingStatement fault(n);
            EXPECT_FALSE(manager.ModifyInitialPrice("T1", 12.5, std::nan(""), &why));
        }
        EXPECT_EQ(why, QStringLiteral("未能写入数据库"));
        EXPECT_EQ(trade->initialPrice, 10.0);
        EXPECT_EQ(trade->quantity, quantity);
        EXPECT_EQ(get_param(trade->values, ParamId::InitialPrice), 10.0);
        EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T1' and ParamName = '期初价格'")
                      .toString(),
                  "10");
    }
    // Stored, it holds the new price: 850,000 / 12.5.
    ASSERT_TRUE(manager.ModifyInitialPrice("T1", 12.5));
    EXPECT_EQ(trade->initialPrice, 12.5);
    EXPECT_EQ(trade->quantity, 68000.0);
}

TEST_P(InitialPrice, TradesNotHeldOrNotPricedStoreNothing)
{
    PRICE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0);
    EXPECT_FALSE(manager.ModifyInitialPrice("T2", 12.5));  // a client trade: the other manager's
    EXPECT_FALSE(manager.ModifyInitialPrice("T1", 0));
    EXPECT_FALSE(manager.ModifyInitialPrice("T1", std::nan("")));

    // A trade whose structure is unknown cannot be priced: neither the
    // memory nor the database sees the price.
    Trade_OTC odd = booktest::VanillaCall("Q1", 7, calendar.After(kToday, 20), 20 / 252.0,
                                          TradingTest::kStock);
    odd.values[ParamId::Structure] = 999;
    ASSERT_TRUE(Exec("insert into option_structure_tier values ('Q1', '期初价格', '10')"));
    ASSERT_EQ(manager.AddTrade(odd), 0);
    const double heldPrice = manager.FindTrade("Q1")->initialPrice;
    QString why;
    EXPECT_FALSE(manager.ModifyInitialPrice("Q1", 12.5, std::nan(""), &why));
    EXPECT_EQ(why, QStringLiteral("无法按此期初价格定价"));
    EXPECT_DOUBLE_EQ(manager.FindTrade("Q1")->initialPrice, heldPrice);
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'Q1'").toString(), "10");
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T1' and ParamName = '期初价格'")
                  .toString(),
              "10");
}

TEST_P(InitialPrice, UpdateRunsEveryStatementAndQuotesTheNumber)
{
    PRICE_DB_SETUP(db);
    ASSERT_TRUE(Exec("insert into option_structure_tier values ('T''9', '期初价格', '1')"));
    ASSERT_TRUE(Exec("insert into option_structure (TradeID) values ('T''9')"));
    // No transaction_info row: the other statements still run.
    TradeTerms terms;
    terms.notional = 100.04;
    terms.initialPrice = 0.1;
    terms.premium = 100.04;
    EXPECT_TRUE(StoreTradeTerms("T'9", terms));
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T''9'").toString(), "0.1");
    EXPECT_EQ(Value("select UndrlygAssetInitialPrice from option_structure where TradeID = 'T''9'").toDouble(), 0.1);
    EXPECT_EQ(Value("select InitialValue from option_structure where TradeID = 'T''9'").toDouble(), 100.04);
    EXPECT_EQ(Value("select count(*) from option_structure").toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, InitialPrice,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
