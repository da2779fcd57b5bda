#include "foundation/Logger.h"

#include <spdlog/spdlog.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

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
    if (level >= 0 && level <= 5)
        logger->log(static_cast<spdlog::level::level_enum>(level), spdlog::string_view_t(buffer));
    return true;
}

void Logger::Flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (logger)
        logger->flush();
}
