#pragma once

#include "app/records/RecordLayout.h"

#include <QtGlobal>

#include <cstdint>

// Frame and fragment headers of the desk-server protocol. Every integer on the
// wire is little-endian; the headers are copied to and from the byte stream as
// they lie in memory, which needs a little-endian host.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the wire layout needs a little-endian host");

namespace Wire {

constexpr int kHeaderSize = 4;
// Largest payload: a frame is at most 65536 bytes.
constexpr int kMaxPayload = 0xFFFC;
constexpr int kMaxFrame = kHeaderSize + kMaxPayload;
constexpr int kFragmentHeaderSize = 24;
// Data bytes of every fragment but the last: header plus data fill a payload.
constexpr int kFragmentData = kMaxPayload - kFragmentHeaderSize;

constexpr uint8_t kHeartbeatType = 255;
constexpr uint8_t kHeartbeatSubtype = 255;
// Free text from the server; never dispatched.
constexpr uint8_t kServerTextType = 254;

} // namespace Wire

// One frame header: the payload of `Length` bytes follows it.
struct MessageHeader
{
    uint8_t Type = 0;
    uint8_t Subtype = 0;
    uint16_t Length = 0;
};

static_assert(sizeof(MessageHeader) == 4, "MessageHeader is 4 bytes");
VELK_CHECK_FIELD(MessageHeader, Type, 0);
VELK_CHECK_FIELD(MessageHeader, Subtype, 1);
VELK_CHECK_FIELD(MessageHeader, Length, 2);

// Heads each fragment of a long message; its data follows in the same payload.
struct FragmentHeader
{
    int32_t Index = 0;
    int32_t DataLength = 0;
    int32_t Count = 0;
    int32_t Total = 0;
    // Milliseconds since the epoch; the same in every fragment of one message
    // and the message's identity at the receiver.
    int64_t SendTime = 0;
};

static_assert(sizeof(FragmentHeader) == 24, "FragmentHeader is 24 bytes");
VELK_CHECK_FIELD(FragmentHeader, Index, 0);
VELK_CHECK_FIELD(FragmentHeader, DataLength, 4);
VELK_CHECK_FIELD(FragmentHeader, Count, 8);
VELK_CHECK_FIELD(FragmentHeader, Total, 12);
VELK_CHECK_FIELD(FragmentHeader, SendTime, 16);
