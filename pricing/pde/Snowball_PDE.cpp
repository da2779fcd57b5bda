/*
 * Prices a snowball trade by passing its stored terms and one market-and-grid setup to an implicit
 * finite-difference solver, and searches for the term value that gives a wanted price. Setup or
 * CopyParams fills the terms first; Price, SolvePrice and Solve then read them, and the output
 * pointers in the setup decide which grids a run through Price fills. The search works on the same
 * object: it writes each trial value into the live terms and reprices, so one calculator must not
 * be shared between threads while it runs.
 */
#include "pricing/pde/Snowball_PDE.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/Logger.h"
#include "pricing/pde/ImplicitSolvers.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty vector gives NaN, because front() on it would be undefined behaviour.
double FirstOf(const std::vector<double>& v)
{
    return v.empty() ? kNaN : v.front();
}

} // namespace

Snowball_PDE::Snowball_PDE() : Calculator_PDE(true) {}

Snowball_PDE::~Snowball_PDE() = default;

void Snowball_PDE::Setup(const std::vector<double>& times, const std::vector<double>& ko,
                         const std::vector<double>& cpn, const std::vector<double>& ki,
                         double divCoupon, double floorLevel, double strike, double part,
                         double form, double knockedIn, const PDE_Setup& market)
{
    // A caller may pass this object's own vectors back in to change only some of the terms; each
    // is then left as it stands.
    if (&times != &observationTimes)
        observationTimes = times;
    if (&ko != &knockOutLevels)
        knockOutLevels = ko;
    if (&cpn != &coupons)
        coupons = cpn;
    if (&ki != &knockInLevels)
        knockInLevels = ki;
    dividendCoupon = divCoupon;
    floorPrice = floorLevel;
    callStrike = strike;
    participation = part;
    payoffForm = form;
    // Any value other than zero sets the flag. Price and Solve do not hand it to the solver.
    alreadyKnockedIn = knockedIn != 0;
    setup.CopyMarketAndGrid(market);
    // After this a run through Price returns a number but stores no grid, until SolvePrice or a
    // caller sets the output pointers again.
    setup.ClearOutputs();
    prepared = true;
}

void Snowball_PDE::CopyParams(const Snowball_PDE& other)
{
    // Without this return a self-copy would go on to reset this calculator's own continuation
    // request below.
    if (&other == this)
        return;
    observationTimes = other.observationTimes;
    knockOutLevels = other.knockOutLevels;
    coupons = other.coupons;
    knockInLevels = other.knockInLevels;
    dividendCoupon = other.dividendCoupon;
    floorPrice = other.floorPrice;
    callStrike = other.callStrike;
    participation = other.participation;
    // This takes the output pointers too. Those aimed at the other calculator's members are
    // redirected below; one aimed at outside storage stays shared by both.
    setup = other.setup;
    // Outputs into the other calculator's grids would outlive it: use this one's own.
    if (other.setup.priceOut == &other.Calculator_PDE::Price)
        setup.priceOut = &this->Calculator_PDE::Price;
    if (other.setup.knockedInOut == &other.Price_KI)
        setup.knockedInOut = &Price_KI;
    if (other.setup.dSOut == &other.dS)
        setup.dSOut = &dS;
    if (other.setup.dtOut == &other.dt)
        setup.dtOut = &dt;
    // The kept columns are the other's; this one keeps its own once its setups are prepared.
    setup.continuationFrom = 0;
    setup.continuationOut = nullptr;
    setup.continuationKnockedInOut = nullptr;
    prepared = other.prepared;
}

double Snowball_PDE::Price()
{
    // The target solve, the sweeps and the implied-volatility batch price in loops:
    // their grids come from the kept storage, as those of Solve do, and go back to it
    // when the run ends.
    GridPool::Scope scope(GridStorage());
    DropLeadRows();  // the value grids may be written
    try {
        return auto_call_finite_diff_implicit(observationTimes, knockOutLevels, coupons, knockInLevels,
                                              dividendCoupon, floorPrice, callStrike, participation,
                                              payoffForm, &setup);
    } catch (const GridStorageFull&) {
        return std::numeric_limits<double>::quiet_NaN();  // no price, as a rejected solve
    }
}

// The pointers stay in the base setup after the return, so later calls of Price write these grids
// as well.
double Snowball_PDE::SolvePrice()
{
    setup.priceOut = &this->Calculator_PDE::Price;  // the grid, not this->Price()
    setup.knockedInOut = &Price_KI;
    setup.dSOut = &dS;
    setup.dtOut = &dt;
    KeepContinuation(0);  // read by the one rule, as after Solve
    return Price();
}

bool Snowball_PDE::Solve()
{
    // The terms come from this object while market, grid and outputs come from s, so the base
    // class can run the same trade on setups it chooses.
    return SolveThree([this](PDE_Setup* s) {
        return auto_call_finite_diff_implicit(observationTimes, knockOutLevels, coupons,
                                              knockInLevels, dividendCoupon, floorPrice,
                                              callStrike, participation, payoffForm, s);
    });
}

