// Statements that write the account tables. Values from forms and files go in
// as quoted literals (SqlLiteral) or, where a row carries a secret, as bound
// values; nothing is placed into statement text unquoted.

#include "app/RowTables.h"
#include "app/records/AccountChildTable.h"
#include "app/records/AccountTables.h"
#include "app/records/AccountUserLogin.h"
#include "foundation/JsonHelpers.h"
#include "foundation/SqlText.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// Both overloads end in SqlLiteral, so a row's texts and whole numbers can stand side by side in
// one ValuesList without the caller choosing a conversion.
QString Quoted(const QString& text)
{
    return SqlLiteral(text);
}

// The number is turned into its decimal text first and then quoted like any other text, so 42 and
// the text "42" give the same literal.
QString Quoted(qint32 number)
{
    return SqlLiteral(QString::number(number));
}

// Expects entries that are already quoted, as it adds nothing but the commas between them. Their
// order is the column order, because the inserts built from it name no columns.
QString ValuesList(const QStringList& quoted)
{
    return quoted.join(QLatin1Char(','));
}

// An empty object is stored as an empty text.
QString ProjectsText(const QJsonObject& projects)
{
    // The null text returned for an empty object relies on BindAll, which turns it into an empty
    // one; bound directly it would be stored as NULL.
    return projects.isEmpty() ? QString() : JsonObjectToString(projects);
}

// Writes whole seconds on a 24-hour clock, so 5 March 2024, 14:07:09.250 is bound as "2024-03-05
// 14:07:09" and the milliseconds are dropped. The fixed pattern keeps the text independent of the
// user's locale.
QVariant DateTimeValue(const QDateTime& time)
{
    // A null date-time stays NULL in the database.
    return time.isValid() ? QVariant(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                          : QVariant(QVariant::DateTime);
}

// Binds every value; a null text goes in as an empty one, not as NULL.
void BindAll(QSqlQuery& query, const QVariantList& values)
{
    // Positions count from 0 in the order of the question marks, so the list must follow the
    // prepared statement mark by mark. The query must already be prepared, since bindings belong
    // to the statement that is prepared at that moment.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        // The type is tested as well as the null state, so the null date-time from DateTimeValue
        // takes the other branch and reaches the database as NULL.
        if (value.type() == QVariant::String && value.isNull())
            query.bindValue(i, QString(QLatin1String("")));
        else
            query.bindValue(i, value);
    }
}

} // namespace

// ---- account_physical

bool AccountPhysicalRow::PrepareInsert(QSqlQuery& query) const
{
    // Builds one question mark for each of the 22 columns. The count here, the list below and the
    // column numbers in ReadFrom must change together when the table gains or loses a column.
    QStringList marks;
    for (int i = 0; i < 22; ++i)
        marks << QStringLiteral("?");
    if (!query.prepare(QStringLiteral("insert into account_physical values(%1)").arg(marks.join(QLatin1Char(',')))))
        return false;
    // The insert names no columns, so this list has to stay in table order: Account is bound at 0
    // and the Projects text at 21, the same places from which ReadFrom takes them.
    const QVariantList values = {Account,         AccountName,   Division,         AccountState,
                                 FundTotal,       CounterAddress, CounterType,     DefaultChild,
                                 BrokerID,        BrokerName,    LoginID,          LoginPassword,
                                 TradePort,       QuotePort,     FundAccountCode,  SecurityAccountCode,
                                 PortfolioCode,   AppID,         AuthCode,         EstablishedDate,
                                 Remark,          ProjectsText(Projects)};
    BindAll(query, values);
    return true;
}

bool AccountPhysicalRow::PrepareUpdate(QSqlQuery& query) const
{
    // Rewrites the 21 other columns of the row that has this Account. A record that was only
    // partly filled would therefore overwrite stored values with its defaults, so load the row
    // before changing and updating it.
    if (!query.prepare(QStringLiteral(
            "update account_physical set AccountName=?,Division=?,AccountState=?,FundTotal=?,CounterAddress=?,"
            "CounterType=?,DefaultChild=?,BrokerID=?,BrokerName=?,LoginID=?,LoginPassword=?,TradePort=?,"
            "QuotePort=?,FundAccountCode=?,SecurityAccountCode=?,PortfolioCode=?,AppID=?,AuthCode=?,"
            "EstablishedDate=?,Remark=?,Projects=? where Account=?;")))
        return false;
    // Follows the set clause and not the table order: Account moves from the front to the last
    // place, where it fills the mark of the where clause.
    const QVariantList values = {AccountName,   Division,        AccountState,        FundTotal,
                                 CounterAddress, CounterType,    DefaultChild,        BrokerID,
                                 BrokerName,    LoginID,         LoginPassword,       TradePort,
                                 QuotePort,     FundAccountCode, SecurityAccountCode, PortfolioCode,
                                 AppID,         AuthCode,        EstablishedDate,     Remark,
                                 ProjectsText(Projects), Account};
    BindAll(query, values);
    // True means prepared and bound only. The caller still has to execute the query and check that
    // result.
    return true;
}

// ---- account_child, account_child_fund, account_user

QString AccountChildRow::InsertSql() const
{
    // The amount is written with two decimals, so 1234.5 goes in as 1234.50.
    return QStringLiteral("insert into account_child values(") + Quoted(Account) + QLatin1Char(',') + Quoted(Text) +
           QLatin1Char(',') + SqlQuotedNumber(Amount, 2) + QLatin1Char(')');
}

