#pragma once

#include "app/records/CurvePoints.h"

#include <QString>

#include <vector>

// The typed-CSV files of dividend, risk-free and volatility points, read into
// fixed records laid out as the file header says (texts NUL-terminated; the
// Source field in GBK).

inline constexpr const char* kCurveCsvHeader = "5Code,6Source,4Date,3Duration,3Rate";
inline constexpr const char* kVolCsvHeader = "5Code,6Source,4Date,3Duration,4Strike,3Vol";

struct CurveCsvRecord
{
    char Code[32];
    char Source[64];
    char Date[16];
    char Duration[8];
    char Rate[8];
};
static_assert(sizeof(CurveCsvRecord) == 128, "laid out as its typed-CSV header");

struct VolSurfaceCsvRecord
{
    char Code[32];
    char Source[64];
    char Date[16];
    char Duration[8];
    char Strike[16];
    char Vol[8];
};
static_assert(sizeof(VolSurfaceCsvRecord) == 144, "laid out as its typed-CSV header");

// Reads a file and appends the records that pass the checks (dividend: code,
// rate, tenor, date; risk-free: rate, tenor, date; volatility: code,
// volatility, strike, tenor, date), in file order; every other line is
// logged and dropped. Returns the number dropped, or -1 (logged) when the
// file cannot be read or holds no valid record. No message box here.
int ReadDividendCsv(const QString& path, std::vector<CurveCsvRecord>& out);
int ReadInterestCsv(const QString& path, std::vector<CurveCsvRecord>& out);
int ReadVolatilityCsv(const QString& path, std::vector<VolSurfaceCsvRecord>& out);

// Code, Source (from GBK), Date, Duration, Rate.
void CurveCsvRecordToPoint(const CurveCsvRecord& record, DividendRatePoint& point);
void CurveCsvRecordToPoint(const CurveCsvRecord& record, RiskFreeRatePoint& point);
// Code, Date, Source (from GBK), scenario "中性", Duration, Strike as level, Vol.
void VolCsvRecordToPoint(const VolSurfaceCsvRecord& record, VolSurfacePoint& point);

// Trading days of the tenor of a's fourth text is below b's.
bool CompareCurvePointTenor(const QStringList& a, const QStringList& b);
