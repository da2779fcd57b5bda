/*
 * Turns the list's filters into an SQL condition, reads the counterparty trade report under it,
 * drops trades held in other users' books and formats the rest as table texts. Filters pass
 * through Condition into QueryRows, whose rows RowTexts then formats one at a time. Titles, widths
 * and texts are tied together only by position: entry n of kColumns describes text n of RowTexts,
 * so a column added or removed has to change in both, along with kColumnCount. Nothing is kept
 * between calls.
 */
#include "products/TradeOptionList.h"

#include "app/OtcReports.h"
#include "app/records/ReportRows.h"
#include "app/records/TransactionInfoRow.h"
#include "foundation/SqlText.h"
#include "stores/UserBooks.h"

#include <QSet>

#include <algorithm>

namespace TradeOptionList {

namespace {

// The array below is sized by kColumnCount: one entry too many does not compile, but one too few
// does, and leaves the last column with a null title and width 0.
struct Column
{
    const char* title;
    int width;
};

// Widths are 80 unless named.
const Column kColumns[kColumnCount] = {
    {"客户编号", 90},
    {"交易对手方名称", 100},
    {"主协议编号\n(我方)", 80},
    {"补充协议编号\n(我方)", 80},
    {"履约担保协议编号\n(我方)", 100},
    {"交易确认书编号\n(我方)", 100},
    {"交易编号\n(我方)", 130},
    {"交易方向\n(我方)", 80},
    {"多腿编号", 80},
    {"达成日", 80},
    {"起始日", 80},
    {"到期日", 80},
    {"终止日", 80},
    {"行权日", 80},
    {"敲入观察日", 80},
    {"敲出观察日", 80},
    {"结算日", 80},
    {"交付日", 80},
    {"中断（干扰)日", 80},
    {"营业日准则", 80},
    {"结构类型", 80},
    {"标的代码", 80},
    {"交易所", 80},
    {"标的名称", 80},
    {"合约名义本金金额", 80},
    {"合约名义数量", 80},
    {"数量单位", 80},
    {"参与率", 80},
    {"年化系数", 80},
    {"期初价格", 80},
    {"有效名义本金额", 80},
    {"有效名义数量", 80},
    {"成交期权单价", 80},
    {"期权价格符号\n(价格价值)", 80},
    {"成交波动率", 80},
    {"开仓金额", 80},
    {"计价货币", 80},
    {"结算货币", 80},
    {"汇率", 80},
    {"计算机构", 80},
    {"执行价格", 80},
    {"障碍价格", 80},
    {"敲入观察价格", 80},
    {"敲出观察价格", 80},
    {"标的价格", 80},
    {"持仓名义金额", 80},
    {"持仓名义数量", 80},
    {"持仓期权单价", 80},
    {"期权价格符号\n(持仓)", 80},
    {"估值波动率", 80},
    {"持仓市值", 80},
    {"持仓盈亏", 80},
    {"累计终止名义本金", 80},
    {"累计终止名义数量", 80},
    {"无风险利率", 80},
    {"贴现率", 80},
    {"delta", 80},
    {"delta cash", 80},
    {"gamma", 80},
    {"gamma cash", 80},
    {"vega", 80},
    {"theta", 80},
    {"rho", 80},
    {"终止价格", 80},
    {"终止名义本金", 80},
    {"终止名义数量", 80},
    {"终止期权单价", 80},
    {"期权价格符号\n(结算)", 80},
    {"终止波动率", 80},
    {"终止金额", 80},
    {"实现盈亏", 80},
    {"了结次数", 80},
    {"场外簿记", 80},
    {"分组标签", 80},
    {"交易员", 80},
    {"数据来源", 80},
    {"操作者", 80},
    {"操作时间", 80},
    {"操作类型", 80},
    {"备注", 80},
};

// Fixed decimals without thousands separators: 1234567.891 becomes 1234567.89 here and
// 1234567.8910 in F4.
QString F2(double x) { return QString::asprintf("%.2f", x); }
QString F4(double x) { return QString::asprintf("%.4f", x); }
QString I(qint64 x) { return QString::asprintf("%lld", static_cast<long long>(x)); }

// Eight digits with leading zeros, 5 March 2024 as 20240305, so comparing such texts also compares
// the dates. An invalid date would give an empty text; Condition tests for that first.
QString DateText(const QDate& date) { return date.toString(QStringLiteral("yyyyMMdd")); }

void Append(QString& text, const QString& piece)
{
    // No blank is needed before the word because each piece passed in ends with one.
    if (!text.isEmpty())
        text += QStringLiteral("and ");
    text += piece;
}

} // namespace

Filters DefaultFilters(const QDate& today)
{
    Filters f;
    f.tradeFrom = QDate(2018, 1, 1);
    f.tradeTo = today;
    f.expiryFrom = QDate(2018, 1, 1);
    // The far end keeps long maturities in, but this is still a real filter: expiries before 2018
    // are left out by the line above.
    f.expiryTo = QDate(2999, 12, 31);
    return f;
}

// Both ends of a range are inclusive, and an invalid date leaves its side open. With only
// tradeFrom at 1 January 2018 and an underlying of " X1 ", the text asks for a ConfirmationDate
// from 20180101 on and, joined by one "and", the contract X1 without its blanks.
QString Condition(const Filters& filters)
{
    QString text;
    if (filters.tradeFrom.isValid())
        Append(text, QStringLiteral("A.ConfirmationDate>=") + SqlLiteral(DateText(filters.tradeFrom)) + ' ');
    if (filters.tradeTo.isValid())
        Append(text, QStringLiteral("A.ConfirmationDate<=") + SqlLiteral(DateText(filters.tradeTo)) + ' ');
    if (filters.expiryFrom.isValid())
        Append(text, QStringLiteral("A.ExpirationDate>=") + SqlLiteral(DateText(filters.expiryFrom)) + ' ');
    if (filters.expiryTo.isValid())
        Append(text, QStringLiteral("A.ExpirationDate <= ") + SqlLiteral(DateText(filters.expiryTo)) + ' ');
    const QString structure = filters.structureType.trimmed();
    if (!structure.isEmpty())
        Append(text, QStringLiteral("G.OptionStructureType=") + SqlLiteral(structure) + ' ');
    const QString underlying = filters.underlying.trimmed();
    if (!underlying.isEmpty())
        Append(text, QStringLiteral("A.UndrlygAssetContract in(") + SqlLiteral(underlying) + QStringLiteral(") "));
    // With no condition the word "where" has to go too, or the statement would carry an empty
    // clause.
    if (text.isEmpty())
        return text;
    return QStringLiteral("where ") + text;
}

// Works on a local list and swaps it in at the end, so a failed read leaves the caller's rows
// alone. The filter excludes rather than selects: only trades whose deal row names a foreign book
// are dropped, so a report row without a deal row stays.
int QueryRows(std::vector<CounterpartyTradeReportRow>& rows, const Filters& filters)
{
    std::vector<CounterpartyTradeReportRow> found;
    bool read = false;
    QueryCounterpartyTradeReport(found, Condition(filters), &read);
    // The report's 场外簿记 is the side row's; the trade's book is its deal row's.
    // Without the deal rows no trade could be told another user's.
    TransactionInfoTable deals;
    // The flag is needed because an empty report would otherwise look the same as a failed one.
    // After a failed report the deal rows are not queried at all.
    if (!read || !deals.Query(QStringLiteral("select * from transaction_info ;")))
        return -1;
    QSet<QString> foreign;
    for (const TransactionInfoRow& deal : deals)
        if (!IsOwnTradeBook(deal.BookID))
            foreign.insert(deal.TradeID);
    // remove_if keeps the survivors in sequence, so the report's own order reaches the list.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&foreign](const CounterpartyTradeReportRow& row) {
                                   return foreign.contains(row.TradeID);
                               }),
                found.end());
    rows.swap(found);
    return static_cast<int>(rows.size());
}

