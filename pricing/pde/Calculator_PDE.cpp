#include "pricing/pde/Calculator_PDE.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/ReturnStats.h"
#include "pricing/pde/GridNodes.h"
#include "pricing/closed_form/PricingResult.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Grids of calculators without book storage (dialogs, single pricings that keep their
// calculator, batches): one store for the process, kept for the run, so a fresh
// calculator solves into memory an earlier one has faulted in already. The bound is
// for grids newmat allocated (copies); block stores are under the process's bound.
const size_t kSharedGridBytes = 64u << 20;

std::shared_ptr<GridPool> SharedGridStorage()
{
    static auto* storage = new std::shared_ptr<GridPool>(std::make_shared<GridPool>(kSharedGridBytes));
    return *storage;
}

void SizeLike(NEWMAT::Matrix& grid, int rows, int cols)
{
    if (grid.Nrows() != rows || grid.Ncols() != cols) {
        SizeGrid(grid, rows, cols, GridPool::Current());
        if (rows > 0 && cols > 0)
            grid = kNaN;
    }
}

grid_nodes::DifferenceWeights LatticeWeights(const grid_nodes::NodeLine& line, int j)
{
    return grid_nodes::ThreePoint(line.X(j) - line.X(j - 1), line.X(j + 1) - line.X(j));
}

// The weights of node j from cache (six a node, as WeightsTable writes them) when it
// holds the R rows' nodes, else worked out.
grid_nodes::DifferenceWeights CachedWeights(const std::vector<double>& cache, const grid_nodes::NodeLine& line,
                                            int j, int R)
{
    if (cache.size() != static_cast<size_t>(R) * 6)
        return LatticeWeights(line, j);
    const double* w = cache.data() + static_cast<size_t>(j) * 6;
    return {w[0], w[1], w[2], w[3], w[4], w[5]};
}

std::vector<double> WeightsTable(const grid_nodes::NodeLine& line, int Ns)
{
    std::vector<double> out;
    if (line.Uniform() || Ns < 2)
        return out;
    out.assign(static_cast<size_t>(Ns + 1) * 6, 0.0);
    for (int j = 1; j < Ns; ++j) {
        const grid_nodes::DifferenceWeights w = LatticeWeights(line, j);
        double* o = out.data() + static_cast<size_t>(j) * 6;
        o[0] = w.dm;
        o[1] = w.d0;
        o[2] = w.dp;
        o[3] = w.gm;
        o[4] = w.g0;
        o[5] = w.gp;
    }
    return out;
}

// The difference rules of the Greeks at one node of a value grid of R x C nodes whose
// element (row, col) p gives: delta by central differences inside and one-sided ones on
// the first and last price nodes (over uneven steps where the nodes are), gamma of the
// nearest interior node, theta forward in time (backward on the last column).
template <class Cell>
struct SpotRules
{
    const Cell& p;
    const grid_nodes::NodeLine& line;
    const std::vector<double>& weights;
    int R, C;
    double dS, dt;

    double Delta(int row, int col) const
    {
        if (row == 0)
            return (p(1, col) - p(0, col)) / ((line.X(1) - line.X(0)) * dS);
        if (row == R - 1)
            return (p(row, col) - p(row - 1, col)) / ((line.X(row) - line.X(row - 1)) * dS);
        if (!line.Uniform()) {
            const grid_nodes::DifferenceWeights w = CachedWeights(weights, line, row, R);
            return (w.dm * p(row - 1, col) + w.d0 * p(row, col) + w.dp * p(row + 1, col)) / dS;
        }
        return (p(row + 1, col) - p(row - 1, col)) * 0.5 / dS;
    }
    double Gamma(int row, int col) const
    {
        if (R < 3)
            return kNaN;
        row = row == 0 ? 1 : (row == R - 1 ? R - 2 : row);
        const double below = p(row - 1, col);
        const double above = p(row + 1, col);
        if (!line.Uniform()) {
            const grid_nodes::DifferenceWeights w = CachedWeights(weights, line, row, R);
            return (w.gm * below + w.g0 * p(row, col) + w.gp * above) / (dS * dS);
        }
        return (below + above - 2 * p(row, col)) / (dS * dS);
    }
    double Theta(int row, int col) const
    {
        if (col == C - 1)
            col = C - 2;
        return (p(row, col + 1) - p(row, col)) / dt;
    }
};

