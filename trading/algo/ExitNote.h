#pragma once

#include <QString>
#include <QStringList>

// Algorithmic orders and the local book's working orders live in this process
// only: what the exit question names, and the note that tells the next start
// of the same user that they were not resumed. No widgets.
namespace ExitNote {

// One line per running algorithmic order (with what it has still to order),
// then one per working order; a long list ends in a line with the count left
// out. Empty when nothing runs.
QStringList RunningLines();

// The user quits with these lines running: logged, and kept for the user's
// next start. Nothing is kept without a user name.
void KeepForNextStart(const QString& user, const QStringList& lines);

// At the start of trading: a note kept by the user's earlier run becomes a
// warning system message and a log line, once; the note is then cleared.
// True when there was one.
bool TellKeptNote(const QString& user);

// The user_config key of the kept note.
inline constexpr const char* kUserConfigKey = "unresumed_orders";

} // namespace ExitNote
