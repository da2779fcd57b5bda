#include "tests/pricing/LegTestSupport.h"
#include "RiskNotices.h"
#include "Shots.h"
#include "TradingTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/PanelEvaluation.h"
#include "desk_risk/ValuationBooks.h"
#include "desk_risk/ValuationRows.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/StructureDictionary.h"
#include "stores/AccountManager.h"
#include "stores/DeskDay.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"
#include "trading/PanelDealManual.h"
#include "trading/PanelPlayTick.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/RTableWidget.h"

#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <ostream>
#include <vector>

using TradingTest::kIndex;
using TradingTest::kStock;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const int kToday = 20240306;

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// --- Desk row ----------------------------------------------------------------------------------

TEST(ValuationRows, DeskRowWithoutAccounts)
{
    RiskSummary p, s;
    const QStringList t = Valuation::DeskRowTexts(p, s);
    ASSERT_EQ(t.size(), 16);
    EXPECT_EQ(t[0], "0");
    for (int column : {1, 2, 3, 4, 5, 8, 9, 13, 14, 15})
        EXPECT_EQ(t[column], "0.00") << column;
    EXPECT_EQ(t[6], "0");
    EXPECT_EQ(t[7], "0.00");
    for (int column : {10, 11, 12})
        EXPECT_EQ(t[column], "-") << column;
}

TEST(ValuationRows, DeskRowSumsTheAccountsAndComparesTheSources)
{
    AccountRiskNode a, b, c;
    a.account = 1;
    a.tradeCount = 3;
    a.sums[RiskSumCashLike] = 1000;
    a.sums[RiskSumNotional] = 100000000;
    b.account = 2;
    b.tradeCount = 2;
    b.sums[RiskSumCashLike] = 500;
    b.sums[RiskSumNotional] = 50000000;
    c.account = 1;
    c.tradeCount = 3;
    c.sums[RiskSumNotional] = 7;
    AccountRiskNode d = b;
    RiskSummary p, s;
    p.accountCount = 2;
    p.accounts = {{1, &a}, {2, &b}};
    // What the evaluator leaves at the desk level is not counted twice.
    p.sums[RiskSumCashLike] = 99;
    p.sums[RiskSumNotional] = 99;
    p.sums[RiskSumStock] = 1234567.891;
    p.sums[RiskSumOtc] = -2500.5;
    p.sums[RiskSumTotal] = 10000;
    s.accounts = {{1, &c}, {2, &d}};
    s.sums[RiskSumOtc] = -2400;
    s.sums[RiskSumTotal] = 10100.25;

    const QStringList t = Valuation::DeskRowTexts(p, s);
    EXPECT_EQ(t[0], "2");
    EXPECT_EQ(t[1], "1,234,567.89");
    EXPECT_EQ(t[3], "1,500.00");
    EXPECT_EQ(t[6], "5");
    // In full with separators, as the row's other amounts.
    EXPECT_EQ(t[7], "150,000,000.00");
    EXPECT_EQ(t[8], "-2,500.50");
    EXPECT_EQ(t[9], "-2,400.00");
    EXPECT_EQ(t[13], "10,000.00");
    EXPECT_EQ(t[14], "10,100.25");
    EXPECT_EQ(t[15], "-100.25");

    // The secondary lacks a book (booked between the two loads): its totals
    // are over other trades, and their difference means nothing.
    s.accounts = {{1, &c}};
    EXPECT_EQ(Valuation::DeskRowTexts(p, s)[15], "-");
}

// --- Underlier row -----------------------------------------------------------------------------

struct TickCase
{
    const char* name;
    bool hasTick;
    uint8_t status;
    double last, preClose, high, low;
    const char *lastText, *changeText, *amplitudeText;
};
void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnderlierTick : public ::testing::TestWithParam<TickCase>
{
};

TEST_P(UnderlierTick, PriceColumns)
{
    const TickCase& c = GetParam();
    TradingTest::Securities securities;
    UnderlierRiskNode node;
    node.account = 8001;
    node.underlying = kStock;
    node.tradeCount = 2;
    node.sums[RiskSumNotional] = 150000000;
    node.sums[RiskSumOtc] = -12345.6;
    node.sums[RiskSumStock] = 100000;
    node.risk[RiskDeltaQuantity] = 1500.4;
    node.risk[RiskGammaCash] = -20.6;
    Tick tick;
    tick.Instrument = kStock;
    tick.Status = c.status;
    tick.Last = c.last;
    tick.PreClose = c.preClose;
    tick.High = c.high;
    tick.Low = c.low;
    const QStringList t = Valuation::UnderlierRowTexts(node, c.hasTick ? &tick : nullptr);
    ASSERT_EQ(t.size(), 23);
    EXPECT_EQ(t[5], c.lastText);
    EXPECT_EQ(t[6], c.changeText);
    EXPECT_EQ(t[7], c.amplitudeText);

    EXPECT_EQ(t[0], "-");
    EXPECT_EQ(t[1], "");
    EXPECT_EQ(t[2], "8001");
    EXPECT_EQ(t[3], "600000.SH");
    EXPECT_EQ(t[4], QStringLiteral("浦发银行"));
    EXPECT_EQ(t[12], "2");
    EXPECT_EQ(t[13], "150,000,000");
    EXPECT_EQ(t[14], "-12,346");
    EXPECT_EQ(t[16], "87,654");  // the shares and the OTC value
    EXPECT_EQ(t[17], "1,500.4");
    EXPECT_EQ(t[20], "-21");
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, UnderlierTick,
    ::testing::Values(TickCase{"normal", true, 0, 11, 10, 11.5, 9.5, "11.00", "10.00%", "20.00%"},
                      TickCase{"falling", true, 0, 9, 10, 10, 9, "9.00", "-10.00%", "10.00%"},
                      TickCase{"missing", false, 0, 11, 10, 11, 9, "-", "-", "-"},
                      TickCase{"invalid", true, 255, 11, 10, 11, 9, "-", "-", "-"},
                      TickCase{"zero pre-close", true, 0, 11, 0, 11, 11, "11.00", "inf", "-"},
                      TickCase{"no price yet", true, 0, kNaN, kNaN, kNaN, kNaN, "-", "-", "-"}),
    [](const ::testing::TestParamInfo<TickCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ' || ch == '-')
                ch = '_';
        return name;
    });

// --- Trade row ---------------------------------------------------------------------------------

