#pragma once

#include <cstdint>
#include <vector>

using INSTRUMENT = int64_t;

// The newest row of one (origin, target) pair of table `correlation`.
struct CorrelationRecord
{
    int32_t Date = 0;           // yyyymmdd
    INSTRUMENT Origin = 0;      // the underlying
    INSTRUMENT Target = 0;      // the paired instrument
    double Correlation = 0.0;
    double Beta = 0.0;
    uint8_t IsDefault = 0;      // 1 when the target is the origin's default partner
};

// Appends the newest row of every pair, newest date first, for the pairs
// whose origin and target codes are both securities; rows of other codes are
// skipped. A failing query appends nothing (and is logged).
void LoadCorrelationRecords(std::vector<CorrelationRecord>& out);
