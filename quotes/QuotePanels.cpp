#include "quotes/QuotePanels.h"

#include "quotes/PanelChat.h"
#include "quotes/PanelQRCode.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"

void RegisterQuotePanels()
{
    RegisterPanelFactory(82, [] { return static_cast<QWidget*>(PanelChat::Instance()); });
    SetQRCodePanelFactory([] { return static_cast<QWidget*>(new PanelQRCode(nullptr)); });
}
