/*
 * Walks a receive buffer and hands on each whole frame, leaving a partial header or payload
 * unconsumed for the caller to present again with more bytes.
 */
#include "net/FrameCutter.h"

#include <cstring>

FrameCut CutFrames(const char* data, int total, const std::function<bool(const MessageHeader&, const char*)>& onFrame)
{
    FrameCut cut;
    while (total - cut.consumed >= Wire::kHeaderSize) {
        MessageHeader header;
        std::memcpy(&header, data + cut.consumed, sizeof header);
        if (header.Length > Wire::kMaxPayload) {
            cut.oversize = true;
            cut.header = header;
            return cut;
        }
        if (header.Length > total - cut.consumed - Wire::kHeaderSize)
            break;
        const char* payload = header.Length == 0 ? nullptr : data + cut.consumed + Wire::kHeaderSize;
        // Counted before the callback, so the frame that stops the cutting is consumed too.
        cut.consumed += Wire::kHeaderSize + header.Length;
        if (!onFrame(header, payload)) {
            cut.stopped = true;
            return cut;
        }
    }
    return cut;
}
