/*
 * Turns a product into an inquiry row, stores it and opens one response row per counterparty.
 * BuildInquiryRow only gathers values, and SendInquiry does the writing in a fixed order:
 * structure, inquiry, responses. The pricing number ties the three together, as the key of the
 * stored parameters and as the inquiry number of both kinds of row. The other functions supply the
 * security name, the time text and the counterparties to offer first.
 */
#include "quotes/InquirySend.h"

#include "app/SqlHelpers.h"
#include "foundation/DeskClock.h"
#include "foundation/JsonHelpers.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/StructureCatalogueSql.h"
#include "stores/SecuInfoManager.h"

#include <QDateTime>
#include <QJsonObject>

#include <vector>

namespace {

constexpr int kFrequentCount = 5;

} // namespace

namespace InquirySend {

QString UnderlierNameOf(const QString& code)
{
    return FromLocal8(GetSecuNameOrInvalid(InstrumentIdOfQString(code)));
}

QString MustReplyParamJson(const OptionStructure& product)
{
    std::vector<QString> names;
    if (!QueryMustReplyParams(product.GetParam(QStringLiteral("结构")), names))
        return QString();
    QJsonObject object;
    const OptionStructure::ParamMap& params = product.Params();
    for (const QString& name : names) {
        const auto found = params.find(name);
        // A name the product does not hold is left out of the object, not written with an empty
        // value.
        if (found != params.end())
            object.insert(name, found->second);
    }
    return JsonObjectToString(object);
}

InquiryRow BuildInquiryRow(const OptionStructure& product, const QString& direction, const QString& initiator,
                           const QString& time)
{
    InquiryRow row;
    row.InquiryNO = product.PricingNo();
    row.UnderlierCode = product.GetParam(QStringLiteral("标的物"));
    row.UnderlierName = UnderlierNameOf(row.UnderlierCode);
    row.Struct = product.GetParam(QStringLiteral("结构"));
    const QString notional = QStringLiteral("名义本金");
    row.Notional = product.HasValue(notional) ? product.GetParam(notional) : QStringLiteral("0");
    row.Param = MustReplyParamJson(product);
    row.Direction = direction;
    row.Initiator = initiator.trimmed();
    row.InquiryTime = time;
    return row;
}

int SendInquiry(const OptionStructure& product, const InquiryRow& inquiry, const QStringList& counterparties)
{
    // Without a pricing number there is no structure to ask about (the window opened on its own).
    if (product.PricingNo().trimmed().isEmpty())
        return 0;
    // The rows under the number are this product's (an inquiry sent again),
    // or none yet: a number holding another structure (a booked trade's) is
    // never asked about as this one, nor written into.
    OptionStructure stored;
    // Tells apart the two ways loading can return false: nothing stored under the number, where
    // the product may be inserted, and a failed read, where nothing may be written.
    bool read = true;
    if (LoadOptionStructure(product.PricingNo(), stored, &read)) {
        const QString environment = QStringLiteral("定价环境");
        for (const auto& [name, value] : product.Params()) {
            const auto it = stored.Params().find(name);
            // The check runs one way: each parameter of the product except "定价环境" must be stored
            // with the same value, while further stored parameters do not matter.
            if (name != environment && (it == stored.Params().end() || it->second != value))
                return kStructureNotStored;
        }
    } else if (!read || !product.InsertDb()) {
        return kStructureNotStored;
    }
    // A failed save is in the log; the responses are opened all the same.
    SaveInquiry(inquiry);
    int written = 0;
    for (const QString& party : counterparties) {
        ResponseRow response;
        response.ResponseNO = QStringLiteral("-");
        response.InquiryNO = product.PricingNo();
        response.CounterParty = party;
        response.responsetype = QStringLiteral("待回应");
        response.response = QStringLiteral("-");
        // A failed insert is not counted and does not stop the loop, so three counterparties with
        // one failure give 2.
        if (InsertResponse(response))
            ++written;
    }
    return written;
}

QStringList FrequentCounterparties()
{
    std::vector<QString> names;
    if (!QueryColumnValues(
            QStringLiteral("select counterparty, count( *) num from response group by counterparty order by num desc"),
            names))
        return QStringList();
    QStringList out;
    for (const QString& name : names) {
        // The select sorts by count downwards, so stopping at the fifth name keeps the most
        // frequent ones.
        if (out.size() == kFrequentCount)
            break;
        out << name;
    }
    return out;
}

QString InquiryTimeNow()
{
    return ClockDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
}

} // namespace InquirySend
