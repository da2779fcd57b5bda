#pragma once

#include "app/records/ResponseRow.h"
#include "quotes/InquiryRecords.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// The answers to one product side by side: inquiries grouped by their pricing
// number, with the highest and lowest numeric quote and their spread.
struct ResponseSummary
{
    InquiryRow inquiry;  // the first inquiry of the pricing number
    std::vector<ResponseRow> responses;
    int quoteCount = 0;  // responses whose quote is a number
    double highest = 0.0;
    double lowest = 0.0;

    // Takes the responses; quotes that are no number stay out of the extremes.
    void SetResponses(std::vector<ResponseRow> rows);
    // Summary-list cells: pricing number to spread; "-" for the extremes
    // and the spread of a group without a numeric quote.
    QStringList Cells() const;
    // Detail-list cells of one response.
    static QStringList DetailCells(const ResponseRow& response);
};

// Ordered by pricing number; inquiries without one share the empty key.
using ResponseSummaryMap = std::map<QString, ResponseSummary>;

namespace ResponseComparison {

// Filter over UnderlierCode, PriceNO and InquiryNO (each trimmed; empty ones
// drop out).
QString Filter(const QString& code, const QString& priceNo, const QString& inquiryNo);
// Reads the inquiries in database order and the responses of each group's
// first inquiry; false when the inquiries or any group's responses cannot be
// read (map then empty).
bool Load(const QString& filter, ResponseSummaryMap& out);

} // namespace ResponseComparison
