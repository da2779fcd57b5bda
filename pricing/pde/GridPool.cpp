#include "pricing/pde/GridPool.h"

namespace {

thread_local GridPool* t_current = nullptr;

size_t BytesOf(const NEWMAT::Matrix& grid)
{
    return static_cast<size_t>(grid.Storage()) * sizeof(double);
}

} // namespace

GridPool::GridPool(size_t maxBytes) : maxBytes(maxBytes) {}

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
    if (!store) {
        grid.ReSize(rows, cols);
        return;
    }
    // A released matrix hands its store over on assignment instead of copying it.
    store->Release();
    grid = *store;
}

void GridPool::Recycle(NEWMAT::Matrix& grid)
{
    const size_t bytes = BytesOf(grid);
    if (bytes == 0)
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
    grid.ReSize(rows, cols);
}
