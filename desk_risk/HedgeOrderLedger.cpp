/*
 * Keeps one entry per hedge order and derives from it what the order still has open and what that
 * is worth. Report and Fill may come in either order: each copies the entry, changes it and gives
 * both states to Settle, which applies the difference to the line's totals and to the index that
 * WorkingOf reads. FilledAtEnd is the turning point: while it is -1 the open quantity is measured
 * against the order's size, afterwards against what the order filled. Restart clears the ledger's
 * side only, so it needs lines whose own counts start from zero.
 */
#include "desk_risk/HedgeOrderLedger.h"

#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/HedgeLine.h"
#include "stores/SecuInfoManager.h"

#include <algorithm>
#include <set>

namespace {

// Strict, so of two equal times WorkingOf keeps the one it met first.
bool Earlier(const PackedDateTime& a, const PackedDateTime& b)
{
    return MillisecondsBetween(b, a) < 0;
}

} // namespace

HedgeLineKey KeyOfLine(const AccountInstrumentHedge& line)
{
    return {line.Account, line.Underlying};
}

// An order of 10 with 4 booked has 6 open. If it then ends with 3 unfilled, FilledAtEnd is 7 and 3
// stay open until their trades come. The floor at zero catches a trade booked after SettleShort: 4
// less 7 is 0, not -3.
int32_t HedgeOrderLedger::OpenOf(const Entry& e)
{
    if (!e.Counted || e.Skip)
        return 0;
    const int32_t filled = e.FilledAtEnd < 0 ? e.Quantity : e.FilledAtEnd;
    return std::max(filled - e.Booked, 0);
}

int32_t HedgeOrderLedger::FilledAtFinal(const Order& order, const Entry& e)
{
    // 全部成交 filled it all, booked or not. 部分成交部分撤单 filled what its
    // cancelled rest does not cover, and its fills may still be on the way.
    // Any other end left only what was booked.
    const int32_t booked = std::min(e.Booked, e.Quantity);
    if (order.Status == OS_Filled)
        return e.Quantity;
    // An order of 10 with 3 unfilled filled 7, or 8 if 8 are already booked. An unfilled rest of
    // zero or of the whole order says nothing usable here, so only the booked quantity counts.
    if (order.Status == OS_PartFilledPartCancelled && order.Unfilled > 0 && order.Unfilled < e.Quantity)
        return std::max(e.Quantity - order.Unfilled, booked);
    return booked;
}

// An order without a final status works even when its fills took it in full; after that status it
// works only while trades are outstanding.
bool HedgeOrderLedger::Works(const Entry& e)
{
    if (!e.Counted || e.Skip)
        return false;
    return e.FilledAtEnd < 0 || OpenOf(e) > 0;
}

double HedgeOrderLedger::AmountOf(const Entry& e)
{
    const int32_t open = OpenOf(e);
    // Leaving early keeps a price that is not a number out of the line's running sum, since zero
    // times NaN is still NaN.
    if (open == 0)
        return 0.0;
    const double sign = e.Direction == Side_Buy ? 1.0 : -1.0;
    // Buys count positive, sells negative: a sell with 2 open at 4000 and a multiplier of 300
    // gives -2,400,000.
    return sign * GetContractMultiplier(e.Instrument) * open * e.Price;
}

// Works on differences, so each change of an entry must pass here exactly once, with a copy taken
// before the change. The count and the index move only when the order starts or stops working; the
// amount follows every change.
void HedgeOrderLedger::Settle(AccountInstrumentHedge& line, ORDER_ID id, const Entry& before, const Entry& after)
{
    const bool was = Works(before);
    const bool is = Works(after);
    if (was != is) {
        line.WorkingCount.fetch_add(is ? 1 : -1);
        if (is)
            workingByLine[after.Line].insert(id);
        else
            workingByLine[after.Line].erase(id);
    }
    line.WorkingAmount += AmountOf(after) - AmountOf(before);
    if (!Works(after) && workingByLine.count(after.Line) && workingByLine[after.Line].empty())
        workingByLine.erase(after.Line);
    // Nothing works: no rounding rest of the amounts stays behind.
    if (line.WorkingCount.load() == 0)
        line.WorkingAmount = 0.0;
    // Copied last, so the shown amount takes in the finished sum and the reset to zero.
    line.WorkingAmountShown = line.WorkingAmount;
}

bool HedgeOrderLedger::LineOf(ORDER_ID order, HedgeLineKey& out) const
{
    auto it = entries.find(order);
    if (it == entries.end())
        return false;
    out = it->second.Line;
    return true;
}

HedgeOrderLedger::Entry* HedgeOrderLedger::EntryOf(const AccountInstrumentHedge& line, ORDER_ID id,
                                                   uint64_t decision)
{
    auto found = entries.find(id);
    if (found == entries.end()) {
        // A fill may come before its order's first report: either makes the
        // entry, for the line it came to.
        Entry fresh;
        fresh.Line = KeyOfLine(line);
        fresh.Decision = decision;
        found = entries.emplace(id, fresh).first;
    }
    // Null tells the caller to leave the order alone, as it belongs to another line. The pointer
    // stays good because entries are not erased and an unordered_map keeps its elements in place
    // when it grows.
    return found->second.Line == KeyOfLine(line) ? &found->second : nullptr;
}

