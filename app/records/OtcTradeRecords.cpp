/*
 * Converts OTC trade records to and from their table rows and reports failed inserts to the user.
 * The ReadFrom methods take columns by position, and the insert builders list the values in the
 * same order, as the statements name no columns. Some number columns read NULL as NaN, so that an
 * unknown value stays apart from zero. The insert functions pass the finished statement to
 * NoticeInsert, which also confirms success, or to QuietInsert, which speaks up only on failure;
 * both tell an unknown outcome from a plain failure. TerminationInfoList::Load is the bulk reader
 * and appends to the list it is called on.
 */
#include "app/records/OtcTradeRecords.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "foundation/CLocaleFormat.h"
#include "foundation/DialogSeam.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

// Fixed number of decimals through CFormat, so 1234.567 with 2 decimals gives "1234.57".
QString Fixed(double x, int decimals)
{
    return QString::fromLatin1(CFormat("%.*f", decimals, x));
}

// A rate of a deal row in its shortest exact form; what is not a finite
// number keeps the text it always had.
QString RateText(double x)
{
    return std::isfinite(x) ? StoredNumberText(x) : Fixed(x, 4);
}

// A number between quotes, or null for NaN (never the text 'nan').
QString QuotedFixed(double x, int decimals)
{
    return SqlQuotedNumber(x, decimals);
}

// A whole value of a termination row: the text "null" and NaN become SQL null.
QString TerminationText(const QString& text)
{
    return text == QLatin1String("null") ? QStringLiteral("null") : SqlLiteral(text);
}

// Adds only brackets and commas; each entry must already be a finished SQL value.
QString Tuple(const QStringList& values)
{
    return QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Message boxes take over the title of the window they belong to; without a parent the title is
// empty.
QString ParentTitle(QWidget* parent)
{
    return parent ? parent->windowTitle() : QString();
}

// Shows a box in every case: a confirmation when the row was stored, otherwise one of the two
// failure notices. True only after the database accepted the statement.
bool NoticeInsert(const QString& sql, QWidget* parent)
{
    DatabaseManager* db = GetDatabase();
    QSqlError error;
    if (db && db->Exec(sql, error)) {
        Dialogs::Information(parent, ParentTitle(parent), QStringLiteral("添加成功"));
        return true;
    }
    // Without a database the error object is still the default one, and the code goes on to the
    // notices below, so the user is told as well as the console.
    if (!db)
        std::puts("NO database loaded.");
    // Must be asked before the failure notice: when the outcome is unknown the row may have been
    // stored, and calling that a failed insert would invite a second entry.
    if (IsOutcomeUnknown(error))
        ShowOutcomeUnknownNotice(sql, parent);
    else
        ShowInsertFailureNotice(error.nativeErrorCode(), error.text(), sql, parent);
    return false;
}

// Success shows nothing, which suits a caller that writes several rows for one trade. The trade ID
// serves only the failure box.
bool QuietInsert(const QString& tradeId, const QString& sql, QWidget* parent)
{
    DatabaseManager* db = GetDatabase();
    // Unlike NoticeInsert this returns at once without a box, leaving only the console line.
    if (!db) {
        std::puts("NO database loaded.");
        // Standard output may be buffered when it is redirected; flushing makes the line appear at
        // once.
        std::fflush(stdout);
        return false;
    }
    QSqlError error;
    const bool ok = db->Exec(sql, error);
    if (ok)
        return true;
    // The same order as in NoticeInsert, an unknown outcome first, so that a row which may exist
    // is not reported as missing.
    if (IsOutcomeUnknown(error))
        ShowOutcomeUnknownNotice(sql, parent);
    else
        ShowQuietInsertFailure(tradeId, error.nativeErrorCode(), sql, parent);
    return false;
}

} // namespace

// Builds 27 values: 13 quoted texts, the bare UndrlygAssetNum, then 13 more quoted texts. The
// split into head and tail exists only for that one unquoted value in the middle.
QString TransactionInfoRow::InsertSql() const
{
    const QString sep = QStringLiteral(",");
    QStringList head = {TradeID, BookID, CounterpartyID, QString::number(ClientAccount), TradeStatus,
                        Direction, OperationType, LegNO, ConfirmationDate, StartDate, ExpirationDate,
                        SettlementDate, InstrumentType};
    // The principal is cut to two decimals, while participation rate and leverage keep their exact
    // shortest form: 0.18255 stays 0.18255 and is not rounded to 0.1826.
    QStringList tail = {UndrlygAssetContract, UndrlygAssetType, UndrlygAssetCategory, UndrlygAssetName,
                        UndrlygAssetTradgPlc, UndrlygAssetCurrency, UndrlygAssetQty.toString(),
                        Fixed(NotinalPrincipleAmt, 2), RateText(ParticipationRate), RateText(Leverage),
                        PriceQuotation, QString::number(SettlementDays), Remark};
    QStringList values;
    for (const QString& v : head)
        values << SqlLiteral(v);
    // Column 14. It has to be appended between the two loops, or the columns after it would shift.
    values << QString::number(UndrlygAssetNum);
    for (const QString& v : tail)
        values << SqlLiteral(v);
    return QStringLiteral("insert into transaction_info values") + Tuple(values);
}

