/*
 * Keeps daily quotes in memory and answers date ranges as arrays of pointers to them. The quotes
 * live in records; the series per instrument, the merged series per futures type and the answers
 * to single queries hold pointers into it. GetRange reads a security's quotes from the database at
 * each call, but a futures product comes from the series that LoadClassSeries must have built
 * before. DailyQuote_CSV stands apart from the store: it reads a file into the caller's vector and
 * counts the lines it drops.
 */
#include "stores/DailyQuoteStore.h"

#include "app/DailyQuotes.h"
#include "foundation/CLocaleFormat.h"
#include "foundation/Logger.h"
#include "foundation/TypedCsv.h"
#include "stores/InstrumentIds.h"
#include "stores/RecordConversions.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"

#include <QDate>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

namespace {

// Bounds wide enough for any yyyyMMdd day, so that InstrumentSeries gets the whole history through
// the ranged load.
constexpr int32_t kEarliestDay = 0;
constexpr int32_t kLatestDay = 99999999;

DailyQuote FromRow(const DailyQuoteRow& row)
{
    DailyQuote quote;
    ToDailyQuote(row, quote);
    return quote;
}

bool IsDate(int32_t yyyymmdd)
{
    // Splits the number into its parts: 20240230 becomes 2024, 2 and 30, which QDate refuses as a
    // date.
    return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100).isValid();
}

