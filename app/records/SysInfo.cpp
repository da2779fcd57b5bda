/*
 * Numbers and builds system messages; both constructors draw from one shared atomic counter, and
 * text is cut on a GBK character boundary.
 */
#include "app/records/SysInfo.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint16_t> sequenceCounter{0};

// Length of `text` cut to `limit` bytes without splitting a GBK double-byte character.
size_t GbkCutLength(const char* text, size_t limit)
{
    size_t i = 0;
    while (text[i] && i < limit) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x81 && lead <= 0xFE && text[i + 1]) {
            // With limit 255, a pair starting at index 254 would need 256 bytes, so the cut falls
            // at 254.
            if (i + 2 > limit)
                break;
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}

} // namespace

uint16_t NextSysInfoSequence()
{
    return static_cast<uint16_t>(sequenceCounter.fetch_add(1, std::memory_order_relaxed) + 1);
}

SysInfo::SysInfo()
    : Time(PackedDateTime::Now()), Sequence(NextSysInfoSequence())
{
}

SysInfo::SysInfo(uint8_t source, uint8_t type, const char* text)
    : SysInfo()
{
    Source = source;
    Type = type;
    // Text starts zeroed, so the uncopied last byte stays the terminator.
    if (text)
        std::memcpy(Text, text, GbkCutLength(text, sizeof Text - 1));
}
