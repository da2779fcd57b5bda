/*
 * Drives the portfolio performance dialog against a freshly installed database: settle a date,
 * show it in the tree and the chart, and report success, failure or an unknown outcome. The
 * fixture loads a script of portfolios and gives account 10001 two local funds. Message boxes are
 * answered by ScriptedDialogs, so an answer must be queued before the slot that opens the box. The
 * stores are not handed to the dialog; they only have to exist while it is used.
 */
#include "app/DatabaseManager.h"
#include "app/records/TradingRecords.h"
#include "products/DialogPortfolioPerformance.h"
#include "products/ProductPanels.h"
#include "stores/AccountManager.h"
#include "stores/PortfolioManager.h"
#include "support/InstalledDatabase.h"
#include "support/CutProxy.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/MultiBarChart.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QTreeWidget>

#include <memory>

namespace {

class PortfolioPerformanceDb : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR),
                                                   QStringList{QStringLiteral("portfolio_performance.sql")});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        portfolios = std::make_unique<PortfolioManager>();
        accounts = std::make_unique<AccountManager>(QString(), false);
        // Both funds belong to account 10001 and differ in type, so the tree shows them as two
        // children of one account. The balance has three decimals to show the rounding to
        // 1,234,567.89.
        Fund stock;
        stock.Account = 10001;
        stock.AccountType = AT_Stock;
        stock.Balance = 1234567.891;
        Fund futures = stock;
        futures.AccountType = AT_Futures;
        futures.Balance = 10;
        accounts->LocalAccounts().AddFund(stock);
        accounts->LocalAccounts().AddFund(futures);
        RegisterProductPanels();
    }
    // Teardown runs against the order of SetUp: panels and dialog factory first, then the stores,
    // and the database last. It also runs after a failed or skipped SetUp, where resetting an
    // empty pointer does nothing.
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        SetPortfolioPerformanceDialogFactory(nullptr);
        accounts.reset();
        portfolios.reset();
        db.reset();
    }

    // Declared first and therefore destroyed last, which keeps the same order as TearDown.
    std::unique_ptr<TestDb::InstalledDb> db;
    std::unique_ptr<PortfolioManager> portfolios;
    std::unique_ptr<AccountManager> accounts;
};

// Matches the id in column 1 among the top-level rows only and returns null if there is none. Look
// the row up again after a show or a query instead of keeping the pointer.
QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& id)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(1) == id)
            return tree->topLevelItem(i);
    return nullptr;
}

TEST_P(PortfolioPerformanceDb, SettlesShowsAndCharts)
{
    auto* dialog = qobject_cast<DialogPortfolioPerformance*>(GetPanel(119));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("组合绩效"));
    QTreeWidget* tree = dialog->treeWidget;
    ASSERT_EQ(tree->columnCount(), 19);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* alone = TopItem(tree, "5");
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->text(0), QStringLiteral("空组合"));
    EXPECT_EQ(alone->text(2), QStringLiteral("公司"));
    EXPECT_EQ(alone->childCount(), 0);
    QTreeWidgetItem* top = TopItem(tree, "1");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->childCount(), 2);
    // The order of the two accounts is not fixed, so the one with id 10001 is picked by its text.
    QTreeWidgetItem* first = top->child(0)->text(1) == "10001" ? top->child(0) : top->child(1);
    EXPECT_EQ(first->text(0), QStringLiteral("账户"));
    EXPECT_EQ(first->text(2), QStringLiteral("1"));
    EXPECT_EQ(first->text(4), QStringLiteral("0.00"));  // nothing loaded yet
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->text(0), QStringLiteral("股票"));
    EXPECT_EQ(first->child(0)->text(1), QStringLiteral("10001"));
    EXPECT_EQ(first->child(0)->text(4), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(first->child(1)->text(0), QStringLiteral("期货"));

    dialog->dateEdit->setDate(QDate(2024, 1, 5));
    ScriptedDialogs dialogs;
    // Queued before the slot runs, because the slot returns only after its message box has been
    // answered.
    dialogs.Button(QMessageBox::Ok);
    dialog->on_pushButton_settle_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("资产组合清算完成"));
    // Only the portfolio with children gets a computed row.
    EXPECT_EQ(db->Rows(QStringLiteral("select PortfolioID, Value1, DeltaPL from account_portfolio_settle "
                                      "where IsTrade='0' and date=20240105")).size(), 1);

    // Settling wrote the row to the database; the tree takes the figures from there with this
    // call.
    dialog->on_pushButton_show_clicked();
    top = TopItem(tree, "1");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(4), QStringLiteral("1,000,234.50"));
    EXPECT_EQ(top->text(12), QStringLiteral("11.00"));
    EXPECT_EQ(top->text(17), QStringLiteral("66.00"));
    // Groups: the two accounts, then their portfolio, then the lone one.
    const QStringList labels = dialog->chart->GroupLabels();
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[2], QStringLiteral("1"));
    EXPECT_EQ(labels[3], QStringLiteral("5"));
    ASSERT_EQ(dialog->chart->Rows().size(), 4);
    // Row 2 is the group of portfolio 1. Its value 0 equals the 11.00 of column 12 and its value 5
    // the 66.00 of column 17, so tree and chart agree.
    EXPECT_DOUBLE_EQ(dialog->chart->Rows()[2][0], 11);
    EXPECT_DOUBLE_EQ(dialog->chart->Rows()[2][5], 66);

    // A date without rows shows zeros everywhere.
    dialog->dateEdit->setDate(QDate(2024, 1, 8));
    dialog->on_pushButton_show_clicked();
    EXPECT_EQ(TopItem(tree, "1")->text(4), QStringLiteral("0.00"));
}

