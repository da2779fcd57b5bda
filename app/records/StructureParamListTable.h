#pragma once

#include <QString>

#include <vector>

class QSqlQuery;

// One row of structure_param_list_clean, read by position in its column order.
// A flag is the first character of its column, 0 when the column is empty.
struct StructureParamListRow
{
    QString Type;  // structure name, or a group such as 通用 / 定价
    QString Param; // parameter name
    qint32 NO = 0;
    QString DefaultValue;
    char Flag = 0;
    char MustReply = 0;
    char CanInquiry = 0;
    char ParamType = 0;
    char IsStrike = 0;
    char IsProperty = 0;

    void Read(const QSqlQuery& query);
};

// Loader of structure_param_list_clean rows through the application's
// database, with the reconnect-and-retry rule for a lost connection.
struct StructureParamListTable
{
    std::vector<StructureParamListRow> rows;

    // Runs the select and appends its rows; false without a database or when
    // the statement fails. The outputs get the native error code and text of
    // the first failure.
    bool Query(const QString& sql, QString* errorCode = nullptr, QString* errorText = nullptr);
};
