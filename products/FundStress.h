#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

// The liquidity stress of the products' funds for a market move. No widgets.

// One product under one scenario; amounts in currency units.
struct StressLine
{
    int32_t account = 0;
    QString name;
    double A = 0;   // available futures margin
    double M = 0;   // futures margin occupied
    double C = 0;   // available stock cash
    double S = 0;   // securities market value
    double R1 = 0;  // one-day repos
    double Rn = 0;  // longer repos
    double MF = 0;  // money-market funds
    double N = 0;   // notional
    double Delta = 0;
    double Gamma = 0;
    double F = 0;   // futures market value
    double H = 0;   // hedge market value
    double FP = 0;  // futures P&L under the stress
    double HM = 0;  // futures margin change of the hedge
    double AV = 0;  // futures available after the hedge
    double RD = 0;  // futures risk degree under the stress
    double SH = 0;  // securities-side hedge funds

    // The stress figures from ratio L and margin rate m.
    void Compute(double L, double m);
    // RD as "87.65%"; "-" when its denominator is 0.
    QString RiskDegreeText() const;
};

struct StressScenario
{
    double ratio = 0;
    // Keyed by book account; a second line of the same account is not added.
    std::map<int32_t, StressLine> lines;
    std::vector<int32_t> order;  // accounts in report order
    bool whole = true;           // false: a read failed, no line is held

    bool Add(const StressLine& line);
};

namespace FundStress {

// The account-0 margin rate of the IC contract of the nearest month not
// before the date's month that the security store knows; 1.0 when none.
double IcMarginRate(const QDate& date);

// Reads the date's product funds report, stock positions and futures funds
// into a scenario of ratio L; the products of the user's books only
// (IsOwnAccount). A read that fails makes a scenario that is not whole and
// holds no line.
StressScenario BuildScenario(const QDate& date, double L, double marginRate);

constexpr int kColumnCount = 22;
QStringList ColumnTitles();
// Texts of columns 1 to 20 of a product's item (index 0 stays empty).
QStringList LineTexts(const StressLine& line);

} // namespace FundStress
