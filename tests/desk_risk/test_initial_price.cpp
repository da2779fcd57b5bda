#include "BookTestSupport.h"
#include "DeskFixture.h"
#include "LegTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/TradeInitialPrice.h"
#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"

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

    legtest::WeekdayCalendar calendar;
    DeskTest::Desk desk;
};

#define PRICE_DB_SETUP(db)                                                               \
    VELK_NEED_BACKEND(GetParam());                                                       \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("otc_trades.sql")});             \
    ASSERT_TRUE(db.ok()) << db.error().toStdString();                                    \
    legtest::LoadedDictionary dictionary;                                                \
    ASSERT_TRUE(Exec("insert into option_structure (TradeID, UndrlygAssetInitialPrice) values ('T1', 10)"));     \
    for (const char* row : {"('T1', '波动率', '0.2')", "('T1', '无风险利率', '0.03')", "('T1', '分红率', '0')",  \
                            "('T1', '价格模式', '数值')"})                                                      \
        ASSERT_TRUE(Exec(QStringLiteral("insert into option_structure_tier values ") + QString::fromUtf8(row)))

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
    EXPECT_DOUBLE_EQ(trade->quantity, 850000 / price);
    EXPECT_EQ(get_param(trade->values, ParamId::Spot), price);
    // The price a barrier's rebate is a share of moves with it.
    EXPECT_EQ(get_param(trade->values, ParamId::InitialPrice), price);

    ParamValues values = trade->values;
    PricingResult unit;
    ASSERT_EQ(price_product(values, trade->series, unit, -1, -1, false), PricingOk);
    ASSERT_GT(unit.price, 0);
    const double quantity = 850000 / price;

    // The quantity exact, in its shortest form.
    EXPECT_EQ(Value("select UndrlygAssetQty from transaction_info where TradeID = 'T1'").toString().toDouble(),
              quantity);
    EXPECT_EQ(Value("select UndrlygAssetInitialPrice from option_structure where TradeID = 'T1'").toDouble(), price);
    EXPECT_EQ(Value("select InitialValue from option_structure where TradeID = 'T1'").toDouble(), quantity * unit.price);
    EXPECT_EQ(Value("select OptionValuePerShare from option_structure where TradeID = 'T1'").toDouble(), unit.price);
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T1' and ParamName = '期初价格'")
                  .toString(),
              "10.123456789");
}

TEST_P(InitialPrice, TradesNotHeldOrNotPricedStoreNothing)
{
    PRICE_DB_SETUP(db);
    HedgeManager_OTC manager("src", 0);
    EXPECT_FALSE(manager.ModifyInitialPrice("T2", 12.5));  // a client trade: the other manager's
    EXPECT_FALSE(manager.ModifyInitialPrice("T1", 0));
    EXPECT_FALSE(manager.ModifyInitialPrice("T1", std::nan("")));

    // A trade whose structure is unknown cannot be priced: the memory keeps
    // the price, the database does not see it.
    Trade_OTC odd = booktest::VanillaCall("Q1", 7, calendar.After(kToday, 20), 20 / 252.0,
                                          TradingTest::kStock);
    odd.values[ParamId::Structure] = 999;
    ASSERT_TRUE(Exec("insert into option_structure_tier values ('Q1', '期初价格', '10')"));
    ASSERT_EQ(manager.AddTrade(odd), 0);
    EXPECT_FALSE(manager.ModifyInitialPrice("Q1", 12.5));
    EXPECT_DOUBLE_EQ(manager.FindTrade("Q1")->initialPrice, 12.5);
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
    // No transaction_info row: the other two statements still run.
    EXPECT_TRUE(UpdateTradeInitialPrice("T'9", 1000.4, 0.1, 100.04, 0.1));
    EXPECT_EQ(Value("select ParamValue from option_structure_tier where TradeID = 'T''9'").toString(), "0.1");
    EXPECT_EQ(Value("select UndrlygAssetInitialPrice from option_structure where TradeID = 'T''9'").toDouble(), 0.1);
    EXPECT_EQ(Value("select InitialValue from option_structure where TradeID = 'T''9'").toDouble(), 100.04);
    EXPECT_EQ(Value("select count(*) from option_structure").toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, InitialPrice,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
