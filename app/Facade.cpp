/*
 * Keeps process-wide slots through which callers reach objects that others install. The two
 * pointers are atomic, which covers the swap but not the lifetime of what they point to. The tick
 * callback is guarded by a mutex instead.
 */
#include "app/Facade.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<DatabaseManager*> installedDatabase{nullptr};
std::atomic<Calendar*> installedCalendar{nullptr};
}

DatabaseManager* GetDatabase()
{
    return installedDatabase.load();
}

void InstallDatabase(DatabaseManager* manager)
{
    installedDatabase.store(manager);
}

Calendar* GetCalendar()
{
    return installedCalendar.load();
}

void InstallCalendar(Calendar* calendar)
{
    installedCalendar.store(calendar);
}

namespace {
// Never destroyed, for the same reason as the exchange handlers: the
// application object clears the subscriber from its destructor.
std::mutex& SubscriberMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::function<int(int64_t)>& TickSubscriber()
{
    static auto* const subscriber = new std::function<int(int64_t)>;
    return *subscriber;
}
} // namespace

int SubscribeTick(int64_t instrument)
{
    // The callback is copied under the lock and called after its release, so a callback that
    // installs another one doesn't deadlock on this non-recursive mutex.
    std::function<int(int64_t)> subscriber;
    {
        std::lock_guard<std::mutex> lock(SubscriberMutex());
        subscriber = TickSubscriber();
    }
    return subscriber ? subscriber(instrument) : -1;
}

void InstallTickSubscriber(std::function<int(int64_t)> subscriber)
{
    std::lock_guard<std::mutex> lock(SubscriberMutex());
    TickSubscriber() = std::move(subscriber);
}
