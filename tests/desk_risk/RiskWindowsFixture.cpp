/*
 * Sets up and clears away what the risk window cases share, and reads table cells as text. SetUp
 * fixes the day and gives the desk its tick store, a case installs its managers, Deliver sends
 * ticks through the client's handler, and TearDown undoes it. The installed managers are
 * process-wide state.
 */
#include "RiskWindowsFixture.h"

#include "foundation/PackedDateTime.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "net/DispatchTargets.h"
#include "net/OTCClient.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QCoreApplication>
#include <QTableWidget>

#include <thread>

namespace {

constexpr int kToday = 20240306;

} // namespace

namespace riskwindows {

QString Cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// The leftmost match wins; columns without a header item are passed over.
int ColumnOf(QTableWidget* table, const QString& header)
{
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->horizontalHeaderItem(c) && table->horizontalHeaderItem(c)->text() == header)
            return c;
    return -1;
}

QString Cell(QTableWidget* table, int row, const QString& header)
{
    const int column = ColumnOf(table, header);
    QTableWidgetItem* item = column >= 0 ? table->item(row, column) : nullptr;
    return item ? item->text() : QStringLiteral("<none>");
}

// At last 10 the ask is 10.01 and the bid 9.99.
Tick StillTick(INSTRUMENT instrument, double last)
{
    Tick tick;
    tick.Instrument = instrument;
    tick.Status = 0;
    tick.Last = last;
    tick.PreClose = last;
    tick.High = last;
    tick.Low = last;
    tick.AskPrice[0] = last * 1.001;
    tick.BidPrice[0] = last * 0.999;
    return tick;
}

QStringList Column(QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << Cell(table, r, column);
    return out;
}

} // namespace riskwindows

void RiskWindowsTest::SetUp()
{
    ASSERT_TRUE(calendar.ok());
    SetToday(kToday);
    desk.UseTickStore();
}

void RiskWindowsTest::TearDown()
{
    // Windows go first, while the managers are still installed. The slots hold plain pointers to
    // the case's own objects, so both are emptied before another case runs.
    ResetPanelRegistryForTests();
    for (int mode : {0, 1}) {
        DeskRisk::InstallHedgeManager(mode, nullptr);
        DispatchTargets::SetHedgeManager(mode, nullptr);
    }
    SetToday(0);
}

void RiskWindowsTest::InstallManagers(HedgeManager_OTC& own, HedgeManager_OTC& clients)
{
    DeskRisk::InstallHedgeManager(0, &own);
    DeskRisk::InstallHedgeManager(1, &clients);
    DispatchTargets::SetHedgeManager(0, &own);
    DispatchTargets::SetHedgeManager(1, &clients);
}

void RiskWindowsTest::Deliver(const Tick& tick, int rounds)
{
    // The join comes before the event loop turns, so whatever the handler queued is already
    // waiting. An update that queues another may need a further round.
    std::thread network([tick] { OTCClient::HandleTick(tick); });
    network.join();
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}
