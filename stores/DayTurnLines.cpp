// The money of the day's turn: one account's lines of the new day from what
// was read of it, on a store the caller hands in (a copy of the desk's).
#include "stores/DayTurn.h"

#include "foundation/Logger.h"
#include "stores/LineSettlement.h"
#include "stores/OrderEffects.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedExchange.h"
#include "stores/TradeAmounts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// What the account's fund lines hold frozen, by kind.
std::map<uint8_t, double> FrozenOf(AccountManager& accounts, int32_t account)
{
    std::vector<Fund> funds;
    accounts.LocalAccounts().CopyFunds(funds);
    std::map<uint8_t, double> frozen;
    for (const Fund& fund : funds)
        if (fund.Account == account && fund.Frozen != 0.0)
            frozen[fund.AccountType] += fund.Frozen;
    return frozen;
}

// What this run's working orders froze, frozen again on the account's
// reloaded fund lines.
void Freeze(AccountManager& accounts, int32_t account, const std::map<uint8_t, double>& frozen)
{
    for (const auto& kind : frozen) {
        Fund delta;
        delta.Account = account;
        delta.AccountType = kind.first;
        delta.Frozen = kind.second;
        delta.Available = -kind.second;
        accounts.AddFundDelta(delta);
    }
}

// The lines' costs as the account holds them now, every contract one of an
// earlier day.
std::vector<LineCostDelta> CostsOfEarlierDays(AccountManager& accounts, int32_t account)
{
    std::vector<LineCostDelta> lines = accounts.CopyLineCosts(account);
    for (LineCostDelta& line : lines) {
        line.todayQuantity = 0;
        line.todayCost = 0.0;
        line.todayMargin = 0.0;
    }
    return lines;
}

// Applies again the account's fills of this run no save stored. lines (when
// given, the account's saved lines about to be settled) become the lines with
// them: the saved costs restored first, the fills added, every contract then
// one of an earlier day. True when one was applied.
bool ApplyUnstoredFills(AccountManager& accounts, int32_t account, const std::vector<const TurnTrade*>& fills,
                        std::vector<LineCostDelta>* lines, double startOfDay = std::nan(""))
{
    if (fills.empty())
        return false;
    if (lines)
        accounts.RestoreLineCosts(account, *lines, startOfDay);
    for (const TurnTrade* fill : fills) {
        ApplyFillAgainTo(accounts, fill->trade, fill->closed);
        LOG_WARN("Fill %d of account %d (%d %s) was not in the stored lines: applied again", fill->trade.TradeNo,
                 account, fill->trade.MatchedQuantity, GetSecuCode2(fill->trade.Instrument));
    }
    if (lines)
        *lines = CostsOfEarlierDays(accounts, account);
    return true;
}

// This run's fills of an earlier day that lines another workstation took up
// lack (their save failed): applied to the lines as stored, their contracts
// settled at the earlier day's prices as this desk's own take-up settles
// them, what they booked (their settlement, fees, closes) entering the day's
// 期初权益; the day's figures and today's parts stay as stored. True when one
// was applied.
bool SettleUnstoredEarlierFills(AccountManager& accounts, int32_t account, const std::vector<const TurnTrade*>& fills,
                                const SettlementPrices& prices)
{
    const auto fundOf = [&accounts, account](Fund& out) {
        std::vector<Fund> funds;
        accounts.LocalAccounts().CopyFunds(funds);
        for (const Fund& fund : funds)
            if (fund.Account == account && fund.AccountType == AT_Futures) {
                out = fund;
                return true;
            }
        return false;
    };
    Fund before;
    const bool futures = fundOf(before);
    const FundDayFigures dayBefore = accounts.ReadDayFigures(account, AT_Futures);
    const std::map<uint8_t, double> frozen = FrozenOf(accounts, account);
    const std::vector<LineCostDelta> linesBefore = accounts.CopyLineCosts(account);
    if (!ApplyUnstoredFills(accounts, account, fills, nullptr))
        return false;
    Fund after;
    fundOf(after);
    std::vector<LineCostDelta> lines = accounts.CopyLineCosts(account);
    std::map<uint8_t, double> settled;
    for (LineCostDelta& line : lines) {
        LineCostDelta was;
        bool held = false;
        for (const LineCostDelta& old : linesBefore)
            if (old.instrument == line.instrument && old.slot == line.slot) {
                was = old;
                held = true;
            }
        // No fill of today marks the line, an earlier day's close neither:
        // it stands where it stood.
        if (held && was.price > 0.0)
            line.price = was.price;
        // The fills' contracts stand as today's part: they are the earlier day's.
        const int32_t added = line.todayQuantity - was.todayQuantity;
        if (added <= 0)
            continue;
        const double addedCost = line.todayCost - was.todayCost;
        const double addedMargin = line.todayMargin - was.todayMargin;
        line.todayQuantity = was.todayQuantity;
        line.todayCost = was.todayCost;
        line.todayMargin = was.todayMargin;
        double price = 0.0;
        double booked = 0.0;
        const double mark = line.price;
        if (!line.marked || !prices.Find(line.instrument, price)
            || !SettleLinePart(line, added, addedCost, addedMargin, price, booked))
            continue;  // kept at their own cost, as a line without a price is
        settled[line.fundKind] += booked;
        // The line stands where it stood (no fill of today marks it), a new
        // one at the settlement price.
        line.price = held && was.price > 0.0 ? mark : price;
    }
    // What the fills booked into the balance is the earlier day's.
    const double startOfDay = futures ? before.InitialEquity + (after.Balance - before.Balance) : std::nan("");
    accounts.RestoreLineCosts(account, lines, startOfDay);
    accounts.SettleLate(account, lines, settled);
    accounts.SetDayFigures(account, AT_Futures, dayBefore);
    Freeze(accounts, account, frozen);
    return true;
}

