#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class HedgeManager_OTC;

namespace DeskRisk {

// The two hedge managers of the run: 0 the desk's own trades, 1 the
// clients'. Null until trading starts; never destroyed afterwards, since the
// connection's thread may call them until the process ends.
HedgeManager_OTC* HedgeManager(int mode);

// Puts a manager in place of mode's (null removes it) without registering it
// with the dispatch; tests install their own this way.
void InstallHedgeManager(int mode, HedgeManager_OTC* manager);

// New hedge lines take the user's "hedge.offset" (1 开 to 4 先平) as their
// offset choice. Read when the managers are created and at every login.
void UseConfiguredHedgeOffset(const QString& user);
// The offset choice of a new line whose orders trade the instrument: the
// user's setting; without one 先平 for a future or option (a hedge buy then
// closes a short before it opens), 开 for the rest.
uint8_t NewLineOffsetChoice(int64_t orderInstrument);

// A login of the user installed its market data: the user's offset is read
// again, and the lines and hedge links of both managers read the new tick store.
void FollowLogin(const QString& user);

// Creates both (mode 0 first) on the user's "trade.vol" source and registers
// them with the dispatch; a second call does nothing. GUI thread.
void CreateHedgeManagers();

// The end of an evaluation of all trades of either manager is told (on the
// manager's worker thread) with the manager that evaluated: the risk windows
// route it to the window that asked. Null (the start) tells nobody. Returns
// the router it replaces.
using EvaluationRouter = void (*)(HedgeManager_OTC* manager);
EvaluationRouter SetEvaluationRouter(EvaluationRouter router);
// The completion callback every hedge manager is built with.
void EvaluationEnded(void* manager);

// Whether a fill of a book account that self holds no line of is worth an
// error line: not when another installed manager holds the account (both see
// every fill), and only once per fill, by the last manager the fill reaches.
bool ReportsUnheldFill(const HedgeManager_OTC* self, int32_t account);

// The exit question's lines of the hedge lines whose automatic hedging stops
// with the program, under their heading; none when no line has it on.
QStringList AutoHedgeLinesAtExit();

// Lets trading start create them.
void InstallHedgeManagerStart();

} // namespace DeskRisk
