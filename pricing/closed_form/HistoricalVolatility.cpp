/*
 * Turns daily bars into a rolling series of annualised volatilities. One pass reduces each bar to
 * the log ratios its method needs and drops bars that fail the price test or have no calendar
 * index. A second pass slides a window over the survivors, so a window spans that many counting
 * bars, whatever dates lie between them. Results are appended to the caller's vectors, which are
 * not cleared.
 */
#include "pricing/closed_form/HistoricalVolatility.h"

#include <cmath>

namespace {

struct Terms
{
    // Not set by TermsOf; the caller fills it in before the entry is stored.
    int dayIndex;
    double x = 0, h = 0, c = 0, o = 0, u = 0, v = 0, d = 0, e = 0;
};

// Whether a bar counts for the method, and its per-bar terms.
bool TermsOf(int method, const HistVolBar& b, Terms& t)
{
    switch (method) {
    case 1:
        if (!(b.preClose > 0))
            return false;
        t.h = std::log(b.high / b.low);
        return true;
    case 2:
        if (!(b.preClose > 0 && b.low > 0))
            return false;
        t.h = std::log(b.high / b.low);
        t.c = std::log(b.close / b.open);
        return true;
    case 3:
    case 5:
        if (!(b.close > 0 && b.open > 0))
            return false;
        t.u = std::log(b.high / b.close);
        t.v = std::log(b.high / b.open);
        t.d = std::log(b.low / b.close);
        t.e = std::log(b.low / b.open);
        if (method == 5) {
            t.o = std::log(b.open / b.preClose);
            t.c = std::log(b.close / b.open);
        }
        return true;
    case 4:
        if (!(b.close > 0 && b.open > 0))
            return false;
        t.o = std::log(b.open / b.preClose);
        t.h = std::log(b.high / b.low);
        t.c = std::log(b.close / b.open);
        return true;
    default:
        // The negated comparison also rejects a NaN previous close.
        if (!(b.preClose > 0))
            return false;
        t.x = std::log(b.close / b.preClose);
        return true;
    }
}

// The member pointer lets one routine serve x, o and c. It divides by w - 1, so a window of 1
// gives 0/0 and methods 0 and 5 return NaN.
double SampleVariance(const std::vector<Terms>& bars, int from, int w, double Terms::*field)
{
    double mean = 0;
    for (int i = from; i < from + w; ++i)
        mean += bars[i].*field;
    mean /= w;
    double sum = 0;
    for (int i = from; i < from + w; ++i) {
        const double dev = bars[i].*field - mean;
        sum += dev * dev;
    }
    return sum / (w - 1);
}

double Estimate(int method, const std::vector<Terms>& t, int from, int w)
{
    const double ln2 = std::log(2.0);
    double sum = 0;
    switch (method) {
    case 1:
        for (int i = from; i < from + w; ++i)
            sum += t[i].h * t[i].h;
        return std::sqrt(sum / (4 * w * ln2));
    case 2:
        // The factor 2 ln 2 - 1 is about 0.386, so a bar's term stays non-negative while open and
        // close lie between low and high.
        for (int i = from; i < from + w; ++i)
            sum += 0.5 * t[i].h * t[i].h - (2 * ln2 - 1) * t[i].c * t[i].c;
        return std::sqrt(sum / w);
    case 3:
        for (int i = from; i < from + w; ++i)
            sum += t[i].u * t[i].v + t[i].d * t[i].e;
        return std::sqrt(sum / w);
    case 4:
        for (int i = from; i < from + w; ++i)
            sum += t[i].o * t[i].o + 0.5 * t[i].h * t[i].h - (2 * ln2 - 1) * t[i].c * t[i].c;
        return std::sqrt(sum / w);
    case 5: {
        const double varO = SampleVariance(t, from, w, &Terms::o);
        const double varC = SampleVariance(t, from, w, &Terms::c);
        for (int i = from; i < from + w; ++i)
            sum += t[i].u * t[i].v + t[i].d * t[i].e;
        const double varRS = sum / w;
        // For w = 21 the ratio is 22/20 = 1.1 and k = 0.34 / 2.44, about 0.139, so varRS carries
        // most of the weight.
        const double k = 0.34 / (1.34 + double(w + 1) / double(w - 1));
        return std::sqrt(varO + k * varC + (1 - k) * varRS);
    }
    default:
        return std::sqrt(SampleVariance(t, from, w, &Terms::x));
    }
}

} // namespace

void calc_hist_vol_bars(int method, const std::vector<HistVolBar>& bars, int count, int window,
                        std::vector<double>& dayIndexes, std::vector<double>& vols,
                        const TradingDayIndex& dayIndex)
{
    if (count < window || window < 1)
        return;
    if (method < 0 || method > 5)
        method = 0;

    std::vector<Terms> counting;
    counting.reserve(bars.size());
    for (const HistVolBar& b : bars) {
        Terms t;
        if (!TermsOf(method, b, t))
            continue;
        // With an empty dayIndex function no bar counts and nothing is appended.
        t.dayIndex = dayIndex ? dayIndex(b.tradeDay) : -1;
        if (t.dayIndex < 0)
            continue;
        counting.push_back(t);
    }

    const int N = static_cast<int>(counting.size());
    const double annualise = std::sqrt(252.0);
    // Bar i dates the value but stays outside its own window. With window 20 and 22 counting bars,
    // i = 20 uses bars 0 to 19 and i = 21 uses bars 1 to 20, giving two values.
    for (int i = window; i < N; ++i) {
        vols.push_back(Estimate(method, counting, i - window, window) * annualise);
        dayIndexes.push_back(counting[i].dayIndex);
    }
}
