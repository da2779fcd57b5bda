#pragma once

// Trades and stores of the book evaluation tests.

#include "pricing/params/TradeOTC.h"
#include "pricing/pde/Calculator_PDE.h"

#include <atomic>
#include <string>

namespace booktest {

// A snowball on 100 with monthly observations (21 trading days apart), knock
// out 103, coupon 15 %, knock in 75, volatility 20 %, rate 3 %. Its life is
// `years` (at least one month), so short lives keep the solves quick.
Trade_OTC Snowball(const std::string& tradeNo, int book, int endDate, double years = 2.0 / 12,
                   int64_t underlying = 1);

// A European call (closed form) struck at 100, life `years`.
Trade_OTC VanillaCall(const std::string& tradeNo, int book, int endDate, double years, int64_t underlying);

// A snowball whose factory accepts it but whose solve rejects it (a knock-out
// level above the top of the price grid).
Trade_OTC UnsolvableSnowball(const std::string& tradeNo, int book, int endDate);

// A snowball the factory refuses (no price).
Trade_OTC RefusedSnowball(const std::string& tradeNo, int book, int endDate);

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
