/*
 * Turns evaluated risk nodes into the cell texts of the desk, account, underlying and trade
 * tables. Each row builder starts with one "-" per column and overwrites cells by index, so a
 * column list and the indexes of its builder must change together. Counts of trades and of
 * unvalued trades decide whether an OTC figure is shown plain, shown with a remark, or left
 * unknown. A primary-secondary difference appears only when both sides are known to sum the same
 * trades. The nodes are only read here, and apart from the fixed column lists no state is kept.
 */
#include "desk_risk/ValuationRows.h"

#include "app/ReferenceSql.h"
#include "app/records/TradingRecords.h"
#include "desk_risk/DeskRiskFormats.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/StructureTypes.h"
#include "pricing/evaluation/ObservedState.h"
#include "pricing/evaluation/PDE_Evaluator.h"
#include "pricing/params/MarketInputs.h"
#include "pricing/params/StructureDictionary.h"
#include "stores/SecuInfoManager.h"

#include <cmath>
#include <unordered_map>

namespace Valuation {

namespace {

QStringList Dashes(int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("-");
    return texts;
}

QString Gbk(const char* text)
{
    return FromLocal8(text);
}

QString Money(double x, int decimals)
{
    return FormatThousands(x, decimals);
}

// Trades there, none of them valued: the OTC value and everything summed
// from it are unknown ("-"), not 0.
bool NoneValued(long long trades, long long unvalued)
{
    // No trades at all is a known value of 0, hence the first test. 3 unvalued of 3 gives true, 2
    // of 3 false, 0 of 0 false.
    return trades > 0 && unvalued >= trades;
}

// A figure that sums only part of its trades says how many it leaves out.
QString WithUnvalued(const QString& figure, long long unvalued)
{
    // A figure "120" with 2 trades left out becomes "120 (2笔未估值)"; with none left out it is
    // returned unchanged.
    if (unvalued <= 0)
        return figure;
    return figure + QStringLiteral(" (%1笔未估值)").arg(unvalued);
}

// Whether an underlying's valued trades are known to be the same set on both
// sides: the same trades, and on each side either all or none of them valued.
bool SameTradesValued(const UnderlierRiskNode& p, const UnderlierRiskNode& s)
{
    if (p.tradeCount != s.tradeCount || p.unvaluedCount != s.unvaluedCount)
        return false;
    // Equal counts do not say which trades are missing: with 1 of 3 unvalued on each side, the
    // primary may lack one trade and the secondary another. Only none or all unvalued leaves no
    // doubt.
    return p.unvaluedCount == 0 || p.unvaluedCount == p.tradeCount;
}

bool SameTradesValued(const AccountRiskNode& p, const AccountRiskNode& s)
{
    // Equal account counts are not enough: two unvalued trades may sit under one underlying on the
    // primary side and under another on the secondary. They only rule out a mismatch early, before
    // each underlying is compared.
    if (p.tradeCount != s.tradeCount || p.unvaluedCount != s.unvaluedCount
        || p.underliers.size() != s.underliers.size())
        return false;
    // The sizes are equal by now, so finding each primary key on the secondary side proves that
    // both hold the same underlyings. A null node on either side counts as a mismatch.
    for (const auto& entry : p.underliers) {
        const auto other = s.underliers.find(entry.first);
        if (other == s.underliers.end() || !entry.second || !other->second
            || !SameTradesValued(*entry.second, *other->second))
            return false;
    }
    return true;
}

bool SameTradesValued(const RiskSummary& p, const RiskSummary& s)
{
    // The same test one level up: a single account that differs is enough to withhold the desk
    // difference.
    if (p.accounts.size() != s.accounts.size())
        return false;
    for (const auto& entry : p.accounts) {
        const auto other = s.accounts.find(entry.first);
        if (other == s.accounts.end() || !entry.second || !other->second
            || !SameTradesValued(*entry.second, *other->second))
            return false;
    }
    return true;
}

// Cells shared by the primary and secondary sides of a row.
double OtcAndSwap(const double* sums)
{
    // Slot 5 is the figure shown in the swap value cells. The sum fills the OTC valuation cells of
    // an account row, once for each side.
    return sums[RiskSumOtc] + sums[5];
}

} // namespace

const std::vector<Column>& DeskColumns()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // DeskRowTexts takes its row length from this list and writes by position: entry 8 is the
    // primary's OTC value, entry 9 the secondary's.
    static const std::vector<Column> columns{
        {"产品数量", 60},         {"股票市值", 100},       {"债券市值", 60},
        {"货币基金\n与回购", 100}, {"期货市值", 100},       {"期权市值\n场内", 100},
        {"场外期权\n合约数量", 60}, {"名义本金", 100},       {"场外期权\n估值(主)", 100},
        {"场外期权\n估值(辅)", 100}, {"场外互换\n合约数量", 60}, {"名义本金", 100},
        {"场外互换\n估值", 100},   {"合计\n主", 100},       {"合计\n辅", 100},
        {"主辅差异", 100}};
    return columns;
}

