#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>

class HedgeManager_OTC;
struct TradeEval_OTC;

// What a hedge window shows of one line and its trades, read from the
// manager, for comparing a desk left running with one started afresh.
namespace linefigures {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TradeFigures
{
    int daysLeft = 0;
    int ttm = 0;  // the TTM column: the days valued
    double yearsLeft = kNaN;
    bool knockedIn = false;
    bool knockedOut = false;
    bool closeApplied = false;
    double value = kNaN;
    double delta = kNaN;
    double gamma = kNaN;
    double vega = kNaN;
    double theta = kNaN;
    double rho = kNaN;
};

struct LineFigures
{
    bool found = false;
    double value = kNaN;
    double delta = kNaN;
    double deltaQuantity = kNaN;
    double theta = kNaN;
    double marketValue = kNaN;
    double hedgePL = kNaN;
    double buy = kNaN;
    double sell = kNaN;
    int32_t traded = 0;
    int32_t initialPosition = 0;
    int32_t position = 0;
    double bookBuy = kNaN;
    double bookSell = kNaN;
    std::map<std::string, TradeFigures> trades;
};

TradeFigures FiguresOf(const TradeEval_OTC& record);
// The line of the book and underlying with its book's totals (found false
// when the manager holds no such line).
LineFigures Read(HedgeManager_OTC& manager, int32_t book, int64_t underlying);

// Equal figure for figure: both desks compute the same thing from the same
// rows (NaN only beside NaN), each figure named on failure.
void ExpectSameFigure(double running, double fresh, const char* what);
void ExpectSame(const TradeFigures& running, const TradeFigures& fresh);
void ExpectSame(const LineFigures& running, const LineFigures& fresh);

} // namespace linefigures
