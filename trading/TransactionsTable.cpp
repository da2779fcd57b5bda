/*
 * Builds and runs the statements for the table of deals. InsertTransactionsRow runs the insert and
 * sorts a failure into its kinds, and SaveTransactionsRow turns that result into a message for the
 * user. The insert and QueryTransactions both work by column position, so the table, the insert
 * list and the read-back must keep one order.
 */
#include "trading/TransactionsTable.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/RowTable.h"
#include "app/SqlHelpers.h"
#include "app/records/OtcTradeRecords.h"
#include "foundation/DialogSeam.h"
#include "foundation/SqlText.h"

#include <QSqlError>
#include <QWidget>

QString TransactionsInsertSql(const TransactionsRow& row)
{
    // The statement names no columns, so this list must follow the table's own order. Format 'f'
    // with no decimals keeps a volume of 1500000 as "1500000", where the default number format
    // would give "1.5e+06".
    const QStringList values = {row.TradeDate,  row.FundAccountCode,
                                row.SecuCode,   row.Action,
                                row.Property,   row.Hedge,
                                QString::number(static_cast<double>(row.DealVolume), 'f', 0),
                                row.DealPrice,  row.OrderNo,
                                row.TransNo,    row.TransTime,
                                row.Reserved1,  row.GroupNo,
                                row.StrategyNo, row.Reserved2,
                                row.Reserved3};
    QStringList literals;
    for (const QString& value : values)
        literals << SqlLiteral(value);
    return QStringLiteral("insert into transactions values(") + literals.join(QLatin1Char(',')) +
           QStringLiteral(");");
}

TransactionsInsertResult InsertTransactionsRow(const TransactionsRow& row)
{
    TransactionsInsertResult result;
    result.sql = TransactionsInsertSql(row);
    DatabaseManager* db = GetDatabase();
    // The statement is already in the result here, so SaveTransactionsRow can still quote it in
    // its failure box, with an empty error code.
    if (!db)
        return result;
    QSqlError error;
    result.ok = db->Exec(result.sql, error);
    // The error is sorted here once, so callers test flags and need not know the database's codes.
    if (!result.ok) {
        result.nativeCode = error.nativeErrorCode();
        result.errorText = error.text();
        result.duplicate = IsDuplicateKeyError(result.nativeCode);
        result.outcomeUnknown = IsOutcomeUnknown(error);
    }
    return result;
}

// False does not prove that the row is absent: it is also returned when the outcome is unknown, so
// repeating the insert may meet a deal already stored.
bool SaveTransactionsRow(const TransactionsRow& row, QWidget* parent)
{
    const TransactionsInsertResult result = InsertTransactionsRow(row);
    if (result.ok) {
        Dialogs::Information(parent, parent ? parent->windowTitle() : QString(), QStringLiteral("添加成功"));
        return true;
    }
    // Tested before the other cases, because a lost reply is neither a duplicate nor a plain
    // failure and must not be reported as one.
    if (result.outcomeUnknown)
        ShowOutcomeUnknownNotice(result.sql, nullptr);
    else if (result.duplicate)
        Dialogs::Critical(nullptr, QStringLiteral("插入数据库错误："),
                          QStringLiteral("已存在重复的记录：") + result.errorText + QLatin1Char('\n') + result.sql);
    else
        Dialogs::Critical(nullptr, QStringLiteral("未能正确插入数据库"),
                          QStringLiteral("错误代码：") + result.nativeCode + QLatin1Char('\n') + result.sql);
    return false;
}

bool QueryTransactions(const QString& sql, std::vector<TransactionsRow>& rows, QString* errCode, QString* errText)
{
    // Fields are taken by position, so the select must deliver the columns in table order. Rows
    // are added behind those already in the vector.
    return RunRowQuery(sql, errCode, errText, [&rows](const SqlRow& source) {
        TransactionsRow row;
        row.TradeDate = source.Text(0);
        row.FundAccountCode = source.Text(1);
        row.SecuCode = source.Text(2);
        row.Action = source.Text(3);
        row.Property = source.Text(4);
        row.Hedge = source.Text(5);
        row.DealVolume = source.Int(6);
        row.DealPrice = source.Text(7);
        row.OrderNo = source.Text(8);
        row.TransNo = source.Text(9);
        row.TransTime = source.Text(10);
        row.Reserved1 = source.Text(11);
        row.GroupNo = source.Text(12);
        row.StrategyNo = source.Text(13);
        row.Reserved2 = source.Text(14);
        row.Reserved3 = source.Text(15);
        rows.push_back(std::move(row));
    });
}

QString TransactionsSelectSql(const QString& where)
{
    return SelectAllStatement(QStringLiteral("transactions"), where);
}

bool DeleteTransactions(const QString& tradeDate, const QString& account, const QString& action,
                        const QString& transNo, QString* errCode)
{
    static const QStringList columns = {QStringLiteral("TradeDate"), QStringLiteral("FundAccountCode"),
                                        QStringLiteral("Action"), QStringLiteral("TransNo")};
    // Values and column names pair up by position. Each empty value widens the delete: with only
    // date and account given, every deal of that account on that day goes.
    const QString where = BuildWhereClause({tradeDate, account, action, transNo}, columns);
    return DeleteFromTableWhere(QStringLiteral("transactions"), where, errCode);
}
