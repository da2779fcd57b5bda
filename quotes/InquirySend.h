#pragma once

#include "quotes/InquiryRecords.h"

#include <QString>
#include <QStringList>

class OptionStructure;

// Turning one priced product into an inquiry with a response awaited from each
// chosen counterparty. No widgets here: the inquiry panel gathers the choices.
namespace InquirySend {

// The inquiry row of the product: number, underlying and its name, structure,
// notional ("0" without one), the must-reply parameters as JSON, direction,
// the trimmed initiator and `time` ("yyyyMMdd HH:mm:ss").
InquiryRow BuildInquiryRow(const OptionStructure& product, const QString& direction, const QString& initiator,
                           const QString& time);

// The JSON text of the product's parameters that its structure must have
// answered; empty when the catalogue cannot be read or none applies.
QString MustReplyParamJson(const OptionStructure& product);

// The security name of a code as the inquiry stores it; "INV_SECU" when unknown.
QString UnderlierNameOf(const QString& code);

// Stores the product's parameters and the inquiry, then one awaiting response
// per counterparty in order. Returns the number of responses written; a product
// without a pricing number writes nothing. kStructureNotStored, with nothing
// written, when its number holds other parameters (a booked trade's) or its
// parameters could not be read or stored.
constexpr int kStructureNotStored = -1;
int SendInquiry(const OptionStructure& product, const InquiryRow& inquiry, const QStringList& counterparties);

// Up to five counterparties with the most responses, most first; empty when
// the select fails.
QStringList FrequentCounterparties();

// The current local time in the inquiry's format.
QString InquiryTimeNow();

} // namespace InquirySend
