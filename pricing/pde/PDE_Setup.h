#pragma once

#include <vector>

namespace NEWMAT { class Matrix; }

// Market and grid of one finite-difference run, with the places where a solver stores
// its results (each only when not null).
struct PDE_Setup
{
    double S0 = 100;        // reference price; payoffs are in its units
    double Smax = 200;      // top of the price grid
    double volatility = 0.2;
    double rate = 0.05;     // continuously compounded
    double dividend = 0;    // continuous yield; NaN is read as 0 (solvers store the 0)
    double T = 1.0;         // life in years
    int Ns = 10;            // price steps
    // Empty: node j at j dS, dS = Smax / Ns. Otherwise node j at nodeSteps[j] dS with
    // nodeSteps rising from 0 to the whole number nodeSteps[Ns] = Smax / dS: a grid fine
    // where the payoff jumps and coarse elsewhere, a node on each barrier and strike.
    std::vector<double> nodeSteps;
    int Nt = 10;            // time steps
    NEWMAT::Matrix* priceOut = nullptr;
    NEWMAT::Matrix* knockedInOut = nullptr;
    double* dSOut = nullptr;
    double* dtOut = nullptr;
    // For the columns continuationFrom and the one after it (1-based; 0: none) a solver with
    // knock-out observations writes, per lane, what each node held before that column's
    // observation changed it ([column][row], NaN where nothing changed): the worth of a trade
    // that has passed the observation there without knocking out, less any coupon the
    // observation pays (the close, not the node, earns that).
    static constexpr int kContinuationColumns = 2;
    int continuationFrom = 0;
    std::vector<double>* continuationOut = nullptr;           // the lane of priceOut
    std::vector<double>* continuationKnockedInOut = nullptr;  // the lane of knockedInOut
    // The same columns of the lane of priceOut before a close's knock-in mapped it to the
    // knocked-in lane ([column][row], NaN where nothing changed): the worth of a trade
    // whose close there did not knock it in, read below the level.
    std::vector<double>* continuationUnknockedOut = nullptr;

    // Copies S0 .. Nt; the output pointers of this setup stay as they are.
    void CopyMarketAndGrid(const PDE_Setup& other)
    {
        S0 = other.S0;
        Smax = other.Smax;
        volatility = other.volatility;
        rate = other.rate;
        dividend = other.dividend;
        T = other.T;
        Ns = other.Ns;
        nodeSteps = other.nodeSteps;
        Nt = other.Nt;
    }

    void ClearOutputs()
    {
        priceOut = nullptr;
        knockedInOut = nullptr;
        dSOut = nullptr;
        dtOut = nullptr;
        continuationFrom = 0;
        continuationOut = nullptr;
        continuationKnockedInOut = nullptr;
        continuationUnknockedOut = nullptr;
    }
};
