#include "stores/MarkSaving.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/TradingRecords.h"
#include "stores/SimulatedExchange.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <set>

namespace {

std::atomic<bool> marksMoved{false};

// Runs `work` after `ms` on the application's thread; false without an application.
bool Later(int ms, void (*work)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    QMetaObject::invokeMethod(app, [app, ms, work] { QTimer::singleShot(ms, app, work); }, Qt::QueuedConnection);
    return true;
}

// Fund lines waiting for the view, and where to show them.
struct Marked
{
    std::mutex mutex;
    std::set<Fund*> funds;
    std::function<void(Fund*)> show;
    bool posted = false;
};

Marked& TheMarked()
{
    static Marked* const marked = new Marked;
    return *marked;
}

void ShowWaiting()
{
    std::set<Fund*> funds;
    std::function<void(Fund*)> show;
    {
        Marked& marked = TheMarked();
        std::lock_guard<std::mutex> lock(marked.mutex);
        funds.swap(marked.funds);
        show = marked.show;
        marked.posted = false;
    }
    if (show)
        for (Fund* fund : funds)
            show(fund);
}

} // namespace

bool MarksPositions(const Tick& tick)
{
    switch (tick.Status) {
    case MS_Normal:
    case MS_CircuitBreak:
    case MS_LimitUp:
    case MS_LimitDown:
        return true;
    default:
        return false;
    }
}

void NoteMarksMoved()
{
    if (marksMoved.exchange(true))
        return;  // a save waits already
    // Without an application the next fill's save or the exit's stores them.
    Later(kMarkSaveIntervalMs, &SaveMovedMarks);
}

void SaveMovedMarks()
{
    if (marksMoved.exchange(false))
        SaveLocalFundsAndPositions();
}

void SaveLinesAtExit()
{
    // Fills whose save failed or waited for the database leave lines that
    // moved though no mark did. A server back since the link was lost is
    // asked now: no later save would store them.
    marksMoved.store(false);
    if (DatabaseManager* db = GetDatabase())
        db->EnsureOpenWaiting();
    SaveLocalFundsAndPositions();
}

void ShowMarkedFunds(const std::vector<Fund*>& funds, const std::function<void(Fund*)>& show)
{
    if (funds.empty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        for (Fund* fund : funds)
            show(fund);
        return;
    }
    // Shown at the application's next turn, not after an interval: the quote
    // row of the same tick is drawn in that turn (its signal is queued after
    // this call), and the view reads no price the quote row has left. The
    // marks of the ticks before that turn are shown together.
    Marked& marked = TheMarked();
    std::lock_guard<std::mutex> lock(marked.mutex);
    marked.funds.insert(funds.begin(), funds.end());
    marked.show = show;
    if (!marked.posted)
        marked.posted = QMetaObject::invokeMethod(app, &ShowWaiting, Qt::QueuedConnection);
}
