/*
 * Prices two autocall structures by finite differences, working from maturity back to the start,
 * with the input checks and step sizes they share. Each solver rejects bad input with NaN, turns
 * observation times into columns, fills the terminal column and boundary rows, then gives
 * StepBackward a callback that applies the observation events to a column's interior. Row j + 1
 * holds node j, column n lies at time (n - 1) dt, and interior value q belongs to node q + 1.
 * Nodes and barriers are compared in lattice steps of dS, not in prices.
 */
#include "pricing/pde/ImplicitSolvers.h"

#include <algorithm>

#include "foundation/Logger.h"
#include "pricing/pde/SolverCommon.h"

using namespace pde_detail;

namespace pde_detail {

// Has to pass before PrepareMarket, which divides by Nt and by the number of steps. An infinite
// dividend is refused but a NaN one gets through, because PrepareMarket reads NaN as no dividend.
bool AcceptMarket(const PDE_Setup* s)
{
    if (!s)
        return false;
    if (!std::isfinite(s->S0) || !std::isfinite(s->Smax) || !std::isfinite(s->volatility)
        || !std::isfinite(s->rate) || !std::isfinite(s->T) || std::isinf(s->dividend))
        return false;
    if (s->S0 <= 0 || s->S0 >= s->Smax || s->volatility < 0 || s->T <= 0)
        return false;
    // Two price steps are the least that leave an interior node: Ns = 2 has nodes 0, 1 and 2, and
    // only node 1 is solved for.
    if (s->Ns < 2 || s->Nt < 1)
        return false;
    if (!s->nodeSteps.empty()) {
        // Nodes rising from 0 to a whole number of lattice steps, one per price step.
        if (s->nodeSteps.size() != static_cast<size_t>(s->Ns) + 1 || s->nodeSteps.front() != 0
            || s->nodeSteps.back() != std::round(s->nodeSteps.back()))
            return false;
        // A strict rise keeps the gaps between neighbours above zero; ImplicitOperatorRow uses
        // those gaps as difference steps.
        for (int j = 1; j <= s->Ns; ++j)
            if (s->nodeSteps[j] <= s->nodeSteps[j - 1])
                return false;
    }
    // Adding 1.0 makes the product a double, so large int counts cannot overflow before the
    // comparison.
    if ((s->Ns + 1.0) * (s->Nt + 1.0) > kMaxGridElements) {
        LOG_ERROR("finite difference grid %d x %d is too large.", s->Ns, s->Nt);
        return false;
    }
    return true;
}

void PrepareMarket(PDE_Setup* s, double& dS, double& dt)
{
    // The NaN is replaced in the caller's setup itself, which must happen before a solver reads
    // the dividend into mu.
    if (std::isnan(s->dividend))
        s->dividend = 0;
    // With explicit nodes dS is the lattice step, not the gap between nodes: Smax = 200 and a last
    // node of 400 give 0.5, whatever Ns is.
    dS = s->Smax / (s->nodeSteps.empty() ? s->Ns : s->nodeSteps.back());
    dt = s->T / s->Nt;
    if (s->dSOut)
        *s->dSOut = dS;
    if (s->dtOut)
        *s->dtOut = dt;
}

} // namespace pde_detail

// Fills the whole tridiagonal operator, with identity rows at both boundaries, then inverts only
// its interior. The couplings this drops, A(2, 1) and A(Ns, Ns + 1), are the ones ImplicitStepper
// holds as a and c and moves to the right-hand side.
void implicit_operator_inverse(int Ns, double mu, double r, double sigma2, double dt,
                               NEWMAT::Matrix& out, const double* nodeSteps)
{
    if (Ns < 2) {
        out.ReSize(0, 0);
        return;
    }
    NEWMAT::BandMatrix A(Ns + 1, 1, 1);
    A = 0.0;
    A(1, 1) = 1;
    A(Ns + 1, Ns + 1) = 1;
    // Matrix indices start at 1, so matrix row i is node i - 1.
    for (int i = 2; i <= Ns; ++i) {
        const OperatorRow row = ImplicitOperatorRow(i - 1, mu, r, sigma2, dt, nodeSteps);
        A(i, i - 1) = row.lower;
        A(i, i) = row.diag;
        A(i, i + 1) = row.upper;
    }
    // The interior block, rows and columns 2 .. Ns, keeps the band.
    const int m = Ns - 1;
    NEWMAT::BandMatrix inner(m, 1, 1);
    inner = 0.0;
    // For Ns = 4 inner is 3 x 3 and its row 1 is row 2 of A. The two guards keep the first and
    // last rows from reaching outside the matrix.
    for (int i = 1; i <= m; ++i) {
        inner(i, i) = A(i + 1, i + 1);
        if (i > 1)
            inner(i, i - 1) = A(i + 1, i);
        if (i < m)
            inner(i, i + 1) = A(i + 1, i + 2);
    }
    out = inner.i();
}

