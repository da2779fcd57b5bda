#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// A client's table query (the "sql" object of 15/6), checked against the desk
// server's whitelist. The server never runs the client's text: it accepts only
// the two shapes clients send and rebuilds its own statement from the checked
// parts, with the values bound.
//   select * from <synchronised table> where OpDatetime > '<yyyy-MM-dd hh:mm:ss>'
//       [order by ...] [limit <n>], or, going on after a key at that time,
//   select * from <synchronised table> where OpDatetime >= '<time>'
//       and (OpDatetime > '<same time>' or (<key columns>) > (<key literals>))
//       [order by OpDatetime[, <key columns>] [asc]] [limit <n>]
//   select <readable user columns> from account_user_login where UserID='<user>'
struct DeskQuery
{
    enum Kind { Refused, SyncTable, UserInfo };

    // Rows a synchronisation reply carries at most, limit or not.
    static constexpr int kMaxRows = 10000;

    Kind kind = Refused;
    QString table;
    // Canonical column names, in the order to return them.
    QStringList columns;
    QString since;
    // Rows in the order of their change time; without it they come in the
    // order the database keeps them, as a real server's would.
    bool ordered = false;
    // Rows of one change time in key order.
    bool keyOrdered = false;
    // The table's key columns, and the key after which rows of the start time
    // are wanted (empty: all rows of later times only).
    QStringList key;
    QVariantList afterKey;
    int limit = kMaxRows;
    QString userId;
    // Why a query was refused.
    QString error;

    // table: the request's "table" member; sql: its "sql" member.
    static DeskQuery Parse(const QString& table, const QString& sql);
};
