#pragma once

// Helpers shared by the implicit solvers (internal to pricing/pde).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <newmat/newmat.h>

#include "pricing/pde/GridNodes.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/ImplicitStepper.h"
#include "pricing/pde/PDE_Setup.h"

namespace pde_detail {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Larger grids are refused rather than exhausting memory (200 MB a grid).
constexpr double kMaxGridElements = 25e6;

// The checks every solver makes before it stores anything: a usable market, 0 < S0 < Smax,
// sigma >= 0, T > 0 and a grid with at least one interior node and one time step.
bool AcceptMarket(const PDE_Setup* setup);

// Replaces a NaN dividend by 0 in the setup, computes dS (the lattice step the nodes lie
// on) and dt and stores them through the setup's outputs.
void PrepareMarket(PDE_Setup* setup, double& dS, double& dt);

// A full (Ns+1) x (Nt+1) value grid, 1-based, written straight into the solver's output
// matrix when there is one.
class Grid
{
public:
    Grid() = default;
    ~Grid()
    {
        if (GridPool* pool = GridPool::Current())
            pool->Recycle(local);
    }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    // Every element is written by the solver (terminal column, boundary rows, stepping),
    // so an output that already has the size keeps its store and is not cleared first.
    void Init(NEWMAT::Matrix* out, int Ns, int Nt)
    {
        matrix = out ? out : &local;
        SizeGrid(*matrix, Ns + 1, Nt + 1, GridPool::Current());
        data = matrix->Store();
        cols = Nt + 1;
    }

    double& At(int row, int col) { return data[static_cast<size_t>(row - 1) * cols + (col - 1)]; }
    double At(int row, int col) const
    {
        return data[static_cast<size_t>(row - 1) * cols + (col - 1)];
    }

