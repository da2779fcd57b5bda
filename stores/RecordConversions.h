#pragma once

#include "app/records/TradingRecords.h"
#include "stores/CheckedCsv.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

class TypedCsvReader;

// Rows of the deal files (typed CSV) that the deal import reads.
extern const char kDealCsvHeader[];
extern const char kDealCsvShortHeader[];

struct DealCsvRow
{
    int32_t TradingDay;
    int32_t ReturnTime;
    int32_t ReturnID;
    int32_t StrategyID;
    int32_t Account;
    int32_t BasketID;
    int64_t OrderID;
    char SecuCode[32];
    double MatchedPrice;
    int64_t MatchedQuantity;
    char MatchedID[32];
    char Action;    // 'B' buys, anything else sells
    char Property;  // 'O' opens, anything else closes
    char szContractID[16];
    char Cancel;
    int32_t Flag;  // low byte: hedge flag

    // Why the row cannot become a Trade whole (a StrategyID beyond 16 bits, a
    // quantity beyond 32 bits); empty when it can.
    std::string Problem() const;
    // False, and the trade untouched, when Problem() is not empty: a value is
    // never cut to fit.
    bool ToTrade(Trade& trade) const;
};

struct DealCsvRowShort
{
    int32_t TradingDay;
    int32_t ReturnTime;  // seconds after midnight
    int32_t Account;
    char SecuCode[32];
    double MatchedPrice;
    int64_t MatchedQuantity;
    char Action[4];
    char Property[4];
    char Flag[8];

    // Why the row cannot become a Trade whole (a ReturnTime that is no time of
    // day, a quantity beyond 32 bits); empty when it can.
    std::string Problem() const;
    // Trade numbers are local fill numbers (NextLocalTradeNo). False, with
    // the trade untouched and no number used, when Problem() is not empty.
    bool ToTrade(Trade& trade) const;
};

// Reads a deal file (long or short rows, the file's own first line skipped)
// through the checked reader: a line that does not fit its columns, holds a
// price that is not finite, or a value its Trade field cannot hold is logged
// with its line number, listed in the result's issues and not kept. The kept
// records are in reader.rows, to be viewed as DealCsvRow or DealCsvRowShort.
CheckedCsvLoad LoadDealCsv(TypedCsvReader& reader, const char* path, bool shortRows);

static_assert(sizeof(DealCsvRow) == 136 && offsetof(DealCsvRow, OrderID) == 24
                  && offsetof(DealCsvRow, MatchedPrice) == 64 && offsetof(DealCsvRow, Action) == 112
                  && offsetof(DealCsvRow, szContractID) == 114 && offsetof(DealCsvRow, Flag) == 132,
              "long deal row follows the typed-CSV layout of its header");
static_assert(sizeof(DealCsvRowShort) == 80 && offsetof(DealCsvRowShort, SecuCode) == 12
                  && offsetof(DealCsvRowShort, MatchedPrice) == 48 && offsetof(DealCsvRowShort, Flag) == 72,
              "short deal row follows the typed-CSV layout of its header");

// One row of the deal table `transactions`, in column order.
struct TransactionsRow
{
    QString TradeDate;        // yyyymmdd
    QString FundAccountCode;
    QString SecuCode;         // code with market
    QString Action;           // 买 卖 逆回购 -
    QString Property;         // 开 平 -
    QString Hedge;            // 投机 套保 -
    int32_t DealVolume = 0;
    QString DealPrice;
    QString OrderNo;
    QString TransNo;
    QString TransTime;        // hh:mm:ss.zzz
    QString Reserved1;
    QString GroupNo;
    QString StrategyNo;
    QString Reserved2;
    QString Reserved3;

    void ToTrade(Trade& trade) const;
};

struct DailyQuote;
struct DailyQuoteRow;

// A daily_quote row as the quote of one day: the date with its dashes dropped,
// the instrument of its code. IOPV and Deal of the quote stay as they were.
void ToDailyQuote(const DailyQuoteRow& row, DailyQuote& quote);
// A quote as a row for display: code with market and the security's name.
// IOPV and Deal of the row stay as they were.
void ToDisplayRow(const DailyQuote& quote, DailyQuoteRow& row);

// The position slot of a side: long 1 (3 when hedging), short 2 (4 when hedging).
uint8_t PositionSlotOf(bool longSide, int8_t hedgeFlag);
// 0 for the stock slot, 1 for the speculation slots, 2 for every other slot.
uint8_t HedgeFlagOfSlot(uint8_t slot);
