#include "ui/mainwindow/UiPanels.h"

#include "ui/mainwindow/PanelRegistry.h"
#include "ui/shell/PanelBugReport.h"

#include <QWidget>

void RegisterUiPanels()
{
    // An empty top-level window under this menu entry.
    RegisterPanelFactory(128, [] { return new QWidget; });
    RegisterPanelFactory(137, [] { return new PanelBugReport; });
}
