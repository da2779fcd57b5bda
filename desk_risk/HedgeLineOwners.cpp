/*
 * Decides which line of a book account an instrument's position, orders and fills belong to, and
 * works out what the account was worth at the start of the day. The account's position in an
 * instrument goes to one line, recorded in the entry's Owners: EnsureHolding claims it for the
 * first line that asks, and GiveUnderlying moves it to the line of that underlying. Lookups by
 * instrument ask Owners first and search the lines after that. TradeAcc has to be resolved before
 * holdings are made, since EnsureHolding takes the starting position from it.
 */
#include "desk_risk/HedgeLineOwners.h"

#include "foundation/Logger.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/AccountManager.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/InstrumentIds.h"
#include "stores/OrderStore.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// An order that names no underlying itself is looked up in the order store by its id; 0 when
// neither names one.
INSTRUMENT SendingLineOf(const Order& order)
{
    if (order.HedgeUnderlying != 0)
        return order.HedgeUnderlying;
    Order stored;
    OrderStore* store = OrderStore::Instance();
    return store && store->CopyOrder(order.OrderId, stored) ? stored.HedgeUnderlying : 0;
}

uint8_t SentByOf(const Order& order)
{
    // The underlying, not the sender, tells whether the order's own hedge fields are filled in.
    if (order.HedgeUnderlying != 0)
        return order.HedgeSentBy;
    Order stored;
    OrderStore* store = OrderStore::Instance();
    return store && store->CopyOrder(order.OrderId, stored) ? stored.HedgeSentBy : uint8_t{HO_Unknown};
}

INSTRUMENT SendingLineOfFill(const Trade& fill)
{
    Order stored;
    OrderStore* store = OrderStore::Instance();
    return store && store->CopyOrder(fill.OrderId, stored) ? stored.HedgeUnderlying : 0;
}

// Null for instrument 0 and for the underlying, which is counted in line.Position and would
// otherwise be valued twice. A holding made without fromAccount, or for an instrument another line
// owns, starts at 0.
HedgeHolding* EnsureHolding(AccountInstrumentHedge& line, INSTRUMENT instrument, bool fromAccount)
{
    if (instrument == 0 || instrument == line.Underlying)
        return nullptr;
    if (HedgeHolding* held = FindHolding(line, instrument))
        return held;
    HedgeHolding holding;
    holding.Instrument = instrument;
    const bool spread = line.Entry && line.Entry->Mode == EM_Spread;
    bool owns = fromAccount;
    if (owns && line.Entry) {
        // The lookup creates an empty slot for an unclaimed instrument, which is filled at once,
        // so no null owner is left for LineOfInstrument to return.
        AccountInstrumentHedge*& owner = line.Entry->Owners[instrument];
        if (!owner)
            owner = &line;
        owns = owner == &line;
    }
    // A line in spread mode still becomes the owner, but its holding starts from 0.
    if (owns && !spread && line.TradeAcc)
        holding.InitialPosition = line.TradeAcc->GetNetPosition(instrument);
    holding.Position = holding.InitialPosition;
    if (const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold())
        if (const PrevDayQuote* quote = quotes->Find(instrument))
            holding.PreClose = quote->Close;
    if (holding.InitialPosition != 0 && std::isnan(holding.PreClose))
        WarnMissingPreviousClose(instrument, QStringLiteral("对冲盈亏不计"));
    // The multiplier the line's orders are sized with, else the class record's.
    double multiplier = line.HedgeRef && line.HedgeRef->Hedge == instrument ? line.HedgeRef->Multiplier : 0.0;
    if (!(multiplier > 0))
        multiplier = GetContractMultiplier(instrument);
    holding.Multiplier = multiplier > 0 ? multiplier : 1.0;
    line.Holdings.push_back(holding);
    return &line.Holdings.back();
}

// Takes the account's starting position from a line that claimed the instrument as a hedge and
// leaves it the rest: Position 120 with InitialPosition 100 becomes 20 and 0. The new owner's own
// Position is not set here.
void GiveUnderlying(AccountHedgeEntry& entry, AccountInstrumentHedge& line)
{
    AccountInstrumentHedge*& owner = entry.Owners[line.Underlying];
    if (owner && owner != &line)
        if (HedgeHolding* held = FindHolding(*owner, line.Underlying)) {
            held->Position -= held->InitialPosition;
            held->InitialPosition = 0;
        }
    owner = &line;
}

bool LineTrades(AccountInstrumentHedge& line, INSTRUMENT instrument)
{
    return instrument == line.Underlying || (line.HedgeRef && line.HedgeRef->Hedge == instrument) ||
           FindHolding(line, instrument) != nullptr;
}