// Expects the twelve columns in table order. The last three can be unknown and are tested for NULL
// first; the other numbers are taken with Double as they come.
void OptionStructureRow::ReadFrom(const SqlRow& row)
{
    TradeID = row.Text(0);
    UndrlygAssetInitialPrice = row.Double(1);
    ExerciseDate = row.Text(2);
    ExerciseApproach = row.Text(3);
    OptionDirection = row.Text(4);
    OptionStructureType = row.Text(5);
    Annualized = row.Text(6);
    ExercisePrice = row.Double(7);
    NonAnnualOptionFee = row.Double(8);
    // A null premium stays unknown rather than reading as 0.
    InitialValue = row.Value(9).isNull() ? std::nan("") : row.Double(9);
    // NaN compares unequal to everything, itself included, so code using this field has to test it
    // with std::isnan.
    OptionValuePerShare = row.Value(10).isNull() ? std::nan("") : row.Double(10);
    Volatility = row.Value(11).isNull() ? std::nan("") : row.Double(11);
}

QString OptionStructureRow::InsertSql() const
{
    // Prices, rates and the volatility in their shortest exact form, the
    // premium to the cent: the per-share value is multiplied by every share
    // of a close-out.
    const QStringList values = {SqlLiteral(TradeID),
                                SqlQuotedShortest(UndrlygAssetInitialPrice),
                                SqlLiteral(ExerciseDate),
                                SqlLiteral(ExerciseApproach),
                                SqlLiteral(OptionDirection),
                                SqlLiteral(OptionStructureType),
                                SqlLiteral(Annualized),
                                SqlQuotedShortest(ExercisePrice),
                                SqlQuotedShortest(NonAnnualOptionFee),
                                SqlQuotedShortest(InitialValue),
                                SqlQuotedShortest(OptionValuePerShare),
                                SqlQuotedShortest(Volatility)};
    return QStringLiteral("insert into option_structure values") + Tuple(values);
}

// Rewrites the eleven columns besides TradeID, which selects the row. All of them are set, so the
// record should be complete before the call.
QString OptionStructureRow::UpdateSql() const
{
    return QStringLiteral("update option_structure set UndrlygAssetInitialPrice=") +
           SqlQuotedShortest(UndrlygAssetInitialPrice) + QStringLiteral(",ExerciseDate=") + SqlLiteral(ExerciseDate) +
           QStringLiteral(",ExerciseApproach=") + SqlLiteral(ExerciseApproach) +
           QStringLiteral(",OptionDirection=") + SqlLiteral(OptionDirection) +
           QStringLiteral(",OptionStructureType=") + SqlLiteral(OptionStructureType) +
           QStringLiteral(",Annualized=") + SqlLiteral(Annualized) +
           QStringLiteral(",ExercisePrice=") + SqlQuotedShortest(ExercisePrice) +
           QStringLiteral(",NonAnnualOptionFee=") + SqlQuotedShortest(NonAnnualOptionFee) +
           QStringLiteral(",InitialValue=") + SqlQuotedShortest(InitialValue) +
           QStringLiteral(",OptionValuePerShare=") + SqlQuotedShortest(OptionValuePerShare) +
           QStringLiteral(",Volatility=") + SqlQuotedShortest(Volatility) + QStringLiteral(" where TradeID=") +
           SqlLiteral(TradeID) + QLatin1Char(';');
}

// Callers fill the single marker with the bracketed tuple from ValuesSql.
const QString TransactionAssoInfoRow::InsertTemplate = QStringLiteral("insert into transaction_asso_info values %1");

// `first` is the result column at which this record begins, so it can be read from the middle of a
// wider row. With first = 5, BookID is taken from column 11.
void TransactionAssoInfoRow::ReadFrom(const SqlRow& row, int first)
{
    // One entry for each of the 17 columns; the null entries at 2, 6 and 11 hold the places of the
    // numeric columns, which are read after the loop. Removing one would shift every text behind
    // it.
    QString* texts[] = {&TradeID, &CounterpartyID, nullptr, &PriceSymbol, &ConfirmStatus, &ConfirmationID,
                        nullptr, &MasterAgreement, &SupplementAgreement, &Currency, &SettlementCurrency,
                        nullptr, &Trader, &Reviewer, &Channel, &Sales, &Remark};
    for (int c = 0; c < 17; ++c)
        if (texts[c])
            *texts[c] = row.Text(first + c);
    ContractAmount = row.Double(first + 2);
    BookID = row.Int(first + 6);
    ExchangeRate = row.Double(first + 11);
}

