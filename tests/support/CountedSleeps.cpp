/*
 * Replaces SQLite's default file system with a copy whose sleep returns at once, for one object's
 * lifetime.
 */
#include "support/CountedSleeps.h"

int CountedSleeps::sleeps = 0;
std::function<void()> CountedSleeps::atFirstSleep;

CountedSleeps::CountedSleeps()
{
    real = sqlite3_vfs_find(nullptr);
    counted = *real;
    counted.zName = "velk_counted_sleeps";
    counted.xSleep = &Sleep;
    sqlite3_vfs_register(&counted, 1);
    sleeps = 0;
}

CountedSleeps::~CountedSleeps()
{
    sqlite3_vfs_register(real, 1);
    sqlite3_vfs_unregister(&counted);
    atFirstSleep = nullptr;
}

int CountedSleeps::Sleep(sqlite3_vfs*, int microseconds)
{
    ++sleeps;
    if (atFirstSleep) {
        // Emptied before it runs, so the step can set another one for the next sleep.
        const std::function<void()> step = std::move(atFirstSleep);
        atFirstSleep = nullptr;
        step();
    }
    return microseconds;
}
