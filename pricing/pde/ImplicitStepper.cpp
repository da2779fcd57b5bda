/*
 * Solves the tridiagonal systems of the fully implicit scheme, one time step after another, for
 * one or two grids. ImplicitStepper factors the operator once, from both ends towards a middle
 * row; each step then eliminates inwards with Eliminate and solves outwards with Substitute, or
 * multiplies by a full inverse in dense mode. ExtrapolatedStepper combines a full step with two
 * half steps to cancel the leading time error. Steps write to scratch buffers held by the stepper,
 * so one object can serve only one caller at a time.
 */
#include "pricing/pde/ImplicitStepper.h"

#include <algorithm>

#include <newmat/newmat.h>

#include "pricing/pde/GridNodes.h"
#include "pricing/pde/ImplicitSolvers.h"

namespace {
// Read when an ImplicitStepper is built, which then keeps its mode: opening or closing a scope
// later does not change it.
thread_local bool t_denseStepping = false;
}

// The earlier value is saved and put back on exit, so scopes nest: when an inner one ends, the
// outer one's dense mode stays on.
DenseSteppingScope::DenseSteppingScope() : previous(t_denseStepping)
{
    t_denseStepping = true;
}

DenseSteppingScope::~DenseSteppingScope()
{
    t_denseStepping = previous;
}

bool DenseSteppingScope::Active()
{
    return t_denseStepping;
}

// The node needs a neighbour on each side, since nodeSteps is read at row - 1 and row + 1. On a
// uniform grid with dt = 0.01, row = 10, mu = r = 0.03 and sigma2 = 0.04 the weights are -0.0185,
// 1.0403 and -0.0215. They add up to 1.0003 = 1 + r dt, so a flat value is only discounted.
OperatorRow ImplicitOperatorRow(int row, double mu, double r, double sigma2, double dt, const double* nodeSteps)
{
    if (!nodeSteps) {
        // The weights below at steps of 1, multiplied out.
        const double j = row;
        return {0.5 * dt * j * (mu - j * sigma2), 1 + dt * (sigma2 * j * j + r), -0.5 * dt * j * (mu + j * sigma2)};
    }
    // S = x dS, so dS falls out of mu S V' and sigma2 S^2 V'' / 2 in steps of the lattice.
    const double x = nodeSteps[row];
    const grid_nodes::DifferenceWeights w = grid_nodes::ThreePoint(x - nodeSteps[row - 1], nodeSteps[row + 1] - x);
    const double diffusion = 0.5 * sigma2 * x * x;
    const double drift = mu * x;
    return {-dt * (diffusion * w.gm + drift * w.dm), 1 - dt * (diffusion * w.g0 + drift * w.d0 - r),
            -dt * (diffusion * w.gp + drift * w.dp)};
}