QString TransactionAssoInfoRow::ValuesSql() const
{
    // The order mirrors ReadFrom: amount third, BookID seventh, exchange rate twelfth. The amount
    // keeps four decimals, the exchange rate its shortest form.
    const QStringList values = {SqlLiteral(TradeID),         SqlLiteral(CounterpartyID),
                                QuotedFixed(ContractAmount, 4), SqlLiteral(PriceSymbol),
                                SqlLiteral(ConfirmStatus),   SqlLiteral(ConfirmationID),
                                SqlLiteral(QString::number(BookID)), SqlLiteral(MasterAgreement),
                                SqlLiteral(SupplementAgreement), SqlLiteral(Currency),
                                SqlLiteral(SettlementCurrency), SqlQuotedShortest(ExchangeRate),
                                SqlLiteral(Trader),          SqlLiteral(Reviewer),
                                SqlLiteral(Channel),         SqlLiteral(Sales),
                                SqlLiteral(Remark)};
    return Tuple(values);
}

QString TransactionAssoInfoRow::InsertSql() const
{
    // One marker in the template: the filled tuple is not scanned again.
    return InsertTemplate.arg(ValuesSql());
}

const QString TerminationInfoRow::InsertTemplate = QStringLiteral("insert into termination_info values %1");

// Reads 17 columns in table order. Price and quantity stay texts, so they are written back exactly
// as they were read.
void TerminationInfoRow::ReadFrom(const SqlRow& row)
{
    TradeID = row.Text(0);
    SettlementID = row.Text(1);
    TerminationType = row.Text(2);
    TerminationDate = row.Text(3);
    TerminationPrice = row.Text(4);
    // A close-out that could not be valued is stored null: unknown, not 0.
    TerminationPL = row.Value(5).isNull() ? std::nan("") : row.Double(5);
    TerminationQty = row.Text(6);
    // As with the profit and loss above, NULL becomes NaN here, and ValuesSql turns that NaN into
    // null again, so a row that is read and written back keeps its unknown values.
    TerminationNotionalAmt = row.Value(7).isNull() ? std::nan("") : row.Double(7);
    CurrentNotionalAmt = row.Double(8);
    TerminationVolatility = row.Value(9).isNull() ? std::nan("") : row.Double(9);
    TerminationFee = row.Double(10);
    SettleDate = row.Text(11);
    TerminationRatio = row.Double(12);
    PaymentDirection = row.Text(13);
    Operator = row.Text(14);
    Reviewer = row.Text(15);
    Remark = row.Text(16);
}

// Texts go through TerminationText, so a field holding exactly "null" is stored as SQL null; the
// comparison is case-sensitive, and "NULL" would be stored as a word. Money columns are written
// with two decimals, volatility and ratio in shortest form.
QString TerminationInfoRow::ValuesSql() const
{
    const QString fee = SqlQuotedAmount(TerminationFee);
    const QStringList values = {TerminationText(TradeID),
                                TerminationText(SettlementID),
                                TerminationText(TerminationType),
                                TerminationText(TerminationDate),
                                TerminationText(TerminationPrice),
                                SqlQuotedNumber(TerminationPL, 2),
                                TerminationText(TerminationQty),
                                SqlQuotedNumber(TerminationNotionalAmt, 2),
                                QuotedFixed(CurrentNotionalAmt, 2),
                                SqlQuotedShortest(TerminationVolatility),
                                fee,
                                TerminationText(SettleDate),
                                SqlQuotedShortest(TerminationRatio),
                                TerminationText(PaymentDirection),
                                TerminationText(Operator),
                                TerminationText(Reviewer),
                                TerminationText(Remark)};
    return Tuple(values);
}

QString TerminationInfoRow::InsertSql() const
{
    return InsertTemplate.arg(ValuesSql());
}

void OtcRevisionRow::ReadFrom(const SqlRow& row)
{
    // The thirteen columns are kept as plain texts by position, so texts[4] is column 4 counted
    // from 0.
    for (int c = 0; c < 13; ++c)
        texts[c] = row.Text(c);
}

