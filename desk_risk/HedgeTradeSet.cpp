#include "desk_risk/HedgeManager_OTC.h"

#include "app/Facade.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/OtcTradeLoading.h"
#include "desk_risk/TradeSetReturnHook.h"
#include "stores/HedgeInstrumentMap.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

// The hedge manager's side of a trade set that changes while it runs: the
// trades booked, closed out, terminated or deleted since its load.

namespace {

std::function<void()>& TradeSetReturnHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetTradeSetReturnHook(std::function<void()> hook)
{
    TradeSetReturnHook() = std::move(hook);
}

void HedgeManager_OTC::SumRiskLocked(AccountInstrumentHedge& line)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    line.OptionValue = line.Delta = line.DeltaQuantity = line.DeltaCash = 0;
    line.GammaQuantity = line.GammaCash = line.Vega = line.Theta = line.Rho = 0;
    // A trade without a valuation is left out of the sums: value and Greeks
    // are the sums of the valued trades, while the OTC P&L and the exposure
    // figures stay unknown ("-") until every trade is valued.
    size_t valued = 0;
    {
        std::lock_guard<std::mutex> pdeGuard(Mutex());
        for (Trade_OTC* trade : line.Trades) {
            const PositionRisk& r = static_cast<TradeEval_OTC*>(trade)->risk;
            if (std::isnan(r.value))
                continue;
            ++valued;
            line.OptionValue += r.value;
            line.Delta += r.delta;
            line.DeltaQuantity += r.deltaQuantity;
            line.DeltaCash += r.deltaCash;
            line.GammaQuantity += r.gammaQuantity;
            line.GammaCash += r.gammaCash;
            line.Vega += r.vega;
            line.Theta += r.theta;
            line.Rho += r.rho;
        }
    }
    line.UnvaluedTrades = static_cast<int32_t>(line.Trades.size() - valued);
    if (valued == 0 && !line.Trades.empty()) {
        line.OptionValue = line.Delta = line.DeltaQuantity = line.DeltaCash = kNaN;
        line.GammaQuantity = line.GammaCash = line.Vega = line.Theta = line.Rho = kNaN;
    }
    line.OptionPL = line.UnvaluedTrades == 0 ? line.ClearingValue - line.OptionValue : kNaN;
}

bool HedgeManager_OTC::RemoveTradeLocked(const std::string& tradeNo)
{
    for (const auto& held : lines) {
        AccountInstrumentHedge& line = *held;
        auto found = std::find_if(line.Trades.begin(), line.Trades.end(),
                                  [&](const Trade_OTC* trade) { return trade->tradeNo == tradeNo; });
        if (found == line.Trades.end())
            continue;
        line.Trades.erase(found);
        clearingOf.erase(tradeNo);
        // The line's trade figures as if it had been loaded without the trade;
        // its holdings and the day's fills stay.
        line.TradeCount = static_cast<int32_t>(line.Trades.size());
        line.Notional = 0;
        line.ClearingValue = 0;
        for (const Trade_OTC* trade : line.Trades) {
            line.Notional += trade->notional;
            auto clearing = clearingOf.find(trade->tradeNo);
            if (clearing != clearingOf.end())
                line.ClearingValue += clearing->second;
        }
        unsolvable.erase(tradeNo);
        queuedSolves.erase(tradeNo);
        addedTrades.erase(tradeNo);
        SumRiskLocked(line);
        if (!std::isnan(line.ValuedLast))
            RevalueLocked(line, nullptr);
        return RemoveTrade(tradeNo);
    }
    return RemoveTrade(tradeNo);
}

