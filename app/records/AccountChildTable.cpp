/*
 * Turns each account_child result row into a record by column position, so a select must yield
 * account, text and amount in that order.
 */
#include "app/records/AccountChildTable.h"

#include "app/RowTable.h"

void AccountChildRow::ReadFrom(const SqlRow& row)
{
    Account = row.Int(0);
    Text = row.Text(1);
    Amount = row.Double(2);
}

bool QueryAccountChild(std::vector<AccountChildRow>& out, const QString& sql, QString* errCode, QString* errText)
{
    return RunRowQuery(sql, errCode, errText, [&out](const SqlRow& source) {
        AccountChildRow row;
        row.ReadFrom(source);
        out.push_back(row);
    });
}
