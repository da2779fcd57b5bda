#include "marketdata_ui/editors/EditorPanels.h"
#include "marketdata_ui/editors/PanelAssetCorrelation.h"
#include "marketdata_ui/editors/PanelVanilla.h"
#include "app/Facade.h"
#include "stores/Calendar.h"
#include "support/InstalledDatabase.h"
#include "support/LayoutFit.h"
#include "trading/Shots.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// A run database on any day of the week, weekends too: the vanilla
// valuations (opening on the latest trading day) and the correlations
// (opening on the year up to today) show demo rows when queried as they open.
TEST(DemoRunMarketDays, TheValuationAndCorrelationWindowsShowRowsInTheirOpeningView)
{
    TestDb::InstalledDb db(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                           QStringList{"demo_desk_risk.sql", "demo_market_days.sql", "demo_market_days.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    Calendar calendar(0);
    ASSERT_TRUE(calendar.LoadFromDatabase(QStringLiteral("CAL_CNY")));
    InstallCalendar(&calendar);
    RegisterMarketDataEditorPanels();

    auto* vanilla = qobject_cast<PanelVanilla*>(GetPanel(135));
    ASSERT_NE(vanilla, nullptr);
    vanilla->on_pushButton_query_clicked();
    EXPECT_EQ(vanilla->Table()->rowCount(), 3);
    EXPECT_EQ(ColumnsCutShort(vanilla->Table()), QStringList());
    SaveShot(vanilla, "demo-135");

    auto* correlation = qobject_cast<PanelAssetCorrelation*>(GetPanel(18));
    ASSERT_NE(correlation, nullptr);
    correlation->on_pushButton_query_clicked();
    EXPECT_GE(correlation->Rows().size(), 3u);
    SaveShot(correlation, "demo-18");

    ResetPanelRegistryForTests();
    InstallCalendar(nullptr);
}

} // namespace
