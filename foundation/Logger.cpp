#include "foundation/Logger.h"

#include "foundation/LogFileLimit.h"

#include <spdlog/spdlog.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <sys/stat.h>

namespace {

// The daily file with a bound on its size: a flood of lines that passes the
// per-kind limit (ever-new texts) would otherwise fill the disk. Once a file
// holds its limit, later lines of that file are only counted; the count goes
// into the file as one line when the file is left (at the rotation, at Flush
// and when the sink ends). A little room is kept for those lines, and a
// share of the file for critical lines: a day of ordinary floods must not
// silence the line that says a write may not have been stored.
class BoundedDailyFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    BoundedDailyFileSink(const std::string& base, int64_t limit)
        : base(base), limit(limit), file(std::make_unique<spdlog::sinks::daily_file_sink_st>(base, 23, 59, false, 0))
    {
        const auto now = spdlog::log_clock::now();
        current = file->filename();
        written = SizeOf(current);
        rotationAt = NextRotation(now);
    }

    ~BoundedDailyFileSink() override
    {
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            WriteDroppedLocked(spdlog::log_clock::now());
            file->flush();
        } catch (...) {
        }
    }

    void SetLimit(int64_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limit = bytes;
    }

    void WriteDropped()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        WriteDroppedLocked(spdlog::log_clock::now());
    }

    static constexpr int64_t kReserve = 1024;
    // The share of the file that only critical lines may fill.
    static int64_t CriticalReserve(int64_t limit) { return limit / 16; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        if (msg.time >= rotationAt) {
            // The count belongs to the file being left, dated before its end.
            WriteDroppedLocked(rotationAt - std::chrono::milliseconds(1));
            const std::string next = spdlog::sinks::daily_filename_calculator::calc_filename(base, LocalTm(msg.time));
            if (next != current) {
                current = next;
                written = SizeOf(next);
                noticed = false;
                criticalNoticed = false;
            }
            rotationAt = NextRotation(spdlog::log_clock::now());
        }
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        const auto size = static_cast<int64_t>(formatted.size());
        const bool critical = msg.level == spdlog::level::critical;
        const int64_t room = limit - kReserve - (critical ? 0 : CriticalReserve(limit));
        if (written + size > room) {
            bool& told = critical ? criticalNoticed : noticed;
            if (!told) {
                told = true;
                WriteLineLocked(msg.time, critical ? spdlog::level::critical : spdlog::level::warn,
                                "Log file limit of " + std::to_string(limit) + " bytes reached" +
                                    (critical ? " for critical lines too" : "") +
                                    ": the file's further lines are dropped and counted");
            }
            ++dropped;
            if (critical)
                ++criticalDropped;
            return;
        }
        file->log(msg);
        written += size;
    }

    void flush_() override { file->flush(); }

    void set_pattern_(const std::string& pattern) override
    {
        spdlog::sinks::base_sink<std::mutex>::set_pattern_(pattern);
        file->set_pattern(pattern);
    }

    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override
    {
        file->set_formatter(formatter->clone());
        spdlog::sinks::base_sink<std::mutex>::set_formatter_(std::move(formatter));
    }

private:
    static tm LocalTm(spdlog::log_clock::time_point at)
    {
        return spdlog::details::os::localtime(spdlog::log_clock::to_time_t(at));
    }

    // The daily sink's own rule: the next 23:59 local time.
    static spdlog::log_clock::time_point NextRotation(spdlog::log_clock::time_point now)
    {
        tm date = LocalTm(now);
        date.tm_hour = 23;
        date.tm_min = 59;
        date.tm_sec = 0;
        const auto at = spdlog::log_clock::from_time_t(std::mktime(&date));
        return at > now ? at : at + std::chrono::hours(24);
    }

    static int64_t SizeOf(const std::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    }

    // Written only while it fits under the limit (the reserve is for these).
    void WriteLineLocked(spdlog::log_clock::time_point at, spdlog::level::level_enum level, const std::string& text)
    {
        const spdlog::details::log_msg line(at, spdlog::source_loc{}, "multi_sink", level, text);
        spdlog::memory_buf_t formatted;
        formatter_->format(line, formatted);
        const auto size = static_cast<int64_t>(formatted.size());
        if (written + size > limit)
            return;
        file->log(line);
        written += size;
    }

    // Criticals get a count of their own: the one that said a write may not
    // have been stored must not hide among ordinary lines.
    void WriteDroppedLocked(spdlog::log_clock::time_point at)
    {
        if (dropped == 0)
            return;
        const int64_t ordinary = dropped - criticalDropped;
        if (ordinary > 0)
            WriteLineLocked(at, spdlog::level::warn,
                            "Log file limit of " + std::to_string(limit) + " bytes: " + std::to_string(ordinary) +
                                " lines dropped");
        if (criticalDropped > 0)
            WriteLineLocked(at, spdlog::level::critical,
                            "Log file limit of " + std::to_string(limit) + " bytes: " +
                                std::to_string(criticalDropped) + " critical lines dropped");
        dropped = 0;
        criticalDropped = 0;
    }

    const std::string base;
    int64_t limit;
    std::unique_ptr<spdlog::sinks::daily_file_sink_st> file;
    std::string current;
    int64_t written = 0;
    int64_t dropped = 0;
    int64_t criticalDropped = 0;  // of dropped
    bool noticed = false;
    bool criticalNoticed = false;
    spdlog::log_clock::time_point rotationAt;
};