// Times come first, each followed by a dash: 0.5 and 1 give "0.500000-1.000000-". Of the level and
// coupon vectors only the first entry is written, "nan" or similar if there is none.
std::string Snowball_PDE::ParamString()
{
    std::string text;
    char number[64];
    for (double t : observationTimes) {
        std::snprintf(number, sizeof number, "%f", t);
        text += number;
        text += "-";
    }
    char buffer[1024];
    // Every conversion is %f, so the step counts are cast to double; an int passed here would be
    // undefined behaviour.
    std::snprintf(buffer, sizeof buffer, "%f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f",
                  FirstOf(knockOutLevels), FirstOf(coupons), FirstOf(knockInLevels),
                  dividendCoupon, floorPrice, callStrike, participation,
                  payoffForm != 0 ? 1.0 : 0.0, setup.S0, setup.Smax, setup.volatility, setup.rate,
                  setup.dividend, setup.T, static_cast<double>(setup.Ns),
                  static_cast<double>(setup.Nt));
    text += buffer;
    return text;
}

const char* Snowball_PDE::VariableName(int index)
{
    switch (index) {
    case KnockOut: return "B_Out";
    case KnockIn: return "B_In";
    case Coupon: return "c";
    case Volatility: return "\xCF\x83";  // sigma
    case DividendCoupon: return "div";
    case CouponAndDividend: return "c_div";
    default: return "";
    }
}

// A vector term gets the one value in all the entries written, so a varying schedule becomes flat.
// An unknown index changes nothing.
void Snowball_PDE::SetVariable(int index, double value)
{
    switch (index) {
    case KnockOut:
        for (double& level : knockOutLevels)
            level = value;
        break;
    case KnockIn:
        // Entries beyond the number of knock-out levels keep their value.
        for (size_t k = 0; k < knockOutLevels.size() && k < knockInLevels.size(); ++k)
            knockInLevels[k] = value;
        break;
    case Coupon:
        for (double& c : coupons)
            c = value;
        break;
    case Volatility:
        setup.volatility = value;
        break;
    case DividendCoupon:
        dividendCoupon = value;
        break;
    case CouponAndDividend:
        dividendCoupon = value;
        for (double& c : coupons)
            c = value;
        break;
    default:
        break;
    }
}

// There is a single slot, so SolveForTarget overwrites a value the caller saved earlier.
void Snowball_PDE::SaveVariable(int index)
{
    switch (index) {
    case KnockOut: savedValue = FirstOf(knockOutLevels); break;
    case KnockIn: savedValue = FirstOf(knockInLevels); break;
    case Coupon: savedValue = FirstOf(coupons); break;
    case Volatility: savedValue = setup.volatility; break;
    case DividendCoupon:
    case CouponAndDividend: savedValue = dividendCoupon; break;
    default: break;
    }
}

void Snowball_PDE::RestoreVariable(int index)
{
    SetVariable(index, savedValue);
}

int Snowball_PDE::SolveForTarget(double target, int index, double* result, double low, double high)
{
    if (index < KnockOut || index > CouponAndDividend)
        return -3;
    SaveVariable(index);

    SetVariable(index, low);
    const double priceLow = Price();
    SetVariable(index, high);
    const double priceHigh = Price();
    // The two end prices tell which way the price moves with the term; equal ends count as
    // falling. With prices 95 at low and 102 at high, a target of 103 returns -4.
    const bool rising = priceHigh > priceLow;
    if ((rising && target > priceHigh) || (!rising && target < priceHigh)) {
        RestoreVariable(index);
        return -4;
    }

    double solved = kNaN;
    // From here *result is NaN unless the search succeeds; the -3 and -4 returns above leave it
    // untouched.
    if (result)
        *result = solved;
    double previous = -1;
    int code = -1;
    for (int iteration = 0; iteration < iterationLimit; ++iteration) {
        const double mid = (low + high) * 0.5;
        SetVariable(index, mid);
        const double price = Price();
        // The tolerance is in price units, not in units of the term: at 0.05, a price of 99.96
        // meets a target of 100.
        if (std::fabs(target - price) < tolerance) {
            Logger::Instance().Print(Logger::Info, "price:%.5f when %s=%.3f after %d calc\n", price,
                                     VariableName(index), mid, iteration);
            solved = mid;
            code = 0;
            break;
        }
        // Tested after the target, so a price that meets it counts as found even if it hardly
        // moved. Prices of 98.00 and then 98.03 against a target of 100 end the search with -2.
        if (std::fabs(previous - price) < tolerance) {
            Logger::Instance().Print(Logger::Critical, "Price NOT changed > EPSILON");
            code = -2;
            break;
        }
        if (rising) {
            if (target > price)
                low = mid;
            else
                high = mid;
        } else {
            // For a falling price the halves swap: 103 against a target of 100 means the term must
            // grow, so low moves up to mid.
            if (price <= target)
                high = mid;
            else
                low = mid;
        }
        previous = price;
    }
    if (code == 0 && result)
        *result = solved;
    RestoreVariable(index);
    return code;
}