// Delta, gamma and theta grids of a value grid by the rules above, row by row, so each
// loop runs over contiguous memory.
void DifferenceRules(const NEWMAT::Matrix& P, const grid_nodes::NodeLine& line, const std::vector<double>& weights,
                     double dS, double dt, NEWMAT::Matrix& D, NEWMAT::Matrix& G, NEWMAT::Matrix& Th)
{
    const int R = P.Nrows();
    const int C = P.Ncols();
    if (R < 2 || C < 2 || !line.Fits(R))
        return;
    SizeLike(D, R, C);
    SizeLike(G, R, C);
    SizeLike(Th, R, C);
    const double* p = P.Store();
    const auto cell = [p, C](int row, int col) { return p[static_cast<size_t>(row) * C + col]; };
    const SpotRules<decltype(cell)> rules{cell, line, weights, R, C, dS, dt};
    double* d = D.Store();
    double* g = G.Store();
    double* th = Th.Store();
    for (int j = 0; j < R; ++j) {
        const size_t at = static_cast<size_t>(j) * C;
        for (int i = 0; i < C; ++i) {
            d[at + i] = rules.Delta(j, i);
            g[at + i] = rules.Gamma(j, i);
            th[at + i] = rules.Theta(j, i);
        }
    }
}

// (bumped - base) * factor over the nodes of base; NaN when the bumped run is missing.
void BumpDifference(const NEWMAT::Matrix& base, const NEWMAT::Matrix& bumped, double factor,
                    NEWMAT::Matrix& out)
{
    const int R = base.Nrows();
    const int C = base.Ncols();
    SizeLike(out, R, C);
    if (R == 0 || C == 0)
        return;
    if (bumped.Nrows() != R || bumped.Ncols() != C) {
        out = kNaN;
        return;
    }
    const double* b = base.Store();
    const double* u = bumped.Store();
    double* o = out.Store();
    const size_t n = static_cast<size_t>(R) * C;
    for (size_t k = 0; k < n; ++k)
        o[k] = (u[k] - b[k]) * factor;
}

// Where a setup of the original pointed at one of the original's grids or steps, the
// copy's points at its own.
void RebindOutputs(PDE_Setup& s, const Calculator_PDE& from, Calculator_PDE& to)
{
    const NEWMAT::Matrix* fromGrids[] = {
        &from.Price, &from.Delta, &from.Gamma, &from.Theta, &from.Vega, &from.Rho,
        &from.Price_KI, &from.Delta_KI, &from.Gamma_KI, &from.Theta_KI, &from.Vega_KI,
        &from.Rho_KI, &from.PriceVolUp, &from.PriceKIVolUp, &from.PriceRateUp,
        &from.PriceKIRateUp};
    NEWMAT::Matrix* toGrids[] = {
        &to.Price, &to.Delta, &to.Gamma, &to.Theta, &to.Vega, &to.Rho,
        &to.Price_KI, &to.Delta_KI, &to.Gamma_KI, &to.Theta_KI, &to.Vega_KI,
        &to.Rho_KI, &to.PriceVolUp, &to.PriceKIVolUp, &to.PriceRateUp,
        &to.PriceKIRateUp};
    for (size_t k = 0; k < sizeof(toGrids) / sizeof(toGrids[0]); ++k) {
        if (s.priceOut == fromGrids[k])
            s.priceOut = toGrids[k];
        if (s.knockedInOut == fromGrids[k])
            s.knockedInOut = toGrids[k];
    }
    if (s.dSOut == &from.dS)
        s.dSOut = &to.dS;
    if (s.dtOut == &from.dt)
        s.dtOut = &to.dt;
}

} // namespace

Calculator_PDE::Calculator_PDE(bool keeps)
    : keepsKnockedIn(keeps), dS(kNaN), dt(kNaN), pool(SharedGridStorage())
{
}

