#include "refdata_ui/PanelCounterParty.h"
#include "refdata_ui/RefDataPanels.h"
#include "support/InstalledDatabase.h"
#include "trading/Shots.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QSqlQueryModel>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A new run database with run.sh's demo desk: the counterparty window lists
// the desk's three counterparties with their clients.
TEST(DemoRunCounterparties, TheCounterpartyWindowListsTheDemoCounterparties)
{
    TestDb::InstalledDb db(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                           QStringList{"demo_trades.sql", "demo_desk_risk.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    RegisterRefDataPanels();
    auto* panel = qobject_cast<PanelCounterParty*>(GetPanel(76));
    ASSERT_NE(panel, nullptr);
    QStringList names;
    for (int r = 0; r < panel->Model()->rowCount(); ++r)
        names << panel->Model()->index(r, 6).data().toString() + "|" + panel->Model()->index(r, 0).data().toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{"东岳资本|C003", "华信证券|C001", "恒远信托|C002"}));
    SaveShot(panel, "demo-76");
    ResetPanelRegistryForTests();
}

} // namespace
