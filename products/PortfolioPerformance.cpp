/*
 * Turns portfolio nodes and fund records into the cell texts and bar chart data of the performance
 * dialog. Nodes and funds share one column layout, fixed by kColumns, so both text functions must
 * emit their cells in that order. The chart functions read the same settlement array as the
 * portfolio row, from index 10 on.
 */
#include "products/PortfolioPerformance.h"

#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "stores/PortfolioManager.h"
#include "stores/TradeNames.h"

namespace PortfolioPerformance {

namespace {

// One entry per column, in display order. Too many entries fail to compile, but too few would
// leave a null title and a width of 0, so kColumnCount has to change with the table.
const struct
{
    const char* title;
    int width;
} kColumns[kColumnCount] = {{"组合名称", 150}, {"组合账户", 80}, {"父账户", 80}, {"等级", 80},  {"总资产", 100},
                            {"资产份额", 80}, {"NAV", 80},      {"Delta", 80},  {"Gamma", 80}, {"Vega", 80},
                            {"Theta", 80},    {"Rho", 80},      {"DeltaPL", 80}, {"GammaPL", 80}, {"VegaPL", 80},
                            {"ThetaPL", 80},  {"RhoPL", 80},    {"剩余PL", 80}, {" ", 80}};

// Settlement values: 0 total assets, 1-4 further amounts, 5-9 the Greeks,
// 10-15 the attribution.
const int kFirstGreek = 5;

} // namespace

QStringList ColumnTitles()
{
    QStringList titles;
    for (const auto& c : kColumns)
        titles << QString::fromUtf8(c.title);
    return titles;
}

int ColumnWidth(int column)
{
    // An index outside the table gets the default width of 80 instead of reading past the array.
    return column >= 0 && column < kColumnCount ? kColumns[column].width : 80;
}

QStringList PortfolioTexts(const PortfolioNode& node)
{
    const double* v = node.Settlement.Values;
    QStringList t;
    // A parent id of 0 marks a top node and shows as 公司. The two empty texts hold the places of
    // 资产份额 and NAV, so that value 5 lands in column 7, Delta.
    t << node.Name << QString::number(node.Id)
      << (node.ParentId == 0 ? QStringLiteral("公司") : QString::number(node.ParentId)) << QString::number(node.Kind)
      << FormatThousands(v[0], 2) << QString() << QString();
    for (int i = kFirstGreek; i < PortfolioSettlement::kValueCount; ++i)
        t << FormatThousands(v[i], 2);
    return t;
}

QStringList FundTexts(const Fund& fund)
{
    QStringList t;
    // The two blanks skip 父账户 and 等级, putting the balance in column 4 under 总资产.
    t << FromLocal8(AccountTypeName(fund.AccountType)) << QString::number(fund.Account) << QString() << QString()
      << FormatThousands(fund.Balance, 2);
    return t;
}

ChartData PlChart(const std::vector<PortfolioNode*>& nodes)
{
    ChartData chart;
    for (const PortfolioNode* node : nodes) {
        const double* v = node->Settlement.Values;
        // The end pointer is exclusive: indexes 10 to 15 are copied, six figures. Group and label
        // are pushed together, so the same index in both lists means the same node. The node
        // pointers must not be null.
        chart.groups.emplace_back(v + 10, v + 16);
        chart.labels.push_back(std::to_string(node->Id));
    }
    return chart;
}

std::vector<std::string> PlTitles()
{
    // Must keep the order of values 10 to 15, since the bars carry no names of their own.
    return {"DeltaPL", "GammaPL", "VegaPL", "ThetaPL", "RhoPL", "ResidualPL"};
}

} // namespace PortfolioPerformance
