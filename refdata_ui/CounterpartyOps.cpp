/*
 * Builds and runs the writes for counterparties, departments and products, and the joined overview
 * select. The row types turn their fields into quoted SQL text, Run sends one statement and keeps
 * its text and error code in a RefWrite, and the Save functions combine these. A counterparty is
 * updated in place or inserted, while a department or product is deleted and inserted again inside
 * one transaction. The inserts name no columns, so the order of the values must match the order of
 * the table's columns.
 */
#include "refdata_ui/CounterpartyOps.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/SqlHelpers.h"
#include "foundation/SqlText.h"
#include "refdata_ui/RefDataDb.h"
#include "stores/BusinessNumbers.h"

#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

using namespace RefUi;

namespace {
// Puts the literals in parentheses: the values a and b with the separator "," become ('a','b'). An
// empty text still takes its place, so the values after it do not shift to a wrong column.
QString Tuple(const QStringList& values, const QString& separator)
{
    QStringList literals;
    for (const QString& v : values)
        literals << SqlLiteral(v);
    return QLatin1Char('(') + literals.join(separator) + QLatin1Char(')');
}

RefWrite Run(const QString& sql)
{
    RefWrite w;
    // Set before the database check, so a result without a database still names the statement that
    // did not run.
    w.statement = sql;
    if (!GetDatabase()) {
        std::fputs("NO database loaded.\n", stdout);
        w.noDatabase = true;
        return w;
    }
    w.ok = RunRefSql(sql, &w.errCode);
    return w;
}

// The first column of the first row of a select with one bound value; empty when none.
bool SelectOne(const QString& sql, const QString& value, QVariant* first = nullptr)
{
    DatabaseManager* db = GetDatabase();
    if (!db)
        return false;
    QSqlQuery query(db->Connection());
    query.prepare(sql);
    query.addBindValue(value);
    // The statement is already prepared and bound, so Run gets an empty text. A false answer
    // leaves `first` as the caller set it.
    if (!db->Run(query, QString()) || !query.next())
        return false;
    if (first)
        *first = query.value(0);
    return true;
}
} // namespace

// ValuesSql writes these by position, and UpdateSql expects the key at index 0 and its ten columns
// at 1 to 10. A new field must go in at the same place in all of them and in the table.
QStringList CounterpartyBasicInfoRow::Values() const
{
    return {CounterpartyID,     CounterpartyIdentity, CounterpartyPro,   CounterpartyProType,
            CounterpartyName,   CounterpartyCode,     NFICode,           CounterpartyRegCap,
            CounterpartyState,  FundManagerRegNo,     Remark};
}

QString CounterpartyBasicInfoRow::ValuesSql() const
{
    return Tuple(Values(), QStringLiteral(","));
}

QString CounterpartyBasicInfoRow::UpdateSql() const
{
    const char* columns[] = {"CounterpartyIdentity", "CounterpartyPro",    "CounterpartyProType", "CounterpartyName",
                             "CounterpartyCode",     "NFICode",            "CounterpartyRegCap",  "CounterpartyState",
                             "FundManagerRegNo",     "Remark"};
    const QStringList values = Values();
    QStringList sets;
    // values[0] is the key and belongs to the where clause, hence the shift by one: i = 0 pairs
    // CounterpartyIdentity with values[1], i = 9 pairs Remark with values[10].
    for (int i = 0; i < 10; ++i)
        sets << QString::fromLatin1(columns[i]) + QLatin1Char('=') + SqlLiteral(values[i + 1]);
    return QStringLiteral("update counterparty_basic_info set ") + sets.join(QLatin1Char(',')) +
           QStringLiteral(" where CounterpartyID=") + SqlLiteral(CounterpartyID) + QLatin1Char(';');
}

QString CounterpartyProductInfoRow::ValuesSql() const
{
    QStringList values;
    for (const QString& f : Fields)
        values << f;
    return Tuple(values, QStringLiteral(", "));
}