TEST(ValuationRows, TradeRowFormats)
{
    TradingTest::Securities securities;
    legtest::LoadedDictionary dictionary;
    Trade_OTC leg;
    leg.tradeNo = "V'1";
    leg.underlying = kIndex;
    leg.startDate = 20240102;
    leg.endDate = 20240702;
    leg.daysLeft = 81;
    leg.direction = 1;
    leg.notional = 2000000;
    leg.initialPrice = 3500;
    set_param(leg.values, ParamId::Structure, StructureTypeTable[0].Id + 0.7);
    set_param(leg.values, ParamId::Volatility, 0.2512);
    set_param(leg.values, ParamId::Rate, 1e-8);  // stored: a figure, however small
    TradeEval_OTC trade(leg);
    trade.source = "Brennic估值";
    trade.risk.value = -1234.6;
    trade.risk.delta = 0.123456;
    trade.risk.gamma = -0.00016;
    trade.risk.rho = 12.6;

    QStringList t = Valuation::TradeRowTexts(trade);
    ASSERT_EQ(t.size(), 25);
    EXPECT_EQ(t[1], "V'1");
    EXPECT_EQ(t[2], FromLocal8(StructureTypeTable[0].Name));
    EXPECT_EQ(t[3], "000300.SH");
    EXPECT_EQ(t[4], "HS300");
    EXPECT_EQ(t[5], "20240102");
    EXPECT_EQ(t[6], "20240702");
    EXPECT_EQ(t[7], "81");
    EXPECT_EQ(t[8], "2,000,000");
    EXPECT_EQ(t[9], QStringLiteral("买"));
    EXPECT_EQ(t[10], "3500.00");
    EXPECT_EQ(t[11], QStringLiteral("Brennic估值"));
    EXPECT_EQ(t[12], "0.251");
    EXPECT_EQ(t[13], "0.000");
    EXPECT_EQ(t[14], QStringLiteral("缺失"));  // no dividend parameter: named, not a bare dash
    EXPECT_EQ(t[15], "-1,235");
    EXPECT_EQ(t[17], "0.1235");
    EXPECT_EQ(t[20], "-0.0002");
    EXPECT_EQ(t[24], "13");

    // Sold (any direction but 1), a structure the dictionary lacks, no initial price.
    trade.direction = 0;
    set_param(trade.values, ParamId::Structure, 999);
    trade.initialPrice = 0;
    t = Valuation::TradeRowTexts(trade);
    EXPECT_EQ(t[9], QStringLiteral("卖"));
    EXPECT_EQ(t[2], "-");
    EXPECT_EQ(t[10], "-");
    trade.direction = -1;
    trade.values.erase(ParamId::Structure);
    t = Valuation::TradeRowTexts(trade);
    EXPECT_EQ(t[9], QStringLiteral("卖"));
    EXPECT_EQ(t[2], "-");

    // A trade without a valuation shows "-" for its value and Greeks, not 0.
    TradeEval_OTC unvalued(leg);
    t = Valuation::TradeRowTexts(unvalued);
    for (int c = 15; c <= 24; ++c)
        EXPECT_EQ(t[c], "-") << c;
}

// A trade that cannot be valued for a market input names it in that input's
// cell (its row gives the underlying and the source; the evaluation is of
// today), and its value and Greeks stay "-".
TEST(ValuationRows, TradeRowNamesTheInputItCannotBeValuedWith)
{
    TradingTest::Securities securities;
    legtest::LoadedDictionary dictionary;
    const struct
    {
        const char* name;
        double volatility, rate, dividend;  // NaN: not in the trade
        const char* cells[3];
    } cases[] = {
        {"all there", 0.2, 0.02, 0.01, {"0.200", "0.020", "0.010"}},
        // A stored 0 is a value: only a missing input reads "-" or its fault.
        {"rate and dividend 0", 0.2, 0, 0, {"0.200", "0.000", "0.000"}},
        {"no volatility", kNaN, 0.02, 0.01, {"缺失", "0.020", "0.010"}},
        {"volatility 0", 0, 0.02, 0.01, {"须大于0", "0.020", "0.010"}},
        {"rate infinite", 0.2, kInf, 0.01, {"0.200", "不是数字", "0.010"}},
        {"nothing", kNaN, kNaN, kNaN, {"缺失", "缺失", "缺失"}},
    };
    for (const auto& c : cases) {
        Trade_OTC leg;
        leg.tradeNo = "V9";
        leg.underlying = kIndex;
        set_param(leg.values, ParamId::Structure, 1);
        const std::pair<int, double> inputs[] = {
            {ParamId::Volatility, c.volatility}, {ParamId::Rate, c.rate}, {ParamId::Dividend, c.dividend}};
        for (const auto& [id, value] : inputs)
            if (!std::isnan(value))
                set_param(leg.values, id, value);
        const TradeEval_OTC trade(leg);
        const QStringList t = Valuation::TradeRowTexts(trade);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(t[12 + k], QString::fromUtf8(c.cells[k])) << c.name << " " << k;
        EXPECT_EQ(t[3], "000300.SH") << c.name;
        EXPECT_EQ(t[15], "-") << c.name;
    }
}

// --- Pairing -----------------------------------------------------------------------------------

struct PairCase
{
    const char* name;
    std::vector<int> primary, secondary;
    std::vector<int> expectedSecondary;  // account paired with each primary, 0 for none
};
void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

class AccountPairing : public ::testing::TestWithParam<PairCase>
{
};

TEST_P(AccountPairing, ByAccountNumber)
{
    const PairCase& c = GetParam();
    std::vector<AccountRiskNode> nodes(c.primary.size() + c.secondary.size());
    std::vector<AccountRiskNode*> primary, secondary;
    size_t k = 0;
    for (int account : c.primary) {
        nodes[k].account = account;
        primary.push_back(&nodes[k++]);
    }
    for (int account : c.secondary) {
        nodes[k].account = account;
        secondary.push_back(&nodes[k++]);
    }
    const std::vector<Valuation::AccountPair> pairs = Valuation::PairAccounts(primary, secondary);
    ASSERT_EQ(pairs.size(), c.primary.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].primary, primary[i]);
        const int paired = pairs[i].secondary ? pairs[i].secondary->account : 0;
        EXPECT_EQ(paired, c.expectedSecondary[i]) << "row " << i;
        if (pairs[i].secondary) {
            EXPECT_TRUE(pairs[i].secondary >= &nodes[c.primary.size()]) << "paired with a primary node";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AccountPairing,
    ::testing::Values(PairCase{"same", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
                      PairCase{"other order", {1, 2, 3}, {3, 1, 2}, {1, 2, 3}},
                      PairCase{"secondary lacks one", {1, 2, 3}, {3, 1}, {1, 0, 3}},
                      PairCase{"secondary has more", {2}, {1, 2, 3}, {2}},
                      PairCase{"secondary empty", {1, 2}, {}, {0, 0}},
                      PairCase{"primary empty", {}, {1}, {}}),
    [](const ::testing::TestParamInfo<PairCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// --- On the database ---------------------------------------------------------------------------

class ValuationOnDb : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        OpenDiskInfoLog::ResetForTests();
        ticks.Init({kStock, kIndex});
        SetTick(kStock, 11, 10);
        SetTick(kIndex, 3600, 3500);
        TickStore::SetInstance(&ticks);
        // Book 8001 also holds 20,000 shares of its underlying.
        Position1 held;
        held.Account = 8001;
        held.Instrument = kStock;
        held.Slot = PS_Stock;
        held.Total = held.Available = 20000;
        ASSERT_TRUE(accounts.LocalAccounts().AddPosition(held));
        InstallTickSubscriber([this](int64_t id) {
            subscribed.push_back(id);
            return 0;
        });
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        InstallTickSubscriber({});
        TickStore::SetInstance(nullptr);
        OpenDiskInfoLog::ResetForTests();
        SetToday(0);
    }
    void SetTick(INSTRUMENT id, double last, double preClose)
    {
        Tick tick;
        tick.Instrument = id;
        tick.Status = 0;
        tick.Last = last;
        tick.PreClose = preClose;
        tick.High = last + 1;
        tick.Low = preClose - 1;
        ticks.Update(tick);
    }

    legtest::WeekdayCalendar calendar;
    legtest::LoadedDictionary dictionary;
    TradingTest::Securities securities;
    TickStore ticks;
    AccountManager accounts{QString(), false};
    std::vector<int64_t> subscribed;
};

#define VALUATION_DB_SETUP(db)                                                           \
    VELK_NEED_BACKEND(GetParam());                                                       \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("valuation.sql")});              \
    ASSERT_TRUE(db.ok()) << db.error().toStdString()

