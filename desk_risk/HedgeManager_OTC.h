#pragma once

#include "app/records/TradingRecords.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeOrderLedger.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/HedgeReview.h"
#include "desk_risk/OtcTradeSet.h"
#include "net/DispatchTargets.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/evaluation/PDE_Manager.h"

#include <QString>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TickStore;

// The hedge engine of one side of the desk: mode 0 the desk's own OTC trades,
// mode 1 the clients', of the logged-in user's books. Groups the trades into
// one hedge line per (book account, underlying), revalues the lines on ticks
// and hedge fills, keeps account and desk totals and, while monitoring, sends
// hedge orders.
//
// One lock (Lock()) guards the lines, entries, summaries, the order ledger and
// the lines' settings. The tick, order and trade callbacks, ModifyInitialPrice
// and the windows' edits and copies take it. Nothing is submitted under it:
// the tick callback decides under the lock and sends after releasing it, so
// the order that comes back on the same thread can take it. A tick never
// solves: the finite-difference calculators its lines lack are queued for the
// evaluation workers, and such a line is passed over (not revalued, not
// hedged, AwaitsCalculators true) until they are built. A line is valued from
// its underlying's tick, also when an instrument it holds or hedges through
// ticks (with its underlying's latest); while its hedge instrument has no
// price, what is counted in the hedge instrument's units (hedge quantities,
// delta units, exposure, hedge P&L) is NaN and no order goes out. Figures
// nothing has valued yet are NaN and stay out of the totals. Loading,
// resetting and the pointer look-ups run on the GUI thread.
//
// A line's orders are the ones it sent (the order record says which line
// sent it, and what of it: its band, its move trigger, a flat, the timed
// flat, or a trader's re-send of one of them), followed whether monitoring is
// on or not, in the hedge order ledger (HedgeOrderLedger.h). Other orders of
// the account are no line's: their fills move the position, and a line sends
// nothing that would trade with one of the other side working in its account
// and contract (by the exchange's rule: a buy at or above a working sell, a
// sell at or below a working buy); it names that order once, and says when it
// resumes.
//
// A line decides (sends, cancels, flats) only on a tick the feed sent, inside
// the trading hours of the instrument its orders trade (TradingHours.h):
// today's close and the ticks outside the hours revalue it only, and a line
// beyond its band then says once that it hedges at the next session.
//
// A line holds one decision at a time, from the moment it decides until the
// decision is final: while its order (every child the splitter cut it into)
// works, or its cancel waits, or it is being sent, the line decides nothing
// else, whichever thread reviews it. The review rules (HedgeReview.h) say
// what it does meanwhile: beyond the band on the other side it cancels what
// works; back inside the band it cancels only what its band sent; it decides
// again from its position once the cancel is confirmed. Flat goes the same
// way: what works is cancelled first, then one order, which works until it
// fills, the user cancels it, or the line goes beyond the band on its other
// side. One review reserves what its orders take from each account (funds,
// closable and sellable quantities) for the next line.
//
// A reload keeps each line's settings, hedge count and last hedge
// time by (book, underlying) and rebuilds its day from the order store
// through the ledger's own calls: its working orders, its fills (each booked
// once, by FillKey) and, from the account's position less the day's fills,
// its position at the start of the day.
class HedgeManager_OTC : public PDE_Manager, public HedgeTarget
{
public:
    // Loads at once unless load is false (tests fill it by AddTrade).
    HedgeManager_OTC(const std::string& volatilitySource, int mode, bool load = true);
    ~HedgeManager_OTC() override;

    std::mutex& Lock() const { return mutex; }
    int HedgeMode() const { return hedgeMode; }

    // Reads the booked trades whole first; a failed read (a statement failed,
    // the user's account ids unread) changes nothing held, is said once and
    // leaves a take-up owed (RetryTakeUp).
    HedgeSummary Load();
    // The user's reload (105's 重新加载): the trades read whole first, then
    // put in place of what is held; a failed read changes nothing and is
    // the caller's to say. GUI thread, with monitoring off.
    bool ReloadFromDatabase();

