#include "pricing/LegTestSupport.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/pricing_panel/StructureValidation.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeOTC.h"
#include "app/SqlHelpers.h"
#include "products/PanelTradeOTC_Simple.h"
#include "products/ProductHooks.h"
#include "products/ProductPanels.h"
#include "support/InstalledDatabase.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// 场外交易列表 (86) on run.sh's demo desk, with the pricing windows' parameter
// table behind its structure pane.
class TradeListStructure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb::InstalledDb>(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                                                   QStringList{"demo_structure_catalogue.sql", "demo_trades.sql",
                                                               "demo_desk_risk.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        dictionary = std::make_unique<legtest::LoadedDictionary>();
        RegisterProductPanels();
        RegisterPricingUiPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        ProductHooks::SetFillParamTable({});
        ProductHooks::SetOpenObservationEditor({});
        ProductHooks::SetPricingLoadTradeNo({});
        dictionary.reset();
        db.reset();
    }

    std::unique_ptr<TestDb::InstalledDb> db;
    std::unique_ptr<legtest::LoadedDictionary> dictionary;
};

} // namespace

// Every demo trade's structure reads whole in the list's structure pane: the
// parameter names and each value of its leg, none cut by its column and none
// pushed out of the pane (a snowball's leg column outgrew the pane's as-built
// 350 pixels, and its values read "6" for 6.60 behind a scroll bar).
TEST_F(TradeListStructure, EveryDemoLegReadsWhole)
{
    auto* list = qobject_cast<PanelTradeOTC_Simple*>(GetPanel(86));
    ASSERT_NE(list, nullptr);
    list->resize(1600, 1000);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    ASSERT_EQ(list->tableWidget_trade->rowCount(), 6);
    ScriptedDialogs dialogs;
    QTableWidget* param = list->tableWidget_param;
    for (int row = 0; row < list->tableWidget_trade->rowCount(); ++row) {
        const QString trade = list->tableWidget_trade->item(row, 6)->text();
        SCOPED_TRACE(trade.toStdString());
        list->tableWidget_trade->setCurrentCell(row, 6);
        list->on_pushButton_structure_clicked();
        QCoreApplication::processEvents();
        ASSERT_GT(param->rowCount(), 5);
        // The whole observation list stays in its cell's item for the read-back,
        // hidden under the cell's label and button: not a text the user reads.
        QStringList cut;
        for (const QString& c : ColumnsCutShort(param))
            if (!c.contains(QLatin1Char('_')))
                cut << c;
        EXPECT_EQ(cut, QStringList());
        EXPECT_EQ(ColumnsOutOfView(param), QStringList()) << param->width();
    }
    EXPECT_TRUE(dialogs.Seen().empty());
}

// Every demo trade passes the checks 组合定价 and the calculator make before
// they price it: the snowballs' last knock-out observation fell a month before
// their maturity ("最后敲出观察日与到期日不符") while 105 and 107 valued them.
TEST_F(TradeListStructure, EveryDemoTradePassesThePricingChecks)
{
    std::vector<QString> ids;
    ASSERT_TRUE(QueryColumnValues(QStringLiteral("select TradeID from transaction_info order by TradeID"), ids));
    ASSERT_EQ(ids.size(), 6u);
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        OptionStructure leg;
        ASSERT_TRUE(LoadOptionStructure(id, leg));
        QString error;
        EXPECT_TRUE(ValidateStructure(leg, error, false)) << error.toStdString();
        if (leg.GetParam(QStringLiteral("结构")) != QStringLiteral("雪球"))
            continue;
        Trade_OTC trade;
        StructureToTrade(leg, trade);
        EXPECT_TRUE(CheckKnockOutCounts(trade, error)) << error.toStdString();
    }
}
