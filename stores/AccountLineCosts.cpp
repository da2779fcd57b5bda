// The account store's line costs: what the open contracts of each futures and
// options line were opened at and the margin they took, their marks, and the
// equity of the fund lines that follows from them.

#include "stores/AccountManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Refuses NaN, infinities, zero and negative prices, so a missing price can never become a mark or
// enter a floating profit.
bool Usable(double price)
{
    return std::isfinite(price) && price > 0.0;
}

// The 持仓盈亏 of a line at its mark: long lines gain as the price rises.
double Floating(uint8_t slot, const LineCost& line)
{
    if (!line.marked || line.quantity <= 0 || !Usable(line.mark))
        return 0.0;
    // The cost is the whole contract value, not a unit price. Two contracts with multiplier 10,
    // cost 70000 and mark 3520 are worth 70400: a long line gains 400, a short one loses 400.
    const double value = line.mark * line.quantity * line.multiplier - line.cost;
    return IsLongSlot(slot) ? value : -value;
}

} // namespace

LineCost AccountManager::ReadLineCost(int32_t account, INSTRUMENT instrument, uint8_t slot) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = lineCosts.find(LineKey{account, instrument, slot});
    return found == lineCosts.end() ? LineCost() : found->second;
}

// Position and cost are copied under one lock, so a fill booked by another thread cannot fall
// between them. Whichever of the two is not stored comes back default-constructed.
void AccountManager::ReadLineWithCost(int32_t account, INSTRUMENT instrument, uint8_t slot, Position1& line,
                                      LineCost& cost) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const TradeAccount* held = localAccounts.FindUnlocked(account);
    const Position1* stored = held ? held->FindPositionUnlocked(instrument, slot) : nullptr;
    line = stored ? *stored : Position1();
    const auto found = lineCosts.find(LineKey{account, instrument, slot});
    cost = found == lineCosts.end() ? LineCost() : found->second;
}

// The caller holds the mutex. Quantities and amounts are added to the line, which is created if
// new, while fund kind, marked flag and multiplier are replaced by the delta's. A close therefore
// comes in as negative quantity, cost and margin.
void AccountManager::AddLineCostUnlocked(const LineCostDelta& delta)
{
    LineCost& line = lineCosts[LineKey{delta.account, delta.instrument, delta.slot}];
    line.fundKind = delta.fundKind;
    line.marked = delta.marked;
    line.multiplier = delta.multiplier;
    line.quantity += delta.quantity;
    line.cost += delta.cost;
    line.margin += delta.margin;
    line.todayQuantity += delta.todayQuantity;
    line.todayCost += delta.todayCost;
    line.todayMargin += delta.todayMargin;
    if (line.quantity <= 0) {
        // Nothing open: no cost or margin is left over from rounding.
        line.quantity = 0;
        line.cost = 0.0;
        line.margin = 0.0;
    }
    // Today's part can never exceed the whole line. With 3 contracts open and 5 counted as
    // today's, it becomes 3 and takes the line's full cost and margin; with nothing left of today,
    // its amounts are cleared as well.
    if (line.todayQuantity <= 0 || line.quantity == 0) {
        line.todayQuantity = 0;
        line.todayCost = 0.0;
        line.todayMargin = 0.0;
    } else if (line.todayQuantity >= line.quantity) {
        // All of it opened today.
        line.todayQuantity = line.quantity;
        line.todayCost = line.cost;
        line.todayMargin = line.margin;
    }
    // A fill is marked at the last tick when there is one, else at its own
    // price: the last price the desk knows.
    if (Usable(delta.price)) {
        // An unusable price leaves the earlier mark in place. The flag is also set while stored
        // lines are being restored, which is why RestoreLineCostsUnlocked decides it again
        // afterwards.
        line.mark = delta.price;
        line.markOfToday = true;
    }
}

