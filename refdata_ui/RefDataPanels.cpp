#include "refdata_ui/RefDataPanels.h"

void RegisterRefDataPanels()
{
}
