/*
 * Moves daily quotes between their forms: ticks and file quotes become rows, rows become SQL
 * statements and shown price texts, and edited cells become rows again. ReplaceDailyQuote is the
 * write path, a delete and an insert in one transaction, and its result names the step that ended
 * it. DailyQuoteIndex finds list positions by code and date, with one function building the key
 * for adding, finding and removing. WriteBackRow relies on cells that were filled by
 * DailyQuotePriceTexts with the same decimals.
 */
#include "marketdata_ui/editors/DailyQuoteEdits.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "stores/RecordConversions.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <memory>
#include <cstdio>

namespace {

// Price columns of the list, in column order, as members of the row.
double DailyQuoteRow::*const kPriceFields[] = {&DailyQuoteRow::PreClose, &DailyQuoteRow::Open,
                                                &DailyQuoteRow::High,     &DailyQuoteRow::Low,
                                                &DailyQuoteRow::Close,    &DailyQuoteRow::PreSettle,
                                                &DailyQuoteRow::Settle};
// Index of Settle in kPriceFields; it has to move along if that array is reordered.
constexpr int kSettleColumn = 6;

// A price the row does not hold (a null column) shows "-", never "nan".
QString PriceText(double value, int decimals, bool dashForZero)
{
    // A zero in the other columns does not come this way and shows as a number, for example 0.00
    // with two decimals.
    if (dashForZero || std::isnan(value))
        return FormatNumberOrDash(value, decimals);
    return QString::number(value, 'f', decimals);
}

} // namespace

QString LatestQuotedDay(const QString& notAfter)
{
    const std::unique_ptr<QSqlQuery> query =
        RunOwnQuery(QStringLiteral("select max(Date) from daily_quote where Date <= ") + SqlLiteral(notAfter) +
                    QLatin1Char(';'));
    // max() over no rows still returns one row, holding null, so it is the null test and not
    // next() that notices a table without matching days.
    return query && query->next() && !query->value(0).isNull() ? query->value(0).toString() : QString();
}

QString DailyQuoteListSql(const QString& code, const QString& source, const QString& fromDate,
                          const QString& toDate)
{
    QString where = BuildWhereLike({code, source}, {QStringLiteral("SecuCode"), QStringLiteral("Source")});
    where = AppendWhereCondition(where, SqlDateRangeCondition(fromDate, toDate, QStringLiteral("date")));
    return QStringLiteral("select * from daily_quote ") + where + QLatin1Char(';');
}

QString DailyQuoteDeleteSql(const DailyQuoteRow& row)
{
    // Source is not part of the condition, so a quote from one source replaces the quote another
    // source stored for the same code and day.
    return QStringLiteral("delete from daily_quote where Date=") + SqlLiteral(row.Date) +
           QStringLiteral(" and SecuCode=") + SqlLiteral(row.SecuCode) + QLatin1Char(';');
}

QString DailyQuoteKeyWhere(const DailyQuoteRow& row)
{
    return BuildWhereClause({row.SecuCode, row.Date}, {QStringLiteral("SecuCode"), QStringLiteral("date")});
}

DailyQuoteKey DailyQuoteKeyOf(const QString& code, const QString& date)
{
    // "2024-03-05" and "20240305" both give 20240305, so rows written with either date form meet
    // under one key.
    QString digits = date;
    digits.remove(QLatin1Char('-'));
    return {ToLocal8(code), digits.toLongLong()};
}

void DailyQuoteIndex::Add(const DailyQuoteRow& row, int position)
{
    const DailyQuoteKey key = DailyQuoteKeyOf(row.SecuCode, row.Date);
    // QHash::insert would overwrite an existing entry; this check is what keeps the first position
    // of a duplicate key.
    if (!positions.contains(key))
        positions.insert(key, position);
}

int DailyQuoteIndex::Find(const QString& code, const QString& date) const
{
    return positions.value(DailyQuoteKeyOf(code, date), -1);
}

// Only this entry goes. The positions stored for other rows are not shifted, so they no longer fit
// if the caller closes the gap in its list.
void DailyQuoteIndex::Remove(const QString& code, const QString& date)
{
    positions.remove(DailyQuoteKeyOf(code, date));
}

DailyQuoteWrite ReplaceDailyQuote(const DailyQuoteRow& row)
{
    DailyQuoteWrite result;
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::printf("NO database loaded.\n");
        std::fflush(stdout);
        // The step still has its initial value NoDatabase here, and the statement stays empty.
        return result;
    }
    const QString remove = DailyQuoteDeleteSql(row);
    const QString what = QStringLiteral("of a daily quote");
    // Without a transaction the delete could stay while the insert fails.
    if (!db->Transaction()) {
        // Nothing has been deleted at this point. The enum has no step for a failed begin, so it
        // is reported as a failed delete, with the error code taken from the begin.
        result.errCode = BeginFailed(*db, what).error.nativeErrorCode();
        result.step = DailyQuoteWrite::DeleteFailed;
        result.statement = remove;
        return result;
    }
    if (!db->Exec(remove, &result.errCode)) {
        // Exec has already put its error code into the result, so the code reported is that of the
        // delete and not of the rollback.
        RollBackGroup(*db);
        result.step = DailyQuoteWrite::DeleteFailed;
        result.statement = remove;
        return result;
    }
    const QString insert = row.InsertSql();
    if (!db->Exec(insert, &result.errCode)) {
        // Undoes the delete as well, which brings the previously stored row back.
        RollBackGroup(*db);
        result.step = DailyQuoteWrite::InsertFailed;
        result.statement = insert;
        return result;
    }
    const CommitResult commit = CommitOrRollBack(*db, what);
    // Two outcomes end here. With Unknown the new row may or may not be stored, so the caller must
    // not treat it as a plain failure; otherwise the commit failed and is reported like a failed
    // insert.
    if (!commit.Stored()) {
        result.errCode = commit.error.nativeErrorCode();
        result.step = commit.Unknown() ? DailyQuoteWrite::Unknown : DailyQuoteWrite::InsertFailed;
        result.statement = insert;
        return result;
    }
    result.step = DailyQuoteWrite::Written;
    result.errCode.clear();
    return result;
}

