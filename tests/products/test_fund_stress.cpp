/*
 * Checks the liquidity stress of the products, from one line of figures up to the window that
 * shows it. The plain tests fill StressLine and StressScenario by hand. The database tests seed
 * one product with a clearing row and one without, then read the result through FundStress and
 * through the panel, whose slots are called directly. Compute derives a line's figures, the
 * scenario keys its lines by account, and the panel adds one top-level row per scenario. The
 * margin and account stores are never passed to these calls, so they must be built and loaded
 * beforehand.
 */
#include "tests/products/ProductTestSupport.h"

#include "products/FundStress.h"
#include "products/PanelFundStress.h"
#include "products/ProductPanels.h"
#include "stores/FeeMarginStore.h"
#include "stores/AccountManager.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/SecuInfo.h"
#include "support/FailingReads.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

TEST(StressLineFigures, HedgeMarginFollowsTheFuturesSide)
{
    struct Case
    {
        double F, gamma, expectedHM;
    } cases[] = {
        {100000, 1500, -6000},  // H -150,000 offsets the long futures: margin released
        {100000, 2500, 6000},   // H -250,000: the excess takes margin
        {0, 2500, 30000},       // no futures: |H| x m
    };
    // With a first argument of 1.0, H is -100 x gamma and HM is (|F + H| - |F|) x m. For gamma
    // 1500, |100,000 - 150,000| is 50,000, so (50,000 - 100,000) x 0.12 = -6,000. For gamma 2500
    // the net is 150,000, which gives 50,000 x 0.12 = 6,000.
    for (const Case& c : cases) {
        StressLine line;
        line.F = c.F;
        line.Gamma = c.gamma;
        line.Compute(1.0, 0.12);
        EXPECT_DOUBLE_EQ(line.H, -100 * c.gamma);
        EXPECT_NEAR(line.HM, c.expectedHM, 1e-9) << "F " << c.F << " gamma " << c.gamma;
        EXPECT_DOUBLE_EQ(line.SH, 100 * c.gamma);
    }
    StressLine line;
    line.Gamma = 10000;
    // The first argument scales the hedge: -100 x 10,000 x 0.05 = -50,000. SH is the same amount
    // with the sign turned.
    line.Compute(0.05, 1.0);
    EXPECT_DOUBLE_EQ(line.H, -50000);
    EXPECT_DOUBLE_EQ(line.SH, 50000);
    EXPECT_EQ(line.RiskDegreeText(), QStringLiteral("-"));  // M + A + FP is 0
    // The text is formatted from RD as it stands, without another Compute. M + A = 10,000 is there
    // to lift the denominator off zero, which would print the dash.
    line.M = 8765;
    line.A = 10000 - 8765;
    line.HM = 0;
    line.RD = 0.8765;
    EXPECT_EQ(line.RiskDegreeText(), QStringLiteral("87.65%"));
}

// The account alone is the key: a repeat returns false and leaves both the stored line and the
// order list as they were.
TEST(StressScenarioLines, SecondLineOfAnAccountIsNotAdded)
{
    StressScenario s;
    StressLine a;
    a.account = 8;
    a.name = QStringLiteral("first");
    EXPECT_TRUE(s.Add(a));
    a.name = QStringLiteral("second");
    EXPECT_FALSE(s.Add(a));
    EXPECT_EQ(s.lines.at(8).name, QStringLiteral("first"));
    EXPECT_EQ(s.order.size(), 1u);
}

