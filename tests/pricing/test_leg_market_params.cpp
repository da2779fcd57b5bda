#include "LegTestSupport.h"

#include "pricing/params/OptionStructure.h"
#include "stores/MarketCurves.h"

#include <gtest/gtest.h>

namespace {

// The curve look-ups fill a real product leg through its own GetParam/SetParam.
TEST(LegMarketParams, FillMarketParamsOnAnOptionStructure)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_TRUE(db.Exec("insert into dividend_rate values ('000300', 'Wind', '20210615', '1M', 0.02)"));
    ASSERT_TRUE(db.Exec("insert into dividend_rate values ('000300', 'Wind', '20210615', '1Y', 0.03)"));
    InstallGetUserConfig({});

    OptionStructure leg;
    leg.SetParam("分红率", "-");
    leg.SetParam("波动率", "0.3");
    FillMarketParams(leg, "Wind", "000300", 20210615, 137);
    EXPECT_EQ(leg.GetParam("分红率"), "0.025");
    EXPECT_EQ(leg.GetParam("波动率"), "0.3");
    // Absent reads "-", so it is filled; no curve and no setting give "nan".
    EXPECT_EQ(leg.GetParam("无风险利率"), "nan");
}

} // namespace
