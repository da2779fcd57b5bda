#include "pricing/pde/GridPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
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
// blocks stay mapped (their pages resident) for the next evaluation.
const size_t kHugePage = 2u << 20;
const size_t kBlockBytes = 32u << 20;
const size_t kStoreAlign = 64;

struct Block
{
    char* base = nullptr;
    size_t bytes = 0;
    size_t carved = 0;  // bytes handed out from the start
    size_t live = 0;    // stores in use
    const GridPool* owner = nullptr;
};

struct PoolArena
{
    std::vector<Block*> blocks;
    std::unordered_map<size_t, std::vector<double*>> spare;  // by element count
    size_t spareStores = 0;
    size_t spareBytes = 0;
    size_t mappedBytes = 0;
    size_t maxBytes = 0;  // the pool's bound: blocks without stores in use above it are unmapped
};

// Every pool's blocks and spare stores, and the block of every address, under one lock:
// a store goes back to the pool whose block holds it, whichever pool is at hand.
struct Arenas
{
    std::mutex mutex;
    std::unordered_map<const GridPool*, PoolArena> pools;
    std::map<uintptr_t, Block*> byAddress;  // block base -> block
};

Arenas& TheArenas()
{
    static Arenas* arenas = new Arenas;  // never freed: stores may outlive static destruction
    return *arenas;
}

size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

Block* MapBlock(const GridPool* owner, size_t minBytes)
{
    const size_t bytes = RoundUp(std::max(minBytes, kBlockBytes), kHugePage);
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
    block->owner = owner;
    return block;
}

// Under the lock: the block holding p, or null.
Block* BlockOf(Arenas& arenas, const void* p)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    auto it = arenas.byAddress.upper_bound(at);
    if (it == arenas.byAddress.begin())
        return nullptr;
    --it;
    Block* block = it->second;
    return at < it->first + block->bytes ? block : nullptr;
}

void UnmapBlock(Arenas& arenas, PoolArena& arena, Block* block)
{
    const char* begin = block->base;
    const char* end = block->base + block->bytes;
    for (auto& entry : arena.spare) {
        std::vector<double*>& stores = entry.second;
        for (size_t k = stores.size(); k-- > 0;) {
            const char* p = reinterpret_cast<const char*>(stores[k]);
            if (p >= begin && p < end) {
                arena.spareStores -= 1;
                arena.spareBytes -= entry.first * sizeof(double);
                stores[k] = stores.back();
                stores.pop_back();
            }
        }
    }
    arenas.byAddress.erase(reinterpret_cast<uintptr_t>(block->base));
    arena.blocks.erase(std::find(arena.blocks.begin(), arena.blocks.end(), block));
    arena.mappedBytes -= block->bytes;
    munmap(block->base, block->bytes);
    delete block;
}

// Under the lock: a store of n elements from the pool's spare ones or a block; null
// when no block can be mapped.
double* TakeStore(Arenas& arenas, const GridPool* pool, size_t maxBytes, size_t n)
{
    PoolArena& arena = arenas.pools[pool];
    arena.maxBytes = maxBytes;
    auto spare = arena.spare.find(n);
    if (spare != arena.spare.end() && !spare->second.empty()) {
        double* store = spare->second.back();
        spare->second.pop_back();
        arena.spareStores -= 1;
        arena.spareBytes -= n * sizeof(double);
        BlockOf(arenas, store)->live += 1;
        return store;
    }
    const size_t bytes = RoundUp(n * sizeof(double), kStoreAlign);
    Block* block = nullptr;
    for (Block* b : arena.blocks)
        if (b->bytes - b->carved >= bytes) {
            block = b;
            break;
        }
    if (!block) {
        block = MapBlock(pool, bytes);
        if (!block)
            return nullptr;
        arena.blocks.push_back(block);
        arena.mappedBytes += block->bytes;
        arenas.byAddress.emplace(reinterpret_cast<uintptr_t>(block->base), block);
    }
    auto* store = reinterpret_cast<double*>(block->base + block->carved);
    block->carved += bytes;
    block->live += 1;
    return store;
}

// Under the lock: keeps a store of n elements of block for its pool; a block left
// without stores in use is unmapped while the pool maps more than maxBytes.
void GiveStore(Arenas& arenas, Block* block, double* store, size_t n)
{
    PoolArena& arena = arenas.pools[block->owner];
    arena.spare[n].push_back(store);
    arena.spareStores += 1;
    arena.spareBytes += n * sizeof(double);
    block->live -= 1;
    if (block->live == 0 && arena.mappedBytes > arena.maxBytes)
        UnmapBlock(arenas, arena, block);
}

// The pool's spare-store counts (only those are filled in).
PoolArena SpareOf(const GridPool* pool)
{
    PoolArena counts;
    Arenas& arenas = TheArenas();
    std::lock_guard<std::mutex> lock(arenas.mutex);
    auto it = arenas.pools.find(pool);
    if (it != arenas.pools.end()) {
        counts.spareStores = it->second.spareStores;
        counts.spareBytes = it->second.spareBytes;
    }
    return counts;
}

} // namespace

GridPool::GridPool(size_t maxBytes) : maxBytes(maxBytes) {}

GridPool::~GridPool()
{
    Arenas& arenas = TheArenas();
    std::lock_guard<std::mutex> lock(arenas.mutex);
    auto it = arenas.pools.find(this);
    if (it == arenas.pools.end())
        return;
    // The pool's calculators (which hold it) are gone: no store is in use.
    while (!it->second.blocks.empty())
        UnmapBlock(arenas, it->second, it->second.blocks.back());
    arenas.pools.erase(it);
}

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
        Arenas& arenas = TheArenas();
        std::lock_guard<std::mutex> lock(arenas.mutex);
        block = TakeStore(arenas, this, maxBytes, static_cast<size_t>(rows) * static_cast<size_t>(cols));
    }
    if (block)
        StoreAccess::Attach(grid, block, rows, cols);
    else
        grid.ReSize(rows, cols);
}

void GridPool::Recycle(NEWMAT::Matrix& grid)
{
    const size_t bytes = BytesOf(grid);
    if (bytes == 0)
        return;
    {
        Arenas& arenas = TheArenas();
        std::lock_guard<std::mutex> lock(arenas.mutex);
        if (Block* block = BlockOf(arenas, grid.Store())) {
            GiveStore(arenas, block, grid.Store(), static_cast<size_t>(grid.Storage()));
            StoreAccess::Detach(grid);
            return;
        }
    }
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
    const PoolArena spare = SpareOf(this);
    std::lock_guard<std::mutex> lock(mutex);
    return kept.size() + spare.spareStores;
}

size_t GridPool::KeptBytes() const
{
    const PoolArena spare = SpareOf(this);
    std::lock_guard<std::mutex> lock(mutex);
    return keptBytes + spare.spareBytes;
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
    if (BytesOf(grid) > 0) {
        // A block's store goes back to its pool: newmat must never free it.
        Arenas& arenas = TheArenas();
        std::lock_guard<std::mutex> lock(arenas.mutex);
        if (Block* block = BlockOf(arenas, grid.Store())) {
            GiveStore(arenas, block, grid.Store(), static_cast<size_t>(grid.Storage()));
            StoreAccess::Detach(grid);
        }
    }
    grid.ReSize(rows, cols);
}
