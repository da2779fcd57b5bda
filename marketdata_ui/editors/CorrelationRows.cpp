/*
 * Builds the SQL for rows of the correlation table, runs the writes, reads rows from a typed CSV
 * and passes a row on to the in-memory hedge links. CSV records pass the checks in
 * ReadCorrelationCsv, become rows through CorrelationRowOf, and can then be written by either
 * write function. ReplaceCorrelationRow works in a transaction and also moves the default flag,
 * while UpsertCorrelationRow runs a single update or insert. Neither touches the hedge links, so
 * ApplyToHedgeLinks is a separate call for after a row is stored.
 */
#include "marketdata_ui/editors/CorrelationRows.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "foundation/TenorSchedule.h"
#include "foundation/TypedCsv.h"
#include "stores/CheckedCsv.h"
#include "stores/CorrelationRecords.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <cstring>

namespace {

QString Text(const char* field, size_t size)
{
    return QString::fromLatin1(field, static_cast<int>(strnlen(field, size)));
}

// Fixed notation with four decimals, so 0.123456 is stored as 0.1235 and finer digits are lost on
// the way to the database.
QString Number(double x)
{
    return QString::number(x, 'f', 4);
}

} // namespace

CorrelationRow::CorrelationRow()
    : OpDatetime(PackedDateTime::Now().ToString("yyyy-MM-dd hh:mm:ss"))
{
}

// Columns are taken by position from a "select *", so the table's column order has to match these
// indexes.
void CorrelationRow::ReadFrom(const SqlRow& row)
{
    Date = row.Text(0);
    Origin = row.Text(1);
    Target = row.Text(2);
    Correlation = row.Double(3);
    Beta = row.Double(4);
    IsDefault = row.Int(5);
    OpDatetime = row.Text(6);
}

QString CorrelationRow::SelectSql() const
{
    return QStringLiteral("select * from correlation where date=") + SqlLiteral(Date) +
           QStringLiteral(" and origin=") + SqlLiteral(Origin) + QStringLiteral(" and target=") + SqlLiteral(Target);
}

// There is no column list, so the values must stand in the table's own column order, the same
// order ReadFrom relies on.
QString CorrelationRow::InsertSql() const
{
    const QString sep = QStringLiteral(", ");
    return QStringLiteral("insert into correlation values (") + SqlLiteral(Date) + sep + SqlLiteral(Origin) + sep +
           SqlLiteral(Target) + sep + SqlLiteral(Number(Correlation)) + sep + SqlLiteral(Number(Beta)) + sep +
           SqlLiteral(QString::number(IsDefault)) + sep + SqlLiteral(OpDatetime) + QLatin1Char(')');
}

QString CorrelationRow::UpdateSql() const
{
    return QStringLiteral("update correlation set corr=") + SqlLiteral(Number(Correlation)) +
           QStringLiteral(",beta=") + SqlLiteral(Number(Beta)) + QStringLiteral(",is_default=") +
           SqlLiteral(QString::number(IsDefault)) + QStringLiteral(",OpDatetime=") + SqlLiteral(OpDatetime) +
           QStringLiteral(" where date=") + SqlLiteral(Date) + QStringLiteral(" and origin=") + SqlLiteral(Origin) +
           QStringLiteral(" and target=") + SqlLiteral(Target) + QLatin1Char(';');
}

QString CorrelationRow::DeleteSql() const
{
    return QStringLiteral("delete from correlation where date=") + SqlLiteral(Date) +
           QStringLiteral(" and origin=") + SqlLiteral(Origin) + QStringLiteral(" and target=") +
           SqlLiteral(Target) + QLatin1Char(';');
}

// There is no date condition: the origin's rows with other targets lose the flag on all dates.
// Testing is_default='1' keeps OpDatetime unchanged on rows that were not default.
QString CorrelationRow::ClearOtherDefaultsSql() const
{
    return QStringLiteral("update correlation set is_default='0',OpDatetime=") + SqlLiteral(OpDatetime) +
           QStringLiteral(" where origin=") + SqlLiteral(Origin) + QStringLiteral(" and target<>") +
           SqlLiteral(Target) + QStringLiteral(" and is_default='1';");
}

QString CorrelationQuerySql(const QString& origin, const QString& target, const QString& fromDate,
                            const QString& toDate)
{
    QString where = BuildWhereLike({origin.trimmed(), target.trimmed()}, {QStringLiteral("origin"),
                                                                          QStringLiteral("target")});
    where = AppendWhereCondition(where, SqlDateRangeCondition(fromDate, toDate, QStringLiteral("date")));
    return QStringLiteral("select * from correlation ") + where + QLatin1Char(';');
}