QString AccountChildFundRow::InsertSql() const
{
    return QStringLiteral("insert into account_child_fund values(") +
           ValuesList({Quoted(Account), Quoted(Division), Quoted(ParentAccount)}) + QLatin1Char(')');
}

// Needs both columns, because one trade account may be linked under several divisions;
// ParentAccount plays no part in the match.
QString AccountChildFundRow::DeleteSql() const
{
    return QStringLiteral("delete from account_child_fund where Account=") + Quoted(Account) +
           QStringLiteral(" and Division=") + Quoted(Division) + QLatin1Char(';');
}

QString AccountUserRow::InsertSql() const
{
    return QStringLiteral("insert into account_user values(") +
           ValuesList({Quoted(User), Quoted(ClientAccount), Quoted(BindDate)}) + QLatin1Char(')');
}

// The binding date is left out of the condition, so the pair is removed whatever date it was bound
// on.
QString AccountUserRow::DeleteSql() const
{
    return QStringLiteral("delete from account_user where User=") + Quoted(User) +
           QStringLiteral(" and ClientAccount=") + Quoted(ClientAccount) + QLatin1Char(';');
}

// ---- book

QString BookRow::InsertSql() const
{
    // Twelve values in table order, with BookAccount in fourth place. A new column has to be added
    // at its table position, not simply at the end.
    return QStringLiteral("insert into book values(") +
           ValuesList({Quoted(BookID), Quoted(BookType), Quoted(BookName), Quoted(BookAccount), Quoted(Division),
                       Quoted(Trader), Quoted(NonTrader), Quoted(Memo), Quoted(CreateTime), Quoted(Status),
                       Quoted(ModeExposure), Quoted(Operation)}) +
           QLatin1Char(')');
}

// The row is found by BookAccount, not by BookID, which is itself among the eleven columns
// rewritten. A book can so be given another BookID, while a changed BookAccount would address a
// different row or none.
QString BookRow::UpdateSql() const
{
    return QStringLiteral("update book set BookID=") + Quoted(BookID) + QStringLiteral(",BookType=") +
           Quoted(BookType) + QStringLiteral(",BookName=") + Quoted(BookName) + QStringLiteral(",Division=") +
           Quoted(Division) + QStringLiteral(",Trader=") + Quoted(Trader) + QStringLiteral(",NonTrader=") +
           Quoted(NonTrader) + QStringLiteral(",Memo=") + Quoted(Memo) + QStringLiteral(",CreateTime=") +
           Quoted(CreateTime) + QStringLiteral(",Status=") + Quoted(Status) + QStringLiteral(",ModeExposure=") +
           Quoted(ModeExposure) + QStringLiteral(",Operation=") + Quoted(Operation) +
           QStringLiteral(" where BookAccount=") + Quoted(BookAccount) + QLatin1Char(';');
}

// Appends to `out` without clearing it, so repeated calls collect their rows. The result and the
// two error texts come from RunRowQuery.
bool QueryBooks(std::vector<BookRow>& out, const QString& sql, QString* errCode, QString* errText)
{
    return RunRowQuery(sql, errCode, errText, [&out](const SqlRow& source) {
        // A new record for each row keeps values of the previous one from carrying over.
        BookRow row;
        row.ReadFrom(source);
        out.push_back(row);
    });
}

// ---- account_user_login

bool AccountUserLogin::PrepareInsert(QSqlQuery& query) const
{
    QStringList marks;
    // Must equal the number of values listed below, here 21; with a different number the marks and
    // the bindings no longer fit together.
    for (int i = 0; i < 21; ++i)
        marks << QStringLiteral("?");
    if (!query.prepare(QStringLiteral("insert into account_user_login values(%1)").arg(marks.join(QLatin1Char(',')))))
        return false;
    // Table order again, with the date-time at position 18 and the download allowance at 19.
    // LastLogin passes through DateTimeValue, so a user without a login date gets NULL there.
    const QVariantList values = {UserID,     UserName,  NickName,     password,  TradingPermission,
                                 Role,       State,     created,      Disabled,  Operator,
                                 IsRejected, BlackList, WechatNO,     Email,     CardPic,
                                 VERSION,    Expire,    AccessList,   DateTimeValue(LastLogin),
                                 DownloadLimit, Remark};
    BindAll(query, values);
    return true;
}

bool AccountUserLogin::PrepareUpdate(QSqlQuery& query) const
{
    // Fifteen columns are set and UserID selects the row, which makes sixteen marks.
    if (!query.prepare(QStringLiteral(
            "update account_user_login set UserName=?,password=?,TradingPermission=?,Role=?,State=?,Disabled=?,"
            "Operator=?,WechatNO=?,Email=?,CardPic=?,VERSION=?,Expire=?,AccessList=?,LastLogin=?,Remark=? "
            "where UserID=?;")))
        return false;
    // The order is that of the set clause, so UserID comes last. Columns skipped by the statement
    // must be skipped here too, or each later value would land one column off.
    const QVariantList values = {UserName, password, TradingPermission, Role,     State,
                                 Disabled, Operator, WechatNO,          Email,    CardPic,
                                 VERSION,  Expire,   AccessList,        DateTimeValue(LastLogin),
                                 Remark,   UserID};
    BindAll(query, values);
    return true;
}
