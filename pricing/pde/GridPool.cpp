#include "pricing/pde/GridPool.h"

#include "foundation/Logger.h"
#include "pricing/pde/MemoryLimit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <iterator>
#include <map>
#include <utility>

namespace {

thread_local GridPool* t_current = nullptr;

size_t BytesOf(const NEWMAT::Matrix& grid)
{
    return static_cast<size_t>(grid.Storage()) * sizeof(double);
}

// Puts a store newmat did not allocate into a matrix and takes it out again, so
// that newmat never frees it.
struct StoreAccess : NEWMAT::Matrix
{
    static void Attach(NEWMAT::Matrix& grid, double* store, int rows, int cols)
    {
        grid.CleanUp();
        grid.*(&StoreAccess::store) = store;
        grid.*(&StoreAccess::nrows) = rows;
        grid.*(&StoreAccess::ncols) = cols;
        grid.*(&StoreAccess::storage) = rows * cols;
    }
    static void Detach(NEWMAT::Matrix& grid)
    {
        grid.*(&StoreAccess::store) = nullptr;
        grid.CleanUp();
    }
};

// Grid stores are cut from large blocks aligned to 2 MB with transparent huge pages
// asked for: a first touch costs one fault per 2 MB instead of one per 4 KB, and
// blocks stay mapped (their pages resident) for the next grids.
const size_t kHugePage = 2u << 20;
const size_t kBlockBytes = 32u << 20;
const size_t kStoreAlign = 64;
// A book of a few hundred one-year snowballs holds hundreds of MB of grids while it is
// solved and read; its blocks stay mapped for the next evaluation, whatever its maturities.
// A retention bound only: how much empty block memory stays mapped, not how much
// may be mapped (that is the cap below).
const size_t kDefaultBlockBound = 768u << 20;

// Three quarters of the machine's memory, or of the process's cgroup limit when that is
// lower (a container's kernel stops the process there, whatever the host has); without
// such a limit never below the retention bound.
size_t DefaultBlockCap()
{
    return GridMemory::CapFor(GridMemory::HostMemory(),
                              GridMemory::CgroupMemoryLimit("/sys/fs/cgroup", "/proc/self/cgroup"),
                              kDefaultBlockBound);
}

struct Block
{
    char* base = nullptr;
    size_t bytes = 0;
    size_t live = 0;                  // stores in use
    std::map<size_t, size_t> free;    // offset -> length; neighbours are always joined
};

// Every block of the process and the block of every address, under one lock: a store
// goes back to the block that holds it, whichever pool is at hand.
struct Arena
{
    std::mutex mutex;
    std::vector<Block*> blocks;              // in mapping order
    std::map<uintptr_t, Block*> byAddress;   // block base -> block
    size_t mappedBytes = 0;
    size_t liveStores = 0;
    size_t liveBytes = 0;
    uint64_t storesTaken = 0;
    size_t bound = kDefaultBlockBound;
    size_t cap = DefaultBlockCap();
};

Arena& TheArena()
{
    static Arena* arena = new Arena;  // never freed: stores may outlive static destruction
    return *arena;
}

size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

size_t StoreBytes(size_t elements)
{
    return RoundUp(elements * sizeof(double), kStoreAlign);
}

size_t BlockBytesFor(size_t minBytes);

Block* MapBlock(size_t minBytes)
{
    const size_t bytes = BlockBytesFor(minBytes);
    void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + bytes + kHugePage;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    auto* block = new Block;
    block->base = reinterpret_cast<char*>(aligned);
    block->bytes = bytes;
    block->free.emplace(0, bytes);
    return block;
}

// Under the lock: the block holding p, or null.
Block* BlockOf(Arena& arena, const void* p)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    auto it = arena.byAddress.upper_bound(at);
    if (it == arena.byAddress.begin())
        return nullptr;
    --it;
    Block* block = it->second;
    return at < it->first + block->bytes ? block : nullptr;
}