// The caller holds the mutex and has already added its own change to Balance and Available; the
// deltas passed here only carry that change on into the equity and the day's profit. Stock funds
// are left alone.
void AccountManager::RefreshEquityUnlocked(Fund& fund, double balanceDelta, double initialDelta)
{
    if (fund.AccountType == AT_Stock)
        return;
    double floating = 0.0;
    for (const auto& entry : lineCosts) {
        const LineKey& key = entry.first;
        if (std::get<0>(key) == fund.Account && entry.second.fundKind == fund.AccountType)
            floating += Floating(std::get<2>(key), entry.second);
    }
    // By differences: a line pushed by a server keeps what its counter said.
    double& held = floatingInAvailable[FundRowKey(fund.Account, fund.AccountType)];
    // With 400 held and 1000 floating now, 600 moves. If the balance also fell by 5 for a fee,
    // Available gains 600 here, and DynamicEquity and TodayPL gain 595 each.
    const double moved = floating - held;
    held = floating;
    fund.Available += moved;
    fund.DynamicEquity += balanceDelta + moved;
    fund.TodayPL += balanceDelta - initialDelta + moved;
}

// Account 0 drops the figures of all accounts. The remembered floating has to go together with the
// lines: if it stayed, the next refresh would take a profit back out of a fund that was rebuilt
// without it.
void AccountManager::DropLineCostsUnlocked(int32_t account)
{
    for (auto it = lineCosts.begin(); it != lineCosts.end();)
        it = account == 0 || std::get<0>(it->first) == account ? lineCosts.erase(it) : std::next(it);
    // FundRowKey is account x 4 + kind.
    for (auto it = floatingInAvailable.begin(); it != floatingInAvailable.end();)
        it = account == 0 || it->first / 4 == account ? floatingInAvailable.erase(it) : std::next(it);
    for (auto it = dayFigures.begin(); it != dayFigures.end();)
        it = account == 0 || it->first / 4 == account ? dayFigures.erase(it) : std::next(it);
}

// Books a fill as one step under one lock, so no reader sees the position without its cost or
// funds. positionsOut receives one entry per position in the same order, null where the slot was
// refused.
Fund* AccountManager::AddFillDeltas(const Fund& fund, const std::vector<Position1>& positions,
                                    const std::vector<LineCostDelta>& costs, std::vector<Position1*>& positionsOut,
                                    const FundDayFigures& figures)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const Position1& delta : positions)
        positionsOut.push_back(AddPositionDeltaUnlocked(delta));
    // The costs go in before the fund, because adding the fund delta sums the floating profit over
    // the lines; in the other order the equity would miss this fill until the next refresh.
    for (const LineCostDelta& delta : costs)
        AddLineCostUnlocked(delta);
    Fund* stored = AddFundDeltaUnlocked(fund);
    // Without a fund row the positions and costs stay booked, but no day figures are kept and null
    // is returned.
    if (stored) {
        FundDayFigures& day = dayFigures[FundRowKey(fund.Account, fund.AccountType)];
        day.closeProfit += figures.closeProfit;
        day.fees += figures.fees;
    }
    return stored;
}

// Takes what was realised today out of the day's profit: a TodayPL of 580 with 200 closed profit
// and 20 fees leaves 400 on the open lines.
double FundHoldingPL(const Fund& fund, const FundDayFigures& day)
{
    return fund.AccountType == AT_Stock ? 0.0 : fund.TodayPL - day.closeProfit + day.fees;
}

FundDayFigures AccountManager::ReadDayFigures(int32_t account, uint8_t kind) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = dayFigures.find(FundRowKey(account, kind));
    return found == dayFigures.end() ? FundDayFigures() : found->second;
}

// Replaces the figures, where AddFillDeltas adds to them. A restore of the lines drops them, so
// they have to be set after it.
void AccountManager::SetDayFigures(int32_t account, uint8_t kind, const FundDayFigures& figures)
{
    std::lock_guard<std::mutex> lock(mutex);
    dayFigures[FundRowKey(account, kind)] = figures;
}

