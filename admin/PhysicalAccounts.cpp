/*
 * Maps counter parameters to the columns of a physical account and reads and writes its stored
 * rows. SetOf is the one table behind both the parameter names offered and the columns filled, and
 * every parameter also goes into the JSON of the row. Saving reads the stored row first to choose
 * between insert and update. The import of an authorisation code takes the user from the file name
 * and the code from the file, then updates the matching rows.
 */
#include "admin/PhysicalAccounts.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/JsonHelpers.h"
#include "foundation/SqlText.h"
#include "stores/StatusNames.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

namespace {

// The seven parameter columns a counter parameter can fill.
enum Column { None, BrokerID, BrokerName, FundAccountCode, SecurityAccountCode, PortfolioCode, AppID, AuthCode };

// Entry i of columns is the target of entry i of names, so both lists must be changed together.
struct CounterSet
{
    QStringList names;
    std::vector<Column> columns;  // parallel to names; empty: Projects only
};

// The sets are built once and live until the program ends, so the returned reference stays valid.
// Types share columns for different things: BrokerID takes the broker ID for type 1 but "期货组合" for
// type 3. An unlisted type, such as 5, gets the empty set.
const CounterSet& SetOf(int type)
{
    static const CounterSet empty;
    static const CounterSet ctp{{"BrokerName", "BrokerID", "AppID", "AuthCode"},
                                {BrokerName, BrokerID, AppID, AuthCode}};
    static const CounterSet fix{{"基金编号", "资产编号", "股票组合", "期货组合", "发送组合ID", "目标组合ID", "操作员"},
                                {PortfolioCode, FundAccountCode, SecurityAccountCode, BrokerID, AppID, AuthCode,
                                 BrokerName}};
    static const CounterSet ufx{{"基金编号", "资产编号", "股票组合", "期货组合", "授权码", "ClientIP"},
                                {PortfolioCode, FundAccountCode, SecurityAccountCode, BrokerID, AuthCode,
                                 BrokerName}};
    static const CounterSet apex{{"上海股东代码", "深圳股东代码"}, {SecurityAccountCode, FundAccountCode}};
    // Has names but no columns, so these values are kept in Projects alone.
    static const CounterSet orvo{{"Orvo用户", "股票组合", "期货组合", "资金组合", "上交所股东账号", "深交所股东账号",
                                  "中金所股东账号", "发送组合ID", "目标组合ID", "ClientIP", "授权码"},
                                 {}};
    static const CounterSet sdsx{{"MAC地址"}, {AppID}};
    static const CounterSet rabbit{{"exchange", "routingkey", "queue"}, {AppID, BrokerName, AuthCode}};
    switch (type) {
    case 1:
    case 2:
        return ctp;
    case 3:
        return fix;
    case 4:
        return ufx;
    case 6:
        return apex;
    case 7:
        return orvo;
    case 8:
        return sdsx;
    case 10:
        return rabbit;
    default:
        return empty;
    }
}

// The pointer leads into the given row and is valid only as long as that row; None gives null.
QString* ColumnField(AccountPhysicalRow& row, Column column)
{
    switch (column) {
    case BrokerID: return &row.BrokerID;
    case BrokerName: return &row.BrokerName;
    case FundAccountCode: return &row.FundAccountCode;
    case SecurityAccountCode: return &row.SecurityAccountCode;
    case PortfolioCode: return &row.PortfolioCode;
    case AppID: return &row.AppID;
    case AuthCode: return &row.AuthCode;
    case None: break;
    }
    return nullptr;
}

// Prepares the insert or update on the query of the database and then runs it; false if there is
// no query or either step fails.
bool RunPrepared(DatabaseManager& db, const AccountPhysicalRow& row, bool update)
{
    QSqlQuery* query = db.GetQuery();
    if (!query)
        return false;
    if (!(update ? row.PrepareUpdate(*query) : row.PrepareInsert(*query))) {
        // Only the statement with its placeholders is logged, never a value.
        LogSqlError(query->lastQuery(), query->lastError());
        return false;
    }
    return db.Exec(QString());
}

} // namespace

