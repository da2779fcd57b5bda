/*
 * Loads dividend, interest and volatility CSV files into fixed records and converts such records
 * into rate and volatility points. Each reader first has the file parsed against its header and
 * compares the record size with the struct, then keeps the records whose text fields pass the
 * checks for that kind of file. The result is the number of load issues and dropped records
 * together, or -1 when the call added nothing. Accepted records are appended to the caller's
 * vector, and converting them is a separate step.
 */
#include "marketdata_ui/curves/CurveCsv.h"

#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/TenorSchedule.h"
#include "foundation/TypedCsv.h"
#include "stores/CheckedCsv.h"
#include "stores/SecurityTexts.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace {

// strnlen stops at the array's size, so a field filled to its last byte needs no terminator.
// Latin-1 maps each byte to one character, which is enough for codes, numbers, tenors and dates.
QString Field(const char* text, size_t size)
{
    return QString::fromLatin1(text, static_cast<int>(strnlen(text, size)));
}

// For fields that may hold Chinese text, where several bytes form one character.
QString LocalField(const char* text, size_t size)
{
    return FromLocal8(QByteArray(text, static_cast<int>(strnlen(text, size))));
}

// The member must be a char array: for a pointer, sizeof would give the pointer's size and cut the
// text.
#define FIELD(record, name) Field((record).name, sizeof((record).name))

// Reads the records of a file with its header; -1 when nothing could be read.
// A file without one valid record counts as unreadable too.
template <class Record>
int ReadRecords(const QString& path, const char* header, const char* what, std::vector<Record>& records)
{
    const QByteArray file = QFile::encodeName(path);
    TypedCsvReader reader;
    const CheckedCsvLoad load = LoadTypedCsvChecked(reader, file.constData(), header, true, what);
    // Zero rows are an error even if the file loaded, so callers need not tell an empty file from
    // a missing one.
    if (!load.loaded || load.rowsRead == 0)
        return -1;
    // The copy below relies on the header and the struct describing the same layout. Only the
    // total size is compared, so the order and types of the members have to be kept in step with
    // the header by hand.
    if (reader.recordSize != static_cast<int>(sizeof(Record)))
        return -1;
    for (char* row : reader.rows) {
        Record record;
        // Copied out because the reader frees its rows when this function returns.
        std::memcpy(&record, row, sizeof record);
        records.push_back(record);
    }
    return static_cast<int>(load.issues.size());
}

// Keeps the records that pass `check`, logging the others; the number dropped.
template <class Record, class Check>
int KeepChecked(const std::vector<Record>& records, std::vector<Record>& out, Check check)
{
    int dropped = 0;
    for (const Record& r : records) {
        if (check(r))
            out.push_back(r);
        else
            ++dropped;
    }
    return dropped;
}

template <class Check>
int ReadCurveCsv(const QString& path, std::vector<CurveCsvRecord>& out, const char* what, const char* failure,
                 Check check)
{
    std::vector<CurveCsvRecord> records;
    const int malformed = ReadRecords(path, kCurveCsvHeader, what, records);
    // out may already hold records of another file, so success is judged by what this call adds.
    const size_t before = out.size();
    // Adds both stages: 2 load issues and 3 failed checks give 5. A failed load stays -1.
    const int dropped = malformed < 0 ? -1 : malformed + KeepChecked(records, out, check);
    if (dropped < 0 || out.size() == before) {
        // failure serves as the format string, so it must hold exactly one %s, for the path.
        LOG_ERROR(failure, path.toUtf8().constData());
        return -1;
    }
    return dropped;
}

} // namespace

int ReadDividendCsv(const QString& path, std::vector<CurveCsvRecord>& out)
{
    // The checks stop at the first bad field, so a dropped record gives one log line. A rate of
    // "-0.5" fails for its sign, a duration of "3m" for its lower-case unit.
    return ReadCurveCsv(path, out, "Dividend_CSV", "NOT read dividend rightly from :%s!", [](const CurveCsvRecord& r) {
        if (!IsValidSecurityCode(FIELD(r, Code))) {
            LOG_ERROR("Invalid SecuCode: %s in Dividend_CSV", FIELD(r, Code).toUtf8().constData());
            return false;
        }
        if (!IsNonNegativeNumber(FIELD(r, Rate))) {
            LOG_ERROR("Invalid Dividend Rate: %s in Dividend_CSV", FIELD(r, Rate).toUtf8().constData());
            return false;
        }
        if (!IsTenorText(FIELD(r, Duration))) {
            LOG_ERROR("Invalid Duration: %s in Dividend_CSV", FIELD(r, Duration).toUtf8().constData());
            return false;
        }
        if (!IsValidDateText(FIELD(r, Date))) {
            LOG_ERROR("Invalid Date: %s in Dividend_CSV", FIELD(r, Date).toUtf8().constData());
            return false;
        }
        return true;
    });
}

