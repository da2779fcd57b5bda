#include "products/ProductPanels.h"

void RegisterProductPanels()
{
}