const std::vector<Column>& AccountColumns()
{
    // The positions are those AccountRowTexts writes to: 17 and 18 are the OTC valuations of the
    // two sides, 19 and 20 their totals, 21 the difference.
    static const std::vector<Column> columns{
        {" ", 11},                {"产品名称", 80},         {"簿记账号", 80},        {"簿记类型", 60},
        {"股票市值", 100},         {"债券市值", 100},        {"货币基金\n与回购", 100}, {"期货市值", 90},
        {"期权市值\n场内", 90},    {"场外期权\n合约数量", 60}, {"标的\n数量", 45},       {"名义本金", 100},
        {"场外期权估值", 100},     {"场外互换\n合约数量", 60}, {"标的\n数量", 45},       {"名义本金", 60},
        {"场外互换估值", 60},      {"场外估值\n主口径", 100}, {"场外估值\n辅口径", 100}, {"合计\n主口径", 100},
        {"合计\n辅口径", 100},     {"主辅差异", 80}};
    return columns;
}

const std::vector<Column>& UnderlierColumns()
{
    // Titles with "%1" are handed out as they stand. Passing one through QString::arg would
    // replace those two characters.
    static const std::vector<Column> columns{
        {"", 20},           {"", 20},           {"账号", 80},            {"标的代码", 80},
        {"标的名称", 90},    {"最新价", 60},      {"涨跌幅", 50},           {"振幅", 50},
        {"股票市值", 80},    {"债券市值", 80},    {"期货市值", 80},         {"期权市值", 85},
        {"场外期权\n合约数量", 60}, {"名义本金", 80}, {"最新估值", 85},      {"互换市值", 70},
        {"总市值", 90},      {"Delta\n数量", 80}, {"Delta\n金额", 90},      {"Gamma\n%1UDR数量", 70},
        {"Gamma\n%1UDR金额", 70}, {"Vega\n%1", 80}, {"Theta\n1D", 60}};
    return columns;
}

const std::vector<Column>& TradeColumns()
{
    // TradeRowTexts writes by these positions. Cells 12 to 14 are the three market inputs, where a
    // fault text may take the place of the number, and cells from 15 on need a valued trade.
    static const std::vector<Column> columns{
        {"", 20},             {"成交编号", 100},     {"结构名称", 70},      {"标的代码", 80},
        {"标的名称", 90},      {"起始日", 70},        {"到期日", 70},        {"TTM", 35},
        {"名义本金", 80},      {"买\n卖", 20},        {"期初\n价格", 55},    {"定价环境", 60},
        {"波动率", 40},        {"利率", 60},          {"分红率", 55},        {"估值", 90},
        {"Delta\n数量", 80},   {"Delta\nStd", 50},    {"Delta\n金额", 90},   {"Gamma\n%1UDR数量", 70},
        {"Gamma\nStd", 60},    {"Gamma\n%1UDR金额", 70}, {"Vega\n%1", 80},   {"Theta\n1D", 60},
        {"Rho", 60}};
    return columns;
}

