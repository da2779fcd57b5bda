#pragma once

// Internal to the desk server: the data market's queries (15/0). The server
// never runs the client's text: a query is accepted only when it has one of
// the known statement shapes on the four market tables and their known
// columns; the server then runs its own copy of that shape with every value
// bound.

#include <QString>
#include <QStringList>
#include <QVariantList>

struct DeskMarketQuery
{
    bool ok = false;
    // The statement to run, with "?" for each value, and the values in order.
    QString sql;
    QVariantList values;
    // Why a query was refused.
    QString error;
    // A download of rows, which counts against the user's daily allowance; the
    // overview's and statistics' shapes are free, whatever the client says.
    bool counted = false;

    // table: the request's "table" (the table, or "table_producer").
    static DeskMarketQuery Parse(const QString& table, const QString& sql);
};
