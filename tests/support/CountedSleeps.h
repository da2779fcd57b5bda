#pragma once

#include <sqlite3.h>

#include <functional>

// The system SQLite's own file system with a sleep that only counts, made the
// default for one scope: a busy wait runs its whole course at once, and a step
// can run at its first sleep (another connection letting the file go then).
class CountedSleeps
{
public:
    CountedSleeps();
    ~CountedSleeps();
    CountedSleeps(const CountedSleeps&) = delete;
    CountedSleeps& operator=(const CountedSleeps&) = delete;

    static int sleeps;
    static std::function<void()> atFirstSleep;

private:
    static int Sleep(sqlite3_vfs*, int microseconds);

    sqlite3_vfs* real = nullptr;
    sqlite3_vfs counted{};
};
