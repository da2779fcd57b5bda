#include "foundation/Logger.h"

#include <spdlog/spdlog.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Kinds tracked at once; a flood of ever-new kinds writes its counts early.
constexpr size_t kMaxKinds = 256;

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
    console->set_level(spdlog::level::info);
    // Rotates at 23:59, appends, keeps every old file.
    auto file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(fileName, 23, 59, false, 0);
    file->set_level(spdlog::level::trace);

    auto built = std::make_shared<spdlog::logger>("multi_sink", spdlog::sinks_init_list{console, file});
    built->set_level(spdlog::level::info);
    built->set_pattern("[%m-%d %H:%M:%S.%e][%^%L%$][%t] %v", spdlog::pattern_time_type::local);
    built->flush_on(spdlog::level::err);

    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts still pending belong to the old file.
        WriteRepeatsLocked(NowMsLocked(), true);
        if (logger)
            spdlog::drop(logger->name());
        logger = built;
    }
    spdlog::drop("multi_sink");
    spdlog::register_logger(built);
    spdlog::set_default_logger(built);
    spdlog::flush_every(std::chrono::seconds(5));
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
    if (level >= Warn) {
        std::string kind = KindOf(level, buffer);
        auto found = repeats.find(kind);
        if (found == repeats.end()) {
            if (repeats.size() >= kMaxKinds)
                WriteRepeatsLocked(now, true);
            Repeats fresh;
            fresh.since = now;
            fresh.level = level;
            found = repeats.emplace(std::move(kind), std::move(fresh)).first;
            nextDue = std::min(nextDue, now + kRepeatWindowMs);
        }
        Repeats& r = found->second;
        if (r.written >= kBurstLines) {
            ++r.count;
            r.last = buffer;
            return true;
        }
        ++r.written;
    }
    logger->log(static_cast<spdlog::level::level_enum>(level), spdlog::string_view_t(buffer));
    return true;
}

void Logger::Flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    WriteRepeatsLocked(NowMsLocked(), true);
    if (logger)
        logger->flush();
}

void Logger::SetClock(std::function<int64_t()> msClock)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Times of the old clock mean nothing on the new one.
    WriteRepeatsLocked(0, true);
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

void Logger::WriteRepeatsLocked(int64_t now, bool all)
{
    if (!all && now < nextDue)
        return;
    nextDue = INT64_MAX;
    for (auto it = repeats.begin(); it != repeats.end();) {
        const Repeats& r = it->second;
        if (!all && now - r.since < kRepeatWindowMs) {
            nextDue = std::min(nextDue, r.since + kRepeatWindowMs);
            ++it;
            continue;
        }
        if (r.count > 0 && logger) {
            std::string line = r.last;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            line += " (" + std::to_string(r.count) + " more like this within a second)";
            logger->log(static_cast<spdlog::level::level_enum>(r.level), spdlog::string_view_t(line));
        }
        it = repeats.erase(it);
    }
}
