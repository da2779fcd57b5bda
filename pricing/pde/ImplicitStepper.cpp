#include "pricing/pde/ImplicitStepper.h"

#include <newmat/newmat.h>

#include "pricing/pde/GridNodes.h"
#include "pricing/pde/ImplicitSolvers.h"

namespace {
thread_local bool t_denseStepping = false;
}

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

ImplicitStepper::ImplicitStepper(int Ns, double mu, double r, double sigma2, double dt, const double* nodeSteps)
    : m(Ns - 1), dense(t_denseStepping)
{
    if (m < 1) {
        a = 0.5 * dt * (mu - sigma2);
        c = -0.5 * dt * (Ns - 1) * (mu + (Ns - 1) * sigma2);
        m = 0;
        return;
    }
    a = ImplicitOperatorRow(1, mu, r, sigma2, dt, nodeSteps).lower;
    c = ImplicitOperatorRow(m, mu, r, sigma2, dt, nodeSteps).upper;
    rhs.resize(m);
    rhs1.resize(m);

    if (dense) {
        NEWMAT::Matrix inv;
        implicit_operator_inverse(Ns, mu, r, sigma2, dt, inv, nodeSteps);
        inverse.assign(inv.Store(), inv.Store() + static_cast<size_t>(m) * m);
        return;
    }

    // Same coefficients as implicit_operator_inverse; interior row i is node j = i + 1.
    upperScaled.resize(m);
    factor.resize(m);
    invPivot.resize(m);
    double pivot = 0;
    double upperBefore = 0;
    for (int i = 0; i < m; ++i) {
        const OperatorRow row = ImplicitOperatorRow(i + 1, mu, r, sigma2, dt, nodeSteps);
        const double lower = row.lower;
        const double diag = row.diag;
        const double upper = row.upper;
        if (i == 0) {
            factor[i] = 0;
            pivot = diag;
        } else {
            factor[i] = lower / pivot;
            pivot = diag - factor[i] * upperBefore;
        }
        invPivot[i] = 1.0 / pivot;
        upperScaled[i] = upper * invPivot[i];
        upperBefore = upper;
    }
}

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
        const double* row = inverse.data();
        for (int i = 0; i < m; ++i, row += m) {
            double sum = 0;
            for (int k = 0; k < m; ++k)
                sum += row[k] * y[k];
            next[i] = sum;
        }
        return;
    }

    // Forward elimination, then back substitution; each step of either depends on the
    // one before only through one multiply and one subtraction.
    const double* f = factor.data();
    const double* ip = invPivot.data();
    const double* us = upperScaled.data();
    for (int i = 1; i < m; ++i)
        y[i] -= f[i] * y[i - 1];
    next[m - 1] = y[m - 1] * ip[m - 1];
    for (int i = m - 2; i >= 0; --i)
        next[i] = y[i] * ip[i] - us[i] * next[i + 1];
}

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

    const double* f = factor.data();
    const double* ip = invPivot.data();
    const double* us = upperScaled.data();
    double z0 = y0[0], z1 = y1[0];
    for (int i = 1; i < m; ++i) {
        z0 = y0[i] - f[i] * z0;
        z1 = y1[i] - f[i] * z1;
        y0[i] = z0;
        y1[i] = z1;
    }
    double n0 = y0[m - 1] * ip[m - 1];
    double n1 = y1[m - 1] * ip[m - 1];
    next0[m - 1] = n0;
    next1[m - 1] = n1;
    for (int i = m - 2; i >= 0; --i) {
        n0 = y0[i] * ip[i] - us[i] * n0;
        n1 = y1[i] * ip[i] - us[i] * n1;
        next0[i] = n0;
        next1[i] = n1;
    }
}