// The new day's fills the stored lines hold, taken off them before the ended
// day settles (applied again after, as the new day's): the lines become those
// without them, every contract then one of an earlier day. True when one was.
bool TakeNewDaysFillsOff(AccountManager& accounts, int32_t account, const std::vector<const TurnTrade*>& fills,
                         std::vector<LineCostDelta>& lines, double startOfDay)
{
    if (fills.empty())
        return false;
    accounts.RestoreLineCosts(account, lines, startOfDay);
    for (auto it = fills.rbegin(); it != fills.rend(); ++it)
        TakeFillOffFrom(accounts, (*it)->trade, (*it)->closed, (*it)->took);
    lines = CostsOfEarlierDays(accounts, account);
    return true;
}

// The fills taken off, applied again after the settlement: the new day's
// parts at their own prices, their fees in its figures.
void ApplyNewDaysFillsAgain(AccountManager& accounts, const std::vector<const TurnTrade*>& fills, int32_t day)
{
    for (const TurnTrade* fill : fills) {
        ApplyFillAgainTo(accounts, fill->trade, fill->closed);
        LOG_INFO("Fill %d of account %d, stored with the lines of the ended day, kept out of its settlement: the "
                 "day of %d's",
                 fill->trade.TradeNo, fill->trade.Account, day);
    }
}

// Of a new day, shares bought earlier sell: each stock line's sellable
// quantity is all it holds but what working sells hold.
void FreeEarlierBuys(AccountManager& accounts, int32_t account)
{
    std::vector<Position1> positions;
    accounts.LocalAccounts().CopyPositions(positions);
    for (const Position1& position : positions) {
        if (position.Slot != PS_Stock || position.Account != account)
            continue;
        Position1 delta;
        delta.Account = position.Account;
        delta.Instrument = position.Instrument;
        delta.Slot = PS_Stock;
        delta.Available = std::max(position.Total - std::max(position.Frozen, 0), 0) - position.Available;
        if (delta.Available != 0)
            accounts.AddPositionDelta(delta);
    }
}

// The day's figures of each of the account's fund lines.
std::map<uint8_t, FundDayFigures> DayFiguresOf(AccountManager& accounts, int32_t account)
{
    std::vector<Fund> funds;
    accounts.LocalAccounts().CopyFunds(funds);
    std::map<uint8_t, FundDayFigures> figures;
    for (const Fund& fund : funds)
        if (fund.Account == account)
            figures[fund.AccountType] = accounts.ReadDayFigures(account, fund.AccountType);
    return figures;
}

// Shares an earlier day's fills bought sell today: the T+1 rule held them
// back as they went on the lines.
void SellEarlierDaysBuys(AccountManager& accounts, const std::vector<const TurnTrade*>& fills)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    for (const TurnTrade* fill : fills) {
        const SecuInfo* security = securities ? securities->Find(fill->trade.Instrument) : nullptr;
        if (!security
            || !AddsHoldingSellableLater(security->SecurityClass, fill->trade.Direction, fill->trade.Offset))
            continue;
        Position1 delta;
        delta.Account = fill->trade.Account;
        delta.Instrument = fill->trade.Instrument;
        delta.Slot = PS_Stock;
        delta.Available = fill->trade.MatchedQuantity;
        accounts.AddPositionDelta(delta);
    }
}

