#pragma once

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class DatabaseManager;
class QSqlError;
class QSqlQuery;

// One statement on a query object of the caller's own over the calling
// thread's shared connection, under the manager's reconnect-and-retry rule.
// Null when there is no database manager or the statement fails; the first
// error goes to `error` when given. Nothing is logged here.
std::unique_ptr<QSqlQuery> RunOwnQuery(const QString& sql, QSqlError* error = nullptr);

// Prepares `sql` on `query`, binds `values` in order and runs it under the
// manager's reconnect rule. A failure is logged with the statement's
// placeholders, never its values; its error goes to `error` when given.
bool RunPrepared(DatabaseManager& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
                 QSqlError* error = nullptr);
// Hands each row of a query that ran to `onRow`, in order. False when the
// fetch failed after the first rows (its error to `failure` when given): a
// forward-only read can, and the rows met by then are no whole answer.
bool FetchEveryRow(QSqlQuery& query, const std::function<void(const QSqlQuery&)>& onRow, QSqlError* failure = nullptr);
// A select with its values bound (RunPrepared's rule), each row to `onRow`.
// False when the select or the fetch of its rows fails (logged, no values).
bool ReadPreparedRows(DatabaseManager& db, const QString& sql, const QVariantList& values,
                      const std::function<void(const QSqlQuery&)>& onRow);
// Whether a select with its values bound finds a row, on a query of its own.
// A select that fails is logged, answers false and leaves `ran` false.
bool RowExists(DatabaseManager& db, const QString& sql, const QVariantList& values, bool* ran = nullptr);

// The first column of the first row as text; `fallback` when the statement
// fails, gives no row or a null value.
QString FirstValueText(const QString& sql, const QString& fallback);

// A price, level or rate as an SQL string literal in its stored form, the
// shortest text that reads back as the same double ('0.2502', '12345678');
// null when it is not a finite number, since a numeric column can hold
// neither "nan" nor "inf".
QString SqlQuotedShortest(double x);
// An amount the same way, rounded to the cent first ('1234567.89').
QString SqlQuotedAmount(double x);
