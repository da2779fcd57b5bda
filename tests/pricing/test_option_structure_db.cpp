// Legs against a real database: storage in option_structure_tier and the
// catalogue look-ups over structure_param_list_clean, on SQLite and MariaDB.

#include "app/DatabaseManager.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/StructureCatalogueSql.h"
#include "support/FailingReads.h"
#include "support/TestLog.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <memory>
#include <string>

using TestDb::Backend;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Joins names and values in map order, so one comparison covers the whole leg and a failure prints
// both sides readably.
std::string Dump(const OptionStructure& leg)
{
    QString text;
    for (const auto& [name, value] : leg.Params())
        text += name + QLatin1Char('=') + value + QLatin1Char(';');
    return text.toStdString();
}

// The tests compare query results in sorted form, so they do not depend on the order the database
// returns rows in. Duplicates stay in the list, so a name returned twice still fails the
// comparison.
QStringList Sorted(std::vector<QString> names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

// Takes the list by value and sorts that copy; used for the expected side.
QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

// A set has already dropped duplicates, so this form cannot show that a name was delivered twice.
QStringList Sorted(const std::set<QString>& names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

// The parameter is the database backend, so each test of this fixture runs once per backend named
// in the instantiation at the end.
class LegDb : public ::testing::TestWithParam<Backend>
{};

// Values as users type them, some with the characters SQL text is made of.
OptionStructure AwkwardLeg()
{
    // Holds eight entries, counting the 定价编号 that SetTradeNo writes. The row counts in the storage
    // test follow from that number, so a new entry here changes them.
    OptionStructure leg;
    leg.SetTradeNo(QStringLiteral("P2024'01"));
    leg.SetParam(U("结构"), U("雪球"));
    leg.SetParam(U("交易对手"), QStringLiteral("O'Brien & Sons"));
    // The quote would end an SQL literal, the backslash is an escape character in MariaDB's
    // default mode but not in SQLite, and %1 would be replaced by a later QString::arg.
    leg.SetParam(U("备注"), QStringLiteral("a\\b'); delete from option_structure_tier; -- %1"));
    leg.SetParam(U("名义本金"), QStringLiteral("1,000,000"));
    // Dump prints a null and an empty string alike, so the comparison asks that the name survives
    // with no text, not that it stays null.
    leg.SetParam(U("空值"), QString());
    leg.SetParam(U("定价环境"), QStringLiteral("env'1"));
    // A year of daily observations: far longer than a short text column.
    QStringList days;
    // Counts up as plain integers to 20240353, which are not all real dates; only the length
    // matters here. 252 texts of eight characters with 251 separators make 2267 characters.
    for (int i = 0; i < 252; ++i)
        days << QString::number(20240102 + i);
    leg.SetParam(U("敲出观察日"), days.join(QLatin1Char('_')));
    return leg;
}

TEST_P(LegDb, StoresAndLoadsLegsWithTheirValuesUnchanged)
{
    LEG_DB_SETUP(db);
    const OptionStructure leg = AwkwardLeg();
    leg.InsertDb();

    OptionStructure loaded;
    ASSERT_TRUE(LoadOptionStructure(leg.PricingNo(), loaded));
    EXPECT_EQ(loaded.PricingNo(), leg.PricingNo());
    // InsertDb keeps the pricing environment out of the table.
    OptionStructure expected;
    // Rebuilds the leg without its pricing environment, as the inserted rows are expected to give
    // it back.
    for (const auto& [name, value] : leg.Params())
        if (name != U("定价环境"))
            expected.SetParam(name, value);
    EXPECT_EQ(Dump(loaded), Dump(expected));
    // Eight entries less the pricing environment.
    EXPECT_EQ(db.Rows("select count(*) from option_structure_tier"), QStringList{"7"});

    // UpdateDb replaces each row and writes the environment too.
    OptionStructure changed = leg;
    changed.SetParam(U("交易对手"), QStringLiteral("D'Arcy"));
    changed.UpdateDb();
    OptionStructure reloaded;
    ASSERT_TRUE(LoadOptionStructure(leg.PricingNo(), reloaded));
    EXPECT_EQ(Dump(reloaded), Dump(changed));
    // The seven rows were replaced rather than doubled, and the environment came in as the eighth.
    EXPECT_EQ(db.Rows("select count(*) from option_structure_tier"), QStringList{"8"});
}

TEST_P(LegDb, LoadAddsRowsToTheLegWithoutOverwriting)
{
    LEG_DB_SETUP(db);
    ASSERT_TRUE(db.Exec(QString::fromUtf8("insert into option_structure_tier values "
                                          "('P1', '结构', '雪球'), ('P1', '期限', '1Y'), ('P2', '期限', '6M')")));
    OptionStructure leg;
    leg.SetParam(U("期限"), QStringLiteral("2Y"));
    ASSERT_TRUE(LoadOptionStructure(QStringLiteral("P1"), leg));
    EXPECT_EQ(leg.PricingNo(), QStringLiteral("P1"));
    EXPECT_EQ(leg.GetParam(U("期限")), QStringLiteral("2Y"));  // the leg's own value stays
    EXPECT_EQ(leg.GetParam(U("结构")), U("雪球"));
    // Loading sets PricingNo() from the number asked for, but the map entry comes from a stored
    // row alone. These rows were inserted by hand without one, unlike a leg numbered through
    // SetTradeNo.
    EXPECT_EQ(leg.GetParam(U("定价编号")), U("-"));  // only what the rows hold

    OptionStructure untouched;
    untouched.SetParam(U("期限"), QStringLiteral("3M"));
    EXPECT_FALSE(LoadOptionStructure(QStringLiteral("P9"), untouched));
    // The quoted text is compared as a trade number and matches no row. Read as SQL, it would have
    // matched every row.
    EXPECT_FALSE(LoadOptionStructure(QStringLiteral("P1' or '1'='1"), untouched));
    // A load that finds nothing must leave the leg as it was, number included.
    EXPECT_EQ(untouched.PricingNo(), QString());
    EXPECT_EQ(Dump(untouched), Dump(OptionStructure()) + "期限=3M;");

    // A trade whose rows cannot be read is told from one without rows.
    struct Case
    {
        const char* number;
        bool failing;
        bool loaded, read;
    };
    // P9 and the failing P1 both return false; only the read flag separates "no rows" from "could
    // not be read".
    const Case cases[] = {{"P1", false, true, true}, {"P9", false, false, true}, {"P1", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + (c.failing ? ", failing" : ""));
        // Declared outside the if so that the failure lasts through the load below, and destroyed
        // at the end of the pass so that it does not reach the next case.
        std::unique_ptr<TestDb::FailingReads> failing;
        if (c.failing)
            failing = std::make_unique<TestDb::FailingReads>(QStringList{"from option_structure_tier"});
        OptionStructure loaded;
        // Starts as the opposite of the expected answer, so a load that never writes the flag
        // fails the check.
        bool read = !c.read;
        EXPECT_EQ(LoadOptionStructure(QString::fromLatin1(c.number), loaded, &read), c.loaded);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(loaded.GetParam(U("结构")), c.loaded ? U("雪球") : U("-"));
    }
}

TEST_P(LegDb, FailedRowsAreLoggedAndTheWalkGoesOn)
{
    LEG_DB_SETUP(db);
    ASSERT_TRUE(db.Exec(QString::fromUtf8("insert into option_structure_tier values ('P1', '期限', 'old')")));
    OptionStructure leg;
    leg.SetTradeNo(QStringLiteral("P1"));
    leg.SetParam(U("期限"), QStringLiteral("1Y"));
    leg.SetParam(U("结构"), U("香草"));
    // Taken just before the insert, so that only messages from this call are searched.
    const int mark = TestLog::Mark();
    // The walk goes in map order: 定价编号, 期限, 结构. The failing row is the middle one, so finding 结构
    // stored shows that the loop went on after the error.
    leg.InsertDb();  // 期限 already stored: that row fails, the others go in
    EXPECT_EQ(db.Rows("select ParamName, ParamValue from option_structure_tier"),
              (QStringList{U("定价编号|P1"), U("期限|old"), U("结构|香草")}));
    EXPECT_TRUE(TestLog::MessagesSince(mark).join('\n').contains("sql error")) << TestLog::MessagesSince(mark).join('\n').toStdString();
}

TEST_P(LegDb, CatalogueQueriesReadTheirRowsAndTakeNamesAsData)
{
    LEG_DB_SETUP(db);
    std::vector<QString> names;
    ASSERT_TRUE(QueryPriceParams(U("雪球"), names));
    EXPECT_EQ(Sorted(names), Sorted(QStringList{U("敲入障碍价"), U("敲出障碍价"), U("保底价"), U("看涨行权价")}));
    names.clear();
    ASSERT_TRUE(QueryStrikeParams(U("牛市价差"), names));
    EXPECT_EQ(Sorted(names), Sorted(QStringList{U("低行权价"), U("高行权价")}));
    names.clear();
    ASSERT_TRUE(QueryMustReplyParams(U("雪球"), names));
    EXPECT_EQ(Sorted(names), Sorted(QStringList{U("交易"), U("名义本金"), U("敲入障碍价"), U("敲出票息"), U("敲出障碍价"),
                                          U("标的物")}));
    names.clear();
    ASSERT_TRUE(QueryFlaggedParams(U("香草"), names));
    // Three of these, 交易, 名义本金 and 标的物, also appear in the 雪球 list above. 方向 and 行权价 are the
    // structure's own.
    EXPECT_EQ(Sorted(names), Sorted(QStringList{U("交易"), U("名义本金"), U("方向"), U("标的物"), U("行权价")}));
    names.clear();
    ASSERT_TRUE(QueryStructureTypeList(names));
    EXPECT_EQ(Sorted(names), Sorted(QStringList{U("牛市价差"), U("雪球"), U("香草")}));

    // A name that tries to widen the filter matches nothing.
    for (const QString& hostile : {U("雪球' or '1'='1"), U("雪球'; drop table structure_param_list_clean; --"),
                                   U("O'Brien")}) {
        std::vector<QString> none;
        EXPECT_TRUE(QueryPriceParams(hostile, none));
        EXPECT_TRUE(QueryStrikeParams(hostile, none));
        EXPECT_TRUE(none.empty()) << hostile.toStdString();
        std::vector<QString> general;
        EXPECT_TRUE(QueryFlaggedParams(hostile, general));
        EXPECT_EQ(general.size(), 3u) << hostile.toStdString();  // the general group only
        EXPECT_TRUE(QueryCatalogueParams({hostile}, {"Type"}, none));
        EXPECT_TRUE(none.empty());
    }
    // The count can only be taken while the table exists, so it also shows that the drop text
    // above was never run.
    EXPECT_EQ(db.Rows("select count(*) from structure_param_list_clean"), QStringList{"34"});
}

TEST_P(LegDb, WithoutTheCatalogueTheLookUpsGiveTheirNeutralAnswers)
{
    LEG_DB_SETUP(db);
    OptionStructure leg;
    // The leg is given real figures on purpose: a strike of 95 on an initial price of 100 would
    // not come out as 100, so the moneyness below can only be the neutral answer.
    leg.SetParam(U("结构"), U("香草"));
    leg.SetParam(U("行权价"), QStringLiteral("95"));
    leg.SetParam(U("期初价格"), QStringLiteral("100"));
    leg.SetParam(U("价格模式"), U("百分比"));
    ASSERT_TRUE(db.Exec("drop table structure_param_list_clean"));

    std::vector<QString> names;
    EXPECT_FALSE(QueryPriceParams(U("香草"), names));
    EXPECT_FALSE(QueryMustReplyParams(U("香草"), names));
    EXPECT_FALSE(QueryStructureTypeList(names));
    EXPECT_FALSE(QueryCatalogueParams({U("香草")}, {"Type"}, names));
    EXPECT_TRUE(names.empty());
    std::vector<QString> missing;
    // False with an empty list means the catalogue could not be read; a parameter that is really
    // missing is named in the list. Callers need both results to tell the two apart.
    EXPECT_FALSE(leg.CollectFlaggedParams(&missing));
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(StrikeMoneyness(leg, -1), 100);
    std::set<double> levels;
    leg.CollectPriceLevels(levels);
    EXPECT_TRUE(levels.empty());
    std::set<QString> params;
    leg.ListStructureParams(params);
    leg.ListPropertyParams(params);
    EXPECT_TRUE(params.empty());

    // The levels cannot be told: nothing converted and the initial price not set either.
    const OptionStructure before = leg;
    QString error;
    EXPECT_FALSE(leg.SetPriceMode(QStringLiteral("4.2"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Dump(leg), Dump(before));
}

TEST_P(LegDb, ListsTheStructuresParamsAndProperties)
{
    LEG_DB_SETUP(db);
    OptionStructure leg;
    std::set<QString> names;
    // The same set is passed to each call, and it is still empty when the 雪球 names are collected.
    leg.ListStructureParams(names);
    EXPECT_TRUE(names.empty());  // no structure
    leg.SetParam(U("结构"), QString());
    leg.ListStructureParams(names);
    EXPECT_TRUE(names.empty());  // an empty name must not list every structure

    leg.SetParam(U("结构"), U("雪球"));
    leg.ListStructureParams(names);
    // Only the structure's own names are listed. Shared ones such as 名义本金 and 标的物 are not among
    // them.
    EXPECT_EQ(Sorted(names), Sorted(QStringList{U("权利金"), U("敲入障碍价"), U("敲出观察日"), U("敲出票息"), U("敲出障碍价"),
                                          U("观察频率"), U("锁定观察次数"), U("形式"), U("保底价"), U("看涨行权价"),
                                          U("看涨参与率"), U("红利票息")}));
    std::set<QString> properties;
    leg.ListPropertyParams(properties);
    // Each property is also one of the parameters listed above.
    EXPECT_EQ(Sorted(properties), Sorted(QStringList{U("敲入障碍价"), U("敲出障碍价"), U("观察频率")}));
}

TEST_P(LegDb, PriceLevelsStrikesAndRequiredParameters)
{
    LEG_DB_SETUP(db);
    OptionStructure snowball;
    snowball.SetParam(U("结构"), U("雪球"));
    snowball.SetParam(U("敲出障碍价"), QStringLiteral("103_102_101"));
    snowball.SetParam(U("敲入障碍价"), QStringLiteral("-"));
    std::set<double> levels;
    snowball.CollectPriceLevels(levels);
    // Only the first entry of a list counts as a level, so 102 and 101 do not appear.
    EXPECT_EQ(levels, (std::set<double>{103}));  // "-" is no level at price 0
    snowball.SetParam(U("敲入障碍价"), QStringLiteral("75"));
    // The set still holds 103 from the first call. The calls add to it, and the repeated level
    // falls together with the one already there.
    snowball.CollectPriceLevels(levels);
    EXPECT_EQ(levels, (std::set<double>{75, 103}));

    // Strike mean over every strike name, held or not: 95 / 100 / 2.
    OptionStructure spread;
    spread.SetParam(U("结构"), U("牛市价差"));
    spread.SetParam(U("低行权价"), QStringLiteral("95"));
    // The strike that is not held counts as 0 but still divides: (95 + 0) / 2 is 47.5, which is
    // 47.5 % of 100.
    EXPECT_DOUBLE_EQ(StrikeMoneyness(spread, 100), 47.5);
    spread.SetParam(U("高行权价"), QStringLiteral("105_110"));
    spread.SetParam(U("期初价格"), QStringLiteral("80"));
    // A price of -1 makes the function use the leg's 期初价格. A strike list counts with its first
    // value: (95 + 105) / 2 is 100, and 100 / 80 gives 125.
    EXPECT_DOUBLE_EQ(StrikeMoneyness(spread, -1), 125);  // the leg's initial price
    spread.SetParam(U("期初价格"), QStringLiteral("-"));
    // With no usable initial price from either side the answer is 100, the same as for a structure
    // without strikes.
    EXPECT_DOUBLE_EQ(StrikeMoneyness(spread, -1), 100);
    EXPECT_DOUBLE_EQ(StrikeMoneyness(snowball, 100), 100);  // a structure without strikes

    // Required names: stops at the first one missing and reports only that one.
    OptionStructure vanilla;
    vanilla.SetParam(U("结构"), U("香草"));
    std::vector<QString> missing;
    EXPECT_FALSE(vanilla.CollectFlaggedParams(&missing));
    ASSERT_EQ(missing.size(), 1u);
    // The value "x" is enough even for the notional, because the check asks only whether a value
    // is there, not whether it can be read.
    for (const char* name : {"交易", "标的物", "名义本金", "方向", "行权价"})
        vanilla.SetParam(U(name), QStringLiteral("x"));
    missing.clear();
    EXPECT_TRUE(vanilla.CollectFlaggedParams(&missing));
    EXPECT_TRUE(missing.empty());
    // The list is optional; a caller that wants only the yes or no may pass null.
    EXPECT_TRUE(vanilla.CollectFlaggedParams(nullptr));
    OptionStructure onlyOne;
    onlyOne.SetParam(U("结构"), U("香草"));
    onlyOne.SetParam(U("交易"), U("买"));
    onlyOne.SetParam(U("名义本金"), QStringLiteral("1"));
    missing.clear();
    EXPECT_FALSE(onlyOne.CollectFlaggedParams(&missing));
    ASSERT_EQ(missing.size(), 1u);
    // Three names are missing and the check stops at the first it meets. Which one that is depends
    // on the row order, so any of the three is accepted.
    EXPECT_TRUE(missing[0] == U("标的物") || missing[0] == U("方向") || missing[0] == U("行权价"))
        << missing[0].toStdString();
}

// As result and failure are separate, a leg that is not in percent mode (false, no error) differs
// from one whose levels or initial price cannot be read (false, error set).
struct PriceModeCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> leg;
    // Kept as text, the form SetPriceMode takes, so that a case can pass something that is no
    // number.
    const char* initialPrice;
    bool result;
    bool failure;
    std::vector<std::pair<const char*, const char*>> after;  // "-": absent afterwards
};

class PriceMode : public ::testing::TestWithParam<std::tuple<Backend, PriceModeCase>>
{};

TEST_P(PriceMode, TurnsPercentLevelsIntoPrices)
{
    // The parameter is a pair of backend and case here, so the backend is taken out first and the
    // database opened by hand.
    const Backend backend = std::get<0>(GetParam());
    const PriceModeCase& c = std::get<1>(GetParam());
    VELK_NEED_BACKEND(backend);
    legtest::LegDatabase db(backend);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();

    OptionStructure leg;
    for (const auto& [name, value] : c.leg)
        leg.SetParam(U(name), U(value));
    const OptionStructure before = leg;
    QString error;
    EXPECT_EQ(leg.SetPriceMode(U(c.initialPrice), &error), c.result);
    EXPECT_EQ(!error.isEmpty(), c.failure) << error.toStdString();
    if (!c.result) {
        // The whole map must be unchanged, so a level converted before a later one failed would
        // show up here.
        EXPECT_EQ(Dump(leg), Dump(before));
    }
    // Runs for both outcomes. An expected "-" also covers names the leg does not hold, since
    // GetParam reads those as "-".
    for (const auto& [name, value] : c.after)
        EXPECT_EQ(leg.GetParam(U(name)), U(value)) << name << " in " << Dump(leg);
}

// Each level is a percentage of the initial price, with or without the sign: 80_95% at 4.2 gives
// 3.36_3.99. The initial price is stored as well, but the mode stays 百分比 after this call. One
// unreadable part, such as 75_x, stops the whole conversion. Only the levels of the leg's own
// structure are touched: at 20, the 香草 strike 95 becomes 19 while 敲出障碍价 stays 103.
const std::vector<PriceModeCase> kPriceModeCases = {
    {"value_mode", {{"结构", "雪球"}, {"价格模式", "数值"}, {"敲出障碍价", "103"}}, "10", false, false,
     {{"敲出障碍价", "103"}, {"期初价格", "-"}}},
    {"percent_level", {{"结构", "雪球"}, {"价格模式", "百分比"}, {"敲出障碍价", "103"}}, "10", true, false,
     {{"敲出障碍价", "10.3"}, {"期初价格", "10"}, {"价格模式", "百分比"}}},
    {"percent_signs_in_a_list", {{"结构", "雪球"}, {"价格模式", "百分比"}, {"敲出障碍价", "80_95%"}}, "4.2", true,
     false, {{"敲出障碍价", "3.36_3.99"}}},
    // The knock-in level is not given: it stays absent instead of becoming a barrier at 0.
    {"absent_level_stays_absent", {{"结构", "雪球"}, {"价格模式", "百分比"}, {"敲出障碍价", "100"}}, "5", true, false,
     {{"敲出障碍价", "5"}, {"敲入障碍价", "-"}}},
    {"missing_mark_stays", {{"结构", "雪球"}, {"价格模式", "百分比"}, {"敲入障碍价", "-"}}, "5", true, false,
     {{"敲入障碍价", "-"}}},
    {"bad_level_converts_nothing",
     {{"结构", "雪球"}, {"价格模式", "百分比"}, {"敲出障碍价", "103"}, {"敲入障碍价", "75_x"}}, "10", false, true,
     {{"敲出障碍价", "103"}}},
    // A level keeps every digit of its price: 4199.49999, not 4199.5.
    {"levels_keep_their_digits", {{"结构", "雪球"}, {"价格模式", "百分比"}, {"敲出障碍价", "105_80"}}, "3999.5238",
     true, false, {{"敲出障碍价", "4199.49999_3199.61904"}}},
    {"bad_initial_price", {{"结构", "雪球"}, {"价格模式", "百分比"}, {"敲出障碍价", "103"}}, "abc", false, true, {}},
    {"other_structures_levels_untouched",
     {{"结构", "香草"}, {"价格模式", "百分比"}, {"行权价", "95"}, {"敲出障碍价", "103"}}, "20", true, false,
     {{"行权价", "19"}, {"敲出障碍价", "103"}}},
};

// Nine cases on two backends make eighteen tests. The backend's name leads, because the case name
// alone would occur twice and test names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, PriceMode,
    ::testing::Combine(::testing::Values(Backend::SQLite, Backend::MariaDB), ::testing::ValuesIn(kPriceModeCases)),
    [](const auto& info) {
        return std::string(TestDb::BackendName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST_P(LegDb, PrepareGivesAPercentLegInAbsoluteValuesOrLeavesItWhole)
{
    LEG_DB_SETUP(db);
    // Supplies the defaults that Prepare fills in; the leg below gives neither barrier and no
    // observation frequency.
    legtest::LoadedDictionary dictionary;
    legtest::WeekdayCalendar calendar;
    OptionStructure leg;
    leg.SetParam(U("结构"), U("雪球"));
    leg.SetParam(U("价格模式"), U("百分比"));
    leg.SetParam(U("起始日"), QStringLiteral("20240102"));
    leg.SetParam(U("期限"), QStringLiteral("6M"));
    leg.SetParam(U("权利金"), QStringLiteral("2%"));
    leg.SetParam(U("名义本金"), QStringLiteral("500000"));
    leg.SetParam(U("锁定观察次数"), QStringLiteral("1"));

    // Brings the steps together: defaults, dates and schedule, levels, then a leg in absolute
    // values. The checks below follow each of them.
    ASSERT_TRUE(leg.Prepare(QStringLiteral("6.5")));
    EXPECT_EQ(leg.GetParam(U("到期日")), QStringLiteral("20240702"));
    // Monthly samples from the start date. 2 April is an open day in this calendar, so that sample
    // does not move, while 2 March and 2 June fall on weekends and go to the 4th and the 3rd.
    EXPECT_EQ(leg.GetParam(U("敲出观察日")), QStringLiteral("20240202_20240304_20240402_20240502_20240603_20240702"));
    EXPECT_EQ(leg.GetParam(U("敲出障碍价")), QStringLiteral("6.695"));  // default 103 % of 6.5
    // The default of 75 % of 6.5.
    EXPECT_EQ(leg.GetParam(U("敲入障碍价")), QStringLiteral("4.875"));
    EXPECT_EQ(leg.GetParam(U("期初价格")), QStringLiteral("6.5"));
    // 2 % of the notional of 500000.
    EXPECT_EQ(leg.GetParam(U("权利金")), QStringLiteral("10000"));
    EXPECT_EQ(leg.GetParam(U("价格模式")), U("数值"));
    EXPECT_EQ(leg.GetParam(U("锁定观察次数")), QStringLiteral("1"));  // the leg's own value over the default

    // A second preparation changes nothing more.
    const std::string prepared = Dump(leg);
    // The mode is now 数值, so neither the levels nor the premium are scaled again, and the dates
    // and schedule are already there.
    EXPECT_TRUE(leg.Prepare(QStringLiteral("6.5")));
    EXPECT_EQ(Dump(leg), prepared);

    // No notional for the percent premium: the levels stay in percent as well.
    OptionStructure broken;
    broken.SetParam(U("结构"), U("雪球"));
    broken.SetParam(U("价格模式"), U("百分比"));
    broken.SetParam(U("起始日"), QStringLiteral("20240102"));
    broken.SetParam(U("到期日"), QStringLiteral("20250102"));
    // With both dates and the schedule given, the missing notional is what stops this leg.
    broken.SetParam(U("敲出观察日"), QStringLiteral("20250102"));
    broken.SetParam(U("权利金"), QStringLiteral("2%"));
    const int mark = TestLog::Mark();
    EXPECT_FALSE(broken.Prepare(QStringLiteral("6.5")));
    // The default was filled in and is still a percentage. A leg with some values in prices and
    // others in percent could not be read under a single price mode, so a premium that fails must
    // hold back the levels too.
    EXPECT_EQ(broken.GetParam(U("敲出障碍价")), QStringLiteral("103"));
    EXPECT_EQ(broken.GetParam(U("期初价格")), U("-"));
    EXPECT_EQ(broken.GetParam(U("价格模式")), U("百分比"));
    EXPECT_EQ(broken.GetParam(U("权利金")), QStringLiteral("2%"));
    EXPECT_TRUE(TestLog::MessagesSince(mark).join('\n').contains("stays in percent"));
}

TEST_P(LegDb, DefaultsAndNamesFromTheInMemoryCatalogue)
{
    LEG_DB_SETUP(db);
    OptionStructure leg;
    // The database is already open here, yet the call fails: the defaults come from the catalogue
    // in memory, which is loaded by the dictionary object further down.
    EXPECT_FALSE(FillStructureDefaults(U("雪球"), leg));  // no catalogue yet
    EXPECT_FALSE(InitOptionStructure(U("雪球"), leg));
    std::set<QString> names;
    EXPECT_FALSE(CollectStructureParamNames(U("雪球"), names));

    legtest::LoadedDictionary dictionary;
    // Set before the defaults are filled, to show that they go only into names without a value.
    leg.SetParam(U("敲出障碍价"), QStringLiteral("110"));
    ASSERT_TRUE(FillStructureDefaults(U("雪球"), leg));
    EXPECT_EQ(leg.GetParam(U("敲出障碍价")), QStringLiteral("110"));
    EXPECT_EQ(leg.GetParam(U("敲入障碍价")), QStringLiteral("75"));
    EXPECT_EQ(leg.GetParam(U("观察频率")), U("月"));
    EXPECT_EQ(leg.GetParam(U("名义本金")), U("-"));  // general group not included
    // A structure the catalogue does not know is reported as false.
    EXPECT_FALSE(FillStructureDefaults(U("凤凰"), leg));

    OptionStructure fresh;
    // Unlike FillStructureDefaults, this also brings in shared values such as the notional and the
    // volatility, and gives the leg a number.
    ASSERT_TRUE(InitOptionStructure(U("香草"), fresh));
    EXPECT_EQ(fresh.GetParam(U("行权价")), QStringLiteral("100"));
    EXPECT_EQ(fresh.GetParam(U("名义本金")), QStringLiteral("1000000"));
    EXPECT_EQ(fresh.GetParam(U("波动率")), QStringLiteral("0.2"));
    // "P", the computer's date and a four-digit sequence.
    EXPECT_EQ(fresh.PricingNo().size(), 13) << fresh.PricingNo().toStdString();
    EXPECT_TRUE(fresh.PricingNo().startsWith(QLatin1Char('P')) &&
                fresh.PricingNo().mid(1, 8) == QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
        << fresh.PricingNo().toStdString();
    EXPECT_EQ(fresh.GetParam(U("定价编号")), fresh.PricingNo());
    OptionStructure unknown;
    EXPECT_FALSE(InitOptionStructure(U("凤凰"), unknown));
    // A failed start leaves the leg empty, without even a pricing number in the map.
    EXPECT_TRUE(unknown.Params().empty());

    ASSERT_TRUE(CollectStructureParamNames(U("牛市价差"), names));
    EXPECT_EQ(names.count(U("低行权价")), 1u);
    EXPECT_EQ(names.count(U("交易")), 1u);
    EXPECT_EQ(names.count(U("波动率")), 1u);
    // This strike belongs to 香草; 牛市价差 has 低行权价 and 高行权价 instead.
    EXPECT_EQ(names.count(U("行权价")), 0u);
    EXPECT_EQ(names.count(U("理论估值")), 0u);  // outputs are no parameters
    std::set<QString> groupsOnly;
    // An unknown structure is no failure here, unlike in the two functions above: the names shared
    // by all structures are still collected, and there are 13 of them.
    EXPECT_TRUE(CollectStructureParamNames(U("不存在"), groupsOnly));
    EXPECT_EQ(groupsOnly.size(), 13u);
}

// Runs the whole fixture on both backends, with the backend's name as the last part of each test
// name.
INSTANTIATE_TEST_SUITE_P(Backends, LegDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

} // namespace