// Errors that find the budget of all kinds spent draw on a reserve of their
// own, so a real error written during a flood of lesser lines still reaches
// the file; the reserve is bounded too. Criticals (a database write that
// failed or whose outcome is unknown) do not draw on the budget at all: they
// have an allowance a second of their own, so a flood of lesser lines never
// hides the one line that says a write may not have been stored, and a flood
// of failing writes is bounded all the same. How much of the reserve and of
// the allowance the budget's second has used is kept here, under the
// logger's mutex (there is one logger).
constexpr int kErrorReserveLinesPerSecond = 50;
int reserveWritten = 0;
int criticalWritten = 0;
int64_t criticalDropped = 0;

bool BudgetIdle(int written, int64_t dropped)
{
    return written == 0 && dropped == 0 && reserveWritten == 0 && criticalWritten == 0 && criticalDropped == 0;
}

// The open file's sink and the bound of the files opened from now on.
std::mutex sinkMutex;
std::shared_ptr<BoundedDailyFileSink> fileSink;
int64_t fileLimit = LogFileLimit::kDefault;

// The kind of a line: its level and its text with every run of digits as one '#'.
std::string KindOf(int level, const char* text)
{
    std::string kind(1, static_cast<char>('0' + level));
    bool inNumber = false;
    for (const char* p = text; *p; ++p) {
        const bool digit = *p >= '0' && *p <= '9';
        if (!digit)
            kind.push_back(*p);
        else if (!inNumber)
            kind.push_back('#');
        inNumber = digit;
    }
    return kind;
}

} // namespace

Logger& Logger::Instance()
{
    static Logger instance;
    return instance;
}

void Logger::Init(const char* name)
{
    std::string fileName = (name && *name) ? std::string(name) + ".log" : std::string("sp.log");

    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    // A terminal full of info lines hides the warnings; asked for, it shows them all.
    console->set_level(static_cast<spdlog::level::level_enum>(ConsoleLevel(std::getenv("VELK_CONSOLE_LEVEL"))));
    // Rotates at 23:59, appends, keeps every old file; each file is bounded.
    int64_t limit = LogFileLimit::kDefault;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        limit = fileLimit;
    }
    auto file = std::make_shared<BoundedDailyFileSink>(fileName, limit);
    file->set_level(spdlog::level::trace);

    auto built = std::make_shared<spdlog::logger>("multi_sink", spdlog::sinks_init_list{console, file});
    built->set_level(spdlog::level::info);
    built->set_pattern("[%m-%d %H:%M:%S.%e][%^%L%$][%t] %v", spdlog::pattern_time_type::local);
    built->flush_on(spdlog::level::err);

    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts still pending belong to the old file.
        WriteRepeatsLocked(NowMsLocked(), true);
        WriteBudgetLocked(NowMsLocked(), true);
        if (logger)
            spdlog::drop(logger->name());
        std::lock_guard<std::mutex> sinkLock(sinkMutex);
        if (fileSink)
            fileSink->WriteDropped();
        logger = built;
        fileSink = file;
    }
    spdlog::drop("multi_sink");
    spdlog::register_logger(built);
    spdlog::set_default_logger(built);
    spdlog::flush_every(std::chrono::seconds(5));
}

int Logger::ConsoleLevel(const char* setting)
{
    if (!setting)
        return Warn;
    std::string text(setting);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    static const char* const names[] = {"trace", "debug", "info", "warn", "error", "critical"};
    for (int level = Trace; level <= Critical; ++level)
        if (text == names[level] || text == std::to_string(level))
            return level;
    return Warn;
}

