#pragma once

#include <cstdint>

// One function window of the workstation: its panel id and its Chinese name.
// Menu actions and quick-operation cells carry only the name, so the panel
// registry finds the id through this table.
struct PanelEntry
{
    std::int32_t Id;  // 1 to 139; several names may share an id
    char Name[32];    // GBK, NUL-terminated, unique byte for byte
};

constexpr int PanelTableSize = 142;

// Constant data at fixed addresses for the whole run: the registry keeps
// pointers into it. Entries are in order of id.
extern const PanelEntry PanelTable[PanelTableSize];

inline const PanelEntry* PanelTableBegin() { return PanelTable; }
inline const PanelEntry* PanelTableEnd() { return PanelTable + PanelTableSize; }
