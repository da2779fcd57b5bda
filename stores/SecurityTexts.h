#pragma once

#include "stores/InstrumentIds.h"

#include <QString>

#include <vector>

struct Tick;

// Checks of the security codes users type ("600000.SH") and the price texts
// of instruments, over the security information.

// True when the code names a security (or is a "12" number); otherwise false
// with the reason in error: a code without a market suffix is told so, any
// other unknown code is invalid. label names the field in the message.
bool CheckSecurityCodeLabeled(const QString& code, const QString& label, QString& error);
bool CheckSecurityCode(const QString& code, QString& error);
bool IsValidSecurityCode(const QString& code);

// Lets the user edit a list of securities as "code;code;..." in a text input
// dialog. Accepted with a text: the list becomes the codes that name a
// security, in the order typed (others are dropped silently). Cancelled or
// empty: the list stays as it was.
void EditSecurityList(std::vector<INSTRUMENT>& list);

// The price with the instrument's price decimals (6 for an instrument the
// security information does not hold); "-" for a missing or zero price.
QString FormatPrice(double x, INSTRUMENT id);
// The change of the last price against the reference price of the tick (the
// previous settlement for derivatives, the previous close otherwise), "1.23%";
// "-" when either price is missing or the reference is 0.
QString FormatQuoteChange(const Tick& tick);
// Average price of a fill: amount / volume / contract multiplier. NaN for no
// volume; -1 when the instrument, its class record or its multiplier is missing.
double AveragePriceOfAmount(INSTRUMENT id, double amount, int volume);
