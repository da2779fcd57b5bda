#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

using INSTRUMENT = int64_t;

// Settlement price and close of one instrument on the previous trading day.
struct PrevDayQuote
{
    INSTRUMENT Instrument = 0;
    int32_t Date = 0;  // the trading day the close is of (yyyymmdd)
    double Settle = 0;
    double Close = 0;
};

// The previous trading day's quotes of every instrument, loaded after login on
// the GUI thread before any reader exists, read-only afterwards. The desk's
// new trading day and a closed date it moves onto (DeskDay), and the closes
// of the store's day stored later (DeskDay::ClosesStored: the fetch after the
// close, a mended close) put a new store in place of a loaded one
// (TakeUpDesksDay), holding what a store loaded that morning holds. A read
// that fails replaces nothing: the store in place keeps its closes and its
// day, and the read is owed and tried again. A reader on any thread holds
// the store it reads (Hold); one replaced is freed once its last reader lets
// go.
class PrevDayQuoteStore
{
public:
    PrevDayQuoteStore() = default;
    ~PrevDayQuoteStore();
    PrevDayQuoteStore(const PrevDayQuoteStore&) = delete;
    PrevDayQuoteStore& operator=(const PrevDayQuoteStore&) = delete;

    // The store in place, for the application's thread (a reader elsewhere holds it: Hold).
    static PrevDayQuoteStore* Instance();
    // The store in place, held: valid, with the quotes it finds, while the
    // pointer lives, whatever is put in its place meanwhile. Any thread.
    static std::shared_ptr<const PrevDayQuoteStore> Hold();
    // Puts a store the caller owns in place (null: none); it must outlive
    // its time in place and its readers.
    static void SetInstance(PrevDayQuoteStore* store);
    // Puts a store in place whose ownership it shares: once replaced, it is
    // freed when the last reader holding it lets go.
    static void Install(std::shared_ptr<PrevDayQuoteStore> store);

    // Reads daily_quote of the trading day before today (before `today` when
    // given); the first row of an instrument stays. Enters the load in the
    // data-load log (kind 11) and answers the number of rows read; none when
    // the statement failed (or no database answered), and the store then
    // holds what it held, its day too.
    std::optional<int32_t> Load(int32_t today = 0);
    // From now on the store, in place, follows the desk's day as said above,
    // and so does each store put in its place for it; another store put in
    // place is left as it is. A store whose load failed is read again (owed).
    // GUI thread.
    static void TakeUpDesksDay(PrevDayQuoteStore* store);
    // The store that follows the desk's day reads the previous closes of
    // `today`, or of the desk's later date (a take-up owed since a closed
    // date names the trading day before it), when it holds an earlier day's.
    static void TakeUpDay(int32_t today);
    // Whether a read of the store that follows the desk's day failed and is
    // owed; TakeUpOwed reads it again (a timer on the application's thread
    // calls it a while after each failure). True when nothing is owed after it.
    static bool Owed();
    static bool TakeUpOwed();
    // The owed read now, as TakeUpOwed makes it, without the hook: for a
    // caller about to take the day up on what it reads.
    static bool ReadOwed();
    // Called on the application's thread when TakeUpOwed read the owed day's
    // closes (the `today` read for): whoever took that day up from the store
    // it replaced reads the new one. One hook; the hedge managers' relay sets it.
    static void SetOwedReadHook(std::function<void(int32_t today)> hook);
    const PrevDayQuote* Find(INSTRUMENT id) const;
    size_t Size() const { return quotes.size(); }
    // The trading day Load read (0 before a load).
    int32_t Day() const { return day; }

private:
    // Loads a store for the trading day `today` and puts it in place; a
    // failed load leaves the one in place and owes the read.
    static bool Replace(int32_t today);

    int32_t day = 0;
    int32_t loadedFor = 0;  // the `today` of the last Load (0: never loaded)
    std::unordered_map<INSTRUMENT, std::unique_ptr<PrevDayQuote>> quotes;
};

// A close the previous trading day lacks is a gap in the data, not a fault of
// the desk: said once per instrument and trading day, as a warning in the
// system messages and the log, with the day missing and what the caller does
// instead (`fallback`, e.g. "对冲盈亏不计"). Later calls for the instrument
// say nothing until the desk's next trading day.
void WarnMissingPreviousClose(INSTRUMENT instrument, const QString& fallback);
