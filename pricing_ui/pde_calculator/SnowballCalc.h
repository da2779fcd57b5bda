#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

class OptionStructure;

class Snowball_PDE;

// The snowball calculator's form as texts, and what the window does with it:
// checks, copying into the calculator, pricing, solving and the grid look-up.
// No widget here, so every road is tested without a window.
namespace pdecalc {

struct SnowballForm
{
    QString spot = QStringLiteral("100");
    QString ceiling = QStringLiteral("200");
    QString volatility = QStringLiteral("18");   // percent
    QString rate = QStringLiteral("1.5");        // percent
    QString dividend = QStringLiteral("0");      // percent
    QString days = QStringLiteral("243");        // open days after the start up to maturity
    QString knockOutCoupon = QStringLiteral("16");  // percent, one value or a "_" list
    QString dividendCoupon = QStringLiteral("16");  // percent
    QString knockOut = QStringLiteral("103");
    QString knockIn = QStringLiteral("80");
    QString floor = QStringLiteral("0");
    QString callStrike = QStringLiteral("0");
    QString participation = QStringLiteral("0");
    // "M": the grid's price steps up to the ceiling at its step about the
    // levels and the spot (PlaceGrid), coarser band by band away from them.
    // 1,200 up to twice the spot is the desk's step of S0 / 600. The window's
    // default is this one.
    QString priceSteps = QStringLiteral("1200");
    QString timeSteps = QStringLiteral("243");
    QString yearDays = QStringLiteral("243");
    int productForm = 0;  // 0 note, 1 option

    // The schedule editor's dates (yyyymmdd, 0 for none) and its shared date list.
    int32_t startDate = 0;
    int32_t endDate = 0;
    QString observationDates;

    // What the form's levels stand for once handed to 组合定价: the loaded
    // leg's underlying (empty: the catalogue's), and whether its levels were
    // percents of its initial price (the catalogue's 价格模式) or prices.
    QString underlying;
    bool percentLevels = true;
};

// The leg with its levels in the form's units, prices beside its 标的价格 (the
// leg's 期初价格): a 百分比 leg's 敲出/敲入障碍价, 保底价 and 看涨行权价 become
// that percent of its initial price. Any other leg, or one without a positive
// initial price, comes back as it is.
OptionStructure LegInFormUnits(const OptionStructure& leg);

// Locale-independent number of a text; 0 for a text that is no number.
double ReadNumber(const QString& text);
int ReadInt(const QString& text);

// Open days after start up to end, on the application calendar: a year of
// 248 open days counts 248, as every other window does (-1 without days).
int TradingDaysBetween(int32_t start, int32_t end);

bool CheckObservationSchedule(const SnowballForm& form, QString& message);
// The form's volatility, risk-free rate and dividend that cannot be priced
// with, one line each ("波动率(%)：缺失", "…：不是数字", "波动率(%)：须大于0");
// empty when all can. A solve for the volatility passes withVolatility false.
QStringList MarketInputFaults(const SnowballForm& form, bool withVolatility);
bool CheckPriceLevels(const SnowballForm& form, QString& message, bool spotOnly);

// Copies the form into the calculator (market, grid, terms, observation times).
void GatherInputs(const SnowballForm& form, Snowball_PDE& calc);
// The price grid of the gathered market and terms, as the desk's valuations solve
// on: up to the ceiling, fine about the knock-out and knock-in levels, the floor,
// the call strike and the spot, each on a node (odd digits too), coarse away from
// them. Its step there is ceiling / priceSteps (S0 / 600 without a positive
// priceSteps). A form that cannot be priced keeps priceSteps plain steps, which
// the solver refuses.
void PlaceGrid(const SnowballForm& form, Snowball_PDE& calc);
// Above this many lattice steps to the ceiling a form's grid is not built.
constexpr double kMaxLatticeSteps = 1e7;
// Setup with the gathered terms and the form's product form; marks it prepared.
void SetupCalculator(const SnowballForm& form, Snowball_PDE& calc);

// Target-variable combo index to the calculator's variable.
int SolveVariable(int comboIndex);

// What the window shows after a solve.
struct SolveReport
{
    int result = 0;
    double solved = 0;
    QString value;       // solved x 100, exact (result 0)
    QString boxTitle;    // empty: no box
    QString boxText;
    bool critical = false;
    QString status;
};
SolveReport ReportSolve(int result, double solved);

// Solved grids: the grid spacing is known.
bool GridsSolved(const Snowball_PDE& calc);

struct LookupValues
{
    double price = 0, delta = 0, gamma = 0, theta = 0, vega = 0, rho = 0;
};
// Reads the grids at spot and the years left (as the day's read counts them);
// theta per trading day of a year of yearDays, vega and rho per point.
LookupValues Lookup(const Snowball_PDE& calc, double spot, double years, double yearDays, bool knockedIn);
// Fixed notation; "-" for NaN.
QString FormatFixed(double value, int decimals);
// As FormatFixed, with more decimals where needed to show `significant` digits.
QString FormatAtLeast(double value, int decimals, int significant);

// The structure-number grid file; empty when the number would name a file
// outside the working directory.
QString GridFileName(const QString& structureNo);

// Solves, fills the Greeks, appends both grid files and logs the inputs. False
// (nothing written) when the solver refuses the inputs.
bool ComputeGreeks(Snowball_PDE& calc, const QString& structureNo);

} // namespace pdecalc

namespace pdecalc {

// Each "_" item of a percent text as a fraction at full precision (18.5 -> 0.185).
QString PercentToFraction(const QString& percent);
// The percent fields the hand-over carries whose items are no number ("6%"),
// one line each with the field named; empty when all can go.
QStringList HandOverFaults(const SnowballForm& form);

// The priced terms a pricing leg whose catalogue lists only `listed` would
// drop, one line each; a term at the value an absent one stands for (note
// form, no floor or call, the bonus at the knock-out coupon) drops nothing.
QStringList HandOverUnlisted(const SnowballForm& form, const std::set<QString>& listed);

// Name and value of each parameter the snowball takes to the pricing panel.
std::vector<std::pair<QString, QString>> HandOverParams(const SnowballForm& form, const QString& notional);

// The pricing panel takes the snowball as structure text through this hook,
// installed by the pricing panel's side (the calculator does not link it).
using PricingHandOver = std::function<void(const QString& structureText)>;
void SetPricingHandOver(PricingHandOver handOver);
// False when nobody took the text.
bool HandToPricing(const QString& structureText);

// The value handed back by the one-variable analysis as the form shows it:
// whole, as every field the form prices with.
QString AnalysisValueText(double value);

// What a level or coupon field shows after the schedule editor's save: the
// saved column, unless it holds no value at all (only "-" placeholders, or no
// row), in which case the field keeps what was typed.
QString FieldAfterScheduleSave(const QString& saved, const QString& typed);

} // namespace pdecalc
