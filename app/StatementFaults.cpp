/*
 * Keeps one process-wide hook that can make a statement fail, with the thread it belongs to; an
 * atomic flag lets callers skip the lock while none is set.
 */
#include "app/StatementFaults.h"

#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::mutex hookMutex;
StatementFaultHook installedHook;
QThread* hookThread = nullptr;
std::atomic<bool> hookSet{false};

} // namespace

void InstallStatementFaultHook(StatementFaultHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    installedHook = std::move(hook);
    hookThread = installedHook ? QThread::currentThread() : nullptr;
    hookSet = static_cast<bool>(installedHook);
}

bool StatementFaultHit(const QString& statement, QSqlError& error)
{
    if (!hookSet.load(std::memory_order_relaxed))
        return false;
    StatementFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        if (hookThread != QThread::currentThread())
            return false;
        // Copied under the lock but called outside it, so the hook may itself install or remove a
        // hook without a deadlock.
        hook = installedHook;
    }
    return hook && hook(statement, error);
}
