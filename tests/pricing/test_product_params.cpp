/*
 * Checks parameter storage for pricing: scalar values and series keyed by ParamId, the static
 * definition tables, and the trade record that carries one container of each sort. A scalar read
 * reports absence by returning NaN, while a series read reports it by returning false and leaving
 * the output untouched.
 */
#include "pricing/params/ProductParams.h"
#include "pricing/params/TradeOTC.h"
#include "foundation/LocalCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(ProductParams, MissingAndNaNReadAlike)
{
    ParamValues v;
    EXPECT_TRUE(std::isnan(get_param(v, ParamId::Spot)));
    ASSERT_TRUE(set_param(v, ParamId::Spot, kNaN));
    EXPECT_TRUE(std::isnan(get_param(v, ParamId::Spot)));
    // Writing 100 and then 105 under one id must replace the entry: the read gives 105 and the map
    // still holds one element.
    ASSERT_TRUE(set_param(v, ParamId::Spot, 100));
    ASSERT_TRUE(set_param(v, ParamId::Spot, 105));
    EXPECT_EQ(get_param(v, ParamId::Spot), 105);
    EXPECT_EQ(v.size(), 1u);
}

TEST(ProductParams, SeriesPresentOnlyWhenNonEmpty)
{
    ParamSeries s;
    // The 7 is a marker: a failed read that cleared or resized the output would lose it.
    std::vector<double> out{7};
    EXPECT_FALSE(get_param_series(s, ParamId::KnockOutLevel, out));
    s[ParamId::KnockOutLevel] = {};
    EXPECT_FALSE(get_param_series(s, ParamId::KnockOutLevel, out));
    EXPECT_EQ(out, std::vector<double>{7}); // left as it was
    EXPECT_TRUE(std::isnan(get_param_series_first(s, ParamId::KnockOutLevel)));

    s[ParamId::KnockOutLevel] = {103, 102, 101};
    ASSERT_TRUE(get_param_series(s, ParamId::KnockOutLevel, out));
    EXPECT_EQ(out, (std::vector<double>{103, 102, 101}));
    EXPECT_EQ(get_param_series_first(s, ParamId::KnockOutLevel), 103);

    // Reading a series into itself keeps it.
    ASSERT_TRUE(get_param_series(s, ParamId::KnockOutLevel, s[ParamId::KnockOutLevel]));
    EXPECT_EQ(s[ParamId::KnockOutLevel].size(), 3u);
}

TEST(ParamDefTables, DistinctIdsAndFirstNameWins)
{
    std::set<int> ids;
    for (const ParamDef& d : kMainParamDefs)
        ids.insert(d.id);
    for (const ParamDef& d : kLegParamDefs)
        ids.insert(d.id);
    // The set drops repeats, so 81 counts distinct ids over both tables together; a definition
    // with a new id changes this number.
    EXPECT_EQ(ids.size(), 81u);

    EXPECT_EQ(FromLocal8(kMainParamDefs[0].name), QStringLiteral("交易"));
    EXPECT_EQ(FromLocal8(kMainParamDefs[3].name), QStringLiteral("无风险利率"));
    // An id is not the row position: row 3 carries id 4.
    EXPECT_EQ(kMainParamDefs[3].id, 4);
    EXPECT_EQ(FromLocal8(kMainParamDefs[65].name), QStringLiteral("锁定观察次数"));
    EXPECT_EQ(FromLocal8(kLegParamDefs[0].name), QStringLiteral("名义本金"));
    EXPECT_EQ(FromLocal8(kLegParamDefs[15].name), QStringLiteral("定价编号"));
    EXPECT_EQ(kLegParamDefs[15].id, 0);
}

TEST(TradeOTC, DefaultsAndIndependentCopies)
{
    Trade_OTC t;
    EXPECT_EQ(t.direction, -1);
    EXPECT_EQ(t.book, -1);
    EXPECT_EQ(t.code, -1);
    EXPECT_EQ(t.underlying, -1);
    EXPECT_TRUE(t.tradeNo.empty());
    EXPECT_TRUE(t.values.empty());

    t.tradeNo = "P202401020001";
    set_param(t.values, ParamId::Spot, 100);
    t.series[ParamId::KnockOutLevel] = {103};
    // The copy is altered in its scalar, series and string members, so one shared between the two
    // objects would show up in t.
    Trade_OTC copy(t);
    set_param(copy.values, ParamId::Spot, 90);
    copy.series[ParamId::KnockOutLevel].push_back(101);
    copy.tradeNo += "X";
    EXPECT_EQ(get_param(t.values, ParamId::Spot), 100);
    EXPECT_EQ(t.series[ParamId::KnockOutLevel].size(), 1u);
    EXPECT_EQ(t.tradeNo, "P202401020001");
}
