/*
 * Keeps one record per kind of data loaded at the opening, stamped with the day and time it was
 * added, for lookup by kind or as a sorted list. The first record of a kind stays and later ones
 * are dropped. A single registry holds them all, and each access to it takes its mutex.
 */
#include "stores/OpenDiskInfoLog.h"

#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"

#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {
struct Registry
{
    std::mutex mutex;
    // Owned through pointers, so a record's address stays the same while others are added.
    std::map<int32_t, std::unique_ptr<OpenDiskInfo>> records;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Indexed by kind, so the order matters; a new kind needs its row here and a higher bound in
// OpenDiskInfoKindName.
const char* const kKindNames[] = {
    "\xc6\xb7\xd6\xd6\xd0\xc5\xcf\xa2",                  // 品种信息
    "\xd6\xa4\xc8\xaf\xd0\xc5\xcf\xa2",                  // 证券信息
    "\xd6\xb8\xca\xfd\xb3\xc9\xb7\xd6\xd0\xc5\xcf\xa2",  // 指数成分信息
    "\xbd\xbb\xd2\xd7\xc8\xd5\xc0\xfa",                  // 交易日历
    "\xce\xef\xc0\xed\xd5\xcb\xbb\xa7",                  // 物理账户
    "\xbd\xbb\xd2\xd7\xd5\xcb\xbb\xa7",                  // 交易账户
    "\xb9\xc9\xc6\xb1\xd7\xca\xbd\xf0",                  // 股票资金
    "\xc6\xda\xbb\xf5\xd7\xca\xbd\xf0",                  // 期货资金
    "\xb9\xc9\xc6\xb1\xb3\xd6\xb2\xd6",                  // 股票持仓
    "\xc6\xda\xbb\xf5\xb3\xd6\xb2\xd6",                  // 期货持仓
    "\xc8\xd5\xd0\xd0\xc7\xe9",                          // 日行情
    "\xd7\xf2\xca\xd5\xbc\xdb",                          // 昨收价
    "\xb3\xa1\xcd\xe2\xb3\xc9\xbd\xbb",                  // 场外成交
    "\xd5\xcb\xbb\xa7\xb1\xa3\xd6\xa4\xbd\xf0",          // 账户保证金
    "\xd5\xcb\xbb\xa7\xca\xd6\xd0\xf8\xb7\xd1",          // 账户手续费
    "\xce\xb4\xb3\xf5\xca\xbc\xbb\xaf",                  // 未初始化
};
} // namespace

void OpenDiskInfoLog::Add(const OpenDiskInfo& info)
{
    auto record = std::make_unique<OpenDiskInfo>(info);
    // Date and load time are set on the copy, whatever the caller filled in.
    record->Date = GetToday();
    record->LoadTime = PackedDateTime::Now().TimeStringMs().toLatin1();

    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.records.count(record->Kind)) {
        // Ordinary (a second account's funds, a reload): a debug line, not a
        // bare line on the user's console.
        LOG_DEBUG("%d exists in open disk info.", static_cast<int>(record->Kind));
        return;
    }
    // The key is taken out before ownership of the record passes to the map.
    const int32_t kind = record->Kind;
    registry.records.emplace(kind, std::move(record));
}

// The pointer outlives the lock: records are neither replaced nor removed except by ResetForTests,
// which leaves it dangling.
const OpenDiskInfo* OpenDiskInfoLog::Find(int32_t kind)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto it = registry.records.find(kind);
    return it == registry.records.end() ? nullptr : it->second.get();
}

void OpenDiskInfoLog::GetAll(std::vector<const OpenDiskInfo*>& out)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& entry : registry.records)
        out.push_back(entry.second.get());
    // Appends to `out` without clearing it, so the sort also covers entries the caller already had
    // there.
    std::stable_sort(out.begin(), out.end(), [](const OpenDiskInfo* a, const OpenDiskInfo* b) {
        return a->Kind < b->Kind;
    });
}

void OpenDiskInfoLog::ResetForTests()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.records.clear();
}

const char* OpenDiskInfoKindName(int32_t kind)
{
    // Kinds outside 0 to 15 give an empty name, not a null pointer.
    return kind >= 0 && kind <= 15 ? kKindNames[kind] : "";
}
