// The grid storage's cap under a cgroup memory limit, read from fixture files
// laid out as /proc/self/cgroup and /sys/fs/cgroup are.

#include "pricing/pde/MemoryLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;
constexpr uint64_t kNone = UINT64_MAX;

bool Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

struct LimitCase
{
    const char* label;
    const char* self;  // the process's /proc/self/cgroup
    std::vector<std::pair<const char*, const char*>> files;  // under the cgroup root
    uint64_t limit;
};

} // namespace

TEST(GridMemoryLimit, TheLowestLimitOfTheProcesssGroups)
{
    const LimitCase cases[] = {
        {"v2Group", "0::/user.slice/app.scope\n", {{"user.slice/app.scope/memory.max", "536870912\n"}}, 512 * kMiB},
        // The group itself sets none; the one above does.
        {"v2Parent", "0::/user.slice/app.scope\n",
         {{"user.slice/app.scope/memory.max", "max\n"}, {"user.slice/memory.max", "1073741824\n"}}, kGiB},
        {"v2LowerOfTwo", "0::/a/b\n", {{"a/b/memory.max", "2147483648"}, {"a/memory.max", "1073741824"}}, kGiB},
        {"v2NoLimit", "0::/a\n", {{"a/memory.max", "max\n"}}, kNone},
        // A container that sees its group as the root.
        {"v2NamespaceRoot", "0::/\n", {{"memory.max", "268435456\n"}}, 256 * kMiB},
        // cgroup v1: the memory controller's line; the container sees the host's path, its own
        // group mounted at the root of the hierarchy.
        {"v1Container", "12:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n",
         {{"memory/memory.limit_in_bytes", "268435456\n"}}, 256 * kMiB},
        {"v1Group", "4:memory:/process_api/xyz\n",
         {{"memory/process_api/xyz/memory.limit_in_bytes", "805306368\n"},
          {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         768 * kMiB},
        // v1's "no limit" is a number far above any machine; it stays as it is.
        {"v1Unlimited", "4:memory:/\n", {{"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         9223372036854771712ULL},
        // A hybrid host: a v1 memory controller beside the unified hierarchy.
        {"hybrid", "4:memory:/x\n0::/x\n", {{"memory/x/memory.limit_in_bytes", "1073741824"}, {"x/memory.max", "max"}},
         kGiB},
        {"noMemoryController", "3:cpu:/x\n", {{"x/memory.max", "1024"}}, kNone},
        {"noFiles", "0::/x\n", {}, kNone},
        {"notANumber", "0::/x\n", {{"x/memory.max", "lots\n"}}, kNone},
        {"emptyFile", "0::/x\n", {{"x/memory.max", ""}}, kNone},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.filePath("sys/fs/cgroup");
        const QString self = dir.filePath("proc/self/cgroup");
        ASSERT_TRUE(Write(self, c.self));
        QDir().mkpath(root);
        for (const auto& [file, text] : c.files)
            ASSERT_TRUE(Write(root + "/" + file, text));
        EXPECT_EQ(GridMemory::CgroupMemoryLimit(root.toStdString(), self.toStdString()), c.limit);
    }

    // No cgroup file at all: no limit.
    EXPECT_EQ(GridMemory::CgroupMemoryLimit("/nonexistent/cgroup", "/nonexistent/self/cgroup"), kNone);
}

// Three quarters of the lower of the host's memory and the cgroup limit; the
// retention bound (768 MiB here) is a floor only where no cgroup limit is lower.
TEST(GridMemoryLimit, TheCapIsThreeQuartersOfTheLower)
{
    const size_t floor = 768 * kMiB;
    const struct
    {
        const char* label;
        uint64_t host;
        uint64_t cgroup;
        size_t cap;
    } cases[] = {
        {"hostOnly", 16 * kGiB, kNone, 12 * kGiB},
        {"v1UnlimitedIsTheHost", 16 * kGiB, 9223372036854771712ULL, 12 * kGiB},
        {"cgroupLower", 16 * kGiB, 4 * kGiB, 3 * kGiB},
        // 512 MiB in a container: 384 MiB, below the floor, for the container's kernel stops at 512.
        {"smallContainer", 16 * kGiB, 512 * kMiB, 384 * kMiB},
        {"cgroupAboveTheHost", 8 * kGiB, 32 * kGiB, 6 * kGiB},
        {"smallHostKeepsTheFloor", 512 * kMiB, kNone, 768 * kMiB},
        {"hostUnknownCgroupKnown", 0, 2 * kGiB, 1536 * kMiB},
        {"nothingKnown", 0, kNone, SIZE_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridMemory::CapFor(c.host, c.cgroup, floor), c.cap) << c.label;
}
