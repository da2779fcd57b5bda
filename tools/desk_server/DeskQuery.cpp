/*
 * Turns the SQL text of a request into a structured query by matching the whole text against two
 * fixed shapes: a sync read of a table's rows by time, and a read of named user columns for one
 * user id. The parts captured are then checked against the schema and the table the request names,
 * and the first check that fails ends in a refusal carrying its reason. The result holds names,
 * values and flags rather than the text itself.
 */
#include "DeskQuery.h"

#include "DeskSchema.h"

#include "app/ServerTableSync.h"

#include <QRegularExpression>

namespace {

// Sets the table and the reason alone, so fields filled before a check failed don't reach the
// caller.
DeskQuery Refuse(const QString& table, const QString& why)
{
    DeskQuery query;
    query.table = table;
    query.error = why;
    return query;
}

QStringList KeyColumns(const DeskSchema::Table& table)
{
    QStringList key;
    for (const QString& column : QString::fromLatin1(table.primaryKey).split(QLatin1Char(',')))
        key << column.trimmed();
    return key;
}

// "a, b" names exactly the key's columns in the key's order.
bool SameColumns(const QString& list, const QStringList& key)
{
    // Empty parts are kept, so "a,,b" counts as three names and fails against a two-column key.
    const QStringList named = list.split(QLatin1Char(','));
    if (named.size() != key.size())
        return false;
    for (int i = 0; i < key.size(); ++i)
        if (named[i].trimmed().compare(key[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

DeskQuery DeskQuery::Parse(const QString& table, const QString& sql)
{
    // Either "OpDatetime > '<time>'" or, going on after one row of the start
    // time, "OpDatetime >= '<time>' and (OpDatetime > '<time>' or
    // (<key columns>) > (<key literals>))".
    static const QRegularExpression syncShape(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+(?<table>[A-Za-z_][A-Za-z0-9_]*)\s+where\s+)"
                       R"((?:OpDatetime\s*>\s*'(?<since>[^']*)')"
                       R"(|OpDatetime\s*>=\s*'(?<from>[^']*)'\s+and\s+\(\s*OpDatetime\s*>\s*'(?<tie>[^']*)'\s+or\s+)"
                       R"(\((?<keys>[A-Za-z0-9_,\s]*)\)\s*>\s*\((?<values>(?:[^()']|'(?:[^']|'')*')*)\)\s*\)))"
                       R"((?<order>\s+order\s+by\s+OpDatetime(?<orderKey>(?:\s*,\s*[A-Za-z_][A-Za-z0-9_]*)*)(?:\s+asc)?)?)"
                       R"((?:\s+limit\s+(?<limit>[0-9]{1,9}))?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userShape(
        QStringLiteral(R"(^\s*select\s+([A-Za-z_][A-Za-z0-9_]*(?:\s*,\s*[A-Za-z_][A-Za-z0-9_]*)*)\s+from\s+)"
                       R"(([A-Za-z_][A-Za-z0-9_]*)\s+where\s+UserID\s*=\s*'((?:[^']|'')*)'\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Checks the form only, not the calendar: month 13 passes.
    static const QRegularExpression timeShape(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));

    // Bounds the work of the expressions below; a text of exactly 4096 characters still passes.
    if (sql.size() > 4096)
        return Refuse(table, QStringLiteral("query too long"));

    const auto sync = syncShape.match(sql);
    if (sync.hasMatch()) {
        const QString named = sync.captured(QStringLiteral("table"));
        const DeskSchema::Table* def = DeskSchema::FindSyncTable(named);
        // The keywords match in any case, but the table name must equal the requested one exactly.
        if (!def || named != table)
            return Refuse(table, QStringLiteral("table not available: %1").arg(named));
        // A group that took no part starts at -1, while an empty literal still has a start, so
        // this tells the two forms apart even for ''.
        const bool tieBreak = sync.capturedStart(QStringLiteral("from")) >= 0;
        const QString since = sync.captured(QLatin1String(tieBreak ? "from" : "since"));
        if (!timeShape.match(since).hasMatch())
            return Refuse(table, QStringLiteral("bad time: %1").arg(since));
        DeskQuery query;
        query.kind = SyncTable;
        query.table = named;
        query.columns = DeskSchema::ColumnNames(*def);
        query.since = since;
        query.key = KeyColumns(*def);
        if (tieBreak) {
            const QString tieTime = sync.captured(QStringLiteral("tie"));
            // Both times must agree: from 10:00:00 with a tie at 10:05:00, a row of 10:02:00 would
            // be left out unless its key came later.
            if (tieTime != query.since)
                return Refuse(table, QStringLiteral("tie-break at another time: %1").arg(tieTime));
            if (!SameColumns(sync.captured(QStringLiteral("keys")), query.key))
                return Refuse(table, QStringLiteral("tie-break on columns other than the key"));
            if (!ParseSqlValueList(sync.captured(QStringLiteral("values")), query.afterKey) ||
                query.afterKey.size() != query.key.size())
                return Refuse(table, QStringLiteral("bad key values"));
        }
        query.ordered = !sync.captured(QStringLiteral("order")).isEmpty();
        const QString orderKey = sync.captured(QStringLiteral("orderKey")).trimmed();
        // The capture starts with its comma: ", a, b" becomes " a, b" before the comparison.
        // Ordering by OpDatetime alone leaves it empty and sets only `ordered`.
        if (!orderKey.isEmpty() && !SameColumns(orderKey.mid(1), query.key))
            return Refuse(table, QStringLiteral("order by columns other than the key"));
        query.keyOrdered = !orderKey.isEmpty();
        // At most nine digits match, so the number fits an int before it is capped. Without a
        // limit the field keeps its default.
        if (!sync.captured(QStringLiteral("limit")).isEmpty())
            query.limit = qMin(sync.captured(QStringLiteral("limit")).toInt(), kMaxRows);
        return query;
    }

    const auto user = userShape.match(sql);
    if (user.hasMatch()) {
        const QString named = user.captured(2);
        if (named != QLatin1String(DeskSchema::UserTable().name) || named != table)
            return Refuse(table, QStringLiteral("table not available: %1").arg(named));
        DeskQuery query;
        query.kind = UserInfo;
        query.table = named;
        // Columns keep the request's order but take the schema's spelling; one unreadable column
        // refuses the whole query.
        for (const QString& raw : user.captured(1).split(QLatin1Char(','))) {
            const QString wanted = raw.trimmed();
            QString canonical;
            for (const QString& column : DeskSchema::ReadableUserColumns())
                if (column.compare(wanted, Qt::CaseInsensitive) == 0)
                    canonical = column;
            if (canonical.isEmpty())
                return Refuse(table, QStringLiteral("column not available: %1").arg(wanted));
            query.columns << canonical;
        }
        // Undoes the doubling of quotes inside the literal: a''b becomes a'b.
        query.userId = user.captured(3).replace(QStringLiteral("''"), QStringLiteral("'"));
        return query;
    }
    return Refuse(table, QStringLiteral("query not supported"));
}
