#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct Fund;
struct PortfolioNode;

// Texts and chart data of the portfolio performance dialog. No widgets here.
namespace PortfolioPerformance {

constexpr int kColumnCount = 19;
QStringList ColumnTitles();
int ColumnWidth(int column);

// Columns 0 to 17 of a portfolio item (column 0 the node's name).
QStringList PortfolioTexts(const PortfolioNode& node);
// A fund line under an account: kind name, account number, third amount.
QStringList FundTexts(const Fund& fund);

// One bar group per node: its six profit-and-loss figures, labelled by id.
struct ChartData
{
    std::vector<std::vector<double>> groups;
    std::vector<std::string> labels;
};
ChartData PlChart(const std::vector<PortfolioNode*>& nodes);
std::vector<std::string> PlTitles();

} // namespace PortfolioPerformance
