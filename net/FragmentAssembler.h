#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class MessageConnection;

// Splits long messages into fragments on the way out and joins received
// fragments into whole messages on the way in. Messages are told apart by
// their send time alone, across every link of the process.
//
// Incomplete messages are kept until they complete, but never more than
// kMaxPendingMessages of them nor kMaxPendingBytes of fragment data: beyond
// that the message whose first fragment came earliest is dropped (logged), so a
// flood of fragments that never complete cannot exhaust memory.
class FragmentAssembler
{
public:
    static constexpr int kMaxPendingMessages = 256;
    static constexpr int64_t kMaxPendingBytes = 256LL * 1024 * 1024;

    // The process-wide assembler.
    static FragmentAssembler& Instance();

    FragmentAssembler() = default;
    FragmentAssembler(const FragmentAssembler&) = delete;
    FragmentAssembler& operator=(const FragmentAssembler&) = delete;

    // Queues the message as fragments on the connection, in index order; a
    // fragment refused by the connection (link down) is lost, which only the
    // connection's log reports. Returns the number of fragments queued.
    static int SendFragments(MessageConnection& connection, uint8_t type, uint8_t subtype,
                             const char* data, int length);
    // Send time of a new fragmented message: the current time in milliseconds
    // since the epoch, moved on by one millisecond when an earlier message of
    // this process already took it, so two messages never share an identity.
    static int64_t NextSendTime();

    // Stores one received fragment payload (header and data). Returns the
    // whole message once every fragment is present (its data after a final
    // NUL: QByteArray keeps one), nothing otherwise. Malformed fragments are
    // refused and logged; the other fragments of their message stay stored.
    std::optional<QByteArray> AddFragment(const char* payload, int length);

    // Forgets every stored fragment of a message.
    void Erase(int64_t sendTime);

    int PendingMessages() const;
    int64_t PendingBytes() const;

private:
    struct Pending
    {
        int32_t count = 0;
        int32_t total = 0;
        uint64_t arrival = 0;
        int64_t bytes = 0;
        std::map<int32_t, QByteArray> fragments;
    };

    void EraseLocked(int64_t sendTime);
    void EnforceLimitsLocked(int64_t keep);

    mutable std::mutex mutex;
    std::map<int64_t, Pending> pending;
    int64_t pendingBytes = 0;
    uint64_t arrivals = 0;
};
