/*
 * Stores, rewrites and reads back rows of daily_quote through the installed database manager.
 * Writes name their columns, but reading goes by position over a "select *", so the indexes in
 * ReadFrom must follow the table's column order. A missing price travels as NaN in both
 * directions, which keeps it apart from a price of zero. Loading appends to the table object, so
 * its count covers rows held before the call.
 */
#include "app/DailyQuotes.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/SqlText.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace {

QString Now()
{
    return DailyQuoteSaveTime();
}

// A date bound as the caller gave it: a yyyymmdd number stays a bare number,
// anything else goes in as a quoted literal.
QString DateBound(const QString& text)
{
    bool ok = false;
    // A number that parses is printed afresh: " 20240105 " becomes 20240105, while "2024-01-05"
    // does not parse and is quoted.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? QString::number(value) : SqlLiteral(text);
}

double PriceAt(const SqlRow& row, int column)
{
    const QVariant value = row.Value(column);
    // A null would convert to 0.0 and pass for a real price, so it is tested first.
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

} // namespace

QString DailyQuoteSaveTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// OpDatetime goes in as the row holds it, so the caller sets it beforehand; UpdateDailyQuote takes
// the time itself. The values must stay in step with the column list, and a new column also needs
// a place in ReadFrom and in the update.
QString DailyQuoteRow::InsertSql() const
{
    const QChar c = QLatin1Char(',');
    return QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, "
                          "PreClose, Settle, PreSettle, IOPV, Volume, Amount, Deal, Interest, OpDatetime, "
                          "Source) values (") +
           SqlLiteral(Date) + c + SqlLiteral(SecuCode) + c + SqlLiteral(SecuName) + c +
           SqlQuotedNumber(Open, 4) + c + SqlQuotedNumber(High, 4) + c + SqlQuotedNumber(Low, 4) + c +
           SqlQuotedNumber(Close, 4) + c + SqlQuotedNumber(PreClose, 4) + c + SqlQuotedNumber(Settle, 4) + c +
           SqlQuotedNumber(PreSettle, 4) + c + SqlQuotedNumber(IOPV, 4) + c + QString::number(Volume) + c +
           SqlQuotedNumber(Amount, 4) + c + QString::number(Deal) + c + QString::number(Interest) + c +
           SqlLiteral(OpDatetime) + c + SqlLiteral(Source) + QStringLiteral(");");
}

int DailyQuoteRow::Insert(QString* errCode) const
{
    DatabaseManager* db = GetDatabase();
    // The condition groups as (db && Exec) ? 0 : -1, so a missing manager counts as a failure.
    return db && db->Exec(InsertSql(), errCode) ? 0 : -1;
}

void DailyQuoteRow::ReadFromQuery(const QSqlQuery& query)
{
    ReadFrom(SqlRow(query, query.record().count()));
}

void DailyQuoteRow::ReadFrom(const SqlRow& row)
{
    Date = row.Text(0);
    SecuCode = row.Text(1);
    SecuName = row.Text(2);
    Open = PriceAt(row, 3);
    High = PriceAt(row, 4);
    Low = PriceAt(row, 5);
    Close = PriceAt(row, 6);
    PreClose = PriceAt(row, 7);
    Settle = PriceAt(row, 8);
    PreSettle = PriceAt(row, 9);
    IOPV = PriceAt(row, 10);
    // The three integer fields cannot hold NaN, so unlike the prices they have no value of their
    // own for "missing".
    Volume = row.Int64(11);
    Amount = PriceAt(row, 12);
    Deal = row.Int64(13);
    Interest = row.Int64(14);
    OpDatetime = row.Text(15);
    Source = row.Text(16);
}

int DailyQuoteTable::LoadDailyQuotes(const QString& secuCode, const QString& from, const QString& to, bool* ran)
{
    DatabaseManager* db = GetDatabase();
    // Both bounds are included. The new rows arrive oldest first but go after those already held,
    // so a second load can leave the whole table unsorted or with repeats.
    const QString sql = QStringLiteral("select * from daily_quote where secucode =") + SqlLiteral(secuCode) +
                        QStringLiteral(" and date between ") + DateBound(from) + QStringLiteral(" and ") +
                        DateBound(to) + QStringLiteral(" order by date");
    const bool done = db && db->Exec(sql);
    // Set before the early return, because a failed statement and an empty result on an empty
    // table both return 0.
    if (ran)
        *ran = done;
    if (!done)
        return 0;
    QSqlQuery* query = db->GetQuery();
    // The column count is the same for the whole result, so it is asked once rather than for each
    // row.
    const int columns = query->record().count();
    while (query->next()) {
        DailyQuoteRow row;
        row.ReadFrom(SqlRow(*query, columns));
        push_back(std::move(row));
    }
    // Releases the result set; the query object lives on in the manager and would otherwise keep
    // the select open until its next statement.
    query->finish();
    return static_cast<int>(size());
}

int UpdateDailyQuote(const DailyQuoteRow& row, const QString& condition, QString* errCode, QString* stamped)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return -1;
    // Taken once, so the stored text and the one handed back are identical. It is handed back
    // before the statement runs: after a -1 from the statement, `stamped` holds a time that was
    // not stored.
    const QString now = Now();
    if (stamped)
        *stamped = now;
    // The condition is joined directly to the last literal, so it must bring its own leading
    // space, and an empty one rewrites every row. The row's own OpDatetime is not used.
    const QString sql =
        QStringLiteral("update daily_quote set Date=") + SqlLiteral(row.Date) +
        QStringLiteral(",SecuCode=") + SqlLiteral(row.SecuCode) + QStringLiteral(",SecuName=") +
        SqlLiteral(row.SecuName) + QStringLiteral(",Open=") + SqlNumber(row.Open, 4) +
        QStringLiteral(",High=") + SqlNumber(row.High, 4) + QStringLiteral(",Low=") + SqlNumber(row.Low, 4) +
        QStringLiteral(",Close=") + SqlNumber(row.Close, 4) + QStringLiteral(",PreClose=") +
        SqlNumber(row.PreClose, 4) + QStringLiteral(",Settle=") + SqlNumber(row.Settle, 4) +
        QStringLiteral(",PreSettle=") + SqlNumber(row.PreSettle, 4) + QStringLiteral(",IOPV=") +
        SqlNumber(row.IOPV, 4) + QStringLiteral(",Volume=") + QString::number(row.Volume) +
        QStringLiteral(",Amount=") + SqlNumber(row.Amount, 4) + QStringLiteral(",Deal=") +
        QString::number(row.Deal) + QStringLiteral(",Interest=") + QString::number(row.Interest) +
        QStringLiteral(",OpDatetime=") + SqlLiteral(now) + QStringLiteral(",Source=") +
        SqlLiteral(row.Source) + condition;
    return db->Exec(sql, errCode) ? 0 : -1;
}
