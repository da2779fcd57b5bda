#pragma once

#include "app/records/TradingRecords.h"
#include "stores/LotAndTick.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

struct AccountInstrumentHedge;
struct HedgeLink;

// What a hedge order is sized and priced from, taken from a line while the
// manager's lock is held, so the order can be sent after the lock is released.
struct HedgeOrderInput
{
    int32_t Account = 0;
    int16_t Strategy = -1;
    int32_t HedgeKind = 2;
    uint8_t PriceLevel = 255;
    uint8_t OffsetChoice = 1;
    double Exposure = 0.0;
    INSTRUMENT Underlying = 0;
    bool HasHedgeRef = false;
    INSTRUMENT HedgeInstrument = 0;
    double HedgeMultiplier = 1.0;
    bool HasTick = false;  // the order instrument's tick was found
    Tick OrderTick;        // copy of the tick the order is priced from
    // A sell of a Shanghai or Shenzhen stock or fund is never short: it is cut
    // to the account's available quantity of it, read here; -1 no such limit
    // (derivatives, and every buy).
    int32_t Sellable = -1;
    // An order that takes funds (a future or option opening, a stock or fund
    // buy) is cut to what the account's funds carry, read here.
    struct Carry
    {
        // Whole contracts (stocks and funds: whole lots of shares) of a buy
        // and of a sell at the price each would go at, the closes of a
        // close-first (先平) order included; -1 no such limit.
        int32_t Buy = -1;
        int32_t Sell = -1;
        double Funds = 0.0;  // the fund line's available
        // What a closing (平, 平今) buy and sell may still close; -1 no such
        // limit (the order opens, or closes first and opens the rest).
        int32_t BuyClose = -1;
        int32_t SellClose = -1;
    } Carryable;
    // Whether a cut is told the user (a system message); the hedge manager
    // tells it once per line.
    bool TellCut = true;
    // What of the line sends the order (HedgeOrigin), written into it.
    uint8_t SentBy = HO_Unknown;
    // The most units the order may carry: a lot more, filled, would leave the
    // line more exposure than it had, and its next look would take it back
    // (HedgeReview::MostUnits); -1 no such limit (a flat).
    int32_t Most = -1;
};

// What the hedge orders planned in one review take from their accounts before
// any of them is sent: a later line of the review plans on what the earlier
// ones left, so that no second order of one account is refused for funds or
// quantities the first has taken.
struct HedgeReservations
{
    std::map<std::pair<int32_t, uint8_t>, double> Funds;  // by (account, fund line)
    std::map<std::pair<int32_t, INSTRUMENT>, int32_t> Sells;  // of a stock's or fund's 可用
    // The closing parts of close-first (先平) orders, by (account, instrument, side).
    std::map<std::tuple<int32_t, INSTRUMENT, uint8_t>, int32_t> Closes;
    // The sides planned in an instrument of an account: bit 1 a buy, bit 2 a sell.
    std::map<std::pair<int32_t, INSTRUMENT>, uint8_t> Sides;
};

// Posts a notice of the desk's risk (风控) to the system messages.
void PostRiskNotice(const QString& text);

// Whether the account may sell the instrument only out of what it holds: a
// Shanghai or Shenzhen stock or fund (ETF), repos excepted.
bool SellsOnlyWhatIsHeld(INSTRUMENT instrument);
// The account's available (可用) quantity of a stock or fund; 0 without one.
int32_t AvailableToSell(int32_t account, INSTRUMENT instrument);
// What the account's funds carry of a hedge order in the instrument priced
// from the tick at the level, with that offset, less what taken holds.
HedgeOrderInput::Carry FundsCarry(int32_t account, INSTRUMENT instrument, const Tick& tick, uint8_t level,
                                  uint8_t offset, const HedgeReservations* taken = nullptr);

// A copy of the hedge instrument's latest tick; false when it has none.
bool ReadHedgeTick(const HedgeLink& link, Tick& out);

// The line's values and a copy of the tick its order would use, its limits
// less what taken holds. Tick copies go through the tick store when there is one.
HedgeOrderInput TakeHedgeOrderInput(const AccountInstrumentHedge& line, const HedgeReservations* taken = nullptr);

// The instrument the line's orders trade: its hedge instrument, else its underlying.
INSTRUMENT OrderInstrumentOf(const HedgeOrderInput& input);

