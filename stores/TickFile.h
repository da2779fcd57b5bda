#pragma once

#include "app/records/TradingRecords.h"
#include "stores/CheckedCsv.h"

#include <cstddef>
#include <map>
#include <memory>

// One row of a tick file (typed CSV); the layout the reader gives kTickCsvHeader.
struct TickCsvRow
{
    char Date[16];       // yyyymmdd
    char InnerCode[32];  // code and market, as 600000.SH
    char Time[16];       // hh:mm:ss
    int32_t Millisecond;
    double PreClosePrice;
    double PreSettlePrice;
    double LastPrice;
    int32_t Volume;
    double AskPrice1;
    int32_t AskVolume1;
    double BidPrice1;
    int32_t BidVolume1;
};

extern const char kTickCsvHeader[];

static_assert(sizeof(TickCsvRow) == 136, "tick file record is 136 bytes");
static_assert(offsetof(TickCsvRow, Millisecond) == 64 && offsetof(TickCsvRow, PreClosePrice) == 72
                  && offsetof(TickCsvRow, Volume) == 96 && offsetof(TickCsvRow, AskPrice1) == 104
                  && offsetof(TickCsvRow, BidPrice1) == 120 && offsetof(TickCsvRow, BidVolume1) == 128,
              "tick file record follows the typed-CSV layout of its header");

// Date, time of day, then milliseconds; nothing else.
struct PackedDateTimeLess
{
    bool operator()(const PackedDateTime& a, const PackedDateTime& b) const;
};

// Ticks of a file by time; ticks of equal time keep their file order.
using TickTimeline = std::multimap<PackedDateTime, std::unique_ptr<Tick>, PackedDateTimeLess>;

// Reads a tick file (its own header line skipped) into new ticks: market
// status 0, data source CSV, the file's prices and volumes, everything else 0.
// Rows of codes that no security has are dropped silently; rows that do not
// fit the columns (overlong, a NUL byte, a number out of range, "inf", ...)
// or carry no valid date and time are logged, dropped and listed in `issues`
// when given; a price of "nan" is read as no price. Answers the number of rows
// read, dropped ones included, or -1 when the file gave none (missing, bad
// header, no data).
int LoadTickCsv(const char* path, TickTimeline& ticks, std::vector<CsvRowIssue>* issues = nullptr);

// printf into a 16-byte buffer, never past it: the length, or -1 when the text
// does not fit or the format fails.
int FormatShort(char (&buffer)[16], const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