QStringList CounterParameterNames(int type)
{
    return SetOf(type).names;
}

// Other characters add nothing and repeated digits repeat their label: "1x3" gives "[现货][金融期货]".
QString MarketKindsLabel(const QString& digits)
{
    QString label;
    for (const QChar c : digits) {
        if (c == QLatin1Char('1'))
            label += QStringLiteral("[现货]");
        else if (c == QLatin1Char('2'))
            label += QStringLiteral("[ETF期权]");
        else if (c == QLatin1Char('3'))
            label += QStringLiteral("[金融期货]");
        else if (c == QLatin1Char('4'))
            label += QStringLiteral("[商品期货]");
    }
    return label;
}

// Matches by position and not by name, so the parameters must come in the order of
// CounterParameterNames.
void ApplyCounterParameters(AccountPhysicalRow& row, int type, const CounterParameters& parameters)
{
    const CounterSet& set = SetOf(type);
    // Stops at the shorter list: with type 6 and three parameters, two fill columns and the third
    // goes to Projects only.
    for (size_t i = 0; i < set.columns.size() && i < parameters.size(); ++i) {
        if (QString* field = ColumnField(row, set.columns[i]))
            *field = parameters[i].second;
    }
    for (const auto& pair : parameters)
        InsertJsonPair(row.Projects, qMakePair(pair.first, pair.second));
}

QString ProjectValue(const AccountPhysicalRow& row, const QString& name)
{
    // The detour through a variant also turns a stored number into text, which toString on the
    // JSON value would return as empty.
    return row.Projects.value(name).toVariant().toString();
}

bool LoadPhysicalAccounts(AccountPhysicalTable& out, const QString& account)
{
    const QString where = account.isEmpty() ? QString()
                                            : BuildWhereClause({account}, {QStringLiteral("Account")});
    return out.Load(QStringLiteral("account_physical"), where);
}

bool SavePhysicalAccount(const AccountPhysicalRow& row)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        return false;
    }
    AccountPhysicalTable stored;
    // A failed read ends the save, because it must not be taken for a missing row and lead to an
    // insert.
    if (!LoadPhysicalAccounts(stored, QString::number(row.Account)))
        return false;
    if (stored.empty())
        return RunPrepared(*db, row, false);
    // The row is const, so the stored FundTotal is put into a copy.
    AccountPhysicalRow update = row;
    update.FundTotal = stored.front().FundTotal;
    return RunPrepared(*db, update, true);
}

int UpdateOrvoAuthCode(const QString& user, const QString& code)
{
    AccountPhysicalTable rows;
    if (!LoadPhysicalAccounts(rows))
        return -1;
    int written = 0;
    for (AccountPhysicalRow& row : rows) {
        if (row.CounterType != QLatin1String("Orvo") || ProjectValue(row, QStringLiteral("Orvo用户")) != user)
            continue;
        // Changes Projects and not the AuthCode column, in line with the Orvo set, which maps no
        // columns.
        InsertJsonPair(row.Projects, qMakePair(QStringLiteral("授权码"), code));
        DatabaseManager* db = GetDatabase();
        if (!db) {
            std::puts("NO database loaded.");
            continue;
        }
        // The row was loaded in full, so it is written back directly. Failed writes are not
        // counted: three matches with one failure return 2.
        if (RunPrepared(*db, row, true))
            ++written;
    }
    return written;
}

// "dir/abc.x.txt" gives "abc", a name without a dot is returned whole, and ".txt" gives an empty
// text.
QString OrvoUserOfFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The code is cleared only once the file is open, so the caller's text survives a failed open.
bool ReadOrvoAuthCode(const QString& path, QString& code)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    code.clear();
    while (!in.atEnd())
        code += in.readLine();
    return true;
}