QStringList ColumnTitles()
{
    QStringList titles;
    for (const Column& c : kColumns)
        titles << QString::fromUtf8(c.title);
    return titles;
}

int ColumnWidth(int column)
{
    // Numbers outside the table, such as -1 or 80, get the common width instead of reading past
    // the array.
    return column >= 0 && column < kColumnCount ? kColumns[column].width : 80;
}

// The order of the stream is the column order, and the index notes at the line ends help check it:
// 24, 16, 32 and 8 texts make 80. A column without a source still adds an empty text or a zero,
// since leaving it out would shift each later text one column to the left.
QStringList RowTexts(const CounterpartyTradeReportRow& r)
{
    const QString none;
    QStringList t;
    t.reserve(kColumnCount);
    t << r.CounterpartyID << none << none << none << none << r.ConfirmationID << r.TradeID << r.Direction
      << r.LegNO << r.ConfirmationDate << r.StartDate << r.ExpirationDate << r.TerminationDate << r.ExerciseDate
      << none << none << r.SettlementDate << none << none << none << r.OptionStructureType
      << r.UndrlygAssetContract << r.UndrlygAssetTradgPlc << none;                            // 0-23
    // Columns 30 and 31 are fixed zeros, not figures of the trade.
    t << F2(r.NotinalPrincipleAmt) << F2(r.UndrlygAssetQty) << r.PriceQuotation << none << none  // 24-28
      << F4(r.UndrlygAssetInitialPrice) << F2(0) << I(0) << F4(r.OptionValuePerShare)           // 29-32
      << r.PriceSymbol << F4(r.TradeVolatility) << F2(r.NonAnnualOptionFee) << r.Currency        // 33-36
      << r.SettlementCurrency << F2(r.ExchangeRate) << none;                                    // 37-39
    // Columns 41 to 43, the barrier and the two observation prices, are fixed zeros as well. The
    // row has a single price symbol, repeated in 33, 48 and 67.
    t << F4(r.ExercisePrice) << F2(0) << F2(0) << F2(0) << F4(r.UndrlygAssetCurrentPrice)       // 40-44
      << F2(r.CurrentNotinalPrincipleAmt) << F2(r.CurrentUndrlygAssetQty) << F4(r.CurrentValuePerShare)
      << r.PriceSymbol << F2(r.ValuationVolatility) << F2(r.CurrentValue) << F2(r.PendingPL)     // 48-51
      << F2(r.CumTerminationAmt) << F2(r.CumTermUndrlygAssetQty) << F4(r.RiskFreeReturnRate)     // 52-54
      << F4(r.DiscountRate) << F4(r.Delta) << F2(r.DeltaCash) << F4(r.Gamma) << F2(r.GammaCash)  // 55-59
      << F2(r.Vega) << F2(r.Theta) << F2(r.Rho) << F4(r.TerminationPrice)                        // 60-63
      << F2(r.TerminationNotionalAmt) << F2(r.TerminationQty) << F4(r.TerminationValuePerShare)   // 64-66
      << r.PriceSymbol << F4(r.TerminationVolatility) << F2(r.TerminationAmt) << F2(r.RealizedPL)
      << F2(r.TerminationTimes);                                                                 // 67-71
    t << r.BookID << none << r.Trader << none << none << none << none << none;                   // 72-79
    return t;
}

} // namespace TradeOptionList