// Adds what an order of the signed quantity (as PlanHedgeQuantity gives it)
// takes from its account to taken.
void ReserveHedgeOrder(const HedgeOrderInput& input, int32_t quantity, HedgeReservations& taken);

// The price an order of the line on that side would go at (NaN without one).
double PlannedHedgePrice(const HedgeOrderInput& input, bool buy);

// Whether an order on side at price would trade with a working order of the
// other side at otherPrice, by the exchange's rule: a buy at or above a sell,
// a sell at or below a buy. A working order without a limit price (0 or
// less) meets any; a planned one without a price is never sent.
bool PricesCross(uint8_t side, double price, double otherPrice);

// The exposure one unit of the order instrument carries, as
// HedgeOrderQuantity counts it (multiplier x the order tick's last); NaN
// without a price.
double ExposurePerUnit(const HedgeOrderInput& input);

// What the exchange takes of a hedge order of the line on side (LotOf):
// steps of 1 for a derivative, a stock's or fund's lot (100) as the line buys
// it, a 科创板 stock's least of 200 then steps of 1; for a 科创板 sell, a rest
// held (Sellable) under 200 is the least, as it goes whole.
OrderLot HedgeLotUnits(const HedgeOrderInput& input, uint8_t side);

// Signed quantity of percent % of the exposure (negative sells); 0 when none.
// With a hedge instrument: rounded half away from zero; else truncated.
int32_t HedgeOrderQuantity(const HedgeOrderInput& input, uint32_t percent);

// The signed quantity SendHedgeOrder would send for percent % of the exposure:
// stocks and funds sized to their board's rule, no more than Most (in what
// the rule takes, uncounted as a cut), a sell cut to Sellable (by the rule again),
// a close cut to what may be closed, an order that takes funds cut to what
// they carry (Carryable); 0 when nothing would go. cut (optional) tells
// whether the order was cut.
int32_t PlanHedgeQuantity(const HedgeOrderInput& input, uint32_t percent, bool* cut = nullptr);

// A new order, or null when a stock or fund order sizes to nothing by its
// board's rule (lots of 100; a 科创板 stock from 200 up, a sell of the whole
// rest wholeRest as it is).
std::unique_ptr<Order> MakeHedgeOrder(INSTRUMENT instrument, const Tick& tick, int32_t quantity, double price,
                                      int32_t account, int16_t strategy, uint8_t level, uint8_t offset,
                                      int32_t wholeRest = -1);

// Sends percent % of the exposure through the order splitter; true when an
// order went (and for the basket kind, which sends nothing). The order, and
// every child the splitter cuts it into, carries the sending line
// (HedgeUnderlying). A sell cut to what the account holds, or an opening cut
// to what its funds carry, says so (TellCut). Never call it while holding a
// hedge manager's lock: the order comes back into the managers' order
// callbacks on this thread.
bool SendHedgeOrder(const HedgeOrderInput& input, uint32_t percent);
bool SendHedgeOrder(const AccountInstrumentHedge& line, uint32_t percent);

// While held (the exit question is open) hedging sends and cancels nothing:
// the lines decide nothing, and SendHedgeOrder and CancelHedgeOrder do
// nothing. Holding waits for a send or cancel under way to come back, so what
// the question then reads stays as it is. Never hold while holding a hedge
// manager's lock.
void HoldHedging(bool hold);
bool HedgingHeld();

// Asks for a working hedge order to be cancelled; its cancelled status comes
// back into the managers' order callback (at once from the local book). Never
// call it while holding a hedge manager's lock.
void CancelHedgeOrder(ORDER_ID orderId);

// A decision from its taking to its last send or cancel, as one step against
// the hold: a hold waits for it to end, and a decision taken before the hold
// is sent in full (none is half-applied, its count taken and nothing sent).
// Take it before the hedge manager's lock; under it, send and cancel with
// the overloads that take the pass.
class HedgingPass
{
public:
    HedgingPass();
    ~HedgingPass();
    HedgingPass(const HedgingPass&) = delete;
    HedgingPass& operator=(const HedgingPass&) = delete;
    // Held when the pass was taken: decide nothing.
    bool Held() const { return held; }

private:
    bool held = false;
};
bool SendHedgeOrder(const HedgeOrderInput& input, uint32_t percent, const HedgingPass& pass);
void CancelHedgeOrder(ORDER_ID orderId, const HedgingPass& pass);
