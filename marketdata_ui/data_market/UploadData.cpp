/*
 * Loads three CSV files into maps of points grouped by code, serves rows of one code for display,
 * and writes the points to the database. Each load fills one map through Group, and the row views
 * and Upload read those maps, so a load has to come before either. Upload sends each kind through
 * InTransaction, which turns the outcome of the commit into written, failed and unknown counts.
 * The three kinds commit separately, so one can be stored while another fails.
 */
#include "marketdata_ui/data_market/UploadData.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"

#include <cstring>

namespace {

// The length stops at the first null or at the field's size, so a field filled to its last byte
// without a terminator is not read past its end.
QByteArray Bytes(const char* field, size_t size)
{
    return QByteArray(field, static_cast<int>(strnlen(field, size)));
}

// The member has to be a char array: with a pointer, sizeof would give the pointer's size and cut
// the text.
#define FIELD(r, name) QString::fromLatin1(Bytes((r).name, sizeof((r).name)))

// The map is keyed by the raw bytes of the code, and the decoded text is kept in the set. Old sets
// are cleared first, so even an empty record list leaves none of the previous file's points
// behind.
template <class Record, class AddExtra>
void Group(const std::vector<Record>& records, std::map<QByteArray, UploadDataSet<Record>>& sets, bool localCode,
           AddExtra addExtra)
{
    sets.clear();
    for (const Record& r : records) {
        const QByteArray key = Bytes(r.Code, sizeof r.Code);
        UploadDataSet<Record>& set = sets[key];
        // An empty record list means that operator[] has just made the set, so the code is decoded
        // once per group.
        if (set.records.empty())
            set.code = localCode ? FromLocal8(key) : QString::fromLatin1(key);
        set.durations.insert(FIELD(r, Duration));
        set.dates.insert(FIELD(r, Date));
        addExtra(set, r);
        set.records.push_back(r);
    }
}

// Callers hold the decoded code while the map is keyed by raw bytes, so this scans the sets
// instead of using the map's own lookup. The pointer is valid until the sets are next loaded.
template <class Sets>
const typename Sets::mapped_type* Find(const Sets& sets, const QString& code)
{
    for (const auto& entry : sets)
        if (entry.second.code == code)
            return &entry.second;
    return nullptr;
}

// Runs the writes of one kind in one transaction; a failed commit fails them
// all, and a commit whose reply was lost leaves them all of unknown outcome.
// `points` is how many the kind holds: every one counts failed when nothing
// can be written.
template <class Write>
UploadCounts InTransaction(int points, Write write)
{
    UploadCounts counts;
    DatabaseManager* db = GetDatabase();
    if (!db) {
        LOG_ERROR("NO database loaded: %d uploaded points are not written.", points);
        counts.failed = points;
        return counts;
    }
    const QString what = QStringLiteral("of the uploaded points");
    // Nothing is written outside a transaction, so that a failed commit takes back every write of the kind.
    if (!db->Transaction()) {
        BeginFailed(*db, what);
        counts.failed = points;
        return counts;
    }
    // The callback only counts; a failed point does not stop the others, and the commit is still
    // tried afterwards.
    write(counts);
    const CommitResult result = CommitOrRollBack(*db, what);
    if (result.Unknown()) {
        // With 8 written and 2 failed, a lost reply gives unknown 8, written 0, failed 2. The 2
        // stay failed because their own writes had already been refused.
        counts.unknown = counts.written;
        counts.written = 0;
    } else if (!result.Stored()) {
        // Here the same 8 and 2 become failed 10, written 0, as the successful writes did not
        // outlast the transaction.
        counts.failed += counts.written;
        counts.written = 0;
    }
    return counts;
}

template <class Sets>
int PointCount(const Sets& sets)
{
    size_t count = 0;
    for (const auto& entry : sets)
        count += entry.second.records.size();
    return static_cast<int>(count);
}

// Point picks the target table's type and upsert its writer, so dividends and rates share one
// loop. Groups go in key order and the records of a group in file order, which is why a later
// duplicate overwrites an earlier one.
template <class Point>
UploadCounts UploadCurves(const CurveUploadSets& sets, const QString& source, const QString& date,
                          bool (*upsert)(const Point&))
{
    return InTransaction(PointCount(sets), [&](UploadCounts& counts) {
        for (const auto& entry : sets)
            for (const CurveCsvRecord& r : entry.second.records) {
                Point point;
                CurveCsvRecordToPoint(r, point);
                point.Source = source;
                // An empty date keeps the date that came from the record; a given one replaces it
                // on every point, so records that differ only in date then share one key.
                if (!date.isEmpty())
                    point.Date = date;
                ++(upsert(point) ? counts.written : counts.failed);
            }
    });
}

} // namespace