TEST_P(ValuationOnDb, AccountRowsNameTheProductAndBookType)
{
    VALUATION_DB_SETUP(db);
    AccountRiskNode p, s;
    p.account = s.account = 8001;
    p.tradeCount = 3;
    p.underlierCount = 2;
    p.sums[RiskSumNotional] = 150000000;
    p.sums[RiskSumOtc] = 2500.4;
    p.sums[RiskSumStock] = 1000000.6;
    p.sums[RiskSumTotal] = 1002501;
    s.tradeCount = 3;
    s.underlierCount = 2;
    s.sums[RiskSumOtc] = 2000;
    s.sums[RiskSumTotal] = 1002000.5;

    QStringList t = Valuation::AccountRowTexts(p, &s);
    ASSERT_EQ(t.size(), 22);
    EXPECT_EQ(t[0], "-");
    EXPECT_EQ(t[1], QStringLiteral("稳健一号"));
    EXPECT_EQ(t[2], "8001");
    EXPECT_EQ(t[3], QStringLiteral("交易"));
    EXPECT_EQ(t[4], "1,000,001");
    EXPECT_EQ(t[9], "3");
    EXPECT_EQ(t[10], "2");
    // In full with separators, unlike the desk row.
    EXPECT_EQ(t[11], "150,000,000");
    EXPECT_EQ(t[12], "2,500");
    for (int column : {13, 14, 15})
        EXPECT_EQ(t[column], "-") << column;
    EXPECT_EQ(t[16], "0");
    EXPECT_EQ(t[17], "2,500.40");
    EXPECT_EQ(t[18], "2,000.00");
    EXPECT_EQ(t[19], "1,002,501.00");
    EXPECT_EQ(t[20], "1,002,000.50");
    EXPECT_EQ(t[21], "500.50");

    // A book without product; an account the secondary evaluator lacks.
    p.account = 8002;
    t = Valuation::AccountRowTexts(p, nullptr);
    EXPECT_EQ(t[1], "-");
    EXPECT_EQ(t[3], QStringLiteral("复制"));
    for (int column : {18, 20, 21})
        EXPECT_EQ(t[column], "-") << column;
    EXPECT_EQ(t[19], "1,002,501.00");

    // No book at all.
    p.account = 9999;
    t = Valuation::AccountRowTexts(p, &s);
    EXPECT_EQ(t[1], "-");
    EXPECT_EQ(t[3], "-");
}

// The demo's 000300.SH line: its only trade has no price. Its OTC value,
// total and Greeks read "-", not 0; so do the account's and the desk's when
// none of their trades is valued, while a partly valued one sums what is.
TEST_P(ValuationOnDb, RowsWithoutAValuedTradeShowDashes)
{
    VALUATION_DB_SETUP(db);
    UnderlierRiskNode node;
    node.account = 8001;
    node.underlying = kIndex;
    node.tradeCount = 1;
    node.unvaluedCount = 1;
    node.sums[RiskSumNotional] = 9000000;
    QStringList t = Valuation::UnderlierRowTexts(node, nullptr);
    EXPECT_EQ(t[8], "0");
    EXPECT_EQ(t[12], "1");
    EXPECT_EQ(t[13], "9,000,000");
    // The unvalued count is shown beside the value it is missing from.
    EXPECT_EQ(t[14], QStringLiteral("- (1笔未估值)"));
    for (int column : {16, 17, 18, 19, 20, 21, 22})
        EXPECT_EQ(t[column], "-") << column;
    node.tradeCount = 2;
    node.sums[RiskSumOtc] = 500;
    node.risk[RiskDeltaQuantity] = 20;
    t = Valuation::UnderlierRowTexts(node, nullptr);
    EXPECT_EQ(t[14], QStringLiteral("500 (1笔未估值)"));
    EXPECT_EQ(t[16], QStringLiteral("500 (1笔未估值)"));
    EXPECT_EQ(t[17], "20.0");

    AccountRiskNode account;
    account.account = 8001;
    account.tradeCount = 1;
    account.unvaluedCount = 1;
    account.sums[RiskSumNotional] = 9000000;
    account.sums[RiskSumStock] = 1000;
    account.sums[RiskSumTotal] = 1000;
    AccountRiskNode valued = account;
    valued.unvaluedCount = 0;
    valued.sums[RiskSumOtc] = 200;
    valued.sums[RiskSumTotal] = 1200;
    t = Valuation::AccountRowTexts(account, &valued);
    EXPECT_EQ(t[4], "1,000");
    EXPECT_EQ(t[11], "9,000,000");
    EXPECT_EQ(t[12], QStringLiteral("- (1笔未估值)"));
    for (int column : {17, 19, 21})
        EXPECT_EQ(t[column], "-") << column;
    EXPECT_EQ(t[18], "200.00");
    EXPECT_EQ(t[20], "1,200.00");
    t = Valuation::AccountRowTexts(valued, &account);
    EXPECT_EQ(t[12], "200");
    for (int column : {18, 20, 21})
        EXPECT_EQ(t[column], "-") << column;

    RiskSummary primary, secondary;
    primary.accountCount = secondary.accountCount = 1;
    primary.accounts = {{8001, &account}};
    primary.sums[RiskSumTotal] = 1000;
    secondary.accounts = {{8001, &valued}};
    secondary.sums[RiskSumOtc] = 200;
    secondary.sums[RiskSumTotal] = 1200;
    t = Valuation::DeskRowTexts(primary, secondary);
    EXPECT_EQ(t[7], "9,000,000.00");
    EXPECT_EQ(t[8], QStringLiteral("- (1笔未估值)"));
    for (int column : {13, 15})
        EXPECT_EQ(t[column], "-") << column;
    EXPECT_EQ(t[9], "200.00");
    EXPECT_EQ(t[14], "1,200.00");
}

