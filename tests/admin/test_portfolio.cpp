/*
 * Checks the portfolio window's tree against rows loaded from a fixture and funds put into the
 * account store by hand. The tests build the stores first and the panel after them, then compare
 * the whole tree as text lines, so that a misplaced or extra item shows up as well as a missing
 * one. Edits to the tree are made through the panel's slots and undone by a query.
 */
#include "AdminTestSupport.h"

#include "admin/PanelPortfolio.h"
#include "app/records/TradingRecords.h"
#include "stores/AccountManager.h"
#include "stores/PortfolioManager.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/ExternalWindows.h"

#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>

using AdminTest::AdminDbTest;

namespace {

// Each item as "depth:col0|col1|col2|col3" in pre-order.
QStringList TreeLines(QTreeWidget* tree)
{
    QStringList lines;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        // The four texts go into one arg() call, so a %2 inside an item's text is not taken for a
        // place to fill.
        lines << QStringLiteral("%1:%2|%3|%4|%5")
                     .arg(depth)
                     .arg(item->text(0), item->text(1), item->text(2), item->text(3));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

class PortfolioTree : public AdminDbTest
{
protected:
    QStringList Fixtures() const override { return {QStringLiteral("portfolio_fixture.sql")}; }
};

} // namespace

TEST_P(PortfolioTree, ShowsTheStoresTreeWithTheAccountsFunds)
{
    // Funds are given to account 1001 alone, so its item gets the 股票 (type 0) and 期货 (type 1)
    // children while 1002 stays a leaf.
    AccountManager accounts;
    Fund stock;
    stock.Account = 1001;
    stock.AccountType = 0;
    Fund futures = stock;
    futures.AccountType = 1;
    accounts.LocalAccounts().AddFund(stock);
    accounts.LocalAccounts().AddFund(futures);
    PortfolioManager store;

    PanelPortfolio panel;
    EXPECT_EQ(panel.windowTitle(), "资产组合管理");
    const QStringList expected = {
        "0:公司组合|1|公司|1",   "1:子组合|10|1|2",     "2:账户|1001|10|3", "3:股票|1,001.00||",
        "3:期货|1,001.00||",     "2:账户|1002|10|3",    "0:空组合|2|公司|1",
    };
    EXPECT_EQ(TreeLines(panel.Tree()), expected) << TreeLines(panel.Tree()).join('\n').toStdString();

    // Adding under a portfolio id works; an id that no item shows adds nothing.
    panel.ParentEdit()->setText("1003");
    panel.NumberEdit()->setText("99");
    panel.on_pushButton_add_clicked();
    EXPECT_EQ(TreeLines(panel.Tree()), expected);
    panel.ParentEdit()->setText("10");
    panel.on_pushButton_add_clicked();
    QTreeWidgetItem* sub = panel.Tree()->topLevelItem(0)->child(0);
    ASSERT_EQ(sub->childCount(), 3);
    EXPECT_EQ(sub->child(2)->text(1), "99");
    EXPECT_EQ(sub->child(2)->text(4), panel.TimeEdit()->text());

    // Account 1001 is removed with its two fund items, leaving 1002 and the added 99.
    panel.Tree()->setCurrentItem(sub->child(0));
    panel.deleteItem();
    EXPECT_EQ(sub->childCount(), 2);
    panel.Tree()->setCurrentItem(panel.Tree()->topLevelItem(0));
    panel.deleteItem();  // a top-level item stays
    EXPECT_EQ(panel.Tree()->topLevelItemCount(), 2);

    // The query brings 1001 back and drops 99: neither edit reached the data the tree is read
    // from.
    panel.on_pushButton_query_clicked();
    EXPECT_EQ(TreeLines(panel.Tree()), expected);
}

TEST_P(PortfolioTree, PerformanceButtonRunsTheInstalledDialogOrLogsItsAbsence)
{
    PortfolioManager store;
    PanelPortfolio panel;
    panel.on_pushButton_show_clicked();  // nothing installed: only logged
    ScriptedDialogs dialogs;
    dialogs.Result(QDialog::Rejected);
    SetPortfolioPerformanceDialogFactory([] {
        auto* dialog = new QDialog;
        dialog->setWindowTitle("组合绩效");
        return dialog;
    });
    panel.on_pushButton_show_clicked();
    // The factory outlives the test, so it is taken out for later ones.
    SetPortfolioPerformanceDialogFactory(nullptr);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    dialogs.Button(QMessageBox::Ok);
    panel.on_pushButton_check_clicked();
    EXPECT_EQ(dialogs.Seen()[1].text, "检查资产组合的设置的完备性");
}

ADMIN_BACKENDS(PortfolioTree);