// Splits the elimination at row mid into two chains that do not depend on each other. For m = 5,
// mid is 2: rows 0 and 1 are eliminated downwards, rows 4 and 3 upwards, and row 2 takes in both
// neighbours last.
ImplicitStepper::ImplicitStepper(int Ns, double mu, double r, double sigma2, double dt, const double* nodeSteps)
    : m(Ns - 1), dense(t_denseStepping)
{
    // No interior node: m = 0 is what makes the step methods return at once.
    if (m < 1) {
        a = 0.5 * dt * (mu - sigma2);
        c = -0.5 * dt * (Ns - 1) * (mu + (Ns - 1) * sigma2);
        m = 0;
        return;
    }
    // Interior row 0 reaches node 0 through a, and row m - 1 reaches node Ns through c. Both nodes
    // lie outside the solved system, so each step moves these terms to the right-hand side.
    a = ImplicitOperatorRow(1, mu, r, sigma2, dt, nodeSteps).lower;
    c = ImplicitOperatorRow(m, mu, r, sigma2, dt, nodeSteps).upper;
    rhs.resize(m);
    rhs1.resize(m);

    if (dense) {
        NEWMAT::Matrix inv;
        implicit_operator_inverse(Ns, mu, r, sigma2, dt, inv, nodeSteps);
        // newmat stores a full matrix row by row, the order in which Step walks the copy. The
        // factors below are not built in this mode, so a dense stepper must not reach Eliminate or
        // Substitute.
        inverse.assign(inv.Store(), inv.Store() + static_cast<size_t>(m) * m);
        return;
    }

    // Same coefficients as implicit_operator_inverse; interior row i is node j = i + 1.
    std::vector<OperatorRow> rows(m);
    for (int i = 0; i < m; ++i)
        rows[i] = ImplicitOperatorRow(i + 1, mu, r, sigma2, dt, nodeSteps);
    factor.assign(m, 0.0);
    invPivot.resize(m);
    scaled.assign(m, 0.0);
    // m = 1 gives a middle row without chains, m = 2 an upper chain of one row and no lower one.
    mid = m / 2;
    double pivot = 0;
    for (int i = 0; i < mid; ++i) {
        if (i > 0) {
            // factor removes the row above from row i; scaled is the coupling to the next row
            // towards the middle, already divided by the pivot.
            factor[i] = rows[i].lower / pivot;
            pivot = rows[i].diag - factor[i] * rows[i - 1].upper;
        } else {
            pivot = rows[i].diag;
        }
        invPivot[i] = 1.0 / pivot;
        scaled[i] = rows[i].upper * invPivot[i];
    }
    double middle = rows[mid].diag;
    if (mid > 0) {
        // pivot still belongs to row mid - 1 here; the loop below reuses the variable for the
        // other chain, so this has to come first.
        midLower = rows[mid].lower / pivot;
        middle -= midLower * rows[mid - 1].upper;
    }
    // The mirror image of the first chain: the row already eliminated lies below, so upper and
    // lower change places.
    for (int i = m - 1; i > mid; --i) {
        if (i < m - 1) {
            factor[i] = rows[i].upper / pivot;
            pivot = rows[i].diag - factor[i] * rows[i + 1].lower;
        } else {
            pivot = rows[i].diag;
        }
        invPivot[i] = 1.0 / pivot;
        scaled[i] = rows[i].lower * invPivot[i];
    }
    if (mid < m - 1) {
        midUpper = rows[mid].upper / pivot;
        middle -= midUpper * rows[mid + 1].lower;
    }
    // The middle pivot carries a correction from each chain and can be inverted only after both
    // are done.
    invPivot[mid] = 1.0 / middle;
    twinFactor.resize(m);
    twinInvPivot.resize(m);
    twinScaled.resize(m);
    for (int i = 0; i < m; ++i) {
        // Both halves of a Twin get the same coefficient, because they belong to two grids under
        // one operator.
        twinFactor[i] = Twin{factor[i], factor[i]};
        twinInvPivot[i] = Twin{invPivot[i], invPivot[i]};
        twinScaled[i] = Twin{scaled[i], scaled[i]};
    }
}

void ImplicitStepper::Coefficients(const double*& f, const double*& ip, const double*& sc) const
{
    f = factor.data();
    ip = invPivot.data();
    sc = scaled.data();
}

void ImplicitStepper::Coefficients(const Twin*& f, const Twin*& ip, const Twin*& sc) const
{
    f = twinFactor.data();
    ip = twinInvPivot.data();
    sc = twinScaled.data();
}

// Inward pass for N systems at once: in(j, i) supplies the right-hand side of system j at row i,
// and y receives the eliminated values. Sizes are taken from op[0], so the operators passed
// together must have the same m. Each row is read through in before it is written, so in may read
// from y itself. Row k is only copied; Substitute brings in its neighbours.
template <int N, class T, class In>
void ImplicitStepper::Eliminate(const ImplicitStepper* const* op, T* const* y, In&& in)
{
    const int m = op[0]->m;
    const int k = op[0]->mid;
    const T* f[N];
    const T* ip[N];
    const T* sc[N];
    for (int j = 0; j < N; ++j)
        op[j]->Coefficients(f[j], ip[j], sc[j]);
    // From row 0 down to row k - 1 and from row m - 1 up to row k + 1; every step of a
    // chain depends on the one before through one multiply and one subtraction.
    const int above = k - 1;      // steps of the upper chain: rows 1 .. k - 1
    const int below = m - 2 - k;  // of the lower one: rows m - 2 .. k + 1
    // For m = 4, k is 2, above is 1 and below is 0, so no rows are paired and row 1 is left to the
    // next loop. For m = 1 both are -1 and max keeps the count at zero.
    const int both = std::max(0, std::min(above, below));
    T zu[N], zl[N];
#pragma GCC unroll 4
    // With m = 1 the three rows are one; where in reads from y, a read after the write would take
    // the boundary terms off twice.
    for (int j = 0; j < N; ++j) {
        // All three read before any is written: with m < 3 they are not three rows.
        const T middle = in(j, k);
        zu[j] = in(j, 0);
        zl[j] = in(j, m - 1);
        y[j][0] = zu[j];
        y[j][m - 1] = zl[j];
        y[j][k] = middle;
    }
    int t = 1;
    for (; t <= both; ++t) {
        const int iu = t, il = m - 1 - t;
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            zu[j] = in(j, iu) - f[j][iu] * zu[j];
            zl[j] = in(j, il) - f[j][il] * zl[j];
            y[j][iu] = zu[j];
            y[j][il] = zl[j];
        }
    }
    // t is now both + 1, so a longer chain carries on where the paired loop stopped.
    for (int s = t; s <= above; ++s)
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j)
            y[j][s] = zu[j] = in(j, s) - f[j][s] * zu[j];
    for (int s = t; s <= below; ++s)
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j)
            y[j][m - 1 - s] = zl[j] = in(j, m - 1 - s) - f[j][m - 1 - s] * zl[j];
}