// All marks are set first and the funds refreshed afterwards, since a refresh sums over every line
// of the fund. The answer is true only when at least one fund was refreshed, not when merely a
// mark changed.
bool AccountManager::MarkPrice(INSTRUMENT instrument, double price, std::vector<Fund*>& changed)
{
    if (!Usable(price))
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::pair<int32_t, uint8_t>> lines;
    for (auto& entry : lineCosts) {
        if (std::get<1>(entry.first) != instrument || !entry.second.marked)
            continue;
        // A price of the day even where it equals the mark carried over.
        entry.second.markOfToday = true;
        if (entry.second.mark == price)
            continue;
        entry.second.mark = price;
        // A line with nothing open takes the new mark but has no floating profit, so its fund
        // needs no refresh.
        if (entry.second.quantity > 0)
            lines.emplace_back(std::get<0>(entry.first), entry.second.fundKind);
    }
    bool moved = false;
    for (const auto& line : lines) {
        Fund* fund = localAccounts.FindFundUnlocked(line.first, line.second);
        // An account holding the instrument both long and short is listed twice; the search lets
        // its fund be refreshed once. Funds already in `changed` on entry are skipped too.
        if (!fund || std::find(changed.begin(), changed.end(), fund) != changed.end())
            continue;
        RefreshEquityUnlocked(*fund, 0.0, 0.0);
        changed.push_back(fund);
        moved = true;
    }
    return moved;
}

void AccountManager::RestoreLineCosts(int32_t account, const std::vector<LineCostDelta>& lines, double startOfDay,
                                      const std::map<INSTRUMENT, double>* marksOfToday)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::map<INSTRUMENT, double> held;
    // Without given marks, those the store holds as prices of the day are used. They are copied
    // out here because the restore below drops the lines they sit on.
    if (!marksOfToday) {
        for (const auto& entry : lineCosts)
            if (std::get<0>(entry.first) == account && entry.second.markOfToday)
                held.emplace(std::get<1>(entry.first), entry.second.mark);
        marksOfToday = &held;
    }
    RestoreLineCostsUnlocked(account, lines, startOfDay, *marksOfToday);
}

// Gives each line as a delta from zero, so that RestoreLineCosts can rebuild it by adding. The
// mark travels as the price, but whether it was a price of the day is not carried.
std::vector<LineCostDelta> AccountManager::CopyLineCosts(int32_t account) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<LineCostDelta> lines;
    for (const auto& entry : lineCosts) {
        if (std::get<0>(entry.first) != account)
            continue;
        const LineCost& cost = entry.second;
        LineCostDelta line;
        line.account = account;
        line.instrument = std::get<1>(entry.first);
        line.slot = std::get<2>(entry.first);
        line.fundKind = cost.fundKind;
        line.marked = cost.marked;
        line.multiplier = cost.multiplier;
        line.quantity = cost.quantity;
        line.cost = cost.cost;
        line.margin = cost.margin;
        line.price = cost.mark;
        line.todayQuantity = cost.todayQuantity;
        line.todayCost = cost.todayCost;
        line.todayMargin = cost.todayMargin;
        lines.push_back(line);
    }
    return lines;
}

void AccountManager::StartNewDay(int32_t account, const std::vector<LineCostDelta>& settledLines,
                                 const std::map<uint8_t, double>& settled)
{
    std::lock_guard<std::mutex> lock(mutex);
    TradeAccount* held = localAccounts.FindUnlocked(account);
    std::vector<Fund*> funds;
    if (held)
        held->GetFundsUnlocked(funds);
    for (Fund* fund : funds) {
        const auto booked = settled.find(fund->AccountType);
        // The settled gain, keyed by fund kind, enters the balance before the restore, because the
        // restore derives available funds and equity from the balance.
        if (booked != settled.end())
            fund->Balance += booked->second;
    }
    // NaN keeps the restore from setting a start-of-day equity, which the loop below does, and the
    // empty map leaves no mark counted as a price of the new day.
    RestoreLineCostsUnlocked(account, settledLines, std::nan(""), {});
    // The day starts from the settled balance; what a line left unsettled
    // floats from its cost is the day's 今日盈亏, as at the counter.
    for (Fund* fund : funds) {
        // With a balance of 100000, nothing booked and a line still floating 400, the equity is
        // 100400 and the new day opens with a TodayPL of 400.
        fund->InitialEquity = fund->Balance;
        if (fund->AccountType != AT_Stock)
            fund->TodayPL = fund->DynamicEquity - fund->InitialEquity;
    }
}