ExtrapolatedStepper::ExtrapolatedStepper(int Ns, double mu, double r, double sigma2, double dt,
                                         const double* nodeSteps)
    : m(Ns > 1 ? Ns - 1 : 0),
      whole{ImplicitStepper(Ns, mu, r, sigma2, dt, nodeSteps), ImplicitStepper(Ns, mu, r, sigma2, 0.5 * dt, nodeSteps)},
      part{ImplicitStepper(Ns, mu, r, sigma2, dt / kRoughParts, nodeSteps),
           ImplicitStepper(Ns, mu, r, sigma2, 0.5 * dt / kRoughParts, nodeSteps)},
      full0(m), full1(m), half0(m), half1(m)
{
}

void ExtrapolatedStepper::Extrapolate(Pair& p, const double* prev, double* next, double lower, double upper)
{
    double* f = full0.data();
    double* h = half0.data();
    p.full.Step(prev, f, lower, upper);
    p.half.Step(prev, h, lower, upper);
    p.half.Step(h, h, lower, upper);
    for (int i = 0; i < m; ++i)
        next[i] = 2 * h[i] - f[i];
}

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
    } else {
        // The full step and the first half step of both grids side by side: four
        // independent chains of eliminations keep the processor busier than two.
        const ImplicitStepper& a = p.full;
        const ImplicitStepper& b = p.half;
        for (int i = 0; i < m; ++i) {
            f0[i] = h0[i] = prev0[i];
            f1[i] = h1[i] = prev1[i];
        }
        f0[0] -= a.a * lower0;
        f0[m - 1] -= a.c * upper0;
        f1[0] -= a.a * lower1;
        f1[m - 1] -= a.c * upper1;
        h0[0] -= b.a * lower0;
        h0[m - 1] -= b.c * upper0;
        h1[0] -= b.a * lower1;
        h1[m - 1] -= b.c * upper1;
        const double* fa = a.factor.data();
        const double* fb = b.factor.data();
        double za0 = f0[0], za1 = f1[0], zb0 = h0[0], zb1 = h1[0];
        for (int i = 1; i < m; ++i) {
            za0 = f0[i] - fa[i] * za0;
            za1 = f1[i] - fa[i] * za1;
            zb0 = h0[i] - fb[i] * zb0;
            zb1 = h1[i] - fb[i] * zb1;
            f0[i] = za0;
            f1[i] = za1;
            h0[i] = zb0;
            h1[i] = zb1;
        }
        const double* ipa = a.invPivot.data();
        const double* ipb = b.invPivot.data();
        const double* usa = a.upperScaled.data();
        const double* usb = b.upperScaled.data();
        za0 = f0[m - 1] *= ipa[m - 1];
        za1 = f1[m - 1] *= ipa[m - 1];
        zb0 = h0[m - 1] *= ipb[m - 1];
        zb1 = h1[m - 1] *= ipb[m - 1];
        for (int i = m - 2; i >= 0; --i) {
            za0 = f0[i] * ipa[i] - usa[i] * za0;
            za1 = f1[i] * ipa[i] - usa[i] * za1;
            zb0 = h0[i] * ipb[i] - usb[i] * zb0;
            zb1 = h1[i] * ipb[i] - usb[i] * zb1;
            f0[i] = za0;
            f1[i] = za1;
            h0[i] = zb0;
            h1[i] = zb1;
        }
    }
    p.half.Step2(h0, h0, lower0, upper0, h1, h1, lower1, upper1);
    for (int i = 0; i < m; ++i) {
        next0[i] = 2 * h0[i] - f0[i];
        next1[i] = 2 * h1[i] - f1[i];
    }
}

void ExtrapolatedStepper::Step(const double* prev, double* next, double lower, double upper, bool rough)
{
    if (m == 0)
        return;
    if (!rough) {
        Extrapolate(whole, prev, next, lower, upper);
        return;
    }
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
    for (int k = 0; k < kRoughParts; ++k, prev0 = next0, prev1 = next1)
        Extrapolate2(part, prev0, next0, lower0, upper0, prev1, next1, lower1, upper1);
}
