#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>

using INSTRUMENT = int64_t;

// Settlement price and close of one instrument on the previous trading day.
struct PrevDayQuote
{
    INSTRUMENT Instrument = 0;
    int32_t Date = 0;  // the trading day the close is of (yyyymmdd)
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
    // The trading day Load read (0 before a load).
    int32_t Day() const { return day; }

private:
    int32_t day = 0;
    std::unordered_map<INSTRUMENT, std::unique_ptr<PrevDayQuote>> quotes;
};

// A close the previous trading day lacks is a gap in the data, not a fault of
// the desk: said once per instrument, as a warning in the system messages and
// the log, with the day missing and what the caller does instead (`fallback`,
// e.g. "对冲盈亏不计"). Later calls for the instrument say nothing.
void WarnMissingPreviousClose(INSTRUMENT instrument, const QString& fallback);
