/*
 * Hands out local numbers from four families and a plain request counter. The first use of a
 * family asks StartsToday for the day's start count, which reads and rewrites the counter file
 * once, and places the family's counter at that block; later ids are atomic increments without a
 * lock. Numbers restored from an earlier run have to go through the Keep functions before new ones
 * are drawn, or a lost counter file could lead to repeats.
 */
#include "stores/OrderNumbering.h"

#include "app/AppVersion.h"
#include "foundation/DateNumbers.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/InstrumentIds.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

struct StartCount
{
    std::mutex mutex;
    // Set with release order after count is written, so a reader that sees true may read count
    // without the mutex.
    std::atomic<bool> settled{false};
    int32_t count = 0;
};

StartCount& Starts()
{
    static StartCount starts;
    return starts;
}

// One id family: the start value is set once, before the first id.
struct Family
{
    explicit Family(int64_t base) : base(base) {}

    int64_t Next()
    {
        // The flag is tested again under the mutex, so that threads arriving together set the
        // start value only once.
        if (!started.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!started.load(std::memory_order_relaxed)) {
                // StartsToday takes its own mutex while this one is held. Code holding the start
                // count's mutex must therefore not call into a family, or the two could deadlock.
                counter.store(StartsToday() * kIdBlockSize + base, std::memory_order_relaxed);
                started.store(true, std::memory_order_release);
            }
        }
        // fetch_add returns the old value, hence the + 1: with two earlier starts the first local
        // order id is 200001.
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    // The next id is above `used`; the start value is settled first.
    void KeepAbove(int64_t used)
    {
        {
            // The start value must be in place before the counter is raised; otherwise the first
            // Next would overwrite the raised value.
            std::lock_guard<std::mutex> lock(mutex);
            if (!started.load(std::memory_order_relaxed)) {
                counter.store(StartsToday() * kIdBlockSize + base, std::memory_order_relaxed);
                started.store(true, std::memory_order_release);
            }
        }
        int64_t current = counter.load();
        // Only ever raises the counter. A failed exchange reloads current, so the loop also ends
        // when other threads have passed `used`. With the counter at 200010 and `used` at 200050,
        // the next id is 200051.
        while (current < used && !counter.compare_exchange_weak(current, used)) {
        }
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        started.store(false);
        counter.store(0);
    }

    const int64_t base;
    std::mutex mutex;
    std::atomic<bool> started{false};
    std::atomic<int64_t> counter{0};
};

Family& LocalOrders()
{
    static Family family(0);
    return family;
}

Family& ComboOrders()
{
    static Family family(kComboOrderIdBase);
    return family;
}

Family& AlgoOrders()
{
    static Family family(kAlgoOrderIdBase);
    return family;
}

Family& LocalTrades()
{
    static Family family(kLocalTradeNoBase);
    return family;
}

std::atomic<int32_t> requestCounter{0};

const char* FileName()
{
    static char name[260];
    static std::once_flag once;
    // The buffer is shared by all threads, so it is filled exactly once.
    std::call_once(once, [] { FormatPath(name, "%s.times", kProductWord); });
    return name;
}

// The file holds no date; its modification time alone tells whether its count belongs to today.
bool WrittenToday(const char* name)
{
    const QFileInfo info(QString::fromLocal8Bit(name));
    if (!info.exists())
        return false;
    const int32_t modified = DateToInt(info.lastModified().date());
    return modified == GetToday();
}

} // namespace

const char* StartCounterFileName()
{
    return FileName();
}

int32_t StartsToday()
{
    StartCount& starts = Starts();
    if (starts.settled.load(std::memory_order_acquire))
        return starts.count;
    std::lock_guard<std::mutex> lock(starts.mutex);
    if (starts.settled.load(std::memory_order_relaxed))
        return starts.count;

    const char* name = FileName();
    int32_t count = 0;
    if (WrittenToday(name)) {
        if (FILE* file = std::fopen(name, "rb+")) {
            // A short or damaged file counts as no earlier start.
            if (std::fread(&count, sizeof count, 1, file) != 1 || count < 0)
                count = 0;
            std::fclose(file);
        } else {
            LOG_ERROR("Can't write record file:%s.", name);
        }
        LOG_INFO("Read %d from times:%s.", count, name);
        // A file written today proves an earlier start, so even a damaged one gives 1, and a
        // stored 0 makes this run number 1.
        ++count;
    }
    // Rewriting also renews the modification date that the next start checks. A failure is only
    // logged, and this run keeps its count.
    if (FILE* file = std::fopen(name, "wb")) {
        if (std::fwrite(&count, sizeof count, 1, file) != 1)
            LOG_ERROR("Can't write record file:%s.", name);
        // Buffered data may reach the disk only on closing, so a write error can first show up
        // here.
        if (std::fclose(file) != 0)
            LOG_ERROR("Can't write record file:%s.", name);
    } else {
        LOG_ERROR("Can't write record file:%s.", name);
    }
    starts.count = count;
    starts.settled.store(true, std::memory_order_release);
    return count;
}

int64_t NextLocalOrderId()
{
    return LocalOrders().Next();
}

int64_t NextComboOrderId()
{
    return ComboOrders().Next();
}

int64_t NextAlgoOrderId()
{
    return AlgoOrders().Next();
}

int32_t NextRequestId()
{
    return requestCounter.fetch_add(1) + 1;
}

int32_t NextLocalTradeNo()
{
    return static_cast<int32_t>(LocalTrades().Next());
}

void KeepLocalNumbersAbove(int64_t orderId)
{
    // The ranges are tested from the highest base down: 20000001 goes to the algorithmic family,
    // 10200005 to the combination family. Zero and negative ids are ignored.
    if (orderId >= kAlgoOrderIdBase)
        AlgoOrders().KeepAbove(orderId);
    else if (orderId >= kComboOrderIdBase)
        ComboOrders().KeepAbove(orderId);
    else if (orderId > 0)
        LocalOrders().KeepAbove(orderId);
}

void KeepLocalTradeNumbersAbove(int32_t tradeNo)
{
    // Numbers up to the base are not from this family and must not move its counter.
    if (tradeNo > kLocalTradeNoBase)
        LocalTrades().KeepAbove(tradeNo);
}

void ResetOrderNumberingForTests()
{
    LocalOrders().Reset();
    ComboOrders().Reset();
    AlgoOrders().Reset();
    LocalTrades().Reset();
    requestCounter.store(0);
    StartCount& starts = Starts();
    // Taken only after the families have released their own mutexes, which keeps the lock order
    // used by Next.
    std::lock_guard<std::mutex> lock(starts.mutex);
    starts.count = 0;
    starts.settled.store(false);
}
