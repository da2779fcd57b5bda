/*
 * Chooses which premium a save writes for a trade and words the notice shown when that premium is
 * replaced or taken from the model. PremiumToSave weighs the premium typed into the leg, the
 * booked one and the model's value, and records the outcome in a SavedPremium. PremiumChangeText
 * then reads only that struct's flags and amounts.
 */
#include "pricing_ui/pricing_panel/StructureSave.h"

#include "app/records/OtcTradeRecords.h"
#include "foundation/NumberFormat.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/TradeQuantity.h"

#include <algorithm>
#include <cmath>

namespace {

// The tolerance is relative to b, but never below 1e-9: against 1,000,000 a gap of 0.001 still
// counts as equal. A NaN on either side compares as different.
bool SameAmount(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

SavedPremium PremiumToSave(const OptionStructure& leg, const OptionStructure& stored, const OptionStructureRow* booked,
                           double quantity, double modelValue)
{
    SavedPremium out;
    const double typed = LegPremiumAmount(leg);
    const bool bookedPremium = booked && std::isfinite(booked->InitialValue);
    // A 加载 brings back the stored text: only another one is the user's.
    const QString name = QStringLiteral("权利金");
    // Text that differs from the stored parameter is not enough: it must also read as a finite
    // amount that differs from the booked one, so retyping the same premium in another format
    // changes nothing.
    const bool edited = std::isfinite(typed) && leg.GetParam(name).trimmed() != stored.GetParam(name).trimmed() &&
                        !(bookedPremium && SameAmount(typed, booked->InitialValue));
    if (bookedPremium && !edited) {
        out.initialValue = booked->InitialValue;
        // The stored figure to the last digit, while it still is this premium per unit.
        const double perUnit = booked->OptionValuePerShare;
        // The stored per-unit figure is kept only while multiplying it by the quantity gives the
        // booked premium, so a changed quantity forces a fresh division.
        out.perUnit = std::isfinite(perUnit) && SameAmount(perUnit * quantity, out.initialValue)
                          ? perUnit
                          : PremiumPerUnit(out.initialValue, quantity);
        return out;
    }
    // With a booked premium this point is reached only after an edit, so typed is finite and the
    // model's value never replaces a booked premium.
    out.initialValue = std::isfinite(typed) ? typed : modelValue;
    out.perUnit = PremiumPerUnit(out.initialValue, quantity);
    out.changed = bookedPremium && !SameAmount(out.initialValue, booked->InitialValue);
    out.booked = bookedPremium ? booked->InitialValue : 0;
    out.fromModel = booked && !bookedPremium && !std::isfinite(typed);
    return out;
}

QString PremiumChangeText(const SavedPremium& premium)
{
    if (premium.fromModel)
        return QStringLiteral("权利金按理论价格记为%1").arg(StoredAmountText(premium.initialValue));
    if (!premium.changed)
        return QString();
    return QStringLiteral("权利金已由%1改为%2").arg(StoredAmountText(premium.booked), StoredAmountText(premium.initialValue));
}