Calculator_PDE::Calculator_PDE(const Calculator_PDE& o)
    : Price(o.Price), Delta(o.Delta), Gamma(o.Gamma), Theta(o.Theta), Vega(o.Vega), Rho(o.Rho),
      Price_KI(o.Price_KI), Delta_KI(o.Delta_KI), Gamma_KI(o.Gamma_KI), Theta_KI(o.Theta_KI),
      Vega_KI(o.Vega_KI), Rho_KI(o.Rho_KI), PriceVolUp(o.PriceVolUp),
      PriceKIVolUp(o.PriceKIVolUp), PriceRateUp(o.PriceRateUp), PriceKIRateUp(o.PriceKIRateUp),
      setup(o.setup), setupRateUp(o.setupRateUp), setupVolUp(o.setupVolUp),
      keepsKnockedIn(o.keepsKnockedIn), dS(o.dS), dt(o.dt), rateBump(o.rateBump),
      volBump(o.volBump), rhoFactor(o.rhoFactor), vegaFactor(o.vegaFactor), pool(o.pool),
      nodeLookup(o.nodeLookup), nodeWeights(o.nodeWeights), readGridsOnly(o.readGridsOnly), spotGreeksDerived(o.spotGreeksDerived),
      spotGreeksPending(o.spotGreeksPending), bumpGreeksPending(o.bumpGreeksPending)
{
    // A copy reads as the original does, the kept rows of its read life included.
    readLife = o.readLife;
    for (int lane = 0; lane < kLeadLanes; ++lane)
        lead[lane] = o.lead[lane];
    RebindOutputs(setup, o, *this);
    RebindOutputs(setupRateUp, o, *this);
    RebindOutputs(setupVolUp, o, *this);
    PDE_Setup* setups[] = {&setup, &setupVolUp, &setupRateUp};
    for (int run = 0; run < 3; ++run)
        for (int lane = 0; lane < kContinuationLanes; ++lane) {
            continuation[run][lane] = o.continuation[run][lane];
            for (PDE_Setup* s : setups) {
                if (s->continuationOut == &o.continuation[run][lane])
                    s->continuationOut = &continuation[run][lane];
                if (s->continuationKnockedInOut == &o.continuation[run][lane])
                    s->continuationKnockedInOut = &continuation[run][lane];
                if (s->continuationUnknockedOut == &o.continuation[run][lane])
                    s->continuationUnknockedOut = &continuation[run][lane];
            }
        }
}

Calculator_PDE::~Calculator_PDE()
{
    if (!pool)
        return;
    NEWMAT::Matrix* grids[] = {&Price, &Delta, &Gamma, &Theta, &Vega, &Rho,
                               &Price_KI, &Delta_KI, &Gamma_KI, &Theta_KI, &Vega_KI, &Rho_KI,
                               &PriceVolUp, &PriceKIVolUp, &PriceRateUp, &PriceKIRateUp};
    for (NEWMAT::Matrix* g : grids)
        pool->Recycle(*g);
}

void Calculator_PDE::UseBookStorage(std::shared_ptr<GridPool> storage)
{
    DropLeadRows();
    pool = std::move(storage);
    readGridsOnly = true;
}

size_t Calculator_PDE::GridBytes() const
{
    const NEWMAT::Matrix* grids[] = {&Price, &Delta, &Gamma, &Theta, &Vega, &Rho,
                                     &Price_KI, &Delta_KI, &Gamma_KI, &Theta_KI, &Vega_KI, &Rho_KI,
                                     &PriceVolUp, &PriceKIVolUp, &PriceRateUp, &PriceKIRateUp};
    size_t bytes = 0;
    for (const NEWMAT::Matrix* g : grids)
        bytes += static_cast<size_t>(g->Storage()) * sizeof(double);
    return bytes;
}

void Calculator_PDE::RecycleGrid(NEWMAT::Matrix& grid)
{
    if (pool)
        pool->Recycle(grid);
    else
        grid.CleanUp();
}

std::string Calculator_PDE::ParamString()
{
    return "-";
}

void Calculator_PDE::SetGridSize(int Ns, int Nt)
{
    setup.Ns = Ns;
    setup.Nt = Nt;
    setup.nodeSteps.clear();
}

grid_nodes::NodeLine Calculator_PDE::Line() const
{
    return grid_nodes::NodeLine(setup.nodeSteps, setup.Ns, &nodeLookup);
}

