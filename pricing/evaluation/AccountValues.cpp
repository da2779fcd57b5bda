#include "pricing/evaluation/AccountValues.h"

#include <initializer_list>

// TEMPORARY until the account store's market values are on main.
void AccountMarketValues(TradeAccount*, double* stock, double* cashLike, double* futures, double* options)
{
    for (double* out : {stock, cashLike, futures, options})
        if (out)
            *out = 0;
}

void InstrumentMarketValues(TradeAccount*, INSTRUMENT, double*, double*, double*, double*)
{
}
