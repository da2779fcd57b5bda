#include "pricing/pde/ImplicitStepper.h"

#include <newmat/newmat.h>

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

ImplicitStepper::ImplicitStepper(int Ns, double mu, double r, double sigma2, double dt)
    : m(Ns - 1), dense(t_denseStepping)
{
    a = 0.5 * dt * (mu - sigma2);
    c = -0.5 * dt * (Ns - 1) * (mu + (Ns - 1) * sigma2);
    if (m < 1) {
        m = 0;
        return;
    }
    rhs.resize(m);

    if (dense) {
        NEWMAT::Matrix inv;
        implicit_operator_inverse(Ns, mu, r, sigma2, dt, inv);
        inverse.assign(inv.Store(), inv.Store() + static_cast<size_t>(m) * m);
        return;
    }

    // Same coefficients as implicit_operator_inverse; interior row i is node j = i.
    upper.resize(m);
    factor.resize(m);
    invPivot.resize(m);
    double pivot = 0;
    for (int i = 0; i < m; ++i) {
        const double j = i + 1;
        const double lower = 0.5 * dt * j * (mu - j * sigma2);
        const double diag = 1 + dt * (sigma2 * j * j + r);
        upper[i] = -0.5 * dt * j * (mu + j * sigma2);
        if (i == 0) {
            factor[i] = 0;
            pivot = diag;
        } else {
            factor[i] = lower / pivot;
            pivot = diag - factor[i] * upper[i - 1];
        }
        invPivot[i] = 1.0 / pivot;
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

    for (int i = 1; i < m; ++i)
        y[i] -= factor[i] * y[i - 1];
    next[m - 1] = y[m - 1] * invPivot[m - 1];
    for (int i = m - 2; i >= 0; --i)
        next[i] = (y[i] - upper[i] * next[i + 1]) * invPivot[i];
}
