#pragma once

#include "foundation/PackedDateTime.h"

#include <QMetaType>

#include <cstdint>

// A system message for the user: risk checks, hedge managers, loaders and data
// checks raise them; the system-message panel shows them.
enum SysInfoSource : uint8_t { SIS_None = 0, SIS_PS = 1, SIS_GW = 2, SIS_Risk = 3 };
enum SysInfoLevel : int32_t {
    SIL_Trace = 0,
    SIL_Debug = 1,
    SIL_Information = 2,
    SIL_Warning = 3,
    SIL_Error = 4,
    SIL_Fatal = 5,
    SIL_Nothing = 6,
};

struct SysInfo
{
    PackedDateTime Time;
    // From a process-wide 16-bit counter, taken by every construction; wraps to 0.
    uint16_t Sequence = 0;
    uint8_t Source = SIS_None;
    uint8_t Pad0 = 0;
    int16_t RefNo = -1;
    // SysInfoTypeName values.
    uint8_t Type = 0;
    uint8_t Pad1 = 0;
    int32_t Level = SIL_Information;
    // NUL-terminated GBK text.
    char Text[256] = {};

    // Time now, the next sequence number, source 0, type 0, level 2, no text.
    SysInfo();
    // The same with the source, the type and the GBK text, cut to 255 bytes at
    // a whole character.
    SysInfo(uint8_t source, uint8_t type, const char* text);

    // Files the message in the history and hands it to the system-message
    // panel when one is installed; any thread. Defined in the stores library.
    // A message of the user's leaves the history at a change of user.
    static void Post(const SysInfo& info);
    // The same for a notice of the desk (its day, the closes it waits for, a
    // fee row it lacks), said once whoever is logged in: it stays across a
    // change of user.
    static void PostForDesk(const SysInfo& info);

private:
    static void PostAs(const SysInfo& info, bool desk);
};

// Next number of the process-wide counter (first 1, wraps from 65535 to 0).
uint16_t NextSysInfoSequence();

Q_DECLARE_METATYPE(SysInfo)
