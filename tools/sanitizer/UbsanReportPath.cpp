// Linked into every program of the sanitizer build. With g++'s combined
// -fsanitize=address,undefined the undefined-behaviour runtime starts as a
// plug-in of the address runtime and never applies its own log_path: its
// reports go to standard error, where a program started by a test (desk
// server, workstation, updater) loses them. Give that runtime the log_path of
// UBSAN_OPTIONS here, so such a report leaves a file like every other one.

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string LogPathOf(const char* options)
{
    static const char key[] = "log_path=";
    for (const char* p = options; p && *p;) {
        while (*p == ' ' || *p == ':' || *p == '\t' || *p == ',')
            ++p;
        const char* end = p + std::strcspn(p, " :\t,");
        if (std::strncmp(p, key, sizeof key - 1) == 0)
            return std::string(p + sizeof key - 1, end);
        p = end;
    }
    return {};
}

__attribute__((constructor)) void RouteUndefinedBehaviourReports()
{
    static const std::string path = LogPathOf(std::getenv("UBSAN_OPTIONS"));
    if (path.empty())
        return;
    void* runtime = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!runtime)
        return;
    using SetPath = void (*)(const char*);
    if (auto set = reinterpret_cast<SetPath>(dlsym(runtime, "__sanitizer_set_report_path")))
        set(path.c_str());
}

} // namespace
