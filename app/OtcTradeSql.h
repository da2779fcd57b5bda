#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

template <class Row>
class RowTable;
struct OptionStructureTierRow;
using OptionStructureTierTable = RowTable<OptionStructureTierRow>;

// Free SQL functions over the OTC trade tables that share the trade number
// TradeID: transaction_info, option_structure, option_structure_tier,
// termination_info and otc_clear_detail. Every text value goes in as an SQL
// string literal once (quotes doubled); numbers are written by the code.
// All run on the calling thread's shared connection; uses must not overlap.

// Parameters of a leg (option_structure_tier). True when the statement ran;
// nativeCode, when given, gets the error code of a refused insert.
bool InsertOptionStructureTier(const QString& tradeId, const QString& paramName, const QString& value,
                               QString* nativeCode = nullptr);
// The same with "replace into": one row per (TradeID, ParamName) afterwards.
bool ReplaceStructureTierRow(const QString& tradeId, const QString& paramName, const QString& value);
// The statement of one such row, "insert into" or, with replace, "replace into".
QString OptionStructureTierSql(bool replace, const QString& tradeId, const QString& paramName, const QString& value);
// 0, or -1 when the statement fails.
int UpdateOptionStructureParam(const QString& tradeId, const QString& paramName, const QString& value);
QString UpdateOptionStructureParamSql(const QString& tradeId, const QString& paramName, const QString& value);
// Appends the parameter rows of the trade; the number of rows the table then
// holds, or -1 (table as it was) when the read failed: no trade without rows.
int QueryOptionStructureTier(OptionStructureTierTable& table, const QString& tradeId);

// Terms of a trade. True when the statement ran.
// Each number as the shortest text that reads back as the same double, so a
// re-priced trade keeps its figures exactly.
bool UpdateStructureInitialPriceExact(const QString& tradeId, double initialPrice, double initialValue,
                                      double valuePerShare);
QString UpdateStructureInitialPriceExactSql(const QString& tradeId, double initialPrice, double initialValue,
                                            double valuePerShare);
// The strike (ExercisePrice) and the notional are written by the one terms
// writer (pricing/params/TradeTerms.h), never beside it.
bool UpdateOptionStructureVolatility(const QString& tradeId, double volatility);
// Dates as yyyymmdd.
bool UpdateTransactionTerms(const QString& tradeId, int32_t startDate, int32_t expirationDate,
                            const QString& underlyingCode);
// What else a booking writes of a leg besides its terms: the structure type,
// the exchange of the underlying, the direction and the settlement date
// (the expiry, as the booking sets it).
bool UpdateBookedLegTexts(const QString& tradeId, const QString& structureType, const QString& exchange,
                          const QString& direction, int32_t settlementDate);
// In its shortest exact form, the form in which the per-leg readers parse it.
bool UpdateTradeUnderlyingQty(const QString& tradeId, double quantity);
QString UpdateTradeUnderlyingQtySql(const QString& tradeId, double quantity);
// Trade numbers of client trades (OperationType other than "SELF") and of the
// desk's own; the number of ids the list then holds.
int ListClientTradeIds(QStringList& ids);
int ListSelfTradeIds(QStringList& ids);

// Highest stored numbers as text, "0" when none: trade numbers (T...),
// pricing numbers (P...) and termination numbers (TS...).
QString GetMaxTransactionTradeId();
QString GetMaxStructureTradeId();
QString GetMaxSettlementId();

// Notional left: the trade's NotinalPrincipleAmt less every close-out's
// TerminationNotionalAmt, with two decimals ("null" for a booked value that
// is not a number); empty when the trade is not stored or a read fails.
QString GetCurrentNotional(const QString& tradeId);
// Underlying quantity left per leg, joined by ","; empty when the trade is not
// stored or a statement fails (logged).
QString GetRemainingQuantity(const QString& tradeId);
// What the close-outs leave of a booked quantity: booked less the closed
// quantities to 15 significant digits, and 0 where the difference is only the
// noise of the subtraction (under a millionth of a millionth of the booked
// quantity), so that closing the rest as stored or as shown leaves nothing.
double QuantityLeft(double booked, const std::vector<double>& closed);
// Every close-out of the trade, whatever its date, summed as the remaining
// quantity counts them: their quantities (a text that is no number takes
// none) and their notionals (an unknown one takes none). False when the
// statement fails (logged), the sums then untouched.
bool SumClosedOut(const QString& tradeId, double& quantity, double& notional);
// Sum of TerminationNotionalAmt of the terminations dated up to and including
// `date` (yyyymmdd); NaN when there is none or the read fails.
double SumTerminatedNotional(const QString& tradeId, int32_t date);
// The same told whole or failed: false when the read fails; NaN in `sum`
// when there is none.
bool ReadTerminatedNotional(const QString& tradeId, int32_t date, double& sum);
// Every trade's sum of TerminationNotionalAmt dated up to and including
// `date`, by trade number; false when the statement fails (logged).
bool SumTerminatedNotionalByTrade(int32_t date, std::map<QString, double>& out);
// What is left of the booked notional after the close-outs in force today: a
// close-out counts from its own date, in every view of the trade (the trade
// and product lists here, the risk monitor's loading by the same date). One
// whose principal is unknown takes nothing.
double OutstandingNotional(const QString& tradeId, double booked);
// The same told whole or failed: false when the close-outs cannot be read
// (`left` then untouched), never the booked notional for what was not read.
bool ReadOutstandingNotional(const QString& tradeId, double booked, double& left);
// The booked quantity less the quantities of the close-outs in force today,
// counted as the notional is.
double OutstandingQuantity(const QString& tradeId, double booked);
// Close-out volatilities stored as a percent (20.0) before they were stored
// as fractions become fractions (0.2): no fraction a close-out accepts is
// above 2, so running it again changes nothing. False when it fails (logged).
bool TerminationVolatilitiesAsFractions();
// The clearing row's quantities (current and cumulatively terminated) made
// to hold a fraction of a unit where an earlier version declared them whole:
// a partial close-out of 0.2857 units accumulates as it is. Running it again
// changes nothing. False when it fails (logged).
bool ClearingQuantitiesAsFractions();
// Date and TradeState of the latest clearing row; false (outputs untouched)
// when there is none or the statement fails.
bool GetLatestClearState(const QString& tradeId, QString& state, QString& date);
// CurrentValue of the latest clearing row; 0 when there is none.
double GetOtcClearCurrentValue(const QString& tradeId);
// The same, NaN when there is none: a trade never cleared has no known initial value.
double FindOtcClearCurrentValue(const QString& tradeId);