void Calculator_PDE::PrepareSetups()
{
    DropLeadRows();
    nodeLookup = grid_nodes::NodeLine::Lookup(setup.nodeSteps);
    nodeWeights = WeightsTable(Line(), setup.Ns);
    setupVolUp.CopyMarketAndGrid(setup);
    setupVolUp.volatility += volBump;
    setupRateUp.CopyMarketAndGrid(setup);
    setupRateUp.rate += rateBump;

    setup.priceOut = &Price;
    setup.knockedInOut = &Price_KI;
    setup.dSOut = &dS;
    setup.dtOut = &dt;
    setupVolUp.priceOut = &PriceVolUp;
    setupVolUp.knockedInOut = &PriceKIVolUp;
    setupVolUp.dSOut = nullptr;
    setupVolUp.dtOut = nullptr;
    setupRateUp.priceOut = &PriceRateUp;
    setupRateUp.knockedInOut = &PriceKIRateUp;
    setupRateUp.dSOut = nullptr;
    setupRateUp.dtOut = nullptr;
    // Every calculator keeps the lead columns' values before their knock-out for the
    // reads, on book storage or with all its grids alike.
    for (int run = 0; run < 3; ++run)
        KeepContinuation(run);
}

bool Calculator_PDE::IsRejected(double value)
{
    return std::isnan(value);
}

void Calculator_PDE::SizeGreekGrids()
{
    DropLeadRows();
    const int rows = setup.Ns + 1;
    const int cols = setup.Nt + 1;
    if (readGridsOnly) {
        // create_Greeks follows and writes every node of these; delta, gamma and theta
        // are worked out at each read.
        NEWMAT::Matrix* kept[] = {&Vega, &Rho, &Vega_KI, &Rho_KI};
        for (NEWMAT::Matrix* g : kept) {
            if (keepsKnockedIn || (g != &Vega_KI && g != &Rho_KI))
                SizeGrid(*g, rows, cols, pool.get());
            else
                RecycleGrid(*g);
        }
        NEWMAT::Matrix* derived[] = {&Delta, &Gamma, &Theta, &Delta_KI, &Gamma_KI, &Theta_KI};
        for (NEWMAT::Matrix* g : derived)
            RecycleGrid(*g);
        spotGreeksDerived = false;
        spotGreeksPending = true;
        bumpGreeksPending = true;
        return;
    }
    // create_Greeks writes every node of these; until it (or CalcSpotGreeks) has run
    // the reads give NaN. The knocked-in twins of a calculator without knocked-in
    // grids are never written and hold NaN.
    NEWMAT::Matrix* grids[] = {&Delta, &Gamma, &Theta, &Vega, &Rho,
                               &Delta_KI, &Gamma_KI, &Theta_KI, &Vega_KI, &Rho_KI};
    for (NEWMAT::Matrix* g : grids) {
        const double* before = g->Store();
        SizeGrid(*g, rows, cols, pool.get());
        const bool twin = g == &Delta_KI || g == &Gamma_KI || g == &Theta_KI || g == &Vega_KI || g == &Rho_KI;
        if (twin && !keepsKnockedIn && g->Store() != before)
            *g = kNaN;
    }
    spotGreeksPending = true;
    bumpGreeksPending = true;
}

int Calculator_PDE::create_Greeks(bool writeFile)
{
    GridPool::Scope scope(pool.get());
    if (readGridsOnly) {
        BumpDifference(Price, PriceVolUp, vegaFactor, Vega);
        BumpDifference(Price, PriceRateUp, rhoFactor, Rho);
        if (keepsKnockedIn) {
            BumpDifference(Price_KI, PriceKIVolUp, vegaFactor, Vega_KI);
            BumpDifference(Price_KI, PriceKIRateUp, rhoFactor, Rho_KI);
        }
        // The bumped runs only feed vega and rho.
        NEWMAT::Matrix* scratch[] = {&PriceVolUp, &PriceKIVolUp, &PriceRateUp, &PriceKIRateUp,
                                     &Delta, &Gamma, &Theta, &Delta_KI, &Gamma_KI, &Theta_KI};
        for (NEWMAT::Matrix* g : scratch)
            RecycleGrid(*g);
        spotGreeksDerived = true;
        spotGreeksPending = false;
        bumpGreeksPending = false;
        KeepLeadRows();
        return writeFile ? ExportPriceGrids("PDE_Greeks.csv") : 0;
    }
    spotGreeksDerived = false;
    spotGreeksPending = false;
    bumpGreeksPending = false;
    DifferenceRules(Price, Line(), nodeWeights, dS, dt, Delta, Gamma, Theta);
    BumpDifference(Price, PriceVolUp, vegaFactor, Vega);
    BumpDifference(Price, PriceRateUp, rhoFactor, Rho);
    DifferenceRules(Price_KI, Line(), nodeWeights, dS, dt, Delta_KI, Gamma_KI, Theta_KI);
    if (keepsKnockedIn) {
        BumpDifference(Price_KI, PriceKIVolUp, vegaFactor, Vega_KI);
        BumpDifference(Price_KI, PriceKIRateUp, rhoFactor, Rho_KI);
    }
    KeepLeadRows();
    if (!writeFile)
        return 0;
    return ExportPriceGrids("PDE_Greeks.csv");
}