// A stock line saved with today's part holds every buy of the day that
// reached the save. The day's stored buys beyond it (a save that did not
// reach the lines) go on again, the latest first, held back by the T+1 rule.
// True when one did.
bool ApplyBuysTheLinesLack(AccountManager& accounts, const AccountLinesRead& read)
{
    const SecuInfoManager* securities = GetSecuInfoManager();
    std::map<INSTRUMENT, int32_t> missing;
    for (const TurnTrade& fill : read.stored) {
        const SecuInfo* security = securities ? securities->Find(fill.trade.Instrument) : nullptr;
        if (fill.trade.Account == read.account && security
            && AddsHoldingSellableLater(security->SecurityClass, fill.trade.Direction, fill.trade.Offset))
            missing[fill.trade.Instrument] += fill.trade.MatchedQuantity;
    }
    for (const TodaysPart& part : read.parts) {
        const auto line = missing.find(part.instrument);
        if (part.slot == PS_Stock && line != missing.end())
            line->second -= part.quantity;
    }
    bool applied = false;
    for (auto it = read.stored.rbegin(); it != read.stored.rend(); ++it) {
        const auto line = missing.find(it->trade.Instrument);
        if (line == missing.end() || line->second <= 0)
            continue;
        Trade unsaved = it->trade;
        unsaved.MatchedQuantity = std::min(line->second, unsaved.MatchedQuantity);
        line->second -= unsaved.MatchedQuantity;
        ApplyFillAgainTo(accounts, unsaved, -1);
        applied = true;
        LOG_WARN("Fill %d: %d %s of today's buy were not in the stored line of account %d; applied again",
                 unsaved.TradeNo, unsaved.MatchedQuantity, GetSecuCode2(unsaved.Instrument), read.account);
    }
    return applied;
}

// The late settlement of lines stored for the new day unsettled: from the
// lines as read (today's parts among them), only the contracts of earlier
// days move to the price; today's were opened at their own.
LateSettled SettleLate(AccountManager& accounts, const AccountLinesRead& read, const SettlementPrices& prices)
{
    const int32_t account = read.account;
    LateSettled done;
    std::vector<LineCostDelta> lines = accounts.CopyLineCosts(account);
    std::map<uint8_t, double> booked;
    bool marked = false;
    for (LineCostDelta& line : lines) {
        const auto today = read.marksOfToday.find(line.instrument);
        const bool markOfToday = line.marked && today != read.marksOfToday.end();
        const int32_t earlier = line.quantity - line.todayQuantity;
        if (line.marked && earlier > 0) {
            done.owed = true;
            const double mark = line.price;
            double price = 0.0;
            double gain = 0.0;
            if (prices.Find(line.instrument, price)
                && SettleLinePart(line, earlier, line.cost - line.todayCost, line.margin - line.todayMargin, price,
                                  gain)) {
                booked[line.fundKind] += gain;
                if (std::abs(gain) >= 0.005)
                    done.booked.emplace(line.instrument, line.slot);
                done.moved = true;
                // A fill of today marked the line: its stored mark is a price of today.
                if (line.todayQuantity > 0 && mark > 0.0)
                    line.price = mark;
            } else {
                done.missing = true;
            }
        }
        if (markOfToday && line.price != today->second) {
            line.price = today->second;
            marked = true;
        }
    }
    if (!done.moved && !marked)
        return done;
    const std::map<uint8_t, double> frozen = FrozenOf(accounts, account);
    const std::map<uint8_t, FundDayFigures> figures = DayFiguresOf(accounts, account);
    accounts.RestoreLineCosts(account, lines, std::nan(""));
    accounts.SettleLate(account, {}, booked);
    for (const auto& kind : figures)
        accounts.SetDayFigures(account, kind.first, kind.second);
    Freeze(accounts, account, frozen);
    return done;
}

} // namespace

AccountTurnDone TakeAccountAsStored(AccountManager& accounts, const AccountLinesRead& read, bool atStart)
{
    const AccountManager::ComputeOn on(accounts);
    AccountTurnDone done;
    const int32_t account = read.account;
    const std::map<uint8_t, double> frozen = atStart ? std::map<uint8_t, double>() : FrozenOf(accounts, account);
    // A start's lines are as the login loaded them.
    if (!atStart) {
        accounts.TakeAccountLines(0, account, read.lines);
        done.reloaded = true;
    }
    done.settledDay = read.settledDay;
    // Today's parts saved with the lines: the futures and options parts join
    // the lines' costs; a stock line's shares bought today sell from the next
    // day (the saved line has them all sellable).
    std::vector<LineCostDelta> costs = read.costs;
    for (const TodaysPart& part : read.parts) {
        if (part.slot == PS_Stock) {
            // A login again finds the session's count holding them back already.
            accounts.HoldBackBoughtToday(account, part.instrument, part.quantity);
            continue;
        }
        for (LineCostDelta& line : costs) {
            if (line.instrument != part.instrument || line.slot != part.slot)
                continue;
            line.todayQuantity = std::min(part.quantity, line.quantity);
            line.todayCost = part.cost;
            line.todayMargin = part.margin;
        }
    }
    // Saved by this version for the day: the lines came with their parts.
    done.withParts = read.turn.keepsDays && read.turn.stampDay >= read.turn.today;
    // Marks the desk's feed gave today stand as such; the others may be
    // the ended day's.
    accounts.RestoreLineCosts(account, costs, read.startOfDay, &read.marksOfToday);
    for (const auto& kind : read.dayFigures)
        accounts.SetDayFigures(account, kind.first, kind.second);
    if (done.withParts)
        done.linesRepaired = ApplyBuysTheLinesLack(accounts, read);
    Freeze(accounts, account, frozen);
    return done;
}

