#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace spdlog { class logger; }

// Process-wide log: printf-style lines to a daily file and the console.
//
// Warnings and errors of one kind (the same text but for its numbers) come in
// floods when a peer sends garbage: within a second from the first line of a
// kind, the first kBurstLines are written and the repeats beyond are only
// counted; the count is written as one line once the second is over (at the
// next line logged, or at Flush).
//
// Garbage also makes ever-new kinds, hundreds a second, so all kinds together
// get kLinesPerSecond lines a second as well: the lines beyond are dropped and
// their number is written as one line when that second is over. Errors past
// it have a small reserve of their own; critical lines do not count against
// it but have kCriticalLinesPerSecond of their own (and a share of the day's
// file that only they may fill).
class Logger
{
public:
    enum Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Critical = 5 };

    static Logger& Instance();

    // Builds the sinks; name "log/OTC_KR" gives log/OTC_KR_YYYY-MM-DD.log.
    // Throws spdlog's exception when the file cannot be created. The file
    // keeps every line from info up; the console shows warnings and above,
    // or from the level that the environment variable VELK_CONSOLE_LEVEL
    // names (trace, debug, info, warn, error, critical or 0 to 5).
    void Init(const char* name);

    // The console's level for a value of VELK_CONSOLE_LEVEL: warn for none
    // and for a value it does not know.
    static int ConsoleLevel(const char* setting);

    // False (and nothing logged) before Init.
    bool Print(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;

    // Writes every pending repeat count and everything buffered to disk now.
    void Flush();

    // Milliseconds of a monotonic clock for the repeat counting (tests);
    // empty restores the steady clock.
    void SetClock(std::function<int64_t()> msClock);

    static constexpr int64_t kRepeatWindowMs = 1000;
    static constexpr int kBurstLines = 10;
    static constexpr int kLinesPerSecond = 200;
    static constexpr int kCriticalLinesPerSecond = 200;
    // Kinds tracked at once; past it the oldest kind is written out early.
    static constexpr size_t kMaxKinds = 1024;

private:
    struct Repeats
    {
        std::string kind;
        int64_t since = 0;
        int level = 0;
        int written = 0;
        int count = 0;
        std::string last;
    };

    int64_t NowMsLocked() const;
    // Writes the count of the oldest kind, if any, and forgets the kind.
    void WriteOldestRepeatsLocked();
    // Writes the counts of the kinds whose second is over (all: every kind).
    void WriteRepeatsLocked(int64_t now, bool all);
    // Writes the lines dropped over the budget once its second is over (all: now).
    void WriteBudgetLocked(int64_t now, bool all);

    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    std::shared_ptr<spdlog::logger> logger;
    std::mutex mutex;
    std::function<int64_t()> clock;
    // In the order the kinds' seconds began, so the first is due first.
    std::list<Repeats> repeats;
    std::unordered_map<std::string, std::list<Repeats>::iterator> kinds;
    // The second of the budget for all kinds together.
    int64_t budgetSince = 0;
    int budgetWritten = 0;
    int64_t budgetDropped = 0;
};

#define LOG_TRACE(...) Logger::Instance().Print(Logger::Trace, __VA_ARGS__)
#define LOG_DEBUG(...) Logger::Instance().Print(Logger::Debug, __VA_ARGS__)
#define LOG_INFO(...) Logger::Instance().Print(Logger::Info, __VA_ARGS__)
#define LOG_WARN(...) Logger::Instance().Print(Logger::Warn, __VA_ARGS__)
#define LOG_ERROR(...) Logger::Instance().Print(Logger::Error, __VA_ARGS__)
#define LOG_CRITICAL(...) Logger::Instance().Print(Logger::Critical, __VA_ARGS__)