void Calculator_PDE::CalcSpotGreeks()
{
    // The value grids are as the last run left them (it dropped the lead rows if it
    // wrote them); the rows kept from its values stand until new ones are kept below.
    const int rows = setup.Ns + 1;
    const int cols = setup.Nt + 1;
    spotGreeksDerived = false;
    spotGreeksPending = false;
    NEWMAT::Matrix* grids[] = {&Delta, &Gamma, &Theta, &Delta_KI, &Gamma_KI, &Theta_KI};
    try {
        for (NEWMAT::Matrix* g : grids) {
            SizeGrid(*g, rows, cols, pool.get());
            *g = kNaN;
        }
    } catch (const GridStorageFull&) {
        // No room for the grids: the reads give no figure ("-") rather than stale ones.
        for (NEWMAT::Matrix* g : grids)
            RecycleGrid(*g);
        spotGreeksPending = true;
        return;
    }
    DifferenceRules(Price, Line(), nodeWeights, dS, dt, Delta, Gamma, Theta);
    DifferenceRules(Price_KI, Line(), nodeWeights, dS, dt, Delta_KI, Gamma_KI, Theta_KI);
    // A priced-only run just kept its values before the read life's close.
    bool kept = false;
    for (const std::vector<double>& lane : continuation[0])
        kept = kept || !lane.empty();
    if (kept)
        KeepLeadRows();
}

namespace {

// Where the read rule reads a grid of R x C nodes: the time column k of the remaining
// life and the two price nodes lo <= hi (at xlo, xhi) around the spot x, joined by a
// line; ok false when the read gives no figure.
struct ReadPoint
{
    bool ok = false;
    int k = 0, lo = 0, hi = 0;
    double x = 0, xlo = 0, xhi = 0;
};

ReadPoint Locate(int R, int C, const grid_nodes::NodeLine& line, double dS, double dt, double T, int Nt,
                 double spot, double tau)
{
    ReadPoint at;
    // A spot on a node but for rounding reads that node (and Smax stays on the grid).
    // A grid of other rows than the setup's nodes (solved before the grid was set anew)
    // gives no figure.
    if (R < 1 || !line.Fits(R))
        return at;
    at.x = grid_nodes::Quotient(spot, dS);
    if (std::isnan(at.x) || at.x < 0 || at.x > line.X(R - 1))
        return at;
    if (!(tau < 0)) {
        const double steps = std::round((T - tau) / dt);
        if (std::isnan(steps))
            return at;
        at.k = steps < 0 ? 0 : (steps > Nt ? Nt : static_cast<int>(steps));
    }
    if (at.k + 1 > C)
        return at;
    line.Bracket(at.x, at.lo, at.hi, at.xlo, at.xhi);
    at.ok = true;
    return at;
}

template <class Value>
double ReadByRule(int R, int C, const grid_nodes::NodeLine& line, double dS, double dt, double T, int Nt,
                  double spot, double tau, Value&& value)
{
    const ReadPoint at = Locate(R, C, line, dS, dt, T, Nt, spot, tau);
    return at.ok ? LinearInterpolate(at.x, at.xlo, value(at.lo, at.k), at.xhi, value(at.hi, at.k)) : kNaN;
}

} // namespace

double Calculator_PDE::ReadGrid(const NEWMAT::Matrix& grid, double spot, double tau) const
{
    const double* p = grid.Store();
    const size_t C = static_cast<size_t>(grid.Ncols());
    return ReadByRule(grid.Nrows(), grid.Ncols(), Line(), dS, dt, setup.T, setup.Nt, spot, tau,
                      [&](int row, int col) { return p[static_cast<size_t>(row) * C + col]; });
}

