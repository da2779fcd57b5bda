#pragma once

#include "support/TestLog.h"

#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace TradingTest {

// GBK bytes shown as text, for comparing names.
QString Gbk(const char* text);

// True when some message logged since `mark` contains `text`.
bool Logged(int mark, const QString& text);

// Instruments of the securities below.
extern const INSTRUMENT kStock;        // 600000.SH, stock
extern const INSTRUMENT kEtf;          // 510050.SH, fund
extern const INSTRUMENT kRepo;         // 204001.SH, exchange repo
extern const INSTRUMENT kIndex;        // 000300.SH, index
extern const INSTRUMENT kSzStock;      // 000001.SZ, stock
extern const INSTRUMENT kStarStock;    // 688001.SH, 科创板 stock
extern const INSTRUMENT kFutures;      // IF2106.CFE, multiplier 300
extern const INSTRUMENT kBareFutures;  // CU2107.SHF, futures without class record
extern const INSTRUMENT kRebar;        // RB2110.SHF, rebar futures stepping by 1 yuan (Securities::AddRebar)
extern const INSTRUMENT kShOption;     // 10003000.SH, option on 510050, multiplier 10000
extern const INSTRUMENT kSzOption;     // 90000001.SZ, option on 159919, multiplier 10000
extern const INSTRUMENT kCfOption;     // IO2106-C-5000, CFFEX index option, multiplier 100

// Yesterday's closes and today's prices of the stock, the fund, the futures and the
// Shenzhen stock (standing at its upper limit) that the price-limit cases check against.
void FeedLimitTicks(TickStore& ticks);

// A small security table installed as the application's for the life of the object.
class Securities
{
public:
    Securities();
    ~Securities();
    SecuInfoManager& manager() { return *table; }
    // Adds kRebar and its class (step 1 yuan, no decimals, multiplier 10):
    // a commodity future with a step of its own. Run under ASSERT_NO_FATAL_FAILURE.
    void AddRebar();

private:
    std::unique_ptr<SecuInfoManager> table;
};

} // namespace TradingTest
