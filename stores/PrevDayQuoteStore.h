#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

using INSTRUMENT = int64_t;

// Settlement price and close of one instrument on the previous trading day.
struct PrevDayQuote
{
    INSTRUMENT Instrument = 0;
    double Settle = 0;
    double Close = 0;
};

// The previous trading day's quotes of every instrument, loaded once after
// login on the GUI thread before any reader exists, read-only afterwards.
class PrevDayQuoteStore
{
public:
    PrevDayQuoteStore() = default;
    PrevDayQuoteStore(const PrevDayQuoteStore&) = delete;
    PrevDayQuoteStore& operator=(const PrevDayQuoteStore&) = delete;

    static PrevDayQuoteStore* Instance();
    static void SetInstance(PrevDayQuoteStore* store);

    // Reads daily_quote of the trading day before today; the first row of an
    // instrument stays. Enters the load in the data-load log (kind 11) and
    // answers the number of rows read.
    int32_t Load();
    const PrevDayQuote* Find(INSTRUMENT id) const;
    size_t Size() const { return quotes.size(); }

private:
    std::unordered_map<INSTRUMENT, std::unique_ptr<PrevDayQuote>> quotes;
};
