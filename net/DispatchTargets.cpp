/*
 * Keeps the process-wide registry through which network code reaches the engines and windows above
 * it. Engine pointers sit in atomics and need no lock. Each hook is a function-local static, built
 * on first use, so the installer and the caller meet at the same object. The table saver is a
 * std::function guarded by a mutex; SaveTableData runs it or fills the failure summary itself.
 */
#include "net/DispatchTargets.h"

#include "foundation/Logger.h"
#include "net/ProtocolJson.h"

#include <QJsonObject>
#include <QStringList>

#include <atomic>

namespace DispatchTargets {

namespace {

std::atomic<HedgeTarget*> hedgeManagers[2] = {{nullptr}, {nullptr}};
std::atomic<AlgoTarget*> algoTrader{nullptr};

std::mutex saverMutex;
TableSaver tableSaver;

} // namespace

void SetHedgeManager(int mode, HedgeTarget* manager)
{
    // Another mode is ignored here and reads back as null below, so the index stays inside the
    // two-element array.
    if (mode == DeskHedge || mode == RiskHedge)
        hedgeManagers[mode].store(manager);
}

HedgeTarget* GetHedgeManager(int mode)
{
    return mode == DeskHedge || mode == RiskHedge ? hedgeManagers[mode].load() : nullptr;
}

void SetAlgoTrader(AlgoTarget* trader)
{
    algoTrader.store(trader);
}

AlgoTarget* GetAlgoTrader()
{
    return algoTrader.load();
}

#define VELK_HOOK(name, ...)          \
    Hook<__VA_ARGS__>& name()         \
    {                                 \
        static Hook<__VA_ARGS__> hook; \
        return hook;                  \
    }

VELK_HOOK(OrdersPanel, Order*)
VELK_HOOK(OrderErrorsPanel, TradeError*)
VELK_HOOK(DealsPanel, Trade*)
VELK_HOOK(FundsPanel, Fund*)
VELK_HOOK(PositionsPanel, Position1*)
VELK_HOOK(DeskHedgePanel, AccountInstrumentHedge*)
VELK_HOOK(RiskMonitorPanel, AccountInstrumentHedge*)
VELK_HOOK(LoginResult, const ZebOTCRspInfo&)
VELK_HOOK(ChangePasswordResult, const ZebOTCRspInfo&)
VELK_HOOK(RegisterResult, const ZebOTCRspInfo&)
VELK_HOOK(VerificationCodeResult, bool)

#undef VELK_HOOK

Hook<>& MainWindowDisconnect()
{
    static Hook<> hook;
    return hook;
}

void InstallTableSaver(TableSaver saver)
{
    std::lock_guard<std::mutex> lock(saverMutex);
    tableSaver = std::move(saver);
}

bool SaveTableData(const QJsonObject& reply, QStringList& summary)
{
    TableSaver saver;
    {
        std::lock_guard<std::mutex> lock(saverMutex);
        // Copied under the lock and called after it is released, so a long save does not hold up
        // InstallTableSaver.
        saver = tableSaver;
    }
    if (saver)
        return saver(reply, summary);
    const QString table = ReplyText(reply, QStringLiteral("table"));
    // Empty pieces are skipped: data of "a;$$;b;$$;" counts as 2 rows, and empty data as 0.
    const int rows = ReplyText(reply, QStringLiteral("data")).split(QStringLiteral(";$$;"), Qt::SkipEmptyParts).size();
    summary << table << ReplyText(reply, QStringLiteral("status")) << QString::number(rows)
            << ReplyText(reply, QStringLiteral("errMsg"));
    LOG_ERROR("Failed to save the '%s' data (rows:%d) to client db.", table.toUtf8().constData(), rows);
    return false;
}

} // namespace DispatchTargets
