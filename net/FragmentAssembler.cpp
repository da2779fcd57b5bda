/*
 * Cuts outgoing messages into fragments that each carry a full header, and collects incoming ones
 * by send time until a message is whole. A received fragment is checked, reserved in the shared
 * budget if there is one, stored under the assembler's lock, and then either completes its message
 * or waits under the limits. pendingBytes, heldBytes and the budget's used count have to move
 * together, so a path that discards bytes must also give them back. Where both locks are needed,
 * the budget's member lock comes first and the assembler's second.
 */
#include "net/FragmentAssembler.h"

#include "foundation/Logger.h"
#include "net/MessageConnection.h"
#include "net/MessageHeader.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

void FragmentBudget::Join(FragmentAssembler* assembler)
{
    std::lock_guard<std::mutex> lock(membersMutex);
    members.push_back(assembler);
}

void FragmentBudget::Leave(FragmentAssembler* assembler)
{
    std::lock_guard<std::mutex> lock(membersMutex);
    members.erase(std::remove(members.begin(), members.end(), assembler), members.end());
}

bool FragmentBudget::Reserve(int64_t bytes)
{
    for (;;) {
        int64_t now = used.load();
        // A failed exchange reloads now, so the limit is tested again on the fresh value. With a
        // limit of 100, 90 used and 20 wanted, the loop ends; if the biggest holder then drops a
        // message of 30, used falls to 60 and the next round takes it to 80.
        while (now + bytes <= limit)
            if (used.compare_exchange_weak(now, now + bytes))
                return true;
        // Members lock themselves inside this lock, never the other way round.
        std::lock_guard<std::mutex> lock(membersMutex);
        FragmentAssembler* biggest = nullptr;
        // HeldBytes is read without the member's lock, so the choice can be slightly out of date;
        // DropOldest looks again under that lock.
        for (FragmentAssembler* member : members)
            if (member->HeldBytes() > 0 && (!biggest || member->HeldBytes() > biggest->HeldBytes()))
                biggest = member;
        if (!biggest || biggest->DropOldest() == 0)
            return false;
    }
}

FragmentAssembler::FragmentAssembler(std::shared_ptr<FragmentBudget> shared) : budget(std::move(shared))
{
    if (budget)
        budget->Join(this);
}

FragmentAssembler::~FragmentAssembler()
{
    if (budget) {
        // Leave waits for the member lock, so once it returns no Reserve of another assembler can
        // still be dropping messages here. Only then is pendingBytes settled and the remainder
        // given back.
        budget->Leave(this);
        budget->Give(pendingBytes);
    }
}

FragmentAssembler& FragmentAssembler::Instance()
{
    static FragmentAssembler instance;
    return instance;
}

