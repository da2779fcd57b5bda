#pragma once

#include "pricing/params/ProductParams.h"

#include <cstdint>
#include <string>

struct TransactionInfoRow;

// One OTC trade (or one priced leg) prepared for pricing. A plain value:
// copies carry their own maps.
struct Trade_OTC
{
    std::string tradeNo;         // the leg's 定价编号
    std::int32_t book = -1;
    std::int16_t code = -1;      // carried and copied, not interpreted here
    std::int32_t startDate = 0;  // yyyymmdd
    std::int32_t endDate = 0;    // yyyymmdd
    std::int32_t daysLeft = 0;   // trading days from the evaluation day to endDate
    double yearsLeft = 0;        // daysLeft in years of the trade's year (TradeYears)
    std::int32_t direction = -1; // +1 buy, -1 otherwise
    bool knockedIn = false;
    std::int64_t underlying = -1; // instrument id of the underlying
    double notional = 0;
    double initialPrice = 0;
    double quantity = 0;         // notional / initialPrice when initialPrice > 0
    double daysPerYear = 252;    // its year (TradeYearDays): open days a year of its times
    ParamValues values;
    ParamSeries series;
    // Why 组合定价 would refuse to price the stored leg (KnockOutSchedule's
    // words, UTF-8); empty when it prices it. The books hold such a trade
    // unvalued and say this.
    std::string termsFault;

    // What the stored closes before the valuation day decided: the close that knocked
    // the trade out (then it is worth that observation's payment, in the units of its
    // grid, until its termination is booked) and the close that knocked it in; a date 0
    // where none did.
    struct ClosesDecided
    {
        std::int32_t knockOutDate = 0;
        double knockOutClose = 0;
        double knockOutPayment = 0;
        std::int32_t knockInDate = 0;
        double knockInClose = 0;
    };
    ClosesDecided decided;

    // Parameter 5 (current price); NaN when absent.
    double GetSpot() const;
    // Overwrites parameter 5 only when the trade has it.
    void SetSpot(double spot);
    // The product part of the trade's transaction_info row for booking; the
    // caller fills trade id, book, counterparty and operation type.
    void FillTransactionInfo(TransactionInfoRow& row) const;
};
