#include "desk_risk/DeskRiskPanels.h"

#include "desk_risk/DeskRiskRouting.h"
#include "desk_risk/DialogRiskMonitor.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/PanelDeskHedge.h"
#include "desk_risk/PanelEvaluation.h"
#include "desk_risk/PanelFlatOption.h"
#include "desk_risk/PanelRiskMonitor.h"
#include "ui/mainwindow/ExitNotes.h"
#include "ui/mainwindow/PanelRegistry.h"

namespace {

// On the evaluating manager's worker thread: the window that asked answers.
void EvaluationEndedNotice(HedgeManager_OTC* manager)
{
    switch (DeskRisk::TakeEvaluationAsker(manager)) {
    case DeskRisk::RW_DeskHedge:
        PanelDeskHedge::NotifyCalced();
        break;
    case DeskRisk::RW_RiskMonitor:
        PanelRiskMonitor::NotifyCalced(manager);
        break;
    default:
        // Started by no window: the system messages alone say so.
        PanelDeskHedge::PostCalcedNotice();
        break;
    }
}

} // namespace

void RegisterDeskRiskPanels()
{
    DeskRisk::InstallHedgeManagerStart();
    DeskRisk::SetEvaluationRouter(&EvaluationEndedNotice);
    // Automatic hedging holds while the user is asked to quit, and the
    // question names the lines it stops for.
    static bool holdAdded = false;
    if (!holdAdded) {
        holdAdded = true;
        ExitHold hold;
        hold.hold = &HoldHedging;
        hold.running = &DeskRisk::AutoHedgeLinesAtExit;
        AddExitHold(hold);
    }
    RegisterPanelFactory(50, [] { return new DialogRiskMonitor(nullptr); });
    RegisterPanelFactory(105, [] { return new PanelDeskHedge(nullptr); });
    RegisterPanelFactory(107, [] { return new PanelRiskMonitor(nullptr); });
    RegisterPanelFactory(111, [] { return new PanelFlatOption(0, 0); });
    RegisterPanelFactory(134, [] { return new PanelEvaluation(); });
}
