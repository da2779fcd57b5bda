#include "quotes/ResponseComparison.h"

#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"

#include <algorithm>

namespace {

QString G6(double x)
{
    return QString::number(x, 'g', 6);
}

} // namespace

void ResponseSummary::SetResponses(std::vector<ResponseRow> rows)
{
    responses = std::move(rows);
    quoteCount = 0;
    for (const ResponseRow& row : responses) {
        bool number = false;
        const double x = row.response.trimmed().toDouble(&number);
        // "-" of an unanswered response or a worded quote says nothing of the price.
        if (!number)
            continue;
        highest = quoteCount == 0 ? x : std::max(highest, x);
        lowest = quoteCount == 0 ? x : std::min(lowest, x);
        ++quoteCount;
    }
}

QStringList ResponseSummary::Cells() const
{
    const QString dash = QStringLiteral("-");
    QStringList cells{inquiry.PriceNO, inquiry.UnderlierCode, inquiry.UnderlierName, inquiry.Term, inquiry.Struct,
                      inquiry.Direction, FormatThousands(inquiry.Notional.toDouble(), 0), inquiry.Direction,
                      inquiry.Direction};
    if (quoteCount == 0)
        cells << dash << dash << dash;
    else
        cells << G6(highest) << G6(lowest) << G6(highest - lowest);
    return cells;
}

QStringList ResponseSummary::DetailCells(const ResponseRow& response)
{
    return {response.InquiryNO, response.CounterParty, response.response, G6(response.notional)};
}

namespace ResponseComparison {

QString Filter(const QString& code, const QString& priceNo, const QString& inquiryNo)
{
    return BuildWhereClause(
        QStringList{code.trimmed(), priceNo.trimmed(), inquiryNo.trimmed()},
        QStringList{QStringLiteral("UnderlierCode"), QStringLiteral("PriceNO"), QStringLiteral("InquiryNO")});
}

bool Load(const QString& filter, ResponseSummaryMap& out)
{
    out.clear();
    InquiryTable inquiries;
    if (!inquiries.Query(QStringLiteral("inquiry"), filter))
        return false;
    for (const InquiryRow& row : inquiries.rows) {
        if (out.count(row.PriceNO))
            continue;  // a later inquiry of the number adds nothing: the group is its first one's
        ResponseSummary& summary = out[row.PriceNO];
        summary.inquiry = row;
        if (row.InquiryNO.isEmpty())
            continue;  // an empty key would read every response
        ResponseTable responses;
        // A group whose responses cannot be read would show no quotes, as if none had come.
        if (!responses.Query(QStringLiteral("response"),
                             BuildWhereClause(QStringList{row.InquiryNO}, QStringList{QStringLiteral("InquiryNO")}))) {
            out.clear();
            return false;
        }
        summary.SetResponses(std::move(responses.rows));
    }
    return true;
}

} // namespace ResponseComparison