    // The desk's new trading day (DeskDay): the trades are taken again as a
    // start that morning takes them (days left from the day, what the stored
    // closes decided, the day's close still to come), each line keeps what
    // its user set and starts the day's figures from the day's fills alone.
    // Monitoring goes on; nothing is decided meanwhile. False when the manager
    // is on that day already. GUI thread.
    bool TakeUpDay(int32_t day);
    // The stored closes the trades stand on changed (a mended close, an
    // earlier day's close arriving late): the trades are taken again on the
    // same day, as a start now would take them. GUI thread.
    void TakeUpStoredCloses();
    // Whether the clock's day is the manager's: not when the clock shows a
    // later open day that the desk's day has not been taken up for yet (the
    // lines then value and decide nothing). Any thread.
    bool DayTakenUp() const;
    // The stored closes of earlier days the trades were last taken up on
    // again (DeskRiskDay.h). GUI thread.
    std::map<int32_t, std::vector<double>>& EarlierClosesTaken() { return earlierClosesTaken; }
    // Whether a line's day P&L waits for a previous price (AwaitsPreviousPrice):
    // prices stored late take the trades again. Any thread.
    bool AwaitsPreviousPrices() const;
    // Asks the desk's day to look at the clock, after the caller's own call
    // (a tick, a flat) has returned: the take-up resets the lines it holds.
    static void AskForTheDay();
    // A take-up, reload or change of user whose read failed kept the lines as
    // they were and is owed: the next tick asks for it on the application's
    // thread, where it is tried again at most once every kRetrySeconds by the
    // clock. True when it was taken up now. GUI thread.
    bool RetryTakeUp();
    bool TakeUpOwed() const { return owedDay.load() > 0; }
    // Holds no lines because their read failed (a first load, a change of
    // user: none of the user before's lines stays), until a read is whole.
    bool LinesUnread() const { return linesUnread.load(); }
    static constexpr int kRetrySeconds = 30;
    // The feed trading outside the hours is said once a day for the desk;
    // tests start each case without it said.
    static void ForgetOffHoursNoticeForTests();
    // Load's two ends around its AddTrade calls: while a load runs the order
    // and fill callbacks take nothing (the rebuild replays the store).
    void BeginLoad();
    HedgeSummary FinishLoad();
    void Reset();
    // 0 when added; -1 when the trade store refused it.
    int32_t AddTrade(const Trade_OTC& trade);
    HedgeSummary SumTotals();
    HedgeSummary DeskSummary() const;

    AccountInstrumentHedge* Find(int32_t account, int64_t underlying) const;
    AccountInstrumentHedge* FindByStrategy(int32_t account, int16_t strategy) const;
    AccountHedgeEntry* FindAccount(int32_t account) const;
    void ListAccountLines(int32_t account, std::vector<AccountInstrumentHedge*>& out) const;
    void ListAccounts(std::vector<std::pair<int32_t, AccountHedgeEntry*>>& out) const;
    // Sorted by underlying.
    void ListLines(std::vector<AccountInstrumentHedge*>& out) const;

    // A new initial price (greater than 0) of a held trade: prices a copy at
    // that spot, stores the figures (StoreNewInitialPrice), and only then sets
    // the held trade's price, quantity (notional left / price) and parameter
    // 5 under the lock. False when the trade is not held, cannot be priced or
    // the store fails: nothing changes, neither held nor stored, and why
    // (when given) says which. The booked premium stays unless a premium is
    // given. GUI thread (the database's).
    bool ModifyInitialPrice(const std::string& tradeNo, double price,
                            double premium = std::numeric_limits<double>::quiet_NaN(), QString* why = nullptr);

    // Copies taken under the lock, for the windows.
    bool CopyLine(int32_t account, int64_t underlying, AccountInstrumentHedge& out) const;
    // A copy of a line handed out by a callback, when the manager still holds
    // it: a pointer from before a reset is never read.
    bool CopyIfHeld(const AccountInstrumentHedge* line, AccountInstrumentHedge& out) const;