// A snowball that one source cannot solve beside a vanilla it prices: the
// totals say how many trades they leave out, and the difference of the two
// sources' totals is shown only where both value the same trades.
TEST_P(ValuationOnDb, PartlyValuedTotalsSayHowManyTheyLeaveOut)
{
    VALUATION_DB_SETUP(db);
    struct Case
    {
        const char* name;
        int primaryUnvalued, secondaryUnvalued;  // of the line's two trades
        QString primaryOtc, secondaryOtc, difference;
    };
    // Totals: shares 1,000 + the valued trades' OTC value (primary 300, secondary 200).
    const Case cases[] = {
        {"both value both", 0, 0, "300.00", "200.00", "100.00"},
        {"primary misses one", 1, 0, QStringLiteral("300.00 (1笔未估值)"), "200.00", "-"},
        {"secondary misses one", 0, 1, "300.00", QStringLiteral("200.00 (1笔未估值)"), "-"},
        // The same count on both sides need not be the same trade.
        {"each misses one", 1, 1, QStringLiteral("300.00 (1笔未估值)"), QStringLiteral("200.00 (1笔未估值)"), "-"},
    };
    for (const Case& c : cases) {
        UnderlierRiskNode pLine, sLine;
        pLine.account = sLine.account = 8001;
        pLine.underlying = sLine.underlying = kStock;
        pLine.tradeCount = sLine.tradeCount = 2;
        pLine.unvaluedCount = c.primaryUnvalued;
        sLine.unvaluedCount = c.secondaryUnvalued;
        AccountRiskNode p, s;
        p.account = s.account = 8001;
        p.tradeCount = s.tradeCount = 2;
        p.underlierCount = s.underlierCount = 1;
        p.unvaluedCount = c.primaryUnvalued;
        s.unvaluedCount = c.secondaryUnvalued;
        p.underliers = {{kStock, &pLine}};
        s.underliers = {{kStock, &sLine}};
        p.sums[RiskSumStock] = s.sums[RiskSumStock] = 1000;
        p.sums[RiskSumOtc] = 300;
        s.sums[RiskSumOtc] = 200;
        p.sums[RiskSumTotal] = 1300;
        s.sums[RiskSumTotal] = 1200;

        const QStringList t = Valuation::AccountRowTexts(p, &s);
        EXPECT_EQ(t[17], c.primaryOtc) << c.name;
        EXPECT_EQ(t[18], c.secondaryOtc) << c.name;
        EXPECT_EQ(t[21], c.difference) << c.name;
        const QString pNote = c.primaryUnvalued ? QStringLiteral(" (1笔未估值)") : QString();
        const QString sNote = c.secondaryUnvalued ? QStringLiteral(" (1笔未估值)") : QString();
        EXPECT_EQ(t[12], QStringLiteral("300") + pNote) << c.name;
        EXPECT_EQ(t[19], QStringLiteral("1,300.00") + pNote) << c.name;
        EXPECT_EQ(t[20], QStringLiteral("1,200.00") + sNote) << c.name;

        RiskSummary primary, secondary;
        primary.accountCount = secondary.accountCount = 1;
        primary.accounts = {{8001, &p}};
        secondary.accounts = {{8001, &s}};
        primary.sums[RiskSumOtc] = 300;
        secondary.sums[RiskSumOtc] = 200;
        primary.sums[RiskSumTotal] = 1300;
        secondary.sums[RiskSumTotal] = 1200;
        const QStringList d = Valuation::DeskRowTexts(primary, secondary);
        EXPECT_EQ(d[8], c.primaryOtc) << c.name;
        EXPECT_EQ(d[9], c.secondaryOtc) << c.name;
        EXPECT_EQ(d[13], QStringLiteral("1,300.00") + pNote) << c.name;
        EXPECT_EQ(d[14], QStringLiteral("1,200.00") + sNote) << c.name;
        EXPECT_EQ(d[15], c.difference) << c.name;
    }
}

TEST_P(ValuationOnDb, BooksValueTheClientTradesUnderBothSources)
{
    VALUATION_DB_SETUP(db);
    ValuationBooks books;
    ValuationBooks::Snapshot snapshot;
    EXPECT_FALSE(books.Refresh(snapshot));  // nothing built yet
    books.Create(QStringLiteral("Brennic估值"), QStringLiteral("Wind"));
    ASSERT_TRUE(books.Primary() && books.Secondary());
    EXPECT_EQ(books.Primary()->TradeCount(), 4u);
    EXPECT_EQ(books.Secondary()->TradeCount(), 4u);
    ASSERT_TRUE(books.Refresh(snapshot));
    ASSERT_EQ(snapshot.accounts.size(), 2u);
    EXPECT_EQ(snapshot.accounts[0].primary->account, 8001);
    EXPECT_EQ(snapshot.accounts[1].primary->account, 8002);
    EXPECT_EQ(snapshot.accounts[0].secondary->account, 8001);
    EXPECT_EQ(snapshot.accounts[0].primary->tradeCount, 3);
    EXPECT_EQ(books.Underlyings(), (std::vector<INSTRUMENT>{std::min(kStock, kIndex), std::max(kStock, kIndex)}));

    // The two sources' volatilities differ, so do the values.
    const Valuation::DeskFigures p = Valuation::DeskFiguresOf(snapshot.primaryDesk);
    const Valuation::DeskFigures s = Valuation::DeskFiguresOf(snapshot.secondaryDesk);
    EXPECT_EQ(p.accountCount, 2);
    EXPECT_EQ(p.tradeCount, 4);
    EXPECT_DOUBLE_EQ(p.sums[RiskSumNotional], 153500000);
    EXPECT_TRUE(std::isfinite(p.sums[RiskSumOtc]));
    EXPECT_NE(p.sums[RiskSumOtc], 0);
    EXPECT_NE(p.sums[RiskSumOtc], s.sums[RiskSumOtc]);
    const TradeEval_OTC* v1 = books.Primary()->FindTrade("V1");
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->source, "Brennic估值");
    EXPECT_DOUBLE_EQ(get_param(v1->values, ParamId::Volatility), 0.25);

    // Reading the evaluation flag: closed-form trades need no calculator.
    EXPECT_FALSE(books.BothEvaluated());
    books.StartEvaluation();
    books.WaitForEvaluation();
    EXPECT_TRUE(books.BothEvaluated());
    books.Destroy();
    EXPECT_FALSE(books.BothEvaluated());
}

