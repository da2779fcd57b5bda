/*
 * Loads the entries of log_user into a table of rows and brings their times into one display form.
 * LoadUserLog builds the filter, Load runs the select and appends, and ReadFrom copies each
 * record.
 */
#include "admin/UserLog.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/SqlText.h"

#include <QSqlQuery>
#include <QSqlRecord>

QString NormaliseLogTime(const QString& text)
{
    // The cuts go by position alone: "2024-01-02T10:11:12.345" gets a blank at index 10 and loses
    // the four characters ".345" from index 19.
    QString time = text;
    if (time.size() > 10)
        time[10] = QLatin1Char(' ');
    if (time.size() > 19)
        time.remove(19, 4);
    return time;
}

void UserLogRow::ReadFrom(const SqlRow& row)
{
    // Columns are read by position from a "select *", counted from 0 with the first one skipped,
    // so the column order of the table must not change.
    User = row.Text(1);
    Mac = row.Text(2);
    Ip = row.Text(3);
    Operation = row.Text(4);
    Disk = row.Text(5);
    Cpu = row.Text(6);
    const QVariant value = row.Value(7);
    // A DATETIME column comes back as a date-time; ISO text keeps its milliseconds.
    Time = NormaliseLogTime(value.type() == QVariant::DateTime
                                ? value.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"))
                                : value.toString());
}

bool UserLogTable::Load(const QString& table, const QString& where)
{
    DatabaseManager* db = GetDatabase();
    const QString sql = SelectAllStatement(table, where);
    if (!db || sql.isEmpty())
        return false;
    // A local query on the shared connection leaves the manager's own query object alone while the
    // rows are read.
    QSqlQuery query(db->Connection());
    if (!db->Run(query, sql))
        return false;
    const int columns = query.record().count();
    while (query.next()) {
        UserLogRow row;
        row.ReadFrom(SqlRow(query, columns));
        push_back(row);
    }
    return true;
}

bool LoadUserLog(const QString& user, UserLogTable& out)
{
    return out.Load(QStringLiteral("log_user"), BuildWhereClause({user}, {QStringLiteral("user")}));
}
