#pragma once

#include <memory>
#include <mutex>

namespace spdlog { class logger; }

// Process-wide log: printf-style lines to a daily file and the console.
class Logger
{
public:
    enum Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Critical = 5 };

    static Logger& Instance();

    // Builds the sinks; name "log/OTC_KR" gives log/OTC_KR_YYYY-MM-DD.log.
    // Throws spdlog's exception when the file cannot be created.
    void Init(const char* name);

    // False (and nothing logged) before Init.
    bool Print(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;

    // Writes everything buffered to disk now.
    void Flush();

private:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    std::shared_ptr<spdlog::logger> logger;
    std::mutex mutex;
};

#define LOG_TRACE(...) Logger::Instance().Print(Logger::Trace, __VA_ARGS__)
#define LOG_DEBUG(...) Logger::Instance().Print(Logger::Debug, __VA_ARGS__)
#define LOG_INFO(...) Logger::Instance().Print(Logger::Info, __VA_ARGS__)
#define LOG_WARN(...) Logger::Instance().Print(Logger::Warn, __VA_ARGS__)
#define LOG_ERROR(...) Logger::Instance().Print(Logger::Error, __VA_ARGS__)
#define LOG_CRITICAL(...) Logger::Instance().Print(Logger::Critical, __VA_ARGS__)
