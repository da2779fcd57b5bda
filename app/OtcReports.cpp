/*
 * Builds and runs two report queries and loads or saves the descriptions and parameter names of
 * option structures. Both reports go through RunReport, which executes the SQL on the database
 * manager's shared query and lets a reader function turn each record into a row. Readers go by
 * column position, so a select list and its reader must keep the same order. Saving replaces a
 * description inside one transaction. Optional out-parameters let callers tell a failed read or
 * write from an empty result.
 */
#include "app/OtcReports.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/RowTables.h"
#include "app/records/ReportRows.h"
#include "app/records/StructureParamListTable.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// One column of the trade report: table letter, column, caption, and the
// field it fills (none: selected and skipped).
struct ReportColumn
{
    // The alias of the joined table in TradeReportSql: A transaction_info, B termination_info, C
    // otc_clear_detail, D transaction_asso_info, G option_structure.
    char table;
    const char* column;
    const char* caption;
    // At most one of the three member pointers is set, and its type decides how the value is
    // converted. With all three null the column is still selected but its value is dropped.
    QString OTCTradeListRow::*text;
    double OTCTradeListRow::*number;
    qint64 OTCTradeListRow::*count;
};

// Typed nulls for the unused slots. A null member pointer tests false, while a pointer to the
// row's very first field still tests true, so the reader can rely on a plain truth test.
constexpr QString OTCTradeListRow::*kNoText = nullptr;
constexpr double OTCTradeListRow::*kNoNumber = nullptr;
constexpr qint64 OTCTradeListRow::*kNoCount = nullptr;

// The field name is checked by the compiler, but the column name is only a string, so a misspelt
// column shows up when the statement runs. The two may differ: Volatility of G fills
// TradeVolatility, and Volatility of C fills ValuationVolatility.
#define TEXT_COLUMN(t, c, cap, f) {t, c, cap, &OTCTradeListRow::f, kNoNumber, kNoCount}
#define NUMBER_COLUMN(t, c, cap, f) {t, c, cap, kNoText, &OTCTradeListRow::f, kNoCount}
#define COUNT_COLUMN(t, c, cap, f) {t, c, cap, kNoText, kNoNumber, &OTCTradeListRow::f}
#define SKIPPED_COLUMN(t, c, cap) {t, c, cap, kNoText, kNoNumber, kNoCount}

