#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class OptionStructure;

// Generating many inquiries at once: every combination of underlyings,
// parameter values and terms of one structure becomes a stored product with
// its inquiry and one awaited response per recipient. No widgets here.

// One line of the batch panel's parameter table: a parameter name and its
// values separated by ";".
struct BatchParamRow
{
    QString Name;
    QString Values;
};

// What one press of the batch button works from, as the panel's fields hold it.
struct BatchInquiryInput
{
    QString Structure;
    QString Notional;
    QString Underlyings; // codes separated by ";"
    QString Terms;       // terms separated by ";"
    QString Recipients;  // counterparties separated by ";"
    QString Initiator;
    std::vector<BatchParamRow> Params;
};

struct BatchInquiryResult
{
    int Products = 0;
    int Recipients = 0;
    // Products whose inquiry row was stored.
    int SavedInquiries = 0;
};

namespace BatchInquiry {

// The batch fields are lists separated by ";"; empty entries stay (an empty
// field is one empty entry).
QStringList SplitEntries(const QString& text);

// Generates every product below `row` of the parameter rows: each value of
// the row in turn, then the rows below it, then each term with a new pricing
// number. Each product is appended to `products` and its parameters stored.
void ExpandBatchProducts(const std::vector<BatchParamRow>& params, std::size_t row, const QStringList& terms,
                         OptionStructure& working, std::vector<OptionStructure>& products);

// The products of the input in generation order, each stored.
std::vector<OptionStructure> GenerateProducts(const BatchInquiryInput& input);

// The JSON text of the product's "方向", "行权价" and "期限" that are set.
QString BatchParamJson(const OptionStructure& product);

// Generates the products, then stores one inquiry per product and one awaited
// response per product and recipient.
BatchInquiryResult RunBatchInquiry(const BatchInquiryInput& input);

// The recipients text with the name added at its end; false (text unchanged)
// when an entry already holds exactly that name.
bool AddRecipient(QString& recipients, const QString& name);

} // namespace BatchInquiry