TEST_P(PortfolioPerformanceDb, FailedSettlementIsReported)
{
    auto* dialog = qobject_cast<DialogPortfolioPerformance*>(GetPanel(119));
    ASSERT_NE(dialog, nullptr);
    // Dropped after the dialog was created, so the dialog opens normally and the settlement is
    // what fails. Each test installs its own database, so the others keep the table.
    ASSERT_TRUE(db->Exec(QStringLiteral("drop table account_portfolio_settle")));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    dialog->on_pushButton_settle_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("资产组合清算失败"));
}

// The commit of a settlement whose reply is lost: the store answers Unknown
// (not Failed), the dialog warns that the outcome is unknown, and the nodes
// show what the database holds: the server had committed the computed row.
TEST_P(PortfolioPerformanceDb, ALostCommitReplyIsToldAsUnknown)
{
    if (GetParam() != TestDb::Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString error;
    // From here on the manager talks to the server through the proxy, which is what makes the cut
    // below possible.
    ASSERT_TRUE(TestDb::ConnectThrough(db->manager(), proxy.port(), &error)) << error.toStdString();
    auto* dialog = qobject_cast<DialogPortfolioPerformance*>(GetPanel(119));
    ASSERT_NE(dialog, nullptr);
    dialog->dateEdit->setDate(QDate(2024, 1, 5));

    // The commit itself reaches the server and only the answer is lost. The client cannot tell
    // this from a commit that never arrived, hence an outcome that is neither success nor failure.
    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    dialog->on_pushButton_settle_clicked();
    // Shows that the cut did happen; otherwise the case would have tested an ordinary settlement.
    EXPECT_TRUE(proxy.CutDone());
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("结果未知"));
    EXPECT_EQ(dialogs.Seen()[0].text, OutcomeUnknownText());
    // The count is read without reopening the connection in the test, so the session must be
    // usable again once the slot returns.
    EXPECT_EQ(db->Rows(QStringLiteral("select count(*) from account_portfolio_settle "
                                      "where IsTrade='0' and date=20240105")),
              QStringList{"1"});
    dialog->on_pushButton_query_clicked();
    ASSERT_NE(TopItem(dialog->treeWidget, "1"), nullptr);
    EXPECT_EQ(TopItem(dialog->treeWidget, "1")->text(4), QStringLiteral("1,000,234.50"));

    // The store alone, settling again.
    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    EXPECT_EQ(portfolios->Settle(20240105), WriteOutcome::Unknown);
    EXPECT_TRUE(proxy.CutDone());
}

TEST_P(PortfolioPerformanceDb, PortfolioTreeRunsItModally)
{
    ScriptedDialogs dialogs;
    bool ran = false;
    // The callback stands in for the user. A request may carry no dialog, so the pointer is tested
    // before the title is read. The Rejected result ends the modal run, and ran stays false if no
    // dialog was ever asked for.
    dialogs.Then([&](const Dialogs::Request& request) {
        ran = request.dialog && request.dialog->windowTitle() == QStringLiteral("组合绩效");
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        return answer;
    });
    RunPortfolioPerformanceDialog();
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(Backends, PortfolioPerformanceDb,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const ::testing::TestParamInfo<TestDb::Backend>& info) {
                             return TestDb::BackendName(info.param);
                         });

} // namespace
