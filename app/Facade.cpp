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
std::mutex subscriberMutex;
std::function<int(int64_t)> tickSubscriber;
} // namespace

int SubscribeTick(int64_t instrument)
{
    std::function<int(int64_t)> subscriber;
    {
        std::lock_guard<std::mutex> lock(subscriberMutex);
        subscriber = tickSubscriber;
    }
    return subscriber ? subscriber(instrument) : -1;
}

void InstallTickSubscriber(std::function<int(int64_t)> subscriber)
{
    std::lock_guard<std::mutex> lock(subscriberMutex);
    tickSubscriber = std::move(subscriber);
}
