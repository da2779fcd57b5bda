#include "pricing/pde/StructureSolvers.h"

#include <algorithm>
#include <climits>

#include "foundation/Logger.h"
#include "pricing/pde/ImplicitSolvers.h"
#include "pricing/pde/SolverCommon.h"

using namespace pde_detail;

double airbag_finite_diff_implicit(double k, double b, double c, double p, PDE_Setup* setup)
{
    const auto started = std::chrono::steady_clock::now();
    if (AnyNaN({k, b, c, p}) || k < 0 || b >= c)
        return kNaN;
    if (!AcceptMarket(setup))
        return kNaN;

    double dS = 0, dt = 0;
    PrepareMarket(setup, dS, dt);
    const double S0 = setup->S0, Smax = setup->Smax, r = setup->rate;
    const double sigma2 = setup->volatility * setup->volatility;
    const double mu = r - setup->dividend;
    const int Ns = setup->Ns, Nt = setup->Nt;
    const grid_nodes::NodeLine line(setup->nodeSteps, Ns);

    const double Bn = line.NodeAtOrAbove(b, dS) * dS;
    const double Cn = line.NodeAtOrAbove(c, dS) * dS;
    const double kiNode = line.NodeAtOrBelow(k, dS);
    const double KIn = kiNode * dS;
    const double M = (Cn - Bn) * p;
    const bool reverse = k >= S0;  // knock-in above the start
    const bool kiOnNode = line.OnNode(k, dS);

    Grid knocked, live;
    knocked.Init(setup->knockedInOut, Ns, Nt);
    live.Init(setup->priceOut, Ns, Nt);

    for (int row = 1; row <= Ns + 1; ++row) {
        const double S = line.X(row - 1) * dS;
        const bool onLevel = kiOnNode && line.X(row - 1) == kiNode;
        if (!reverse) {
            knocked.At(row, Nt + 1) = S - Bn;
            double v;
            if (S >= Cn)
                v = M;
            else if (Bn <= S)
                v = p * (S - Bn);
            else if (KIn < S)
                v = 0;
            else
                v = grid_nodes::AtBarrier(onLevel, S - Bn, Bn <= S ? p * (S - Bn) : 0);
            live.At(row, Nt + 1) = v;
        } else {
            knocked.At(row, Nt + 1) = Cn - S;
            double v;
            if (S >= KIn)
                v = grid_nodes::AtBarrier(onLevel, Cn - S, S >= Cn ? 0 : (S < Bn ? M : p * (Cn - S)));
            else if (S >= Cn)
                v = 0;
            else if (S < Bn)
                v = M;
            else
                v = p * (Cn - S);
            live.At(row, Nt + 1) = v;
        }
    }
    for (int i = 1; i <= Nt; ++i) {
        const double discount = std::exp(-r * (Nt + 1 - i) * dt);
        if (!reverse) {
            knocked.At(1, i) = -S0;
            live.At(1, i) = -S0;
            live.At(Ns + 1, i) = discount * (std::min(Smax, c) - b) * p;
            knocked.At(Ns + 1, i) = discount * (Smax - S0);
        } else {
            knocked.At(1, i) = S0;
            live.At(1, i) = (c - b) * p;
            knocked.At(Ns + 1, i) = -discount * (Smax - S0);
            live.At(Ns + 1, i) = -discount * (Smax - S0);
        }
    }

    ExtrapolatedStepper stepper(Ns, mu, r, sigma2, dt, line.Steps());
    Grid* grids[2] = {&knocked, &live};
    const int boundaryOf[2] = {0, 1};
    const int m = Ns - 1;
    // Every close is watched: a trade whose last close stayed clear of the level is worth
    // its live value before that close's knock-in, at any spot.
    ContinuationKeeper keepUnknocked(setup, setup->continuationUnknockedOut);
    StepBackward(stepper, grids, boundaryOf, 2, Ns, Nt, WithReadColumns({}, setup), [&](int n, double* const* v) {
        for (int q = 0; q < m; ++q) {
            const double node = line.X(q + 1);
            if (reverse ? node >= kiNode : node <= kiNode) {
                keepUnknocked.Keep(n, q, v[1][q]);
                v[1][q] = grid_nodes::AtBarrier(kiOnNode && node == kiNode, v[0][q], v[1][q]);
            }
        }
    });

    // A read at the knock-in level itself gives the knocked-in value (the half value
    // served the steps between nodes).
    if (const int kiRow = kiOnNode ? RowOfNode(line, kiNode, Ns) : 0)
        for (int n = 1; n <= Nt + 1; ++n)
            live.At(kiRow, n) = knocked.At(kiRow, n);

    LOG_INFO("airbag_finite_diff_implicit(%d, %d) uses %d seconds.", Ns, Nt,
             ElapsedSeconds(started));
    return knocked.ValueAtS0(S0, dS, line);
}

