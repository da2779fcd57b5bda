#pragma once

#include "app/RowTable.h"

#include <QString>

// One row of product_info, six texts in column order.
struct ProductInfoRow
{
    QString ProductNo;
    QString ProductName;
    QString ProductState;
    QString ProductType;
    QString EstablishedDate;
    QString BookAccount;

    void ReadFrom(const SqlRow& row)
    {
        ProductNo = row.Text(0);
        ProductName = row.Text(1);
        ProductState = row.Text(2);
        ProductType = row.Text(3);
        EstablishedDate = row.Text(4);
        BookAccount = row.Text(5);
    }
};

// Rows of product_info by the row-table rule (Load: "select * from <table> <where>;").
class ProductInfoTable : public RowTable<ProductInfoRow>
{
public:
    bool LoadSql(const QString& sql, QString* errCode = nullptr, QString* errText = nullptr)
    {
        return Query(sql, errCode, errText);
    }
};
