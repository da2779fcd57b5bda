#pragma once

#include <QString>

// A premium amount as a leg's 权利金 holds it: a percent of the notional in
// a 百分比 leg (what LegPremiumAmount reads back as the amount), else the
// amount to the cent; empty when there is no amount or a percent cannot be
// told (no positive notional).
QString PremiumParamText(double amount, double notional, bool percentLeg);
