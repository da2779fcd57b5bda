#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <newmat/newmat.h>

#include "pricing/pde/GridNodes.h"
#include "pricing/pde/GridPool.h"
#include "pricing/pde/PDE_Setup.h"

struct PricingResult;

// Base of the finite-difference calculators. Holds one product's value grids over
// (price node, time node) and the Greek grids derived from them, so that price and
// Greeks at any spot and remaining life are read without solving again.
//
// Grid geometry: row j (1-based) is the price (j-1) dS, dS = Smax / Ns, on a uniform grid
// and nodeSteps[j-1] dS on a grid of uneven steps (setup.nodeSteps); column i is the
// elapsed time (i-1) dt, dt = T / Nt; column 1 is the start, column Nt+1 maturity.
// Greek units: delta per unit of price, gamma per unit of price squared, theta per year
// of elapsed time, vega per 1.00 of volatility, rho per 1.00 of rate.
class Calculator_PDE
{
public:
    NEWMAT::Matrix Price, Delta, Gamma, Theta, Vega, Rho;
    NEWMAT::Matrix Price_KI, Delta_KI, Gamma_KI, Theta_KI, Vega_KI, Rho_KI;
    NEWMAT::Matrix PriceVolUp, PriceKIVolUp;
    NEWMAT::Matrix PriceRateUp, PriceKIRateUp;

    PDE_Setup setup;         // base market
    PDE_Setup setupRateUp;   // rate raised by rateBump
    PDE_Setup setupVolUp;    // volatility raised by volBump

    const bool keepsKnockedIn;
    double dS;
    double dt;
    double rateBump = 0.01;
    double volBump = 0.01;
    double rhoFactor = 100;
    double vegaFactor = 100;

    explicit Calculator_PDE(bool keepsKnockedIn);
    // The copy's setups point at its own grids wherever the original's pointed at its.
    Calculator_PDE(const Calculator_PDE& other);
    Calculator_PDE& operator=(const Calculator_PDE&) = delete;
    virtual ~Calculator_PDE();

    virtual std::string ParamString();
    // Prices the base market into the value grids, without bumped runs or Greeks.
    virtual double SolvePrice() = 0;
    // Solves base, volatility-raised and rate-raised markets; false as soon as one run
    // rejects its inputs.
    virtual bool Solve() = 0;

    // A uniform grid of Ns price steps up to the setup's Smax and Nt time steps.
    void SetGridSize(int Ns, int Nt);
    // The price nodes of the setup's grid.
    grid_nodes::NodeLine Line() const;
    void PrepareSetups();

    // Book storage: the grids come from pool and go back to it (on deletion too), and
    // create_Greeks keeps only what the reads need: the value grids and the vega and rho
    // grids. Delta, gamma and theta are then worked out at each read from the value
    // grids by the same difference rules, so every read gives what the full set of
    // grids would give. Set before Solve.
    void UseBookStorage(std::shared_ptr<GridPool> pool);
    bool KeepsOnlyReadGrids() const { return readGridsOnly; }
    // Bytes held by the sixteen grids.
    size_t GridBytes() const;

    // The remaining life the reads are made at (today's): create_Greeks keeps the rows of
    // that day and the next side by side (see below), on book storage or with all the
    // grids alike. Unset (NaN): the start of the grid. Set before Solve (or SolvePrice).
    void SetReadLife(double remainingYears) { readLife = remainingYears; }

    // Fills the Greek grids; with writeFile appends the value grids to "PDE_Greeks.csv"
    // and returns the result of the last write (1 written, 0 failed); 0 without a write.
    int create_Greeks(bool writeFile);
    // Delta, gamma and theta grids only, from the value grids of the base market.
    void CalcSpotGreeks();

    // One rule for every read, Get and ReadResults alike: on the day of the read life and
    // the next, from the lead rows below, elsewhere from the grids.
    double GetPrice(double spot, double remainingYears, bool knockedIn) const;
    double GetDelta(double spot, double remainingYears, bool knockedIn) const;
    double GetGamma(double spot, double remainingYears, bool knockedIn) const;
    double GetVega(double spot, double remainingYears, bool knockedIn) const;
    double GetTheta(double spot, double remainingYears, bool knockedIn) const;
    double GetRho(double spot, double remainingYears, bool knockedIn) const;

    // Price, delta, gamma, vega, theta and rho at one spot and remaining life; charm,
    // vanna and speed are left as they are. The same figures as the Get functions; on
    // the day of the read life and the next, from the lead rows below:
    // there a read is of the trade past that column's close, which the trade's state
    // says it passed (not knocked out, and knocked in only when knockedIn says so), so a
    // spot beyond a level reads what the next close can still decide. Before today's
    // close that is the value with today's observation still ahead; after it, the
    // value from the close.
    void ReadResults(PricingResult& out, double spot, double remainingYears, bool knockedIn) const;
    // Whether a read at this remaining life is of a column just past an
    // observation that the trade passed without knocking out: the value read there leaves
    // out what that observation paid (a coupon its close earned), for the reader to add.
    bool ReadsPastObservation(double remainingYears, bool knockedIn) const;

