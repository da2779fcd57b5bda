#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// Thread-safe queue of outgoing frames: any thread pushes, the connection's
// send thread drains it in batches. No size limit.
class MessageQueue
{
public:
    explicit MessageQueue(const char* name);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Takes ownership of the buffer. Always true.
    bool Push(std::unique_ptr<char[]> buffer, int length);
    // Stores a copy of the bytes. Always true.
    bool Push(const char* data, int length);

    // Copies whole entries, oldest first, into destination while they fit in
    // limit bytes; an entry larger than limit is taken alone when it comes
    // first. Waits up to waitMs for an entry when the queue is empty. An entry
    // larger than capacity (the destination's size) cannot be copied: it is
    // dropped and logged. Returns the number of bytes copied.
    int PopBatch(char* destination, int capacity, int limit, int waitMs);

    // Wakes a waiting PopBatch.
    void Wake();
    void Clear();

    int Size() const;
    // Bytes of every queued entry.
    int64_t Bytes() const;
    const char* Name() const { return name; }

private:
    struct Entry
    {
        int length = 0;
        std::unique_ptr<char[]> data;
    };

    void Append(Entry entry);
    void PopFrontLocked();

    std::deque<Entry> messages;
    mutable std::mutex mutex;
    std::condition_variable ready;
    uint64_t wakeups = 0;
    int64_t bytes = 0;
    char name[32] = {};
};