// Column 1 is time 0, so t = 0.5 with dt = 0.01 gives 51, and t = T gives Nt + 1. Entries added
// before a bad time stay in steps when false is returned.
bool observation_steps(const std::vector<double>& times, double dt, double T,
                       std::vector<int>& steps)
{
    bool appended = false;
    for (double t : times) {
        if (t < 0 || t > T) {
            LOG_ERROR("observation:%.5f exceed.", t);
            return false;
        }
        // NaN passes both comparisons above, so it needs its own test ahead of the cast to int,
        // which is undefined for it.
        if (std::isnan(t))
            return false;
        steps.push_back(static_cast<int>(std::round(t / dt)) + 1);
        appended = true;
    }
    return appended;
}

// Rolls two grids back together: knocked is the note once knocked in, live the note that is not,
// and live takes its values from knocked at and below the knock-in level. The value returned is
// interpolated from startAhead, not from the stored first column.
double auto_call_finite_diff_implicit(const std::vector<double>& times,
                                      const std::vector<double>& knockOut,
                                      const std::vector<double>& coupons,
                                      const std::vector<double>& knockIn, double d, double b,
                                      double c, double p, double form, PDE_Setup* setup)
{
    const auto started = std::chrono::steady_clock::now();
    if (!AcceptMarket(setup))
        return kNaN;
    const size_t K = times.size();
    // knockIn may be longer than the other lists; its entries past K are still checked but take no
    // part in the pricing.
    if (knockOut.size() != K || coupons.size() != K || knockIn.size() < K)
        return kNaN;
    if (AnyNaN({d, b, c, p, form}) || AnyNaN(knockOut) || AnyNaN(coupons) || AnyNaN(knockIn))
        return kNaN;
    for (double t : times)
        if (t > setup->T)
            return kNaN;
    for (double level : knockOut)
        if (level > setup->Smax)
            return kNaN;
    for (double level : knockIn)
        if (level > setup->Smax)
            return kNaN;

    double dS = 0, dt = 0;
    PrepareMarket(setup, dS, dt);
    std::vector<int> s;
    // An empty list of times also ends here, so K is at least 1 from now on and K - 1 cannot wrap.
    if (!observation_steps(times, dt, setup->T, s))
        return kNaN;

    const double S0 = setup->S0, Smax = setup->Smax, r = setup->rate, T = setup->T;
    const double sigma2 = setup->volatility * setup->volatility;
    const double mu = r - setup->dividend;
    const int Ns = setup->Ns, Nt = setup->Nt;
    const grid_nodes::NodeLine line(setup->nodeSteps, Ns);
    // P puts the principal back: the payoff S - S0 + P is S with it and S - S0 without.
    const double P = form > 0.5 ? 0 : S0;

    // Levels in steps of dS (the node at X dS is the node of level X).
    std::vector<double> koNode(K), kiNode(K);
    std::vector<char> koOnNode(K), kiOnNode(K);  // the level lies on its node
    for (size_t k = 0; k < K; ++k) {
        // The knock-out node is at least one lattice step up, so the row at S = 0 is never knocked
        // out.
        koNode[k] = std::max(1.0, line.NodeAtOrAbove(knockOut[k], dS));
        kiNode[k] = line.NodeAtOrBelow(knockIn[k], dS);
        koOnNode[k] = line.OnNode(knockOut[k], dS);
        kiOnNode[k] = line.OnNode(knockIn[k], dS);
    }
    auto onKnockOut = [&](size_t k, double node) { return koOnNode[k] && node == koNode[k]; };
    auto onKnockIn = [&](size_t k, double node) { return kiOnNode[k] && node == kiNode[k]; };
    const double Cn = line.NodeAtOrAbove(c, dS) * dS;
    const bool hasFloor = b > 0;
    const double floorNode = hasFloor ? line.NodeAtOrAbove(b, dS) : 0;
    const double H = p > 0 ? std::max(0.0, (Smax - c) * p) : 0;
    auto participationAtMaturity = [&](double S) { return std::max(0.0, (S - Cn) * p); };
    auto participationAtObservation = [&](double S) {
        return (p > 0 && S > Cn) ? (S - Cn) * p : 0.0;
    };

    Grid knocked, live;
    knocked.Init(setup->knockedInOut, Ns, Nt);
    live.Init(setup->priceOut, Ns, Nt);

    const size_t last = K - 1;
    // The last observation is a knock-out at maturity only when it falls there; one
    // before maturity is applied at its own column, and its coupon paid then.
    const int lastColumn = s[last];
    const bool knockOutAtMaturity = lastColumn == Nt + 1;
    // Row Ns + 1 is left to the boundary loop further down, which also covers column Nt + 1.
    for (int row = 1; row <= Ns; ++row) {
        const double node = line.X(row - 1);
        const double S = node * dS;
        // With S0 = 100, the principal paid and a floor of 80, a final price of 70 gives 80 and
        // one of 90 gives 90 once knocked in. Above the floor and the last knock-in node the live
        // note pays 105 for d = 0.05 and T = 1.
        double vKI = b - S0 + P;
        double vLive = vKI;
        if (!hasFloor || node > floorNode) {
            vKI = S - S0 + P;
            vLive = node > kiNode[last] ? (d * T) * S0 + P
                                        : grid_nodes::AtBarrier(onKnockIn(last, node), vKI, (d * T) * S0 + P);
        }
        // Comes after the knock-in payoff, because a knock-out at maturity pays the same whether
        // or not the note was knocked in.
        if (knockOutAtMaturity && node >= koNode[last]) {
            const double v = coupons[last] * T * S0 + P + participationAtMaturity(S);
            vKI = grid_nodes::AtBarrier(onKnockOut(last, node), v, vKI);
            vLive = grid_nodes::AtBarrier(onKnockOut(last, node), v, vLive);
        }
        knocked.At(row, Nt + 1) = vKI;
        live.At(row, Nt + 1) = vLive;
    }
    // At S = 0 the price cannot move, so only the floor is left; with the principal paid, S0 and P
    // cancel and the row is b discounted over tau. Column Nt + 1 already holds its payoff.
    for (int i = 1; i <= Nt; ++i) {
        const double tau = (Nt + 1 - i) * dt;
        const double v = (hasFloor ? b * std::exp(-r * tau) : 0.0) - S0 + P;
        knocked.At(1, i) = v;
        live.At(1, i) = v;
    }
    for (int i = 1; i <= Nt + 1; ++i) {
        if (i > lastColumn) {
            // No knock-out left: the live note pays its dividend coupon, the knocked-in
            // one the forward of Smax less the principal.
            const double tau = (Nt + 1 - i) * dt;
            live.At(Ns + 1, i) = std::exp(-r * tau) * (d * T * S0 + P);
            knocked.At(Ns + 1, i) = Smax * std::exp(-setup->dividend * tau) - (S0 - P) * std::exp(-r * tau);
            continue;
        }
        // An observation at or after column i exists here, since i is not past lastColumn. With dt
        // = 0.01 and s[k] = 51, column 1 is discounted over 0.5 years and the coupon accrues for
        // (51 - 1) * 0.01 = 0.5 years.
        const int k = FirstObservationFrom(s, i);
        const double v = std::exp(-r * (s[k] - i) * dt)
                         * ((s[k] - 1) * dt * coupons[k] * S0 + P + H);
        knocked.At(Ns + 1, i) = v;
        live.At(Ns + 1, i) = v;
    }

    ExtrapolatedStepper stepper(Ns, mu, r, sigma2, dt, line.Steps());
    // This order decides what v[0] and v[1] are in the callback.
    Grid* grids[2] = {&knocked, &live};
    // Until the last observation both grids share their boundary rows.
    const int boundaryOf[2] = {0, 1};
    // An observation on maturity is covered by the terminal column.
    int pointer = static_cast<int>(K) - (knockOutAtMaturity ? 2 : 1);
    const int m = Ns - 1;
    ContinuationKeeper keepKnocked(setup, setup->continuationKnockedInOut);
    ContinuationKeeper keepLive(setup, setup->continuationOut);
    ContinuationKeeper keepUnknocked(setup, setup->continuationUnknockedOut);
    // The start column before its close's knock-out and knock-in: the value returned is
    // read as every read is, with the start's close still ahead.
    std::vector<double> startAhead;
    StepBackward(stepper, grids, boundaryOf, 2, Ns, Nt, WithReadColumns(s, setup), [&](int n, double* const* v) {
        double* vKI = v[0];
        double* vLive = v[1];
        if (n == 1)
            startAhead.assign(vLive, vLive + m);
        // Knock-out is settled before knock-in, so the copy from vKI below already has the
        // knock-out in it. The pointer drops by at most one per call, which relies on observation
        // columns that rise strictly.
        if (pointer >= 0 && s[pointer] == n) {
            const double cash = (n - 1) * dt * coupons[pointer] * S0 + P;
            for (int q = 0; q < m; ++q) {
                const double node = line.X(q + 1);
                if (node >= koNode[pointer]) {
                    // Both keepers must be given the values before they are overwritten just
                    // below.
                    keepKnocked.Keep(n, q, vKI[q]);
                    keepLive.Keep(n, q, vLive[q]);
                    const double value = cash + participationAtObservation(node * dS);
                    const bool half = onKnockOut(static_cast<size_t>(pointer), node);
                    vKI[q] = grid_nodes::AtBarrier(half, value, vKI[q]);
                    vLive[q] = grid_nodes::AtBarrier(half, value, vLive[q]);
                }
            }
            --pointer;
        }
        // Knock-in level of the period that column n lies in.
        size_t j = last;
        // The comparison is strict, so an observation's own column already takes the next period's
        // level: with s = {26, 51}, column 25 uses entry 0 and column 26 entry 1. Past the last
        // observation the last level stays in force.
        for (size_t k = 0; k < K; ++k)
            if (s[k] > n) {
                j = k;
                break;
            }
        // Nodes rise with q, so the loop can end at the first one above the knock-in node.
        for (int q = 0; q < m && line.X(q + 1) <= kiNode[j]; ++q) {
            keepUnknocked.Keep(n, q, vLive[q]);
            vLive[q] = grid_nodes::AtBarrier(onKnockIn(j, line.X(q + 1)), vKI[q], vLive[q]);
        }
    });

    // The half value on a barrier's node served the steps between nodes; the stored
    // columns read at a level itself give what the terms pay there: the knock-out's
    // cash on an observation's column, the knocked-in value on every close.
    for (size_t k = 0; k < K; ++k) {
        // A level between nodes gets row 0, which the test below skips together with the boundary
        // row at S = 0.
        const int row = koOnNode[k] ? RowOfNode(line, koNode[k], Ns) : 0;
        if (row < 2 || s[k] < 1 || s[k] > Nt + 1 || (s[k] == Nt + 1 && !knockOutAtMaturity))
            continue;
        const double S = koNode[k] * dS;
        const double value = s[k] == Nt + 1
                                 ? coupons[k] * T * S0 + P + participationAtMaturity(S)
                                 : (s[k] - 1) * dt * coupons[k] * S0 + P + participationAtObservation(S);
        knocked.At(row, s[k]) = value;
        live.At(row, s[k]) = value;
    }
    // Runs after the knock-out loop, so where both levels share a node live copies the cash just
    // written to knocked.
    for (int n = 1; n <= Nt + 1; ++n) {
        size_t j = last;
        for (size_t k = 0; k < K; ++k)
            if (s[k] > n) {
                j = k;
                break;
            }
        const int row = kiOnNode[j] ? RowOfNode(line, kiNode[j], Ns) : 0;
        if (row >= 2)
            live.At(row, n) = knocked.At(row, n);
    }

    LOG_INFO("auto_call_finite_diff_implicit(%d, %d) uses %d seconds.", Ns, Nt,
             ElapsedSeconds(started));
    int lo = 0, hi = 0;
    double xlo = 0, xhi = 0;
    const double x = grid_nodes::Quotient(S0, dS);
    line.Bracket(x, lo, hi, xlo, xhi);
    // Interior node j is startAhead[j - 1]; the boundary rows are the column's own.
    const auto ahead = [&](int j) {
        return j >= 1 && j <= m && static_cast<size_t>(j) <= startAhead.size() ? startAhead[j - 1] : live.At(j + 1, 1);
    };
    // With S0 on a node the bracket is a single point, and the weight below would divide by zero.
    if (hi == lo)
        return ahead(lo);
    // For x = 50.25 between nodes 50 and 51, w is 0.25, so the result is 0.75 of the lower value
    // plus 0.25 of the upper.
    const double w = (x - xlo) / (xhi - xlo);
    return (1 - w) * ahead(lo) + w * ahead(hi);
}

