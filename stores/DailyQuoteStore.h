#pragma once

#include "stores/DailyQuote.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

using DailyQuoteRef = const DailyQuote*;

// Quotes of one instrument or one futures product, ascending by TradeDay.
// The series refers to records it does not own.
class DailyQuoteSeries
{
public:
    void Append(DailyQuoteRef quote) { records.push_back(quote); }
    int32_t Count() const { return static_cast<int32_t>(records.size()); }
    DailyQuoteRef At(int32_t index) const { return records[static_cast<size_t>(index)]; }

    // (at-or-before, at-or-after) index of a date, as the trading calendar
    // answers it: (i, i) on a record's day, (i, i + 1) between two, (-1, 0)
    // before the first, (n - 1, n) after the last; (-1, 0) without records.
    std::pair<int32_t, int32_t> Search(int32_t date) const;
    // The records dated in [first, last]: their count, with `first` of them at
    // `out` (a contiguous array of references). 0 when none; `out` is set only
    // when some record lies on or after the first date.
    int32_t Range(int32_t firstDate, int32_t lastDate, const DailyQuoteRef*& out) const;

private:
    std::vector<DailyQuoteRef> records;
};

// The process-wide store of daily quotes that the volatility windows read:
// ranges of a security from the daily_quote table, ranges of the futures
// products IH, IF and IC from per-product series that take, for each day, the
// most traded contract. Records live as long as the store, so answered ranges
// stay valid. GUI thread only.
class DailyQuoteStore
{
public:
    DailyQuoteStore() = default;
    DailyQuoteStore(const DailyQuoteStore&) = delete;
    DailyQuoteStore& operator=(const DailyQuoteStore&) = delete;

    // Created empty on first use; kept until process exit.
    static DailyQuoteStore* Instance();

    // Builds the series of IH, IF and IC (types 9, 10, 11); true.
    bool LoadClassSeries();
    // Builds the series of one futures product type (9 + product index) from
    // its contracts' quotes, unless the type has a series already.
    void BuildTypeSeries(uint8_t type);

    // A security code: its quotes from the database. A futures product code
    // (IF, ...): its product series. -1 for any other text; 0 when the last
    // date is before the first (with `out` set to null) or nothing is quoted.
    int32_t GetRange(const QString& code, int32_t firstDate, int32_t lastDate, const DailyQuoteRef*& out);
    // The daily_quote rows of a security between two dates, ascending; `out`
    // is left unchanged when there is none.
    int32_t GetRangeFromDatabase(INSTRUMENT id, int32_t firstDate, int32_t lastDate, const DailyQuoteRef*& out);

    const DailyQuoteSeries* FindInstrumentSeries(INSTRUMENT id) const;
    const DailyQuoteSeries* FindTypeSeries(uint8_t type) const;

private:
    // Fills the per-instrument series of a contract from daily_quote, once.
    const DailyQuoteSeries* InstrumentSeries(INSTRUMENT id);

    std::deque<DailyQuote> records;
    std::deque<std::vector<DailyQuoteRef>> answered;
    std::unordered_map<INSTRUMENT, DailyQuoteSeries> byInstrument;
    std::unordered_map<uint8_t, DailyQuoteSeries> byType;
};

// Reads a daily-quote file (typed CSV, header "iTradeDay,4SecuCode,dPreClose,
// dOpen,dHigh,dLow,dClose,dPreSettle,dSettle,dIOPV,lVolume,dAmount,iDeal,
// iOpenInterest", every line a row) and appends one quote per good row. A row
// whose code no security has, whose trading day is no date, or whose line is
// short, garbled, overlong, holds a NUL byte, a number out of its range or a
// price that is not finite ("nan", "inf") is logged with its line number and
// dropped. The number of rows dropped; -1 when the file cannot be read.
int32_t DailyQuote_CSV(const QString& path, std::vector<DailyQuote>& out);