// This order is both the select order and the read order, so a column can be moved or added here
// without touching the SQL builder or the reader.
const ReportColumn kTradeReportColumns[] = {
    TEXT_COLUMN('D', "CounterpartyID", "交易对手方编号", CounterpartyID),
    TEXT_COLUMN('D', "ConfirmationID", "交易确认书编号（我方）", ConfirmationID),
    TEXT_COLUMN('A', "TradeID", "交易编号（我方）", TradeID),
    TEXT_COLUMN('A', "Direction", "买卖方向", Direction),
    TEXT_COLUMN('A', "LegNO", "腿号", LegNO),
    TEXT_COLUMN('A', "UndrlygAssetContract", "标的代码", UndrlygAssetContract),
    TEXT_COLUMN('A', "ConfirmationDate", "成交日期", ConfirmationDate),
    TEXT_COLUMN('A', "StartDate", "起始日", StartDate),
    TEXT_COLUMN('A', "ExpirationDate", "到期日", ExpirationDate),
    TEXT_COLUMN('B', "TerminationDate", "终止日", TerminationDate),
    TEXT_COLUMN('G', "ExerciseDate", "行权日", ExerciseDate),
    TEXT_COLUMN('A', "SettlementDate", "结算日", SettlementDate),
    SKIPPED_COLUMN('G', "OptionDirection", "期权方向"),
    TEXT_COLUMN('G', "OptionStructureType", "结构类型", OptionStructureType),
    TEXT_COLUMN('A', "UndrlygAssetTradgPlc", "交易所", UndrlygAssetTradgPlc),
    NUMBER_COLUMN('A', "NotinalPrincipleAmt", "名义本金", NotinalPrincipleAmt),
    NUMBER_COLUMN('A', "UndrlygAssetQty", "名义数量", UndrlygAssetQty),
    TEXT_COLUMN('A', "PriceQuotation", "数量单位", PriceQuotation),
    NUMBER_COLUMN('G', "UndrlygAssetInitialPrice", "期初价格", UndrlygAssetInitialPrice),
    NUMBER_COLUMN('G', "OptionValuePerShare", "成交期权单价", OptionValuePerShare),
    TEXT_COLUMN('D', "PriceSymbol", "期权价格符号", PriceSymbol),
    NUMBER_COLUMN('G', "Volatility", "成交波动率", TradeVolatility),
    NUMBER_COLUMN('G', "NonAnnualOptionFee", "开仓金额", NonAnnualOptionFee),
    TEXT_COLUMN('D', "Currency", "计价货币", Currency),
    TEXT_COLUMN('D', "SettlementCurrency", "结算货币", SettlementCurrency),
    NUMBER_COLUMN('D', "ExchangeRate", "汇率", ExchangeRate),
    NUMBER_COLUMN('G', "ExercisePrice", "执行价格", ExercisePrice),
    NUMBER_COLUMN('C', "UndrlygAssetCurrentPrice", "标的价格", UndrlygAssetCurrentPrice),
    NUMBER_COLUMN('C', "CurrentNotinalPrincipleAmt", "持仓名义金额", CurrentNotinalPrincipleAmt),
    NUMBER_COLUMN('C', "CurrentUndrlygAssetQty", "持仓名义数量", CurrentUndrlygAssetQty),
    NUMBER_COLUMN('C', "CurrentValuePerShare", "持仓期权单价", CurrentValuePerShare),
    NUMBER_COLUMN('C', "Volatility", "估值波动率", ValuationVolatility),
    NUMBER_COLUMN('C', "CurrentValue", "持仓市值", CurrentValue),
    NUMBER_COLUMN('C', "PendingPL", "持仓盈亏", PendingPL),
    NUMBER_COLUMN('C', "CumTerminationAmt", "累计终止名义本金", CumTerminationAmt),
    NUMBER_COLUMN('C', "CumTermUndrlygAssetQty", "累计终止名义数量", CumTermUndrlygAssetQty),
    NUMBER_COLUMN('C', "RiskFreeReturnRate", "无风险利率", RiskFreeReturnRate),
    NUMBER_COLUMN('C', "DiscountRate", "贴现率", DiscountRate),
    NUMBER_COLUMN('C', "Delta", "delta", Delta),
    NUMBER_COLUMN('C', "DeltaCash", "delta cash", DeltaCash),
    NUMBER_COLUMN('C', "Gamma", "gamma", Gamma),
    NUMBER_COLUMN('C', "GammaCash", "gamma cash", GammaCash),
    NUMBER_COLUMN('C', "Vega", "vega", Vega),
    NUMBER_COLUMN('C', "Theta", "theta", Theta),
    NUMBER_COLUMN('C', "Rho", "rho", Rho),
    SKIPPED_COLUMN('B', "TerminationType", "平仓方式"),
    NUMBER_COLUMN('B', "TerminationPrice", "终止价格", TerminationPrice),
    NUMBER_COLUMN('B', "TerminationNotionalAmt", "终止名义本金", TerminationNotionalAmt),
    NUMBER_COLUMN('B', "TerminationQty", "终止名义数量", TerminationQty),
    NUMBER_COLUMN('C', "TerminationValuePerShare", "终止期权单价", TerminationValuePerShare),
    NUMBER_COLUMN('B', "TerminationVolatility", "终止波动率", TerminationVolatility),
    NUMBER_COLUMN('C', "TerminationAmt", "终止金额", TerminationAmt),
    NUMBER_COLUMN('C', "RealizedPL", "实现盈亏", RealizedPL),
    NUMBER_COLUMN('C', "TerminationTimes", "了结次数", TerminationTimes),
    TEXT_COLUMN('D', "BookID", "场外簿记", BookID),
    TEXT_COLUMN('D', "Trader", "交易员", Trader),
};

#undef TEXT_COLUMN
#undef NUMBER_COLUMN
#undef COUNT_COLUMN
#undef SKIPPED_COLUMN

// Skipped columns count too: 54 entries fill a field and 2 do not. Adding or removing an entry
// means changing this number as well.
static_assert(sizeof(kTradeReportColumns) / sizeof(kTradeReportColumns[0]) == 56, "56 report columns");