int UploadData::LoadVol(const QString& folder)
{
    std::vector<VolSurfaceCsvRecord> records;
    const int result = ReadVolatilityCsv(folder + QStringLiteral("/波动率.csv"), records);
    // Runs whatever the read result is, so the caller has to look at the returned value to tell a
    // failed read from a file without valid points.
    Group(records, vol, false, [](UploadDataSet<VolSurfaceCsvRecord>& set, const VolSurfaceCsvRecord& r) {
        set.strikes.insert(FIELD(r, Strike));
    });
    return result;
}

int UploadData::LoadDividend(const QString& folder)
{
    std::vector<CurveCsvRecord> records;
    const int result = ReadDividendCsv(folder + QStringLiteral("/分红率.csv"), records);
    Group(records, dividend, false, [](UploadDataSet<CurveCsvRecord>&, const CurveCsvRecord&) {});
    return result;
}

int UploadData::LoadRate(const QString& folder)
{
    std::vector<CurveCsvRecord> records;
    const int result = ReadInterestCsv(folder + QStringLiteral("/利率.csv"), records);
    // Passing true decodes the code with FromLocal8 instead of Latin-1, so class names outside
    // Latin-1 can be read.
    Group(records, rate, true, [](UploadDataSet<CurveCsvRecord>&, const CurveCsvRecord&) {});
    return result;
}

std::vector<QStringList> UploadData::CurveRows(const CurveUploadSets& sets, const QString& code) const
{
    std::vector<QStringList> rows;
    if (const auto* set = Find(sets, code))
        for (const CurveCsvRecord& r : set->records)
            rows.push_back({set->code, QString(), FIELD(r, Date), FIELD(r, Duration), FIELD(r, Rate)});
    return rows;
}

std::vector<QStringList> UploadData::VolRows(const QString& code) const
{
    std::vector<QStringList> rows;
    if (const auto* set = Find(vol, code))
        for (const VolSurfaceCsvRecord& r : set->records)
            rows.push_back({set->code, FIELD(r, Date), QString(), QString(), FIELD(r, Duration), FIELD(r, Strike),
                            FIELD(r, Vol)});
    return rows;
}

UploadResult UploadData::Upload(const QString& source, const QString& date,
                                const std::function<bool(const VolSurfacePoint&)>& acceptVol) const
{
    UploadResult result;
    result.vol = InTransaction(PointCount(vol), [&](UploadCounts& counts) {
        for (const auto& entry : vol)
            for (const VolSurfaceCsvRecord& r : entry.second.records) {
                VolSurfacePoint point;
                VolCsvRecordToPoint(r, point);
                point.Source = source;
                if (!date.isEmpty())
                    point.Date = date;
                // An empty acceptVol accepts every point. The short circuit keeps a refused point
                // from being saved, and it is counted as failed with the points whose save fails.
                const bool ok = (!acceptVol || acceptVol(point)) && point.Save();
                ++(ok ? counts.written : counts.failed);
            }
    });
    result.dividend = UploadCurves<DividendRatePoint>(dividend, source, date, &UpsertDividendRatePoint);
    result.rate = UploadCurves<RiskFreeRatePoint>(rate, source, date, &UpsertRiskFreeRatePoint);
    return result;
}

QString DescribeUpload(const UploadResult& r)
{
    QString text = QStringLiteral("波动率曲面：写入%1，失败%2\n分红率：写入%3，失败%4\n无风险利率：写入%5，失败%6")
                       .arg(r.vol.written)
                       .arg(r.vol.failed)
                       .arg(r.dividend.written)
                       .arg(r.dividend.failed)
                       .arg(r.rate.written)
                       .arg(r.rate.failed);
    const int unknown = r.vol.unknown + r.dividend.unknown + r.rate.unknown;
    // The unknown points of all kinds are summed into one extra line, which appears only when
    // there are some; they are in neither the written nor the failed figures above it.
    if (unknown > 0)
        text += QStringLiteral("\n结果未知%1：").arg(unknown) + OutcomeUnknownText();
    return text;
}
