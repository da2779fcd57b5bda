#pragma once

// Before the pricing headers: newmat defines a VERSION macro.
#include "net/ApplicationOTC_Client.h"

#include "DeskFixture.h"
#include "LegTestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

class HedgeManager_OTC;
class QTableWidget;

namespace riskwindows {

// A cell's text as a window shows it; "<none>" where the row has no item.
QString Cell(QTableWidget* table, int row, int column);
// A column's texts, top to bottom.
QStringList Column(QTableWidget* table, int column);
// The column whose header reads `header`; -1 when none does.
int ColumnOf(QTableWidget* table, const QString& header);
// The cell under that header; "<none>" where there is no such item.
QString Cell(QTableWidget* table, int row, const QString& header);
// A tick standing at last: the day's range and previous close on it, a tenth
// of a percent either side.
Tick StillTick(INSTRUMENT instrument, double last);

} // namespace riskwindows

// The desk risk windows (105, 107, 134) on 2024-03-06: a weekday calendar,
// the desk with a tick store of its own and the running application object
// whose handlers take the network thread's ticks. A case installs the hedge
// managers; TearDown closes the windows and takes the managers out again.
class RiskWindowsTest : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Both managers, for the windows and for the dispatch.
    static void InstallManagers(HedgeManager_OTC& own, HedgeManager_OTC& clients);
    // A tick as the server link delivers it: on the network thread, then
    // `rounds` turns of the event loop land the queued updates.
    static void Deliver(const Tick& tick, int rounds = 1);

    legtest::WeekdayCalendar calendar;
    DeskTest::Desk desk;
    ApplicationOTC_Client running;
};

// The books of risk_monitor_books.sql on `backend`: the case's db and dictionary.
#define RISK_BOOKS_DB(backend)                                                      \
    legtest::LegDatabase db((backend), {QStringLiteral("risk_monitor_books.sql")}); \
    ASSERT_TRUE(db.ok()) << db.error().toStdString();                               \
    legtest::LoadedDictionary dictionary