// Brings a settlement into a day that is already running. Existing lines get the settled cost and
// margin and keep their quantities; settled lines not held any more are skipped, as are stock
// funds.
void AccountManager::SettleLate(int32_t account, const std::vector<LineCostDelta>& settledLines,
                                const std::map<uint8_t, double>& settled)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const LineCostDelta& line : settledLines) {
        const auto found = lineCosts.find(LineKey{account, line.instrument, line.slot});
        if (found == lineCosts.end())
            continue;
        found->second.cost = line.cost;
        found->second.margin = line.margin;
        // A settlement price only replaces a mark that is not of today; once the day has brought a
        // price, that one stays.
        if (found->second.marked && !found->second.markOfToday && Usable(line.price))
            found->second.mark = line.price;
    }
    TradeAccount* held = localAccounts.FindUnlocked(account);
    std::vector<Fund*> funds;
    if (held)
        held->GetFundsUnlocked(funds);
    for (Fund* fund : funds) {
        if (fund->AccountType == AT_Stock)
            continue;
        const auto booked = settled.find(fund->AccountType);
        const double gain = booked == settled.end() ? 0.0 : booked->second;
        double margin = 0.0;
        for (const auto& entry : lineCosts)
            if (std::get<0>(entry.first) == account && entry.second.fundKind == fund->AccountType)
                margin += entry.second.margin;
        // The difference is taken before the stored margin is overwritten: a margin rising from
        // 7000 to 7200 takes 200 out of Available.
        const double moved = margin - fund->Margin;
        fund->Margin = margin;
        fund->Balance += gain;
        // The gain belongs to the day before, so the starting equity rises with the balance. If a
        // line's floating 400 is booked and its cost moves up by 400, DynamicEquity stays the same
        // and TodayPL falls by 400.
        fund->InitialEquity += gain;
        fund->Available += gain - moved;
        // The lines' floating gives up what the balance took.
        RefreshEquityUnlocked(*fund, gain, gain);
    }
}

// The caller holds the mutex. The account's old lines are dropped first, because the given ones
// are added and would otherwise double what is there; given lines of other accounts are ignored.
// Day figures are dropped as well.
void AccountManager::RestoreLineCostsUnlocked(int32_t account, const std::vector<LineCostDelta>& lines,
                                              double startOfDay, const std::map<INSTRUMENT, double>& marksOfToday)
{
    DropLineCostsUnlocked(account);
    for (const LineCostDelta& line : lines)
        if (line.account == account)
            AddLineCostUnlocked(line);
    // A stored mark carries no day: only one the desk holds as a price of
    // the day is one. Another may be the ended day's, carried by a take-up.
    for (auto& entry : lineCosts) {
        if (std::get<0>(entry.first) != account)
            continue;
        const auto today = marksOfToday.find(std::get<1>(entry.first));
        entry.second.markOfToday = today != marksOfToday.end() && today->second == entry.second.mark;
    }
    TradeAccount* held = localAccounts.FindUnlocked(account);
    if (!held)
        return;
    std::vector<Fund*> funds;
    held->GetFundsUnlocked(funds);
    for (Fund* fund : funds) {
        if (fund->AccountType == AT_Stock)
            continue;
        // Only a futures fund takes the given starting equity; a NaN or infinite value leaves the
        // stored one.
        if (fund->AccountType == AT_Futures && std::isfinite(startOfDay))
            fund->InitialEquity = startOfDay;
        double margin = 0.0;
        for (const auto& entry : lineCosts)
            if (std::get<0>(entry.first) == account && entry.second.fundKind == fund->AccountType)
                margin += entry.second.margin;
        // The fund is rebuilt from its balance without any floating, and holds for working orders
        // are cleared. The remembered floating is set to 0 so the refresh adds all of it: balance
        // 100000, margin 7000 and floating 400 give 93400 available and an equity of 100400.
        fund->Margin = margin;
        fund->Frozen = 0.0;
        fund->Available = fund->Balance - margin;
        fund->DynamicEquity = fund->Balance;
        fund->TodayPL = fund->Balance - fund->InitialEquity;
        floatingInAvailable[FundRowKey(account, fund->AccountType)] = 0.0;
        RefreshEquityUnlocked(*fund, 0.0, 0.0);
    }
}