double double_shark_fin_finite_diff_implicit(double Lo, double Hi, double Klo, double Khi,
                                             double e, double f, double g, double h,
                                             PDE_Setup* setup, bool rebateAtExpiry)
{
    const auto started = std::chrono::steady_clock::now();
    if (AnyNaN({Lo, Hi, Klo, Khi, e, f, g, h}) || Lo >= Hi || Klo > Khi)
        return kNaN;
    if (!AcceptMarket(setup))
        return kNaN;

    double dS = 0, dt = 0;
    PrepareMarket(setup, dS, dt);
    const double S0 = setup->S0, r = setup->rate;
    const double sigma2 = setup->volatility * setup->volatility;
    const double mu = r - setup->dividend;
    const int Ns = setup->Ns, Nt = setup->Nt;
    const grid_nodes::NodeLine line(setup->nodeSteps, Ns);

    const double loNode = line.NodeAtOrBelow(Lo, dS);
    const double hiNode = line.NodeAtOrBelow(Hi, dS);
    const double Lon = loNode * dS;
    const double Hin = hiNode * dS;
    const double Klon = line.NodeAtOrAbove(Klo, dS) * dS;
    const double Khin = line.NodeAtOrAbove(Khi, dS) * dS;

    // A rebate knocked out at column n: due then, or at expiry and worth its discount.
    auto rebate = [&](double share, int n) {
        return share * S0 * (rebateAtExpiry ? std::exp(-r * (Nt + 1 - n) * dt) : 1.0);
    };

    Grid V;
    V.Init(setup->priceOut, Ns, Nt);
    for (int row = 1; row <= Ns + 1; ++row) {
        const double S = line.X(row - 1) * dS;
        double v;
        if (S >= Hin)
            v = h * S0;
        else if (S >= Khin)
            v = f * (S - Khin);
        else if (S > Klon)
            v = 0;
        else if (S > Lon)
            v = e * (Klon - S);
        else
            v = g * S0;
        V.At(row, Nt + 1) = v;
    }
    for (int i = 1; i <= Nt; ++i) {
        V.At(1, i) = rebate(g, i);
        V.At(Ns + 1, i) = rebate(h, i);
    }

    ExtrapolatedStepper stepper(Ns, mu, r, sigma2, dt, line.Steps());
    Grid* grids[1] = {&V};
    const int boundaryOf[1] = {0};
    const int m = Ns - 1;
    // A knock-out level on a node takes half of the rebate and half of the live value
    // there, so that the jump sits at the level rather than half a step inside it (the
    // price then converges at second order in dS); a level between nodes knocks out
    // from the first node beyond it.
    const double lifeHiNode = line.NodeAtOrAbove(Hi, dS);
    const bool loOnNode = line.OnNode(Lo, dS);
    const bool hiOnNode = line.OnNode(Hi, dS);
    // Every close is observed: a trade whose last close stayed between the barriers is
    // worth its value before that close's knock-out, at any spot.
    ContinuationKeeper keep(setup, setup->continuationOut);
    StepBackward(stepper, grids, boundaryOf, 1, Ns, Nt, WithReadColumns({}, setup), [&](int n, double* const* v) {
        for (int q = 0; q < m; ++q) {
            const double node = line.X(q + 1);
            if (node <= loNode) {
                keep.Keep(n, q, v[0][q]);
                v[0][q] = grid_nodes::AtBarrier(loOnNode && node == loNode, rebate(g, n), v[0][q]);
            } else if (node >= lifeHiNode) {
                keep.Keep(n, q, v[0][q]);
                v[0][q] = grid_nodes::AtBarrier(hiOnNode && node == lifeHiNode, rebate(h, n), v[0][q]);
            }
        }
    });
    // A read at a level itself gives the rebate the terms pay there.
    const int loRow = loOnNode ? RowOfNode(line, loNode, Ns) : 0;
    const int hiRow = hiOnNode ? RowOfNode(line, lifeHiNode, Ns) : 0;
    for (int n = 1; n <= Nt; ++n) {
        if (loRow >= 2)
            V.At(loRow, n) = rebate(g, n);
        if (hiRow >= 2 && hiRow <= Ns)
            V.At(hiRow, n) = rebate(h, n);
    }

    LOG_INFO("double_shark_fin_finite_diff_implicit(%d, %d) uses %d seconds.", Ns, Nt,
             ElapsedSeconds(started));
    return V.ValueAtS0(S0, dS, line);
}

