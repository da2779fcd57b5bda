#pragma once

#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/HedgeLine.h"
#include "pricing/evaluation/PDE_Manager.h"

#include <QString>

#include <cstdint>
#include <vector>

class HedgeManager_OTC;

// What the risk windows read of a hedge manager, copied under its locks: the
// network thread changes lines, summaries and trade risks while the GUI
// thread shows them.
namespace DeskRisk {

// "交易" books are the clients' manager's (mode 1), "复制" books the desk's
// own (mode 0); other types have none.
HedgeManager_OTC* ManagerOfBookType(const QString& bookType);
HedgeManager_OTC* ManagerOfBook(int32_t book);

// The manager that holds a line of the copy's (account, underlying) now, or
// null (a line of a manager that was reset since). The copy's references are
// not read: they may be from before a reload.
HedgeManager_OTC* OwnerOf(const AccountInstrumentHedge& line);

AccountInstrumentHedge CopyLine(HedgeManager_OTC& manager, const AccountInstrumentHedge& live);
// The entry's totals and the desk totals it refers to.
void CopySummaries(HedgeManager_OTC& manager, const AccountHedgeEntry& entry, HedgeSummary& account,
                   HedgeSummary& desk);
// The trades with their latest risk.
std::vector<TradeEval_OTC> CopyLegs(HedgeManager_OTC& manager, const std::vector<Trade_OTC*>& trades);
// Whether the windows show a manager's book to the logged-in user: the
// managers hold every user's trades, the windows only the user's books
// (IsOwnTradeBook, the rule of every trade list).
bool IsOwnBook(int32_t book);
// The desk totals of the user's books of several managers as one desk: the
// books side by side, the underlyings counted once, the exposure of what is
// known. Another user's books add nothing.
HedgeSummary CopyDeskTotals(const std::vector<HedgeManager_OTC*>& managers);
// The underlying of every line and, where it has one, its hedge instrument.
void CollectLineInstruments(HedgeManager_OTC& manager, std::vector<int64_t>& out);

// The key of a line's row: the low 32 bits of its underlying.
inline int32_t UnderlyingKey(int64_t underlying)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(underlying)));
}

} // namespace DeskRisk
