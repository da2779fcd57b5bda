#pragma once

#include <QSqlError>
#include <QString>

#include <functional>

// A hook in front of every statement the database layer runs (a statement
// through DatabaseManager::Run, a begin, a commit), so that a test can fail
// any one of them and see what a path does with the failure. Only the thread
// that installed the hook is watched; with no hook installed nothing is
// looked at.
//
// The hook is given the statement ("begin" and "commit" for those) and
// answers true to make it fail with `error` instead of running.
using StatementFaultHook = std::function<bool(const QString& statement, QSqlError& error)>;

// Installs the hook for the calling thread; an empty hook removes it.
void InstallStatementFaultHook(StatementFaultHook hook);

// True when the installed hook fails this statement (the error in `error`).
bool StatementFaultHit(const QString& statement, QSqlError& error);
