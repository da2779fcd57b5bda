#pragma once

#include "app/RowTable.h"

#include <QByteArray>
#include <QString>

#include <array>

// Row records of the tables whose whole rows the SQL functions read; fields in
// the tables' column order.

struct BookRow
{
    qint32 BookID = 0;
    QString BookType;
    QString BookName;
    qint32 BookAccount = 0;
    QString Division;
    QString Trader;
    QString NonTrader;
    QString Memo;
    QString CreateTime;
    QString Status;
    QString ModeExposure = QStringLiteral("标的分类");
    QString Operation;

    static QString DefaultModeExposure() { return QStringLiteral("标的分类"); }

    // Fills the twelve fields from the current row of a "select * from book".
    void ReadRow(const QSqlQuery& query);
    void ReadFrom(const SqlRow& row);

    // Positional insert of the twelve values, and the update of every other
    // column of the book of BookAccount; each value a quoted literal.
    QString InsertSql() const;
    QString UpdateSql() const;
};

// Appends one book per result row of a select over book (row-table rule:
// reopen and run once more when the connection was lost). False without a
// database or when the select fails; the error goes to the outputs given.
bool QueryBooks(std::vector<BookRow>& out, const QString& sql, QString* errCode = nullptr,
                QString* errText = nullptr);

struct ClientBasicInfoRow
{
    QString ClientID;
    QString CounterpartyID;
    QString ClientName;
    qint32 ClientAccount = 0;
    // "产品" or "法人".
    QString ClientType;
    QString ClientState;
    QString ClientManagerNo;
    QString SalesNo;

    void ReadFrom(const SqlRow& row);
    // "('...','...',...)": the eight values in column order, each quoted once.
    QString ValuesSql() const;
};

struct StructureInfo
{
    QString name;
    QByteArray payoff_pic;
    QString term;
    QString market;
    QString risk;
    QString risk_level;
    QString feature;

    void ReadFrom(const SqlRow& row);
};

struct OptionStructureTierRow
{
    QString TradeID;
    QString ParamName;
    QString ParamValue;

    void ReadFrom(const SqlRow& row);
};

// Any select of N text columns.
template <int N>
struct TextRow
{
    std::array<QString, N> values;

    void ReadFrom(const SqlRow& row)
    {
        for (int i = 0; i < N; ++i)
            values[i] = row.Text(i);
    }
};

using BookTable = RowTable<BookRow>;
using ClientBasicInfoTable = RowTable<ClientBasicInfoRow>;
using StructureInfoTable = RowTable<StructureInfo>;
using OptionStructureTierTable = RowTable<OptionStructureTierRow>;
using TextTable5 = RowTable<TextRow<5>>;
using TextTable7 = RowTable<TextRow<7>>;
