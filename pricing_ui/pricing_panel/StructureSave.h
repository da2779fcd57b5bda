#pragma once

#include <QString>

class OptionStructure;
struct OptionStructureRow;

// The premium figures 保存 writes over a stored trade. The booked premium is
// what every close-out values against: it stays unless the user typed another
// "权利金" into the leg, and then the window says so.
struct SavedPremium
{
    double initialValue = 0;  // option_structure.InitialValue
    double perUnit = 0;       // option_structure.OptionValuePerShare
    bool changed = false;     // a booked premium replaced by the user's
    double booked = 0;        // the premium it replaced
    bool fromModel = false;   // a stored trade without a premium given the model's value
};

// leg: the leg as the window holds it; stored: its parameters as stored;
// booked: its option_structure row (null when it has none); quantity: the
// trade's quantity (TradeQuantity); modelValue: the model's value of the whole
// trade, what a trade without any premium gets, as the booking does.
SavedPremium PremiumToSave(const OptionStructure& leg, const OptionStructure& stored, const OptionStructureRow* booked,
                           double quantity, double modelValue);

// The line that tells a premium replaced, or given to a stored trade that
// had none; empty when it stays.
QString PremiumChangeText(const SavedPremium& premium);
