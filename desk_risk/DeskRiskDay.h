#pragma once

#include <QObject>

class QTimer;

#include <cstdint>
#include <map>
#include <vector>

// The desk's day in the hedge managers and their windows (105, 107, 134): the
// one unit that announces it (stores/DeskDay.h) is relayed here, so that both
// managers take a new day or closes stored under them up first and the
// windows show what they took. No widget here; GUI thread.
namespace DeskRisk {

class DeskRiskDay : public QObject
{
    Q_OBJECT

public:
    static DeskRiskDay& Instance();
    // Tries the owed take-ups again while any is owed (RetryOwedTakeUps).
    QTimer* OwedRetryTimer() const { return owedRetry; }

signals:
    // Both managers are on the day `day`: a trading day, or a closed date
    // taken up as a start on it would take it.
    void DayTakenUp(int32_t day);
    // Both managers took what is stored of the closes of `day` (the session's
    // end, or closes stored while running).
    void ClosesTaken(int32_t day);

private:
    DeskRiskDay();
    QTimer* owedRetry = nullptr;
};

// Follows the desk's day from now on; a second call does nothing.
void FollowDeskDay();

// What the relay does on each announcement.
// The new trading day (or closed date): the managers take it up, the gaps in
// the data are said again that day, and lines being monitored are valued at once.
void TakeUpNewDay(int32_t day);
// The session of `day` ended or its closes were stored: closes read before
// are read again; a manager standing on an earlier day's close just stored,
// or monitored with a close of its day stored and not taken (or taken at
// another figure, since mended), takes its trades again as a start now would.
void TakeUpClosesOf(int32_t day);

// The previous closes of `day`, owed since its take-up, were read at last:
// each manager on that day takes its trades again on them, as a start now would.
void TakeUpPreviousClosesOf(int32_t day);

// The take-ups of the managers whose read failed are tried again (each at
// most once every HedgeManager_OTC::kRetrySeconds); a manager that takes its
// day up now is valued as on the announcement and the windows are told.
void RetryOwedTakeUps();
// A take-up's read failed: the owed take-ups are tried again on a timer
// (every HedgeManager_OTC::kRetrySeconds) until none is owed, ticks or none.
// Any thread.
void RetryOwedTakeUpsLater();

// The stored closes of earlier days an owner last took up, by day.
using EarlierCloses = std::map<int32_t, std::vector<double>>;
// Whether the stored closes of the earlier `day` of these underlyings are
// other than those the owner last took up (true the first time), which they
// become: a fetch told again with nothing new takes nothing again. A close
// that reads as missing (not stored yet, or its read failed) changes nothing:
// the close taken before stands for it.
bool EarlierClosesChanged(EarlierCloses& taken, int32_t day, const std::vector<int64_t>& underlyings);

} // namespace DeskRisk