// Under the lock: bytes from the lowest free space of block that holds them, or null.
// The lowest space was the most recently in use, so its pages are resident.
char* CutFrom(Block& block, size_t bytes)
{
    for (auto it = block.free.begin(); it != block.free.end(); ++it) {
        if (it->second < bytes)
            continue;
        const size_t offset = it->first;
        const size_t rest = it->second - bytes;
        block.free.erase(it);
        if (rest > 0)
            block.free.emplace(offset + bytes, rest);
        return block.base + offset;
    }
    return nullptr;
}

size_t BlockBytesFor(size_t minBytes)
{
    return RoundUp(std::max(minBytes, kBlockBytes), kHugePage);
}

// Under the lock: a store of n elements from the first block (oldest first) with
// room for it, else from a new block. Throws GridStorageFull, after one log line,
// when the new block would pass the cap or cannot be mapped.
double* TakeStore(Arena& arena, size_t n)
{
    const size_t bytes = StoreBytes(n);
    char* store = nullptr;
    Block* from = nullptr;
    for (Block* block : arena.blocks)
        if ((store = CutFrom(*block, bytes))) {
            from = block;
            break;
        }
    if (!store) {
        const size_t blockBytes = BlockBytesFor(bytes);
        const bool overCap = blockBytes > arena.cap || arena.mappedBytes > arena.cap - blockBytes;
        from = overCap ? nullptr : MapBlock(bytes);
        if (!from) {
            const unsigned long long mb = 1u << 20;
            LOG_ERROR("Grid storage: %llu MB more %s (%llu MB mapped, cap %llu MB); the solve is given up and "
                      "its trade left unvalued",
                      static_cast<unsigned long long>(blockBytes) / mb,
                      overCap ? "would pass the cap" : "could not be mapped",
                      static_cast<unsigned long long>(arena.mappedBytes) / mb,
                      static_cast<unsigned long long>(arena.cap) / mb);
            throw GridStorageFull("grid storage full");
        }
        arena.blocks.push_back(from);
        arena.mappedBytes += from->bytes;
        arena.byAddress.emplace(reinterpret_cast<uintptr_t>(from->base), from);
        store = CutFrom(*from, bytes);
    }
    from->live += 1;
    arena.liveStores += 1;
    arena.liveBytes += bytes;
    arena.storesTaken += 1;
    return reinterpret_cast<double*>(store);
}

void UnmapBlock(Arena& arena, Block* block)
{
    arena.byAddress.erase(reinterpret_cast<uintptr_t>(block->base));
    arena.blocks.erase(std::find(arena.blocks.begin(), arena.blocks.end(), block));
    arena.mappedBytes -= block->bytes;
    munmap(block->base, block->bytes);
    delete block;
}

// Under the lock: a store of n elements goes back into the free space of its block; a
// block left without stores in use is unmapped while the process maps more than the
// bound.
void GiveStore(Arena& arena, Block* block, double* store, size_t n)
{
    const size_t bytes = StoreBytes(n);
    size_t offset = static_cast<size_t>(reinterpret_cast<char*>(store) - block->base);
    size_t length = bytes;
    auto next = block->free.lower_bound(offset);
    assert(next == block->free.end() || next->first >= offset + length);
    if (next != block->free.begin()) {
        auto before = std::prev(next);
        assert(before->first + before->second <= offset);
        if (before->first + before->second == offset) {
            offset = before->first;
            length += before->second;
            block->free.erase(before);
        }
    }
    if (next != block->free.end() && next->first == offset + length) {
        length += next->second;
        block->free.erase(next);
    }
    block->free.emplace(offset, length);
    block->live -= 1;
    arena.liveStores -= 1;
    arena.liveBytes -= bytes;
    if (block->live == 0 && arena.mappedBytes > arena.bound)
        UnmapBlock(arena, block);
}

