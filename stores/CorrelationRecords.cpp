/*
 * Reads the newest correlation row of each origin and target pair and turns the codes into
 * instrument ids. The subquery finds the latest date per pair, and the join picks the rows of that
 * date. Rows gather in a local vector first, so a query that fails midway leaves the caller's
 * vector untouched.
 */
#include "stores/CorrelationRecords.h"

#include "app/DatabaseManager.h"
#include "foundation/Logger.h"
#include "stores/RowQuery.h"
#include "stores/SecuInfoManager.h"

#include <QSqlQuery>
#include <QVariant>

void LoadCorrelationRecords(std::vector<CorrelationRecord>& out)
{
    static const QString sql = QStringLiteral(
        "select A.* from correlation A, (select max(date) max_date, origin, target from correlation group by "
        "origin, target) B where A.date = B.max_date and A.origin = B.origin and A.target = B.target order "
        "by date desc; ");
    std::vector<CorrelationRecord> rows;
    QString code, text;
    const bool ok = QueryRows(
        sql,
        [&rows](const QSqlQuery& query) {
            // Values are taken by position from select A.*, so the column order of the table
            // matters: date, origin, target, correlation, beta, default flag.
            CorrelationRecord record;
            record.Origin = GetInstrumentId(query.value(1).toString().toUtf8().constData());
            record.Target = GetInstrumentId(query.value(2).toString().toUtf8().constData());
            // An id of 0 means the code is no known security.
            if (record.Origin == 0 || record.Target == 0)
                return;
            record.Date = query.value(0).toString().toInt();
            record.Correlation = query.value(3).toDouble();
            record.Beta = query.value(4).toDouble();
            record.IsDefault = query.value(5).toInt() == 1 ? 1 : 0;
            rows.push_back(record);
        },
        &code, &text);
    if (!ok) {
        // Read again at every reload of the hedge lines: said once an outage.
        if (SayFailedRead(QStringLiteral("correlation could not be read")))
            LOG_CRITICAL("correlation could not be read: %s %s", code.toUtf8().constData(),
                         text.toUtf8().constData());
        return;
    }
    out.insert(out.end(), rows.begin(), rows.end());
}