    // True from the tick that found a finite-difference trade of the line
    // without its calculator until the workers have built (or failed) it.
    bool AwaitsCalculators(const AccountInstrumentHedge* line) const;

    void SetMonitoring(bool on) { monitoring.store(on); }
    bool Monitoring() const { return monitoring.load(); }

    // HedgeTarget. flag is unused; the trade vector variant also hands out
    // the trades revalued.
    void OnTick(const Tick& tick, int flag, std::vector<AccountInstrumentHedge*>& changed) override;
    void OnTick(const Tick& tick, std::vector<TradeEval_OTC*>* trades, std::vector<AccountInstrumentHedge*>& changed);
    // Revalues the lines of the tick's instrument after today's close was
    // applied (the tick is the stored latest, not one the feed sent): as a
    // tick does, but no line decides on it.
    void OnClose(const Tick& tick, std::vector<AccountInstrumentHedge*>& changed);
    bool OnOrder(const Order& order, AccountInstrumentHedge*& line) override;
    bool OnTrade(const Trade& trade, AccountInstrumentHedge*& line) override;

    // A position of the account store changed (a fill or an order took
    // effect): the lines of an account-value book are revalued from it and
    // appended, and the totals summed again.
    void OnPosition(int32_t account, INSTRUMENT instrument, std::vector<AccountInstrumentHedge*>& changed) override;

    // A login replaced the account store's accounts: every line points at
    // its book's new account at once (not at its next revaluation), and a
    // line valued before is valued again on it and appended. A login of
    // another user than the one the lines were loaded for takes up his lines
    // instead (TakeUpUser); nothing is appended.
    void OnAccountsReplaced(std::vector<AccountInstrumentHedge*>& changed) override;

    // A change of user: nothing of the user before runs on. A decision under
    // way is sent in full first; then monitoring stops, automatic hedging of
    // every line goes off (also in the settings the lines leave behind), and
    // the lines are loaded again for the account store's user, his own books
    // only. GUI thread, holding no manager's lock.
    void TakeUpUser();

    // A trader replaces one of the line's orders: from hold true to hold
    // false the line decides nothing, so no band order goes out between the
    // cancel and the re-send. Takes the lock.
    void HoldLine(int32_t account, int64_t underlying, bool hold) override;

    // A login installed a new tick store: every line reads its underlying's
    // record there. The caller holds the lock.
    void UseTicksLocked(TickStore* ticks);

    // The underlying's default hedge link changed from before (null: it had
    // none) to after: every line of it hedging through before hedges through
    // after from now on, revalued at once (a line valued before) and
    // appended to changed; a line switched to another link keeps it. What
    // the line holds of before stays its holding. Takes the lock.
    void FollowDefaultLink(INSTRUMENT underlying, const HedgeLink* before, const HedgeLink* after,
                           std::vector<AccountInstrumentHedge*>& changed);

    // The trades booked, closed out, terminated or deleted since the lines
    // were loaded reach them: a new trade joins its line (a new line when
    // needed), a trade whose notional or terms changed is taken again as
    // loaded now, a trade no longer loaded leaves its line (which keeps its
    // holdings). Afterwards the lines hold what a reload would load. The
    // database is read only when the side's trade numbers or terminations
    // changed since the last call, or when forced. Returns the notice of
    // what changed, posted too; empty when nothing did (and always for a
    // manager filled by AddTrade alone, which has no booked set to follow).
    // GUI thread.
    QString FollowTradeSet(bool force);

    // Keeps the line's settings and day for a start later today (HedgeLineDays.h).
    void KeepLineDay(int32_t account, int64_t underlying);

    // Whether the manager has lines of the book account.
    bool HoldsAccount(int32_t account) const;

