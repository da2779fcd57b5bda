#pragma once

#include "app/records/ResponseRow.h"
#include "quotes/InquiryRecords.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class OptionStructure;

// What the quote and response management and the response entry do with the
// inquiry and response tables, apart from their windows.
namespace ResponseDesk {

using ParamPairs = std::vector<std::pair<QString, QString>>;

// Filter of the inquiry list: code and initiator (trimmed; empty ones drop
// out), InquiryTime from the start date's first second to the end date's
// last, newest first.
QString InquiryListFilter(const QString& code, const QString& initiator, const QDate& start, const QDate& end);
// "where InquiryNO = '…'" of the responses to one inquiry.
QString ResponsesOfInquiryFilter(const QString& inquiryNo);

// The one row of that number; false when there is none or the read fails.
bool ReadResponse(const QString& responseNo, ResponseRow& out);
bool ReadInquiry(const QString& inquiryNo, InquiryRow& out);

// Members of a JSON object text in key order, each value as text; nothing for
// an empty or malformed text.
ParamPairs JsonTextPairs(const QString& text);

// What the response entry form holds when it is stored.
struct ResponseEntry
{
    QString responseNo;
    QString inquiryNo;
    QString counterparty;
    QDateTime time;
    ParamPairs inquiryParams;  // the parameter list, top to bottom
    QString quoteField;        // "权利金", "敲出票息" or "红利票息"
    QString quoteValue;
    QString size;
};

// The refusal text of an entry (inquiry number, counterparty, then quote,
// each trimmed); empty when it can be stored.
QString CheckResponseEntry(const ResponseEntry& entry);
// The quoted row the entry stores: the inquiry's parameters, then the quote
// under its field, the size as "名义本金" and the field as "报价字段".
ResponseRow BuildEnteredResponse(const ResponseEntry& entry);

// "3,500,000" as "3500000"; a text whose commas are not groups of three
// digits stays as it is.
QString WithoutGroupSeparators(const QString& text);

// Fills the leg of a booking from a quoted response: the inquiry's product,
// the response's parameters over it, the total notional (when given) and the
// market parameters of the source still missing. The refusal text, empty when
// the leg is filled; a refused leg stays as it was.
QString LoadResponseStructure(OptionStructure& leg, const QString& responseNo, const QString& counterparty,
                              int bookId, const QString& initialPrice, const QString& totalNotional,
                              const QString& source);

// The initial price a deal on the response starts from: the 期初价格 of its
// product with the response's terms over it, else the underlying's spot;
// empty when neither is a positive number or the product could not be read
// (`read`, when given, false then).
QString ResponseInitialPrice(const ResponseRow& response, bool* read = nullptr);

// Numbers the leg, prepares it at the initial price and books it as a
// client's trade; BookTrade's result. With next, tradeNo was handed out for
// this deal alone and gives way to next() when another desk booked it
// meanwhile (OptionStructure::BookTradeUnderNewNumber); bookedAs, when
// given, gets the number the deal was booked (or last tried) under. A leg
// whose percent terms cannot be converted at the price, or whose book is not
// the user's (BookingRefusal), books nothing: -1, with the reason in refusal
// when given.
int BookResponseLeg(OptionStructure leg, const QString& tradeNo, const QString& initialPrice, int bookId,
                    const QString& client, const std::function<QString()>& next = {},
                    QString* bookedAs = nullptr, QString* refusal = nullptr);

} // namespace ResponseDesk