// Outward pass: x in a row is y times the inverse pivot, less scaled times the x of the neighbour
// nearer the middle. out receives a row only after the last read of that row of y, so it may write
// into y.
template <int N, class T, class Out>
void ImplicitStepper::Substitute(const ImplicitStepper* const* op, const T* const* y, Out&& out)
{
    const int m = op[0]->m;
    const int k = op[0]->mid;
    const T* f[N];
    const T* ip[N];
    const T* sc[N];
    for (int j = 0; j < N; ++j)
        op[j]->Coefficients(f[j], ip[j], sc[j]);
    // The middle row, then outwards from it.
    T xu[N], xl[N];
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        T v = y[j][k];
        // The guards serve m = 1, where the middle row has no neighbours, and m = 2, where it has
        // only the one above.
        if (k > 0)
            v -= op[j]->midLower * y[j][k - 1];
        if (k < m - 1)
            v -= op[j]->midUpper * y[j][k + 1];
        xu[j] = xl[j] = v * ip[j][k];
        out(j, k, xu[j]);
    }
    const int up = k;            // rows k - 1 .. 0
    const int down = m - 1 - k;  // rows k + 1 .. m - 1
    // For m = 4 the middle is row 2, with two rows above it and one below: rows 1 and 3 are solved
    // as a pair and row 0 by the loop after.
    const int outwards = std::min(up, down);
    int t = 1;
    for (; t <= outwards; ++t) {
        const int iu = k - t, il = k + t;
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            xu[j] = y[j][iu] * ip[j][iu] - sc[j][iu] * xu[j];
            xl[j] = y[j][il] * ip[j][il] - sc[j][il] * xl[j];
            out(j, iu, xu[j]);
            out(j, il, xl[j]);
        }
    }
    for (int s = t; s <= up; ++s)
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            xu[j] = y[j][k - s] * ip[j][k - s] - sc[j][k - s] * xu[j];
            out(j, k - s, xu[j]);
        }
    for (int s = t; s <= down; ++s)
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            xl[j] = y[j][k + s] * ip[j][k + s] - sc[j][k + s] * xl[j];
            out(j, k + s, xl[j]);
        }
}

// y is overwritten by the elimination, so callers pass scratch that already holds the right-hand
// side with the boundary terms taken off.
template <int N, class T>
void ImplicitStepper::Solve(const ImplicitStepper* const* op, T* const* y, T* const* x)
{
    Eliminate<N, T>(op, y, [y](int j, int i) { return y[j][i]; });
    Substitute<N, T>(op, y, [x](int j, int i, T v) { x[j][i] = v; });
}

