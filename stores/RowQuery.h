#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QSqlQuery;

// The row-table rule (RunRowQuery of app/RowTable.h) for readers that want the
// positioned query itself: one select on a query of its own, one reopen and
// retry when the server has gone away, each result row to `perRow` in order.
// False without a database or when the select fails; the first error's native
// code and text then go to the optional outputs. Nothing is logged here.
bool QueryRows(const QString& sql, const std::function<void(const QSqlQuery&)>& perRow,
               QString* nativeErrorCode = nullptr, QString* errorText = nullptr);

// "host:database" of the calling thread's connection, for the data-load log;
// the file's absolute path for a file database (SQLite), which has no host.
QByteArray DatabaseLocation();
