/*
 * Keeps outgoing frames as owned byte buffers and hands them out joined into batches. Both Push
 * forms build an entry and pass it to Append; PopBatch copies entries from the front into the
 * caller's buffer. One mutex guards the deque, the byte total and the wake counter, so the total
 * matches the queued entries whenever the lock is free.
 */
#include "net/MessageQueue.h"

#include "foundation/Logger.h"

#include <chrono>
#include <cstring>

MessageQueue::MessageQueue(const char* queueName)
{
    // The array starts zeroed and its last byte is never written, so a name over 31 characters is
    // cut but still terminated.
    if (queueName && *queueName)
        std::strncpy(name, queueName, sizeof(name) - 1);
}

MessageQueue::~MessageQueue() = default;

bool MessageQueue::Push(std::unique_ptr<char[]> buffer, int length)
{
    Entry entry;
    entry.length = length > 0 ? length : 0;
    entry.data = std::move(buffer);
    Append(std::move(entry));
    return true;
}

bool MessageQueue::Push(const char* data, int length)
{
    Entry entry;
    entry.length = length > 0 ? length : 0;
    entry.data.reset(new char[entry.length > 0 ? entry.length : 1]);
    if (data && entry.length > 0)
        std::memcpy(entry.data.get(), data, entry.length);
    Append(std::move(entry));
    return true;
}

void MessageQueue::Append(Entry entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    bytes += entry.length;
    messages.push_back(std::move(entry));
    // PopBatch waits only on an empty queue, so only the step from none to one entry needs a
    // signal.
    if (messages.size() == 1)
        ready.notify_all();
}

int MessageQueue::PopBatch(char* destination, int capacity, int limit, int waitMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (messages.empty()) {
        if (waitMs <= 0)
            return 0;
        // Read under the lock: a Wake during the wait changes the count and ends it with nothing
        // queued, while a spurious wakeup goes on waiting.
        const uint64_t seen = wakeups;
        ready.wait_for(lock, std::chrono::milliseconds(waitMs),
                       [&] { return !messages.empty() || wakeups != seen; });
        if (messages.empty())
            return 0;
    }
    int copied = 0;
    while (!messages.empty()) {
        Entry& front = messages.front();
        if (front.length > capacity) {
            LOG_ERROR("%s: a queued message of %d bytes exceeds the batch buffer; dropped", name, front.length);
            PopFrontLocked();
            continue;
        }
        // With a limit of 8192, entries of 5000 and 4000 bytes leave in two batches, since
        // together they make 9000.
        if (copied + front.length > limit) {
            if (copied != 0)
                break;
            std::memcpy(destination, front.data.get(), front.length);
            copied = front.length;
            PopFrontLocked();
            break;
        }
        if (front.length > 0)
            std::memcpy(destination + copied, front.data.get(), front.length);
        copied += front.length;
        PopFrontLocked();
    }
    return copied;
}

void MessageQueue::PopFrontLocked()
{
    bytes -= messages.front().length;
    messages.pop_front();
}

void MessageQueue::Wake()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++wakeups;
    ready.notify_all();
}

void MessageQueue::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    messages.clear();
    bytes = 0;
}

int MessageQueue::Size() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(messages.size());
}

int64_t MessageQueue::Bytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bytes;
}