double phoenix_finite_diff_implicit(const std::vector<double>& times, double a, double b,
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

    const double S0 = setup->S0, r = setup->rate;
    const double sigma2 = setup->volatility * setup->volatility;
    const double mu = r - setup->dividend;
    const int Ns = setup->Ns, Nt = setup->Nt;
    const grid_nodes::NodeLine line(setup->nodeSteps, Ns);

    const double koNode = line.NodeAtOrAbove(a, dS);
    const double kiNode = line.NodeAtOrBelow(c, dS);  // also the coupon barrier
    const bool koOnNode = line.OnNode(a, dS);
    const bool kiOnNode = line.OnNode(c, dS);

    Grid live, knocked;
    live.Init(setup->priceOut, Ns, Nt);
    knocked.Init(setup->knockedInOut, Ns, Nt);
    for (int row = 1; row <= Ns; ++row) {
        const double node = line.X(row - 1);
        const double S = node * dS;
        const bool onKnockIn = kiOnNode && node == kiNode;
        live.At(row, Nt + 1) = node > kiNode ? (1 + b) * S0 : grid_nodes::AtBarrier(onKnockIn, S, (1 + b) * S0);
        if (node >= koNode)
            knocked.At(row, Nt + 1) = grid_nodes::AtBarrier(koOnNode && node == koNode, (1 + b) * S0, S + b * S0);
        else if (node > kiNode)
            knocked.At(row, Nt + 1) = S + b * S0;
        else
            knocked.At(row, Nt + 1) = grid_nodes::AtBarrier(onKnockIn, S, S + b * S0);
    }
    for (int i = 1; i <= Nt; ++i) {
        live.At(1, i) = 0;
        knocked.At(1, i) = 0;
    }
    for (int i = 1; i <= Nt + 1; ++i) {
        const int k = FirstObservationFrom(s, i);
        const double v = std::exp(-r * (s[k] - i) * dt) * (1 + b) * S0;
        live.At(Ns + 1, i) = v;
        knocked.At(Ns + 1, i) = v;
    }

    ExtrapolatedStepper stepper(Ns, mu, r, sigma2, dt, line.Steps());
    Grid* grids[2] = {&live, &knocked};
    const int boundaryOf[2] = {0, 0};
    int pointer = LastObservationBefore(s, Nt + 1);
    const int m = Ns - 1;
    // Past an observation without a knock-out the trade holds its value before the
    // observation, less the coupon: whether the close paid that is the close's to say.
    ContinuationKeeper keepLive(setup, setup->continuationOut);
    ContinuationKeeper keepKnocked(setup, setup->continuationKnockedInOut);
    ContinuationKeeper keepUnknocked(setup, setup->continuationUnknockedOut);
    StepBackward(stepper, grids, boundaryOf, 2, Ns, Nt, WithReadColumns(s, setup), [&](int n, double* const* v) {
        double* vLive = v[0];
        double* vKI = v[1];
        for (int q = 0; q < m && line.X(q + 1) <= kiNode; ++q) {
            keepUnknocked.Keep(n, q, vLive[q]);
            vLive[q] = grid_nodes::AtBarrier(kiOnNode && line.X(q + 1) == kiNode, vKI[q], vLive[q]);
        }
        if (pointer < 0 || s[pointer] != n)
            return;
        for (int q = 0; q < m; ++q) {
            const double node = line.X(q + 1);
            if (node >= kiNode) {
                keepLive.Keep(n, q, vLive[q]);
                keepKnocked.Keep(n, q, vKI[q]);
            }
            if (node >= koNode) {
                const bool half = koOnNode && node == koNode;
                vLive[q] = grid_nodes::AtBarrier(half, (1 + b) * S0, vLive[q] + b * S0);
                vKI[q] = grid_nodes::AtBarrier(half, (1 + b) * S0, vKI[q] + b * S0);
            } else if (node >= kiNode) {
                // The coupon is paid from the barrier up: half of it on the barrier's node.
                const double coupon = kiOnNode && node == kiNode ? 0.5 * b * S0 : b * S0;
                vLive[q] += coupon;
                vKI[q] += coupon;
            }
        }
        if (pointer > 0)
            --pointer;
    });

    // A read at a level itself gives what the terms pay there (the half values served
    // the steps between nodes): the knock-out's cash on an observation's column, the
    // whole coupon on the coupon barrier, and the knocked-in value on every close.
    const int koRow = koOnNode ? RowOfNode(line, koNode, Ns) : 0;
    const int kiRow = kiOnNode ? RowOfNode(line, kiNode, Ns) : 0;
    std::vector<int> observed;  // the columns observed: the dates before maturity, and maturity
    for (int column : s)
        if (column >= 1 && column <= Nt)
            observed.push_back(column);
    observed.push_back(Nt + 1);
    for (int column : observed) {
        if (koRow >= 2) {
            live.At(koRow, column) = (1 + b) * S0;
            knocked.At(koRow, column) = (1 + b) * S0;
        }
        if (kiRow >= 2 && kiNode < koNode)
            knocked.At(kiRow, column) += 0.5 * b * S0;
    }
    if (kiRow >= 2) {
        for (int n = 1; n <= Nt + 1; ++n)
            live.At(kiRow, n) = knocked.At(kiRow, n);
        keepLive.CopyRow(keepKnocked, kiRow);
    }

    LOG_INFO("phoenix_finite_diff_implicit(%d, %d) uses %d seconds.", Ns, Nt,
             ElapsedSeconds(started));
    return knocked.ValueAtS0(S0, dS, line);
}