// Without a recorded owner the instrument must be traded by exactly one line; two candidates give
// null, because either choice could book a fill to the wrong line.
AccountInstrumentHedge* LineOfInstrument(const AccountHedgeEntry& entry, INSTRUMENT instrument)
{
    auto owner = entry.Owners.find(instrument);
    if (owner != entry.Owners.end())
        return owner->second;
    AccountInstrumentHedge* found = nullptr;
    for (const auto& item : entry.ByInstrument) {
        if (!LineTrades(*item.second, instrument))
            continue;
        if (found)
            return nullptr;
        found = item.second;
    }
    return found;
}

AccountInstrumentHedge* LineOfBook(const AccountHedgeEntry& entry, INSTRUMENT instrument, int16_t strategy)
{
    if (AccountInstrumentHedge* line = LineOfInstrument(entry, instrument))
        return line;
    // Only in account value mode may a strategy stand in for the instrument, as there the line is
    // valued by the whole account and not by its holdings.
    if (entry.Mode != EM_AccountValue)
        return nullptr;
    auto it = entry.ByStrategy.find(strategy);
    return it == entry.ByStrategy.end() ? nullptr : it->second;
}

void ResolveTradeAccount(AccountInstrumentHedge& line)
{
    AccountManager* store = AccountManager::Instance();
    TradeAccount* current = store ? store->LocalAccounts().Find(line.Account) : nullptr;
    // A failed lookup keeps the earlier pointer instead of clearing it.
    if (current)
        line.TradeAcc = current;
}

void HoldLinkedInstruments(AccountInstrumentHedge& line, const std::function<int32_t(INSTRUMENT)>& dayFills)
{
    if (!line.Entry || line.Entry->Mode == EM_AccountValue)
        return;
    std::vector<const HedgeLink*> links;
    HedgeInstrumentMap::Instance().List(line.Underlying, links);
    for (const HedgeLink* link : links) {
        const INSTRUMENT instrument = link->Hedge;
        if (instrument == line.Underlying || FindHolding(line, instrument))
            continue;
        const int32_t held = line.TradeAcc ? line.TradeAcc->GetNetPosition(instrument) : 0;
        const int32_t filled = dayFills ? dayFills(instrument) : 0;
        // An instrument with a net position of 0 still gets its holding when it was filled today,
        // so that its trading result has a place to be counted.
        if (held != 0 || filled != 0)
            EnsureHolding(line, instrument, true);
    }
}

// Buys and reverse repos add and every other direction subtracts: a sale of 300 gives -300.
int64_t NetMoveOf(const Trade& fill)
{
    const bool up = fill.Direction == Side_Buy || fill.Direction == Side_ReverseRepo;
    return up ? fill.MatchedQuantity : -static_cast<int64_t>(fill.MatchedQuantity);
}

// Values the present positions at previous prices and takes the day's net fills back out. With 300
// shares now, 100 of them bought today, and a previous close of 10, a GetPreMV of 3000 less 100 *
// 10 gives 2000. A net sale is negative and so adds its value back.
double StartOfDayValue(const TradeAccount& account, const std::map<INSTRUMENT, int64_t>& dayFills)
{
    const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold();
    // GetPreMV's rule for a price it can use.
    auto previous = [&quotes](INSTRUMENT instrument) -> const PrevDayQuote* {
        const PrevDayQuote* quote = quotes ? quotes->Find(instrument) : nullptr;
        return quote && quote->Close >= 0 ? quote : nullptr;
    };
    std::map<INSTRUMENT, int64_t> held;
    std::vector<Position1> positions;
    account.CopyPositions(positions);
    for (const Position1& p : positions)
        held[p.Instrument] += IsLongSlot(p.Slot) ? p.Total : -static_cast<int64_t>(p.Total);
    // Rolls the quantities back to the start of the day. An instrument sold out today reappears, 0
    // - (-100) = 100, and so needs a previous price as well.
    for (const auto& fill : dayFills)
        held[fill.first] -= fill.second;
    for (const auto& line : held)
        if (line.second != 0 && !IsRepo(line.first) && !previous(line.first))
            return std::numeric_limits<double>::quiet_NaN();

    double value = account.GetPreMV(true, false);
    for (const auto& fill : dayFills) {
        // A repo counts at its face, 100 a unit, as GetPreMV counts it.
        if (IsRepo(fill.first)) {
            value -= fill.second * 100.0;
            continue;
        }
        // An instrument without a usable quote was not held at the start of the day, or the loop
        // above would have returned NaN.
        const PrevDayQuote* quote = previous(fill.first);
        if (!quote)
            continue;
        const double price = IsDerivative(fill.first) ? quote->Settle : quote->Close;
        value -= fill.second * price * GetContractMultiplier(fill.first);
    }
    return value;
}

bool AwaitsPreviousPrice(const AccountInstrumentHedge& line)
{
    if (line.Entry && line.Entry->Mode == EM_AccountValue)
        return line.TradeAcc && std::isnan(line.PreMarketValue);
    // A holding that started the day at 0 needs no previous close, so it never keeps the line
    // waiting.
    for (const HedgeHolding& holding : line.Holdings)
        if (holding.InitialPosition != 0 && std::isnan(holding.PreClose))
            return true;
    return false;
}
