#pragma once

#include <QString>
#include <QStringList>

// What runs at exit: the exit question names it, and the note tells the next
// start of the same user which algorithmic orders were not resumed. No widgets.
namespace ExitNote {

// Headings of the two kinds in the running lines: an algorithmic order stops
// with the program; a working order stays in the day's book, which a start on
// the same day restores.
inline constexpr const char* kAlgoHeading = "以下算法订单仍在运行，退出后不会恢复：";
inline constexpr const char* kWorkingHeading = "以下委托仍在途，当日重新启动后保留：";

// Under its heading, one line per running algorithmic order (with what it has
// still to order), then one per working order; a long list of a kind ends in
// a line with the count left out. Empty when nothing runs.
QStringList RunningLines();

// The user quits with these lines running: logged, and the algorithmic
// orders kept for the user's next start. Nothing is kept without a user name.
void KeepForNextStart(const QString& user, const QStringList& lines);

// At the start of trading: a note kept by the user's earlier run becomes a
// warning system message and a log line, once; the note is then cleared.
// True when there was one.
bool TellKeptNote(const QString& user);

// The user_config key of the kept note.
inline constexpr const char* kUserConfigKey = "unresumed_orders";

} // namespace ExitNote
