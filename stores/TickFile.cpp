/*
 * Converts between rows of a tick file and Tick records. Loading lets the checked CSV reader judge
 * each record, with a date and time test added here, then builds one heap-allocated Tick per
 * accepted row and files it under its time. Writing goes the other way and fills a row from a
 * Tick. Records are reinterpreted as TickCsvRow byte for byte, so the header text, the struct and
 * the column numbers in the rules must change together.
 */
#include "stores/TickFile.h"

#include "foundation/Logger.h"
#include "foundation/TypedCsv.h"
#include "stores/SecuInfoManager.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>

const char kTickCsvHeader[] =
    "4Date,5InnerCode,4Time,iMillisecond,dPreClosePrice,dPreSettlePrice,dLastPrice,iVolume,"
    "dAskPrice1,iAskVolume1,dBidPrice1,iBidVolume1";

// Compares from the year down to the millisecond, so 09:30:00.999 sorts before 09:30:01.000. Two
// ticks with all seven fields equal count as the same key, which the multimap allows.
bool PackedDateTimeLess::operator()(const PackedDateTime& a, const PackedDateTime& b) const
{
    return std::make_tuple(a.Year, a.Month(), a.Day(), a.Hour(), a.Minute(), a.Second(), a.Millisecond)
        < std::make_tuple(b.Year, b.Month(), b.Day(), b.Hour(), b.Minute(), b.Second(), b.Millisecond);
}

namespace {

// Answers the first reason a row's time is unusable, or an empty text when the row is good.
std::string BadTime(const TickCsvRow& row)
{
    // strnlen stops at the field's size, so a field without a terminator is not read past its end.
    const QString date = QString::fromLatin1(row.Date, static_cast<int>(strnlen(row.Date, sizeof row.Date)));
    const QString time = QString::fromLatin1(row.Time, static_cast<int>(strnlen(row.Time, sizeof row.Time)));
    // The length test holds the field to its full width; likewise below, where "9:30:00" has seven
    // characters and is refused.
    if (date.size() != 8 || !QDate::fromString(date, QStringLiteral("yyyyMMdd")).isValid())
        return "date '" + date.toStdString() + "' is not yyyymmdd";
    if (time.size() != 8 || !QTime::fromString(time, QStringLiteral("hh:mm:ss")).isValid())
        return "time '" + time.toStdString() + "' is not hh:mm:ss";
    if (row.Millisecond < 0 || row.Millisecond > 999)
        return "millisecond " + std::to_string(row.Millisecond) + " is not 0 to 999";
    return {};
}

} // namespace

int LoadTickCsv(const char* path, TickTimeline& ticks, std::vector<CsvRowIssue>* issues)
{
    TypedCsvReader reader;
    // Columns count from 0 in kTickCsvHeader: 4, 5 and 6 are pre-close, pre-settle and last, 8 and
    // 10 the ask and bid prices.
    CheckedCsvRules rules;
    // The tick export writes a price the tick does not have as "nan".
    rules.nanColumns = {4, 5, 6, 8, 10};
    rules.checkRecord = [](const char* record) { return BadTime(*reinterpret_cast<const TickCsvRow*>(record)); };
    CheckedCsvLoad load = LoadTypedCsvChecked(reader, path, kTickCsvHeader, false, "tick file", rules);
    if (!load.loaded || load.rowsRead == 0)
        return -1;
    // The cast in the loop relies on this: with another record size, fields would be read from
    // wrong offsets.
    if (static_cast<size_t>(reader.recordSize) != sizeof(TickCsvRow))
        return -1;

    for (const char* record : reader.rows) {
        const TickCsvRow& row = *reinterpret_cast<const TickCsvRow*>(record);
        auto tick = std::make_unique<Tick>();
        // Zeroing must come before the assignments; fields the file does not carry, such as the
        // deeper book levels, then read 0.
        std::memset(static_cast<void*>(tick.get()), 0, sizeof(Tick));
        tick->Status = MS_Normal;
        tick->Source = DS_CSV;
        tick->Instrument = GetInstrumentIdByCode(row.InnerCode);
        tick->PreClose = row.PreClosePrice;
        tick->PreSettle = row.PreSettlePrice;
        tick->Last = row.LastPrice;
        tick->Volume = row.Volume;
        tick->AskPrice[0] = row.AskPrice1;
        tick->AskVolume[0] = row.AskVolume1;
        tick->BidPrice[0] = row.BidPrice1;
        tick->BidVolume[0] = row.BidVolume1;
        tick->UpdateTime.FromText(row.Date, row.Time, row.Millisecond);
        if (tick->Instrument == 0)
            continue;
        // The map holds its own copy of the time, so a later change to the tick's UpdateTime does
        // not move it in the timeline.
        const PackedDateTime at = tick->UpdateTime;
        // A multimap puts an equal key after the ones already there.
        ticks.emplace(at, std::move(tick));
    }
    // The caller's list is replaced, not extended; on the -1 returns above it stays untouched.
    if (issues)
        *issues = load.issues;
    return load.rowsRead;
}

int FormatShort(char (&buffer)[16], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf answers the length the full text needs, so 16 or more means it was cut; at most 15
    // characters fit beside the terminator.
    return n < 0 || n >= static_cast<int>(sizeof buffer) ? -1 : n;
}

void Tick::ToCsvRow(TickCsvRow& row) const
{
    // Zero padding keeps the width fixed: 2024, 1, 5 becomes 20240105.
    FormatShort(row.Date, "%d%02d%02d", UpdateTime.Year, UpdateTime.Month(), UpdateTime.Day());
    std::snprintf(row.InnerCode, sizeof row.InnerCode, "%s", GetSecuCode(Instrument));
    // The largest double marks "no price" in some feeds; the file says -1 then.
    const auto price = [](double v) { return v == DBL_MAX ? -1.0 : v; };
    // NaN equals nothing, so it passes through the lambda unchanged; only DBL_MAX becomes -1.
    row.LastPrice = price(Last);
    row.PreClosePrice = price(PreClose);
    row.PreSettlePrice = price(PreSettle);
    row.AskPrice1 = price(AskPrice[0]);
    row.BidPrice1 = price(BidPrice[0]);
    row.Volume = Volume;
    row.AskVolume1 = AskVolume[0];
    row.BidVolume1 = BidVolume[0];
    // Cut to the eight characters that loading expects; milliseconds travel in their own column.
    std::snprintf(row.Time, sizeof row.Time, "%.8s", UpdateTime.TimeString().toLatin1().constData());
    row.Millisecond = UpdateTime.Millisecond;
}
