#pragma once

#include "app/records/TradingRecords.h"
#include "foundation/PackedDateTime.h"

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

struct AccountInstrumentHedge;

// A hedge line as it outlives a reload: (book account, underlying).
using HedgeLineKey = std::pair<int32_t, INSTRUMENT>;
HedgeLineKey KeyOfLine(const AccountInstrumentHedge& line);

// The hedge orders of the lines: whose each order is, what it has yet to
// fill, whether a cancel of it is in flight. The live order and fill
// callbacks and the rebuild's replay of the order store feed it through the
// same two calls, and it keeps each line's working count and amount.
//
// Which line an order belongs to: the line that sent it, as the order record
// says (Order::HedgeUnderlying), by (account, underlying), through reloads
// and restarts too. Only such orders and their fills come here: another
// order of the account (manual, algorithm, another line's) is never a line's
// working order; its fills move the book's position (the manager books them
// to the line of the instrument) but release nothing here.
//
// Quantities: an order's open quantity is what it has yet to fill less what
// its booked fills took. At a final status only the part it did not fill is
// given back: a 全部成交 before its trade keeps the filled, not yet booked
// quantity working until its trades come in full (one trade may come in
// several); a cancelled order keeps only what was booked by then. An order
// whose trades stay short is settled by what was traded only when its line
// gives up waiting (SettleShort).
//
// Not thread-safe: the hedge manager calls it under its lock.
class HedgeOrderLedger
{
public:
    // What a line has working.
    struct Working
    {
        int32_t Orders = 0;            // orders that work, a final one waiting for its fill included
        int32_t Decisions = 0;         // the decisions they were sent by: the children of one split count once
        std::vector<ORDER_ID> Ids;     // those orders, oldest first
        int32_t Buys = 0;              // open quantities by side
        int32_t Sells = 0;
        bool CancelInFlight = false;   // a cancel of one of them awaits its confirmation
        std::vector<ORDER_ID> Cancellable;  // those not at a final status yet, with a rest open
        std::vector<ORDER_ID> BandSent;     // of those, the ones the line's band sent
        // The oldest order whose cancel awaits its confirmation, and since
        // when (the last cancel sent); 0 none.
        ORDER_ID CancelAwaited = 0;
        PackedDateTime CancelSince;
        // The oldest order at a final status whose trade has not come in
        // full, and since when; 0 none.
        ORDER_ID TradeAwaited = 0;
        PackedDateTime TradeSince;
    };

    // The line an order was given; false when the ledger does not know it.
    bool LineOf(ORDER_ID order, HedgeLineKey& out) const;

    // A report of order for line (the line that sent it). The first report
    // gives the order to the line for good, with the decision that sent it
    // (0 unknown, as in the day rebuilt from the store: such orders of a line
    // count as one decision).
    // sentBy (HedgeOrigin) says what of the line sent it; the first known one stays.
    void Report(AccountInstrumentHedge& line, const Order& order, uint64_t decision = 0,
                uint8_t sentBy = HO_Unknown);
    // A fill booked to line; only a fill of an order of that line releases
    // working quantity.
    void Fill(AccountInstrumentHedge& line, const Trade& fill);

    Working WorkingOf(const HedgeLineKey& line) const;
    // A cancel of the order was sent at `at`: none is sent again until its
    // final status, unless the line tries again after a wait.
    void CancelSent(ORDER_ID order, const PackedDateTime& at = PackedDateTime());
    // The order's trades stayed short of its final status: it is settled by
    // what was traded, and a later trade of it releases nothing.
    void SettleShort(ORDER_ID order, AccountInstrumentHedge& line);

    // The lines are built anew (a reload): what works is counted again from
    // the replay; which line an order belongs to and the cancels in flight stay.
    void Restart();

private:
    struct Entry
    {
        HedgeLineKey Line;
        uint64_t Decision = 0;
        uint8_t SentBy = HO_Unknown;
        uint8_t Direction = Side_Buy;
        INSTRUMENT Instrument = 0;
        double Price = 0.0;
        int32_t Quantity = 0;      // known from the first report at a working or final status
        int32_t Booked = 0;        // quantity of the fills booked
        int32_t FilledAtEnd = -1;  // at its final status, what the order filled; -1 before
        bool Counted = false;      // a working or final status was seen
        bool Skip = false;         // kept away from the hedge counts
        bool CancelInFlight = false;
        PackedDateTime CancelAt;   // the last cancel sent
        PackedDateTime FinalAt;    // its final status came
        bool SettledShort = false;  // settled by what was traded (kept through a reload)
    };
    static int32_t FilledAtFinal(const Order& order, const Entry& e);
    static int32_t OpenOf(const Entry& e);
    static bool Works(const Entry& e);
    static double AmountOf(const Entry& e);
    // The order's entry, made for the line at its first report or fill; none
    // when the order belongs to another line.
    Entry* EntryOf(const AccountInstrumentHedge& line, ORDER_ID id, uint64_t decision);
    // Applies what a change of e did to its line's count and amount.
    void Settle(AccountInstrumentHedge& line, ORDER_ID id, const Entry& before, const Entry& after);

    std::unordered_map<ORDER_ID, Entry> entries;
    std::map<HedgeLineKey, std::set<ORDER_ID>> workingByLine;
};
