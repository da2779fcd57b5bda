#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the data market asks the server: the statement texts of its overview
// queries and downloads, the request objects (15/0) and the reading of their
// replies (15/1). Every value inside a statement is quoted once.

// "波动率", "分红率", "无风险利率", "日行情"; any other name unchanged.
QString TableDisplayName(const QString& table);
// The key column of a table's group: UndrlygSecuCode, ClassAbbr or SecuCode.
QString TableKeyColumn(const QString& table);

// Codes (or classes) of one table with their row counts.
QString CodeListSql(const QString& table);
// Each source with its earliest date and row count over the three curve tables.
QString ProducerListSql();
// Latest date, its rows, earliest date, days, underlyings, rows of one source.
QString DescriptionSql(const QString& table, const QString& source);
// Statistics per code (class) and source of the ticked codes; every code
// when allTicked.
QString TickedStatisticsSql(const QString& table, const QStringList& codes, bool allTicked);
// Statistics over the whole history joined with those within the span;
// begin and end as yyyyMMdd. Daily quotes take no source.
QString GroupSearchSql(const QString& table, const QString& key, const QString& source, const QString& begin,
                       const QString& end);
// "select * from <table> <filter>": key, source (not for daily quotes) and span.
QString DownloadSql(const QString& table, const QString& key, const QString& source, const QString& begin,
                    const QString& end);

// {"sql": {"table", "sql"}, "saveParams": {"target": "GUI", flags}}.
QJsonObject DataQueryRequest(const QString& table, const QString& sql, bool isDescription, bool isSecuList);
// {"sql": {"table", "sql"}}: its reply is saved, not shown.
QJsonObject DownloadRequest(const QString& table, const QString& sql);

// "data" split at ";$$;", empty parts dropped.
QStringList ReplyRows(const QJsonObject& reply);
// One row's fields with every "'" removed, split at ",".
QStringList RowFields(const QString& row, bool keepEmpty);
// A group search's rows with the span's two counts (the last two fields) read
// 0 where the span held no row: the join then brings the server's NULL.
QStringList ZeroEmptySpanCounts(const QStringList& rows);
// The download result of a span the calendar closes on every day: no data
// can be there. Empty when the span holds an open day, or without calendar.
QString ClosedSpanText(const QString& displayName, const QDate& begin, const QDate& end);

// The boxes a download result shows: what, and whether to offer "另存为".
struct DownloadOutcome
{
    enum Kind { Success, SaveFailed, ServerFailed };
    Kind kind = ServerFailed;
    QString title;
    QString text;
    bool offerSaveAs = false;
};
DownloadOutcome DescribeDownload(bool saved, int status, int rows, const QString& displayName,
                                 const QString& errMsg);

// The security name of a code ("000905.SH"), "INV_SECU" when unknown.
QString SecurityNameOf(const QString& code);