QString OtcRevisionRow::InsertSql() const
{
    QStringList values;
    // Starts at 1 because the first column is given as null in the statement. A row that was read
    // and is inserted again therefore does not carry its old first column along.
    for (int c = 1; c < 13; ++c)
        values << SqlLiteral(texts[c]);
    return QStringLiteral("insert into log_otc_revision values (null, ") + values.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

// Prepares the log row for one settlement: table, key column and key value go into places 2 to 4,
// so the entry points at the termination_info row with that SettlementID. Places not set here stay
// empty and are inserted as empty literals. Nothing is written until the caller runs InsertSql.
OtcRevisionRow OtcRevisionRow::ForTermination(const QString& settlementId)
{
    OtcRevisionRow row;
    row.texts[1] = QStringLiteral("A1007");
    row.texts[2] = QStringLiteral("termination_info");
    row.texts[3] = QStringLiteral("SettlementID");
    row.texts[4] = settlementId;
    row.texts[8] = QStringLiteral("BizID");
    // Place 11 holds the clock time of this call and place 12 the number from GetToday; they come
    // from separate sources.
    row.texts[11] = PackedDateTime::Now().ToString("yyyy-MM-dd hh:mm:ss");
    row.texts[12] = QString::number(GetToday());
    return row;
}

// Returns the size of the whole list, not the number of rows loaded. If it held 3 rows and the
// select fails, the result is 3, so a caller must compare with the size before the call to see
// what was added.
int TerminationInfoList::Load(const QString& table, const QString& where)
{
    DatabaseManager* db = GetDatabase();
    const QString sql = SelectAllStatement(table, where);
    // An empty statement means there is nothing to run, and the list is left as it was.
    if (!db || sql.isEmpty())
        return static_cast<int>(size());
    const QSqlDatabase connection = db->Connection();
    if (!connection.isValid())
        return static_cast<int>(size());
    QSqlQuery query(connection);
    // Has to be set before the query runs. The rows are visited once in order, so the driver need
    // not keep those already passed.
    query.setForwardOnly(true);
    if (db->Run(query, sql)) {
        // Taken once before the loop, as the column count is the same for every row of a result.
        const int columns = query.record().count();
        while (query.next()) {
            // Each row is owned by the list through its pointer, so a row object stays at its
            // address when the list grows.
            auto row = std::make_unique<TerminationInfoRow>();
            row->ReadFrom(SqlRow(query, columns));
            push_back(std::move(row));
        }
    }
    return static_cast<int>(size());
}

bool InsertTerminationInfoWithNotice(const TerminationInfoRow& row, QWidget* parent)
{
    return NoticeInsert(row.InsertSql(), parent);
}

bool InsertTransactionAssoInfoWithNotice(const TransactionAssoInfoRow& row, QWidget* parent)
{
    return NoticeInsert(row.InsertSql(), parent);
}

// Quiet variant: no confirmation on success, and the row's TradeID names the trade in the
// duplicate message.
bool InsertOptionStructureRow(const OptionStructureRow& row, QWidget* parent)
{
    return QuietInsert(row.TradeID, row.InsertSql(), parent);
}

bool InsertTransactionAssoInfoRow(const TransactionAssoInfoRow& row, QWidget* parent)
{
    return QuietInsert(row.TradeID, row.InsertSql(), parent);
}

// Decides from the driver's native code whether the failure is a duplicate key, then leaves the
// wording to the overload below.
void ShowInsertFailureNotice(const QString& nativeCode, const QString& errorText, const QString& sql,
                             QWidget* parent)
{
    ShowInsertFailureNotice(IsDuplicateKeyError(nativeCode), nativeCode, errorText, sql, parent);
}

// For callers that already know whether the key was a duplicate. Both boxes end with the statement
// itself, so the user sees which row was refused.
void ShowInsertFailureNotice(bool duplicate, const QString& nativeCode, const QString& errorText, const QString& sql,
                             QWidget* parent)
{
    // A duplicate shows the database text in its heading line; other failures show the code first
    // and the text only when it is not blank, which avoids an empty line in the box.
    if (duplicate)
        Dialogs::Critical(parent, QStringLiteral("插入数据库错误："),
                          QStringLiteral("已存在重复的记录：") + errorText + QLatin1Char('\n') + sql);
    else
        // The database's own reason: on SQLite every constraint failure shares one code.
        Dialogs::Critical(parent, QStringLiteral("未能正确插入数据库"),
                          QStringLiteral("错误代码：") + nativeCode + QLatin1Char('\n') +
                              (errorText.trimmed().isEmpty() ? QString() : errorText.trimmed() + QLatin1Char('\n')) +
                              sql);
}

// A duplicate is reported by trade ID alone, without the statement; other failures give code and
// statement. The database's error text is not passed in, so it cannot appear here.
void ShowQuietInsertFailure(const QString& tradeId, const QString& nativeCode, const QString& sql,
                            QWidget* parent)
{
    if (IsDuplicateKeyError(nativeCode))
        Dialogs::Critical(parent, QStringLiteral("错误："), QStringLiteral("插入失败，已存在重复的记录：") + tradeId);
    else
        Dialogs::Critical(parent, QStringLiteral("未能正确插入数据库"),
                          QStringLiteral("错误代码：") + nativeCode + QLatin1Char('\n') + sql);
}
