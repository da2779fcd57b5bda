/*
 * Ties each editor panel to its number in the panel registry through a factory that captures
 * nothing and builds a new panel on every call, so registering creates no panel.
 */
#include "marketdata_ui/editors/EditorPanels.h"

#include "marketdata_ui/editors/PanelAssetCorrelation.h"
#include "marketdata_ui/editors/PanelCurves.h"
#include "marketdata_ui/editors/PanelDailyQuote.h"
#include "marketdata_ui/editors/PanelVanilla.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterMarketDataEditorPanels()
{
    RegisterPanelFactory(18, [] { return new PanelAssetCorrelation; });
    RegisterPanelFactory(56, [] { return new PanelDailyQuote(0); });
    RegisterPanelFactory(79, [] { return new PanelCurveRate; });
    RegisterPanelFactory(80, [] { return new PanelCurveDividend; });
    RegisterPanelFactory(135, [] { return new PanelVanilla; });
}
