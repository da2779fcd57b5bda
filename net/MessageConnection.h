#pragma once

#include "net/MessageHeader.h"
#include "net/MessageQueue.h"
#include "net/NetworkConnection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The frame layer over one TCP link: outgoing frames are queued and drained by
// a send thread of their own, in batches of up to 8192 bytes, with a heartbeat
// after more than 60 seconds since the previous one; the received byte stream
// is cut into frames, which reach OnMessage on the I/O thread.
//
// A subclass whose OnMessage (or other hook) touches its own members must call
// Shutdown() first thing in its destructor, so no hook runs on a half-destroyed
// object.
class MessageConnection : public NetworkConnection
{
public:
    // Seconds since the epoch; the heartbeat asks it for the time.
    using HeartbeatClock = std::function<int64_t()>;

    static constexpr int kBatchLimit = 8192;
    static constexpr int kHeartbeatSeconds = 60;
    static constexpr int kReceiveBuffer = 2 * Wire::kMaxFrame;

    MessageConnection();
    ~MessageConnection() override;

    // Frames a message and queues it. False (and logged) when the link is down
    // or the payload is over 65532 bytes; a null data leaves the payload zero.
    // Any thread. Virtual so that a server link may reshape what it sends.
    virtual bool PushMessageInQueue(uint8_t type, uint8_t subtype, int length, const void* data);
    // Frames and writes a message at once, bypassing the queue (the heartbeat).
    // The frame length, or -1 when the link is down or the frame too long.
    int SendMessageNow(uint8_t type, uint8_t subtype, int length, const void* data);

    void ClearSendQueue();
    // Ends the send thread and empties the queue.
    void StopSending();

    // Replaces the heartbeat's clock (tests); the default is the system clock.
    void SetHeartbeatClock(HeartbeatClock clock);

    // Stops every thread and closes the socket without notifying hooks.
    // Idempotent; the destructor calls it too.
    void Shutdown();

    int QueuedFrames() const { return sendQueue.Size(); }

    // A peer that stops reading makes the send queue grow: with a limit (in
    // bytes; 0, the default, for none), a push that would pass it closes the
    // link instead. Any thread.
    void SetSendQueueLimit(int64_t bytes) { sendQueueLimit = bytes; }

protected:
    void StartSendThread() override;
    void StopSendThread();
    void OnReceive(const boost::system::error_code& error, std::size_t bytes) override;
    void OnSendError() override;
    void OnRecvError() override;
    // One received frame; payload is null for an empty frame and valid only
    // during the call. Runs on the I/O thread.
    virtual void OnMessage(const MessageHeader& header, const char* payload);

    // For a peer that breaks the framing on purpose (the desk server's fault
    // rules): queues bytes as they are, framed or not. False when the link is down.
    bool QueueRawBytes(const char* data, int length);
    // Closes the link, as a lost link, once everything queued so far is
    // written; no heartbeat goes out in between. Nothing queued after this
    // call is written.
    void CloseWhenWritten();

    // After a connect or an accept, on the I/O thread: the link is up and the
    // send thread runs. StartReceiving then starts the first receive.
    void BeginConnected();
    void StartReceiving();
    // Bytes of a frame begun but not yet whole (I/O thread only).
    int PartialFrameBytes() const { return pending; }

private:
    void SendLoop();
    void Deliver(const MessageHeader& header, const char* payload);
    int64_t Now();

    int pending = 0;
    std::unique_ptr<char[]> receiveBuffer;
    std::mutex sendMutex;
    MessageQueue sendQueue{"SendQueue"};
    std::thread sendThread;
    std::atomic<std::thread::id> sendThreadId{};
    std::atomic<bool> sending{false};
    std::atomic<int64_t> lastHeartbeat{0};
    std::atomic<int64_t> sendQueueLimit{0};
    std::atomic<bool> droppingSlowPeer{false};
    // Bytes of queue entries since the send thread started, and of those
    // handed to the socket; a close waits for the written count to reach its mark.
    std::atomic<int64_t> queuedBytes{0};
    int64_t writtenBytes = 0;
    std::atomic<int64_t> closeMark{-1};
    // Two batch buffers used in turn: the one being filled is never the one
    // whose send may still be outstanding.
    std::unique_ptr<char[]> batch[2];
    std::unique_ptr<char[]> nowBuffer;
    std::mutex clockMutex;
    HeartbeatClock clock;
};
