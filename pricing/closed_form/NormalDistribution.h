#pragma once

// Standard normal distribution and density of the closed forms (GSL).
double norm_cdf(double x);
double norm_pdf(double x);

// The American pricer's own distribution function: Hart's (1968) double
// precision rational approximation in the form published by West (2005).
double norm_cdf_hart(double x);