double Calculator_PDE::ReadSpotGreek(SpotGreek greek, const NEWMAT::Matrix& stored,
                                     const NEWMAT::Matrix& price, double spot, double tau) const
{
    if (spotGreeksPending)
        return kNaN;
    if (!spotGreeksDerived || stored.Storage() != 0)
        return ReadGrid(stored, spot, tau);
    const int R = price.Nrows();
    const int C = price.Ncols();
    if (R < 2 || C < 2)
        return ReadGrid(stored, spot, tau);
    const double* p = price.Store();
    const auto cell = [p, C](int row, int col) { return p[static_cast<size_t>(row) * C + col]; };
    const grid_nodes::NodeLine line = Line();
    const SpotRules<decltype(cell)> rules{cell, line, nodeWeights, R, C, dS, dt};
    return ReadByRule(R, C, line, dS, dt, setup.T, setup.Nt, spot, tau, [&](int row, int col) {
        switch (greek) {
        case SpotGreek::Delta:
            return rules.Delta(row, col);
        case SpotGreek::Gamma:
            return rules.Gamma(row, col);
        case SpotGreek::Theta:
        default:
            return rules.Theta(row, col);
        }
    });
}

int Calculator_PDE::ReadColumn(double timeStep) const
{
    // The column the read rule takes for the read life.
    int first = 0;
    if (readLife >= 0) {
        const double steps = std::round((setup.T - readLife) / timeStep);
        if (steps > 0)
            first = steps > setup.Nt ? setup.Nt : static_cast<int>(steps);
    }
    return first;
}

void Calculator_PDE::KeepContinuation(int run)
{
    PDE_Setup* setups[] = {&setup, &setupVolUp, &setupRateUp};
    PDE_Setup& s = *setups[run];
    const int from = setup.Nt > 0 ? ReadColumn(setup.T / setup.Nt) + 1 : 0;
    s.continuationFrom = from;
    s.continuationOut = from > 0 ? &continuation[run][0] : nullptr;
    s.continuationKnockedInOut = from > 0 ? &continuation[run][1] : nullptr;
    s.continuationUnknockedOut = from > 0 ? &continuation[run][2] : nullptr;
    for (std::vector<double>& kept : continuation[run])
        kept.clear();
}

void Calculator_PDE::KeepLeadRows()
{
    const int first = ReadColumn(dt);
    const NEWMAT::Matrix* lanes[2][3] = {{&Price, &Vega, &Rho}, {&Price_KI, &Vega_KI, &Rho_KI}};
    // Per lead lane, its grids and the kept values laid over them in turn: the live lane
    // past a close that did not knock in is the live lane with its values before the
    // knock-in as well.
    const int gridOf[kLeadLanes] = {0, 1, 0};
    const std::vector<int> sourcesOf[kLeadLanes] = {{0}, {1}, {0, 2}};
    for (int lane = 0; lane < kLeadLanes; ++lane) {
        LeadRows& l = lead[lane];
        l = LeadRows();
        const NEWMAT::Matrix* const* grids = lanes[gridOf[lane]];
        const int R = grids[0]->Nrows();
        const int C = grids[0]->Ncols();
        // A day's theta reads the column after it.
        const int days = std::min(kLeadDays, C - 1 - first);
        if (R < 3 || days <= 0)
            continue;
        // Vega and rho where their grids are there (not after a priced-only run).
        bool bumpGrids = true;
        for (int g = 1; g < 3; ++g)
            bumpGrids = bumpGrids && grids[g]->Nrows() == R && grids[g]->Ncols() == C;
        const double* price = grids[0]->Store();
        const double* vega = bumpGrids ? grids[1]->Store() : nullptr;
        const double* rho = bumpGrids ? grids[2]->Store() : nullptr;
        // The values before the observation of the base run, and of the bumped runs where
        // they ran too.
        const size_t keptSize = static_cast<size_t>(PDE_Setup::kContinuationColumns) * R;
        std::vector<int> sources;
        std::vector<char> bumpedKept;
        for (int source : sourcesOf[lane]) {
            if (setup.continuationFrom != first + 1 || continuation[0][source].size() != keptSize)
                continue;
            sources.push_back(source);
            bumpedKept.push_back(continuation[1][source].size() == keptSize
                                 && continuation[2][source].size() == keptSize);
        }
        // Without values before a knock-in the live lane serves.
        if (lane == 2 && (sources.empty() || sources.back() != 2))
            continue;
        l.rows = R;
        l.cols = C;
        l.firstDay = first;
        l.days = days;
        l.values.resize(static_cast<size_t>(days) * R * kLeadWidth);
        l.passed.assign(static_cast<size_t>(days), 0);
        double* out = l.values.data();
        for (int k = first; k < first + days; ++k)
            for (int row = 0; row < R; ++row, out += kLeadWidth) {
                const size_t at = static_cast<size_t>(row) * C + k;
                out[0] = price[at];
                out[1] = price[at + 1];
                out[2] = vega ? vega[at] : kNaN;
                out[3] = rho ? rho[at] : kNaN;
                const size_t c = static_cast<size_t>(k - first) * R + row;
                for (size_t n = 0; n < sources.size(); ++n) {
                    const int source = sources[n];
                    const double base = continuation[0][source][c];
                    if (std::isnan(base))
                        continue;
                    if (bumpedKept[n]) {
                        const double volUp = continuation[1][source][c];
                        const double rateUp = continuation[2][source][c];
                        if (std::isnan(volUp) || std::isnan(rateUp))
                            continue;
                        out[2] = (volUp - base) * vegaFactor;
                        out[3] = (rateUp - base) * rhoFactor;
                    }
                    out[0] = base;
                    if (source != 2)
                        l.passed[static_cast<size_t>(k - first)] = 1;
                }
            }
    }
    for (auto& run : continuation)
        for (std::vector<double>& kept : run)
            std::vector<double>().swap(kept);
}

