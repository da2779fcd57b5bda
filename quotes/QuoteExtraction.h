#pragma once

#include "app/records/ResponseRow.h"

#include <QString>

// Reads a valuation answer ("定价编号:…", "理论估值:…" lines; full-width colons
// accepted) into the response: InquiryNO and response when their keys are
// there, type "已报价", time now. Lines with other than one colon are ignored.
bool ParseQuoteText(const QString& text, ResponseRow& response);

// True when the text named both the pricing number and the valuation.
bool HasQuoteKeys(const QString& text);
