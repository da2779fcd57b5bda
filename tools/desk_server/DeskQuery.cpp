#include "DeskQuery.h"

#include "DeskSchema.h"

#include <QRegularExpression>

namespace {

DeskQuery Refuse(const QString& table, const QString& why)
{
    DeskQuery query;
    query.table = table;
    query.error = why;
    return query;
}

} // namespace

DeskQuery DeskQuery::Parse(const QString& table, const QString& sql)
{
    static const QRegularExpression syncShape(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)\s+where\s+OpDatetime\s*>\s*'([^']*)')"
                       R"((\s+order\s+by\s+OpDatetime(?:\s+asc)?)?(?:\s+limit\s+([0-9]{1,9}))?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userShape(
        QStringLiteral(R"(^\s*select\s+([A-Za-z_][A-Za-z0-9_]*(?:\s*,\s*[A-Za-z_][A-Za-z0-9_]*)*)\s+from\s+)"
                       R"(([A-Za-z_][A-Za-z0-9_]*)\s+where\s+UserID\s*=\s*'((?:[^']|'')*)'\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression timeShape(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));

    if (sql.size() > 4096)
        return Refuse(table, QStringLiteral("query too long"));

    const auto sync = syncShape.match(sql);
    if (sync.hasMatch()) {
        const QString named = sync.captured(1);
        const DeskSchema::Table* def = DeskSchema::FindSyncTable(named);
        if (!def || named != table)
            return Refuse(table, QStringLiteral("table not available: %1").arg(named));
        if (!timeShape.match(sync.captured(2)).hasMatch())
            return Refuse(table, QStringLiteral("bad time: %1").arg(sync.captured(2)));
        DeskQuery query;
        query.kind = SyncTable;
        query.table = named;
        query.columns = DeskSchema::ColumnNames(*def);
        query.since = sync.captured(2);
        query.ordered = !sync.captured(3).isEmpty();
        if (!sync.captured(4).isEmpty())
            query.limit = qMin(sync.captured(4).toInt(), kMaxRows);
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
        query.userId = user.captured(3).replace(QStringLiteral("''"), QStringLiteral("'"));
        return query;
    }
    return Refuse(table, QStringLiteral("query not supported"));
}
