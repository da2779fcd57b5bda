#pragma once

#include <cstdint>

class QByteArray;
class QString;

// The 64-bit instrument identifier and what can be read from it without the
// security table. Shanghai and Shenzhen securities:
//   (market id * 10 + security class) * 10^16 + numeric code
// futures contracts of the other exchanges:
//   ((market id * 100000 + 10000 + product number) * 10000 + contract month) * 10^8
// Values below 10^8 are synthetic ids without exchange coding.
using INSTRUMENT = int64_t;

enum MarketId : uint8_t {
    MARKET_SSE = 1,
    MARKET_SZSE = 2,
    MARKET_CFFEX = 3,
    MARKET_SHFE = 4,
    MARKET_DCE = 5,
    MARKET_CZCE = 6,
    MARKET_SGE = 7,
    MARKET_INE = 8,
    MARKET_CFETS = 9,
    MARKET_NEEQ = 10,
    MARKET_SEHK = 11,
    MARKET_UNKNOWN = 255,
};

enum SecurityClass : uint8_t {
    SECU_FUTURES = 1,
    SECU_INDEX = 2,
    SECU_FUND = 4,
    SECU_OPTION = 6,
    SECU_STOCK = 8,
    SECU_UNKNOWN = 255,
};

// A '.' in the code and everything after it are ignored. Outside Shanghai and
// Shenzhen only futures (class 1) are encoded; anything else there gives 0.
INSTRUMENT MakeInstrumentId(const char* code, const char* exchange, uint8_t securityClass);
int64_t MarketOfId(INSTRUMENT id);
// The security class an id codes: Shanghai and Shenzhen ids carry theirs;
// every other id is a futures contract's.
uint8_t SecurityClassOfId(INSTRUMENT id);
// By prefix, in a fixed order ("SHFE" is 4, not 1); case-sensitive; 255 when
// nothing matches.
uint8_t MarketOfCode(const char* text);

// Empty texts for ids the table does not fill.
const char* ExchangeCodeName(int market);
const char* MarketShortCode(int market);
const char* ExchangeNameOfMarket(int market);  // GBK

// Chinese short name (上交所 ...) <-> exchange code (SSE ...), exact; empty when unknown.
QString ExchangeCodeOfShortName(const QString& shortName);
QString ExchangeShortNameOfCode(const QString& code);

// GBK class name of the security table (期货, 指数, 基金, 期权, 股票); 255 otherwise.
uint8_t SecurityClassOfName(const char* gbkName);
uint8_t SecurityClassOfName(const QByteArray& gbkName);

// Index 0..69 of the product whose letters equal the whole text, 255 when none.
int FindFuturesProductIndex(const char* letters);

bool IsSyntheticId(INSTRUMENT id);
bool IsRepo(INSTRUMENT id);
// Price step of a repo: 0.005 in Shanghai, 0.001 in Shenzhen; 0.01 for any non-repo.
double RepoPriceTick(INSTRUMENT id);
// The one-day repos: Shanghai 204001 and Shenzhen 131810.
bool IsOvernightRepo(INSTRUMENT id);
// Money-market funds that valuation counts as cash.
bool IsCashLike(INSTRUMENT id);
// CFFEX contracts whose product letters begin with I (stock-index futures).
bool IsCffexIndexProduct(INSTRUMENT id);
// 0 for index 000016, 1 for 000300, 2 for 000905; -1 otherwise.
int StockIndexNumber(INSTRUMENT id);

// printf into a caller's fixed buffer; never writes past it (a longer text is
// cut). Returns the number of characters written.
int FormatShortText(char (&buffer)[32], const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
int FormatPath(char (&buffer)[260], const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