    // Flats percent % of the line's exposure as one decision: what the line
    // has working is cancelled first, then one order goes from its position,
    // marked as sent by sentBy (HO_Flat, HO_TimedFlat). It works until it
    // fills, the user cancels it, or the line's position goes beyond the band
    // on the other side. False when nothing went: no such line, hedging held,
    // a decision of the line still on its way, outside its trading hours
    // (said), a cancel not confirmed or an order filled awaiting its trades
    // (said; only what can be cancelled is), an order of the other side it
    // would trade with (said), or no order to send. refusal (optional) gets
    // why nothing went. Never call it while holding the manager's lock.
    bool Flat(int32_t account, int64_t underlying, uint32_t percent, uint8_t sentBy = HO_Flat,
              QString* refusal = nullptr);

private:
    // What a line has told the user once and not again until it changes.
    struct LineNotes
    {
        int LimitSaid = 0;         // the limit that holds back its automatic orders: 1 count, 2 working
        bool CutSaid = false;      // its sells are cut to what the account holds
        bool NothingSaid = false;  // its decisions round to no order
        int Trigger = 0;           // the trigger last logged: 0 none, 1 move, 2 below, 3 above the band
        uint8_t HeldSide = 0;      // the side held back by an order of the other side it would cross
        double HeldPrice = 0.0;    // at the price it would have gone at
        bool HeldSaid = false;     // the hold was said: its end is said too
        ORDER_ID WaitSaid = 0;     // the order whose late cancel or trade was said
        bool NearCloseSaid = false;  // too near the close for an order beyond its band: said it waits
        bool OvershootSaid = false;  // a lot would carry it beyond its band's other bound: said it waits
        // The account's working orders of its side that cover its hedge, as
        // last said (their ids); empty while none do.
        std::vector<ORDER_ID> CoveredSaid;
        bool BookWaitSaid = false;   // the book took no order (its start owed): said it waits
    };
    // An order to send, or working orders to cancel, of one line.
    struct Decision
    {
        HedgeOrderInput Input;
        uint32_t Percent = 0;
        std::vector<ORDER_ID> Cancels;
        HedgeLineKey Line;
        uint64_t Id = 0;
    };

