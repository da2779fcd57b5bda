#include "desk_risk/DeskRiskPanels.h"

#include "desk_risk/DialogRiskMonitor.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/PanelDeskHedge.h"
#include "desk_risk/PanelEvaluation.h"
#include "desk_risk/PanelFlatOption.h"
#include "desk_risk/PanelRiskMonitor.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterDeskRiskPanels()
{
    DeskRisk::InstallHedgeManagerStart();
    DeskRisk::SetEvaluationNotice(&PanelDeskHedge::NotifyCalced);
    RegisterPanelFactory(50, [] { return new DialogRiskMonitor(nullptr); });
    RegisterPanelFactory(105, [] { return new PanelDeskHedge(nullptr); });
    RegisterPanelFactory(107, [] { return new PanelRiskMonitor(nullptr); });
    RegisterPanelFactory(111, [] { return new PanelFlatOption(0, 0); });
    RegisterPanelFactory(134, [] { return new PanelEvaluation(); });
}