DeskFigures DeskFiguresOf(const RiskSummary& summary)
{
    DeskFigures out;
    // The target array has 9 slots, so RiskSumCount must not grow beyond that without
    // DeskFigures::sums growing too.
    for (int i = 0; i < RiskSumCount; ++i)
        out.sums[i] = summary.sums[i];
    out.accountCount = summary.accountCount;
    out.unvaluedCount = 0;
    // The evaluator's desk totals leave out the cash-like value, the notional and
    // the trade count: they are the accounts' sums.
    out.sums[RiskSumCashLike] = 0;
    out.sums[RiskSumNotional] = 0;
    // Two accounts with notionals 100 and 50 give 150, whatever the summary itself held in that
    // slot. Null accounts are passed over.
    for (const auto& entry : summary.accounts) {
        const AccountRiskNode* account = entry.second;
        if (!account)
            continue;
        out.sums[RiskSumCashLike] += account->sums[RiskSumCashLike];
        out.sums[RiskSumNotional] += account->sums[RiskSumNotional];
        out.tradeCount += account->tradeCount;
        out.unvaluedCount += account->unvaluedCount;
    }
    // Only the OTC value and the total that contains it become unknown; stock, futures and the
    // other slots keep their numbers. With 4 of 5 trades unvalued the partial sum stays, and the
    // row text adds the count left out.
    if (NoneValued(out.tradeCount, out.unvaluedCount))
        out.sums[RiskSumOtc] = out.sums[RiskSumTotal] = std::nan("");
    return out;
}

// The columns common to both sides are taken from the primary; the secondary supplies only its OTC
// value, its total and its part of the difference. Cells 10 to 12 are not written and stay "-". If
// no trade is valued on either side, the sets count as the same, but NaN minus NaN is NaN, so no
// difference of 0 is made up.
QStringList DeskRowTexts(const RiskSummary& primary, const RiskSummary& secondary)
{
    const DeskFigures p = DeskFiguresOf(primary);
    const DeskFigures s = DeskFiguresOf(secondary);
    QStringList t = Dashes(static_cast<int>(DeskColumns().size()));
    t[0] = QString::number(p.accountCount);
    t[1] = Money(p.sums[RiskSumStock], 2);
    t[2] = Money(p.sums[1], 2);
    t[3] = Money(p.sums[RiskSumCashLike], 2);
    t[4] = Money(p.sums[RiskSumFutures], 2);
    t[5] = Money(p.sums[RiskSumOptions], 2);
    t[6] = QString::number(p.tradeCount);
    t[7] = Money(p.sums[RiskSumNotional], 2);
    t[8] = WithUnvalued(Money(p.sums[RiskSumOtc], 2), p.unvaluedCount);
    t[9] = WithUnvalued(Money(s.sums[RiskSumOtc], 2), s.unvaluedCount);
    t[13] = Money(p.sums[RiskSumTotal], 2);
    t[14] = Money(s.sums[RiskSumTotal], 2);
    // An unknown total gets no count of its own, as the OTC cell of the same side already carries
    // it.
    if (!std::isnan(p.sums[RiskSumTotal]))
        t[13] = WithUnvalued(t[13], p.unvaluedCount);
    if (!std::isnan(s.sums[RiskSumTotal]))
        t[14] = WithUnvalued(t[14], s.unvaluedCount);
    // A difference of totals over two different sets of trades means nothing.
    if (SameTradesValued(primary, secondary))
        t[15] = Money(p.sums[RiskSumTotal] - s.sums[RiskSumTotal], 2);
    return t;
}

// Each side is judged by its own counts, so one may show its figures while the other stays "-".
// Without a secondary node, cells 18, 20 and 21 remain untouched.
QStringList AccountRowTexts(const AccountRiskNode& p, const AccountRiskNode* s)
{
    QStringList t = Dashes(static_cast<int>(AccountColumns().size()));
    t[1] = GetProductNameByBook(p.account);
    t[2] = QString::number(p.account);
    t[3] = GetBookType(p.account);
    t[4] = Money(p.sums[RiskSumStock], 0);
    t[5] = Money(p.sums[1], 0);
    t[6] = Money(p.sums[RiskSumCashLike], 0);
    t[7] = Money(p.sums[RiskSumFutures], 0);
    t[8] = Money(p.sums[RiskSumOptions], 0);
    t[9] = QString::number(p.tradeCount);
    t[10] = QString::number(p.underlierCount);
    t[11] = Money(p.sums[RiskSumNotional], 0);
    t[16] = Money(p.sums[5], 0);
    // When this is false, cells 12, 17, 19 and 21 show no figure, while the stock, futures and
    // other sums are still written.
    const bool primaryKnown = !NoneValued(p.tradeCount, p.unvaluedCount);
    if (primaryKnown) {
        t[12] = Money(p.sums[RiskSumOtc], 0);
        t[17] = WithUnvalued(Money(OtcAndSwap(p.sums), 2), p.unvaluedCount);
        t[19] = WithUnvalued(Money(p.sums[RiskSumTotal], 2), p.unvaluedCount);
    }
    // Kept outside the branch so that an unknown value also gets its count: with 3 trades and none
    // valued the cell reads "- (3笔未估值)".
    t[12] = WithUnvalued(t[12], p.unvaluedCount);
    if (s && !NoneValued(s->tradeCount, s->unvaluedCount)) {
        t[18] = WithUnvalued(Money(OtcAndSwap(s->sums), 2), s->unvaluedCount);
        t[20] = WithUnvalued(Money(s->sums[RiskSumTotal], 2), s->unvaluedCount);
        // A difference of totals over two different sets of trades means nothing.
        if (primaryKnown && SameTradesValued(p, *s))
            t[21] = Money(p.sums[RiskSumTotal] - s->sums[RiskSumTotal], 2);
    }
    return t;
}

