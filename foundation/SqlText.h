#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;
class QSqlDatabase;

// Building blocks of SQL statement text. Every text value goes in as a string
// literal with its single quotes doubled, exactly once; the results are never
// run through QString::arg again, so a "%1" inside a value stays as it is.

// The value with each single quote doubled, without the surrounding quotes.
QString SqlEscapeQuotes(const QString& text);
// "NULL" for an empty text, else the quoted literal.
QString SqlQuote(const QString& text);
// Always a quoted literal; '' for an empty text (for "col='...'" shapes).
QString SqlLiteral(const QString& text);
// "null" for an invalid date-time, else 'yyyy-MM-dd hh:mm:ss'.
QString SqlDateTimeLiteral(const QDateTime& time);
// "null" for NaN, else "'%.*f'" (C locale).
QString SqlQuotedNumber(double x, int precision);
// "null" for NaN, else "%.*f" (C locale).
QString SqlNumber(double x, int precision);

// column like 'value%'. Wildcards and the escape character inside the value are
// escaped (with an escape clause added only then), so the value matches as data.
QString SqlPrefixCondition(const QString& column, const QString& value);

// Filters: parallel lists of values (empty = field unused) and column names.
// Column names come from the calling code's fixed lists, never from input.
QString BuildWhereClause(const QStringList& values, const QStringList& columns);
bool AppendWhereClause(const QStringList& values, const QStringList& columns, QString& out);
QString BuildWhereLike(const QStringList& values, const QStringList& columns);
QString BuildAndConditions(const QStringList& values, const QStringList& columns);
QString AppendWhereCondition(const QString& where, const QString& condition);
// Date texts yyyymmdd; see the cases in the implementation.
QString SqlDateRangeCondition(const QString& from, const QString& to, const QString& column);

// 0 when open; else opens it: 1 on success, -1 on failure.
int EnsureDatabaseOpen(QSqlDatabase& db);
// Makes the server read quoted literals the way SqlQuote writes them: on
// MySQL/MariaDB a backslash would otherwise escape the closing quote, so the
// session gets NO_BACKSLASH_ESCAPES. Call after every open of a connection.
bool PrepareSqlSession(QSqlDatabase& db);
// MySQL's duplicate entry (1062) or SQLite's constraint failure (19).
bool IsDuplicateKeyError(const QString& nativeCode);

// A number handed out for one new record (a trade, a deal, a close-out, a
// pricing leg) may be stored by another desk before this one writes it; the
// write is then refused. The record takes the next number and is written
// again, up to kHandedNumberTries numbers in all.
constexpr int kHandedNumberTries = 5;