// 134 values the logged-in user's books only: the client tables hold every
// user's trades. u1 holds book 8001 (three trades); 8002 (one trade) is
// another user's, and neither its row nor its trade reaches the desk totals.
TEST_P(ValuationOnDb, AnotherUsersBooksAreNotValued)
{
    VALUATION_DB_SETUP(db);
    {
        QSqlQuery insert(GetDatabase()->Connection());
        ASSERT_TRUE(insert.prepare("insert into account_user (User, ClientAccount, BindDate) values (?, ?, ?)"));
        for (const auto& row : {std::make_pair("u1", 8001), std::make_pair("u2", 8002)}) {
            insert.addBindValue(QString::fromLatin1(row.first));
            insert.addBindValue(row.second);
            insert.addBindValue(20240101);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
    }
    accounts.SetUserName(QStringLiteral("u1"));
    accounts.LoadAccounts();
    ASSERT_FALSE(IsOwnAccount(8002));

    ValuationBooks books;
    books.Create(QStringLiteral("Brennic估值"), QStringLiteral("Wind"));
    ValuationBooks::Snapshot snapshot;
    ASSERT_TRUE(books.Refresh(snapshot));
    ASSERT_EQ(snapshot.accounts.size(), 1u);
    EXPECT_EQ(snapshot.accounts[0].primary->account, 8001);
    const Valuation::DeskFigures p = Valuation::DeskFiguresOf(snapshot.primaryDesk);
    EXPECT_EQ(p.accountCount, 1);
    EXPECT_EQ(p.tradeCount, 3);
    // A refresh that follows the booked trades takes no other user's trade either.
    books.FollowBookedTrades(true);
    ASSERT_TRUE(books.Refresh(snapshot));
    EXPECT_EQ(snapshot.accounts.size(), 1u);
    EXPECT_EQ(books.Primary()->TradeCount(), 3u);
}

// Panel 134 from the registry on the fixture books: filled at once, then the
// main road "计算风险指标" and the monitor.
TEST_P(ValuationOnDb, PanelOpensFilledAndMonitors)
{
    VALUATION_DB_SETUP(db);
    RegisterDeskRiskPanels();
    OpenPanel(134);
    auto* panel = qobject_cast<PanelEvaluation*>(GetPanel(134));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("资产估值一览表"));
    EXPECT_EQ(panel->PrimaryCombo()->currentText(), QStringLiteral("Brennic估值"));
    EXPECT_TRUE(panel->PrimaryCombo()->isEditable());
    EXPECT_EQ(panel->MonitorButton()->text(), QStringLiteral("启动开始监控"));

    // Opened with values: desk, both accounts, the first account's underlyings
    // and the trades of its first underlying.
    QTableWidget* desk = panel->DeskTable();
    ASSERT_EQ(desk->rowCount(), 1);
    EXPECT_EQ(Cell(desk, 0, 0), "2");
    EXPECT_EQ(Cell(desk, 0, 1), "220,000.00");
    EXPECT_EQ(Cell(desk, 0, 6), "4");
    EXPECT_EQ(Cell(desk, 0, 7), "153,500,000.00");
    EXPECT_EQ(Cell(desk, 0, 10), "-");
    EXPECT_EQ(desk->horizontalHeaderItem(3)->text(), QStringLiteral("货币基金\n与回购"));
    ITableWidget* accountTable = panel->AccountTable();
    ASSERT_EQ(accountTable->rowCount(), 2);
    EXPECT_EQ(Cell(accountTable, 0, 1), QStringLiteral("稳健一号"));
    EXPECT_EQ(Cell(accountTable, 0, 4), "220,000");
    EXPECT_EQ(Cell(accountTable, 1, 4), "0");
    EXPECT_EQ(Cell(accountTable, 1, 2), "8002");
    EXPECT_EQ(accountTable->FindRow(8002), 1);
    EXPECT_EQ(accountTable->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(accountTable->item(0, 1)->textAlignment() & Qt::AlignLeft);
    EXPECT_TRUE(accountTable->item(0, 5)->textAlignment() & Qt::AlignRight);
    EXPECT_EQ(panel->SelectedAccount(), 8001);
    ITableWidget* underliers = panel->UnderlierTable();
    ASSERT_EQ(underliers->rowCount(), 2);
    EXPECT_TRUE(underliers->isColumnHidden(1));
    const INSTRUMENT first = std::min(kStock, kIndex);
    EXPECT_EQ(panel->SelectedUnderlying(), first);
    QTableWidget* trades = panel->TradeTable();
    const int firstTrades = first == kStock ? 2 : 1;
    ASSERT_EQ(trades->rowCount(), firstTrades);
    EXPECT_EQ(Cell(trades, 0, 11), QStringLiteral("Brennic估值"));
    // Every header and value reads whole.
    for (QTableWidget* table : {desk, static_cast<QTableWidget*>(accountTable), static_cast<QTableWidget*>(underliers),
                                trades})
        EXPECT_EQ(ColumnsCutShort(table), QStringList());

    // "计算风险指标" says that it runs, then that it is done.
    auto* status = panel->findChild<QLabel*>(QStringLiteral("statusLabel"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QString());

    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("计算风险指标"))
            button->click();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("正在计算风险指标"))) << status->text().toStdString();
    panel->Books().WaitForEvaluation();
    panel->on_evaluation_watch();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("风险指标计算完毕，可以开始监控")))
        << status->text().toStdString();

    // Then the monitor starts.
    const size_t messages = SysInfoLog::Count();
    panel->MonitorButton()->click();
    EXPECT_TRUE(panel->MonitorButton()->IsRunning());
    EXPECT_EQ(panel->MonitorButton()->text(), QStringLiteral("停止开始监控"));
    EXPECT_EQ(panel->MonitorButton()->styleSheet(), "color:red");
    EXPECT_EQ(subscribed, (std::vector<int64_t>{std::min(kStock, kIndex), std::max(kStock, kIndex)}));
    ASSERT_EQ(SysInfoLog::Count(), messages + 1);
    QString posted;
    SysInfoLog::ForEach([&](const SysInfo& info) { posted = FromLocal8(info.Text); });
    EXPECT_EQ(posted, QStringLiteral("开始监控交易台"));
    // The status line says that it monitors, and when it last refreshed.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("正在监控，每10秒刷新（最近刷新 ")))
        << status->text().toStdString();

    // A monitor tick refills the tables with the new prices; the selection stays.
    const int underlierRow = underliers->item(0, 3)->text() == "600000.SH" ? 0 : 1;
    EXPECT_EQ(Cell(underliers, underlierRow, 5), "11.00");
    SetTick(kStock, 12.5, 10);
    QTimerEvent other(panel->MonitorTimerId() + 1000);
    QCoreApplication::sendEvent(panel, &other);
    EXPECT_EQ(Cell(underliers, underlierRow, 5), "11.00");
    status->clear();
    QTimerEvent tick(panel->MonitorTimerId());
    QCoreApplication::sendEvent(panel, &tick);
    EXPECT_EQ(Cell(underliers, underlierRow, 5), "12.50");
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("正在监控"))) << status->text().toStdString();
    EXPECT_EQ(Cell(underliers, underlierRow, 6), "25.00%");
    EXPECT_EQ(panel->SelectedAccount(), 8001);
    EXPECT_EQ(panel->SelectedUnderlying(), first);
    EXPECT_EQ(Cell(underliers, underlierRow, 8), "250,000");
    // Its total: the shares and its OTC value.
    EXPECT_NE(Cell(underliers, underlierRow, 14), "0");
    EXPECT_NE(Cell(underliers, underlierRow, 16), "0");
    EXPECT_EQ(Cell(underliers, underlierRow, 0), "");
    EXPECT_GE(underliers->columnWidth(5), 60);
    SaveShot(panel, "23-134");

    // Double-clicks: the other underlying, then the other account (which
    // lacks 000300: its first underlying shows).
    emit underliers->cellDoubleClicked(underliers->item(0, 3)->text() == "000300.SH" ? 0 : 1, 3);
    EXPECT_EQ(panel->SelectedUnderlying(), kIndex);
    ASSERT_EQ(trades->rowCount(), 1);
    EXPECT_EQ(Cell(trades, 0, 1), "V3");
    emit accountTable->cellDoubleClicked(1, 4);
    EXPECT_EQ(panel->SelectedAccount(), 8002);
    ASSERT_EQ(underliers->rowCount(), 1);
    EXPECT_EQ(panel->SelectedUnderlying(), kStock);
    ASSERT_EQ(trades->rowCount(), 1);
    EXPECT_EQ(Cell(trades, 0, 1), "V4");

    // "<-->" swaps the texts only.
    panel->SecondaryCombo()->setCurrentText(QStringLiteral("Wind"));
    panel->on_pushButton_switch_clicked();
    EXPECT_EQ(panel->PrimaryCombo()->currentText(), QStringLiteral("Wind"));
    EXPECT_EQ(panel->SecondaryCombo()->currentText(), QStringLiteral("Brennic估值"));
    EXPECT_EQ(panel->Books().Primary()->Name(), "Brennic估值");

    // "加载" while monitoring asks; No keeps everything, Yes stops the monitor
    // and builds new evaluators on the swapped sources.
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::No);
        panel->on_pushButton_load_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("正在监控，是否继续重新加载？"));
        EXPECT_EQ(dialogs.Seen()[0].defaultButton, QMessageBox::No);
        EXPECT_TRUE(panel->MonitorButton()->IsRunning());
        EXPECT_TRUE(panel->Books().BothEvaluated());
    }
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Yes);
        panel->on_pushButton_load_clicked();
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_FALSE(panel->MonitorButton()->IsRunning());
        EXPECT_EQ(panel->MonitorButton()->styleSheet(), "color:green");
        EXPECT_FALSE(panel->Books().BothEvaluated());
        EXPECT_EQ(panel->Books().Primary()->Name(), "Wind");
        // The tables keep their rows until the next refresh.
        EXPECT_EQ(trades->rowCount(), 1);
    }
}