void HedgeOrderLedger::Report(AccountInstrumentHedge& line, const Order& order, uint64_t decision, uint8_t sentBy)
{
    Entry* entry = EntryOf(line, order.OrderId, decision);
    if (!entry)
        return;
    Entry& e = *entry;
    const Entry before = e;
    if (e.SentBy == HO_Unknown)
        e.SentBy = sentBy;
    // Read again at each report, so a changed flag takes the order out of the line's totals or
    // back in through Settle.
    e.Skip = order.SkipHedgeFlag == '1';
    // One rule for the live reports and for the day rebuilt from the order store.
    const bool working = IsAcceptedWorkingStatus(order.Status);
    const bool final = !IsWorkingStatus(order.Status);
    // A working status that is not yet accepted is neither case and leaves the order uncounted.
    // Side, price and quantity are fixed by the first counting report; after Restart the replay
    // sets them again.
    if ((working || final) && !e.Counted) {
        e.Counted = true;
        e.Direction = order.Direction;
        e.Instrument = order.Instrument;
        e.Price = order.Price;
        e.Quantity = order.Quantity;
    }
    // Taken once, so a repeated final report neither restarts the wait measured from FinalAt nor
    // changes what was settled.
    if (final && e.FilledAtEnd < 0) {
        e.FilledAtEnd = FilledAtFinal(order, e);
        // The mark outlives Restart, so a replayed final status does not bring back a wait the
        // line gave up.
        if (e.SettledShort)
            e.FilledAtEnd = std::min(e.FilledAtEnd, e.Booked);
        e.CancelInFlight = false;
        e.FinalAt = HedgeClockNow();
    }
    Settle(line, order.OrderId, before, e);
}

void HedgeOrderLedger::Fill(AccountInstrumentHedge& line, const Trade& fill)
{
    Entry* entry = EntryOf(line, fill.OrderId, 0);
    if (!entry)
        return;
    Entry& e = *entry;
    const Entry before = e;
    // Fills ahead of the first report add up here without showing as working; if 4 are booked when
    // a report for 10 arrives, the order starts with 6 open.
    e.Booked += fill.MatchedQuantity;
    Settle(line, fill.OrderId, before, e);
}

HedgeOrderLedger::Working HedgeOrderLedger::WorkingOf(const HedgeLineKey& line) const
{
    Working out;
    auto ids = workingByLine.find(line);
    if (ids == workingByLine.end())
        return out;
    std::set<uint64_t> decisions;
    // The set gives the ids in ascending order, so "oldest first" rests on ids that grow with
    // time.
    for (ORDER_ID id : ids->second) {
        auto it = entries.find(id);
        if (it == entries.end())
            continue;
        const Entry& e = it->second;
        out.Orders += 1;
        if (decisions.insert(e.Decision).second)
            out.Decisions += 1;
        out.Ids.push_back(id);
        out.CancelInFlight = out.CancelInFlight || e.CancelInFlight;
        // Nothing to cancel of an order its fills took in full.
        if (e.FilledAtEnd < 0 && OpenOf(e) > 0) {
            out.Cancellable.push_back(id);
            if (e.SentBy == HO_Band)
                out.BandSent.push_back(id);
        }
        if (e.CancelInFlight && (out.CancelAwaited == 0 || Earlier(e.CancelAt, out.CancelSince))) {
            out.CancelAwaited = id;
            out.CancelSince = e.CancelAt;
        }
        // Settle has already dropped final orders with nothing open, so one found here still waits
        // for trades.
        if (e.FilledAtEnd >= 0 && (out.TradeAwaited == 0 || Earlier(e.FinalAt, out.TradeSince))) {
            out.TradeAwaited = id;
            out.TradeSince = e.FinalAt;
        }
        const int32_t open = OpenOf(e);
        (e.Direction == Side_Buy ? out.Buys : out.Sells) += open;
    }
    return out;
}

void HedgeOrderLedger::CancelSent(ORDER_ID order, const PackedDateTime& at)
{
    auto it = entries.find(order);
    // A cancel noted after the final status would stay in flight, since Report clears the mark
    // only when that status first arrives.
    if (it != entries.end() && it->second.FilledAtEnd < 0) {
        it->second.CancelInFlight = true;
        it->second.CancelAt = at;
    }
}

// Acts only after a final status. With 10 filled and 6 booked, FilledAtEnd drops to 6 and the
// missing 4 are released from the line. The caller must pass the order's own line, as the key is
// not compared here.
void HedgeOrderLedger::SettleShort(ORDER_ID order, AccountInstrumentHedge& line)
{
    auto it = entries.find(order);
    if (it == entries.end() || it->second.FilledAtEnd < 0)
        return;
    Entry& e = it->second;
    const Entry before = e;
    e.SettledShort = true;
    e.FilledAtEnd = std::min(e.FilledAtEnd, e.Booked);
    Settle(line, order, before, e);
}

void HedgeOrderLedger::Restart()
{
    workingByLine.clear();
    for (auto& item : entries) {
        Entry& e = item.second;
        e.Counted = false;
        // The replay books the day's fills again, so keeping the old quantity would count them
        // twice.
        e.Booked = 0;
        e.FilledAtEnd = -1;
        e.Quantity = 0;
    }
}