namespace {

// Ticks of 100 ns of the monotonic clock, for the stairs solver's phase timings.
int TicksBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    const long long ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count() / 100;
    return ticks > INT_MAX ? INT_MAX : static_cast<int>(ticks);
}

} // namespace

double stairs_finite_diff_implicit(double L1, double L2, double L3, double V1, double V2,
                                   double V3, double direction, PDE_Setup* setup)
{
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    if (AnyNaN({L1, L2, L3, V1, V2, V3, direction}))
        return kNaN;
    if (!AcceptMarket(setup))
        return kNaN;

    double dS = 0, dt = 0;
    PrepareMarket(setup, dS, dt);
    const double S0 = setup->S0, r = setup->rate;
    const double sigma2 = setup->volatility * setup->volatility;
    const double mu = r - setup->dividend;
    const int Ns = setup->Ns, Nt = setup->Nt;
    const grid_nodes::NodeLine line(setup->nodeSteps, Ns);

    const double B1 = line.NodeAtOrAbove(L1, dS) + 1;
    const double B2 = line.NodeAtOrAbove(L2, dS) + 1;
    const double B3 = line.NodeAtOrAbove(L3, dS) + 1;
    const bool twoLevel = L3 <= 0;
    const bool descending = direction >= 0.5;

    Grid V;
    V.Init(setup->priceOut, Ns, Nt);
    for (int row = 1; row <= Ns + 1; ++row) {
        // The levels B count from 1 at the price 0, in steps of dS.
        const double i = line.X(row - 1) + 1;
        double v;
        if (!descending) {
            if (twoLevel || i < B3)
                v = i >= B2 ? V2 : (i < B1 ? 0 : V1);
            else
                v = V3;
        } else {
            if (twoLevel || i > B3)
                v = i <= B2 ? V2 : (i > B1 ? 0 : V1);
            else
                v = V3;
        }
        V.At(row, Nt + 1) = v;
    }
    const double outer = twoLevel ? V2 : V3;
    for (int i = 1; i <= Nt; ++i) {
        V.At(1, i) = descending ? outer : 0;
        V.At(Ns + 1, i) = descending ? 0 : outer;
    }
    const auto t1 = Clock::now();

    ExtrapolatedStepper stepper(Ns, mu, r, sigma2, dt, line.Steps());
    const auto t2 = Clock::now();

    Grid* grids[1] = {&V};
    const int boundaryOf[1] = {0};
    StepBackward(stepper, grids, boundaryOf, 1, Ns, Nt, {}, [](int, double* const*) {});
    const auto t3 = Clock::now();

    // The grid is stepped in place in its output, so copying out costs nothing more.
    const double value = V.ValueAtS0(S0, dS, line);
    const auto t4 = Clock::now();

    LOG_INFO("stairs_finite_diff_implicit(%d, %d) uses %d %d %d %d %.3f seconds.", Ns, Nt,
             TicksBetween(t0, t1), TicksBetween(t1, t2), TicksBetween(t2, t3),
             TicksBetween(t3, t4), std::chrono::duration<double>(t4 - t0).count());
    return value;
}