    // What a load reads before it changes anything: the trades of the
    // user's books, the stored terms they stand on, their clearing values and
    // their books' exposure modes.
    struct TradesRead
    {
        std::vector<Trade_OTC> Trades;
        OtcTradeSignature Signature;
        bool SignatureRead = false;
        std::map<std::string, double> Clearing;  // NaN: never cleared
        std::map<int32_t, int32_t> ExposureModes;
        // Trades closed out in full: a line of theirs whose book still holds
        // its hedge stays in view to unwind it.
        std::vector<Trade_OTC> Closed;
    };
    // What a new line stands on, read before the lock.
    struct LineFacts
    {
        int32_t ExposureMode = 0;
        double PreClose = std::numeric_limits<double>::quiet_NaN();
        double TargetVol = std::numeric_limits<double>::quiet_NaN();
    };
    // The line of (book, underlying), made with what the book holds when
    // there is none yet. Under the lock.
    AccountInstrumentHedge* LineLocked(int32_t book, INSTRUMENT underlying, const LineFacts& facts);
    // The lines of trades closed out in full whose books still hold the
    // underlying or a hedge instrument of it, kept without trades and said once.
    void KeepClosedLines(const TradesRead& read);
    // False when any read failed: nothing of out is then to be used.
    bool ReadTrades(int32_t day, TradesRead& out) const;
    // The trade's clearing value and its book's exposure mode into out
    // (a book read once); false when a statement failed.
    static bool ReadTradeFacts(const Trade_OTC& trade, TradesRead& out);
    // Adds what was read whole, between BeginLoad and FinishLoad.
    HedgeSummary LoadRead(const TradesRead& read);
    // A read failed: said once until a load is whole again, the day owed;
    // `dropped` when the lines were let go rather than kept.
    void NoteUnread(int32_t day, bool dropped = false);
    int32_t AddTradeRead(const Trade_OTC& trade, const TradesRead* read);
    void ClearLines();
    // Reset and load again on the day, monitoring kept; when the read fails,
    // nothing changes (the lines, their day, monitoring) and the take-up is
    // owed. False then. With dropOnFailure (a change of user) a failed read
    // leaves no lines instead.
    bool TakeUpAgain(int32_t day, bool dropOnFailure = false);
    AccountInstrumentHedge* FindLocked(int32_t account, int64_t underlying) const;
    AccountInstrumentHedge* FindByStrategyLocked(int32_t account, int16_t strategy) const;
    HedgeSummary SumTotalsLocked();
    // The day of every line from the order store: start-of-day positions,
    // working orders and fills. Ends the load (fills are booked live again).
    void RebuildDay();
    // The day's orders (when asked) and fills as the order store holds them,
    // an earlier day's left out once a day was taken up while running. Under the lock.
    void CopyDayRecordsLocked(std::vector<Order>* orders, std::vector<Trade>& fills) const;
    // The line that sent the order, or null.
    AccountInstrumentHedge* LineOfOrderLocked(const Order& order);
    // The line a fill is booked to: the line that sent its order (sent
    // true), else the book's line of its instrument.
    AccountInstrumentHedge* LineOfFillLocked(const AccountHedgeEntry& entry, const Trade& trade, bool& sent);
    // Values the line at its underlying's tick and decides its hedge.
    // held: hedging is held (the exit question): nothing is decided. fed:
    // the tick came from the feed (a line decides on no other).
    void ReviewLineLocked(AccountInstrumentHedge& line, const Tick& underlyingTick,
                          std::vector<TradeEval_OTC*>* trades, std::vector<std::string>& toSolve,
                          std::vector<AccountInstrumentHedge*>& changed, std::vector<Decision>& decisions,
                          HedgeReservations& taken, bool held, bool fed);
    // Values the line's trades at the underlying's tick and revalues the
    // line; false when it cannot be valued yet (a calculator awaited, no
    // spot). hedgePriced: its hedge instrument has a price (or none is linked).
    bool ValueLineLocked(AccountInstrumentHedge& line, const Tick& underlyingTick,
                         std::vector<TradeEval_OTC*>* trades, std::vector<std::string>& toSolve,
                         std::vector<AccountInstrumentHedge*>& changed, bool& hedgePriced);
    // One trade of the line at spot, its risk in the units the line's orders trade.
    void ValueTradeLocked(const AccountInstrumentHedge& line, TradeEval_OTC& record, double spot, double multiplier,
                          const HedgeUnit& unit);
    // The line's decision on its valued figures, by the review's rules
    // (HedgeReview): its working orders first, then the limits, then the plan.
    void DecideLineLocked(AccountInstrumentHedge& line, double move, bool hedgePriced,
                          std::vector<Decision>& decisions, HedgeReservations& taken, bool held, bool fed);
    // With orders working: their waits, a lost cancel sent again, and the
    // cancels the line's position asks.
    void ReviewWorkingLocked(AccountInstrumentHedge& line, LineNotes& note, const HedgeOrderLedger::Working& working,
                             bool hedgePriced, const PackedDateTime& now, std::vector<Decision>& decisions);
    // A new order of a line free of limits: the trigger, the planned
    // quantity, the hold by a crossing order, and the send.
    void PlanLineLocked(AccountInstrumentHedge& line, LineNotes& note, double move, INSTRUMENT orderInstrument,
                        const PackedDateTime& now, std::vector<Decision>& decisions, HedgeReservations& taken);
    // OnTick and OnClose.
    void Review(const Tick& tick, std::vector<TradeEval_OTC*>* trades, std::vector<AccountInstrumentHedge*>& changed,
                bool fed);
    // A line beyond its band outside its trading hours says once that it
    // hedges at the next session.
    // The trigger logged when it changes.
    void LogTriggerLocked(const AccountInstrumentHedge& line, LineNotes& note, int trigger, double move);
    // Whether an order of the line on side at price is held back by a
    // crossing order of the other side; the pause and its end said.
    bool HeldByCrossLocked(const AccountInstrumentHedge& line, LineNotes& note, INSTRUMENT orderInstrument,
                           uint8_t side, double price, const HedgeReservations& taken);
    void SayClosedLocked(const AccountInstrumentHedge& line, INSTRUMENT orderInstrument, bool hedgePriced,
                         const PackedDateTime& now);
    // The line takes a decision, held until EndDecision.
    Decision DecideLocked(const AccountInstrumentHedge& line);
    void EndDecision(const std::vector<Decision>& decisions);
    // Whether an order of the line on side at price would trade with one of
    // the other side in its account and contract (PricesCross): working and
    // not the line's (crossing names the first; foreign true when one of
    // them no line sent), or planned by another line this review.
    bool OtherSideWorksLocked(const AccountInstrumentHedge& line, INSTRUMENT instrument, uint8_t side, double price,
                              const HedgeReservations* taken, bool& foreign, ORDER_ID& crossing) const;
    // The exposure the account's working orders of one side in the line's
    // order instrument bring once filled (HedgeReview::ComingExposure): the
    // line's own (open in the ledger's working) and those no line sent whose
    // fills the line takes (a trader's, an algorithm's); another line's are
    // that line's. perUnit: the exposure of one unit. counted: those no
    // line sent, appended.
    double ComingExposureLocked(const AccountInstrumentHedge& line, INSTRUMENT instrument, double perUnit,
                                uint8_t side, const HedgeOrderLedger::Working& working,
                                std::vector<Order>* counted = nullptr) const;
    // The account's working orders of the side the line would trade cover
    // its hedge of `wanted` units: said once for each set of them.
    void SayCoveredLocked(const AccountInstrumentHedge& line, LineNotes& note, INSTRUMENT orderInstrument,
                          int32_t wanted, const std::vector<Order>& covering);
    // A cancel or a final status's trades awaited longer than the line waits:
    // said once per order.
    void SayLateLocked(AccountInstrumentHedge& line, LineNotes& note, const HedgeReview::WorkingVerdict& verdict);
    // The limit that holds back the line's automatic orders (0 none) and its notice.
    void SayLimitLocked(AccountInstrumentHedge& line, LineNotes& note, int limit, int32_t working);
    // Under both locks: whether the line has a finite-difference trade without
    // a calculator that may still get one; such trades not queued yet are
    // added to toQueue.
    bool AwaitsCalculatorsLocked(const AccountInstrumentHedge& line, std::vector<std::string>* toQueue);
    void OnQueuedSolved(const std::vector<std::string>& solved, const std::vector<std::string>& failed) override;
    void OnQueuedDropped(const std::vector<std::string>& tradeNos) override;
    void OnEvaluationOver() override;
    // The ticks read the trades' life and knock-in under the manager's lock.
    std::unique_lock<std::mutex> LockRecordReaders() override { return std::unique_lock<std::mutex>(mutex); }
    void RevalueLocked(AccountInstrumentHedge& line, const Tick* underlyingTick);
    // The line's value and Greeks summed over its trades' last valuations:
    // unknown while any trade is unvalued (none valued: all "-"); a line
    // without trades has none.
    void SumRiskLocked(AccountInstrumentHedge& line);
    // Takes the trade off its line and out of the store; false when not held.
    bool RemoveTradeLocked(const std::string& tradeNo);
    // Books a fill into its line; live (a fill as it comes) also releases its
    // order's working amount and revalues the line.
    bool BookTradeLocked(AccountHedgeEntry& entry, const Trade& trade, AccountInstrumentHedge*& out, bool live);