// Every early return leaves in step where it stopped and in statement the SQL last attempted, so
// the caller can report both. Without a database the result keeps its initial NoDatabase step and
// an empty statement.
CorrelationWrite ReplaceCorrelationRow(const CorrelationRow& row)
{
    CorrelationWrite result;
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::printf("NO database loaded.\n");
        std::fflush(stdout);
        return result;
    }
    result.statement = row.DeleteSql();
    const QString what = QStringLiteral("of a correlation row");
    // Without a transaction the delete could stay while the insert fails.
    if (!db->Transaction()) {
        // Nothing has run yet, but the failure is reported as DeleteFailed, with the delete as the
        // statement that could not be carried out.
        result.errCode = BeginFailed(*db, what).error.nativeErrorCode();
        result.step = CorrelationWrite::DeleteFailed;
        return result;
    }
    if (!db->Exec(result.statement, &result.errCode)) {
        RollBackGroup(*db);
        result.step = CorrelationWrite::DeleteFailed;
        return result;
    }
    result.statement = row.InsertSql();
    if (!db->Exec(result.statement, &result.errCode)) {
        RollBackGroup(*db);
        result.step = CorrelationWrite::InsertFailed;
        return result;
    }
    // Runs after the insert and inside the same transaction, so a failure here also brings back
    // the deleted row. A failure is reported as InsertFailed, and only the statement text tells it
    // from a failed insert.
    if (row.IsDefault == 1) {
        result.statement = row.ClearOtherDefaultsSql();
        if (!db->Exec(result.statement, &result.errCode)) {
            RollBackGroup(*db);
            result.step = CorrelationWrite::InsertFailed;
            return result;
        }
    }
    const CommitResult commit = CommitOrRollBack(*db, what);
    // A failed commit leaves the last executed statement in the result. Unknown is kept apart
    // because the row may in fact be stored, so it must not be shown as a plain failure.
    if (!commit.Stored()) {
        result.errCode = commit.error.nativeErrorCode();
        result.step = commit.Unknown() ? CorrelationWrite::Unknown : CorrelationWrite::InsertFailed;
        return result;
    }
    result.step = CorrelationWrite::Written;
    result.statement.clear();
    return result;
}

// Looks for the key first and then picks update or insert. Unlike ReplaceCorrelationRow, it leaves
// the default flags of the origin's other rows as they are.
bool UpsertCorrelationRow(const CorrelationRow& row)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return false;
    bool found = false;
    {
        // The inner block destroys the query before the write below, so its result set is not
        // still open when Exec runs.
        const std::unique_ptr<QSqlQuery> query = RunOwnQuery(row.SelectSql());
        if (!query)
            return false;
        found = query->next();
    }
    return db->Exec(found ? row.UpdateSql() : row.InsertSql());
}

int ReadCorrelationCsv(const QString& path, std::vector<CorrelationCsvRecord>& out)
{
    const QByteArray file = QFile::encodeName(path);
    TypedCsvReader reader;
    const CheckedCsvLoad load = LoadTypedCsvChecked(reader, file.constData(), kCorrelationCsvHeader, true,
                                                    "Correlation_CSV");
    // The record size is compared because each row is copied below as raw bytes into
    // CorrelationCsvRecord; another size would misplace fields or read past the row.
    if (!load.loaded || load.rowsRead == 0 || reader.recordSize != static_cast<int>(sizeof(CorrelationCsvRecord))) {
        LOG_ERROR("NOT read correlation rightly from :%s!", path.toUtf8().constData());
        return -1;
    }
    // The count starts with the lines the loader refused, and the checks below add to it: 2
    // refused lines and 1 row with flag 2 return 3.
    int dropped = load.Refused();
    for (const char* data : reader.rows) {
        CorrelationCsvRecord r;
        // Copying into a local record avoids reading doubles through a char pointer that may not
        // be aligned for them.
        std::memcpy(&r, data, sizeof r);
        const QString date = Text(r.Date, sizeof r.Date);
        const QString origin = Text(r.Origin, sizeof r.Origin);
        const QString target = Text(r.Target, sizeof r.Target);
        if (!IsValidDateText(date)) {
            LOG_ERROR("Invalid Date: %s in Correlation_CSV", date.toUtf8().constData());
        } else if (!IsValidSecurityCode(origin)) {
            LOG_ERROR("Invalid Origin SecuCode:%s in Correlation_CSV", origin.toUtf8().constData());
        } else if (!IsValidSecurityCode(target)) {
            LOG_ERROR("Invalid Target SecuCode:%s in Correlation_CSV", target.toUtf8().constData());
        } else if (r.Is_default != 0 && r.Is_default != 1) {
            LOG_ERROR("Invalid Is_default:%d in Correlation_CSV", r.Is_default);
        } else {
            out.push_back(r);
            // Skips the increment after the chain, which is reached only by the rejecting
            // branches. Each of these logs just the first check that failed.
            continue;
        }
        ++dropped;
    }
    return dropped;
}

// OpDatetime is not in the CSV; it keeps the time that the row's constructor set, so it tells when
// the row was converted.
CorrelationRow CorrelationRowOf(const CorrelationCsvRecord& r)
{
    CorrelationRow row;
    row.Date = Text(r.Date, sizeof r.Date);
    row.Origin = Text(r.Origin, sizeof r.Origin);
    row.Target = Text(r.Target, sizeof r.Target);
    row.Correlation = r.Corr;
    row.Beta = r.Beta;
    row.IsDefault = r.Is_default;
    return row;
}

void ApplyToHedgeLinks(const CorrelationRow& row)
{
    CorrelationRecord record;
    // The text yyyyMMdd becomes one integer, for example "20240131" gives 20240131; text that is
    // not a number gives 0.
    record.Date = row.Date.toInt();
    record.Origin = GetInstrumentId(row.Origin.toUtf8().constData());
    record.Target = GetInstrumentId(row.Target.toUtf8().constData());
    record.Correlation = row.Correlation;
    record.Beta = row.Beta;
    // Any flag other than 1 becomes 0, matching ReplaceCorrelationRow, which treats only 1 as the
    // default.
    record.IsDefault = row.IsDefault == 1 ? 1 : 0;
    HedgeInstrumentMap::Instance().Update(record);
}
