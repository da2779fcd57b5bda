#pragma once

#include "app/records/CurvePoints.h"
#include "marketdata_ui/curves/CurveCsv.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <vector>

// A desk's own folder of pricing parameters ("波动率.csv", "分红率.csv",
// "利率.csv"), grouped by underlying (or rate class), and its upload under
// one source name. No widgets here.

template <class Record>
struct UploadDataSet
{
    QString code;
    std::set<QString> durations;
    std::set<QString> strikes;  // volatility file only
    std::set<QString> dates;
    std::vector<Record> records;  // in file order

    int count() const { return static_cast<int>(records.size()); }
};

using VolUploadSets = std::map<QByteArray, UploadDataSet<VolSurfaceCsvRecord>>;
using CurveUploadSets = std::map<QByteArray, UploadDataSet<CurveCsvRecord>>;

struct UploadCounts
{
    int written = 0;
    int failed = 0;
    int unknown = 0; // written, and the commit's reply was lost
};

struct UploadResult
{
    UploadCounts vol;
    UploadCounts dividend;
    UploadCounts rate;
};

class UploadData
{
public:
    // Each replaces its kind's sets with the valid records of the file; the
    // reader's result (-1 when the file could not be read).
    int LoadVol(const QString& folder);
    int LoadDividend(const QString& folder);
    int LoadRate(const QString& folder);

    // Rows for the point views: dividend/rate (code, "", date, tenor, rate);
    // volatility (code, date, "", "", tenor, strike, vol). Empty for an
    // unknown code.
    std::vector<QStringList> CurveRows(const CurveUploadSets& sets, const QString& code) const;
    std::vector<QStringList> VolRows(const QString& code) const;

    // Writes every loaded point under `source` (and `date` when not empty),
    // each kind in one transaction; a surface point that `acceptVol` refuses
    // is counted as failed. Points of one key in several records: the last wins.
    UploadResult Upload(const QString& source, const QString& date,
                        const std::function<bool(const VolSurfacePoint&)>& acceptVol) const;

    VolUploadSets vol;
    CurveUploadSets dividend;
    CurveUploadSets rate;
};

// "上传结果" text: written and failed points per table.
QString DescribeUpload(const UploadResult& result);
