#include "stores/TurnGate.h"

#include "stores/SimulatedDay.h"
#include "stores/SimulatedDayParts.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

std::mutex hooksMutex;
std::function<void()> bookStepHook;
std::function<void()> turnCopiedHook;

std::function<void()> HookOf(const std::function<void()>& hook)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    return hook;
}

// The book's steps under way, on every thread and on this one; a turn waits
// for those of other threads to end before it copies the lines.
std::mutex gateMutex;
std::condition_variable stepsEnded;
int steps = 0;
thread_local int stepsHere = 0;
// Turns between their copy of the lines and putting it in place.
std::atomic<int> turnsRunning{0};

} // namespace

BookStep::BookStep()
{
    if (const std::function<void()> hook = HookOf(bookStepHook))
        hook();
    std::lock_guard<std::mutex> lock(gateMutex);
    ++steps;
    ++stepsHere;
}

BookStep::~BookStep()
{
    End();
}

void BookStep::End()
{
    if (!running)
        return;
    running = false;
    std::lock_guard<std::mutex> lock(gateMutex);
    --steps;
    --stepsHere;
    stepsEnded.notify_all();
}

void SetBookStepHookForTests(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    bookStepHook = std::move(hook);
}

void SetTurnCopiedHookForTests(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    turnCopiedHook = std::move(hook);
}

bool SimulatedTurnRunning()
{
    return turnsRunning.load() > 0;
}

namespace DayParts {

std::shared_ptr<void> HoldTurn()
{
    // A step is short and never waits for a turn. This thread's own steps
    // are not waited for: a turn begun from a step's callbacks would wait
    // for itself.
    std::unique_lock<std::mutex> lock(gateMutex);
    stepsEnded.wait(lock, [] { return steps == stepsHere; });
    ++turnsRunning;
    return std::shared_ptr<void>(nullptr, [](void*) { --turnsRunning; });
}

void TurnCopied()
{
    if (const std::function<void()> hook = HookOf(turnCopiedHook))
        hook();
}

} // namespace DayParts