class FundStressDb : public producttest::TradeDb
{
protected:
    void SetUp() override
    {
        producttest::TradeDb::SetUp();
        // A fatal assertion or a skip in the base SetUp returns from that function only, so it is
        // checked here before the stores and the database are used.
        if (HasFatalFailure() || IsSkipped())
            return;
        struct
        {
            INSTRUMENT id;
            const char* code;
        } securities[] = {{180000000000204001LL, "204001"},
                          {280000000000131810LL, "131810"},
                          {100000000000511990LL, "511990"},
                          {400000000000002401LL, "IC2401"}};
        for (const auto& s : securities) {
            SecuInfo info{};
            info.Id = s.id;
            std::strcpy(info.Code, s.code);
            secu.AddSecuInfo(info);
        }
        // Book 8 holds repos of 1,000 + 2,000 and 500 of 511990. The 9,999 of 600000 and the 7,777
        // dated one day earlier must stay out of those sums.
        const char* rows[] = {
            "insert into product_info values ('P1','产品一','正在运作','私募','20230101','8')",
            "insert into product_info values ('P9','无清算','正在运作','私募','20230101','9')",
            "insert into book_clear values (8,'20240105',1000000,5000,1500)",
            "insert into fund_account_stock (TradeDate, Account, FundAvail, StockMarketValue) "
            "values ('20240105', 8, 40000, 70000)",
            "insert into fund_account_fut_opt (Account, TradeDate, FundAvail, MarginOccupied, MarketValue_equity) "
            "values (8, '20240105', 200000, 300000, 100000)",
            "insert into position_stock (TradeDate, Account, SecuCode, MarketValue) values ('20240105','8','204001',1000)",
            "insert into position_stock (TradeDate, Account, SecuCode, MarketValue) values ('20240105','8','131810',2000)",
            "insert into position_stock (TradeDate, Account, SecuCode, MarketValue) values ('20240105','8','511990',500)",
            "insert into position_stock (TradeDate, Account, SecuCode, MarketValue) values ('20240105','8','600000',9999)",
            "insert into position_stock (TradeDate, Account, SecuCode, MarketValue) values ('20240104','8','204001',7777)",
            "insert into info_margin values (0, 20240105, 'IC2401', 0.12, 0)",
        };
        for (const char* sql : rows)
            ASSERT_TRUE(db->Exec(QString::fromUtf8(sql))) << sql;
        RegisterProductPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        producttest::TradeDb::TearDown();
    }
};

TEST_P(FundStressDb, NearestIcContractGivesTheMarginRate)
{
    FeeMarginStore margins;
    // IcMarginRate takes only a date, so the rate reaches it through this loaded store, which has
    // to stay in scope for the calls below.
    margins.LoadMargins();
    OpenDiskInfoLog::ResetForTests();
    EXPECT_DOUBLE_EQ(FundStress::IcMarginRate(QDate(2024, 1, 5)), 0.12);
    EXPECT_DOUBLE_EQ(FundStress::IcMarginRate(QDate(2023, 11, 20)), 0.12);  // the nearest month ahead
    EXPECT_DOUBLE_EQ(FundStress::IcMarginRate(QDate(2024, 2, 1)), 1.0);     // nothing from then on
}

TEST_P(FundStressDb, ScenariosAddAndClear)
{
    FeeMarginStore margins;
    margins.LoadMargins();
    OpenDiskInfoLog::ResetForTests();
    auto* window = qobject_cast<PanelFundStress*>(GetPanel(116));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("流动性压测"));
    QTreeWidget* tree = window->treeWidget;
    ASSERT_EQ(tree->columnCount(), 22);
    // The test sets the date alone; the 5% shock comes from the window's own starting values.
    window->dateEdit->setDate(QDate(2024, 1, 5));
    window->on_pushButton_add_clicked();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("5_1%*S_期货优先"));
    ASSERT_EQ(top->childCount(), 1);  // book 9 has no clearing row
    QTreeWidgetItem* p = top->child(0);
    EXPECT_EQ(p->data(0, Qt::UserRole + 1).toUInt(), 8u);
    // H is -100 x 1,500 x 0.05 = -7,500 and HM is (92,500 - 100,000) x 0.12 = -900. Column 17 is
    // 200,000 + 5,000 + 900 = 205,900. The risk degree is (300,000 - 900) / (300,000 + 200,000 +
    // 5,000) = 59.23%. Column 20 is 40,000 + 3,000 + 500 + 7,500 = 51,000.
    const QStringList expected = {"",          "产品一",  "8",        "200,000", "40,000",  "3,000",  "0",
                                  "500",       "1,000,000", "5,000",  "1,500",   "100,000", "70,000", "370,000",
                                  "-7,500",    "5,000",   "-900",     "205,900", "59.23%",  "7,500",  "51,000"};
    for (int c = 0; c < expected.size(); ++c)
        EXPECT_EQ(p->text(c), expected[c]) << "column " << c;

    // A ratio that is no number counts as 0, so H is 0 and has to print without a minus sign. The
    // two equal scenarios are not merged: each add makes its own row.
    window->lineEdit_ratio->setText(QStringLiteral("abc"));
    window->on_pushButton_add_clicked();
    window->on_pushButton_add_clicked();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(14), QStringLiteral("0"));
    window->on_pushButton_clear_clicked();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// Two users' books, both cleared on the day: the stress lists the products