// Panel 134 with no dividend of 000300.SH from its primary source: the trade
// on it is not valued, its row names the dividend as missing, and the figures
// built on it say they leave it out.
TEST_P(ValuationOnDb, ATradeWithoutItsMarketInputsIsNotValuedAndSaysWhy)
{
    VALUATION_DB_SETUP(db);
    ASSERT_TRUE(db.Exec(QStringLiteral("delete from dividend_rate where UndrlygSecuCode = '000300.SH' and "
                                       "Source = 'Brennic估值'")));
    RegisterDeskRiskPanels();
    OpenPanel(134);
    auto* panel = qobject_cast<PanelEvaluation*>(GetPanel(134));
    ASSERT_NE(panel, nullptr);
    panel->Books().WaitForEvaluation();
    ITableWidget* underliers = panel->UnderlierTable();
    int index = -1;
    for (int row = 0; row < underliers->rowCount(); ++row)
        if (Cell(underliers, row, 3) == "000300.SH")
            index = row;
    ASSERT_GE(index, 0);
    EXPECT_EQ(Cell(underliers, index, 14), QStringLiteral("- (1笔未估值)"));
    panel->on_tableWidget_account_underlier_cellDoubleClicked(index, 3);
    QTableWidget* trades = panel->TradeTable();
    ASSERT_EQ(trades->rowCount(), 1);
    EXPECT_EQ(Cell(trades, 0, 1), "V3");
    EXPECT_EQ(Cell(trades, 0, 3), "000300.SH");
    EXPECT_EQ(Cell(trades, 0, 11), QStringLiteral("Brennic估值"));
    EXPECT_EQ(Cell(trades, 0, 12), "0.250");
    EXPECT_EQ(Cell(trades, 0, 14), QStringLiteral("缺失"));
    for (int column = 15; column <= 24; ++column)
        EXPECT_EQ(Cell(trades, 0, column), "-") << column;
    EXPECT_EQ(ColumnsCutShort(trades), QStringList());
    // The desk leaves it out and says so.
    EXPECT_TRUE(Cell(panel->DeskTable(), 0, 8).endsWith(QStringLiteral("(1笔未估值)")))
        << Cell(panel->DeskTable(), 0, 8).toStdString();
}

TEST_P(ValuationOnDb, ReloadOnTheSameSourceAsksFirst)
{
    VALUATION_DB_SETUP(db);
    PanelEvaluation panel;
    const PDE_Evaluator* before = panel.Books().Primary();
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::No);
        panel.on_pushButton_load_clicked();
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示:"));
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("您选择的主辅定价环境一样，定价结果一样，是否继续？"));
        EXPECT_EQ(panel.Books().Primary(), before);
    }
    panel.Books().StartEvaluation();
    panel.Books().WaitForEvaluation();
    ASSERT_TRUE(panel.Books().BothEvaluated());
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Yes);
        panel.on_pushButton_load_clicked();
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_FALSE(panel.Books().BothEvaluated());
    }
}

// "场内成交" and "录入行情" each make their window once and show it again.
template <typename Window>
QList<Window*> TopLevels()
{
    QList<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w))
            found << window;
    return found;
}

QPushButton* ButtonNamed(QWidget* parent, const char* caption)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(caption))
            return b;
    return nullptr;
}

TEST_P(ValuationOnDb, DealAndExchangeWindowsAreKept)
{
    VALUATION_DB_SETUP(db);
    PanelEvaluation panel;
    QPushButton* deal = ButtonNamed(&panel, "场内成交");
    QPushButton* quote = ButtonNamed(&panel, "录入行情");
    ASSERT_TRUE(deal && quote);
    const int deals = TopLevels<PanelDeal_Manual>().size();
    const int exchanges = TopLevels<PanelSimuExchange>().size();
    for (int click = 0; click < 2; ++click) {
        deal->click();
        quote->click();
        ASSERT_EQ(TopLevels<PanelDeal_Manual>().size(), deals + 1);
        ASSERT_EQ(TopLevels<PanelSimuExchange>().size(), exchanges + 1);
        EXPECT_TRUE(TopLevels<PanelDeal_Manual>().last()->isVisible());
        EXPECT_TRUE(TopLevels<PanelSimuExchange>().last()->isVisible());
        TopLevels<PanelDeal_Manual>().last()->hide();
        TopLevels<PanelSimuExchange>().last()->hide();
    }
}

TEST_P(ValuationOnDb, WithoutTradesTheDeskShowsZeros)
{
    VELK_NEED_BACKEND(GetParam());
    legtest::LegDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    PanelEvaluation panel;
    EXPECT_EQ(Cell(panel.DeskTable(), 0, 0), "0");
    EXPECT_EQ(Cell(panel.DeskTable(), 0, 13), "0.00");
    EXPECT_EQ(panel.AccountTable()->rowCount(), 0);
    EXPECT_EQ(panel.SelectedAccount(), 0);
    EXPECT_EQ(panel.UnderlierTable()->rowCount(), 0);
    // A double-click on nothing, or on a text that is no account, changes nothing.
    panel.on_tableWidget_account_cellDoubleClicked(0, 2);
    EXPECT_EQ(panel.SelectedAccount(), 0);
}

