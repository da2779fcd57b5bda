#pragma once

#include <QString>

#include <cstdint>

// Copies of market-curve points to another data source or another date. A
// copy never overwrites: a point whose key exists at the target keeps its
// values. Each returns 0 when its selection found at least one point (whether
// or not any was inserted) and -1 when it found none or failed.

// `where` is the caller's filter with its own leading "where". `failed`, when
// given, counts the points whose insert failed (points already at the target
// are no failure).
int CopyDividendRatesToSource(const QString& where, const QString& targetSource, int* failed = nullptr);
int CopyRiskFreeRatesToSource(const QString& where, const QString& targetSource, int* failed = nullptr);
int CopyVolSurfaceToSource(const QString& where, const QString& targetSource, int* failed = nullptr);

// Every point of the source date (yyyymmdd), of every source and underlying;
// `failed` as above.
int CopyDividendRatesToDate(int32_t sourceDate, int32_t targetDate, int* failed = nullptr);
int CopyRiskFreeRatesToDate(int32_t sourceDate, int32_t targetDate, int* failed = nullptr);
int CopyVolSurfaceToDate(int32_t sourceDate, int32_t targetDate, int* failed = nullptr);