// Builds the select list from the table, then appends the caller's condition unchanged, so that
// text must bring its own "where" keyword. The first entry becomes D.CounterpartyID '交易对手方编号', and
// later ones are each preceded by a comma.
QString TradeReportSql(const QString& where)
{
    QString sql = QStringLiteral("SELECT ");
    bool first = true;
    for (const ReportColumn& c : kTradeReportColumns) {
        if (!first)
            sql += QLatin1Char(',');
        first = false;
        sql += QString(QLatin1Char(c.table)) + QLatin1Char('.') + QLatin1String(c.column) + QLatin1String(" '") +
               QString::fromUtf8(c.caption) + QLatin1Char('\'');
    }
    // Left joins keep a trade that has no termination, clearing, associated or option record;
    // those columns then come back as NULL. A trade with several matching records in a joined
    // table gives several report rows.
    sql += QStringLiteral(
        " FROM transaction_info as A left join termination_info as B on A.TradeID = B.TradeID left join "
        "otc_clear_detail as C on A.TradeID = C.TradeID left join transaction_asso_info as D on A.TradeID = "
        "D.TradeID left join option_structure as G on A.TradeID = G.TradeID ");
    return sql + where;
}

// A NULL from an unmatched join reads as an empty string or as 0, so a row can't show whether a
// number was missing or really zero.
void ReadTradeReportRow(const QSqlQuery& query, OTCTradeListRow& row)
{
    int i = 0;
    for (const ReportColumn& c : kTradeReportColumns) {
        // The position advances for skipped columns too. OptionDirection sits at 12 and fills
        // nothing, so OptionStructureType is rightly read from 13; without that step every later
        // field would take its neighbour's value.
        const QVariant value = query.value(i++);
        if (c.text)
            row.*c.text = value.toString();
        else if (c.number)
            row.*c.number = value.toDouble();
        else if (c.count)
            row.*c.count = value.toLongLong();
    }
}

// The condition on B.Date drops products with no book_clear record for that date, despite the left
// join. The two fund accounts may be missing: their amounts are then NULL and read as 0.
QString FundsReportSql(const QString& date)
{
    return QStringLiteral(
               "SELECT A.ProductName '产品', A.BookAccount '簿记账户', D.FundAvail '可用保证金', C.FundAvail "
               "'可用现金', C.StockMarketValue '证券市值', D.MarginOccupied '保证金占用', "
               "B.CurrentNotinalPrincipleAmt '名义本金', B.DeltaCash '$Delta', B.GammaCash '$Gamma' FROM "
               "product_info as A left join book_clear as B on B.BookID = A.BookAccount left join "
               "fund_account_stock as C on C.Account = B.BookID and C.TradeDate = B.Date left join "
               "fund_account_fut_opt as D on D.Account = B.BookID and D.TradeDate = B.Date where B.Date = ") +
           SqlLiteral(date) + QLatin1Char(';');
}

// Two selected columns are called FundAvail, so position tells them apart: 2 is the one from
// fund_account_fut_opt (margin), 3 the one from fund_account_stock (cash).
void ReadFundsRow(const QSqlQuery& query, ProductFundsRow& row)
{
    row.ProductName = query.value(0).toString();
    row.BookAccount = query.value(1).toInt();
    row.MarginAvail = query.value(2).toDouble();
    row.CashAvail = query.value(3).toDouble();
    row.StockMarketValue = query.value(4).toDouble();
    row.MarginOccupied = query.value(5).toDouble();
    row.CurrentNotinalPrincipleAmt = query.value(6).toDouble();
    row.DeltaCash = query.value(7).toDouble();
    row.GammaCash = query.value(8).toDouble();
}

// Runs the report through the manager's shared query and appends its rows;
// the list is untouched when the statement fails (Exec has logged it).
template <class Row, class Reader>
int RunReport(std::vector<Row>& rows, const QString& sql, Reader read, bool* whole)
{
    // Set to false first, so that both a missing manager and a refused statement report it. A
    // return of 0 with true here means that the report ran and the list is empty.
    if (whole)
        *whole = false;
    DatabaseManager* manager = GetDatabase();
    if (!manager || !manager->Exec(sql))
        return 0;
    if (whole)
        *whole = true;
    // This is the manager's own query object, not a copy, so the reader must not run another
    // statement through it while the loop is still fetching.
    QSqlQuery* query = manager->GetQuery();
    while (query->next()) {
        Row row;
        read(*query, row);
        rows.push_back(row);
    }
    // Ends the result set, so the shared query doesn't hold its resources until the next
    // statement.
    query->finish();
    // The size of the whole list, not the number of rows added: a list that arrives with 3 rows
    // and gains 2 answers 5.
    return static_cast<int>(rows.size());
}

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

