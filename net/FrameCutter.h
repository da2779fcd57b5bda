#pragma once

#include "net/MessageHeader.h"

#include <functional>

// Cuts the received bytes data[0, total) into frames, in order. Each whole frame
// goes to onFrame (payload null for an empty frame, else pointing into data);
// onFrame answers false to stop after it. A frame announcing more than
// Wire::kMaxPayload bytes stops the cutting: the link cannot be trusted after it.
struct FrameCut
{
    int consumed = 0;       // bytes of the frames handed over; the rest waits for more
    bool stopped = false;   // onFrame asked to stop
    bool oversize = false;  // `header` announced too much
    MessageHeader header{};
};

FrameCut CutFrames(const char* data, int total, const std::function<bool(const MessageHeader&, const char*)>& onFrame);
