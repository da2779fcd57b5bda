/*
 * Holds the managers in two atomic slots and carries run-wide events to them: a moved default
 * hedge link, a login, the end of an evaluation, the question at exit. InstallHedgeManagerStart
 * hooks creation to the start of trading and the tick store change to each login; until a slot is
 * filled, the functions here skip it. The same manager may sit in both slots, so the paths that
 * change or lock managers drop the duplicate first. The user's offset setting is kept beside the
 * slots and decides what new lines start with.
 */
#include "desk_risk/HedgeManagers.h"

#include "app/UserConfig.h"
#include "app/records/AccountInstrumentHedge.h"
#include "app/records/TradingRecords.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DispatchTargets.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <atomic>
#include <mutex>

namespace DeskRisk {

namespace {

// Readers load a slot once into a local and test that copy, so a swap in between cannot turn a
// checked pointer null.
std::atomic<HedgeManager_OTC*> managers[2] = {{nullptr}, {nullptr}};
std::atomic<EvaluationRouter> evaluationRouter{nullptr};
// The default choice always has a value, so this flag is what tells a chosen OF_Open from no
// setting at all.
std::atomic<bool> offsetConfigured{false};

// A saved correlation that moves an underlying's default: the lines on the
// old default follow it (and the windows show them so), and its ticks come for them and for the valuation
// monitor, which reads the default at every valuation.
void FollowDefaultLink(INSTRUMENT underlying, const HedgeLink* before, const HedgeLink* after)
{
    HedgeManager_OTC* first = managers[0].load();
    HedgeManager_OTC* second = managers[1].load();
    if (second == first)
        second = nullptr;
    for (HedgeManager_OTC* manager : {first, second}) {
        if (!manager)
            continue;
        std::vector<AccountInstrumentHedge*> changed;
        // The manager moves its lines first and reports which ones changed; the windows are called
        // only after that, so they read the new link.
        manager->FollowDefaultLink(underlying, before, after, changed);
        // The windows show the new link beside units counted in it, now.
        Hook<AccountInstrumentHedge*>& windows =
            manager == first ? DispatchTargets::DeskHedgePanel() : DispatchTargets::RiskMonitorPanel();
        for (AccountInstrumentHedge* line : changed)
            windows.Call(line);
    }
    // This does not depend on a manager being installed. A removed default (null after) leaves
    // nothing to subscribe to.
    if (after)
        SubscribeTick(after->Hedge);
}

void ListenToDefaultLinks()
{
    static std::once_flag once;
    std::call_once(once, [] { HedgeInstrumentMap::Instance().SetDefaultListener(&FollowDefaultLink); });
}

} // namespace

HedgeManager_OTC* HedgeManager(int mode)
{
    // The mode is checked before it indexes the array; any other mode gives null.
    return mode == 0 || mode == 1 ? managers[mode].load() : nullptr;
}

void InstallHedgeManager(int mode, HedgeManager_OTC* manager)
{
    ListenToDefaultLinks();
    FollowDeskDay();
    if (mode == 0 || mode == 1)
        managers[mode].store(manager);
}

EvaluationRouter SetEvaluationRouter(EvaluationRouter router)
{
    return evaluationRouter.exchange(router);
}

// A void pointer must go back to the type it was made from before it is cast down to the derived
// class; a direct cast could give a wrong address.
void EvaluationEnded(void* manager)
{
    // The callback's data is the evaluating PDE_Manager.
    if (EvaluationRouter router = evaluationRouter.load())
        router(static_cast<HedgeManager_OTC*>(static_cast<PDE_Manager*>(manager)));
}

// Walks the slots in order. If self is in slot 0 and slot 1 has another manager without the
// account, self stays quiet and slot 1, finding nobody after it, answers true. A manager that is
// in no slot also answers true unless an installed one holds the account.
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
    // Empty or non-numeric text already left known false; a number outside the range, such as 0 or
    // 5, counts as no setting too.
    known = known && offset >= OF_Open && offset <= OF_CloseOldFirst;
    offsetConfigured.store(known);
    SetDefaultHedgeOffsetChoice(static_cast<uint8_t>(known ? offset : OF_Open));
}

uint8_t NewLineOffsetChoice(int64_t orderInstrument)
{
    if (offsetConfigured.load())
        return DefaultHedgeOffsetChoice();
    return IsDerivative(orderInstrument) ? OF_CloseOldFirst : OF_Open;
}

void FollowLogin(const QString& user)
{
    UseConfiguredHedgeOffset(user);
    HedgeManager_OTC* first = managers[0].load();
    // Locking one std::mutex twice on the same thread is undefined, so a manager in both slots is
    // locked and moved once.
    HedgeManager_OTC* second = managers[1].load();
    if (second == first)
        second = nullptr;
    // Both managers' readers of the lines' ticks are kept out while they move;
    // the hedge links read the new store through ReadHedgeLinkTick.
    std::unique_lock<std::mutex> firstGuard, secondGuard;
    // The guards are taken in slot order and both last until the function returns. A guard for an
    // empty slot owns nothing.
    if (first)
        firstGuard = std::unique_lock<std::mutex>(first->Lock());
    if (second)
        secondGuard = std::unique_lock<std::mutex>(second->Lock());
    TickStore* ticks = TickStore::Instance();
    for (HedgeManager_OTC* manager : {first, second})
        if (manager)
            manager->UseTicksLocked(ticks);
}

void CreateHedgeManagers()
{
    // Slot 0 stands for both, so a manager installed there beforehand keeps this from creating
    // either.
    if (managers[0].load())
        return;
    FollowDeskDay();
    const std::string source = TradeCurveSource(CurrentUserName()).toStdString();
    UseConfiguredHedgeOffset(CurrentUserName());
    for (int mode = 0; mode < 2; ++mode) {
        // Deliberately never freed: see the header.
        auto* manager = new HedgeManager_OTC(source, mode);
        // The slot is filled before the dispatch knows the manager, because ReportsUnheldFill
        // searches the slots when fills arrive.
        managers[mode].store(manager);
        DispatchTargets::SetHedgeManager(mode, manager);
    }
}

QStringList AutoHedgeLinesAtExit()
{
    QStringList lines;
    for (int mode = 0; mode < 2; ++mode) {
        HedgeManager_OTC* manager = managers[mode].load();
        if (!manager)
            continue;
        std::vector<AccountInstrumentHedge*> held;
        manager->ListLines(held);
        std::lock_guard<std::mutex> guard(manager->Lock());
        for (const AccountInstrumentHedge* line : held)
            if (line->AutoHedge)
                lines << HedgeLineDays::LineName(line->Account, line->Underlying);
    }
    if (!lines.isEmpty())
        lines.prepend(QStringLiteral("以下对冲线的自动对冲将停止（重新启动后不会自动开启）："));
    return lines;
}

void InstallHedgeManagerStart()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the hooks are added; a second pass would add them again and run FollowLogin twice
    // for each login.
    installed = true;
    ListenToDefaultLinks();
    ApplicationOTC_Client::AddStartTradingHook(&CreateHedgeManagers);
    // The user's name is read when the login happens, not when the hook is added.
    ApplicationOTC_Client::AddLoginHook([] { FollowLogin(CurrentUserName()); });
}

} // namespace DeskRisk