// Returns true only when a structure was found, and leaves out unchanged otherwise. The read flag
// separates the two kinds of false: it stays true for an empty or unknown name and turns false
// when the query fails.
bool LoadStructureInfo(const QString& name, StructureInfo& out, bool* read)
{
    if (read)
        *read = true;
    // The clause builder drops an empty value, which would select every
    // structure and answer the first one for a name that was never asked for.
    if (name.isEmpty())
        return false;
    StructureInfoTable table;
    const QString where = BuildWhereClause({name}, {QStringLiteral("name")});
    if (!table.Query(QLatin1String("select * from structure_info ") + where + QLatin1Char(';'))) {
        if (read)
            *read = false;
        return false;
    }
    if (table.empty())
        return false;
    out = table.front();
    return true;
}

// Replaces the row by deleting and inserting under the same name. The delete also succeeds when no
// such row exists, so new and existing structures take the same path.
bool SaveStructureInfo(const StructureInfo& info, WriteOutcome* outcome)
{
    // Every early return below leaves this value standing; only the commit's result replaces it.
    if (outcome)
        *outcome = WriteOutcome::Failed;
    DatabaseManager* manager = GetDatabase();
    if (!manager)
        return false;
    QSqlDatabase db = manager->Connection();
    if (!db.isOpen())
        return false;
    const QString what = QStringLiteral("of a structure's description");
    // One transaction, so that a failed insert keeps the previous row; without
    // one nothing is written.
    if (!manager->Transaction()) {
        BeginFailed(*manager, what);
        return false;
    }

    QSqlQuery query(manager->Connection());
    const QString remove =
        QLatin1String("delete from structure_info where name =") + SqlLiteral(info.name) + QLatin1Char(';');
    QSqlError error;
    if (!manager->Run(query, remove, &error)) {
        LOG_CRITICAL("%s", Utf8(error.text()).constData());
        // Each failure after the begin must roll back before returning, or the shared connection
        // would stay inside an open transaction.
        RollBackGroup(*manager, error);
        return false;
    }

    // Placeholders are filled by position, so the bind calls below must follow this column list.
    query.prepare(QStringLiteral(
        "insert into structure_info(name,term,market,risk,risk_level,feature,payoff_pic) values(?,?,?,?,?,?,?)"));
    query.addBindValue(info.name);
    query.addBindValue(info.term);
    query.addBindValue(info.market);
    query.addBindValue(info.risk);
    query.addBindValue(info.risk_level);
    query.addBindValue(info.feature);
    query.addBindValue(info.payoff_pic);
    if (!manager->Run(query, QString(), &error)) {
        LogSqlError(QString(), error);
        // Undoes the delete as well, which brings the previous description back.
        RollBackGroup(*manager, error);
        return false;
    }
    const CommitResult result = CommitOrRollBack(*manager, what);
    if (outcome)
        *outcome = result.outcome;
    // False alone doesn't prove that nothing was stored, since a commit can also end with its
    // outcome unknown. Callers that need the difference should pass outcome.
    return result.Stored();
}

// Appends to names without clearing it or removing duplicates, and adds nothing when the query
// fails. True with no new names means that no row matched.
bool LoadStructureParams(const QString& where, QStringList& names)
{
    StructureParamListTable table;
    if (!table.Query(QLatin1String("select * from structure_param_list_clean ") + where + QLatin1Char(';')))
        return false;
    for (const StructureParamListRow& row : table.rows)
        names << row.Param;
    return true;
}

// No counterparty filter is added here: the where text alone decides which trades appear, and an
// empty one selects them all.
int QueryCounterpartyTradeReport(std::vector<OTCTradeListRow>& rows, const QString& where, bool* whole)
{
    return RunReport(rows, TradeReportSql(where), ReadTradeReportRow, whole);
}

int QueryProductFundsReport(std::vector<ProductFundsRow>& rows, const QString& date, bool* whole)
{
    return RunReport(rows, FundsReportSql(date), ReadFundsRow, whole);
}