// prev is copied to rhs before next is written, so both may be the same array; the dense path of
// Extrapolate steps h onto itself this way. The boundary values are those of the column being
// solved for, as the scheme is implicit.
void ImplicitStepper::Step(const double* prev, double* next, double lowerValue, double upperValue)
{
    if (m == 0)
        return;
    double* y = rhs.data();
    for (int i = 0; i < m; ++i)
        y[i] = prev[i];
    // With a single interior node both boundary terms fall on it.
    y[0] -= a * lowerValue;
    y[m - 1] -= c * upperValue;

    if (dense) {
        // Each value is a full row of the inverse times y, so a dense step costs m * m products
        // where the factored one grows only with m.
        const double* row = inverse.data();
        for (int i = 0; i < m; ++i, row += m) {
            double sum = 0;
            for (int k = 0; k < m; ++k)
                sum += row[k] * y[k];
            next[i] = sum;
        }
        return;
    }
    const ImplicitStepper* op[1] = {this};
    double* ys[1] = {y};
    double* xs[1] = {next};
    Solve<1, double>(op, ys, xs);
}

// Each next may be its own prev, but next0 must not be prev1: the dense path writes the first grid
// before it reads the second.
void ImplicitStepper::Step2(const double* prev0, double* next0, double lower0, double upper0,
                            const double* prev1, double* next1, double lower1, double upper1)
{
    if (m == 0)
        return;
    if (dense) {
        Step(prev0, next0, lower0, upper0);
        Step(prev1, next1, lower1, upper1);
        return;
    }
    double* y0 = rhs.data();
    double* y1 = rhs1.data();
    for (int i = 0; i < m; ++i) {
        y0[i] = prev0[i];
        y1[i] = prev1[i];
    }
    y0[0] -= a * lower0;
    y0[m - 1] -= c * upper0;
    y1[0] -= a * lower1;
    y1[m - 1] -= c * upper1;
    // One operator listed twice, so that a single pass advances both grids row by row.
    const ImplicitStepper* op[2] = {this, this};
    double* ys[2] = {y0, y1};
    double* xs[2] = {next0, next1};
    Solve<2, double>(op, ys, xs);
}

// whole spans dt and part spans dt / kRoughParts, each as a pair of a full step and a half-length
// one. All four share Ns, which gives Eliminate the equal sizes it needs.
ExtrapolatedStepper::ExtrapolatedStepper(int Ns, double mu, double r, double sigma2, double dt,
                                         const double* nodeSteps)
    : m(Ns > 1 ? Ns - 1 : 0),
      whole{ImplicitStepper(Ns, mu, r, sigma2, dt, nodeSteps), ImplicitStepper(Ns, mu, r, sigma2, 0.5 * dt, nodeSteps)},
      part{ImplicitStepper(Ns, mu, r, sigma2, dt / kRoughParts, nodeSteps),
           ImplicitStepper(Ns, mu, r, sigma2, 0.5 * dt / kRoughParts, nodeSteps)},
      full0(m), full1(m), half0(m), half1(m), twinFull(m), twinHalf(m)
{
}

// The error of an implicit step is of first order in its length, so two half steps carry about
// half the error of one full step, and 2 * half - full cancels it: 10.4 from the full step and
// 10.2 from the halves give 10.0. prev is read to the end before next is written, so they may be
// the same array.
void ExtrapolatedStepper::Extrapolate(Pair& p, const double* prev, double* next, double lower, double upper)
{
    double* f = full0.data();
    double* h = half0.data();
    if (p.full.dense) {
        p.full.Step(prev, f, lower, upper);
        p.half.Step(prev, h, lower, upper);
        p.half.Step(h, h, lower, upper);
        for (int i = 0; i < m; ++i)
            next[i] = 2 * h[i] - f[i];
        return;
    }
    // The full step and the first half step side by side, then the second half step,
    // which gives the extrapolated values straight away.
    const int last = m - 1;
    const ImplicitStepper* both[2] = {&p.full, &p.half};
    double* ys[2] = {f, h};
    // j picks the operator here, not a grid: both systems start from prev. Taking the boundary
    // terms off while reading saves a copy of prev.
    ImplicitStepper::Eliminate<2, double>(both, ys, [&](int j, int i) {
        double v = prev[i];
        if (i == 0)
            v -= both[j]->a * lower;
        if (i == last)
            v -= both[j]->c * upper;
        return v;
    });
    ImplicitStepper::Substitute<2, double>(both, ys, [ys](int j, int i, double v) { ys[j][i] = v; });
    const ImplicitStepper* second[1] = {&p.half};
    // ys + 1 makes h the only system, both source and target of the pass. Both half steps use the
    // same boundary values.
    ImplicitStepper::Eliminate<1, double>(second, ys + 1, [&](int, int i) {
        double v = h[i];
        if (i == 0)
            v -= p.half.a * lower;
        if (i == last)
            v -= p.half.c * upper;
        return v;
    });
    // f still holds the solution of the full step, since this second pass works on h alone.
    ImplicitStepper::Substitute<1, double>(second, ys + 1,
                                           [&](int, int i, double v) { next[i] = 2 * v - f[i]; });
}

