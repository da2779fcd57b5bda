#include "quotes/QuotePanels.h"

#include "quotes/PanelQRCode.h"
#include "ui/mainwindow/ExternalWindows.h"

void RegisterQuotePanels()
{
    SetQRCodePanelFactory([] { return static_cast<QWidget*>(new PanelQRCode(nullptr)); });
}
