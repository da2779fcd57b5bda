#include "app/Facade.h"

#include <atomic>

namespace {
std::atomic<DatabaseManager*> installedDatabase{nullptr};
}

DatabaseManager* GetDatabase()
{
    return installedDatabase.load();
}

void InstallDatabase(DatabaseManager* manager)
{
    installedDatabase.store(manager);
}
