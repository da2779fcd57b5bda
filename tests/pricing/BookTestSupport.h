#pragma once

// Trades and stores of the book evaluation tests.

#include "pricing/closed_form/SnowballMonteCarlo.h"
#include "pricing/params/TradeOTC.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/pde/GridPool.h"

#include <atomic>
#include <string>

namespace booktest {

// A snowball on 100 with monthly observations (21 trading days apart), knock
// out 103, coupon 15 %, knock in 75, volatility 20 %, rate 3 %. Its life is
// `years` (at least one month), so short lives keep the solves quick.
Trade_OTC Snowball(const std::string& tradeNo, int book, int endDate, double years = 2.0 / 12,
                   int64_t underlying = 1);

// The Monte Carlo terms of a four-month `Snowball` (coupon 15 %) from its
// first observation day on: the observations left at days 42, 63 and 84.
SnowballMcTerms SnowballTermsAfterTheFirstObservation(double initial = 100, double knockOut = 103,
                                                      double knockIn = 75);

// A European call (closed form) struck at 100, life `years`.
Trade_OTC VanillaCall(const std::string& tradeNo, int book, int endDate, double years, int64_t underlying);

// A snowball whose factory accepts it but whose solve rejects it (a knock-out
// level above the top of the price grid).
Trade_OTC UnsolvableSnowball(const std::string& tradeNo, int book, int endDate);

// A snowball the factory refuses (no price).
Trade_OTC RefusedSnowball(const std::string& tradeNo, int book, int endDate);

// The grid storage's bound and cap are process-wide: a test that changes them
// holds one of these, which puts both back however the test ends (a failed
// ASSERT returns early), so no later test runs under a cap set for another.
class GridLimitsGuard
{
public:
    GridLimitsGuard() : bound(GridPool::BlockBound()), cap(GridPool::BlockCap()) {}
    ~GridLimitsGuard()
    {
        GridPool::SetBlockCap(cap);
        GridPool::SetBlockBound(bound);
    }
    GridLimitsGuard(const GridLimitsGuard&) = delete;
    GridLimitsGuard& operator=(const GridLimitsGuard&) = delete;

    size_t Bound() const { return bound; }
    size_t Cap() const { return cap; }

private:
    const size_t bound;
    const size_t cap;
};

// A calculator that solves nothing and counts its destructions.
class CountingCalculator : public Calculator_PDE
{
public:
    explicit CountingCalculator(std::atomic<int>& destroyed) : Calculator_PDE(false), destroyed(destroyed) {}
    ~CountingCalculator() override { ++destroyed; }
    double SolvePrice() override { return 0; }
    bool Solve() override { return true; }

private:
    std::atomic<int>& destroyed;
};

} // namespace booktest