bool Calculator_PDE::ReadLeadRows(PricingResult& out, double spot, double tau, bool ki, int figures) const
{
    // A trade not knocked in has passed the close of the column read without a knock-in,
    // whatever the spot now: during the session the next close is today's, still to come.
    const LeadRows& l = lead[ki ? 1 : (lead[2].rows > 0 ? 2 : 0)];
    if (l.rows == 0)
        return false;
    const grid_nodes::NodeLine line = Line();
    const ReadPoint at = Locate(l.rows, l.cols, line, dS, dt, setup.T, setup.Nt, spot, tau);
    const int d = at.k - l.firstDay;
    if (!at.ok || d < 0 || d >= l.days)
        return false;
    const double* day = l.values.data() + static_cast<size_t>(d) * l.rows * kLeadWidth;
    // Column k + 1 of the value grid sits beside column k.
    const auto cell = [day, k = at.k](int row, int col) { return day[row * kLeadWidth + (col - k)]; };
    const SpotRules<decltype(cell)> rules{cell, line, nodeWeights, l.rows, l.cols, dS, dt};
    const auto read = [&](auto&& value) {
        return LinearInterpolate(at.x, at.xlo, value(at.lo), at.xhi, value(at.hi));
    };
    if (figures & kPriceFigure)
        out.price = read([&](int row) { return cell(row, at.k); });
    if (figures & kDeltaFigure)
        out.delta = read([&](int row) { return rules.Delta(row, at.k); });
    if (figures & kGammaFigure)
        out.gamma = read([&](int row) { return rules.Gamma(row, at.k); });
    if (figures & kVegaFigure)
        out.vega = read([&](int row) { return day[row * kLeadWidth + 2]; });
    if (figures & kThetaFigure)
        out.theta = read([&](int row) { return rules.Theta(row, at.k); });
    if (figures & kRhoFigure)
        out.rho = read([&](int row) { return day[row * kLeadWidth + 3]; });
    return true;
}

bool Calculator_PDE::ReadsPastObservation(double tau, bool ki) const
{
    const LeadRows& l = lead[ki ? 1 : 0];
    if (l.rows == 0 || std::isnan(tau) || !(dt > 0))
        return false;
    // The column the read rule takes (a negative life reads the start).
    const double steps = tau < 0 ? 0 : std::round((setup.T - tau) / dt);
    const int k = steps < 0 ? 0 : (steps > setup.Nt ? setup.Nt : static_cast<int>(steps));
    const int d = k - l.firstDay;
    return d >= 0 && d < l.days && l.passed[static_cast<size_t>(d)];
}

bool Calculator_PDE::ReadLeadFigure(int figure, double PricingResult::*field, double spot, double tau, bool ki,
                                    double& value) const
{
    PricingResult r;
    if (!ReadLeadRows(r, spot, tau, ki, figure))
        return false;
    value = r.*field;
    return true;
}