QStringList UnderlierRowTexts(const UnderlierRiskNode& u, const Tick* tick)
{
    QStringList t = Dashes(static_cast<int>(UnderlierColumns().size()));
    // This cell is left blank rather than showing the "-" that an unwritten cell holds.
    t[1] = QString();
    t[2] = QString::number(u.account);
    t[3] = QString::fromLatin1(GetSecuCode(u.underlying));
    t[4] = Gbk(GetSecuNameOrInvalid(u.underlying));
    // A tick with status 255 is treated like no tick: price, change and range stay "-".
    if (tick && tick->Status != 255) {
        t[5] = FormatNumberOrDash(tick->Last, 2);
        // Change and range are both fractions of PreClose. With PreClose 10, Last 11, High 11.2
        // and Low 10.4 they are 0.1 and 0.08.
        t[6] = FormatPercent((tick->Last - tick->PreClose) / tick->PreClose, 2);
        t[7] = FormatPercent((tick->High - tick->Low) / tick->PreClose, 2);
    }
    t[8] = Money(u.sums[RiskSumStock], 0);
    t[9] = Money(u.sums[1], 0);
    t[10] = Money(u.sums[RiskSumFutures], 0);
    t[11] = Money(u.sums[RiskSumOptions], 0);
    t[12] = QString::number(u.tradeCount);
    t[13] = Money(u.sums[RiskSumNotional], 0);
    t[15] = Money(u.sums[5], 0);
    // The sums that do not depend on the OTC valuation are written above this return, so they show
    // even when no trade is valued. The OTC cell then keeps its "-" followed by the count.
    if (NoneValued(u.tradeCount, u.unvaluedCount)) {
        t[14] = WithUnvalued(t[14], u.unvaluedCount);
        return t;  // its value, total and Greeks stay "-"
    }
    t[14] = WithUnvalued(Money(u.sums[RiskSumOtc], 0), u.unvaluedCount);
    // The evaluator leaves an underlying's total unset: its parts' sum, as an
    // account's total is.
    const double total = u.sums[RiskSumStock] + u.sums[RiskSumCashLike] + u.sums[RiskSumFutures]
                         + u.sums[RiskSumOptions] + u.sums[RiskSumOtc];
    // With stock 100, futures -20, options 5, OTC 15 and no cash-like value the total is 100. The
    // cash-like value counts here although this table has no column for it.
    t[16] = WithUnvalued(Money(total, 0), u.unvaluedCount);
    t[17] = DeskRisk::ContractQuantityText(u.risk[RiskDeltaQuantity]);
    t[18] = Money(u.risk[RiskDeltaCash], 0);
    t[19] = DeskRisk::ContractQuantityText(u.risk[RiskGammaQuantity]);
    t[20] = Money(u.risk[RiskGammaCash], 0);
    t[21] = Money(u.risk[RiskVega], 0);
    t[22] = Money(u.risk[RiskTheta], 0);
    return t;
}

