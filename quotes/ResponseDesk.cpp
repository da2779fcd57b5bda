/*
 * Turns a counterparty's answer to an inquiry into a response row, and a quoted response into a
 * booked trade. For entry, CheckResponseEntry screens the form and BuildEnteredResponse packs
 * parameters, quote and size into one JSON text. For booking, LoadResponseStructure reads the row
 * back, lays its JSON members over the inquiry's product and adds market parameters;
 * BookResponseLeg then prepares and books its own copy of the leg. ResponseInitialPrice uses the
 * same overlay to propose a price. Nothing is remembered between calls.
 */
#include "quotes/ResponseDesk.h"

#include "foundation/JsonHelpers.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "foundation/TenorSchedule.h"
#include "foundation/NumberFormat.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "stores/MarketCurves.h"
#include "stores/SpotPrices.h"
#include "stores/UserBooks.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace ResponseDesk {

namespace {

// BuildEnteredResponse writes this type and LoadResponseStructure demands it, so changing the text
// would make rows already stored unbookable.
const QString kQuoted = QStringLiteral("已报价");
// The size is stored under this key, and a total notional given at booking is set under it again.
const QString kNotional = QStringLiteral("名义本金");

// A filter of one key; an empty key would select every row.
QString KeyFilter(const QString& column, const QString& value)
{
    return BuildWhereClause(QStringList{value}, QStringList{column});
}

} // namespace

QString InquiryListFilter(const QString& code, const QString& initiator, const QDate& start, const QDate& end)
{
    QString filter = BuildWhereClause(QStringList{code.trimmed(), initiator.trimmed()},
                                      QStringList{QStringLiteral("UnderlierCode"), QStringLiteral("Initiator")});
    // 5 March 2024 as both start and end gives "20240305 0:0:0" to "20240305 23:59:59", so a
    // single day is covered whole.
    const QString from = start.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(" 0:0:0");
    const QString to = end.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(" 23:59:59");
    filter = AppendWhereCondition(filter, SqlDateRangeCondition(from, to, QStringLiteral("InquiryTime")));
    // The ordering goes on last, because SQL takes no further condition after it.
    return filter + QStringLiteral(" order by InquiryTime desc");
}

QString ResponsesOfInquiryFilter(const QString& inquiryNo)
{
    return QStringLiteral("where InquiryNO = ") + SqlLiteral(inquiryNo);
}

bool ReadResponse(const QString& responseNo, ResponseRow& out)
{
    // A blank number would make KeyFilter select the whole table, and its first row would pass for
    // the one asked for. On any false return, out is left as it was.
    if (responseNo.trimmed().isEmpty())
        return false;
    ResponseTable table;
    if (!table.Query(QStringLiteral("response"), KeyFilter(QStringLiteral("ResponseNO"), responseNo.trimmed())) ||
        table.rows.empty())
        return false;
    out = table.rows.front();
    return true;
}

bool ReadInquiry(const QString& inquiryNo, InquiryRow& out)
{
    if (inquiryNo.trimmed().isEmpty())
        return false;
    InquiryTable table;
    if (!table.Query(QStringLiteral("inquiry"), KeyFilter(QStringLiteral("InquiryNO"), inquiryNo.trimmed())) ||
        table.rows.empty())
        return false;
    out = table.rows.front();
    return true;
}

// A null, an array or a nested object keeps its key but gets an empty text. Numbers are written
// with up to 15 significant digits, so 0.1 comes out as "0.1".
ParamPairs JsonTextPairs(const QString& text)
{
    ParamPairs pairs;
    const QJsonObject object = StringToJsonObject(text);
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        QString shown;
        if (value.isString())
            shown = value.toString();
        else if (value.isDouble())
            shown = QString::number(value.toDouble(), 'g', 15);
        else if (value.isBool())
            shown = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        pairs.emplace_back(it.key(), shown);
    }
    return pairs;
}

QString CheckResponseEntry(const ResponseEntry& entry)
{
    if (entry.inquiryNo.trimmed().isEmpty())
        return QStringLiteral("请填写'询价编号'，可以尝试双击列表中的一行");
    if (entry.counterparty.trimmed().isEmpty())
        return QStringLiteral("请填写'交易对手'");
    const QString quote = entry.quoteValue.trimmed();
    // "-" counts as no quote. A quote in words passes, since nothing here asks for a number.
    if (quote.isEmpty() || quote == QLatin1String("-"))
        return QStringLiteral("请填写正确的'报价'");
    return QString();
}

ResponseRow BuildEnteredResponse(const ResponseEntry& entry)
{
    QJsonObject param;
    for (const auto& [name, value] : entry.inquiryParams)
        InsertJsonPair(param, {name, value});
    InsertJsonPair(param, {entry.quoteField, entry.quoteValue});
    InsertJsonPair(param, {kNotional, entry.size});
    // JSON members come back in key order, so position cannot tell which one is the quote; this
    // entry names it.
    InsertJsonPair(param, {QStringLiteral("报价字段"), entry.quoteField});

    ResponseRow row;
    row.ResponseNO = entry.responseNo;
    row.InquiryNO = entry.inquiryNo;
    row.CounterParty = entry.counterparty;
    row.responsetime = entry.time.toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
    row.responsetype = kQuoted;
    row.param = JsonObjectToString(param);
    row.response = entry.quoteValue.trimmed();
    bool number = false;
    const double size = entry.size.toDouble(&number);
    // A size that does not parse as a number is stored as 0 in the column, while the JSON keeps
    // the text as typed.
    row.notional = number ? size : 0.0;
    return row;
}

QString WithoutGroupSeparators(const QString& text)
{
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (!grouped.match(text).hasMatch())
        return text;
    QString plain = text;
    return plain.remove(QLatin1Char(','));
}

