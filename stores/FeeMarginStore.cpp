#include "stores/FeeMarginStore.h"

// Until the fee and margin store is loaded every rate is the default.
double GetMarginRate(INSTRUMENT, int32_t)
{
    return 1.0;
}
