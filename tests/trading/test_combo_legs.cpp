/*
 * Checks how a combination of legs is valued and how its orders are read from and written to
 * files. The valuation tests put reference prices into a TickStore, have ComboLegMap::Reset take
 * its base value from them, then pass ticks straight to the map and compare the new value and
 * ratio. The file tests load fixtures or freshly exported lines and check sides, book levels and
 * the handling of unknown codes. Reset has to follow the store updates, because it reads the store
 * at that moment.
 */
#include "FreshStart.h"
#include "TradingTestSupport.h"

#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"
#include "trading/combo/ComboLegs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace TradingTest;

namespace {

QString Fixture(const char* name)
{
    return QString::fromUtf8(VELK_TRADING_DATA) + "/" + name;
}

// Makes its own store the global TickStore for one test. TearDown clears the global pointer before
// the member store is destroyed, so the pointer is not left dangling between tests.
class ComboTicks : public ::testing::Test
{
protected:
    void SetUp() override { TickStore::SetInstance(&store); }
    void TearDown() override { TickStore::SetInstance(nullptr); }

    // Fills in just the two reference prices. The expected base values below therefore come from
    // these and not from a traded or quoted price.
    void Reference(INSTRUMENT id, double pre)
    {
        Tick tick;
        tick.Instrument = id;
        tick.PreClose = pre;
        tick.PreSettle = pre;
        store.Update(tick);
    }

    Securities securities;
    TickStore store;
};

Tick Quote(INSTRUMENT id, double last, double ask1, double bid1)
{
    Tick tick;
    tick.Instrument = id;
    tick.Last = last;
    tick.AskPrice[0] = ask1;
    tick.BidPrice[0] = bid1;
    return tick;
}

} // namespace

TEST_F(ComboTicks, ValueFollowsTicksAtEachLegsLevel)
{
    Reference(kStock, 10.0);
    Reference(kShOption, 0.2);  // multiplier 10000
    ComboLegMap map;
    map.Reset(5, {{kStock, 1000, BL_Last}, {kStock, -200, BL_Bid1}, {kShOption, 3, BL_Ask1}});
    EXPECT_EQ(map.Code, 5);
    EXPECT_EQ(map.LegCount, 3);
    // Quantities are summed with their signs: 1000 - 200 + 3 = 803.
    EXPECT_EQ(map.TotalQuantity, 803);
    // 10000 - 2000 + 6000 = 14000. A leg with negative quantity lowers the value, and the option
    // price is scaled by its multiplier.
    EXPECT_DOUBLE_EQ(map.BaseValue, 1000 * 10.0 - 200 * 10.0 + 3 * 0.2 * 10000);
    EXPECT_DOUBLE_EQ(map.MarketValue, map.BaseValue);
    EXPECT_EQ(map.ChangeRatio, 0.0);

    // One tick reprices both legs of the stock, each at its own level.
    map.OnTick(Quote(kStock, 11.0, 11.1, 10.9));
    // 11000 - 2180 + 6000 = 14820, so the ratio is 820 / 14000, about 0.0586. The option had no
    // tick and stays at its reference price.
    const double value = 1000 * 11.0 - 200 * 10.9 + 3 * 0.2 * 10000;
    EXPECT_NEAR(map.MarketValue, value, 1e-9);
    EXPECT_NEAR(map.ChangeRatio, (value - map.BaseValue) / map.BaseValue, 1e-12);

    // A tick of another instrument changes nothing but is still a ratio update.
    map.OnTick(Quote(kEtf, 3.0, 3.0, 3.0));
    EXPECT_NEAR(map.MarketValue, value, 1e-9);

    // NaN at a leg's level poisons the value until the next reset.
    map.OnTick(Quote(kShOption, 0.3, NAN, 0.29));
    // The last price of 0.3 is valid, but this leg is valued at ask 1, which is NaN.
    EXPECT_TRUE(std::isnan(map.MarketValue));
    map.OnTick(Quote(kShOption, 0.3, 0.31, 0.29));
    EXPECT_TRUE(std::isnan(map.MarketValue));
    // The leg is valued at the stored reference price, 100 * 10.0 = 1000, and not at the 11.0
    // quoted earlier, which went to the map alone.
    map.Reset(5, {{kStock, 100, BL_Last}});
    EXPECT_DOUBLE_EQ(map.MarketValue, 1000.0);
}

TEST_F(ComboTicks, MissingAndUnfilledReferencePrices)
{
    ComboLegMap map;
    map.Reset(1, {{kEtf, 100, BL_Last}});  // no tick stored: counts 0
    EXPECT_EQ(map.BaseValue, 0.0);
    map.OnTick(Quote(kEtf, 3.0, 3.01, 2.99));
    EXPECT_DOUBLE_EQ(map.MarketValue, 300.0);
    // The base value is still 0, so a change of 300 has nothing finite to be divided by.
    EXPECT_FALSE(std::isfinite(map.ChangeRatio));

    store.Init({kSzStock});  // never filled: NaN reference price
    map.Reset(2, {{kSzStock, 100, BL_Last}, {kEtf, 100, BL_Last}});
    // One NaN leg makes the whole sum NaN, even though the other leg has no tick and would count
    // 0.
    EXPECT_TRUE(std::isnan(map.BaseValue));
    EXPECT_TRUE(std::isnan(map.MarketValue));
}