AccountTurnDone TurnAccountLines(AccountManager& accounts, const AccountLinesRead& read,
                                 const SettlementPrices* prices, bool start)
{
    const AccountManager::ComputeOn on(accounts);
    const int32_t account = read.account;
    const AccountTurn plan = PlanAccountTurn(read.turn);
    std::vector<const TurnTrade*> earlier;
    std::vector<const TurnTrade*> later;
    for (size_t i : plan.earlier)
        earlier.push_back(&read.unstored[i]);
    for (size_t i : plan.later)
        later.push_back(&read.unstored[i]);
    if (plan.road != TurnRoad::Settle) {
        AccountTurnDone done = TakeAccountAsStored(accounts, read, start && read.unstored.empty());
        done.plan = plan;
        if (prices && done.withParts && read.settledDay < prices->Day()) {
            done.late = SettleLate(accounts, read, *prices);
            if (done.late.owed && !done.late.missing)
                done.settledDay = prices->Day();
        }
        // This run's fills of an earlier day the stored lines lack, settled as
        // the day's: what they booked is no figure of the new day, and their
        // shares sell today.
        const std::map<uint8_t, FundDayFigures> figures = DayFiguresOf(accounts, account);
        if (prices)
            SettleUnstoredEarlierFills(accounts, account, earlier, *prices);
        else
            ApplyUnstoredFills(accounts, account, earlier, nullptr);
        for (const auto& kind : figures)
            accounts.SetDayFigures(account, kind.first, kind.second);
        SellEarlierDaysBuys(accounts, earlier);
        // The new day's come after, as at every road.
        ApplyUnstoredFills(accounts, account, later, nullptr);
        return done;
    }
    AccountTurnDone done;
    done.plan = plan;
    if (read.turn.keepsDays)
        done.settledDay = read.settledDay;
    const std::map<uint8_t, double> frozen = start ? std::map<uint8_t, double>() : FrozenOf(accounts, account);
    // A start's lines are as the login loaded them, but for this run's fills
    // that no save stored (a start made again): those go again.
    if (!start || !read.unstored.empty()) {
        accounts.TakeAccountLines(0, account, read.lines);
        done.reloaded = true;
    }
    std::vector<LineCostDelta> lines = read.costs;
    ApplyUnstoredFills(accounts, account, earlier, &lines, read.startOfDay);
    std::vector<const TurnTrade*> takenOff;
    for (size_t i : plan.takeOff)
        takenOff.push_back(&read.stored[i]);
    TakeNewDaysFillsOff(accounts, account, takenOff, lines, read.startOfDay);
    if (prices) {
        // The ended day settles by the counter's rule, the fund lines
        // starting the new day from the settled balance.
        std::map<uint8_t, double> settled;
        SettleLines(*prices, lines, settled, done.unsettled);
        accounts.StartNewDay(account, lines, settled);
        // A line left without a price leaves the account settled where it was.
        if (done.unsettled.empty())
            done.settledDay = prices->Day();
    }
    // The day's figures start at 0; what this run's orders of the new day
    // froze is frozen again (the stored lines hold nothing frozen).
    std::vector<Fund> funds;
    accounts.LocalAccounts().CopyFunds(funds);
    for (const Fund& fund : funds)
        if (fund.Account == account)
            accounts.SetDayFigures(account, fund.AccountType, FundDayFigures());
    Freeze(accounts, account, frozen);
    // Shares of earlier days sell: those of the lines and this run's earlier
    // day's buys applied above; the new day's go on again below, by the T+1 rule.
    FreeEarlierBuys(accounts, account);
    ApplyNewDaysFillsAgain(accounts, takenOff, read.turn.today);
    ApplyUnstoredFills(accounts, account, later, nullptr);
    return done;
}
