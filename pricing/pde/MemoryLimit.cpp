#include "pricing/pde/MemoryLimit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr uint64_t kNoLimit = UINT64_MAX;

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::string();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// A limit file's value: bytes, or kNoLimit for "max", a missing file or text that is no number.
uint64_t LimitIn(const std::string& path)
{
    const std::string text = FirstLine(path);
    if (text.empty() || text == "max" || text.find_first_not_of("0123456789") != std::string::npos)
        return kNoLimit;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return kNoLimit;
    return static_cast<uint64_t>(value);
}

// The lowest limit named `file` in the group at `path` under `base` and in every group above it.
uint64_t LowestUpwards(const std::string& base, std::string path, const std::string& file)
{
    uint64_t lowest = kNoLimit;
    while (true) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const std::string folder = path.empty() || path == "/" ? base : base + path;
        lowest = std::min(lowest, LimitIn(folder + "/" + file));
        if (path.empty() || path == "/")
            break;
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return lowest;
}

bool NamesMemory(const std::string& controllers)
{
    std::stringstream list(controllers);
    std::string name;
    while (std::getline(list, name, ','))
        if (name == "memory")
            return true;
    return false;
}

} // namespace

namespace GridMemory {

uint64_t CgroupMemoryLimit(const std::string& cgroupRoot, const std::string& selfCgroup)
{
    std::ifstream in(selfCgroup);
    if (!in)
        return kNoLimit;
    uint64_t lowest = kNoLimit;
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/')
            path = "/" + path;
        // A container may see the host's path of its group while its own group is mounted at the
        // root: that path has no folder, and the walk up still reaches the root's limit.
        if (controllers.empty())
            lowest = std::min(lowest, LowestUpwards(cgroupRoot, path, "memory.max"));
        else if (NamesMemory(controllers))
            lowest = std::min(lowest, LowestUpwards(cgroupRoot + "/memory", path, "memory.limit_in_bytes"));
    }
    return lowest;
}

size_t CapFor(uint64_t hostBytes, uint64_t cgroupLimit, size_t floor)
{
    const bool cgroupLower = cgroupLimit < hostBytes || (hostBytes == 0 && cgroupLimit != kNoLimit);
    const uint64_t usable = cgroupLower ? cgroupLimit : hostBytes;
    if (usable == 0)
        return SIZE_MAX;
    const double bytes = static_cast<double>(usable) * 0.75;
    const size_t cap = bytes >= static_cast<double>(SIZE_MAX) ? SIZE_MAX : static_cast<size_t>(bytes);
    return cgroupLower ? cap : std::max(cap, floor);
}

uint64_t HostMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

} // namespace GridMemory