TEST(BasketFiles, BasketFileGivesRowsWithTypedPricesAndLevels)
{
    Securities securities;
    std::vector<Order> orders;
    ASSERT_TRUE(ComboFiles::LoadBasketOrders(Fixture("basket.csv"), orders));
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0].Instrument, kEtf);
    EXPECT_EQ(orders[0].Quantity, 20000);
    EXPECT_DOUBLE_EQ(orders[0].Price, 3.1);
    EXPECT_EQ(orders[0].Direction, Side_Sell);
    EXPECT_EQ(orders[0].BookLevel, BL_Bid1);
    EXPECT_EQ(orders[0].Offset, OF_Open);
    EXPECT_EQ(orders[1].Instrument, kStock);
    // NaN compares unequal to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(orders[1].Price));
    EXPECT_EQ(orders[1].Direction, Side_Buy);
    EXPECT_EQ(orders[1].BookLevel, BL_Ask1);
    // An unresolved code keeps its row with instrument 0, whereas the volume loader below drops
    // the row and reports the code.
    EXPECT_EQ(orders[2].Instrument, 0);  // shows as INV_SECU
    EXPECT_STREQ(GetSecuCodeText(orders[2].Instrument), "INV_SECU");
}

TEST(BasketFiles, UnreadableFileLeavesOrdersAndLogs)
{
    const int mark = TestLog::Mark();
    // Two default orders stand in for earlier content, so the size check shows that a failed load
    // does not clear the vector.
    std::vector<Order> orders(2);
    QList<QByteArray> unknown;
    EXPECT_FALSE(ComboFiles::LoadBasketOrders(Fixture("no_such_basket.csv"), orders));
    EXPECT_FALSE(ComboFiles::LoadSecuVolumeOrders(Fixture("no_such_basket.csv"), orders, unknown));
    EXPECT_EQ(orders.size(), 2u);
    EXPECT_TRUE(Logged(mark, "no_such_basket.csv) error: 0!= 40"));
    EXPECT_TRUE(Logged(mark, "no_such_basket.csv) error: 0!= 20"));
}

TEST(BasketFiles, SecuVolumeFileSidesLevelsAndUnknownCodes)
{
    Securities securities;
    std::vector<Order> orders;
    QList<QByteArray> unknown;
    ASSERT_TRUE(ComboFiles::LoadSecuVolumeOrders(Fixture("secu_volume.csv"), orders, unknown));
    // The unknown code is handed back here and adds no order, leaving three.
    ASSERT_EQ(unknown, QList<QByteArray>{"XX9"});
    ASSERT_EQ(orders.size(), 3u);
    // Volume 0 is a sell of 0 at bid 1.
    EXPECT_EQ(orders[0].Instrument, kEtf);
    EXPECT_EQ(orders[0].Direction, Side_Sell);
    EXPECT_EQ(orders[0].Quantity, 0);
    EXPECT_EQ(orders[0].BookLevel, BL_Bid1);
    EXPECT_EQ(orders[0].Offset, OF_None);
    // The quantity stays positive, and Direction carries the side.
    EXPECT_EQ(orders[1].Quantity, 300);
    EXPECT_EQ(orders[1].Direction, Side_Sell);
    EXPECT_EQ(orders[2].Instrument, kShOption);
    EXPECT_EQ(orders[2].Direction, Side_Buy);
    EXPECT_EQ(orders[2].BookLevel, BL_Ask1);
    EXPECT_EQ(orders[2].Offset, OF_Open);
    EXPECT_TRUE(std::isnan(orders[2].Price));
}

TEST(BasketFiles, ExportedLinesLoadBack)
{
    Securities securities;
    // Thousands separators are removed, since a comma also separates the fields, and the true flag
    // writes the volume as negative.
    EXPECT_EQ(ComboFiles::SecuVolumeLine("600,000", "1,300", true), QByteArray("600000,-1300\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath("legs.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(ComboFiles::SecuVolumeLine("600000", "300", true));
    file.write(ComboFiles::SecuVolumeLine("510050", "20,000", false));
    // Closing flushes the buffered lines, so the loader below finds them on disk.
    file.close();
    std::vector<Order> orders;
    QList<QByteArray> unknown;
    ASSERT_TRUE(ComboFiles::LoadSecuVolumeOrders(path, orders, unknown));
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].Instrument, kStock);
    EXPECT_EQ(orders[0].Quantity, 300);
    EXPECT_EQ(orders[0].Direction, Side_Sell);
    EXPECT_EQ(orders[0].BookLevel, BL_Bid1);
    EXPECT_EQ(orders[1].Quantity, 20000);
    EXPECT_EQ(orders[1].Direction, Side_Buy);
    EXPECT_TRUE(unknown.isEmpty());
}
