#include "admin/AdminPanels.h"

void RegisterAdminPanels()
{
}
