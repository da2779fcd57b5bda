/*
 * Describes database tables of the desk server as constant data: a name, ordered columns with
 * their SQL type text, and a primary key. The column lists and the CREATE TABLE text are derived
 * from these descriptions, so a column is spelled once and both follow. Synchronised tables form
 * one list that is searched by name; the user and bug report tables stand outside it and so cannot
 * be found by that search. The descriptions are built at first use and then kept unchanged, and
 * nothing here opens a database.
 */
#include "DeskSchema.h"

namespace DeskSchema {

namespace {

// Gives 29 columns: three leading ones, 25 values (five series over five terms) and the change
// time.
std::vector<Column> VanillaColumns()
{
    std::vector<Column> columns = {{"Date", "TEXT NOT NULL"}, {"SecuCode", "TEXT NOT NULL"}, {"SecuName", "TEXT"}};
    // Historical volatility, then calls at 100% and 110% and puts at 100% and
    // 90%, each over the terms 1M, 2M, 3M, 6M and 1Y.
    static const char* const names[] = {
        "HV_1M",    "HV_2M",    "HV_3M",    "HV_6M",    "HV_1Y",    "C100_1M", "C100_2M", "C100_3M", "C100_6M",
        "C100_1Y",  "C110_1M",  "C110_2M",  "C110_3M",  "C110_6M",  "C110_1Y", "P100_1M", "P100_2M", "P100_3M",
        "P100_6M",  "P100_1Y",  "P90_1M",   "P90_2M",   "P90_3M",   "P90_6M",  "P90_1Y"};
    // No NOT NULL here: a value that is missing for a day can stay NULL instead of passing for a
    // zero.
    for (const char* name : names)
        columns.push_back({name, "REAL"});
    // Synchronisation selects rows by comparing this time, and in SQL a comparison with NULL is
    // never true, so a row without it would never be sent. Each synchronised table therefore has
    // the column as NOT NULL.
    columns.push_back({"OpDatetime", "TEXT NOT NULL"});
    return columns;
}

} // namespace

// The list is a local static that does not change after its first use, so references and pointers
// to its entries stay valid while the program runs.
const std::vector<Table>& SyncTables()
{
    // The last member of an entry goes as it stands into PRIMARY KEY (...), so it must spell the
    // entry's own columns, separated by commas. Key columns are all NOT NULL, because SQLite
    // otherwise accepts NULL in most primary keys and would not see two such rows as duplicates.
    // In correlation the key is directed: origin A with target B and origin B with target A are
    // two rows.
    static const std::vector<Table> tables = {
        {"secu_basic_info",
         {{"InnerCode", "INTEGER NOT NULL"},
          {"ProductClass", "TEXT NOT NULL DEFAULT ''"},
          {"SecuCode", "TEXT NOT NULL DEFAULT ''"},
          {"Exchange", "TEXT NOT NULL DEFAULT ''"},
          {"SecuName", "TEXT NOT NULL DEFAULT ''"},
          {"SimCode", "TEXT NOT NULL DEFAULT ''"},
          {"ExtraValue", "REAL NOT NULL DEFAULT 0"},
          {"Multiplier", "INTEGER NOT NULL DEFAULT 1"},
          {"PriceTick", "REAL NOT NULL DEFAULT 0"},
          {"DeliveryDate", "INTEGER NOT NULL DEFAULT 0"},
          {"OpDatetime", "TEXT NOT NULL"}},
         "InnerCode"},
        {"vanilla_evaluation", VanillaColumns(), "Date, SecuCode"},
        {"daily_quote",
         {{"Date", "TEXT NOT NULL"},
          {"SecuCode", "TEXT NOT NULL"},
          {"SecuName", "TEXT NOT NULL DEFAULT ''"},
          {"Open", "REAL"},
          {"High", "REAL"},
          {"Low", "REAL"},
          {"Close", "REAL"},
          {"PreClose", "REAL"},
          {"Settle", "REAL"},
          {"PreSettle", "REAL"},
          {"IOPV", "REAL"},
          {"Volume", "INTEGER"},
          {"Amount", "REAL"},
          {"Deal", "INTEGER"},
          {"Interest", "INTEGER"},
          {"OpDatetime", "TEXT NOT NULL"},
          {"Source", "TEXT"}},
         "Date, SecuCode"},
        {"daily_quote_index",
         {{"Date", "TEXT NOT NULL"}, {"SecuCode", "TEXT NOT NULL"}, {"Close", "REAL"}, {"OpDatetime", "TEXT NOT NULL"}},
         "Date, SecuCode"},
        {"correlation",
         {{"date", "TEXT NOT NULL"},
          {"origin", "TEXT NOT NULL"},
          {"target", "TEXT NOT NULL"},
          {"corr", "REAL"},
          {"beta", "REAL"},
          {"is_default", "INTEGER"},
          {"OpDatetime", "TEXT NOT NULL"}},
         "date, origin, target"},
        {"trade_calendar",
         {{"calendarname", "TEXT NOT NULL"},
          {"date", "TEXT NOT NULL"},
          {"TradeDayOrNot", "TEXT"},
          {"Remark", "TEXT"},
          {"OpDatetime", "TEXT NOT NULL"}},
         "calendarname, date"},
        {"trade_calendar_list",
         {{"name", "TEXT NOT NULL"},
          {"region", "TEXT"},
          {"financialcenter", "TEXT"},
          {"Exchange", "TEXT"},
          {"OpDatetime", "TEXT NOT NULL"}},
         "name"},
    };
    return tables;
}

const Table& UserTable()
{
    // Columns other than UserID either have a default or accept NULL, so an insert may name just a
    // few, as the one for the house desk's user does. A new NOT NULL column without a default
    // would make that insert fail.
    static const Table table = {"account_user_login",
                                {{"UserID", "TEXT NOT NULL"},
                                 {"UserName", "TEXT NOT NULL DEFAULT ''"},
                                 {"NickName", "TEXT NOT NULL DEFAULT ''"},
                                 {"password", "TEXT NOT NULL DEFAULT ''"},
                                 {"TradingPermission", "TEXT NOT NULL DEFAULT ''"},
                                 {"Role", "TEXT NOT NULL DEFAULT ''"},
                                 {"State", "TEXT NOT NULL DEFAULT ''"},
                                 {"created", "TEXT NOT NULL DEFAULT ''"},
                                 {"Disabled", "TEXT NOT NULL DEFAULT ''"},
                                 {"operator", "TEXT NOT NULL DEFAULT ''"},
                                 {"IsRejected", "TEXT NOT NULL DEFAULT ''"},
                                 {"BlackList", "TEXT"},
                                 {"WechatNO", "TEXT NOT NULL DEFAULT ''"},
                                 {"Email", "TEXT NOT NULL DEFAULT ''"},
                                 {"CardPic", "TEXT"},
                                 {"VERSION", "TEXT NOT NULL DEFAULT '0'"},
                                 {"Expire", "TEXT NOT NULL DEFAULT ''"},
                                 {"AccessList", "TEXT"},
                                 {"LastLogin", "TEXT"},
                                 {"DownloadLimit", "INTEGER NOT NULL DEFAULT 1000"},
                                 {"Remark", "TEXT"},
                                 // Server-only: login reply fields and the forced password change.
                                 {"UserKind", "INTEGER NOT NULL DEFAULT 0"},
                                 {"Account", "INTEGER NOT NULL DEFAULT 0"},
                                 {"MustChangePassword", "INTEGER NOT NULL DEFAULT 0"}},
                                "UserID"};
    return table;
}

const Table& BugReportTable()
{
    // ID is a single INTEGER key, which SQLite treats as the row number: an insert that leaves it
    // out gets the next one. User and Title have no default, so an insert must supply both.
    static const Table table = {"log_user_bug",
                                {{"ID", "INTEGER"},
                                 {"User", "TEXT NOT NULL"},
                                 {"ContactType", "TEXT NOT NULL DEFAULT ''"},
                                 {"Contact", "TEXT NOT NULL DEFAULT ''"},
                                 {"HD_NO", "TEXT NOT NULL DEFAULT ''"},
                                 {"CPU_NO", "TEXT NOT NULL DEFAULT ''"},
                                 {"Title", "TEXT NOT NULL"},
                                 {"Description", "TEXT NOT NULL DEFAULT ''"},
                                 {"ScreenShots", "TEXT NOT NULL DEFAULT ''"},
                                 {"Version", "TEXT NOT NULL DEFAULT ''"},
                                 {"CommitTime", "TEXT NOT NULL DEFAULT ''"}},
                                "ID"};
    return table;
}

// The match is exact, case included: "daily_quote" is found, "Daily_Quote" gives null, as does
// "account_user_login". The pointer refers to the static list and must not be deleted.
const Table* FindSyncTable(const QString& name)
{
    for (const Table& table : SyncTables())
        if (name == QLatin1String(table.name))
            return &table;
    return nullptr;
}

// Names come in declared order and without exception; for the user table that includes password,
// so replies to clients need ReadableUserColumns instead.
QStringList ColumnNames(const Table& table)
{
    QStringList names;
    for (const Column& column : table.columns)
        names << QString::fromLatin1(column.name);
    return names;
}

// For trade_calendar_list the text begins "CREATE TABLE IF NOT EXISTS trade_calendar_list (name
// TEXT NOT NULL, region TEXT" and ends "PRIMARY KEY (name))". A table that already exists is left
// as it is, so a column added to a description does not reach older files through this statement.
QString CreateStatement(const Table& table)
{
    QStringList parts;
    for (const Column& column : table.columns)
        parts << QStringLiteral("%1 %2").arg(QLatin1String(column.name), QLatin1String(column.type));
    // SQLite wants table constraints after the last column definition, so the key is appended once
    // the loop is done.
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(QLatin1String(table.primaryKey));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(QLatin1String(table.name), parts.join(", "));
}

// Lists 20 of the user table's 24 columns, leaving out password and the three server-only ones. It
// is written by hand rather than derived, so a column added to the user table stays unreadable
// until it is named here too.
const QStringList& ReadableUserColumns()
{
    static const QStringList columns = {"UserID",    "UserName",   "NickName", "TradingPermission", "Role",
                                        "State",     "created",    "Disabled", "operator",          "IsRejected",
                                        "BlackList", "WechatNO",   "Email",    "CardPic",           "VERSION",
                                        "Expire",    "AccessList", "LastLogin", "DownloadLimit",    "Remark"};
    return columns;
}

} // namespace DeskSchema