// A number field in full (blanks around it allowed); the reader itself would
// take "12abc" as 12, "x" or an empty field as 0, and "nan" or "inf" as such.
bool IsNumberField(const QByteArray& field, bool integer)
{
    const QByteArray text = field.trimmed();
    if (text.isEmpty())
        return false;
    char* end = nullptr;
    if (integer) {
        // Only the shape is tested here: "12.5" stops at the point and fails. The range of the
        // value is left to the reader.
        std::strtoll(text.constData(), &end, 10);
        return end && *end == '\0';
    }
    const double v = CStrToDouble(text.constData(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

// Every column present and every number column a finite number.
bool IsCompleteQuoteLine(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() < 14)
        return false;
    for (int i = 0; i < 14; ++i) {
        if (i == 1)
            continue;  // the code, checked against the securities
        // These positions are iTradeDay, lVolume, iDeal and iOpenInterest in the header of
        // DailyQuote_CSV; a change of its columns must be followed here.
        const bool integer = i == 0 || i == 10 || i == 12 || i == 13;
        if (!IsNumberField(fields[i], integer))
            return false;
    }
    return true;
}

} // namespace

// Gives (i, i) for a day that is present, else the indexes on either side of it; an empty series
// gives (-1, 0). It relies on the records being in ascending day order, which Append does not get
// checked here.
std::pair<int32_t, int32_t> DailyQuoteSeries::Search(int32_t date) const
{
    const int32_t n = Count();
    if (n == 0 || date < records.front()->TradeDay)
        return {-1, 0};
    if (date > records.back()->TradeDay)
        return {n - 1, n};
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t day = records[static_cast<size_t>(mid)]->TradeDay;
        if (day == date)
            return {mid, mid};
        if (day >= date)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return {hi, lo};
}

// Finds the first record at or after firstDate and counts those up to lastDate. When the result is
// positive, out points into the series' own array, so the caller must not free it or use it beyond
// the series. On the early returns of 0 out is left as it was.
int32_t DailyQuoteSeries::Range(int32_t firstDate, int32_t lastDate, const DailyQuoteRef*& out) const
{
    const int32_t n = Count();
    if (n == 0)
        return 0;
    const int32_t i = Search(firstDate).second;
    if (i >= n)
        return 0;
    out = &records[static_cast<size_t>(i)];
    // A long series finds its end by a second search, a short one by walking. With i = 10 and a
    // last date between the records 14 and 15, the count is 14 + 1 - 10 = 5.
    if (n >= 100) {
        // A last date before the first would give a negative count.
        return std::max(0, Search(lastDate).first + 1 - i);
    }
    int32_t count = 0;
    while (i + count < n && records[static_cast<size_t>(i + count)]->TradeDay <= lastDate)
        ++count;
    return count;
}

DailyQuoteStore* DailyQuoteStore::Instance()
{
    static DailyQuoteStore store;
    return &store;
}

bool DailyQuoteStore::LoadClassSeries()
{
    for (uint8_t type : {uint8_t(9), uint8_t(10), uint8_t(11)})
        BuildTypeSeries(type);
    return true;
}

// Merges the contracts of one type into a single series with one record per day. A type is built
// once: later calls return at once, even if the series came out empty, and do not pick up newer
// quotes.
void DailyQuoteStore::BuildTypeSeries(uint8_t type)
{
    if (byType.count(type))
        return;
    std::vector<INSTRUMENT> ids;
    if (SecuInfoManager* manager = GetSecuInfoManager())
        manager->CollectIdsOfType(type, ids);

    // Per day the record with the largest volume; on a tie the contract loaded first.
    std::map<int32_t, DailyQuoteRef> best;
    for (INSTRUMENT id : ids) {
        const DailyQuoteSeries* series = InstrumentSeries(id);
        if (!series)
            continue;
        for (int32_t k = 0; k < series->Count(); ++k) {
            DailyQuoteRef quote = series->At(k);
            // The comparison is strict, so with volumes 500, 800 and 800 on one day the second
            // contract stays.
            auto found = best.find(quote->TradeDay);
            if (found == best.end())
                best.emplace(quote->TradeDay, quote);
            else if (quote->Volume > found->second->Volume)
                found->second = quote;
        }
    }
    DailyQuoteSeries product;
    // The map runs in ascending day order, which is the order that Search on the finished series
    // needs.
    for (const auto& day : best)
        product.Append(day.second);
    byType.emplace(type, std::move(product));
}

// Loads an instrument's history at the first request and keeps it, also when there are no rows, so
// the database is asked once per instrument. The rows enter in the order the table gives them, and
// Search needs that to be ascending.
const DailyQuoteSeries* DailyQuoteStore::InstrumentSeries(INSTRUMENT id)
{
    auto found = byInstrument.find(id);
    if (found != byInstrument.end())
        return &found->second;
    DailyQuoteTable rows;
    rows.LoadDailyQuotes(QString::fromLatin1(GetSecuCode(id)), QString::number(kEarliestDay),
                         QString::number(kLatestDay));
    DailyQuoteSeries& series = byInstrument[id];
    for (const DailyQuoteRow& row : rows) {
        records.push_back(FromRow(row));
        records.back().Instrument = id;
        // The series keeps the address of the stored quote, so records has to be a container whose
        // push_back leaves earlier elements where they are.
        series.Append(&records.back());
    }
    return &series;
}

// Tries the code as a security first, then as a futures product. Returns -1 when it is neither,
// and 0 when there are no quotes in the range or the product's series has not been built.
int32_t DailyQuoteStore::GetRange(const QString& code, int32_t firstDate, int32_t lastDate,
                                  const DailyQuoteRef*& out)
{
    const INSTRUMENT id = InstrumentIdOfQString(code);
    if (id != 0)
        return GetRangeFromDatabase(id, firstDate, lastDate, out);
    const int index = FindFuturesProductIndex(code.toLatin1().constData());
    if (index == 255)
        return -1;
    out = nullptr;
    if (lastDate < firstDate)
        return 0;
    const DailyQuoteSeries* series = FindTypeSeries(static_cast<uint8_t>(index + SECU_TYPE_FIRST_FUTURES));
    return series ? series->Range(firstDate, lastDate, out) : 0;
}

int32_t DailyQuoteStore::GetRangeFromDatabase(INSTRUMENT id, int32_t firstDate, int32_t lastDate,
                                              const DailyQuoteRef*& out)
{
    DailyQuoteTable rows;
    rows.LoadDailyQuotes(QString::fromLatin1(GetSecuCode(id)), QString::number(firstDate),
                         QString::number(lastDate));
    if (rows.empty())
        return 0;
    std::vector<DailyQuoteRef> refs;
    refs.reserve(rows.size());
    for (const DailyQuoteRow& row : rows) {
        records.push_back(FromRow(row));
        refs.push_back(&records.back());
    }
    // The array of pointers must outlive this call because out refers to it; answered keeps it for
    // the caller.
    answered.push_back(std::move(refs));
    out = answered.back().data();
    return static_cast<int32_t>(answered.back().size());
}

const DailyQuoteSeries* DailyQuoteStore::FindInstrumentSeries(INSTRUMENT id) const
{
    auto found = byInstrument.find(id);
    return found == byInstrument.end() ? nullptr : &found->second;
}

const DailyQuoteSeries* DailyQuoteStore::FindTypeSeries(uint8_t type) const
{
    auto found = byType.find(type);
    return found == byType.end() ? nullptr : &found->second;
}

// Appends the good lines to out and returns the number dropped, or -1 when the file cannot be
// loaded, with out unchanged. With 100 lines, 1 refused by the reader, 2 unknown codes and 1
// malformed line, it returns 4 and appends 96 quotes.
int32_t DailyQuote_CSV(const QString& path, std::vector<DailyQuote>& out)
{
    static const char kHeader[] = "iTradeDay,4SecuCode,dPreClose,dOpen,dHigh,dLow,dClose,dPreSettle,dSettle,"
                                  "dIOPV,lVolume,dAmount,iDeal,iOpenInterest";
    // The names index reader.columns, so they must follow the header's order, where PreSettle
    // comes before Settle, unlike in DailyQuote.
    enum Column { TradeDay, SecuCode, PreClose, Open, High, Low, Close, PreSettle, Settle, IOPV, Volume,
                  Amount, Deal, OpenInterest, ColumnCount };

    TypedCsvReader reader;
    reader.what = "DailyQuote_CSV";
    // The line tells a short or garbled line from one holding zeros; the
    // security code is checked first, on the record.
    std::unordered_map<int, QByteArray> lineText;
    // Accepts the line by returning an empty reason and just keeps a copy of its text, because the
    // record holds converted values that no longer show what was written.
    reader.checkLine = [&lineText](const char* line, int number) {
        lineText[number] = QByteArray(line);
        return std::string();
    };
    const QByteArray file = QFile::encodeName(path);
    if (!reader.Load(file.constData(), kHeader, true) || reader.columns.size() != ColumnCount) {
        LOG_ERROR("CANT load daily quotes from %s.", path.toUtf8().constData());
        return -1;
    }
    const auto field = [&reader](const char* record, Column column) {
        return record + reader.columns[column].offset;
    };
    // memcpy reads the value whatever the alignment of the column's offset in the record.
    const auto number = [&field](const char* record, Column column) {
        double v;
        std::memcpy(&v, field(record, column), sizeof v);
        return v;
    };
    const auto int32 = [&field](const char* record, Column column) {
        int32_t v;
        std::memcpy(&v, field(record, column), sizeof v);
        return v;
    };

    // Lines the reader refused (overlong, a NUL byte, a number out of range)
    // are logged by it with their numbers.
    int32_t dropped = static_cast<int32_t>(reader.refused.size());
    for (size_t k = 0; k < reader.rows.size(); ++k) {
        const char* record = reader.rows[k];
        const char* code = field(record, SecuCode);
        const INSTRUMENT id = GetInstrumentId(code);
        if (id == 0) {
            LOG_ERROR("Invalid SecuCode:%s in DailyQuote_CSV", code);
            ++dropped;
            continue;
        }
        const int32_t day = int32(record, TradeDay);
        const int line = reader.rowLines[k];
        const QByteArray& text = lineText[line];
        if (!IsCompleteQuoteLine(text) || !IsDate(day)) {
            // Zeros or a wrong day would enter the series as a real quote.
            LOG_ERROR("Malformed line %d in DailyQuote_CSV: %s", line, text.constData());
            ++dropped;
            continue;
        }
        DailyQuote quote;
        quote.TradeDay = day;
        quote.Instrument = id;
        quote.PreClose = number(record, PreClose);
        quote.Open = number(record, Open);
        quote.High = number(record, High);
        quote.Low = number(record, Low);
        quote.Close = number(record, Close);
        quote.PreSettle = number(record, PreSettle);
        quote.Settle = number(record, Settle);
        quote.IOPV = number(record, IOPV);
        // Volume is the one int64 column, which neither helper above can read.
        std::memcpy(&quote.Volume, field(record, Volume), sizeof quote.Volume);
        quote.Amount = number(record, Amount);
        quote.Deal = int32(record, Deal);
        quote.OpenInterest = int32(record, OpenInterest);
        out.push_back(quote);
    }
    return dropped;
}
