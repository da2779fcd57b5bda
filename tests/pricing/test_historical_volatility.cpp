#include "pricing/closed_form/HistoricalVolatility.h"
#include "tests/pricing/PricingTestUtil.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A daily quote with the field names the estimators read.
struct Quote
{
    int TradeDay;
    double PreClose, Open, High, Low, Close;
};

// Trading days 20240101 + i for i in the set.
TradingDayIndex Calendar(const std::map<int, int>& days)
{
    return [days](int d) {
        const auto it = days.find(d);
        return it == days.end() ? -1 : it->second;
    };
}

std::map<int, int> Days(int count)
{
    std::map<int, int> m;
    for (int i = 0; i < count; ++i)
        m[20240101 + i] = i;
    return m;
}

// Closes alternating by a factor e^a up and down.
std::vector<Quote> Alternating(int count, double a, double range)
{
    std::vector<Quote> q;
    double close = 100;
    for (int i = 0; i < count; ++i) {
        const double prev = close;
        close = prev * std::exp(i % 2 == 0 ? a : -a);
        q.push_back({20240101 + i, prev, prev, std::max(prev, close) * range, std::min(prev, close) / range, close});
    }
    return q;
}

std::vector<const Quote*> Pointers(const std::vector<Quote>& q)
{
    std::vector<const Quote*> p;
    for (const Quote& x : q)
        p.push_back(&x);
    return p;
}

TEST(HistoricalVolatility, CloseToCloseOfAlternatingReturns)
{
    // Log returns +a, -a, ...: over an even window the mean is 0 and the sample
    // variance w a^2 / (w - 1).
    const double a = 0.01;
    const int w = 10;
    const auto quotes = Alternating(25, a, 1.0);
    const auto bars = Pointers(quotes);
    std::vector<double> days, vols;
    calc_hist_vol(0, bars.data(), int(bars.size()), w, days, vols, Calendar(Days(40)));
    ASSERT_EQ(vols.size(), 25u - w);
    ASSERT_EQ(days.size(), vols.size());
    const double expected = std::sqrt(w * a * a / (w - 1)) * std::sqrt(252.0);
    EXPECT_CLOSE(vols[0], expected, 1e-12, "a=0.01 w=10 window starting at bar 0");
    EXPECT_EQ(days.front(), 10);
    EXPECT_EQ(days.back(), 24);
}

TEST(HistoricalVolatility, ParkinsonOfAConstantRange)
{
    // ln(High/Low) = c every day: sigma = c / (2 sqrt(ln 2)) (Parkinson 1980).
    std::vector<Quote> quotes;
    const double c = 0.02;
    for (int i = 0; i < 12; ++i)
        quotes.push_back({20240101 + i, 100, 100, 100 * std::exp(c / 2), 100 * std::exp(-c / 2), 100});
    const auto bars = Pointers(quotes);
    std::vector<double> days, vols;
    calc_hist_vol(1, bars.data(), 12, 5, days, vols, Calendar(Days(12)));
    ASSERT_EQ(vols.size(), 7u);
    EXPECT_CLOSE(vols[3], c / (2 * std::sqrt(std::log(2.0))) * std::sqrt(252.0), 1e-12, "c=0.02 w=5");
}

TEST(HistoricalVolatility, WindowEdges)
{
    const auto quotes = Alternating(6, 0.01, 1.01);
    const auto bars = Pointers(quotes);
    std::vector<double> days, vols;
    calc_hist_vol(0, bars.data(), 6, 6, days, vols, Calendar(Days(6)));
    EXPECT_TRUE(vols.empty()); // N = w
    calc_hist_vol(0, bars.data(), 6, 5, days, vols, Calendar(Days(6)));
    ASSERT_EQ(vols.size(), 1u); // N = w + 1, dated by the last bar
    EXPECT_EQ(days[0], 5);
    calc_hist_vol(0, bars.data(), 6, 7, days, vols, Calendar(Days(6)));
    EXPECT_EQ(vols.size(), 1u); // count < window appends nothing (and nothing is cleared)
    calc_hist_vol(0, bars.data(), 6, -3, days, vols, Calendar(Days(6)));
    EXPECT_EQ(vols.size(), 1u);
}

TEST(HistoricalVolatility, NonTradingDaysFailingBarsAndNullsAreLeftOut)
{
    auto quotes = Alternating(12, 0.01, 1.01);
    quotes[3].PreClose = 0;           // fails the close-to-close test
    quotes[7].PreClose = std::nan(""); // NaN fails too
    std::map<int, int> days = Days(12);
    days.erase(20240101 + 5);         // not a trading day
    auto bars = Pointers(quotes);
    bars.insert(bars.begin() + 2, nullptr);
    std::vector<double> dayIdx, vols;
    calc_hist_vol(0, bars.data(), int(bars.size()), 4, dayIdx, vols, Calendar(days));
    // 12 bars, 3 left out: 9 counting bars give 5 values.
    ASSERT_EQ(vols.size(), 5u);
    EXPECT_EQ(dayIdx[0], 6); // counting bars 0,1,2,4 form the first window; bar 6 dates it
}

TEST(HistoricalVolatility, ConstantPricesGiveZeroAndUnknownMethodIsCloseToClose)
{
    std::vector<Quote> flat;
    for (int i = 0; i < 8; ++i)
        flat.push_back({20240101 + i, 50, 50, 50, 50, 50});
    const auto bars = Pointers(flat);
    for (int method = 0; method <= 5; ++method) {
        std::vector<double> d, v;
        calc_hist_vol(method, bars.data(), 8, 4, d, v, Calendar(Days(8)));
        ASSERT_EQ(v.size(), 4u) << "method " << method;
        EXPECT_EQ(v[0], 0) << "method " << method;
    }

    const auto quotes = Alternating(15, 0.02, 1.01);
    const auto moving = Pointers(quotes);
    std::vector<double> d0, v0, d7, v7;
    calc_hist_vol(0, moving.data(), 15, 6, d0, v0, Calendar(Days(15)));
    calc_hist_vol(7, moving.data(), 15, 6, d7, v7, Calendar(Days(15)));
    EXPECT_EQ(v0, v7);
    EXPECT_EQ(d0, d7);
}

TEST(HistoricalVolatility, YangZhangCombinesItsThreeParts)
{
    // Open = previous close and Close = Open: the overnight and open-to-close
    // variances vanish, leaving (1 - k) times Rogers-Satchell.
    std::vector<Quote> quotes;
    for (int i = 0; i < 10; ++i)
        quotes.push_back({20240101 + i, 100, 100, 102, 99, 100});
    const auto bars = Pointers(quotes);
    std::vector<double> d3, rs, d5, yz;
    calc_hist_vol(3, bars.data(), 10, 5, d3, rs, Calendar(Days(10)));
    calc_hist_vol(5, bars.data(), 10, 5, d5, yz, Calendar(Days(10)));
    ASSERT_EQ(rs.size(), 5u);
    const double k = 0.34 / (1.34 + 6.0 / 4.0);
    EXPECT_CLOSE(yz[0], std::sqrt(1 - k) * rs[0], 1e-12, "w=5 high 102 low 99");

    std::vector<double> d1, w1;
    calc_hist_vol(0, bars.data(), 10, 1, d1, w1, Calendar(Days(10)));
    ASSERT_FALSE(w1.empty());
    EXPECT_FALSE(std::isfinite(w1[0])); // w = 1 divides by w - 1
}

} // namespace
