/*
 * Turns a day's product funds report into stress figures for one assumed market move.
 * BuildScenario reads the report, the stock positions and the futures funds, joins them by book
 * account into one line per product, and runs the arithmetic on each line once its inputs are in
 * place. The margin rate comes from the caller, for which IcMarginRate can supply a value.
 * ColumnTitles and LineTexts then turn the result into display columns, and both must keep the
 * same column order.
 */
#include "products/FundStress.h"

#include "app/OtcReports.h"
#include "app/records/ReportRows.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "stores/FeeMarginStore.h"
#include "stores/FundPositionTables.h"
#include "stores/InstrumentIds.h"
#include "stores/AccountManager.h"
#include "stores/SecuInfoManager.h"

#include <cmath>

// Gamma, F, A and M must be filled first. With L 0.05, m 0.12, Gamma 200,000, F 400,000, A 100,000
// and M 50,000: H is -1,000,000, FP 20,000, HM (600,000 - 400,000) * 0.12 = 24,000, AV 96,000 and
// RD 74,000 / 170,000, about 43.53%.
void StressLine::Compute(double L, double m)
{
    H = -100.0 * L * Gamma;
    FP = F * L;
    // The hedge first offsets futures of the opposite sign, releasing their
    // margin; only the excess takes new margin.
    HM = (std::fabs(F + H) - std::fabs(F)) * m;
    // HM is negative when the hedge only shrinks the futures position, so subtracting it then
    // raises what is available.
    AV = FP + A - HM;
    const double base = M + A + FP;
    RD = base != 0 ? (M + HM) / base : 0;
    SH = -H;
}

// Tests the denominator again because RD is 0 both when there is no base and when no margin is in
// use; only the first shows as a dash.
QString StressLine::RiskDegreeText() const
{
    if (M + A + FP == 0)
        return QStringLiteral("-");
    return QString::asprintf("%.2f%%", RD * 100);
}

// The first line of an account stays and a later one is refused. order grows only together with
// lines, so each account in order has its entry in the map.
bool StressScenario::Add(const StressLine& line)
{
    if (!lines.emplace(line.account, line).second)
        return false;
    order.push_back(line.account);
    return true;
}

namespace FundStress {

namespace {

const int kMonthsAhead = 24;

} // namespace

// Probes contract codes month by month: for a date in March 2024 it tries IC2403 first and IC2602
// last. The fallback of 1.0 charges margin on the full value.
double IcMarginRate(const QDate& date)
{
    QDate month(date.year(), date.month(), 1);
    for (int i = 0; i < kMonthsAhead; ++i, month = month.addMonths(1)) {
        const QByteArray code = "IC" + month.toString(QStringLiteral("yyMM")).toLatin1();
        const INSTRUMENT id = GetInstrumentId(code.constData());
        if (id != 0)
            return GetMarginRate(id, 0);
    }
    return 1.0;
}

// L is a fraction, so a 5% move is 0.05. The three reads must all succeed before any line is made.
StressScenario BuildScenario(const QDate& date, double L, double marginRate)
{
    const QString D = date.toString(QStringLiteral("yyyyMMdd"));
    std::vector<ProductFundsRow> report;
    bool reportRead = false;
    QueryProductFundsReport(report, D, &reportRead);
    const QString where = BuildWhereClause({D}, {QStringLiteral("TradeDate")});
    PositionStockTable positions;
    FundAccountFutOptTable futures;
    // A read that failed is no product without positions or futures (no
    // risk): the scenario is failed and holds no line.
    if (!reportRead || !positions.Query(QStringLiteral("select * from position_stock ") + where + QLatin1Char(';')) ||
        !futures.Query(QStringLiteral("select * from fund_account_fut_opt ") + where + QLatin1Char(';'))) {
        StressScenario failed;
        failed.ratio = L;
        failed.whole = false;
        return failed;
    }

    StressScenario scenario;
    scenario.ratio = L;
    for (const ProductFundsRow& row : report) {
        // Another user's product and book are his to stress, not ours.
        if (!IsOwnAccount(row.BookAccount))
            continue;
        StressLine line;
        line.account = row.BookAccount;
        line.name = row.ProductName;
        line.A = row.MarginAvail;
        line.M = row.MarginOccupied;
        line.C = row.CashAvail;
        line.S = row.StockMarketValue;
        line.N = row.CurrentNotinalPrincipleAmt;
        line.Delta = row.DeltaCash;
        line.Gamma = row.GammaCash;
        scenario.Add(line);
    }
    // Positions of accounts outside the report, or skipped above as not the user's own, find no
    // line and are dropped.
    for (const PositionStockRow& p : positions) {
        const auto found = scenario.lines.find(p.Account.toInt());
        if (found == scenario.lines.end())
            continue;
        const INSTRUMENT id = GetInstrumentId(p.SecuCode.toLatin1().constData());
        StressLine& line = found->second;
        // Several holdings of an account add up. Securities that are neither repo nor cash-like
        // are not summed here; S already came from the report.
        if (IsRepo(id)) {
            (IsOvernightRepo(id) ? line.R1 : line.Rn) += p.MarketValue;
        } else if (IsCashLike(id)) {
            line.MF += p.MarketValue;
        }
    }
    // An account without a futures row keeps F at 0, so its hedge then takes margin on its full
    // value.
    for (const FundAccountFutOptRow& f : futures) {
        const auto found = scenario.lines.find(f.Account);
        if (found != scenario.lines.end())
            found->second.F = f.MarketValue_equity;
    }
    // Has to follow the futures loop, because Compute reads F.
    for (auto& entry : scenario.lines)
        entry.second.Compute(L, marginRate);
    return scenario;
}

QStringList ColumnTitles()
{
    return {QStringLiteral("情景"),
            QStringLiteral("产品"),
            QStringLiteral("簿记账户"),
            QStringLiteral("可用保证金"),
            QStringLiteral("现金"),
            QStringLiteral("未到期回购\n(1D)"),
            QStringLiteral("未到期回购\n(>1D)"),
            QStringLiteral("货币基金"),
            QStringLiteral("名义本金"),
            QStringLiteral("$Delta"),
            QStringLiteral("$Gamma"),
            QStringLiteral("期货市值"),
            QStringLiteral("证券市值"),
            QStringLiteral("资金占用"),
            QStringLiteral("对冲市值"),
            QStringLiteral("期货市值\n盈亏"),
            QStringLiteral("期货对冲\n资金占用"),
            QStringLiteral("期货对冲\n后可用"),
            QStringLiteral("期货风险度\n压测值"),
            QStringLiteral("证券对冲\n资金压测值"),
            QStringLiteral("证券现金\n压测值"),
            QStringLiteral(" ")};
}

// Entry i belongs to column i. Columns 14 to 19 hold Compute's results. Column 20 adds one-day
// repos, cash and money funds to SH and leaves the longer repos out: 300 + 200 + 100 - 450 gives
// 150.
QStringList LineTexts(const StressLine& l)
{
    auto n = [](double x) { return FormatThousands(x, 0); };
    return {QString(),  l.name, QString::number(l.account), n(l.A), n(l.C), n(l.R1), n(l.Rn),
            n(l.MF),    n(l.N),   n(l.Delta),  n(l.Gamma), n(l.F), n(l.S), n(l.M + l.S), n(l.H), n(l.FP),
            n(l.HM),    n(l.AV),  l.RiskDegreeText(), n(l.SH), n(l.R1 + l.C + l.MF + l.SH)};
}

} // namespace FundStress