// Gives grid's store back to its block when it came from one; true then (grid left empty).
bool GiveBackBlockStore(NEWMAT::Matrix& grid)
{
    Arena& arena = TheArena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    Block* block = BlockOf(arena, grid.Store());
    if (!block)
        return false;
    GiveStore(arena, block, grid.Store(), static_cast<size_t>(grid.Storage()));
    StoreAccess::Detach(grid);
    return true;
}

} // namespace

GridPool::GridPool(size_t maxBytes) : maxBytes(maxBytes) {}

// Block stores handed out through this pool belong to the process's blocks: they stay
// valid after the pool goes and are given back through any pool.
GridPool::~GridPool() = default;

void GridPool::Acquire(NEWMAT::Matrix& grid, int rows, int cols)
{
    if (grid.Nrows() == rows && grid.Ncols() == cols)
        return;
    Recycle(grid);
    std::unique_ptr<NEWMAT::Matrix> store;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t k = kept.size(); k-- > 0;) {
            if (kept[k]->Nrows() == rows && kept[k]->Ncols() == cols) {
                store = std::move(kept[k]);
                kept[k] = std::move(kept.back());
                kept.pop_back();
                keptBytes -= BytesOf(*store);
                break;
            }
        }
    }
    if (store) {
        // A released matrix hands its store over on assignment instead of copying it.
        store->Release();
        grid = *store;
        return;
    }
    double* block = nullptr;
    {
        Arena& arena = TheArena();
        std::lock_guard<std::mutex> lock(arena.mutex);
        block = TakeStore(arena, static_cast<size_t>(rows) * static_cast<size_t>(cols));
    }
    StoreAccess::Attach(grid, block, rows, cols);
}

void GridPool::Recycle(NEWMAT::Matrix& grid)
{
    const size_t bytes = BytesOf(grid);
    if (bytes == 0)
        return;
    if (GiveBackBlockStore(grid))
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (keptBytes + bytes <= maxBytes) {
            auto holder = std::make_unique<NEWMAT::Matrix>();
            grid.Release();
            *holder = grid;
            keptBytes += bytes;
            kept.push_back(std::move(holder));
            return;
        }
    }
    grid.CleanUp();
}

size_t GridPool::KeptStores() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return kept.size();
}

size_t GridPool::KeptBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return keptBytes;
}

GridPool::BlockFigures GridPool::Blocks()
{
    Arena& arena = TheArena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    BlockFigures figures;
    figures.blocks = arena.blocks.size();
    figures.mappedBytes = arena.mappedBytes;
    figures.liveStores = arena.liveStores;
    figures.liveBytes = arena.liveBytes;
    figures.storesTaken = arena.storesTaken;
    return figures;
}

size_t GridPool::BlockBound()
{
    Arena& arena = TheArena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    return arena.bound;
}

void GridPool::SetBlockBound(size_t bytes)
{
    Arena& arena = TheArena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    arena.bound = bytes;
    // Empty blocks above the new bound go now, the newest first.
    for (size_t k = arena.blocks.size(); k-- > 0 && arena.mappedBytes > arena.bound;)
        if (arena.blocks[k]->live == 0)
            UnmapBlock(arena, arena.blocks[k]);
}

size_t GridPool::BlockCap()
{
    Arena& arena = TheArena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    return arena.cap;
}

void GridPool::SetBlockCap(size_t bytes)
{
    Arena& arena = TheArena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    arena.cap = bytes;
}

GridPool* GridPool::Current()
{
    return t_current;
}

GridPool::Scope::Scope(GridPool* pool) : previous(t_current)
{
    t_current = pool;
}

GridPool::Scope::~Scope()
{
    t_current = previous;
}

void SizeGrid(NEWMAT::Matrix& grid, int rows, int cols, GridPool* pool)
{
    if (grid.Nrows() == rows && grid.Ncols() == cols)
        return;
    if (pool && rows > 0 && cols > 0) {
        pool->Acquire(grid, rows, cols);
        return;
    }
    // A block's store goes back to its block: newmat must never free it.
    if (BytesOf(grid) > 0)
        GiveBackBlockStore(grid);
    grid.ReSize(rows, cols);
}