DailyQuoteRow QuoteRowFromTick(const Tick& tick)
{
    DailyQuoteRow row;
    row.Date = QString::number(tick.UpdateTime.GetDate());
    row.SecuCode = QString::fromLatin1(GetSecuCode2(tick.Instrument));
    row.SecuName = FromLocal8(GetSecuName(tick.Instrument));
    row.PreClose = tick.PreClose;
    row.PreSettle = tick.PreSettle;
    row.Open = tick.Open;
    row.High = tick.High;
    row.Low = tick.Low;
    // During trading this is the last price so far, not a final close.
    row.Close = tick.Last;
    row.Settle = tick.Settle;
    // The time of the tick itself, not the time at which the row is built or stored.
    row.OpDatetime = tick.UpdateTime.ToString("yyyy-MM-dd hh:mm:ss");
    row.Source = QStringLiteral("TICK");
    return row;
}

std::vector<DailyQuoteRow> LatestQuoteRows()
{
    std::vector<DailyQuoteRow> rows;
    TickStore* store = TickStore::Instance();
    if (!store)
        return rows;
    // Copies taken under the store's lock: the network thread keeps writing.
    std::vector<Tick> ticks;
    store->CollectValidCopies(ticks);
    rows.reserve(ticks.size());
    for (const Tick& tick : ticks)
        rows.push_back(QuoteRowFromTick(tick));
    return rows;
}

DailyQuoteRow FileQuoteRow(const DailyQuote& quote, const QString& source, const QString& now)
{
    DailyQuoteRow row;
    ToDisplayRow(quote, row);
    // Set after ToDisplayRow, so the values of the file stand whatever the conversion put there.
    row.IOPV = quote.IOPV;
    row.Deal = quote.Deal;
    row.Source = source;
    row.OpDatetime = now;
    return row;
}

std::vector<DailyQuoteRow> ClearingQuoteRows(const std::vector<DailyQuote>& quotes, INSTRUMENT instrument,
                                             int fromDay, int toDay)
{
    std::vector<DailyQuoteRow> rows;
    for (const DailyQuote& quote : quotes) {
        if (instrument != 0 && quote.Instrument != instrument)
            continue;
        // Both days are compared as whole numbers, so a fromDay later than toDay lets no quote
        // through.
        if (quote.TradeDay < fromDay || quote.TradeDay > toDay)
            continue;
        DailyQuoteRow row;
        ToDisplayRow(quote, row);
        rows.push_back(row);
    }
    return rows;
}

QStringList DailyQuotePriceTexts(const DailyQuoteRow& row, int decimals)
{
    if (decimals < 0)
        decimals = 6;
    QStringList texts;
    for (int i = 0; i < 7; ++i)
        texts << PriceText(row.*kPriceFields[i], decimals, i == kSettleColumn);
    return texts;
}

DailyQuoteRow WriteBackRow(const DailyQuoteRow& record, int decimals, const QStringList& priceCells,
                           const QString& source, const QString& now)
{
    DailyQuoteRow row = record;
    // Formats the record again as the list did, so an untouched cell compares equal. With two
    // decimals a stored 3.14159 shows as 3.14: a cell still reading 3.14 keeps 3.14159, while 3.15
    // is stored as 3.15. Other decimals than those used for the list would make untouched cells
    // look edited and cost precision.
    const QStringList shown = DailyQuotePriceTexts(record, decimals);
    // When fewer than seven cells are passed, the remaining prices keep the values of the record.
    for (int i = 0; i < 7 && i < priceCells.size(); ++i) {
        // Only what the user typed over replaces the stored precision.
        if (priceCells[i].trimmed() != shown[i])
            row.*kPriceFields[i] = priceCells[i].trimmed().toDouble();
    }
    row.Source = source;
    row.OpDatetime = now;
    return row;
}

// With 10 read, 8 loaded and 1 bad code the text tells of 8 loaded, 2 not loaded and 1 not
// converted; bad codes are counted apart and not taken off the 2.
QString FileLoadSummary(int loaded, int read, int badCodes, const QString& reason)
{
    QString text = QStringLiteral("加载%1条行情至数据库\n").arg(loaded);
    if (loaded < read)
        text += QStringLiteral("未成功加载%1条").arg(read - loaded);
    if (badCodes > 0)
        text += QStringLiteral("未成功转化%1条文件记录").arg(badCodes);
    if (!reason.isEmpty())
        text += QStringLiteral("\n失败原因：") + reason;
    return text;
}

QString WriteBackSummary(int written, int rows, const QString& reason)
{
    QString text = QStringLiteral("已上传[%1]日行情").arg(written);
    // The second line appears only when rows are left over: 5 rows with 3 written report 2 as not
    // uploaded.
    if (rows - written > 0)
        text += QStringLiteral("\n[%1]未上传成功").arg(rows - written);
    if (!reason.isEmpty())
        text += QStringLiteral("\n失败原因：") + reason;
    return text;
}
