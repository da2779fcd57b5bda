#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

// What the fuzz targets share: the abort that names a broken rule, and the
// input as a file the readers open by path.
namespace Fuzz {

[[noreturn]] inline void Fail(const char* rule)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", rule);
    std::abort();
}

#define FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            ::Fuzz::Fail(#cond); \
    } while (0)

// The input as a file the readers open by path, without touching the disk.
class MemFile
{
public:
    MemFile(const uint8_t* data, size_t size)
    {
        fd = memfd_create("fuzz", MFD_CLOEXEC);
        if (fd < 0)
            Fail("memfd_create");
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                Fail("write to memfd");
            done += static_cast<size_t>(n);
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~MemFile() { ::close(fd); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    const char* Path() const { return path.c_str(); }

private:
    int fd = -1;
    std::string path;
};

// A folder for the targets' scratch files: in memory (/dev/shm) when there is
// one. Made once per process, removed at exit.
const std::string& ScratchRoot();

} // namespace Fuzz
