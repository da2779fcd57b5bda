#include "admin/PanelBookAccount.h"
#include "support/InstalledDatabase.h"

#include <QDate>
#include <QTableWidget>

#include <gtest/gtest.h>

// A new run database with run.sh's demo desk: the book window lists the
// desk's books with the day each was made.
TEST(DemoRunBooks, TheBookWindowShowsWhenEachBookWasMade)
{
    TestDb::InstalledDb db(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                           QStringList{"demo_trades.sql", "demo_desk_risk.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    PanelBookAccount panel(0);
    QTableWidget* grid = panel.Grid();
    ASSERT_GE(grid->rowCount(), 3);
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QString created = grid->item(row, 8) ? grid->item(row, 8)->text() : QString();
        EXPECT_TRUE(QDate::fromString(created, QStringLiteral("yyyyMMdd")).isValid())
            << grid->item(row, 0)->text().toStdString() << " created \"" << created.toStdString() << "\"";
    }
}