QString HedgeManager_OTC::FollowTradeSet(bool force)
{
    if (!followsDatabase.load())
        return QString();
    OtcTradeSignature now;
    const bool read = ReadOtcTradeSignature(hedgeMode, GetToday(), now);
    OtcTradeSignature before;
    bool readBefore = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (loading || (!force && (!read || (tradesRead && now == tradesSeen))))
            return QString();
        before = tradesSeen;
        readBefore = tradesRead;
    }
    std::vector<Trade_OTC> loaded;
    // A failed statement is not an empty book: the lines keep every trade
    // they hold (nothing removed, no hedge unwound), and the next look reads
    // again.
    if (!OwnAccountsKnown() || !LoadOTCTrades(hedgeMode, loaded, ValuationDate()))
        return QString();
    KeepOwnTrades(loaded);
    const std::set<std::string> edited = readBefore && read ? EditedTrades(before, now) : std::set<std::string>();

    std::vector<HeldTradeFacts> held;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& line : lines)
            for (const Trade_OTC* trade : line->Trades)
                held.push_back(FactsOf(*trade));
    }
    const OtcTradeSetChange change = CompareTradeSets(held, loaded, edited);
    // What the trades that come in stand on (their books' exposure modes and
    // clearing values) is read before anything changes: a failed read is no
    // unknown mode or value, and the change waits whole for the next look.
    TradesRead facts;
    for (const Trade_OTC* trade : change.ToAdd)
        if (!ReadTradeFacts(*trade, facts)) {
            LOG_ERROR("HedgeManager_OTC %d: the books or clearing values of the changed trades could not be read; "
                      "the lines stay as they are and are read again",
                      hedgeMode);
            return QString();
        }
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Read before the load: a booking made meanwhile is seen next time.
        tradesSeen = now;
        tradesRead = read;
    }
    if (change.Empty())
        return QString();

    // A trade taken again (a close-out, a termination, an edit) leaves its
    // line and comes back after the reads its return needs: its line, and the
    // line it moves to, decide nothing meanwhile, so that no tick in between
    // unwinds the hedge of a trade that stays.
    std::set<HedgeLineKey> heldAcross;
    {
        std::set<std::string> replaced;
        for (const Trade_OTC* trade : change.ToAdd)
            if (std::find(change.Added.begin(), change.Added.end(), trade->tradeNo) == change.Added.end()) {
                replaced.insert(trade->tradeNo);
                heldAcross.insert(HedgeLineKey(trade->book, trade->underlying));
            }
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& line : lines)
            for (const Trade_OTC* trade : line->Trades)
                if (replaced.count(trade->tradeNo))
                    heldAcross.insert(KeyOfLine(*line));
    }
    for (const HedgeLineKey& key : heldAcross)
        HoldLine(key.first, key.second, true);

    std::set<INSTRUMENT> touched;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const std::string& tradeNo : change.ToRemove) {
            for (const auto& line : lines)
                for (const Trade_OTC* trade : line->Trades)
                    if (trade->tradeNo == tradeNo)
                        touched.insert(line->Underlying);
            RemoveTradeLocked(tradeNo);
        }
    }
    if (TradeSetReturnHook())
        TradeSetReturnHook()();
    std::vector<std::string> added;
    for (const Trade_OTC* trade : change.ToAdd) {
        if (AddTradeRead(*trade, &facts) != 0)
            continue;
        touched.insert(trade->underlying);
        if (std::find(change.Added.begin(), change.Added.end(), trade->tradeNo) != change.Added.end())
            added.push_back(trade->tradeNo);
    }
    std::set<INSTRUMENT> watched = touched;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (INSTRUMENT underlying : touched) {
            auto found = linesByUnderlying.find(underlying);
            if (found == linesByUnderlying.end())
                continue;
            for (AccountInstrumentHedge* line : found->second) {
                if (line->HedgeRef)
                    watched.insert(line->HedgeRef->Hedge);
                SumRiskLocked(*line);
                if (!std::isnan(line->ValuedLast))
                    RevalueLocked(*line, nullptr);
            }
        }
        SumTotalsLocked();
    }
    for (const HedgeLineKey& key : heldAcross)
        HoldLine(key.first, key.second, false);
    // The ticks of a new line come as those of the lines already watched.
    if (monitoring.load())
        for (INSTRUMENT instrument : watched)
            SubscribeTick(instrument);

    const QString notice =
        TradeSetNotice(hedgeMode == 0 ? QStringLiteral("复制对冲") : QStringLiteral("客户交易"), added, change);
    if (!notice.isEmpty()) {
        LOG_INFO("%s", notice.toUtf8().constData());
        PostRiskNotice(notice);
    }
    return notice;
}