double Calculator_PDE::GetPrice(double spot, double tau, bool ki) const
{
    double lead = kNaN;
    if (ReadLeadFigure(kPriceFigure, &PricingResult::price, spot, tau, ki, lead))
        return lead;
    return ReadGrid(ki ? Price_KI : Price, spot, tau);
}

double Calculator_PDE::GetDelta(double spot, double tau, bool ki) const
{
    if (spotGreeksPending)
        return kNaN;
    double lead = kNaN;
    if (ReadLeadFigure(kDeltaFigure, &PricingResult::delta, spot, tau, ki, lead))
        return lead;
    return ReadSpotGreek(SpotGreek::Delta, ki ? Delta_KI : Delta, ki ? Price_KI : Price, spot, tau);
}

double Calculator_PDE::GetGamma(double spot, double tau, bool ki) const
{
    if (spotGreeksPending)
        return kNaN;
    double lead = kNaN;
    if (ReadLeadFigure(kGammaFigure, &PricingResult::gamma, spot, tau, ki, lead))
        return lead;
    return ReadSpotGreek(SpotGreek::Gamma, ki ? Gamma_KI : Gamma, ki ? Price_KI : Price, spot, tau);
}

double Calculator_PDE::GetVega(double spot, double tau, bool ki) const
{
    if (bumpGreeksPending)
        return kNaN;
    double lead = kNaN;
    if (ReadLeadFigure(kVegaFigure, &PricingResult::vega, spot, tau, ki, lead))
        return lead;
    return ReadGrid(ki ? Vega_KI : Vega, spot, tau);
}

double Calculator_PDE::GetTheta(double spot, double tau, bool ki) const
{
    if (spotGreeksPending)
        return kNaN;
    double lead = kNaN;
    if (ReadLeadFigure(kThetaFigure, &PricingResult::theta, spot, tau, ki, lead))
        return lead;
    return ReadSpotGreek(SpotGreek::Theta, ki ? Theta_KI : Theta, ki ? Price_KI : Price, spot, tau);
}

double Calculator_PDE::GetRho(double spot, double tau, bool ki) const
{
    if (bumpGreeksPending)
        return kNaN;
    double lead = kNaN;
    if (ReadLeadFigure(kRhoFigure, &PricingResult::rho, spot, tau, ki, lead))
        return lead;
    return ReadGrid(ki ? Rho_KI : Rho, spot, tau);
}

void Calculator_PDE::ReadResults(PricingResult& out, double spot, double tau, bool ki) const
{
    // The six figures of a tick at once where the kept rows hold them, as each Get gives it.
    if (ReadLeadRows(out, spot, tau, ki, kAllFigures)) {
        if (spotGreeksPending)
            out.delta = out.gamma = out.theta = kNaN;
        if (bumpGreeksPending)
            out.vega = out.rho = kNaN;
        return;
    }
    out.price = GetPrice(spot, tau, ki);
    out.delta = GetDelta(spot, tau, ki);
    out.gamma = GetGamma(spot, tau, ki);
    out.vega = GetVega(spot, tau, ki);
    out.theta = GetTheta(spot, tau, ki);
    out.rho = GetRho(spot, tau, ki);
}

int Calculator_PDE::ExportPriceGrids(const char* path) const
{
    int result = append_matrix(Price, path, "Price");
    if (keepsKnockedIn)
        result = append_matrix(Price_KI, path, "Price_KI");
    return result;
}

int append_matrix(const NEWMAT::Matrix& grid, const char* path, const char* name)
{
    FILE* file = path ? std::fopen(path, "a+") : nullptr;
    if (!file) {
        std::printf("Can't open file to write:%s\n", path ? path : "");
        return 0;
    }
    std::fprintf(file, "MATRIX:%s\n", name ? name : "");
    const int R = grid.Nrows();
    const int C = grid.Ncols();
    const double* p = grid.Store();
    for (int j = 0; j < R; ++j) {
        for (int i = 0; i < C; ++i) {
            const double v = p[static_cast<size_t>(j) * C + i];
            if (std::isnan(v))
                std::fputs("nan, ", file);
            else
                std::fprintf(file, "%.4f, ", v);
        }
        std::fputs("\n", file);
    }
    std::fclose(file);
    return 1;
}
