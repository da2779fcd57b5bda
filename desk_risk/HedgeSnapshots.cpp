/*
 * Finds the hedge manager that serves a book or line, then takes values out of it that stay
 * readable once its lock is released. Lines and summaries are read under the manager's Lock(),
 * trade risks under its Mutex(), so each function must take the one that matches its data. No
 * function here holds two managers' locks at once.
 */
#include "desk_risk/HedgeSnapshots.h"

#include "app/ReferenceSql.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "pricing/evaluation/KnownSum.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/UserBooks.h"

#include <mutex>
#include <set>

namespace DeskRisk {

HedgeManager_OTC* ManagerOfBookType(const QString& bookType)
{
    if (bookType == QStringLiteral("交易"))
        return HedgeManager(1);
    if (bookType == QStringLiteral("复制"))
        return HedgeManager(0);
    return nullptr;
}

HedgeManager_OTC* ManagerOfBook(int32_t book)
{
    return ManagerOfBookType(GetBookType(book));
}

// Asks the mode 1 manager first, then mode 0, skipping one that does not exist.
HedgeManager_OTC* OwnerOf(const AccountInstrumentHedge& line)
{
    // By the line's identity alone: a copy's entry address may be reused by a
    // reload for a new entry of the same book.
    for (int mode : {1, 0}) {
        HedgeManager_OTC* manager = HedgeManager(mode);
        if (manager && manager->Find(line.Account, line.Underlying))
            return manager;
    }
    return nullptr;
}

AccountInstrumentHedge CopyLine(HedgeManager_OTC& manager, const AccountInstrumentHedge& live)
{
    std::lock_guard<std::mutex> guard(manager.Lock());
    return AccountInstrumentHedge(live);
}

void CopySummaries(HedgeManager_OTC& manager, const AccountHedgeEntry& entry, HedgeSummary& account,
                   HedgeSummary& desk)
{
    // Both summaries are copied under one hold of the lock, so no change made under it can fall
    // between them. An entry without desk totals gives a default summary.
    std::lock_guard<std::mutex> guard(manager.Lock());
    account = entry.Summary;
    desk = entry.Desk ? *entry.Desk : HedgeSummary();
}

std::vector<TradeEval_OTC> CopyLegs(HedgeManager_OTC& manager, const std::vector<Trade_OTC*>& trades)
{
    std::vector<TradeEval_OTC> legs;
    legs.reserve(trades.size());
    std::lock_guard<std::mutex> guard(manager.Mutex());
    // Null trades are skipped, so the result can be shorter than the input and positions need not
    // match.
    for (Trade_OTC* trade : trades)
        if (trade)
            legs.push_back(*static_cast<TradeEval_OTC*>(trade));
    return legs;
}

bool IsOwnBook(int32_t book)
{
    return IsOwnTradeBook(QString::number(book));
}

HedgeSummary CopyDeskTotals(const std::vector<HedgeManager_OTC*>& managers)
{
    HedgeSummary total;
    KnownSum exposure;
    std::set<int64_t> underlyings;
    for (HedgeManager_OTC* manager : managers) {
        if (!manager)
            continue;
        std::vector<std::pair<int32_t, AccountHedgeEntry*>> entries;
        manager->ListAccounts(entries);
        // Locked one manager at a time: the figures agree within a manager, not necessarily across
        // them.
        std::lock_guard<std::mutex> guard(manager->Lock());
        for (const auto& item : entries) {
            if (!IsOwnBook(item.first))
                continue;
            const AccountHedgeEntry& entry = *item.second;
            total.AccountCount += 1;
            AddTradedFigures(total, entry.Summary);
            exposure.Add(entry.Summary.Exposure);
            // The set spans all managers: two books with a line on the same underlying give
            // AccountCount 2 but LineCount 1.
            for (const auto& line : entry.ByInstrument)
                underlyings.insert(line.second->Underlying);
        }
    }
    total.LineCount = static_cast<int32_t>(underlyings.size());
    // With no book counted the exposure is a plain 0, whatever an empty sum would give.
    total.Exposure = total.AccountCount == 0 ? 0.0 : exposure.Value();
    return total;
}

void CollectLineInstruments(HedgeManager_OTC& manager, std::vector<int64_t>& out)
{
    std::vector<AccountInstrumentHedge*> lines;
    manager.ListLines(lines);
    std::lock_guard<std::mutex> guard(manager.Lock());
    for (const AccountInstrumentHedge* line : lines) {
        // Appends to what out already holds and keeps repeats, such as two lines sharing an
        // underlying.
        out.push_back(line->Underlying);
        if (line->HedgeRef)
            out.push_back(line->HedgeRef->Hedge);
    }
}

} // namespace DeskRisk