int64_t FragmentAssembler::NextSendTime()
{
    static std::atomic<int64_t> last{0};
    const int64_t now = QDateTime::currentDateTime().toMSecsSinceEpoch();
    int64_t previous = last.load();
    int64_t next;
    do {
        // A failed exchange reloads previous and the time is worked out again, which keeps
        // concurrent callers apart. If last is 1000 and the clock reads 1000, the result is 1001;
        // if the clock is then set back to 990, the next is 1002.
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

int FragmentAssembler::SendFragments(MessageConnection& connection, uint8_t type, uint8_t subtype,
                                     const char* data, int length)
{
    if (length < 0 || (length > 0 && !data))
        return 0;
    // The last fragment carries the remainder, which may be empty: a length of exactly twice
    // kFragmentData gives three fragments, the third without data, and a length of 0 gives one
    // empty fragment. The receiver needs that empty one too, since it waits for Count fragments.
    const int count = length / Wire::kFragmentData + 1;
    const int64_t sendTime = NextSendTime();

    // Build every fragment first, then queue them in order.
    std::vector<std::unique_ptr<char[]>> fragments;
    std::vector<int> sizes;
    fragments.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int dataLength = (i == length / Wire::kFragmentData) ? length - i * Wire::kFragmentData
                                                                   : Wire::kFragmentData;
        std::unique_ptr<char[]> buffer(new char[Wire::kMaxPayload + 1]());
        FragmentHeader header;
        header.Index = i;
        header.DataLength = dataLength;
        header.Count = count;
        header.Total = length;
        header.SendTime = sendTime;
        // The data goes in at sizeof header, while the sizes below and the receiver reckon with
        // kFragmentHeaderSize, so the two must be equal.
        std::memcpy(buffer.get(), &header, sizeof header);
        if (dataLength > 0)
            std::memcpy(buffer.get() + sizeof header, data + static_cast<int64_t>(i) * Wire::kFragmentData, dataLength);
        fragments.push_back(std::move(buffer));
        sizes.push_back(Wire::kFragmentHeaderSize + dataLength);
    }
    int queued = 0;
    // A refused fragment does not stop the others from being queued; a result below the fragment
    // count means the receiver will not get the whole message.
    for (int i = 0; i < count; ++i) {
        if (connection.PushMessageInQueue(type, subtype, sizes[i], fragments[i].get()))
            ++queued;
        fragments[i].reset();
    }
    return queued;
}

std::optional<QByteArray> FragmentAssembler::AddFragment(const char* payload, int length)
{
    if (!payload || length < Wire::kFragmentHeaderSize) {
        LOG_ERROR("Fragment refused: payload of %d bytes is shorter than its header", length);
        return std::nullopt;
    }
    FragmentHeader header;
    // Copied out instead of cast, because payload need not be aligned for the header's fields.
    std::memcpy(&header, payload, sizeof header);
    const int available = length - Wire::kFragmentHeaderSize;
    const char* reason = nullptr;
    // These fields come from the peer and serve below as copy length, map key and completion test,
    // so they are checked before anything is reserved or stored. The product in the last test is
    // taken in 64 bits, as a large Count would overflow 32.
    if (header.DataLength < 0 || header.DataLength > available)
        reason = "data length outside the payload";
    else if (header.Count < 1)
        reason = "count below 1";
    else if (header.Index < 0 || header.Index >= header.Count)
        reason = "index outside the count";
    else if (header.Total < 0)
        reason = "negative total";
    else if (header.DataLength > header.Total)
        reason = "data longer than the message";
    else if (static_cast<int64_t>(header.Total) > static_cast<int64_t>(header.Count) * Wire::kFragmentData)
        reason = "total larger than its fragments can carry";
    if (reason) {
        LOG_ERROR("Fragment refused (%s): index %d, data %d, count %d, total %d, time %lld, payload %d",
                  reason, header.Index, header.DataLength, header.Count, header.Total,
                  static_cast<long long>(header.SendTime), length);
        return std::nullopt;
    }

    // Taken before this assembler's lock: making room may drop its own messages.
    if (budget && header.DataLength > 0 && !budget->Reserve(header.DataLength)) {
        LOG_ERROR("Fragment refused: incomplete messages hold %lld of %lld bytes; nothing left to drop",
                  static_cast<long long>(budget->Used()), static_cast<long long>(budget->Limit()));
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Looked up only after Reserve, which may have dropped this very message; the fragment then
    // starts a new entry without the earlier ones.
    auto found = pending.find(header.SendTime);
    // The first fragment fixes the message's count and total. One that disagrees returns its
    // reservation and leaves the stored fragments alone.
    if (found != pending.end() && (found->second.count != header.Count || found->second.total != header.Total)) {
        if (budget)
            budget->Give(header.DataLength);
        LOG_ERROR("Fragment refused (count %d or total %d differs from %d and %d of its message %lld)",
                  header.Count, header.Total, found->second.count, found->second.total,
                  static_cast<long long>(header.SendTime));
        return std::nullopt;
    }
    if (found == pending.end()) {
        Pending fresh;
        fresh.count = header.Count;
        fresh.total = header.Total;
        fresh.arrival = ++arrivals;
        found = pending.emplace(header.SendTime, std::move(fresh)).first;
    }
    Pending& message = found->second;
    QByteArray copy(payload + Wire::kFragmentHeaderSize, header.DataLength);
    auto previous = message.fragments.find(header.Index);
    // A repeated index replaces the stored data. Its new size is already reserved, so only the old
    // size is given back: 400 bytes replacing 500 leave the budget and pendingBytes 100 lower.
    if (previous != message.fragments.end()) {
        message.bytes -= previous->second.size();
        pendingBytes -= previous->second.size();
        if (budget)
            budget->Give(previous->second.size());
        previous->second = copy;
    } else {
        message.fragments.emplace(header.Index, copy);
    }
    message.bytes += copy.size();
    pendingBytes += copy.size();
    heldBytes = pendingBytes;

    // The map counts distinct indices, so a repeat does not bring completion nearer. A message
    // completed by this fragment skips the limits, as it leaves at once.
    if (static_cast<int32_t>(message.fragments.size()) < message.count) {
        EnforceLimitsLocked(header.SendTime);
        return std::nullopt;
    }

    // Every index is present (indices are checked against the one count).
    if (message.bytes != message.total) {
        LOG_ERROR("Fragments of message %lld carry %lld bytes, not its total %d; dropped",
                  static_cast<long long>(header.SendTime), static_cast<long long>(message.bytes), message.total);
        EraseLocked(header.SendTime);
        return std::nullopt;
    }
    QByteArray joined;
    joined.reserve(message.total);
    // The map iterates by index, so the data joins in order however the fragments arrived.
    for (const auto& fragment : message.fragments)
        joined.append(fragment.second);
    // This destroys the entry that message refers to; message must not be used afterwards.
    EraseLocked(header.SendTime);
    return joined;
}

void FragmentAssembler::Erase(int64_t sendTime)
{
    std::lock_guard<std::mutex> lock(mutex);
    EraseLocked(sendTime);
}

// The caller holds the mutex. An unknown send time changes nothing.
void FragmentAssembler::EraseLocked(int64_t sendTime)
{
    auto found = pending.find(sendTime);
    if (found == pending.end())
        return;
    pendingBytes -= found->second.bytes;
    heldBytes = pendingBytes;
    if (budget)
        budget->Give(found->second.bytes);
    pending.erase(found);
}

int64_t FragmentAssembler::DropOldest()
{
    // Reserve may call this on a thread that is working for another assembler, so the lock is
    // taken here.
    std::lock_guard<std::mutex> lock(mutex);
    auto oldest = pending.end();
    for (auto it = pending.begin(); it != pending.end(); ++it)
        if (oldest == pending.end() || it->second.arrival < oldest->second.arrival)
            oldest = it;
    if (oldest == pending.end())
        return 0;
    // Read before EraseLocked, which invalidates oldest.
    const int64_t bytes = oldest->second.bytes;
    LOG_ERROR("Incomplete fragments of every link over %lld bytes: dropped message %lld (%d of %d fragments)",
              static_cast<long long>(budget ? budget->Limit() : 0), static_cast<long long>(oldest->first),
              static_cast<int>(oldest->second.fragments.size()), oldest->second.count);
    EraseLocked(oldest->first);
    return bytes;
}

void FragmentAssembler::EnforceLimitsLocked(int64_t keep)
{
    // A 257th message makes one go, leaving 256. The message just added to is spared while others
    // remain, but is dropped as well if it alone exceeds kMaxPendingBytes.
    while (static_cast<int>(pending.size()) > kMaxPendingMessages || pendingBytes > kMaxPendingBytes) {
        auto oldest = pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->first == keep && pending.size() > 1)
                continue;
            if (oldest == pending.end() || it->second.arrival < oldest->second.arrival)
                oldest = it;
        }
        if (oldest == pending.end())
            return;
        LOG_ERROR("Too many incomplete fragmented messages: dropped message %lld (%d of %d fragments)",
                  static_cast<long long>(oldest->first), static_cast<int>(oldest->second.fragments.size()),
                  oldest->second.count);
        EraseLocked(oldest->first);
    }
}

int FragmentAssembler::PendingMessages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(pending.size());
}

int64_t FragmentAssembler::PendingBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pendingBytes;
}