// The left join keeps a counterparty without departments, with nulls in the first five columns,
// and leaves out a department whose counterparty does not exist. PanelCounterParty reads the
// result by column number (0 to 4 department, 5 to 14 counterparty), so a change of order here
// must be made there too.
QString CounterpartyOverviewSql()
{
    return QStringLiteral(
        "SELECT A.ClientID '交易执行方编号', A.ClientName '部门名称', A.ClientState '状态', A.ClientManagerNo "
        "'客户经理', A.SalesNo '销售经理', B.CounterpartyID '交易对手方编号', B.CounterpartyName '交易对手方名称', "
        "B.CounterpartyCode '组织机构代码', B.CounterpartyRegCap '注册资本（元）', B.CounterpartyState "
        "'交易对手方状态', B.CounterpartyIdentity '交易对手方身份', B.CounterpartyPro '交易对手方类别', "
        "B.CounterpartyProType '交易对手方类型', B.NFICode '非金融机构行业代码', B.FundManagerRegNo "
        "'管理人登记编号' FROM counterparty_basic_info AS B LEFT JOIN client_basic_info AS A ON A.CounterpartyID = "
        "B.CounterpartyID ");
}

RefWrite SaveCounterparty(const CounterpartyBasicInfoRow& row)
{
    if (!GetDatabase()) {
        RefWrite w;
        w.noDatabase = true;
        return w;
    }
    // No row without its key.
    if (row.CounterpartyID.trimmed().isEmpty())
        return RefWrite();
    // The number is looked up as typed; blanks are trimmed only for the test above.
    const bool exists =
        SelectOne(QStringLiteral("select * from counterparty_basic_info where CounterpartyID=?"), row.CounterpartyID);
    return Run(exists ? row.UpdateSql()
                      : QStringLiteral("insert into counterparty_basic_info values ") + row.ValuesSql());
}

RefWrite InsertClientBasicInfoRow(const ClientBasicInfoRow& row)
{
    return Run(QStringLiteral("insert into client_basic_info values ") + row.ValuesSql());
}

RefWrite DeleteClientBasicInfoRow(const ClientBasicInfoRow& row)
{
    return Run(QStringLiteral("delete from client_basic_info where ClientID =") + SqlLiteral(row.ClientID) +
               QLatin1Char(';'));
}

RefWrite InsertCounterpartyProductInfoRow(const CounterpartyProductInfoRow& row)
{
    return Run(QStringLiteral("insert into counterparty_product_info values ") + row.ValuesSql());
}

RefWrite DeleteCounterpartyProductInfoRow(const CounterpartyProductInfoRow& row)
{
    // Fields[1] is the product number; Fields[0] holds the counterparty.
    return Run(QStringLiteral("delete from counterparty_product_info where ProductNo =") + SqlLiteral(row.Fields[1]) +
               QLatin1Char(';'));
}

namespace {
// Delete then insert, both or neither.
RefWrite ReplaceInTransaction(const std::function<RefWrite()>& remove, const std::function<RefWrite()>& insert)
{
    RefWrite result;
    if (!GetDatabase()) {
        std::fputs("NO database loaded.\n", stdout);
        result.noDatabase = true;
        return result;
    }
    QString commitCode;
    if (!InTransaction(
            [&] {
                // The result is that of the last statement run, so after a failed delete the
                // insert is skipped and the delete's text and code reach the caller.
                result = remove();
                if (result.ok)
                    result = insert();
                return result.ok;
            },
            &commitCode) &&
        result.ok) {
        // The statements ran; the commit did not store them.
        result.ok = false;
        result.errCode = commitCode;
    }
    return result;
}
} // namespace

// Takes the row by value because the account number is filled in here, whatever the caller put
// there.
RefWrite SaveDepartment(ClientBasicInfoRow row)
{
    if (!GetDatabase()) {
        std::fputs("NO database loaded.\n", stdout);
        RefWrite w;
        w.noDatabase = true;
        return w;
    }
    // Read before the transaction starts, since the delete in it removes the row that holds the
    // number.
    QVariant account;
    // A department saved again keeps the account number the rest of the desk knows it by.
    if (SelectOne(QStringLiteral("select ClientAccount from client_basic_info where ClientID=?"), row.ClientID,
                  &account))
        row.ClientAccount = account.toInt();
    else
        row.ClientAccount = NewClientAccountNo();
    return ReplaceInTransaction([&] { return DeleteClientBasicInfoRow(row); },
                                [&] { return InsertClientBasicInfoRow(row); });
}

RefWrite SaveProduct(const CounterpartyProductInfoRow& row)
{
    return ReplaceInTransaction([&] { return DeleteCounterpartyProductInfoRow(row); },
                                [&] { return InsertCounterpartyProductInfoRow(row); });
}

bool RemoveByKey(const QString& table, const QString& column, const QString& value, QString* errCode)
{
    return DeleteFromTableWhere(table, BuildWhereClause({value}, {column}), errCode);
}
