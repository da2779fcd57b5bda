#include "desk_risk/HedgeManagers.h"

#include "app/UserConfig.h"
#include "app/records/AccountInstrumentHedge.h"
#include "app/records/TradingRecords.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"

#include <atomic>

namespace DeskRisk {

namespace {

std::atomic<HedgeManager_OTC*> managers[2] = {{nullptr}, {nullptr}};
std::atomic<EvaluationRouter> evaluationRouter{nullptr};

} // namespace

HedgeManager_OTC* HedgeManager(int mode)
{
    return mode == 0 || mode == 1 ? managers[mode].load() : nullptr;
}

void InstallHedgeManager(int mode, HedgeManager_OTC* manager)
{
    if (mode == 0 || mode == 1)
        managers[mode].store(manager);
}

EvaluationRouter SetEvaluationRouter(EvaluationRouter router)
{
    return evaluationRouter.exchange(router);
}

void EvaluationEnded(void* manager)
{
    // The callback's data is the evaluating PDE_Manager.
    if (EvaluationRouter router = evaluationRouter.load())
        router(static_cast<HedgeManager_OTC*>(static_cast<PDE_Manager*>(manager)));
}

bool ReportsUnheldFill(const HedgeManager_OTC* self, int32_t account)
{
    bool laterOne = false;
    bool selfSeen = false;
    for (int mode = 0; mode < 2; ++mode) {
        HedgeManager_OTC* manager = managers[mode].load();
        if (!manager)
            continue;
        if (manager == self) {
            selfSeen = true;
            continue;
        }
        if (manager->HoldsAccount(account))
            return false;
        if (selfSeen)
            laterOne = true;  // it will say so itself
    }
    return !laterOne;
}

void UseConfiguredHedgeOffset(const QString& user)
{
    bool known = false;
    const int offset = GetUserConfig(user, QStringLiteral("hedge.offset")).toInt(&known);
    SetDefaultHedgeOffsetChoice(
        static_cast<uint8_t>(known && offset >= OF_Open && offset <= OF_CloseOldFirst ? offset : OF_Open));
}

void CreateHedgeManagers()
{
    if (managers[0].load())
        return;
    const std::string source =
        GetUserConfig(CurrentUserName(), QStringLiteral("trade.vol")).toStdString();
    UseConfiguredHedgeOffset(CurrentUserName());
    for (int mode = 0; mode < 2; ++mode) {
        // Deliberately never freed: see the header.
        auto* manager = new HedgeManager_OTC(source, mode);
        managers[mode].store(manager);
        DispatchTargets::SetHedgeManager(mode, manager);
    }
}

void InstallHedgeManagerStart()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ApplicationOTC_Client::AddStartTradingHook(&CreateHedgeManagers);
}

} // namespace DeskRisk