// Same scheme as Extrapolate with two grids packed into each Twin: j still picks the operator, and
// the position inside the Twin picks the grid. Both inputs are read in full before either output
// is written.
void ExtrapolatedStepper::Extrapolate2(Pair& p, const double* prev0, double* next0, double lower0,
                                       double upper0, const double* prev1, double* next1, double lower1,
                                       double upper1)
{
    double* f0 = full0.data();
    double* f1 = full1.data();
    double* h0 = half0.data();
    double* h1 = half1.data();
    if (p.full.dense) {
        p.full.Step2(prev0, f0, lower0, upper0, prev1, f1, lower1, upper1);
        p.half.Step2(prev0, h0, lower0, upper0, prev1, h1, lower1, upper1);
        p.half.Step2(h0, h0, lower0, upper0, h1, h1, lower1, upper1);
        for (int i = 0; i < m; ++i) {
            next0[i] = 2 * h0[i] - f0[i];
            next1[i] = 2 * h1[i] - f1[i];
        }
        return;
    }
    // Both grids side by side in each node: the full step and the first half step, then
    // the second half step, which gives the extrapolated values straight away.
    using Twin = ImplicitStepper::Twin;
    const ImplicitStepper& a = p.full;
    const ImplicitStepper& b = p.half;
    Twin* f = twinFull.data();
    Twin* h = twinHalf.data();
    // One boundary value per grid, so a single product with a or c corrects both grids.
    const Twin lower{lower0, lower1};
    const Twin upper{upper0, upper1};
    const int last = m - 1;
    const ImplicitStepper* both[2] = {&a, &b};
    Twin* ys[2] = {f, h};
    ImplicitStepper::Eliminate<2, Twin>(both, ys, [&](int j, int i) {
        Twin v{prev0[i], prev1[i]};
        if (i == 0)
            v -= both[j]->a * lower;
        if (i == last)
            v -= both[j]->c * upper;
        return v;
    });
    ImplicitStepper::Substitute<2, Twin>(both, ys, [ys](int j, int i, Twin v) { ys[j][i] = v; });
    const ImplicitStepper* second[1] = {&b};
    ImplicitStepper::Eliminate<1, Twin>(second, ys + 1, [&](int, int i) {
        Twin v = h[i];
        if (i == 0)
            v -= b.a * lower;
        if (i == last)
            v -= b.c * upper;
        return v;
    });
    ImplicitStepper::Substitute<1, Twin>(second, ys + 1, [&](int, int i, Twin v) {
        // Combines both grids in one operation, then splits the pair into the two output arrays.
        const Twin e = 2 * v - f[i];
        next0[i] = e[0];
        next1[i] = e[1];
    });
}

// A rough step covers the same dt in kRoughParts shorter extrapolated steps, all with the same
// boundary values.
void ExtrapolatedStepper::Step(const double* prev, double* next, double lower, double upper, bool rough)
{
    if (m == 0)
        return;
    if (!rough) {
        Extrapolate(whole, prev, next, lower, upper);
        return;
    }
    // From the second part on prev is next, so each part works in place on the result of the one
    // before.
    for (int k = 0; k < kRoughParts; ++k, prev = next)
        Extrapolate(part, prev, next, lower, upper);
}

void ExtrapolatedStepper::Step2(const double* prev0, double* next0, double lower0, double upper0,
                                const double* prev1, double* next1, double lower1, double upper1, bool rough)
{
    if (m == 0)
        return;
    if (!rough) {
        Extrapolate2(whole, prev0, next0, lower0, upper0, prev1, next1, lower1, upper1);
        return;
    }
    // Both grids move to in-place stepping together, each one reading its own last result.
    for (int k = 0; k < kRoughParts; ++k, prev0 = next0, prev1 = next1)
        Extrapolate2(part, prev0, next0, lower0, upper0, prev1, next1, lower1, upper1);
}
