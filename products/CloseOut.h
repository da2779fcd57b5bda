#pragma once

#include "app/records/OtcTradeRecords.h"
#include "pricing/params/MarketInputs.h"

#include <QString>

#include <cmath>

class OptionStructure;
class QWidget;

// Closing out a booked OTC trade in part or in full: the checks of the
// inputs, the valuation of the closed part and the two rows it writes.

struct CloseOutInput
{
    QString tradeId;
    QString date;               // yyyyMMdd; empty when no date is given
    QString type;               // 平仓, 强平, ...
    QString price;              // underlying price at termination, as typed
    QString volatility;
    QString amount;             // quantity or principal to close
    bool byQuantity = true;
    QString remainingQuantity;  // outstanding, as shown
    QString currentNotional;
};

// The checks in order; the warning text of the first that fails (titled
// "警告"), empty when every check passes. The price must be a number above
// 0, the volatility one that CloseOutVolatility reads, a quantity a whole
// number (or the whole rest) and a principal a number above 0.
QString CheckCloseOutInput(const CloseOutInput& in);

// The typed volatility as the fraction every trade stores: "0.25" or "25%"
// give 0.25. NaN for text that is no number and for more than 200 % ("20" is
// a percent without its sign, refused rather than guessed).
double CloseOutVolatility(const QString& text);

// The quantity a close-out by quantity stores: a whole number as
// WholeQuantityText gives it, or the whole rest (remaining, as stored, a
// fraction of a unit included); empty otherwise.
QString CloseQuantityText(const QString& text, const QString& remaining);

// Whether a typed amount is the whole rest as read (remaining quantity or
// notional left): equal to it but for the digits the window shows, or the
// noise of a binary fraction.
bool IsWholeRest(const QString& typed, const QString& rest);

// What a close-out stores of its amount, from what was read (the input's
// remaining quantity and notional left) and the trade's initial price: the
// quantity text, the notional it closes and the notional it leaves. By
// quantity the notional is quantity x price; by principal the quantity is
// principal / price. The whole rest, typed as stored or as shown, either
// way closes the notional left exactly and leaves 0.
struct CloseOutAmounts
{
    QString quantity;
    double notional = 0;
    double left = 0;
};
CloseOutAmounts CloseOutAmountsOf(const CloseOutInput& in, double initialPrice, double multiplier);

// A whole quantity as the integer text that is stored ("1e5" gives
// "100000"); empty when the text is no whole number.
QString WholeQuantityText(const QString& text);

// Price per unit of the trade's remaining option at the termination date, spot
// and volatility, valued as the books value the stored trade (the leg's pricing
// number) that day: its observed state applied (knocked in, knocked out at its
// payment, a knock-in barrier knocked in as its European option), its life by
// the books' rule. False when it cannot be priced; problems (when given) gets
// the market inputs (the volatility typed, the leg's rate and dividend) that
// cannot be priced with.
bool PriceAtTermination(const OptionStructure& leg, int terminationDate, double spot, double volatility,
                        double& price, MarketInputProblems* problems = nullptr);

// The volatility the desk's books value the trade with on `date` (the curves
// of the user's "trade.vol" at the moneyness of the previous close), to its
// last digit: the close-out window's default. NaN when there is none. Only
// reads: no observation row is written and nothing is said.
double DeskVolatility(const QString& tradeId, int date);

// The first option_structure row of the trade; false when it has none or
// the read failed, which `read` (when given) tells apart.
bool FirstStructureRow(const QString& tradeId, OptionStructureRow& row, bool* read = nullptr);

// Why the close-out window cannot close the trade out, empty when it can: a
// trade without parameter rows (saved by hand in the entry window) has no
// structure or maturity to value it with.
QString CloseOutWindowRefusal(const QString& tradeId);

// A stored close-out counted again now, from its own date, underlying price,
// volatility and quantity, on the road and with the sign of a close-out made
// today: `pl` its 了结损益, `value` the closed part's value, `direction` the
// trade's side; `legPl` and `legValue` the same on the leg's own rate and
// dividend instead of the desk's curves. boughtOnly: a sold trade is left
// unvalued. Nothing is said on
// screen; the read of the trade's state may correct its observation rows as
// any valuation's does (the caller may roll them back).
struct RecountedCloseOut
{
    bool valued = false;
    bool read = true;  // false: a statement failed, nothing is known
    int direction = 0;  // 1 bought, -1 sold, 0 unknown (its leg not read)
    double pl = std::nan("");
    double value = std::nan("");
    double legPl = std::nan("");
    double legValue = std::nan("");
    QString why;  // when not valued
};
RecountedCloseOut RecountCloseOut(const TerminationInfoRow& row, bool boughtOnly = false);

// Writes the row and the revision line of the close-out in one transaction,
// telling the user the outcome. The row's settlement number was handed out
// for it alone: when another desk stored that number meanwhile, the row takes
// the next (NewSettlementNo, up to kHandedNumberTries numbers) and says so;
// row.SettlementID then holds the number it went under. True when stored.
bool RecordCloseOut(TerminationInfoRow& row);

// The close-out of the close-out window: checks, the structure and maturity
// of the stored trade, the valuation, the rows. The rest (quantity and
// notional) is read from the rows as it stores, whatever the input holds.
// Every refusal is told in a box. True when the termination row was written.
bool CloseOutBookedTrade(const CloseOutInput& given);

// The close-out of the entry window: the held leg gives the structure, the
// form's initial price the closed principal. True when the row was written.
bool CloseOutFromEntry(const CloseOutInput& in, const OptionStructure& heldLeg, const QString& initialPrice);
