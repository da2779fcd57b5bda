#include "products/PanelProductManagement.h"
#include "products/PanelTradeOTC_Simple.h"
#include "products/PanelTradeOptionOTC.h"
#include "products/ProductPanels.h"
#include "app/records/ReportRows.h"
#include "support/InstalledDatabase.h"
#include "support/LayoutFit.h"
#include "trading/Shots.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QStringList kDemoTrades = {"DC001", "DC002", "DH001", "DH002", "DH003", "DH004"};

QStringList Column(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        if (const QTableWidgetItem* item = table->item(r, column))
            texts << item->text();
    texts.sort();
    return texts;
}

// A new run database with run.sh's demo desk: the trade and product windows
// show its rows in the view they open with.
class DemoRunLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb::InstalledDb>(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                                                   QStringList{"demo_trades.sql", "demo_desk_risk.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        RegisterProductPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        db.reset();
    }

    std::unique_ptr<TestDb::InstalledDb> db;
};

TEST_F(DemoRunLists, TheSixDemoTradesShowInEveryTradeList)
{
    // "场外交易列表" and "成交簿记" list every option trade as they open.
    for (int panel : {86, 131}) {
        SCOPED_TRACE(panel);
        auto* list = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(panel));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Column(list->tableWidget_trade, 6), kDemoTrades);
        EXPECT_EQ(Column(list->tableWidget_trade, 14), (QStringList{"雪球", "雪球", "雪球", "香草", "香草", "香草"}));
        SaveShot(list, panel == 86 ? "demo-86" : "demo-131");
    }
    // The trade list, queried with the filters it opens with.
    auto* report = qobject_cast<PanelTradeOptionOTC*>(GetPanel(36));
    ASSERT_NE(report, nullptr);
    report->on_pushButton_query_clicked();
    QStringList ids;
    for (const CounterpartyTradeReportRow& row : report->Rows())
        ids << row.TradeID;
    ids.sort();
    EXPECT_EQ(ids, kDemoTrades);
    SaveShot(report, "demo-36");
}

TEST_F(DemoRunLists, TheDemoProductsAreRunningAndShowInTheProductWindow)
{
    auto* products = qobject_cast<PanelProductManagement*>(GetPanel(99));
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(Column(products->tableWidget_account, 1), (QStringList{"P10001", "P10002", "P20001"}));
    EXPECT_EQ(Column(products->tableWidget_account, 2), (QStringList{"正在运作", "正在运作", "正在运作"}));
    // Names, codes, states and their headers read whole, as do the first product's structures.
    EXPECT_EQ(ColumnsCutShort(products->tableWidget_account), QStringList());
    EXPECT_EQ(ColumnsCutShort(products->tableWidget_structure), QStringList());
    SaveShot(products, "demo-99");
}

// Each demo trade stores its quantity exact: notional / initial price in its
// shortest exact text, as a booking stores it (5,000,000 / 3,500 =
// 1428.5714285714287, not 1428), and the product window shows it to the cent.
TEST_F(DemoRunLists, TheDemoQuantitiesAreNotionalOverInitialPriceExact)
{
    const QStringList rows = db->Rows(QStringLiteral(
        "select t.TradeID, t.UndrlygAssetQty, t.NotinalPrincipleAmt, s.UndrlygAssetInitialPrice "
        "from transaction_info t join option_structure s on s.TradeID = t.TradeID"));
    ASSERT_EQ(rows.size(), kDemoTrades.size()) << rows.join(QLatin1Char('\n')).toStdString();
    for (const QString& row : rows) {
        SCOPED_TRACE(row.toStdString());
        const QStringList f = row.split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 4);
        const double quantity = f[2].toDouble() / f[3].toDouble();
        EXPECT_EQ(f[1].toStdString(), QString::number(quantity, 'g', QLocale::FloatingPointShortest).toStdString());
    }
    // 2,000,000 / 6.60 and 5,000,000 / 3,500 worked by hand to 17 digits.
    const QStringList quantities =
        db->Rows(QStringLiteral("select TradeID, UndrlygAssetQty from transaction_info where TradeID in ('DH001', 'DH003')"));
    EXPECT_EQ(quantities.join(QLatin1Char(' ')).toStdString(), "DH001|303030.30303030304 DH003|1428.5714285714287");

    auto* products = qobject_cast<PanelProductManagement*>(GetPanel(99));
    ASSERT_NE(products, nullptr);
    products->LoadStructures(QStringLiteral("10001"));
    EXPECT_EQ(Column(products->tableWidget_structure, 7).join(QLatin1Char(' ')).toStdString(),
              "1,428.57 303,030.30 454,545.45");
}

} // namespace
