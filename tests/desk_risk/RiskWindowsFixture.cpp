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
    std::thread network([tick] { OTCClient::HandleTick(tick); });
    network.join();
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}