    // Appends Price (and Price_KI when kept) to the file; result of the last write.
    int ExportPriceGrids(const char* path) const;

    // Value of grid at (spot, remaining years) by the read rule: nearest time column,
    // straight line between the two price nodes around the spot; NaN off the grid.
    double ReadGrid(const NEWMAT::Matrix& grid, double spot, double remainingYears) const;

protected:
    // Points run's setup (0 base, 1 volatility raised, 2 rate raised) at this
    // calculator's kept columns of the read life, as the setups are prepared: a run
    // outside Solve (a priced-only run) keeps what the reads need too.
    void KeepContinuation(int run);

    // Forgets the lead rows: the value grids are about to be written.
    void DropLeadRows()
    {
        for (LeadRows& l : lead)
            l = LeadRows();
    }

    // The storage this calculator's runs take their grids from (Price, Solve and the
    // Greek grids alike).
    GridPool* GridStorage() const { return pool.get(); }

    // Runs solver on the three setups in turn (base, volatility raised, rate raised), then
    // sizes the Greek grids. Used by every subclass's Solve.
    template <class Solver>
    bool SolveThree(Solver&& solver)
    {
        PrepareSetups();
        GridPool::Scope scope(pool.get());
        // Grid storage past its cap gives the solve up, as a rejected one.
        try {
            if (IsRejected(solver(&setup)) || IsRejected(solver(&setupVolUp))
                || IsRejected(solver(&setupRateUp)))
                return false;
            SizeGreekGrids();
        } catch (const GridStorageFull&) {
            return false;
        }
        return true;
    }

private:
    static bool IsRejected(double value);
    void SizeGreekGrids();
    void RecycleGrid(NEWMAT::Matrix& grid);
    enum class SpotGreek { Delta, Gamma, Theta };
    // A spot Greek read from the value grid by the difference rules; the grid of that
    // Greek when it was filled.
    double ReadSpotGreek(SpotGreek greek, const NEWMAT::Matrix& stored, const NEWMAT::Matrix& price,
                         double spot, double remainingYears) const;

    // Once create_Greeks (or CalcSpotGreeks after a priced-only run) has run: for each lane (base, knocked in) and
    // each of the time columns k of the read life and the day after it (today, and
    // today's close once it is applied), per price row the value at k and k + 1 and vega
    // and rho at k, side by side. A tick reads every figure of a trade from a few cache
    // lines of these instead of a line per price row and grid of the full grids, which
    // lie far apart in memory.
    static constexpr int kLeadDays = 2;
    static constexpr int kLeadWidth = 4;
    struct LeadRows
    {
        int rows = 0, cols = 0;  // of the grids
        int firstDay = 0;        // the column k of the first day kept
        int days = 0;
        std::vector<double> values;  // [day][row][kLeadWidth]
        std::vector<char> passed;    // [day]: read from the values kept past its observation
    };
    double readLife = std::numeric_limits<double>::quiet_NaN();
    // The column k of the read life (0: the start of the grid).
    int ReadColumn(double timeStep) const;
    // Per setup (base, volatility raised, rate raised) and lane, the lead columns' values
    // before their knock-out (PDE_Setup::continuationFrom), until the lead rows are kept.
    // A book's trade read on a lead column has passed that column's observation (one of
    // the days before, or today's once its close is applied) without knocking out: it is
    // read from these, not from the knock-out's cash.
    // Lanes: base, knocked in, base before the knock-in (PDE_Setup::continuationUnknockedOut).
    static constexpr int kContinuationLanes = 3;
    std::vector<double> continuation[3][kContinuationLanes];
    void KeepLeadRows();
    // The figures (a mask of the k...Figure bits) from the lead rows; false (out
    // untouched) when they do not hold the read.
    enum : int {
        kPriceFigure = 1, kDeltaFigure = 2, kGammaFigure = 4, kVegaFigure = 8, kThetaFigure = 16, kRhoFigure = 32,
        kAllFigures = 63
    };
    bool ReadLeadRows(PricingResult& out, double spot, double remainingYears, bool knockedIn, int figures) const;
    bool ReadLeadFigure(int figure, double PricingResult::*field, double spot, double remainingYears,
                        bool knockedIn, double& value) const;
    // Base, knocked in, and base past a close that did not knock in (empty when the
    // solver maps no knock-in).
    static constexpr int kLeadLanes = 3;
    LeadRows lead[kLeadLanes];

    std::shared_ptr<GridPool> pool;
    std::vector<double> nodeLookup;  // of setup.nodeSteps, set as the setups are prepared
    std::vector<double> nodeWeights;  // the difference weights of those nodes, six a node
    bool readGridsOnly = false;
    bool spotGreeksDerived = false;  // delta, gamma and theta come from the value grids
    // Solved, but the delta, gamma and theta (vega and rho) grids not filled yet.
    bool spotGreeksPending = false;
    bool bumpGreeksPending = false;
};

// Appends one grid to a text file as "MATRIX:<name>" and one line per price node, each
// element "%.4f, " ("nan, " for NaN). 1 when written, 0 when the file cannot be opened.
int append_matrix(const NEWMAT::Matrix& grid, const char* path, const char* name);
