/*
 * Builds SQL fragments from text, numbers and dates, and prepares connections so that the server
 * reads those fragments as intended. Text values have their quotes doubled by SqlEscapeQuotes,
 * reached through SqlLiteral or SqlPrefixCondition. The filter builders share JoinConditions and
 * differ in the comparison they pass and in how they report a filter they can't use. The quoting
 * relies on PrepareSqlSession having run on the connection, which EnsureDatabaseOpen does after
 * opening it.
 */
#include "foundation/SqlText.h"

#include "foundation/CLocaleFormat.h"
#include "foundation/Logger.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

QString SqlEscapeQuotes(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

QString SqlQuote(const QString& text)
{
    // The bare word NULL makes the database store a null instead of an empty string.
    if (text.isEmpty())
        return QStringLiteral("NULL");
    return SqlLiteral(text);
}

QString SqlLiteral(const QString& text)
{
    return QLatin1Char('\'') + SqlEscapeQuotes(text) + QLatin1Char('\'');
}

QString SqlDateTimeLiteral(const QDateTime& time)
{
    // An invalid date-time would format as '' and store a bad date.
    if (!time.isValid())
        return QStringLiteral("null");
    return QLatin1Char('\'') + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QLatin1Char('\'');
}

QString SqlQuotedNumber(double x, int precision)
{
    if (std::isnan(x))
        return QStringLiteral("null");
    return QString::fromLatin1(CFormat("'%.*f'", precision, x));
}

QString SqlNumber(double x, int precision)
{
    if (std::isnan(x))
        return QStringLiteral("null");
    return QString::fromLatin1(CFormat("%.*f", precision, x));
}

namespace {
const QChar kLikeEscape = QLatin1Char('!');

QString EqualCondition(const QString& column, const QString& value)
{
    return column + QLatin1Char('=') + SqlLiteral(value);
}

bool NoValueSet(const QStringList& values)
{
    for (const QString& v : values)
        if (!v.isEmpty())
            return false;
    return true;
}

// The condition callback receives column and value and returns one comparison. Callers must have
// checked that both lists are equally long, since columns is indexed by the position in values.
template <typename Condition>
QString JoinConditions(const QStringList& values, const QStringList& columns, Condition condition)
{
    QString out;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].isEmpty())
            continue;
        // Testing the text so far, not the index, avoids a stray "and" when the leading fields are
        // empty. Values "", "a", "b" for columns x, y, z give y='a' and z='b'.
        if (!out.isEmpty())
            out += QLatin1String(" and ");
        out += condition(columns[i], values[i]);
    }
    return out;
}
} // namespace

// Matches values that begin with the given text. The value 5%_a for column c becomes c like
// '5!%!_a%' escape '!', where only the last % is a wildcard.
QString SqlPrefixCondition(const QString& column, const QString& value)
{
    QString pattern;
    bool escaped = false;
    for (const QChar c : value) {
        // The backslash is MySQL's default LIKE escape; with an explicit escape
        // clause it is an ordinary character on every backend.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == kLikeEscape ||
            c == QLatin1Char('\\')) {
            escaped = true;
            if (c != QLatin1Char('\\'))
                pattern += kLikeEscape;
        }
        pattern += c;
    }
    QString out = column + QLatin1String(" like '") + SqlEscapeQuotes(pattern) +
                  QLatin1String("%'");
    if (escaped)
        out += QLatin1String(" escape '") + kLikeEscape + QLatin1Char('\'');
    return out;
}

QString BuildWhereClause(const QStringList& values, const QStringList& columns)
{
    // The returned text is not valid SQL, so a statement carrying it fails instead of running
    // without its filter.
    if (values.size() != columns.size())
        return QStringLiteral(" error: no where for wrong filter");
    if (NoValueSet(values))
        return QString();
    return QLatin1String(" where ") + JoinConditions(values, columns, EqualCondition);
}

bool AppendWhereClause(const QStringList& values, const QStringList& columns, QString& out)
{
    // On false, out keeps its old content; on success it is replaced, not extended.
    if (values.size() != columns.size() || NoValueSet(values))
        return false;
    out = QLatin1String(" where ") + JoinConditions(values, columns, EqualCondition);
    return true;
}

QString BuildWhereLike(const QStringList& values, const QStringList& columns)
{
    // A length mismatch and a filter with no values both give an empty text here, unlike in
    // BuildWhereClause.
    if (values.size() != columns.size() || NoValueSet(values))
        return QString();
    return QLatin1String(" where ") + JoinConditions(values, columns, SqlPrefixCondition);
}

QString BuildAndConditions(const QStringList& values, const QStringList& columns)
{
    if (values.size() != columns.size() || NoValueSet(values))
        return QString();
    // Starts with a blank and no "and"; the caller's statement must already supply the connecting
    // keyword.
    return QLatin1Char(' ') + JoinConditions(values, columns, EqualCondition);
}

// Can be applied repeatedly from an empty text: the first condition gets "where", later ones get
// "and", and empty conditions change nothing.
QString AppendWhereCondition(const QString& where, const QString& condition)
{
    if (condition.isEmpty())
        return where;
    if (where.isEmpty())
        return QLatin1String(" where ") + condition;
    return where + QLatin1String(" and ") + condition;
}

QString SqlDateRangeCondition(const QString& from, const QString& to, const QString& column)
{
    // A date counts as given from eight characters on; an open start needs an
    // end of exactly eight.
    if (from.size() < 8) {
        if (to.size() == 8)
            return column + QLatin1String("<= ") + SqlLiteral(to);
        return QString();
    }
    // between includes both end dates. An end shorter than eight characters falls through to the
    // open-ended comparison below.
    if (to.size() >= 8)
        return column + QLatin1String(" between ") + SqlLiteral(from) + QLatin1String(" and ") +
               SqlLiteral(to);
    return column + QLatin1String(">= ") + SqlLiteral(from);
}

int EnsureDatabaseOpen(QSqlDatabase& db)
{
    if (db.isOpen())
        return 0;
    if (!db.open())
        return -1;
    // A connection that opened but could not be prepared is closed again. Left open, it would pass
    // the isOpen test on the next call and be used with the wrong quoting rules.
    if (!PrepareSqlSession(db)) {
        db.close();
        return -1;
    }
    return 1;
}

bool PrepareSqlSession(QSqlDatabase& db)
{
    // The prefix test also covers driver names such as QMYSQL3; other drivers need no preparation
    // here.
    if (!db.driverName().startsWith(QLatin1String("QMYSQL")))
        return true;
    QSqlQuery query(db);
    // Appends to the session's existing modes so that they stay in force. If there were none,
    // CONCAT yields a leading comma, which TRIM removes.
    if (query.exec(QStringLiteral("SET SESSION sql_mode = TRIM(BOTH ',' FROM "
                                  "CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES'))")))
        return true;
    LOG_CRITICAL("Cannot set the SQL mode of connection %s: %s",
                 db.connectionName().toLocal8Bit().constData(),
                 query.lastError().text().toLocal8Bit().constData());
    return false;
}

bool IsDuplicateKeyError(const QString& nativeCode)
{
    // Native codes arrive as text, so they are compared as text.
    return nativeCode == QLatin1String("1062") || nativeCode == QLatin1String("19");
}