// of the user's books only; before a login every product.
TEST_P(FundStressDb, OnlyTheUsersProductsAreStressed)
{
    // The clearing row makes the product of book 9 eligible too, so only the user's binding can
    // leave it out.
    for (const char* sql : {"insert into book_clear values (9,'20240105',500000,2000,700)",
                            "insert into account_user values ('trader1', 8, 20240102)",
                            "insert into account_user values ('trader2', 9, 20240102)"})
        ASSERT_TRUE(db->Exec(QString::fromUtf8(sql))) << sql;
    const struct
    {
        const char* user;  // empty: no login
        std::vector<int32_t> accounts;
    } cases[] = {
        {"", {8, 9}},
        {"trader1", {8}},
        {"trader2", {9}},
        {"nobody", {}},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that one user's store is gone before the next case starts.
        std::unique_ptr<AccountManager> store;
        if (*c.user) {
            store = std::make_unique<AccountManager>(QLatin1String(c.user), false);
            store->LoadUserAccountIds();
        }
        const StressScenario scenario = FundStress::BuildScenario(QDate(2024, 1, 5), 0.05, 0.12);
        std::vector<int32_t> order = scenario.order;
        // Sorted because the test fixes which accounts are listed, not their order. A user without
        // books must get an empty list, not the full one of the case without login.
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, c.accounts) << c.user;
    }
}

// A read of the stress that fails (the funds report, the stock positions or
// the futures funds) is no product without repos or futures (no risk): the
// scenario holds no line and its row says 读取失败; the scenario added once
// the database answers reads as ScenariosAddAndClear's (product 8, 3,000 of
// one-day repos).
TEST_P(FundStressDb, AFailedReadIsNoStressWithoutPositions)
{
    FeeMarginStore margins;
    margins.LoadMargins();
    auto* window = qobject_cast<PanelFundStress*>(GetPanel(116));
    ASSERT_NE(window, nullptr);
    QTreeWidget* tree = window->treeWidget;
    window->dateEdit->setDate(QDate(2024, 1, 5));
    const char* reads[] = {"book_clear", "select * from position_stock", "select * from fund_account_fut_opt"};
    for (const char* read : reads) {
        SCOPED_TRACE(read);
        // The window lives through the whole loop, so the rows of the previous read are cleared
        // before the counts below.
        window->on_pushButton_clear_clicked();
        {
            // The reads fail only while this object lives; the closing brace lets the database
            // answer again for the second add.
            TestDb::FailingReads away({QString::fromLatin1(read)});
            const StressScenario scenario = FundStress::BuildScenario(QDate(2024, 1, 5), 0.05, 0.12);
            EXPECT_FALSE(scenario.whole);
            EXPECT_TRUE(scenario.lines.empty());
            window->on_pushButton_add_clicked();
            // Without this check the case would prove nothing if the text matched no statement.
            EXPECT_GT(away.Failed(), 0);
        }
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(1), QStringLiteral("读取失败"));
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
        // The failed row stays and the good scenario goes below it, at index 1.
        window->on_pushButton_add_clicked();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(5), QStringLiteral("3,000"));
    }
}

VELK_PRODUCT_BACKENDS(FundStressDb);

} // namespace