    mutable std::mutex mutex;
    HedgeSummary desk;
    std::unordered_map<int32_t, std::unique_ptr<AccountHedgeEntry>> accounts;
    std::unordered_map<INSTRUMENT, std::vector<AccountInstrumentHedge*>> linesByUnderlying;
    std::vector<std::unique_ptr<AccountInstrumentHedge>> lines;
    const int hedgeMode;
    std::atomic<bool> monitoring{false};
    HedgeOrderLedger ledger;
    // The settings, count and last hedge time of the lines a reset dropped,
    // for the lines of the next load.
    std::map<HedgeLineKey, KeptHedgeLine> keptSettings;
    // What a line beyond its band outside its hours said it waits for. Kept
    // by its key across reloads: a line taken again is in the same state.
    std::map<HedgeLineKey, QString> closedSaid;
    std::unordered_set<std::string> unsolvable;  // finite-difference trades whose solve failed
    std::unordered_set<std::string> queuedSolves;  // handed to the evaluation workers, not tried yet
    std::unordered_set<const AccountInstrumentHedge*> awaiting;  // lines passed over for them
    std::unordered_map<const AccountInstrumentHedge*, LineNotes> notes;
    // The decision each line holds while it is being sent or cancelled; the
    // ledger holds it from the orders' reports on.
    std::map<HedgeLineKey, uint64_t> deciding;
    // Lines whose order a trader is replacing (HoldLine), with the holds.
    std::map<HedgeLineKey, int> resending;
    // The volume of each instrument's last tick reviewed: a tick outside the
    // hours that trades beyond it is a market kept open, not a snapshot.
    std::unordered_map<INSTRUMENT, int32_t> tickVolumes;
    uint64_t lastDecision = 0;
    // The prices an account-value line's account was last valued at from a
    // price of its own: a row frozen while monitoring is off stands on them.
    std::unordered_map<const AccountInstrumentHedge*, std::unordered_map<INSTRUMENT, double>> valuedPrices;
    std::unordered_set<uint64_t> bookedTrades;  // FillKey of the fills booked since the last load
    bool loading = false;  // a load runs: its rebuild books the fills from the store
    bool dayTaken = false;  // the first load took up the lines kept by a start earlier today
    // A day taken up while running: the order store's records of earlier days
    // are no part of the lines' day.
    int32_t dayFloor = 0;
    // The trades as added, for a manager filled by AddTrade alone (no database
    // to load them from again on a new day).
    std::map<std::string, Trade_OTC> addedTrades;
    std::map<int32_t, std::vector<double>> earlierClosesTaken;
    std::vector<HedgeLineKey> daysToKeep;  // lines whose count changed in a review
    std::unordered_map<std::string, double> clearingOf;  // each trade's clearing value as added
    // The side's trade numbers and terminations as FollowTradeSet last read them.
    OtcTradeSignature tradesSeen;
    bool tradesRead = false;
    // Its trades came from the database (Load): those are the trades it follows.
    std::atomic<bool> followsDatabase{false};
    // The account store's user the lines were loaded for; GUI thread.
    QString linesUser;
    // The day of a take-up whose read failed (0: none owed) and when it was
    // last tried.
    std::atomic<int32_t> owedDay{0};
    PackedDateTime lastTry;
    std::atomic<bool> linesUnread{false};
};

// Prices one trade at (spot, years): a finite-difference structure from the
// manager's calculator (solved and stored when missing and allowSolve), a
// closed form with parameters 5 and 6 set. False when it cannot be priced.
bool PriceTrade(PDE_Manager* manager, TradeEval_OTC& trade, double spot, double years, PricingResult& result,
                bool allowSolve = true);

// Points the line at a hedge instrument's record (none: null) and gives it a
// holding of that instrument, the account's position at the time. The caller
// holds the line's manager's lock.
void SetHedgeLink(AccountInstrumentHedge& line, const HedgeLink* link);

// Points the line at its hedge instrument's record and subscribes its ticks.
// The caller holds the line's manager's lock (the tick callback reads the record).
void SetHedgeInstrument(AccountInstrumentHedge& line, int64_t hedgeInstrument);

// Whether a hedge instrument kept from an earlier run still hedges the
// underlying: linked to it, in the security table, not past its last trading
// day and quoted (a tick or the previous day's close).
bool KeptHedgeStillQuoted(INSTRUMENT underlying, INSTRUMENT hedge);