// "启动开始监控" before any calculation: no box, the calculation starts, the
// status says the monitor waits for it, and the monitor starts when it is
// done (the button then reads running). A reload meanwhile drops the wait.
TEST_P(ValuationOnDb, MonitorPressedBeforeTheCalculationCalculatesThenMonitors)
{
    VALUATION_DB_SETUP(db);
    RegisterDeskRiskPanels();
    OpenPanel(134);
    auto* panel = qobject_cast<PanelEvaluation*>(GetPanel(134));
    ASSERT_NE(panel, nullptr);
    auto* status = panel->findChild<QLabel*>(QStringLiteral("statusLabel"));
    ASSERT_NE(status, nullptr);
    ScriptedDialogs dialogs;
    const size_t messages = SysInfoLog::Count();
    panel->MonitorButton()->click();
    EXPECT_TRUE(dialogs.Seen().empty()) << "no box: the calculation starts";
    EXPECT_FALSE(panel->MonitorButton()->IsRunning());
    EXPECT_TRUE(subscribed.empty());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("正在计算风险指标…（"))) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("，计算完毕后开始监控"))) << status->text().toStdString();
    // Pressed again while it runs: still one calculation, still waiting.
    panel->MonitorButton()->click();
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_FALSE(panel->MonitorButton()->IsRunning());

    panel->Books().WaitForEvaluation();
    panel->on_evaluation_watch();
    EXPECT_TRUE(panel->MonitorButton()->IsRunning());
    EXPECT_EQ(panel->MonitorButton()->text(), QStringLiteral("停止开始监控"));
    EXPECT_EQ(subscribed, (std::vector<int64_t>{std::min(kStock, kIndex), std::max(kStock, kIndex)}));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("风险指标计算完毕，已开始监控（")))
        << status->text().toStdString();
    EXPECT_EQ(RiskNotices(messages), QStringList{QStringLiteral("开始监控交易台")});
    EXPECT_TRUE(dialogs.Seen().empty());

    // Stopped, reloaded (new evaluators, not evaluated), pressed, then
    // reloaded again before the end: the monitor no longer waits for it.
    panel->MonitorButton()->click();
    ASSERT_FALSE(panel->MonitorButton()->IsRunning());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("监控已停止（"))) << status->text().toStdString();
    panel->SecondaryCombo()->setCurrentText(QStringLiteral("Wind"));
    panel->on_pushButton_load_clicked();
    panel->MonitorButton()->click();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("，计算完毕后开始监控"))) << status->text().toStdString();
    panel->on_pushButton_load_clicked();
    EXPECT_EQ(status->text(), QString());
    panel->Books().StartEvaluation();
    panel->Books().WaitForEvaluation();
    panel->on_evaluation_watch();
    EXPECT_FALSE(panel->MonitorButton()->IsRunning());
    EXPECT_TRUE(dialogs.Seen().empty());
}

// Between two refreshes (the monitor stopped) a row shown again, by a double
// click, keeps the price and amplitude its figures were valued at: 600000.SH
// at 11.00 (close 10, high 12, low 9: 30 %), not the 12.50 of a later tick.
TEST_P(ValuationOnDb, ARowShownAgainStandsOnThePriceItWasValuedAt)
{
    VALUATION_DB_SETUP(db);
    PanelEvaluation panel;
    ITableWidget* underliers = panel.UnderlierTable();
    const auto stockRow = [&] { return underliers->item(0, 3)->text() == "600000.SH" ? 0 : 1; };
    ASSERT_EQ(underliers->rowCount(), 2);
    EXPECT_EQ(Cell(underliers, stockRow(), 5), "11.00");
    EXPECT_EQ(Cell(underliers, stockRow(), 6), "10.00%");
    EXPECT_EQ(Cell(underliers, stockRow(), 7), "30.00%");
    const QString value = Cell(underliers, stockRow(), 14);
    SetTick(kStock, 12.5, 10);
    emit panel.AccountTable()->cellDoubleClicked(0, 2);
    ASSERT_EQ(underliers->rowCount(), 2);
    EXPECT_EQ(Cell(underliers, stockRow(), 5), "11.00");
    EXPECT_EQ(Cell(underliers, stockRow(), 6), "10.00%");
    EXPECT_EQ(Cell(underliers, stockRow(), 7), "30.00%");
    EXPECT_EQ(Cell(underliers, stockRow(), 14), value);
    // The next refresh values at the new tick, and shows it.
    panel.on_pushButton_calc_and_refresh_clicked();
    EXPECT_EQ(Cell(underliers, stockRow(), 5), "12.50");
    EXPECT_EQ(Cell(underliers, stockRow(), 6), "25.00%");
}

// The status line reads whole at the window's first size, at 1200 px and
// maximised: the top bar leaves it no room, so it has a row of its own (with
// no width beside two spacers in the bar, neither text was ever seen).
TEST_P(ValuationOnDb, StatusLineReadsWholeAtTheWindowsSizes)
{
    VALUATION_DB_SETUP(db);
    RegisterDeskRiskPanels();
    OpenPanel(134);
    auto* panel = qobject_cast<PanelEvaluation*>(GetPanel(134));
    ASSERT_NE(panel, nullptr);
    auto* status = panel->findChild<QLabel*>(QStringLiteral("statusLabel"));
    ASSERT_NE(status, nullptr);
    panel->show();
    const QString texts[] = {QStringLiteral("正在计算风险指标…（23:59:59），计算完毕后开始监控"),
                             QStringLiteral("风险指标计算完毕，可以开始监控（23:59:59）"),
                             QStringLiteral("风险指标计算完毕，已开始监控（23:59:59）")};
    struct Size
    {
        const char* name;
        int width;  // 0: the first size, -1: maximised
    };
    for (const Size& size : {Size{"first", 0}, Size{"1200 px", 1200}, Size{"maximised", -1}}) {
        if (size.width > 0)
            panel->resize(size.width, 768);
        else if (size.width < 0)
            panel->showMaximized();
        QApplication::processEvents();
        for (const QString& text : texts) {
            status->setText(text);
            QApplication::processEvents();
            EXPECT_TRUE(status->isVisible()) << size.name;
            EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(text))
                << size.name << ": " << text.toStdString() << " in a window " << panel->width() << " px wide";
        }
        if (size.width < 0)
            panel->showNormal();
    }
    panel->hide();
}

// The status line fills while the window is open: a long text is cut, the
// window keeps its width and place (it grew from 1200 to 1438 px and moved).
TEST_P(ValuationOnDb, ALongStatusKeepsTheWindowsSize)
{
    VALUATION_DB_SETUP(db);
    RegisterDeskRiskPanels();
    OpenPanel(134);
    auto* panel = qobject_cast<PanelEvaluation*>(GetPanel(134));
    ASSERT_NE(panel, nullptr);
    auto* status = panel->findChild<QLabel*>(QStringLiteral("statusLabel"));
    ASSERT_NE(status, nullptr);
    panel->show();
    QApplication::processEvents();
    const QRect before = panel->geometry();
    // Its time in digits, so that the text is long in any font.
    status->setText(QStringLiteral("风险指标计算完毕，可以开始监控（2026-12-13 13:48:00）").repeated(12));
    QApplication::processEvents();
    EXPECT_LE(panel->minimumSizeHint().width(), 1200);
    EXPECT_EQ(panel->geometry(), before);
    panel->hide();
}

