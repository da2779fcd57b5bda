#include "quotes/QuotePanels.h"

void RegisterQuotePanels()
{
}
