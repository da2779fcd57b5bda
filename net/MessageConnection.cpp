#include "net/MessageConnection.h"

#include "foundation/Logger.h"
#include "net/FrameCutter.h"
#include "net/detail/AsioLink.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <exception>

namespace {

// How long an idle send thread sleeps between looks at the heartbeat clock. A
// push, a stop and a close all wake it at once; a 1 ms poll woke every idle
// link a thousand times a second for nothing.
constexpr int kIdleWaitMs = 100;

} // namespace

MessageConnection::MessageConnection()
    : receiveBuffer(new char[kReceiveBuffer]()),
      batch{std::unique_ptr<char[]>(new char[Wire::kMaxFrame]), std::unique_ptr<char[]>(new char[Wire::kMaxFrame])},
      nowBuffer(new char[Wire::kMaxFrame])
{
}

MessageConnection::~MessageConnection()
{
    Shutdown();
}

void MessageConnection::Shutdown()
{
    StopSendThread();
    ClearSendQueue();
    Stop();
    CloseNow(false);
}

void MessageConnection::SetHeartbeatClock(HeartbeatClock newClock)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    clock = std::move(newClock);
}

int64_t MessageConnection::Now()
{
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        if (clock)
            return clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool MessageConnection::PushMessageInQueue(uint8_t type, uint8_t subtype, int length, const void* data)
{
    if (!IsConnected()) {
        LOG_ERROR("NOT send for NOT connected:%s:%d", RemoteAddressText().c_str(), RemotePort());
        return false;
    }
    // Ticks (4/0) stream every second; a tick sender logs its batches instead.
    if (type != 4 || subtype != 0)
        LOG_INFO("MessageConnection::PushMessageInQueue:type: %d, subtype: %d, len: %d.", type, subtype, length);
    if (length < 0 || length > Wire::kMaxPayload) {
        LOG_ERROR("Message %d %d of %d bytes is over the frame limit; not sent", type, subtype, length);
        return false;
    }
    if (closeMark.load() >= 0) {
        LOG_WARN("Message %d %d not sent: the link to %s:%d is closing", type, subtype, RemoteAddressText().c_str(),
                 RemotePort());
        return false;
    }
    const int64_t limit = sendQueueLimit.load();
    if (limit > 0 && sendQueue.Bytes() + length + Wire::kHeaderSize > limit) {
        if (!droppingSlowPeer.exchange(true)) {
            LOG_ERROR("Send queue to %s:%d would pass %lld bytes: the peer does not read; link closed",
                      RemoteAddressText().c_str(), RemotePort(), static_cast<long long>(limit));
            // On the I/O thread: the failed receive then ends the link as any lost link.
            Post([this] { CloseNow(true); });
        }
        return false;
    }
    std::unique_ptr<char[]> frame(new char[length + Wire::kHeaderSize]());
    MessageHeader header;
    header.Type = type;
    header.Subtype = subtype;
    header.Length = static_cast<uint16_t>(length);
    std::memcpy(frame.get(), &header, sizeof header);
    if (data && length > 0)
        std::memcpy(frame.get() + Wire::kHeaderSize, data, length);
    queuedBytes += length + Wire::kHeaderSize;
    return sendQueue.Push(std::move(frame), length + Wire::kHeaderSize);
}

bool MessageConnection::QueueRawBytes(const char* data, int length)
{
    if (!IsConnected() || closeMark.load() >= 0 || !data || length <= 0 || length > Wire::kMaxFrame)
        return false;
    queuedBytes += length;
    return sendQueue.Push(data, length);
}

void MessageConnection::CloseWhenWritten()
{
    closeMark = queuedBytes.load();
    // An idle send thread looks at the mark after its next empty wait.
    sendQueue.Wake();
}

int MessageConnection::SendMessageNow(uint8_t type, uint8_t subtype, int length, const void* data)
{
    if (!IsConnected() || length < 0 || length + Wire::kHeaderSize > Wire::kMaxFrame)
        return -1;
    const bool onSendThread = std::this_thread::get_id() == sendThreadId.load();
    while (!TakeSendReady()) {
        // A send that never completes (the peer stopped reading) must not hold
        // up the stop of the send thread.
        if (!IsConnected() || (onSendThread && !sending.load()))
            return -1;
        WaitSendReady();
    }
    // The previous send is complete, so the buffer is free.
    MessageHeader header;
    header.Type = type;
    header.Subtype = subtype;
    header.Length = static_cast<uint16_t>(length);
    std::memcpy(nowBuffer.get(), &header, sizeof header);
    if (length > 0) {
        if (data)
            std::memcpy(nowBuffer.get() + Wire::kHeaderSize, data, length);
        else
            std::memset(nowBuffer.get() + Wire::kHeaderSize, 0, length);
    }
    const int frameLength = length + Wire::kHeaderSize;
    return SendData(nowBuffer.get(), frameLength) ? frameLength : -1;
}

void MessageConnection::StartSendThread()
{
    StopSendThread();
    ClearSendQueue();
    queuedBytes = 0;
    writtenBytes = 0;
    closeMark = -1;
    // Set before the thread looks at it, or the first look would see 0 and beat at once.
    lastHeartbeat = Now();
    sending = true;
    std::lock_guard<std::mutex> lock(sendMutex);
    sendThread = std::thread([this] {
        sendThreadId = std::this_thread::get_id();
        SendLoop();
    });
}

void MessageConnection::StopSendThread()
{
    sending = false;
    std::lock_guard<std::mutex> lock(sendMutex);
    if (!sendThread.joinable())
        return;
    if (sendThread.get_id() == std::this_thread::get_id())
        return; // it ends by itself once it sees the flag
    sendQueue.Wake();
    sendThread.join();
}

void MessageConnection::ClearSendQueue()
{
    sendQueue.Clear();
}

void MessageConnection::StopSending()
{
    StopSendThread();
    ClearSendQueue();
}

void MessageConnection::OnSendError()
{
    StopSending();
}

void MessageConnection::OnRecvError()
{
    StopSending();
}

void MessageConnection::SendLoop()
{
    int current = 0;
    while (sending.load()) {
        try {
            int n = sendQueue.PopBatch(batch[current].get(), Wire::kMaxFrame, kBatchLimit, kIdleWaitMs);
            while (n > 0 && sending.load()) {
                bool ready = false;
                while (sending.load()) {
                    if (TakeSendReady()) {
                        ready = true;
                        break;
                    }
                    WaitSendReady();
                }
                if (!ready)
                    break;
                SendData(batch[current].get(), n);
                writtenBytes += n;
                current ^= 1;
                n = sendQueue.PopBatch(batch[current].get(), Wire::kMaxFrame, kBatchLimit, 0);
            }
            const int64_t mark = closeMark.load();
            if (mark >= 0 && writtenBytes >= mark && sending.load()) {
                // The last batch must be on the wire before the close.
                while (sending.load() && !TakeSendReady())
                    WaitSendReady();
                SetSendReady();
                // Kept set: no heartbeat and no frame follows before the close.
                closeMark = INT64_MAX;
                Post([this] { CloseNow(true); });
                continue;
            }
            if (mark < 0 && sending.load() && Now() - lastHeartbeat.load() > kHeartbeatSeconds) {
                SendMessageNow(Wire::kHeartbeatType, Wire::kHeartbeatSubtype, 0, nullptr);
                lastHeartbeat = Now();
            }
        } catch (const std::exception& e) {
            LOG_ERROR("Error in the send thread of %s:%d: %s", RemoteAddressText().c_str(), RemotePort(), e.what());
        } catch (...) {
            LOG_ERROR("Unknown error in the send thread of %s:%d", RemoteAddressText().c_str(), RemotePort());
        }
    }
}

void MessageConnection::BeginConnected()
{
    droppingSlowPeer = false;
    // The send thread starts (and drops what an earlier connection left
    // queued) before the link takes messages: a frame another thread pushes
    // as soon as the link is up is never dropped with them.
    StartSendThread();
    MarkConnected();
}

void MessageConnection::StartReceiving()
{
    pending = 0;
    RecvData(receiveBuffer.get(), Wire::kMaxFrame);
}

void MessageConnection::Deliver(const MessageHeader& header, const char* payload)
{
    try {
        OnMessage(header, payload);
    } catch (const std::exception& e) {
        LOG_ERROR("Error in handling message %d %d (%d bytes): %s", header.Type, header.Subtype, header.Length,
                  e.what());
    } catch (...) {
        LOG_ERROR("Unknown error in handling message %d %d (%d bytes)", header.Type, header.Subtype, header.Length);
    }
}

void MessageConnection::OnReceive(const boost::system::error_code&, std::size_t bytes)
{
    char* buffer = receiveBuffer.get();
    const int total = pending + static_cast<int>(bytes);
    const FrameCut cut = CutFrames(buffer, total, [this](const MessageHeader& header, const char* payload) {
        if (header.Length == 0 ? header.Type != Wire::kHeartbeatType : header.Type != Wire::kServerTextType)
            Deliver(header, payload);
        // A handler that closed the link stops the cutting.
        return IsConnected();
    });
    if (cut.oversize) {
        LOG_ERROR("Frame %d %d announces %d bytes, over the limit; link to %s:%d closed", cut.header.Type,
                  cut.header.Subtype, cut.header.Length, RemoteAddressText().c_str(), RemotePort());
        CloseNow(true);
        OnRecvError();
        return;
    }
    if (cut.stopped) {
        // A handler closed the link: no receive is outstanding to report it.
        OnRecvError();
        return;
    }
    const int kept = total - cut.consumed;
    if (cut.consumed > 0 && kept > 0)
        std::memmove(buffer, buffer + cut.consumed, kept);
    pending = kept;
    RecvData(buffer + pending, Wire::kMaxFrame);
}

void MessageConnection::OnMessage(const MessageHeader& header, const char*)
{
    LOG_INFO("%s:%d %d\n", "MessageConnection::OnMessage", header.Type, header.Subtype);
}