QStringList TradeRowTexts(const TradeEval_OTC& trade)
{
    QStringList t = Dashes(static_cast<int>(TradeColumns().size()));
    t[1] = QString::fromStdString(trade.tradeNo);
    const double type = get_param(trade.values, ParamId::Structure);
    // Converting a NaN or an infinity to int is undefined in C++, so the value must be finite
    // before the cast. Without a dictionary or a matching type the cell keeps "-", and a knock-out
    // remark is appended to that.
    if (std::isfinite(type))
        if (const StructureDictionary* dictionary = GetStructureDictionary())
            if (const StructureType* structure = dictionary->FindType(static_cast<int>(type)))
                t[2] = Gbk(structure->Name);
    // A knocked-out trade says so beside its structure until its termination is booked.
    if (trade.KnockedOut())
        t[2] += QStringLiteral("（%1）").arg(ObservedState::StateText(true, trade.knockedIn, trade.notional));
    t[3] = QString::fromLatin1(GetSecuCode(trade.underlying));
    t[4] = Gbk(GetSecuNameOrInvalid(trade.underlying));
    t[5] = QString::number(trade.startDate);
    t[6] = QString::number(trade.endDate);
    t[7] = DeskRisk::DaysValuedText(trade);
    t[8] = Money(trade.notional, 0);
    // Only 1 shows as a purchase; any other direction shows as a sale.
    t[9] = trade.direction == 1 ? QStringLiteral("买") : QStringLiteral("卖");
    t[10] = FormatNumberOrDash(trade.initialPrice, 2);
    t[11] = QString::fromStdString(trade.source);
    // A stored 0 is a rate like any other; only a missing one reads "-".
    t[12] = DeskRisk::StoredInputText(get_param(trade.values, ParamId::Volatility));
    t[13] = DeskRisk::StoredInputText(get_param(trade.values, ParamId::Rate));
    t[14] = DeskRisk::StoredInputText(get_param(trade.values, ParamId::Dividend));
    // An input the trade cannot be valued with says why, in its own cell: the
    // row names the underlying and the source, the evaluation is of today.
    for (const MarketInputProblem& problem : CheckMarketInputs(trade.values)) {
        // Runs after the stored inputs were written, because the fault text replaces the number.
        // Whatever is neither volatility nor rate lands in the dividend cell 14, so a further kind
        // of input would need a branch of its own.
        const int cell = problem.input == MarketInput::Volatility ? 12 : problem.input == MarketInput::Rate ? 13 : 14;
        t[cell] = MarketInputFaultText(problem.fault);
    }
    const PositionRisk& r = trade.risk;
    // NaN marks a trade without a valuation. The terms and inputs are already written, so the row
    // still shows any input fault.
    if (std::isnan(r.value))
        return t;  // not valued: its value and Greeks stay "-"
    t[15] = Money(r.value, 0);
    t[16] = DeskRisk::ContractQuantityText(r.deltaQuantity);
    // Delta and gamma per unit need the four decimals: 0.4567 would read as 0 with the precision
    // of the cash cells.
    t[17] = Money(r.delta, 4);
    t[18] = Money(r.deltaCash, 0);
    t[19] = DeskRisk::ContractQuantityText(r.gammaQuantity);
    t[20] = Money(r.gamma, 4);
    t[21] = Money(r.gammaCash, 0);
    t[22] = Money(r.vega, 0);
    t[23] = Money(r.theta, 0);
    t[24] = Money(r.rho, 0);
    return t;
}

std::vector<AccountPair> PairAccounts(const std::vector<AccountRiskNode*>& primary,
                                      const std::vector<AccountRiskNode*>& secondary)
{
    // A lookup by number spares a search of the secondary for each account. emplace keeps the
    // first node if a number occurs twice.
    std::unordered_map<int, AccountRiskNode*> byNumber;
    for (AccountRiskNode* node : secondary)
        if (node)
            byNumber.emplace(node->account, node);
    std::vector<AccountPair> pairs;
    pairs.reserve(primary.size());
    // Primary accounts {7, 3} and secondary accounts {3, 9} give (7, null) and (3, 3): the primary
    // alone decides which rows exist, and account 9 is dropped.
    for (AccountRiskNode* node : primary) {
        if (!node)
            continue;
        const auto it = byNumber.find(node->account);
        pairs.push_back({node, it == byNumber.end() ? nullptr : it->second});
    }
    return pairs;
}

} // namespace Valuation
