#include "ui/mainwindow/UiPanels.h"

#include "ui/mainwindow/PanelRegistry.h"

#include <QWidget>

void RegisterUiPanels()
{
    // An empty top-level window under this menu entry.
    RegisterPanelFactory(128, [] { return new QWidget; });
}
