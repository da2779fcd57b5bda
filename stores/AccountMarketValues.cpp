/*
 * Values an account's positions in money and nets their quantities. The valuations take the
 * positions or totals out of the store first and price them afterwards, with the latest tick or,
 * for GetPreMV, the previous day's quotes. Repos need no price and count 100 per unit. A line that
 * needs a price and has none is left out of the sum and reported, so a result can be incomplete
 * without the call failing. Short slots count negative, so long and short holdings offset each
 * other.
 */
#include "stores/AccountManager.h"

#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/InstrumentIds.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"

#include <array>
#include <mutex>

namespace {

// The last price of a usable tick: one the tick store holds, with a market
// status other than 255 and a last price not below 0 (NaN passes).
bool LastPrice(INSTRUMENT instrument, double& last)
{
    // The output is written only on success, so a caller must not use it after false.
    TickStore* ticks = TickStore::Instance();
    Tick tick;
    if (!ticks || !ticks->Get(instrument, tick) || tick.Status == MS_NotInitialised || tick.Last < 0)
        return false;
    last = tick.Last;
    return true;
}

// A null sum means the caller does not want that figure, and the value is dropped.
void AddTo(double* sum, double value)
{
    if (sum)
        *sum += value;
}

// Quantity x 100 in integers, widened so that no quantity overflows.
double RepoValue(int32_t total)
{
    // A total of 30,000,000 gives 3,000,000,000, which is beyond 32 bits.
    return static_cast<double>(static_cast<int64_t>(total) * 100);
}

// CalcNetMVAt uses this sign for stock lines too, so their value adds to the sum only as long as
// IsLongSlot holds for PS_Stock.
double SlotSign(uint8_t slot)
{
    return IsLongSlot(slot) ? 1.0 : -1.0;
}

// Holds the store mutex (when the account has one) for a scope.
class StoreLock
{
public:
    explicit StoreLock(std::mutex* guard) : guard(guard)
    {
        if (guard)
            guard->lock();
    }
    ~StoreLock()
    {
        if (guard)
            guard->unlock();
    }
    // A copy would unlock the same mutex a second time, so copying is ruled out.
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::mutex* guard;
};

void ReportMissing(int32_t kind, INSTRUMENT instrument)
{
    MissingDataNotice notice;
    notice.Kind = kind;
    notice.Instrument = instrument;
    ReportMissingData(notice);
}

// A line without a price yet (a start before the first tick) is left out of
// the sum: a gap the desk works round, said once a day as a notice.
void ReportUnpriced(INSTRUMENT instrument, int32_t account)
{
    MissingDataNotice notice;
    notice.Kind = MDK_LastPrice;
    notice.Instrument = instrument;
    notice.Detail = ToLocal8(QStringLiteral("账户%1的市值未计入").arg(account)).toStdString();
    ReportMissingData(notice);
}

} // namespace

// Any of the four pointers may be null. The others are set to 0 before summing, so earlier
// contents do not matter.
void TradeAccount::CalcMV(double* stock, double* cashLike, double* futures, double* options) const
{
    for (double* sum : {stock, cashLike, futures, options})
        if (sum)
            *sum = 0.0;

    std::vector<Position1> held;
    CopyPositions(held);
    for (const Position1& p : held) {
        if (IsRepo(p.Instrument)) {
            AddTo(cashLike, RepoValue(p.Total));
            continue;
        }
        double last = 0.0;
        if (!LastPrice(p.Instrument, last)) {
            ReportUnpriced(p.Instrument, id);
            continue;
        }
        if (p.Slot == PS_Stock) {
            AddTo(IsCashLike(p.Instrument) ? cashLike : stock, p.Total * last);
            continue;
        }
        // Two short lots at 4000 with a multiplier of 300 give -1 x 2 x 4000 x 300 = -2,400,000.
        const double value = SlotSign(p.Slot) * p.Total * last * GetContractMultiplier(p.Instrument);
        AddTo(IsFutures(p.Instrument) ? futures : options, value);
    }
}

