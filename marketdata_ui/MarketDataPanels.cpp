/*
 * Registers factories for panels 124 to 126, adds the editor panels, and gives the main window
 * hooks to create and reload its own config dialog. Each factory call builds a new object.
 */
#include "marketdata_ui/MarketDataPanels.h"

#include "marketdata_ui/data_market/DialogDataConfig.h"
#include "marketdata_ui/data_market/DialogDataMarket.h"
#include "marketdata_ui/data_market/PanelUploadData.h"
#include "marketdata_ui/editors/EditorPanels.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterMarketDataPanels()
{
    RegisterPanelFactory(124, [] { return new DialogDataMarket; });
    RegisterPanelFactory(125, [] { return new DialogDataConfig; });
    RegisterPanelFactory(126, [] { return new PanelUploadData; });
    RegisterMarketDataEditorPanels();
    // The main window keeps a dialog of its own and reloads it before each showing.
    SetDataConfigDialogHooks([]() -> QWidget* { return new DialogDataConfig; },
                             [](QWidget* dialog) {
                                 // The hook gets a plain QWidget; a null or another kind of widget
                                 // fails the cast and is left alone.
                                 if (auto* config = qobject_cast<DialogDataConfig*>(dialog))
                                     config->LoadSources();
                             });
}
