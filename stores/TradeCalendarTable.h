#pragma once

#include <QString>

#include <vector>

class QSqlQuery;

// One row of trade_calendar, all five columns as texts in table order.
struct TradeCalendarRow
{
    QString CalendarName;
    QString Date;           // yyyymmdd
    QString TradeDayOrNot;  // "是" for a trading day
    QString Remark;
    QString OpDatetime;     // "yyyy-MM-dd hh:mm:ss"; a new row carries the time it was made

    TradeCalendarRow();
    void Read(const QSqlQuery& query);
};

struct TradeCalendarTable
{
    std::vector<TradeCalendarRow> rows;

    // "select * from <table> <filter>;" through LoadSql. The filter is the
    // caller's, with its own "where", built by the where-clause builder.
    bool Load(const QString& table, const QString& filter, QString* nativeErrorCode = nullptr);
    // Appends one row per result row (see QueryRows for the retry and the outputs).
    bool LoadSql(const QString& sql, QString* nativeErrorCode = nullptr, QString* errorText = nullptr);
};
