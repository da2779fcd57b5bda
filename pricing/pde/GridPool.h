#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <newmat/newmat.h>

// Stores of value grids kept for reuse. A calculator solved with a pool takes the
// stores of its grids from it and gives them back when it drops a grid or is deleted,
// so the calculators of a book reuse memory whose pages are already mapped instead of
// faulting in fresh pages for every trade. Safe to share between threads.
class GridPool
{
public:
    // Stores beyond maxBytes are freed instead of kept.
    explicit GridPool(size_t maxBytes = 256u << 20);
    ~GridPool();
    GridPool(const GridPool&) = delete;
    GridPool& operator=(const GridPool&) = delete;

    // Gives grid a store of rows x cols: its own when it has that size already, else a
    // kept one of that size, else a new one. The contents are not defined.
    void Acquire(NEWMAT::Matrix& grid, int rows, int cols);
    // Takes grid's store for later use; grid is left empty (0 x 0).
    void Recycle(NEWMAT::Matrix& grid);

    size_t KeptStores() const;
    size_t KeptBytes() const;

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
