#pragma once

#include "app/DailyQuotes.h"
#include "stores/DailyQuote.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

struct Tick;

// What the daily-quote list does with its rows, apart from the window.

// "select * from daily_quote <where>;": code and source as prefixes (empty
// ones left out), the date between both ends (yyyyMMdd) included.
// The newest day (yyyyMMdd) that daily_quote holds quotes of, on or before
// the day given; empty when it holds none.
QString LatestQuotedDay(const QString& notAfter);
QString DailyQuoteListSql(const QString& code, const QString& source, const QString& fromDate,
                          const QString& toDate);
// "delete from daily_quote where Date='..' and SecuCode='..';"
QString DailyQuoteDeleteSql(const DailyQuoteRow& row);
// " where SecuCode='..' and date='..'" of a row's key.
QString DailyQuoteKeyWhere(const DailyQuoteRow& row);

// Key of the list's row index: the code as local 8-bit text and the date
// without its dashes as a number.
using DailyQuoteKey = QPair<QByteArray, qint64>;
DailyQuoteKey DailyQuoteKeyOf(const QString& code, const QString& date);

// Positions of the rows in the record list by key; the first row of a key
// keeps the entry.
class DailyQuoteIndex
{
public:
    void Add(const DailyQuoteRow& row, int position);
    // -1 when the key is not indexed.
    int Find(const QString& code, const QString& date) const;
    void Remove(const QString& code, const QString& date);
    void Clear() { positions.clear(); }
    int Size() const { return positions.size(); }

private:
    QHash<DailyQuoteKey, int> positions;
};

// Replaces the stored row of the row's key: delete, then insert, in one
// transaction, so that a failed insert leaves the stored row as it was.
struct DailyQuoteWrite
{
    // Unknown: the commit went out and its reply was lost.
    enum Step { Written, NoDatabase, DeleteFailed, InsertFailed, Unknown };
    Step step = NoDatabase;
    QString errCode;    // native error code of the failed statement
    QString statement;  // the failed statement
    bool ok() const { return step == Written; }
};
DailyQuoteWrite ReplaceDailyQuote(const DailyQuoteRow& row);

// A tick of the tick store as today's quote, Source "TICK".
DailyQuoteRow QuoteRowFromTick(const Tick& tick);
// One row per valid tick of the process-wide tick store (none without a store).
std::vector<DailyQuoteRow> LatestQuoteRows();

// A quote of a file as the row to store: every field of the file, IOPV and
// Deal included, the source and the time given.
DailyQuoteRow FileQuoteRow(const DailyQuote& quote, const QString& source, const QString& now);
// The quotes of an instrument (every one for 0) between two days, both
// included, in file order; time and source empty.
std::vector<DailyQuoteRow> ClearingQuoteRows(const std::vector<DailyQuote>& quotes, INSTRUMENT instrument,
                                             int fromDay, int toDay);

// The list's price columns (PreClose, Open, High, Low, Close, PreSettle,
// Settle) as shown: fixed-point with the instrument's decimals (6 when it has
// none), Settle "-" when missing or about zero.
QStringList DailyQuotePriceTexts(const DailyQuoteRow& row, int decimals);
// The row the write-back stores for a shown row: its record at full precision
// with every price whose cell the user changed taken from the cell ("-" or an
// empty cell as 0), the source of the cell and the time given.
DailyQuoteRow WriteBackRow(const DailyQuoteRow& record, int decimals, const QStringList& priceCells,
                           const QString& source, const QString& now);

// The summary of a file load and of a write-back.
QString FileLoadSummary(int loaded, int read, int badCodes, const QString& reason);
QString WriteBackSummary(int written, int rows, const QString& reason);
