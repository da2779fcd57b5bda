#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <optional>

class QDate;
class QJsonObject;

// The database side of the start-up synchronisation of server tables: which
// tables are synchronised under which operation code, where the next
// synchronisation of a table starts (sync_log), the request that asks the
// server for the rows changed since then, and the writing of the server's
// reply rows into the local table.

// Rows one synchronisation request asks for at most; the rest follows at the
// next start.
inline constexpr int kSyncRowLimit = 2000;

// One sync_log row: operation code, local save time, the change time the
// next synchronisation starts after (RecordDatetime), remark.
struct SyncLogRow
{
    int32_t OpCode = 0;
    QString SaveDatetime;
    QString RecordDatetime;
    QString Remark;
};

// Operation code of a synchronised table (exact name), 0 for any other.
int GetSyncTableCode(const QString& table);
// Name of an operation code for log lines ("INVALID_OPCODE" when unknown).
const char* SyncOpCodeName(int code);

// The latest RecordDatetime of the code in sync_log, in the strftime-style
// format (MySQL's "%i" for minutes and "%s" for seconds are accepted for both
// backends). Empty when there is none; a null text when the query fails.
QString GetLatestSyncTime(int code, const QString& format);

// Where the synchronisation of `table` starts: its latest recorded time, else
// (no sync_log row) "2020-01-01 00:00:00"; vanilla_evaluation never before
// 00:00:00 of the Sunday before `today`. None when sync_log could not be
// read: the caller asks again later, never from the beginning.
std::optional<QString> SyncStartTime(const QString& table, const QDate& today);

// Where the synchronisation of a table goes on: after the change time and,
// when the last batch ended among rows of that time, after the key of the
// last row received (the SQL literals of the table's key columns, ",").
struct SyncPoint
{
    QString time;
    QString key;
};

// The start time of SyncStartTime and the key recorded with that time by the
// last batch (none when the recorded time is another). None when either read
// failed.
std::optional<SyncPoint> SyncStartPoint(const QString& table, const QDate& today);

// "select * from <table> where OpDatetime > '<time>' order by OpDatetime,
// <key columns> limit <limit>", or with a key "... where OpDatetime >=
// '<time>' and (OpDatetime > '<time>' or (<key columns>) > (<key>)) ..."
// (no limit clause for 0 or less). The order makes a batch cut by the limit
// hold the oldest changes, rows of one time in key order, so the next start
// goes on exactly after its last row.
QString SyncStatement(const QString& table, const SyncPoint& start, int limit);
// The 15/6 request object: {"sql": {"table": table, "sql": statement}}.
QJsonObject SyncRequest(const QString& table, const SyncPoint& start, int limit);

// Writes the rows of a table reply (15/1, 15/7) into the local database and,
// for a synchronised table, records the batch in sync_log. `out` receives
// table, status, row count and error message. Only tables the server fills
// and their known columns are accepted; the values are bound. True when the
// rows are saved or there were none. A row naming a calendar the local list
// lacks fails the batch (asked for again at the next start) until the list
// has been brought up to date in this round; from then on it is skipped.
bool SaveServerTableData(const QJsonObject& reply, QStringList& out);

// Starts a round of the start-up synchronisation: no table counts as brought
// up to date yet (one whose reply held no row: a reply with rows, however
// few, may have been cut by the server's own cap).
void BeginSyncRound();

// The values of one reply row: SQL literals separated by "," ('text' with
// quotes doubled, NULL, numbers). Integers that fit 64 bits become numbers,
// other numbers keep their text. False for anything else.
bool ParseSqlValueList(const QString& row, QVariantList& values);

// Where the next synchronisation of a saved batch starts when the end of the
// batch is not known by its last row (rows out of change order, no key): its
// newest change time, or, for a batch that holds the row limit (`cut`), the
// newest of its change times that is older than its newest one, so that rows
// sharing the newest time are asked for again. The server's newest change
// time only when no row carries one; empty when nothing usable is known.
// `times` are the batch's OpDatetime texts.
QString SyncContinuationTime(const QStringList& times, const QString& replyMax, bool cut);
