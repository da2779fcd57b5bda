#include "refdata_ui/CalendarYearOps.h"
#include "refdata_ui/PanelCounterParty.h"
#include "refdata_ui/RefDataPanels.h"
#include "support/InstalledDatabase.h"
#include "tools/desk_server/DeskDemoCalendar.h"
#include "trading/Shots.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QDate>
#include <QFile>
#include <QSqlQueryModel>
#include <QTemporaryDir>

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

// A new run database with the calendar's closes written first, as run.sh
// does: the holiday list of a year shows the named closes, one row each, and
// no weekend (a weekend has no row of the calendar, as a generated year has
// none either).
TEST(DemoRunCalendar, TheHolidayListShowsTheNamedClosesOnly)
{
    QTemporaryDir seedDir;
    const QString closes = seedDir.filePath("calendar_closes.sql");
    QFile file(closes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(DemoCalendarClosesSql(QDate::currentDate()).toUtf8());
    file.close();
    TestDb::InstalledDb db(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                           QStringList{closes, "demo_trades.sql", "demo_desk_risk.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const int year = QDate::currentDate().year();
    for (int y : {year, year + 1}) {
        SCOPED_TRACE(y);
        const TradeCalendarTable holidays = LoadHolidays(QStringLiteral("CAL_CNY"), QString::number(y));
        EXPECT_EQ(holidays.size(), DemoHolidays(y).size());
        for (const TradeCalendarRow& row : holidays) {
            const QDate day = QDate::fromString(row.Date, QStringLiteral("yyyyMMdd"));
            EXPECT_LE(day.dayOfWeek(), 5) << row.Date.toStdString();
            EXPECT_FALSE(row.Remark.isEmpty()) << row.Date.toStdString();
        }
    }
}

} // namespace
