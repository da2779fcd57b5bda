#pragma once

#include <functional>
#include <vector>

// One daily bar as the estimators read it.
struct HistVolBar
{
    int tradeDay = 0; // yyyymmdd
    double preClose = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
};

// Index of a trading day in the application's trading calendar, -1 when the
// date is not a trading day (Calendar::DayIndex with exact matching).
using TradingDayIndex = std::function<int(int yyyymmdd)>;

// Rolling annualised historical volatility. Methods: 0 close-to-close,
// 1 Parkinson, 2 Garman-Klass, 3 Rogers-Satchell, 4 Garman-Klass&Yang-Zhang,
// 5 Yang-Zhang; any other value is 0. Appends one value per counting bar
// after the first `window` ones, dated by that bar's calendar index.
// `count` is the number of bars offered (null bars included).
void calc_hist_vol_bars(int method, const std::vector<HistVolBar>& bars, int count, int window,
                        std::vector<double>& dayIndexes, std::vector<double>& vols,
                        const TradingDayIndex& dayIndex);

// The same over an array of daily-quote pointers (fields TradeDay, PreClose,
// Open, High, Low, Close); null pointers are skipped.
template <class Bar>
void calc_hist_vol(int method, const Bar* const* bars, int count, int window,
                   std::vector<double>& dayIndexes, std::vector<double>& vols,
                   const TradingDayIndex& dayIndex)
{
    std::vector<HistVolBar> input;
    input.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        const Bar* b = bars[i];
        if (!b)
            continue;
        input.push_back({b->TradeDay, b->PreClose, b->Open, b->High, b->Low, b->Close});
    }
    calc_hist_vol_bars(method, input, count, window, dayIndexes, vols, dayIndex);
}