    // Value at S0 at the start of life: its node's, or joined by a line between the two
    // nodes about it (the target solves invert this figure).
    double ValueAtS0(double S0, double dS, const grid_nodes::NodeLine& line) const
    {
        int lo = 0, hi = 0;
        double xlo = 0, xhi = 0;
        const double x = grid_nodes::Quotient(S0, dS);
        line.Bracket(x, lo, hi, xlo, xhi);
        if (hi == lo)
            return At(lo + 1, 1);
        const double w = (x - xlo) / (xhi - xlo);
        return (1 - w) * At(lo + 1, 1) + w * At(hi + 1, 1);
    }

private:
    NEWMAT::Matrix local;
    NEWMAT::Matrix* matrix = nullptr;
    double* data = nullptr;
    int cols = 0;
};

// The columns a solver with a knock-in on every close takes rough steps from: its jumps
// (observations, empty for none) and the columns after the ones the reads are made on
// (the setup's continuation columns, else the start's). The knock-in jumps in every
// column, and a smooth step from it leaves an error beside the level in the column it
// makes (a read delta 1.5 % off half a percent over it, a day after an observation);
// every step rough would cost four times the stepping.
inline std::vector<int> WithReadColumns(std::vector<int> jumps, const PDE_Setup* setup)
{
    const int readFrom = setup->continuationFrom > 0 ? setup->continuationFrom : 1;
    for (int d = 1; d <= PDE_Setup::kContinuationColumns; ++d)
        jumps.push_back(readFrom + d);
    return jumps;
}

// Backward stepping of one or two grids from the terminal column to column 1. Lane k
// takes its boundary values from grid boundaryOf[k]. After each step events(n, v) may
// change the new interior columns v[k] (index q is the node (q+1) dS); then they are
// written into rows 2 .. Ns of column n. The steps from the terminal column and from
// the columns in jumps (where events change the values) are taken as rough steps.
template <class Events>
void StepBackward(ExtrapolatedStepper& stepper, Grid* const* grids, const int* boundaryOf,
                  int count, int Ns, int Nt, const std::vector<int>& jumps, Events&& events)
{
    // A grid is stored row by row, so one time column is spread over Ns-1 cache lines.
    // The columns of kBlock steps are kept together and written out row by row, a
    // cache line at a time.
    constexpr int kBlock = 8;
    static_assert(kBlock > 1, "a step reads the slot written by the step before");
    const int m = Ns - 1;
    std::vector<double> terminal(static_cast<size_t>(count) * m);
    std::vector<double> slots(static_cast<size_t>(count) * kBlock * m);
    auto slot = [&](int k, int b) { return slots.data() + (static_cast<size_t>(k) * kBlock + b) * m; };
    double* cur[2];
    double* next[2];
    for (int k = 0; k < count; ++k) {
        cur[k] = terminal.data() + static_cast<size_t>(k) * m;
        for (int q = 0; q < m; ++q)
            cur[k][q] = grids[k]->At(q + 2, Nt + 1);
    }
    int filled = 0;
    for (int n = Nt; n >= 1; --n) {
        for (int k = 0; k < count; ++k)
            next[k] = slot(k, filled);
        const bool rough = n == Nt || std::find(jumps.begin(), jumps.end(), n + 1) != jumps.end();
        if (count == 2) {
            const Grid& b0 = *grids[boundaryOf[0]];
            const Grid& b1 = *grids[boundaryOf[1]];
            stepper.Step2(cur[0], next[0], b0.At(1, n), b0.At(Ns + 1, n), cur[1], next[1],
                          b1.At(1, n), b1.At(Ns + 1, n), rough);
        } else {
            for (int k = 0; k < count; ++k) {
                const Grid& b = *grids[boundaryOf[k]];
                stepper.Step(cur[k], next[k], b.At(1, n), b.At(Ns + 1, n), rough);
            }
        }
        events(n, next);
        for (int k = 0; k < count; ++k)
            cur[k] = next[k];
        if (++filled < kBlock && n > 1)
            continue;
        // Slot b holds column n + filled - 1 - b: columns n .. n + filled - 1.
        for (int k = 0; k < count; ++k) {
            Grid& g = *grids[k];
            for (int q = 0; q < m; ++q) {
                double* row = &g.At(q + 2, n);
                for (int j = 0; j < filled; ++j)
                    row[j] = slot(k, filled - 1 - j)[q];
            }
        }
        // The next block starts at slot 0; cur stays on the last slot of this one, which
        // is not written again before the step that reads it.
        filled = 0;
    }
}

// Writes a lane's values before an observation's knock-out (or coupon) changes them, on the
// columns the setup keeps (see PDE_Setup::continuationFrom).
class ContinuationKeeper
{
public:
    ContinuationKeeper(const PDE_Setup* s, std::vector<double>* out)
        : out(s->continuationFrom > 0 ? out : nullptr), from(s->continuationFrom), rows(s->Ns + 1)
    {
        if (this->out)
            this->out->assign(static_cast<size_t>(PDE_Setup::kContinuationColumns) * rows, kNaN);
    }
    // Node q of the interior (row q + 2) of column n holds value just before its knock-out.
    void Keep(int n, int q, double value)
    {
        const int d = n - from;
        if (out && d >= 0 && d < PDE_Setup::kContinuationColumns)
            (*out)[static_cast<size_t>(d) * rows + q + 1] = value;
    }
    // Row (1-based) of every kept column takes other's value there, where both kept one.
    void CopyRow(const ContinuationKeeper& other, int row)
    {
        if (!out || !other.out || other.rows != rows || row < 1 || row > rows)
            return;
        for (int d = 0; d < PDE_Setup::kContinuationColumns; ++d) {
            double& mine = (*out)[static_cast<size_t>(d) * rows + row - 1];
            const double theirs = (*other.out)[static_cast<size_t>(d) * rows + row - 1];
            if (!std::isnan(mine) && !std::isnan(theirs))
                mine = theirs;
        }
    }

private:
    std::vector<double>* out;
    int from, rows;
};

// Row (1-based) of the node at lattice position x (in steps of dS); 0 when no node of
// the line lies there.
inline int RowOfNode(const grid_nodes::NodeLine& line, double x, int Ns)
{
    const int j = line.AtOrBelow(x);
    return j >= 0 && j <= Ns && line.X(j) == x ? j + 1 : 0;
}

// Wall-clock seconds since start, truncated, for the solvers' log lines.
inline int ElapsedSeconds(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count());
}

inline bool AnyNaN(std::initializer_list<double> values)
{
    for (double v : values)
        if (std::isnan(v))
            return true;
    return false;
}

inline bool AnyNaN(const std::vector<double>& values)
{
    for (double v : values)
        if (std::isnan(v))
            return true;
    return false;
}

// Index of the first observation whose column is at or after column i; the last one
// when none remains.
inline int FirstObservationFrom(const std::vector<int>& steps, int i)
{
    for (size_t k = 0; k < steps.size(); ++k)
        if (steps[k] >= i)
            return static_cast<int>(k);
    return static_cast<int>(steps.size()) - 1;
}

// Index of the last observation whose column is before the terminal column, -1 if none.
inline int LastObservationBefore(const std::vector<int>& steps, int terminalColumn)
{
    for (int k = static_cast<int>(steps.size()) - 1; k >= 0; --k)
        if (steps[k] < terminalColumn)
            return k;
    return -1;
}

} // namespace pde_detail
