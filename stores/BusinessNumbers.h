#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

// Text numbers of OTC trades ("T..."), pricing structures ("P...") and
// terminations ("TS..."): the letters, today's date yyyyMMdd and a
// four-digit sequence that continues the day's numbers already stored.

// The first sequence number of a day after the stored maximum number text:
// 1 when nothing usable is stored ("0", fewer than 13 characters) or the
// stored date lies before `today`; else the stored sequence plus 1.
int64_t FirstSequenceAfter(const QString& storedMax, int prefixLength, int32_t today);
// "<prefix><date><sequence>"; the sequence takes four digits (more only past 9999).
QString FormatDayNumber(const QString& prefix, int32_t date, int64_t sequence);
// 880001 when "0" is stored, else the stored account plus 1 (no number counts 0).
int ClientAccountAfter(const QString& storedMax);

// One kind of number. Every number follows both the highest number stored
// for its day and the last number made here, so a restart or a first read
// without a database never hands a number out twice; the count only goes up
// (also past midnight).
class DayNumberSequence
{
public:
    DayNumberSequence(QString prefix, std::function<QString()> storedMax);

    // The next number, dated today (the configured day when one is set).
    QString Next();
    // The next number dated `date` (yyyyMMdd).
    QString NextOn(int32_t date);

private:
    QString prefix;
    std::function<QString()> storedMax;
    std::mutex mutex;
    int64_t sequence = 1;
};

// The application's numbers: each follows the highest number stored and the
// last one made in this process; made on the GUI thread.
QString NewTradeNo();
QString NewPositionNo();
QString NewSettlementNo();
int NewClientAccountNo();
