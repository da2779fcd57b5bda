#pragma once

#include "refdata_ui/PanelLists.h"
