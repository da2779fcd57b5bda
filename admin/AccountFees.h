#pragma once

#include "stores/FeeMarginRows.h"

#include <QString>
#include <QStringList>

#include <vector>

// Rows of info_fee: the list query, the form's insert and update, the delete
// of one row and the typed-CSV import. No widgets here.

// Rows whose Security begins with the filter (every row for an empty one);
// the filter matches as data (wildcards escaped).
bool QueryFees(InfoFeeTable& out, const QString& securityPrefix);

// "insert into info_fee values(...)" with Fee1 and Fee3 to 8 decimals and Fee2 to 2.
QString FeeInsertSql(const InfoFeeRow& row);
// Sets Type, Method, Fee1, Fee2 and Fee3 of the row of (Account, Date, Security).
QString FeeUpdateSql(const InfoFeeRow& row);
// The condition of exactly one row; an empty Security matches only the empty one.
QString FeeRowCondition(const QString& account, const QString& date, const QString& security);

// One line of a fee file ("iAccount,4Date,5InstrumentID,dFee1,dFee2").
struct FeeFileLine
{
    qint32 Account = 0;
    QString Date;
    QString InstrumentID;
    double Fee1 = 0.0;
    double Fee2 = 0.0;
};
// The data lines of the file (no header line; "#" lines skipped). False when
// the file cannot be read or holds no line.
bool ReadFeeFile(const QString& path, std::vector<FeeFileLine>& lines);

// The import of a read file: lines whose code names no instrument are skipped;
// the others are inserted. `stored` gets the rows that went in, `refused` one
// text per line that did not ("行n: reason").
struct FeeImport
{
    std::vector<InfoFeeRow> stored;
    QStringList refused;
};
FeeImport ImportFeeLines(const std::vector<FeeFileLine>& lines);
