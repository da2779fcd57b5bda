#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <stdexcept>

#include <newmat/newmat.h>

// Thrown by GridPool::Acquire when a grid's store would take the process's
// blocks past their cap, or no memory can be mapped at all. The solve that asked
// is given up (its trade stays unvalued); the line saying so is logged once, here.
class GridStorageFull : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Stores of value grids kept for reuse. A calculator solved with a pool takes the
// stores of its grids from it and gives them back when it drops a grid or is deleted,
// so the calculators of a book reuse memory whose pages are already mapped instead of
// faulting in fresh pages for every trade. Safe to share between threads.
//
// The stores are cut from large blocks that every pool of the process shares: space a
// grid gives back serves the next grid of any size, and one bound for the process
// says how much empty block memory stays mapped (a retention bound: it never stops
// a block being mapped). A cap, far above it, says how much may be mapped at all: a
// store past it is refused with GridStorageFull instead of leaving newmat to fail
// deep inside a solve once the machine gives no more. A block is never unmapped while one
// of its stores is in use, whichever pool it came through and whether that pool
// still exists.
class GridPool
{
public:
    // Grids that newmat allocated (not cut from a block) are kept up to maxBytes and
    // freed beyond it.
    explicit GridPool(size_t maxBytes = 256u << 20);
    ~GridPool();
    GridPool(const GridPool&) = delete;
    GridPool& operator=(const GridPool&) = delete;

    // Gives grid a store of rows x cols: its own when it has that size already, else a
    // kept one of that size, else one cut from a block. The contents are not defined.
    // Throws GridStorageFull (grid left empty) when the block would pass the cap.
    void Acquire(NEWMAT::Matrix& grid, int rows, int cols);
    // Takes grid's store for later use; grid is left empty (0 x 0).
    void Recycle(NEWMAT::Matrix& grid);

    // The grids that newmat allocated which this pool keeps.
    size_t KeptStores() const;
    size_t KeptBytes() const;

    // The blocks of the process.
    struct BlockFigures
    {
        size_t blocks = 0;
        size_t mappedBytes = 0;
        size_t liveStores = 0;  // handed out and not given back
        size_t liveBytes = 0;
        uint64_t storesTaken = 0;  // every store handed out so far
    };
    static BlockFigures Blocks();
    // A block left without stores in use is unmapped while the process maps more
    // than this; below it the block stays mapped (its pages resident) for the next grids.
    static size_t BlockBound();
    static void SetBlockBound(size_t bytes);
    // The most block memory the process maps; a block that would pass it is not
    // mapped. By default three quarters of the machine's memory, at least the bound,
    // or of the process's cgroup memory limit when that is lower.
    static size_t BlockCap();
    static void SetBlockCap(size_t bytes);

    // The pool grids of solvers on this thread come from while a Scope lives (null: none).
    static GridPool* Current();
    class Scope
    {
    public:
        explicit Scope(GridPool* pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        GridPool* previous;
    };

private:
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<NEWMAT::Matrix>> kept;
    size_t keptBytes = 0;
    const size_t maxBytes;
};

// Sizes grid to rows x cols, keeping its store when it has that size already (newmat's
// ReSize always allocates anew); a new store comes from pool when there is one.
void SizeGrid(NEWMAT::Matrix& grid, int rows, int cols, GridPool* pool);
