#pragma once

#include <vector>

// One backward-Euler step of the Black-Scholes operator on the interior price nodes
// 1 .. Ns-1 of a grid, uniform or of uneven steps. The operator is tridiagonal, so it is factorised once
// per solve and every step costs O(Ns). Within a DenseSteppingScope the step multiplies
// by the dense inverse of implicit_operator_inverse instead (same grids, O(Ns^2) a
// step); tests and the benchmark use it to compare the two.
class ImplicitStepper
{
public:
    // nodeSteps (Ns + 1 of them, null for a uniform grid) place node j at nodeSteps[j] dS;
    // the operator then takes three-point differences over the uneven steps.
    ImplicitStepper(int Ns, double mu, double r, double sigma2, double dt, const double* nodeSteps = nullptr);

    // next = A^-1 (prev - b) where b carries the boundary values of the new column:
    // b(1) = a * lower, b(Ns-1) = c * upper. prev and next may be the same array.
    void Step(const double* prev, double* next, double lower, double upper);
    // Two independent grids stepped together: the eliminations are chains of dependent
    // operations, and two chains side by side keep the processor busy.
    void Step2(const double* prev0, double* next0, double lower0, double upper0,
               const double* prev1, double* next1, double lower1, double upper1);

    // Coefficient of the node S = 0 in the row of node dS, and of the node Smax in
    // the row of node (Ns-1) dS.
    double LowerCoefficient() const { return a; }
    double UpperCoefficient() const { return c; }
    bool IsDense() const { return dense; }

private:
    friend class ExtrapolatedStepper;
    // Solves N systems side by side, system j with the factorisation of op[j] (all of one
    // size): y[j] holds its right-hand side, boundary terms taken, and is overwritten;
    // x[j] (which may be y[j]) receives the solution.
    template <int N, class T>
    static void Solve(const ImplicitStepper* const* op, T* const* y, T* const* x);
    // The two halves of Solve: the elimination takes row i of system j from in(j, i) and
    // leaves the eliminated rows in y[j]; the substitution hands out(j, i, x) each value.
    template <int N, class T, class In>
    static void Eliminate(const ImplicitStepper* const* op, T* const* y, In&& in);
    template <int N, class T, class Out>
    static void Substitute(const ImplicitStepper* const* op, const T* const* y, Out&& out);
    // Two grids' values of one node side by side: one instruction steps both.
    typedef double Twin __attribute__((vector_size(16)));
    void Coefficients(const double*& f, const double*& ip, const double*& sc) const;
    void Coefficients(const Twin*& f, const Twin*& ip, const Twin*& sc) const;

    int m = 0;  // interior size Ns - 1
    double a = 0;
    double c = 0;
    bool dense = false;
    // The factorisation eliminates from both ends towards the middle row: two chains of
    // half the length, which the processor runs side by side. Above the middle row the
    // rows are w(i) x(i) + u(i) x(i+1) = z(i), below it l(i) x(i-1) + w(i) x(i) = z(i).
    int mid = 0;
    double midLower = 0;              // l(mid) / w(mid-1)
    double midUpper = 0;              // u(mid) / w(mid+1)
    std::vector<double> factor;       // l(i) / w(i-1) above the middle, u(i) / w(i+1) below
    std::vector<double> invPivot;     // 1 / w(i)
    std::vector<double> scaled;       // u(i) / w(i) above the middle, l(i) / w(i) below
    std::vector<Twin> twinFactor, twinInvPivot, twinScaled;  // the same, twice each
    std::vector<double> inverse;      // dense mode: row-major (m x m)
    std::vector<double> rhs;
    std::vector<double> rhs1;
};

// The solvers' time step: one backward-Euler step of dt and two of dt / 2 from the same
// column, combined as 2 x (two half steps) - (one full step). The combination cancels
// backward Euler's first-order error in time, so a grid of one step a day keeps up with
// a daily-monitored payoff (a daily backward-Euler step alone misplaces a snowball's
// delta after a close). Its damping of the fastest modes stays near zero (slightly
// below it at most), so the jumps the daily knock-in makes in a column do not ring as
// they would under Crank-Nicolson; two-step formulas (BDF2, BDF3) read across those
// jumps and price a snowball low. Three solves a step; no stored grid more. A step from
// a column the payoff jumps in (maturity, an observation) is taken in kRoughParts such
// steps: the extrapolation assumes smooth values, and one step from a digital at the
// knock-out misplaces a snowball's value a day before its observation.
class ExtrapolatedStepper
{
public:
    static constexpr int kRoughParts = 4;

    ExtrapolatedStepper(int Ns, double mu, double r, double sigma2, double dt, const double* nodeSteps = nullptr);

    // As ImplicitStepper::Step over one step of dt; the half steps (and the parts of a
    // rough step) take the boundary values of the new column.
    void Step(const double* prev, double* next, double lower, double upper, bool rough = false);
    void Step2(const double* prev0, double* next0, double lower0, double upper0, const double* prev1,
               double* next1, double lower1, double upper1, bool rough = false);

private:
    struct Pair
    {
        ImplicitStepper full, half;
    };
    void Extrapolate(Pair& p, const double* prev, double* next, double lower, double upper);
    void Extrapolate2(Pair& p, const double* prev0, double* next0, double lower0, double upper0,
                      const double* prev1, double* next1, double lower1, double upper1);

    int m = 0;
    Pair whole;
    Pair part;
    std::vector<double> full0, full1, half0, half1;
    std::vector<ImplicitStepper::Twin> twinFull, twinHalf;
};

// Row j (1 .. Ns-1) of the implicit operator I - dt L: the coefficients of nodes j-1,
// j and j+1, on a uniform grid (nodeSteps null) or on nodes at nodeSteps[j] dS.
struct OperatorRow
{
    double lower, diag, upper;
};
OperatorRow ImplicitOperatorRow(int j, double mu, double r, double sigma2, double dt, const double* nodeSteps);

// While an instance lives, solvers started on this thread step with the dense inverse.
class DenseSteppingScope
{
public:
    DenseSteppingScope();
    ~DenseSteppingScope();
    DenseSteppingScope(const DenseSteppingScope&) = delete;
    DenseSteppingScope& operator=(const DenseSteppingScope&) = delete;

    static bool Active();

private:
    bool previous;
};
