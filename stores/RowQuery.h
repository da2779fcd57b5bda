#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QSqlQuery;

// The row-table rule for the tables of the stores: runs one select on a query
// of its own over the shared connection of the calling thread; when the server
// has gone away it reopens the connection once, writes "mysql is reopened and
// retry." to the standard output and runs the select once more. Each result
// row goes to `perRow`, in the order returned. False without a database, or
// when the select (or its one retry) fails; the first error's native code and
// text then go to the optional outputs. Nothing is logged here.
bool QueryRows(const QString& sql, const std::function<void(const QSqlQuery&)>& perRow,
               QString* nativeErrorCode = nullptr, QString* errorText = nullptr);

// "host:database" of the calling thread's connection, for the data-load log.
QByteArray DatabaseLocation();
