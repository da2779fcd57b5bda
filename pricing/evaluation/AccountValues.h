#pragma once

#include <cstdint>

class TradeAccount;
using INSTRUMENT = int64_t;

// The listed holdings' market values that the risk tree adds to its OTC
// values, from the account store's valuation of an account.
void AccountMarketValues(TradeAccount* account, double* stock, double* cashLike, double* futures,
                         double* options);
void InstrumentMarketValues(TradeAccount* account, INSTRUMENT instrument, double* stock, double* cashLike,
                            double* futures, double* options);
