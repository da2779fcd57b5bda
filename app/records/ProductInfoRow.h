#pragma once

#include "app/RowTable.h"
#include "foundation/SqlText.h"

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

    // Positional insert of the six texts (no column list, no semicolon);
    // each value quoted once.
    QString InsertSql() const
    {
        const QString sep = QStringLiteral("','");
        return QStringLiteral("insert into product_info values('") + SqlEscapeQuotes(ProductNo) + sep +
               SqlEscapeQuotes(ProductName) + sep + SqlEscapeQuotes(ProductState) + sep +
               SqlEscapeQuotes(ProductType) + sep + SqlEscapeQuotes(EstablishedDate) + sep +
               SqlEscapeQuotes(BookAccount) + QStringLiteral("')");
    }
    // Every column but the code, by the code. Values are joined, never run
    // through arg(), so a "%1" inside one stays as typed.
    QString UpdateSql() const
    {
        return QStringLiteral("update product_info set ProductName='") + SqlEscapeQuotes(ProductName) +
               QStringLiteral("',ProductState='") + SqlEscapeQuotes(ProductState) +
               QStringLiteral("',ProductType='") + SqlEscapeQuotes(ProductType) +
               QStringLiteral("',EstablishedDate='") + SqlEscapeQuotes(EstablishedDate) +
               QStringLiteral("',BookAccount='") + SqlEscapeQuotes(BookAccount) +
               QStringLiteral("' where ProductNo='") + SqlEscapeQuotes(ProductNo) + QStringLiteral("';");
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
