#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class MessageConnection;

class FragmentAssembler;

// A byte allowance for incomplete fragments shared by several assemblers (a
// server's links), so that many peers together cannot pass it either. When it
// is short, the assembler holding the most gives up its oldest message: a
// flooding peer pays for its own flood, and a peer whose message is whole a
// moment later still gets it joined.
class FragmentBudget
{
public:
    explicit FragmentBudget(int64_t limit) : limit(limit) {}
    FragmentBudget(const FragmentBudget&) = delete;
    FragmentBudget& operator=(const FragmentBudget&) = delete;

    int64_t Used() const { return used.load(); }
    int64_t Limit() const { return limit; }

private:
    friend class FragmentAssembler;
    void Join(FragmentAssembler* assembler);
    void Leave(FragmentAssembler* assembler);
    // Takes bytes, dropping the biggest holder's oldest messages while short;
    // false when nothing is left to drop. Called with no assembler lock held.
    bool Reserve(int64_t bytes);
    void Give(int64_t bytes) { used -= bytes; }

    std::atomic<int64_t> used{0};
    const int64_t limit;
    std::mutex membersMutex;
    std::vector<FragmentAssembler*> members;
};

// Splits long messages into fragments on the way out and joins received
// fragments into whole messages on the way in. Messages are told apart by
// their send time alone, across every link of the process.
//
// Incomplete messages are kept until they complete, but never more than
// kMaxPendingMessages of them nor kMaxPendingBytes of fragment data: beyond
// that the message whose first fragment came earliest is dropped (logged), so a
// flood of fragments that never complete cannot exhaust memory. An assembler
// given a shared budget also keeps within it: it drops its own oldest messages
// first, and refuses (dropping the message) when that is not enough.
class FragmentAssembler
{
public:
    static constexpr int kMaxPendingMessages = 256;
    static constexpr int64_t kMaxPendingBytes = 256LL * 1024 * 1024;

    // The process-wide assembler.
    static FragmentAssembler& Instance();

    explicit FragmentAssembler(std::shared_ptr<FragmentBudget> shared = nullptr);
    ~FragmentAssembler();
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
    friend class FragmentBudget;
    // Drops the message whose first fragment came earliest; its bytes, 0 when none.
    int64_t DropOldest();
    int64_t HeldBytes() const { return heldBytes.load(); }

    const std::shared_ptr<FragmentBudget> budget;
    mutable std::mutex mutex;
    std::map<int64_t, Pending> pending;
    int64_t pendingBytes = 0;
    // pendingBytes, readable without the lock (the budget picks whom to drop).
    std::atomic<int64_t> heldBytes{0};
    uint64_t arrivals = 0;
};
