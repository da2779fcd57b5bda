#pragma once

#include <QString>

#include <memory>

class QSqlError;
class QSqlQuery;

// One statement on a query object of the caller's own over the calling
// thread's shared connection, under the manager's reconnect-and-retry rule.
// Null when there is no database manager or the statement fails; the first
// error goes to `error` when given. Nothing is logged here.
std::unique_ptr<QSqlQuery> RunOwnQuery(const QString& sql, QSqlError* error = nullptr);

// The first column of the first row as text; `fallback` when the statement
// fails, gives no row or a null value.
QString FirstValueText(const QString& sql, const QString& fallback);

// A number as an SQL string literal in the general format with 6 significant
// digits ('1.5', '1e+06'); null when it is not a finite number, since a
// numeric column can hold neither "nan" nor "inf".
QString SqlQuotedG6(double x);
// The same with the shortest text that reads back as the same double.
QString SqlQuotedShortest(double x);
