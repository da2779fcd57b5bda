#pragma once

#include <cstdint>

struct Trade;

// The 手续费 a fill books into its fund line, from the account's fee row of
// the instrument (info_fee, FeeMarginStore; else the row of account 0):
// Fee1 is a rate of the fill's amount (price x quantity x multiplier), Fee2
// an amount per lot (per share for stocks) and Fee3, when not 0, the rate
// of the amount that a close of contracts opened today pays instead of Fee1.
// A fill of an instrument without a fee row books none; that is said once
// per contract (logged and posted as a system message).
//
// closedToday: of the fill's quantity, the contracts opened today that it closes.
double FillFee(const Trade& trade, int32_t closedToday);

// The arithmetic of a fee row, for whoever books one (the desk server's
// counter too): Fee1 x the amount of the lots not closing today's contracts,
// Fee3 (Fee1 when 0) x the amount of those that do, Fee2 a lot, to the cent;
// 0 when that is not a positive amount. lotAmount: price x multiplier.
double FeeOfRates(double fee1, double fee2, double fee3, double lotAmount, int32_t quantity, int32_t closedToday);

// Forgets which contracts were said to have no fee row. For tests only.
void ResetFeeNoticesForTests();