// The checks that need only the arguments and the response row come first; the leg is not handed
// to anything that could change it before LoadOptionStructure. The layers then go on in a fixed
// order: the inquiry's product, the response's parameters, the entered notional, and last the
// market parameters, which depend on the term and underlier the earlier layers settled.
QString LoadResponseStructure(OptionStructure& leg, const QString& responseNo, const QString& counterparty,
                              int bookId, const QString& initialPrice, const QString& totalNotional,
                              const QString& source)
{
    ResponseRow response;
    if (!ReadResponse(responseNo, response))
        return QStringLiteral("成交簿记失败，没有找到'%1'的回应").arg(counterparty);
    if (response.responsetype != kQuoted)
        return QStringLiteral("请先输入'%1'的回应").arg(counterparty);
    // A negative number is no book either.
    if (bookId <= 0)
        return QStringLiteral("请输入正确的簿记账户");
    // The book field takes any typed number: another user's book is refused.
    const QString foreign = BookingRefusal(QString::number(bookId));
    if (!foreign.isEmpty())
        return foreign;
    // A percent leg's levels and premium are converted at this price: "3,500"
    // or "abc" would book them in raw percent.
    bool number = false;
    const double price = initialPrice.trimmed().toDouble(&number);
    if (!number || !std::isfinite(price) || price <= 0)
        return QStringLiteral("成交簿记失败，无效的'初始价格'");

    // An empty notional would book a trade without size: the leg keeps its own.
    // A notional written with group separators ("3,500,000") is the number;
    // any other text is refused with the field named, not booked as 0.
    QString notional = totalNotional.trimmed();
    if (!notional.isEmpty()) {
        notional = WithoutGroupSeparators(notional);
        bool amount = false;
        const double size = notional.toDouble(&amount);
        if (!amount || !std::isfinite(size) || size <= 0)
            return QStringLiteral("成交簿记失败，无效的'总名义本金'：%1").arg(totalNotional.trimmed());
    }

    bool read = true;
    LoadOptionStructure(response.InquiryNO, leg, &read);
    // The response's few fields alone are not the product asked about.
    if (!read)
        return QStringLiteral("成交簿记失败，询价%1的产品读取失败").arg(response.InquiryNO);
    for (const auto& [name, value] : JsonTextPairs(response.param))
        leg.SetParam(name, value);
    // Set after the response's parameters so that the entered total wins: a response quoted on
    // 1000000 and booked with "3,500,000" ends with "3500000".
    if (!notional.isEmpty())
        leg.SetParam(kNotional, notional);

    const QString term = leg.GetParam(QStringLiteral("期限"));
    // "-" marks a term not given and counts as 0 days instead of going through TenorToDays.
    const int days = term == QLatin1String("-") ? 0 : TenorToDays(term);
    FillMarketParams(leg, source, leg.GetParam(QStringLiteral("标的物")), GetToday(), days);
    return QString();
}

// Overlays the response on the product as LoadResponseStructure does, but on a leg of its own that
// is thrown away. The read flag separates an empty result caused by a failed read from one where
// no usable price exists.
QString ResponseInitialPrice(const ResponseRow& response, bool* read)
{
    OptionStructure leg;
    bool whole = true;
    if (read)
        *read = true;
    // A leg whose rows could not be read proposes nothing rather than the spot.
    if (!LoadOptionStructure(response.InquiryNO, leg, &whole) && !whole) {
        if (read)
            *read = false;
        return QString();
    }
    for (const auto& [name, value] : JsonTextPairs(response.param))
        leg.SetParam(name, value);
    bool number = false;
    double price = leg.GetParam(QStringLiteral("期初价格")).trimmed().toDouble(&number);
    // A missing, worded, zero or negative price falls back to the spot, which has to pass the same
    // test below before it is proposed.
    if (!number || !std::isfinite(price) || price <= 0)
        price = UnderlyingSpot(leg.GetParam(QStringLiteral("标的物")));
    return std::isfinite(price) && price > 0 ? StoredNumberText(price) : QString();
}

// The leg is taken by value, so numbering and preparing it leave the caller's leg alone and
// another attempt starts from the unprepared terms. Each refusal returns before either booking
// call and reports tradeNo as the number tried.
int BookResponseLeg(OptionStructure leg, const QString& tradeNo, const QString& initialPrice, int bookId,
                    const QString& client, const std::function<QString()>& next, QString* bookedAs,
                    QString* refusal)
{
    leg.SetTradeNo(tradeNo);
    QString failure = BookingRefusal(QString::number(bookId));
    // A term whose open days the calendar cannot count would be valued on no year.
    if (failure.isEmpty())
        failure = TermPastCalendarText(leg.GetParam(QStringLiteral("到期日")).toInt());
    if (!failure.isEmpty()) {
        if (refusal)
            *refusal = failure;
        if (bookedAs)
            *bookedAs = tradeNo;
        return -1;
    }
    // Must come before booking: this step converts percent premium and levels to amounts at the
    // initial price, and a failed conversion ends the deal here.
    if (!leg.Prepare(initialPrice, &failure)) {
        if (refusal)
            *refusal = tradeNo + QStringLiteral("的权利金或价格水平无法换算为金额，未簿记：") + failure;
        if (bookedAs)
            *bookedAs = tradeNo;
        return -1;
    }
    const int result = next ? leg.BookTradeUnderNewNumber(1, static_cast<unsigned>(bookId), client, next)
                            : leg.BookTrade(1, static_cast<unsigned>(bookId), client);
    // Read from the leg after booking, since the call with next may have moved the deal to another
    // number than tradeNo.
    if (bookedAs)
        *bookedAs = leg.PricingNo();
    return result;
}

} // namespace ResponseDesk
