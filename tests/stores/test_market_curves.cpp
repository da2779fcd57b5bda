#include "StoreTestSupport.h"

#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "stores/MarketCurves.h"
#include "stores/SecuInfoManager.h"
#include "stores/SysInfoLog.h"
#include "support/FailingReads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

using StoreTest::InstalledDb;
using TestDb::Backend;

namespace {

// Reference: straight lines through the fixture's points, worked by hand
// (tenors 3W = 15, 1M = 22, 3M = 66, 1Y = 252 trading days).
constexpr double kTolerance = 1e-12;

struct CurveCase
{
    const char* name;
    const char* source;
    const char* code;
    double term;
    double expected;
};

const CurveCase kDividendCases[] = {
    {"between_1M_and_1Y", "Wind", "000300", 137, 0.025},
    {"before_first_is_flat", "Wind", "000300", 10, 0.02},
    {"after_last_is_flat", "Wind", "000300", 500, 0.03},
    {"on_first_point", "Wind", "000300", 22, 0.02},
    {"plain_number_tenor", "Wind", "000905", 171, 0.02},
    {"single_point_short", "Wind", "510050", 1, 0.04},
    {"single_point_long", "Wind", "510050", 1000, 0.04},
    {"every_source_before_3W", "", "000300", 10, 0.05},
    {"every_source_3W_to_1M", "", "000300", 18.5, 0.035},
};

const CurveCase kRiskFreeCases[] = {
    {"between_1M_and_1Y", "Wind", "", 137, 0.0215},
    {"before_first_is_flat", "Wind", "", 5, 0.018},
    {"after_last_is_flat", "Wind", "", 300, 0.025},
};

struct SurfaceCase
{
    const char* name;
    const char* code;
    double strike;
    double term;
    double expected;
};

const SurfaceCase kSurfaceCases[] = {
    {"stored_term_and_strike", "000300", 100, 22, 0.2},
    {"stored_term_between_strikes", "000300", 95, 22, 0.225},
    {"stored_term_below_strikes", "000300", 80, 22, 0.25},
    {"stored_term_above_strikes", "000300", 120, 22, 0.22},
    {"between_terms", "000300", 100, 44, 0.215},
    {"between_terms_and_strikes", "000300", 105, 44, 0.2225},
    {"before_first_term", "000300", 100, 10, 0.2},
    {"after_last_term", "000300", 100, 100, 0.23},
    {"second_stored_term", "000300", 90, 66, 0.27},
    {"single_term_flat_in_term", "510050", 100, 200, 0.25},
    {"one_point_groups_flat_in_strike", "000905", 50, 44, 0.35},
};

constexpr int32_t kDate = 20210615;

SecuInfo Security(INSTRUMENT id, const char* code)
{
    SecuInfo security;
    security.Id = id;
    std::strcpy(security.Code, code);
    security.SecurityClass = SECU_STOCK;
    security.Market = MARKET_SSE;
    return security;
}

// Messages of the run's history holding the text.
int PostedMessages(const QString& text)
{
    int n = 0;
    SysInfoLog::ForEach([&](const SysInfo& info) { n += FromLocal8(info.Text).contains(text); });
    return n;
}

class MarketCurves : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<InstalledDb>(GetParam(), QStringList{"market_curves.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        // Missing curves are reported per instrument: give the codes theirs.
        securities.AddSecuInfo(Security(180000000000000300LL, "000300"));
        securities.AddSecuInfo(Security(180000000000000301LL, "000301"));
        securities.AddSecuInfo(Security(180000000000000302LL, "000302"));
        InstallSecuInfoManager(&securities);
        InstallGetUserConfig({});
    }

    void TearDown() override
    {
        InstallGetUserConfig({});
        InstallSecuInfoManager(nullptr);
    }

    std::unique_ptr<InstalledDb> db;
    SecuInfoManager securities;
};

TEST_P(MarketCurves, DividendRateByTerm)
{
    for (const CurveCase& c : kDividendCases) {
        const double found = GetDividendRate(c.source, c.code, kDate, c.term);
        EXPECT_NEAR(found, c.expected, kTolerance)
            << c.name << ": source '" << c.source << "' code " << c.code << " date " << kDate << " term "
            << c.term << " expected " << c.expected << " found " << found << " tolerance " << kTolerance;
    }
}

TEST_P(MarketCurves, RiskFreeRateReadsTheGcCurveOnly)
{
    for (const CurveCase& c : kRiskFreeCases) {
        const double found = GetRiskFreeRate(c.source, kDate, c.term);
        EXPECT_NEAR(found, c.expected, kTolerance)
            << c.name << ": source '" << c.source << "' date " << kDate << " term " << c.term << " expected "
            << c.expected << " found " << found << " tolerance " << kTolerance;
    }
}

TEST_P(MarketCurves, VolatilityByStrikeAndTerm)
{
    for (const SurfaceCase& c : kSurfaceCases) {
        const double found = GetVolatility("Wind", c.code, kDate, c.strike, c.term);
        EXPECT_NEAR(found, c.expected, kTolerance)
            << c.name << ": code " << c.code << " date " << kDate << " strike " << c.strike << " term " << c.term
            << " expected " << c.expected << " found " << found << " tolerance " << kTolerance;
    }
}

TEST_P(MarketCurves, LookUpsLogWhatTheyRead)
{
    StoreTest::LogCapture log;
    GetDividendRate("Wind", "000300", kDate, 30);
    GetRiskFreeRate("Wind", kDate, 30);
    GetVolatility("Wind", "000300", kDate, 100, 30);
    EXPECT_TRUE(log.Contains("dividend_rate:000300 2"));
    EXPECT_TRUE(log.Contains("risk_free_rate:2"));
    EXPECT_TRUE(log.Contains("表volatility_surface:000300 2 2"));
}

TEST_P(MarketCurves, MissingCurveIsPostedOnceAndLoggedEveryTime)
{
    StoreTest::LogCapture log;
    // 000301 has no dividend curve and 000302 no surface on that date.
    EXPECT_TRUE(std::isnan(GetDividendRate("Wind", "000301", kDate, 30)));
    EXPECT_TRUE(std::isnan(GetDividendRate("Wind", "000301", kDate, 60)));
    EXPECT_TRUE(std::isnan(GetVolatility("Wind", "000302", kDate, 100, 30)));
    EXPECT_TRUE(std::isnan(GetVolatility("Wind", "000302", kDate, 100, 30)));
    EXPECT_EQ(log.Count("Wind：分红率曲线中未找到数据:日期=20210615,标的=000301."), 2);
    EXPECT_EQ(log.Count("Wind：波动率曲面表中未找到数据:日期=20210615,标的=000302."), 2);
    // A missing parameter is the user's condition, told in the pricing window: a warning.
    EXPECT_EQ(log.Levels("中未找到数据"), "WWWW");
    // One system message per kind and instrument for the whole run.
    EXPECT_EQ(PostedMessages("未找到分红率:000301.SH Wind 20210615"), 1);
    EXPECT_EQ(PostedMessages("未找到波动率:000302.SH Wind 20210615"), 1);
    // The points of another date are never read.
    EXPECT_TRUE(std::isnan(GetVolatility("Wind", "000302", 20210614, 100, 30)));
}

TEST_P(MarketCurves, RiskFreeRateFallsBackToTheUserSetting)
{
    StoreTest::LogCapture log;
    QStringList asked;
    QString setting = "0.015";
    InstallGetUserConfig([&](const QString& key) {
        asked << key;
        return setting;
    });
    EXPECT_DOUBLE_EQ(GetRiskFreeRate("Nobody", kDate, 30), 0.015);
    EXPECT_EQ(asked, QStringList{"risk_free_rate"});
    EXPECT_EQ(log.Count("Nobody：利率曲线中未找到数据:日期=20210615."), 1);
    // Reported under the synthetic instrument 10000, once for the whole run.
    EXPECT_EQ(PostedMessages(QString("未找到无风险利率:%1 ").arg(FromLocal8(GetSecuCode(10000)))), 1);

    setting = "not a number";
    EXPECT_DOUBLE_EQ(GetRiskFreeRate("Nobody", kDate, 30), 0);

    setting.clear();
    EXPECT_TRUE(std::isnan(GetRiskFreeRate("Nobody", kDate, 30)));
    EXPECT_EQ(log.Count("user_config中未找到无风险利率数据!"), 1);

    // Without an installed reader the setting reads empty.
    InstallGetUserConfig({});
    EXPECT_TRUE(std::isnan(GetRiskFreeRate("Nobody", kDate, 30)));
    EXPECT_EQ(log.Count("user_config中未找到无风险利率数据!"), 2);
    EXPECT_EQ(log.Levels("中未找到"), "WWWWWW") << "the user's condition: warnings";
    // The table answers first when it has the curve.
    EXPECT_NEAR(GetRiskFreeRate("Wind", kDate, 137), 0.0215, kTolerance);
}

TEST_P(MarketCurves, QuotesInValuesStayValues)
{
    // A source and a code holding quotes select nothing rather than
    // changing the statement.
    EXPECT_TRUE(std::isnan(GetDividendRate("x' or '1'='1", "000300", kDate, 30)));
    EXPECT_TRUE(std::isnan(GetVolatility("Wind", "000300' or ''='", kDate, 100, 30)));
}

TEST_P(MarketCurves, FillMarketParamsFillsOnlyUnsetParameters)
{
    std::map<QString, QString> leg = {{"波动率", "-"}, {"分红率", "0.01"}, {"无风险利率", "-"}, {"标的", "000300"}};
    const auto get = [&](const QString& name) {
        const auto it = leg.find(name);
        return it == leg.end() ? QString("-") : it->second;
    };
    const auto set = [&](const QString& name, const QString& value) { leg[name] = value; };
    FillMarketParams(get, set, "Wind", "000300", kDate, 44);
    EXPECT_EQ(leg["波动率"], "0.215");
    EXPECT_EQ(leg["分红率"], "0.01");
    // 0.018 + 0.007 * 22 / 230 with every digit a double holds (it was cut to six).
    EXPECT_EQ(leg["无风险利率"], "0.0186695652173913");

    // Missing values are written as "nan"; a leg without the parameter gets it.
    std::map<QString, QString> other = {{"分红率", "-"}};
    FillMarketParams([&](const QString& name) { return other.count(name) ? other[name] : QString("-"); },
                     [&](const QString& name, const QString& value) { other[name] = value; }, "Wind", "000301",
                     kDate, 44);
    EXPECT_EQ(other["分红率"], "nan");
    EXPECT_EQ(other["波动率"], "nan");
    EXPECT_EQ(other["无风险利率"], "0.0186695652173913");
}

// A curve table that cannot be read is no missing curve: each look-up says
// it was not read and gives NaN, nothing is logged or posted as missing, the user's
// risk-free setting does not stand in for the unread curve (it read 0.015),
// and a leg keeps its "-" to be filled by a later read (not "nan").
TEST_P(MarketCurves, AFailedReadIsNoMissingCurve)
{
    InstallGetUserConfig([](const QString&) { return QString("0.015"); });
    // 000301 has no dividend curve: a missing one would be posted for it.
    const struct
    {
        const char* table;
        std::function<double(bool*)> lookUp;
    } cases[] = {
        {"from dividend_rate", [](bool* read) { return GetDividendRate("Wind", "000301", kDate, 30, read); }},
        {"from risk_free_rate", [](bool* read) { return GetRiskFreeRate("Nobody", kDate, 30, read); }},
        {"from volatility_surface",
         [](bool* read) { return GetVolatility("Wind", "000302", kDate, 100, 30, nullptr, read); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        bool read = true;
        {
            StoreTest::LogCapture log;
            TestDb::FailingReads away({QString::fromLatin1(c.table)});
            EXPECT_TRUE(std::isnan(c.lookUp(&read)));
            EXPECT_EQ(away.Failed(), 1);
            // A missing curve is logged (and posted) as 未找到; an unread one is not.
            EXPECT_EQ(log.Count("未找到"), 0);
            EXPECT_EQ(log.Levels("读取失败"), "E");
        }
        EXPECT_FALSE(read);
        read = false;
        c.lookUp(&read);
        EXPECT_TRUE(read);
    }
    EXPECT_DOUBLE_EQ(GetRiskFreeRate("Nobody", kDate, 30), 0.015) << "a missing curve still takes the setting";

    std::map<QString, QString> leg = {{"波动率", "-"}, {"分红率", "-"}, {"无风险利率", "-"}};
    {
        TestDb::FailingReads away({QStringLiteral("from volatility_surface"), QStringLiteral("from dividend_rate"),
                                   QStringLiteral("from risk_free_rate")});
        FillMarketParams([&](const QString& name) { return leg[name]; },
                         [&](const QString& name, const QString& value) { leg[name] = value; }, "Wind", "000300",
                         kDate, 44);
    }
    EXPECT_EQ(leg, (std::map<QString, QString>{{"波动率", "-"}, {"分红率", "-"}, {"无风险利率", "-"}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, MarketCurves, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

TEST(MarketCurvesNoDatabase, EveryLookUpIsMissing)
{
    InstallDatabase(nullptr);
    InstallGetUserConfig({});
    EXPECT_TRUE(std::isnan(GetDividendRate("Wind", "000300", kDate, 30)));
    EXPECT_TRUE(std::isnan(GetRiskFreeRate("Wind", kDate, 30)));
    EXPECT_TRUE(std::isnan(GetVolatility("Wind", "000300", kDate, 100, 30)));
}

} // namespace