// V5, a copy of V1 booked after the books were made, is in both books at the
// next refresh; closed out in full it leaves both, as a new load leaves it
// out (it stayed at notional 0 with its Greeks); its booking deleted then,
// nothing changes. Each change is said once.
TEST_P(ValuationOnDb, TradesBookedClosedOutOrDeletedReachTheBooksAtTheNextRefresh)
{
    VALUATION_DB_SETUP(db);
    ValuationBooks books;
    books.Create(QStringLiteral("Brennic估值"), QStringLiteral("Wind"));
    ASSERT_TRUE(books.Primary() && books.Secondary());
    ValuationBooks::Snapshot snapshot;
    ASSERT_TRUE(books.Refresh(snapshot));
    // Nothing booked meanwhile: nothing changes, twice.
    EXPECT_EQ(books.FollowBookedTrades(false), QString());
    EXPECT_EQ(books.FollowBookedTrades(false), QString());

    auto tradesOf8001 = [&books] {
        ValuationBooks::Snapshot now;
        EXPECT_TRUE(books.Refresh(now));
        return now.accounts.empty() ? -1 : now.accounts[0].primary->tradeCount;
    };
    struct Step
    {
        const char* name;
        std::vector<const char*> sql;
        QString notice;
        size_t trades;
        double v5Notional;  // NaN: not held
        int64_t tradesOf8001;
    };
    const double kGone = std::numeric_limits<double>::quiet_NaN();
    const Step steps[] = {
        {"booked",
         {"insert into option_structure_tier (TradeID, ParamName, ParamValue) select 'V5', ParamName, ParamValue "
          "from option_structure_tier where TradeID='V1'",
          "insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('V5', '8001', '买', "
          "'-')"},
         QStringLiteral("资产估值场外交易变动：新增V5"), 5, 1000000, 4},
        {"closed out in full",
         {"insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationNotionalAmt) values "
          "('V5', 'TS5', '20240306', 1000000)"},
         QStringLiteral("资产估值场外交易变动：移除V5"), 4, kGone, 3},
        {"deleted", {"delete from transaction_info where TradeID='V5'"}, QString(), 4, kGone, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const char* sql : step.sql)
            ASSERT_TRUE(db.Exec(QString::fromUtf8(sql))) << sql;
        const size_t before = SysInfoLog::Count();
        EXPECT_EQ(books.FollowBookedTrades(false), step.notice);
        EXPECT_EQ(RiskNotices(before), step.notice.isEmpty() ? QStringList() : QStringList{step.notice});
        EXPECT_EQ(books.FollowBookedTrades(false), QString());
        for (PDE_Evaluator* book : {books.Primary(), books.Secondary()}) {
            EXPECT_EQ(book->TradeCount(), step.trades);
            const TradeEval_OTC* v5 = book->FindTrade("V5");
            if (std::isnan(step.v5Notional)) {
                EXPECT_EQ(v5, nullptr);
                continue;
            }
            ASSERT_NE(v5, nullptr);
            EXPECT_DOUBLE_EQ(v5->notional, step.v5Notional);
        }
        EXPECT_EQ(tradesOf8001(), step.tradesOf8001);
    }
    books.WaitForEvaluation();
    books.Primary()->WaitForQueuedSolves();
    books.Secondary()->WaitForQueuedSolves();
}

// The monitor left open overnight values its books as of the new day, as one
// opened that morning: V1 (to 20240702) has 85 open days left counted with
// Wednesday 2024-03-06 and 84 on Thursday, under both sources.
TEST_P(ValuationOnDb, TheOpenMonitorTakesUpTheNewDay)
{
    VALUATION_DB_SETUP(db);
    MoveClockTo(kToday, 10 * 3600 * 1000);
    DeskDay& desk = DeskDay::Instance();
    desk.ResetForTests();
    desk.Start();
    desk.Stop();  // the case moves the day, not the watch's timer
    {
        PanelEvaluation panel;
        ASSERT_NE(panel.Books().Primary(), nullptr);
        ASSERT_NE(panel.Books().Secondary(), nullptr);
        const auto v1Days = [](PDE_Evaluator* book) {
            const TradeEval_OTC* v1 = book ? book->FindTrade("V1") : nullptr;
            return v1 ? v1->daysLeft : -1;
        };
        EXPECT_EQ(panel.Books().Primary()->ValuationDate(), kToday);
        EXPECT_EQ(v1Days(panel.Books().Primary()), 85);

        SetToday(20240307);
        MoveClockTo(20240307, 9 * 3600 * 1000);
        desk.Check();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        for (PDE_Evaluator* book : {panel.Books().Primary(), panel.Books().Secondary()}) {
            ASSERT_NE(book, nullptr);
            EXPECT_EQ(book->ValuationDate(), 20240307);
            EXPECT_EQ(v1Days(book), 84);
        }
    }
    desk.ResetForTests();
    MoveClockTo(0, 0);
}

// The new day reaches the open window while the trades cannot be read: the
// books stay on Wednesday (V1 85 days left), with the monitor stopped no
// refresh asks again, so a timer makes them again every 30 s, as 105/107's
// failed reloads: its first firing meets the database still failing, the
// second takes Thursday up (84 days left) and stops it.
TEST_P(ValuationOnDb, BooksWhoseReadFailedAreMadeAgainOnATimer)
{
    VALUATION_DB_SETUP(db);
    MoveClockTo(kToday, 10 * 3600 * 1000);
    {
        PanelEvaluation panel;
        ASSERT_NE(panel.Books().Primary(), nullptr);
        const auto v1Days = [&panel] {
            const TradeEval_OTC* v1 = panel.Books().Primary() ? panel.Books().Primary()->FindTrade("V1") : nullptr;
            return v1 ? v1->daysLeft : -1;
        };
        ASSERT_EQ(v1Days(), 85);
        QTimer* retry = panel.RenewRetryTimer();
        EXPECT_FALSE(retry->isActive());

        SetToday(20240307);
        MoveClockTo(20240307, 9 * 3600 * 1000);
        {
            TestDb::FailingStatement fault(1);
            emit DeskRisk::DeskRiskDay::Instance().DayTakenUp(20240307);
            EXPECT_TRUE(fault.Failed());
        }
        EXPECT_EQ(panel.Books().Primary()->ValuationDate(), kToday);
        EXPECT_EQ(v1Days(), 85);
        ASSERT_TRUE(retry->isActive()) << "only the next refresh would read the trades again";
        EXPECT_EQ(retry->interval(), 30 * 1000);
        {
            TestDb::FailingStatement fault(1);
            ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
            EXPECT_TRUE(fault.Failed());
        }
        EXPECT_EQ(v1Days(), 85);
        EXPECT_TRUE(retry->isActive());
        ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
        EXPECT_EQ(panel.Books().Primary()->ValuationDate(), 20240307);
        EXPECT_EQ(v1Days(), 84);
        EXPECT_FALSE(retry->isActive());
        panel.Books().WaitForEvaluation();
    }
    MoveClockTo(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ValuationOnDb,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB));

} // namespace