bool Logger::Print(int level, const char* format, ...)
{
    std::lock_guard<std::mutex> lock(mutex);
    char buffer[512] = {0};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, 511, format, args);
    va_end(args);
    if (!logger)
        return false;
    if (level < 0 || level > 5)
        return true;
    const int64_t now = NowMsLocked();
    WriteRepeatsLocked(now, false);
    WriteBudgetLocked(now, false);
    // Trace and debug never reach the sinks; every other line is limited by
    // kind, then by the budget of all kinds.
    if (level >= Info) {
        std::string kind = KindOf(level, buffer);
        auto found = kinds.find(kind);
        std::list<Repeats>::iterator r;
        if (found != kinds.end()) {
            r = found->second;
        } else {
            // The oldest kind's second ends first: its count is the least early.
            if (kinds.size() >= kMaxKinds)
                WriteOldestRepeatsLocked();
            Repeats fresh;
            fresh.kind = kind;
            fresh.since = now;
            fresh.level = level;
            r = repeats.insert(repeats.end(), std::move(fresh));
            kinds.emplace(std::move(kind), r);
        }
        if (r->written >= kBurstLines) {
            ++r->count;
            r->last = buffer;
            return true;
        }
        if (BudgetIdle(budgetWritten, budgetDropped))
            budgetSince = now;
        if (level == Critical) {
            if (criticalWritten >= kCriticalLinesPerSecond) {
                ++criticalDropped;
                return true;
            }
            ++criticalWritten;
        } else if (budgetWritten < kLinesPerSecond) {
            ++budgetWritten;
        } else if (level == Error && reserveWritten < kErrorReserveLinesPerSecond) {
            ++reserveWritten;
        } else {
            ++budgetDropped;
            return true;
        }
        ++r->written;
    }
    logger->log(static_cast<spdlog::level::level_enum>(level), spdlog::string_view_t(buffer));
    return true;
}

void Logger::Flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    WriteRepeatsLocked(NowMsLocked(), true);
    WriteBudgetLocked(NowMsLocked(), true);
    {
        std::lock_guard<std::mutex> sinkLock(sinkMutex);
        if (fileSink)
            fileSink->WriteDropped();
    }
    if (logger)
        logger->flush();
}

void LogFileLimit::Set(int64_t bytes)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    fileLimit = bytes;
    if (fileSink)
        fileSink->SetLimit(bytes);
}

void Logger::SetClock(std::function<int64_t()> msClock)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Times of the old clock mean nothing on the new one.
    WriteRepeatsLocked(0, true);
    WriteBudgetLocked(0, true);
    clock = std::move(msClock);
}

int64_t Logger::NowMsLocked() const
{
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Logger::WriteOldestRepeatsLocked()
{
    const Repeats& r = repeats.front();
    if (r.count > 0 && logger) {
        std::string line = r.last;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        line += " (" + std::to_string(r.count) + " more like this within a second)";
        logger->log(static_cast<spdlog::level::level_enum>(r.level), spdlog::string_view_t(line));
    }
    kinds.erase(r.kind);
    repeats.pop_front();
}

void Logger::WriteRepeatsLocked(int64_t now, bool all)
{
    while (!repeats.empty() && (all || now - repeats.front().since >= kRepeatWindowMs))
        WriteOldestRepeatsLocked();
}

void Logger::WriteBudgetLocked(int64_t now, bool all)
{
    if (BudgetIdle(budgetWritten, budgetDropped))
        return;
    if (!all && now - budgetSince < kRepeatWindowMs)
        return;
    if (budgetDropped > 0 && logger) {
        const std::string line = "More than " + std::to_string(kLinesPerSecond) + " lines a second: " +
                                 std::to_string(budgetDropped) + " lines dropped in the last second";
        logger->log(spdlog::level::warn, spdlog::string_view_t(line));
    }
    if (criticalDropped > 0 && logger) {
        const std::string line = "More than " + std::to_string(kCriticalLinesPerSecond) +
                                 " critical lines a second: " + std::to_string(criticalDropped) +
                                 " critical lines dropped in the last second";
        logger->log(spdlog::level::critical, spdlog::string_view_t(line));
    }
    budgetWritten = 0;
    reserveWritten = 0;
    budgetDropped = 0;
    criticalWritten = 0;
    criticalDropped = 0;
}
