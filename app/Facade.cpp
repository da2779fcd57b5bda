#include "app/Facade.h"

#include <atomic>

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
