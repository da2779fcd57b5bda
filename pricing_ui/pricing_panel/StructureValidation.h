#pragma once

#include <QString>

class OptionStructure;
struct Trade_OTC;

// Checks of a leg before it is priced, booked or saved. Each returns true
// when the leg passes; otherwise it writes one message into error and returns
// false. The leg is never changed; the first failure ends a check.

// The leg as typed; the underlying is looked up only when asked.
bool ValidateStructure(const OptionStructure& leg, QString& error, bool checkUnderlying);
bool CheckInitialPriceAndDates(const OptionStructure& leg, QString& error);
bool CheckNumericParam(const OptionStructure& leg, const QString& name, QString& error);
bool CheckKnockInDirection(const OptionStructure& leg, QString& error);
bool CheckKnockOutDates(const OptionStructure& leg, QString& error);
// Opposite sense: true when a present level lies above the next present one
// (and error says which).
bool CheckLevelOrder(const OptionStructure& leg, QString& error, const QString& lowName, const QString& midName,
                     const QString& highName);
bool CheckStrikeOrder(const OptionStructure& leg, QString& error);
bool CheckBarrierOrder(const OptionStructure& leg, QString& error);

// Of the converted trade: observation, barrier and coupon counts agree (snowballs).
bool CheckKnockOutCounts(const Trade_OTC& trade, QString& error);
// Knock-in below knock-out and below the initial price (snowballs, phoenixes).
bool CheckKnockInLevels(const Trade_OTC& trade, QString& error);
