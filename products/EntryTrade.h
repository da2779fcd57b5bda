#pragma once

#include "app/records/OtcTradeRecords.h"
#include "foundation/SqlText.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class OptionStructure;
class QWidget;

// The entry window's trade as texts of its form, and what saving it writes.

struct EntryForm
{
    QString tradeId;
    QString bookAccount;
    QString counterparty;
    QString direction;
    QString confirmationDate;  // yyyyMMdd
    QString startDate;
    QString expiryDate;
    QString settlementDate;
    QString exerciseDate;
    QString underlying;
    QString quantity;
    QString notional;
    QString initialPrice;
    QString strike;
    QString premium;
    QString volatility;
    QString structureType;
    QString exerciseStyle;
    QString confirmationId;
    QString currency;
    QString settlementCurrency;
    QString exchangeRate;
    QString trader;
    QString sales;
    // What the form showed of a stored trade: a figure still as shown is not
    // the user's, and the stored one stays.
    QString shownQuantity;
    QString shownStrike;
    QString shownPremium;
    // The leg the window shows (none when its parameter table is empty): a
    // new trade stores its parameter rows, which the desk's valuation reads.
    const OptionStructure* leg = nullptr;
};

TransactionInfoRow EntryDealRow(const EntryForm& form);
TransactionAssoInfoRow EntrySideRow(const EntryForm& form);
// Figures that are not numbers are written as null, a strike left empty or
// "-" too (no strike is null on every path).
OptionStructureRow EntryLegRow(const EntryForm& form);

// The form's part of a stored trade's deal and side rows, as updates; a
// trade moved to another book takes that book's operation type (the deal's).
QString EntryDealUpdateSql(const TransactionInfoRow& deal, bool bookMoved);
QString EntrySideUpdateSql(const TransactionAssoInfoRow& side);
// The form's figures where the windows read a stored leg, its parameter rows
// (交易, dates, 标的物, 波动率, 行权方式), as updates of the rows there are; a
// field that is empty keeps its row. The terms go through the terms writer.
QStringList EntryParamUpdateSqls(const EntryForm& form);
// The terms the form gives a stored trade: the notional and initial price,
// and the quantity, strike and premium only where the user changed what the
// form showed.
struct TradeTerms;
TradeTerms EntryTerms(const EntryForm& form);

// The quantity the form shows for a leg's notional and initial price, by the
// one rule (TradeQuantity) to its last digit; empty when it gives none.
QString FormQuantityText(const QString& notional, const QString& initialPrice, const QString& underlying);
// The question to ask when the form's quantity is not the one rule's
// (FormQuantityText); empty when it is, or either is no number.
QString QuantityOffTheRule(const EntryForm& form);

// False, after a warning box, when no trade number is given: the where
// clauses would then read every trade's rows and the inserts write rows
// without a number.
bool TradeNumberGiven(const QString& tradeId, QWidget* parent);

// The stored premium of the trade as the form shows it; empty when the trade
// has no option_structure row or no premium; `read` (when given) false when
// the read failed.
QString StoredPremiumText(const QString& tradeId, bool* read = nullptr);

// Empty when the trade stored under the number (if any) is the user's
// (IsOwnTradeBook), else the refusal that names it and its book; a failed
// read is refused too (读取失败).
QString StoredTradeRefusal(const QString& tradeId);

// Saves the trade. A number without a stored leg gets its three rows, and
// the shown leg's parameter rows with the form's terms, in one transaction
// ("添加成功" after the commit; a failure rolls back and tells why); its
// OperationType follows its book's type as the booking's ("复制": "SELF"); a stored one gets its deal and side data added where missing and its
// leg overwritten; a premium that is no number ("-") keeps the stored one. A
// code that names no security, a book of another user (BookingRefusal, its
// box naming the book) or a stored trade of another user's book
// (StoredTradeRefusal) writes nothing. True when the leg row was written.
//
// With nextNumber, form.tradeId is a number handed out for this new trade
// alone: a stored row under it means another desk took it, so the trade
// takes nextNumber() and is written again (up to kHandedNumberTries numbers,
// the last refusal told as above) and form.tradeId says where it went.
bool SaveEntryTrade(EntryForm& form, QWidget* parent, const std::function<QString()>& nextNumber = {});

// Puts price in the form's initial price. A strike, a price of the old
// initial price, moves to the same share of the new one (strike x new / old);
// a strike or an old price that is no number stays.
void MoveFormToInitialPrice(EntryForm& form, const QString& price);
// What MoveFormToInitialPrice moves besides the initial price: "行权价" when
// the strike moves, else nothing.
QStringList FormMovedLevels(const EntryForm& form);

// What a leg puts into the form, by the ids of its parameters.
struct LegFormFields
{
    QString structure;
    QString volatility;
    QString exerciseStyle;  // as the "行权方式" chooser names it; empty when the leg gives none
    QString callPut;        // "涨" or "跌" from the leg's "方向"; empty when it gives none
    QString strike = QStringLiteral("-");
    QString premium = QStringLiteral("-");
    QString underlying;
    QString initialPrice;
    QString notional;
    QString startDate;  // yyyyMMdd as the leg holds it
    QString endDate;
    QString observationDates;
    QString knockOut;
    QString coupon;
    QString knockIn;
};
LegFormFields FieldsOfLeg(const OptionStructure& leg);

// The exchange rate the form shows for a stored one: a rate that is no
// positive number is no rate (the booking of a priced leg stores 0); between
// one currency and itself it is 1, else "-".
QString ExchangeRateText(double stored, const QString& currency, const QString& settlementCurrency);

// A stored number as a field or a list shows it: without the binary noise
// past the 15th significant digit ("0.2507499999999999" reads "0.25075"); a
// text that is no single number stays as it is.
QString FieldNumberText(const QString& text);

// The leg's "权利金" as the form and the booking hold it, an amount: a leg in
// percent price mode gives that percent of its "名义本金" ("10" of 1000000 is
// "100000"); "-" when the leg gives none that can be read.
QString PremiumAmountText(const OptionStructure& leg);
