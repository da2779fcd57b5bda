#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QTimer;

// The day's closes reach a running desk. When the desk's day announces the end
// of a session (DeskDay::SessionEnded), the workstation asks the desk's server
// for the rows of daily_quote changed since its last synchronisation, the
// start's own request, and the rows are stored as the start stores them
// (sync_log included); when where it ended cannot be read, nothing is asked
// (never every row from the beginning) until the next try. Whenever a reply
// stored rows of the day, or a look finds a close it missed before (another
// workstation on the database stored it), the day's closes are announced
// (DeskDay::AnnounceClosesStored). Until every instrument the desk holds or
// values has a close or a settlement price of the day it asks again, each
// kRetryMs up to kMaxTries times and again at the next trading day, then each
// kSlowRetryMs until it comes (a settlement price stored in the small hours or
// the next morning reaches the running desk then, not at the next session's
// end), and says once which are still missing. A start whose ended day still
// misses one asks for it too (AskForTheEndedDay). The fetch's requests carry a
// mark of their own that the server hands back: only the reply to its last
// request is taken here, never another daily_quote reply (a user's 日行情
// download). The server stores its closes at its own session end, a moment
// after ours: the first look of a day cannot tell yet, says nothing and is
// followed within kSoonMs; a later look still without them says so. A close is
// only ever what the server stored, never a tick. GUI thread only: the rows go
// into the shared connection.
class DayCloseFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryMs = 60 * 1000;
    static constexpr int kSoonMs = 3 * 1000;
    static constexpr int kMaxTries = 30;
    static constexpr int kSlowRetryMs = 5 * 60 * 1000;

    static DayCloseFetch& Instance();

    // Follows the desk's day from now on (once; a second call changes nothing).
    void Start();
    // Forgets the days waiting and stops asking (the application ends).
    void Stop();

    // The codes the desk holds (positions) or values (booked trades'
    // underlyings and their hedge instruments) on a day: what must have a
    // close; none when the booked trades could not be read (the day then
    // waits and is looked at again, never taken as needing fewer closes).
    // Replaceable by tests; null puts back the desk's own.
    using NeedsSource = std::function<std::optional<QStringList>(int32_t day)>;
    void SetNeeds(NeedsSource source);
    static std::optional<QStringList> HeldOrValuedCodes(int32_t day);

    // Asks the server now for the days still waiting (the retry timer calls it).
    void Fetch();
    // At a start: the day that ended last (the desk's day once its session is
    // over, else the open day before it) waits when an instrument held or
    // valued has no close or settlement price of it here, and is asked for.
    void AskForTheEndedDay();
    // Days whose closes are still awaited, with the codes missing at the last look.
    const std::map<int32_t, QStringList>& Waiting() const { return waiting; }
    bool Awaiting() const { return awaiting; }
    // The timer that asks again (running while a day waits and tries are left).
    QTimer* RetryTimer() const { return retry; }
    int Tries() const { return tries; }

    // A saved reply of a table synchronisation, on the GUI thread, with the
    // "saveParams" the server handed back: true when it answers this fetch
    // (the reply is then taken here, not by windows). A reply to an earlier
    // request of the fetch is taken too, but waits for the last one.
    bool TakeReply(const QJsonObject& saveParams, bool saved, const QString& table, int rows);
    // The mark the fetch's requests carry.
    static const char* const kTarget;

    // Back to a process's first state. Tests.
    void ResetForTests();

private:
    DayCloseFetch();

    void OnSessionEnded(int32_t day);
    void OnNewTradingDay(int32_t day, int32_t previousDay);
    // complete: the reply holds every row the server has (not a full batch
    // with more behind). True when a day waiting had its first look here.
    bool Look(bool stored, bool complete);
    // The pause before the next ask: after a first look, in the first tries, later.
    int Pause(bool firstLook) const;
    // The codes needing a close of the day (the tests' source or the desk's).
    std::optional<QStringList> Needed(int32_t day) const;

    bool started = false;
    bool awaiting = false;
    // The last synchronisation could not be read at the last ask (said once).
    bool startUnread = false;
    // What the desk needs a close of could not be read at the last look (said once).
    bool needsUnread = false;
    int tries = 0;
    // The number of the last request sent.
    int request = 0;
    // Days waiting; the codes missing at the last look.
    std::map<int32_t, QStringList> waiting;
    // Days whose missing codes were said.
    std::map<int32_t, bool> said;
    // Days that had a complete look since their session's end.
    std::map<int32_t, bool> looked;
    // The trading day before the desk's, and its rows as held when the last
    // ask went (empty: not read, or the day waits itself).
    int32_t dayBefore = 0;
    QString dayBeforeRows;
    NeedsSource needs;
    QTimer* retry = nullptr;
};
