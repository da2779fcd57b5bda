#pragma once

#include <atomic>

// The desk database's connection belongs to the application's thread. A store
// that other threads hand records to keeps them waiting and writes them there:
// one queued flush takes all that arrived before it runs. It must outlive any
// flush it queued: the stores keep theirs in a static never destroyed.
class AppThreadFlush
{
public:
    explicit AppThreadFlush(void (*flush)());

    // On the application's thread (or with no application) flushes at once
    // when `flushHere` says so, else leaves it to the caller; on any other
    // thread queues the flush there unless one already waits.
    void Request(bool flushHere = true);

private:
    void (*const flush_)();
    std::atomic<bool> queued_{false};
};
