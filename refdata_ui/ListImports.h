#pragma once

#include "stores/FeeMarginRows.h"
#include "stores/InfoTypeTable.h"

#include <QString>

#include <vector>

// One row of info_stock_option, in column order.
struct InfoStockOptionRow
{
    int32_t Date = 0;  // yyyymmdd
    QString SecuCode;
    QString Abbr;
    int32_t Multiplier = 0;

    void ReadFrom(const SqlRow& row);
    // "insert into info_stock_option values (...)", every value quoted.
    QString InsertSql() const;
};
using InfoStockOptionTable = RowTable<InfoStockOptionRow>;

// The outcome of an import of margins, instrument types or stock options.
struct ListImport
{
    bool readable = false;  // false: the file was not read or held no data line
    int inserted = 0;
    int failed = 0;  // refused lines, unknown codes and refused inserts
    // "成功插入数据行数：%1\n未成功插入数据行数：%2".
    QString Summary() const;
};

// Statements of the three list windows.
QString MarginQuerySql(const QString& codePrefix);
QString InfoTypeQuerySql(const QString& exchangeShortName, const QString& productCode);
QString StockOptionQuerySql(const QString& code);

bool DeleteMargin(const InfoMarginRow& row, QString* errCode = nullptr);
// Adds or changes one margin row; false when the statement fails or there is no database.
bool SaveMargin(const InfoMarginRow& row, bool add);
// Every info_type row of that class code; false for an empty code (nothing is sent).
bool DeleteInfoType(const QString& classCode, QString* errCode = nullptr);

// Each file's lines become rows; the rows stored are appended to `stored`.
// Margins and stock options whose code the security table does not know are skipped.
ListImport ImportMarginFile(const QString& path, std::vector<InfoMarginRow>& stored);
ListImport ImportInfoTypeFile(const QString& path, std::vector<InfoTypeRow>& stored);
ListImport ImportStockOptionFile(const QString& path, std::vector<InfoStockOptionRow>& stored);