// One grid is enough, as no knock-in state has to be carried. Unlike the solver above, a knock-out
// node takes the full knock-out value even when the level lies exactly on it.
double auto_call_finite_diff_implicit(const std::vector<double>& times, double a, double b,
                                      double c, PDE_Setup* setup)
{
    const auto started = std::chrono::steady_clock::now();
    if (!AcceptMarket(setup))
        return kNaN;
    if (AnyNaN({a, b, c}))
        return kNaN;

    double dS = 0, dt = 0;
    PrepareMarket(setup, dS, dt);
    std::vector<int> s;
    if (!observation_steps(times, dt, setup->T, s))
        return kNaN;

    const double S0 = setup->S0, r = setup->rate, T = setup->T;
    const double sigma2 = setup->volatility * setup->volatility;
    const double mu = r - setup->dividend;
    const int Ns = setup->Ns, Nt = setup->Nt;
    const grid_nodes::NodeLine line(setup->nodeSteps, Ns);

    const double koNode = line.NodeAtOrAbove(a, dS);
    const double Cn = line.NodeAtOrBelow(c, dS) * dS;

    // s has at least one entry, because observation_steps returns false for an empty list.
    const int lastColumn = s.back();
    const bool knockOutAtMaturity = lastColumn == Nt + 1;
    Grid V;
    V.Init(setup->priceOut, Ns, Nt);
    // With S0 = 100, a strike node at 90 and b = 0.08 over one year, S = 80 ends at 100 - (90 -
    // 80) = 90, S = 95 at 100 and a knocked-out node at 108.
    for (int row = 1; row <= Ns; ++row) {
        const double node = line.X(row - 1);
        const double S = node * dS;
        if (knockOutAtMaturity && node >= koNode)
            V.At(row, Nt + 1) = (1 + b * T) * S0;
        else if (S < Cn)
            V.At(row, Nt + 1) = S0 - (Cn - S);
        else
            V.At(row, Nt + 1) = S0;
    }
    for (int i = 1; i <= Nt; ++i)
        V.At(1, i) = std::exp(-r * (Nt + 1 - i) * dt) * (S0 - Cn);
    for (int i = 1; i <= Nt + 1; ++i) {
        if (i > lastColumn) {
            V.At(Ns + 1, i) = std::exp(-r * (Nt + 1 - i) * dt) * S0;  // no knock-out left
            continue;
        }
        const int k = FirstObservationFrom(s, i);
        V.At(Ns + 1, i) = std::exp(-r * (s[k] - i) * dt) * (1 + b * (s[k] - 1) * dt) * S0;
    }

    ExtrapolatedStepper stepper(Ns, mu, r, sigma2, dt, line.Steps());
    Grid* grids[1] = {&V};
    const int boundaryOf[1] = {0};
    // An observation on maturity is left out because the terminal column has paid it already.
    int pointer = LastObservationBefore(s, Nt + 1);
    const int m = Ns - 1;
    ContinuationKeeper keep(setup, setup->continuationOut);
    StepBackward(stepper, grids, boundaryOf, 1, Ns, Nt, s, [&](int n, double* const* v) {
        if (pointer < 0 || s[pointer] != n)
            return;
        const double value = (1 + b * (n - 1) * dt) * S0;
        for (int q = 0; q < m; ++q)
            if (line.X(q + 1) >= koNode) {
                keep.Keep(n, q, v[0][q]);
                v[0][q] = value;
            }
        // The pointer rests at 0 after the earliest observation; the columns still to come are
        // smaller, so s[0] does not match again.
        if (pointer > 0)
            --pointer;
    });

    LOG_INFO("auto_call_finite_diff_implicit(%d, %d) uses %d seconds.", Ns, Nt,
             ElapsedSeconds(started));
    return V.ValueAtS0(S0, dS, line);
}
