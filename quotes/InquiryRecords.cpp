/*
 * Moves inquiry and response rows between the database and plain structs. Loading goes through one
 * helper that checks the table name, runs the select and hands each record to a callback, which
 * appends it to the table's rows. Records are read by column position because the selects ask for
 * every column, so the field lists here must keep the column order of the tables. Saving an
 * inquiry first looks for its number and then picks update or insert, while a response is inserted
 * without looking.
 */
#include "quotes/InquiryRecords.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTable.h"
#include "foundation/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <functional>

namespace {

// Runs the select with the reconnect-and-retry rule and hands each record to `read`.
bool RunLoader(const QString& table, const QString& filter, QString* errorCode,
               const std::function<void(const QSqlQuery&)>& read)
{
    // Table names come only from this fixed list.
    if (table != QLatin1String("inquiry") && table != QLatin1String("response"))
        return false;
    DatabaseManager* manager = GetDatabase();
    // This returns before any statement runs, so errorCode keeps the value the caller gave it.
    if (!manager || !manager->Connection().isOpen())
        return false;
    const QString sql = QLatin1String("select * from ") + table + QLatin1Char(' ') + filter + QLatin1Char(';');
    QSqlQuery query(manager->Connection());
    if (!RunLoaderStatement(*manager, query, sql, errorCode, nullptr))
        return false;
    while (query.next())
        read(query);
    return true;
}

} // namespace

QString InquiryRow::InsertSql() const
{
    QStringList values;
    // The insert names no columns, so this order must stay that of the table's columns; a swap
    // would store values in the wrong column without an error.
    for (const QString* text : {&InquiryNO, &PriceNO, &UnderlierCode, &UnderlierName, &Struct, &Term, &Notional,
                                &Param, &Direction, &Initiator, &InquiryTime})
        values << SqlLiteral(*text);
    return QLatin1String("insert into inquiry values(") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString InquiryRow::UpdateSql() const
{
    // Built by concatenation so that a "%2" inside a value stays data.
    return QLatin1String("update inquiry set UnderlierCode=") + SqlLiteral(UnderlierCode) +
           QLatin1String(",UnderlierName=") + SqlLiteral(UnderlierName) + QLatin1String(",Struct=") +
           SqlLiteral(Struct) + QLatin1String(",Notional=") + SqlLiteral(Notional) + QLatin1String(",Param=") +
           SqlLiteral(Param) + QLatin1String(",Direction=") + SqlLiteral(Direction) +
           QLatin1String(",Initiator=") + SqlLiteral(Initiator) + QLatin1String(",InquiryTime=") +
           SqlLiteral(InquiryTime) + QLatin1String(" where InquiryNO=") + SqlLiteral(InquiryNO) +
           QLatin1Char(';');
}

void ReadInquiryRow(const QSqlQuery& query, InquiryRow& row)
{
    QString* fields[] = {&row.InquiryNO, &row.PriceNO,  &row.UnderlierCode, &row.UnderlierName,
                         &row.Struct,    &row.Term,     &row.Notional,      &row.Param,
                         &row.Direction, &row.Initiator, &row.InquiryTime};
    for (int i = 0; i < 11; ++i)
        *fields[i] = query.value(i).toString();
    // Replaces the text the loop has just stored: "1e+06" becomes "1000000", and a value that is
    // not a number becomes "0".
    row.Notional = QString::number(query.value(6).toDouble(), 'f', 0);
}

void ReadResponseRow(const QSqlQuery& query, ResponseRow& row)
{
    QString* fields[] = {&row.ResponseNO, &row.InquiryNO, &row.CounterParty, &row.responsetime,
                         &row.responsetype, &row.param, &row.response};
    for (int i = 0; i < 7; ++i)
        *fields[i] = query.value(i).toString();
    row.notional = query.value(7).toDouble();
}

bool InquiryTable::Query(const QString& table, const QString& filter, QString* errorCode)
{
    return RunLoader(table, filter, errorCode, [this](const QSqlQuery& q) {
        InquiryRow row;
        ReadInquiryRow(q, row);
        // Rows are added to those already held, so a second Query on the same object keeps the
        // first result.
        rows.push_back(row);
    });
}

bool ResponseTable::Query(const QString& table, const QString& filter, QString* errorCode)
{
    return RunLoader(table, filter, errorCode, [this](const QSqlQuery& q) {
        ResponseRow row;
        ReadResponseRow(q, row);
        rows.push_back(row);
    });
}

bool SaveInquiry(const InquiryRow& row)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return false;
    bool exists = false;
    {
        // The inner block destroys the select before the write below, so no result set is left
        // open on the connection meanwhile.
        QSqlQuery select(manager->Connection());
        select.prepare(QStringLiteral("select * from inquiry where InquiryNO=?"));
        select.addBindValue(row.InquiryNO);
        // A select that fails leaves exists false, and the insert is then tried.
        exists = manager->Run(select, QString()) && select.next();
    }
    return manager->Exec(exists ? row.UpdateSql() : row.InsertSql());
}

bool InsertResponse(const ResponseRow& row)
{
    DatabaseManager* manager = GetDatabase();
    if (!manager) {
        std::printf("NO database loaded.");
        std::fflush(stdout);
        return false;
    }
    return manager->Exec(row.InsertSql());
}
