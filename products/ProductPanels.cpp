/*
 * Ties panel numbers to functions that build the windows, so that the registry can open a window
 * without knowing its class. Nothing is built here: each lambda runs when its window is asked for,
 * and most return a new object per call. The performance dialog and the open-disk dialog are also
 * reached through hooks of their own.
 */
#include "products/ProductPanels.h"

#include "foundation/DialogSeam.h"
#include "products/CloseOutSigns.h"
#include "products/DialogOpenDisk.h"
#include "products/DialogPortfolioPerformance.h"
#include "products/PanelComparePosition.h"
#include "products/PanelFundStress.h"
#include "products/PanelInputTradeOptionOTC.h"
#include "products/PanelProductManagement.h"
#include "products/PanelTradeOptionOTC.h"
#include "products/PanelTradeOTC_Draft.h"
#include "products/PanelTradeOTC_Little.h"
#include "products/PanelTradeOTC_Simple.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterProductPanels()
{
    // "场外交易" and "成交簿记": one list window each.
    RegisterPanelFactory(86, [] { return new PanelTradeOTC_Simple; });
    // The same class as 86 under a second number, so the two numbers open separate objects.
    RegisterPanelFactory(131, [] { return new PanelTradeOTC_Simple; });
    RegisterPanelFactory(36, [] { return new PanelTradeOptionOTC; });
    RegisterPanelFactory(139, [] { return new PanelTradeOTC_Draft; });
    RegisterPanelFactory(99, [] { return new PanelProductManagement; });
    RegisterPanelFactory(119, [] { return new DialogPortfolioPerformance; });
    // The portfolio tree's show button runs its own modal one.
    SetPortfolioPerformanceDialogFactory([] { return new DialogPortfolioPerformance; });
    RegisterPanelFactory(132, [] { return new PanelTradeOTC_Little; });
    // "数据初始化查看": one modal run, discarded when closed.
    SetOpenDiskDialogHook([] {
        DialogOpenDisk dialog;
        Dialogs::Exec(&dialog);
    });
    RegisterPanelFactory(116, [] { return new PanelFundStress; });
    RegisterPanelFactory(110, [] { return new PanelComparePosition; });
    // Unlike the others, 133 hands out Instance() instead of a new object. Its Current() is
    // registered under the same number, so the two lines have to keep matching.
    RegisterPanelFactory(133, [] { return PanelInputTradeOptionOTC::Instance(); });
    RegisterSingleInstanceWindow(133, [] { return PanelInputTradeOptionOTC::Current(); });
    CloseOutSigns::InstallAtLogin();
}