// Adds to the sums passed in and does not reset them, unlike CalcMV, so the caller must give them
// a starting value.
void TradeAccount::CalcMVOfInstrument(INSTRUMENT instrument, double* stock, double* cashLike, double* futures,
                                      double* options) const
{
    std::array<bool, kPositionSlotCount> held{};
    std::array<int32_t, kPositionSlotCount> totals{};
    {
        // The lock covers just the copying of the totals, which then all belong to one moment.
        // Pricing and reporting run without it.
        StoreLock lock(guard);
        for (uint8_t slot = 0; slot < kPositionSlotCount; ++slot)
            if (const Position1* p = FindPositionUnlocked(instrument, slot)) {
                held[slot] = true;
                totals[slot] = p->Total;
            }
    }

    if (IsRepo(instrument)) {
        if (held[PS_Stock])
            AddTo(cashLike, RepoValue(totals[PS_Stock]));
        return;
    }
    double last = 0.0;
    if (!LastPrice(instrument, last)) {
        ReportMissing(MDK_LastPrice, instrument);
        return;
    }
    if (IsDerivative(instrument)) {
        // Short holdings offset long ones: the value is that of the net position.
        const int64_t net = static_cast<int64_t>(totals[PS_LongSpeculation]) - totals[PS_ShortSpeculation]
            + totals[PS_LongHedge] - totals[PS_ShortHedge];
        // Holdings of 5 and 1 long against 2 short net to 4; at 4000 with a multiplier of 300 that
        // is 4,800,000.
        const double value = static_cast<double>(net) * last * GetContractMultiplier(instrument);
        AddTo(IsFutures(instrument) ? futures : options, value);
        return;
    }
    if (held[PS_Stock])
        AddTo(IsCashLike(instrument) ? cashLike : stock, totals[PS_Stock] * last);
}

double TradeAccount::CalcNetMV(bool excludeRepo) const
{
    std::unordered_map<INSTRUMENT, double> latest;
    return CalcNetMVAt(excludeRepo, latest);
}

// A price already in the map wins over the tick store, and a price looked up here is added to it.
// Calls that share one map thus value an instrument at the same price even if ticks arrive in
// between.
double TradeAccount::CalcNetMVAt(bool excludeRepo, std::unordered_map<INSTRUMENT, double>& prices,
                                 int32_t* unpriced) const
{
    std::vector<Position1> held;
    CopyPositions(held);
    double sum = 0.0;
    for (const Position1& p : held) {
        if (IsRepo(p.Instrument)) {
            if (!excludeRepo)
                sum += RepoValue(p.Total);
            continue;
        }
        auto given = prices.find(p.Instrument);
        double last = 0.0;
        if (given != prices.end()) {
            last = given->second;
        } else if (LastPrice(p.Instrument, last)) {
            prices.emplace(p.Instrument, last);
        } else {
            ReportUnpriced(p.Instrument, id);
            // Counts lines, not instruments, on top of what the caller's counter already holds.
            if (unpriced)
                *unpriced += 1;
            continue;
        }
        sum += SlotSign(p.Slot) * p.Total * last * GetContractMultiplier(p.Instrument);
    }
    return sum;
}

// Hedge slots count only for derivatives that pass IsCffexIndexProduct. With 3 long and 5 short
// speculative and 4 long hedge, such a product nets to 2 and another derivative to -2.
int32_t TradeAccount::GetNetPosition(INSTRUMENT instrument) const
{
    const bool derivative = IsDerivative(instrument);
    const bool countHedge = derivative && IsCffexIndexProduct(instrument);
    int32_t totals[kPositionSlotCount] = {};
    {
        StoreLock lock(guard);
        for (uint8_t slot = 0; slot < kPositionSlotCount; ++slot)
            if (const Position1* p = FindPositionUnlocked(instrument, slot))
                totals[slot] = p->Total;
    }

    if (!derivative)
        return totals[PS_Stock];
    int32_t net = totals[PS_LongSpeculation] - totals[PS_ShortSpeculation];
    if (countHedge)
        net += totals[PS_LongHedge] - totals[PS_ShortHedge];
    return net;
}

double TradeAccount::GetPreMV(bool includeStock, bool excludeRepo) const
{
    // Holding the shared pointer keeps this set of quotes alive until the sum is done, even if
    // another is loaded meanwhile.
    const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold();
    if (!quotes) {
        LOG_CRITICAL("未加载昨日行情，无法进行昨日持仓市值计算，会影响保证金及盈亏计算等重要功能");
        return 0.0;
    }
    std::vector<Position1> held;
    CopyPositions(held);
    double sum = 0.0;
    for (const Position1& p : held) {
        // This test comes before the repo one, so a repo in the stock slot is left out whenever
        // includeStock is false, whatever excludeRepo says.
        if (p.Slot == PS_Stock && !includeStock)
            continue;
        if (IsRepo(p.Instrument)) {
            if (!excludeRepo)
                sum += RepoValue(p.Total);
            continue;
        }
        const PrevDayQuote* quote = quotes->Find(p.Instrument);
        if (!quote || quote->Close < 0) {
            WarnMissingPreviousClose(p.Instrument, QStringLiteral("昨日市值不计该持仓"));
            continue;
        }
        const double multiplier = GetContractMultiplier(p.Instrument);
        // Stock lines are valued at the previous close, the other slots at the previous settlement
        // price with the sign of their side.
        if (p.Slot == PS_Stock)
            sum += p.Total * quote->Close * multiplier;
        else
            sum += SlotSign(p.Slot) * p.Total * quote->Settle * multiplier;
    }
    return sum;
}
