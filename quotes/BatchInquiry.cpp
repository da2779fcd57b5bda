/*
 * Multiplies out the lists of a batch inquiry into single structures, stores them, and records an
 * inquiry with a pending response for each recipient. RunBatchInquiry drives it: GenerateProducts
 * starts one working structure per underlying, and ExpandBatchProducts fills in the parameter and
 * term combinations. Each structure's number then ties its inquiry and responses together. The
 * structures are all generated and handed to the database before the first inquiry is saved.
 */
#include "quotes/BatchInquiry.h"

#include "foundation/JsonHelpers.h"
#include "pricing/params/OptionStructure.h"
#include "quotes/InquiryRecords.h"
#include "quotes/InquirySend.h"
#include "stores/BusinessNumbers.h"

#include <QJsonObject>

namespace {

const QChar kSeparator = QLatin1Char(';');

} // namespace

namespace BatchInquiry {

// Empty parts count: "90;;100" gives three entries, and an empty text gives one empty entry rather
// than none, so a blank list still yields one combination. Entries are not trimmed.
QStringList SplitEntries(const QString& text)
{
    return text.split(kSeparator, Qt::KeepEmptyParts);
}

// Depth-first over the rows: each level sets its parameter to one value after another, and past
// the last row each term makes one structure. Two rows of 2 and 3 values with 2 terms add 12.
void ExpandBatchProducts(const std::vector<BatchParamRow>& params, std::size_t row, const QStringList& terms,
                         OptionStructure& working, std::vector<OptionStructure>& products)
{
    if (row >= params.size()) {
        for (const QString& term : terms) {
            working.SetParam(QStringLiteral("期限"), term);
            // Numbered before the copy and before InsertDb, so the returned structure and the
            // stored one share the number.
            working.SetTradeNo(NewPositionNo());
            products.push_back(working);
            working.InsertDb();
        }
        return;
    }
    const QString name = params[row].Name.trimmed();
    for (const QString& value : SplitEntries(params[row].Values)) {
        working.SetParam(name, value);
        ExpandBatchProducts(params, row + 1, terms, working, products);
    }
}

std::vector<OptionStructure> GenerateProducts(const BatchInquiryInput& input)
{
    std::vector<OptionStructure> products;
    const QStringList terms = SplitEntries(input.Terms);
    for (const QString& code : SplitEntries(input.Underlyings)) {
        // Fresh for each underlying, so no parameter carries over from the previous code.
        OptionStructure working;
        working.SetParam(QStringLiteral("结构"), input.Structure);
        working.SetParam(QStringLiteral("价格模式"), QStringLiteral("百分比"));
        working.SetParam(QStringLiteral("名义本金"), input.Notional);
        working.SetParam(QStringLiteral("标的物"), code);
        ExpandBatchProducts(input.Params, 0, terms, working, products);
    }
    return products;
}

QString BatchParamJson(const OptionStructure& product)
{
    QJsonObject object;
    for (const char* name : {"方向", "行权价", "期限"}) {
        const QString key = QString::fromUtf8(name);
        const QString value = product.GetParam(key);
        // A value of "-" is left out, so the object may hold fewer than three keys, or none.
        if (value != QLatin1String("-"))
            object.insert(key, value);
    }
    return JsonObjectToString(object);
}

BatchInquiryResult RunBatchInquiry(const BatchInquiryInput& input)
{
    BatchInquiryResult result;
    const std::vector<OptionStructure> products = GenerateProducts(input);
    const QStringList recipients = SplitEntries(input.Recipients);
    result.Products = static_cast<int>(products.size());
    result.Recipients = recipients.size();
    for (const OptionStructure& product : products) {
        const QString number = product.PricingNo();
        // Raised at most once per structure, so three successful saves under one number add 1 to
        // SavedInquiries, not 3.
        bool saved = false;
        for (const QString& recipient : recipients) {
            InquiryRow inquiry;
            inquiry.InquiryNO = number;
            inquiry.PriceNO = number;
            inquiry.UnderlierCode = product.GetParam(QStringLiteral("标的物"));
            inquiry.UnderlierName = InquirySend::UnderlierNameOf(inquiry.UnderlierCode);
            inquiry.Struct = input.Structure;
            inquiry.Term = product.GetParam(QStringLiteral("期限"));
            inquiry.Notional = input.Notional;
            inquiry.Param = BatchParamJson(product);
            inquiry.Direction = QStringLiteral("买");
            inquiry.Initiator = input.Initiator;
            inquiry.InquiryTime = InquirySend::InquiryTimeNow();
            // The first recipient inserts the row, each further one rewrites it.
            if (SaveInquiry(inquiry))
                saved = true;

            ResponseRow response;
            response.InquiryNO = number;
            response.CounterParty = recipient;
            response.responsetype = QStringLiteral("待回应");
            response.param = QStringLiteral("-");
            response.response = QStringLiteral("-");
            InsertResponse(response);
        }
        if (saved)
            ++result.SavedInquiries;
    }
    return result;
}

bool AddRecipient(QString& recipients, const QString& name)
{
    // Whole entries are compared, case included: AB is still new beside ABC. A name already listed
    // leaves the text unchanged.
    if (SplitEntries(recipients).contains(name))
        return false;
    recipients += kSeparator + name;
    return true;
}

} // namespace BatchInquiry
