#include "desk_risk/DeskRiskPanels.h"

void RegisterDeskRiskPanels()
{
}