int ReadInterestCsv(const QString& path, std::vector<CurveCsvRecord>& out)
{
    // Code is not checked here, unlike in the dividend file; its conversion decodes it as local
    // text.
    return ReadCurveCsv(path, out, "Interest_CSV", "NOT read risk free rate rightly from :%s!",
                        [](const CurveCsvRecord& r) {
                            if (!IsNonNegativeNumber(FIELD(r, Rate))) {
                                LOG_ERROR("Invalid Interest Rate: %s in Interest_CSV",
                                          FIELD(r, Rate).toUtf8().constData());
                                return false;
                            }
                            if (!IsTenorText(FIELD(r, Duration))) {
                                LOG_ERROR("Invalid Duration: %s in Interest_CSV",
                                          FIELD(r, Duration).toUtf8().constData());
                                return false;
                            }
                            if (!IsValidDateText(FIELD(r, Date))) {
                                LOG_ERROR("Invalid Date: %s in Interest_CSV", FIELD(r, Date).toUtf8().constData());
                                return false;
                            }
                            return true;
                        });
}

int ReadVolatilityCsv(const QString& path, std::vector<VolSurfaceCsvRecord>& out)
{
    // ReadCurveCsv handles only CurveCsvRecord, so its steps are repeated here for the volatility
    // record; a change to the counting or to the -1 rule belongs in both places.
    std::vector<VolSurfaceCsvRecord> records;
    const int malformed = ReadRecords(path, kVolCsvHeader, "Volatility_CSV", records);
    const size_t before = out.size();
    const int dropped = malformed < 0 ? -1 : malformed + KeepChecked(records, out, [](const VolSurfaceCsvRecord& r) {
               if (!IsValidSecurityCode(FIELD(r, Code))) {
                   LOG_ERROR("Invalid SecuCode:%s in Volatility_CSV", FIELD(r, Code).toUtf8().constData());
                   return false;
               }
               if (!IsNonNegativeNumber(FIELD(r, Vol))) {
                   LOG_ERROR("Invalid Volatility: %s in Volatility_CSV", FIELD(r, Vol).toUtf8().constData());
                   return false;
               }
               // Zero passes, for the strike as for the volatility; a sign or an empty text should
               // be expected to drop the record.
               if (!IsNonNegativeNumber(FIELD(r, Strike))) {
                   LOG_ERROR("Invalid Strike: %s in Volatility_CSV", FIELD(r, Strike).toUtf8().constData());
                   return false;
               }
               if (!IsTenorText(FIELD(r, Duration))) {
                   LOG_ERROR("Invalid Duration: %s in Volatility_CSV", FIELD(r, Duration).toUtf8().constData());
                   return false;
               }
               if (!IsValidDateText(FIELD(r, Date))) {
                   LOG_ERROR("Invalid Date: %s in Volatility_CSV", FIELD(r, Date).toUtf8().constData());
                   return false;
               }
               return true;
           });
    if (dropped < 0 || out.size() == before) {
        LOG_ERROR("NOT read volatility rightly from :%s!", path.toUtf8().constData());
        return -1;
    }
    return dropped;
}

void CurveCsvRecordToPoint(const CurveCsvRecord& r, DividendRatePoint& point)
{
    // The texts go by position, not by name. Duration stands at index 3, the place
    // CompareCurvePointTenor reads.
    point.FromTexts({FIELD(r, Code), LocalField(r.Source, sizeof r.Source), FIELD(r, Date), FIELD(r, Duration),
                     FIELD(r, Rate)});
}

void CurveCsvRecordToPoint(const CurveCsvRecord& r, RiskFreeRatePoint& point)
{
    // Same positions as for a dividend point, but Code is decoded as local text.
    point.FromTexts({LocalField(r.Code, sizeof r.Code), LocalField(r.Source, sizeof r.Source), FIELD(r, Date),
                     FIELD(r, Duration), FIELD(r, Rate)});
}

void VolCsvRecordToPoint(const VolSurfaceCsvRecord& r, VolSurfacePoint& point)
{
    // The fourth text is a constant, the same for each imported point, so Duration moves to index
    // 4 here.
    point.FromTexts({FIELD(r, Code), FIELD(r, Date), LocalField(r.Source, sizeof r.Source), QStringLiteral("中性"),
                     FIELD(r, Duration), FIELD(r, Strike), FIELD(r, Vol)});
}

bool CompareCurvePointTenor(const QStringList& a, const QStringList& b)
{
    // Compares trading days, not texts: "2W" is 10 and comes before "1M" with 22, though it sorts
    // after it as text. A row too short for index 3 yields an empty text and counts as 0 days. The
    // strict "<" keeps equal tenors such as "5D" and "1W" equivalent, as sorting requires.
    return TenorToDays(a.value(3)) < TenorToDays(b.value(3));
}
