#pragma once

#include <vector>

// Performance figures of products and portfolios. An input that cannot give a
// meaningful result yields a quiet NaN, which the windows show as "-".

// True when |x| is at least ten machine epsilons, and for NaN.
bool IsNonZero(const double& x);

double SimpleReturn(double start, double end);
// Appends the return of every consecutive pair to out (out is not cleared).
bool SimpleReturnSeries(std::vector<double>& out, const std::vector<double>& values);
double AnnualizedReturn(int days, double start, double end, int daysPerYear);
// Annualised population standard deviation.
double StdDevOf(const std::vector<double>& values, int periodsPerYear);
double SharpeRatio(double annualReturn, double volatility, double riskFree);
// Least-squares slope of y on the benchmark x.
double BetaOf(const std::vector<double>& x, const std::vector<double>& y);
double AlphaOf(double a, double b, double c);
double JensenAlpha(double a, double b, double c, double d);
// Largest (v[i] - lowest later value) / v[i]; negative for a rising series.
double MaxDrawdown(const std::vector<double>& values);
// Straight line through (x1, y1) and (x2, y2), extended beyond the ends.
double LinearInterpolate(double x, double x1, double y1, double x2, double y2);
// Half up for positive x; used to see whether a price has too many decimals.
double RoundToDecimals(double x, unsigned n);
