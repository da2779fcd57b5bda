#pragma once

#include <QString>

#include <cstdint>

struct AccountInstrumentHedge;
struct HedgeLineSettings;

// What the hedge options dialog read from its fields, as typed.
struct FlatOptionTexts
{
    QString quantity;
    bool byPrice = false;       // "价格：" chosen, else "档位："
    QString price;
    int8_t level = -1;          // the level box; -1 "-"
    QString maxHedges;
    QString interval;
    bool autoHedge = false;
    QString strategy;
    QString volQuantile;
    QString moveRatio;
    QString upperBound;         // percent: "10" is a band at 10 % of the notional
    QString upperRatio;
    QString lowerBound;         // percent
    QString lowerRatio;
    QString deltaCap;
    int hedgeKind = 0;          // checked button of the hedge-instrument group
    int64_t futuresHedge = 0;   // instruments of the two hedge boxes
    int64_t fundHedge = 0;
    int offsetIndex = 1;
};

// Writes the texts into the line (the caller holds the manager's lock). The
// hedge kind, chosen instrument and offset are written only for accounts in
// exposure mode 1; the underlying is the "basket" kind's instrument.
void ApplyFlatOptions(AccountInstrumentHedge& line, const FlatOptionTexts& texts, int64_t underlying);
// The same on a line's settings; accountValue: the line's book is in exposure mode 1.
void ApplyFlatOptions(HedgeLineSettings& settings, const FlatOptionTexts& texts, int64_t underlying,
                      bool accountValue);

// A setting as the dialog shows it: 6 significant digits, shortest form.
QString FlatOptionNumber(double value);

// The exposure band's bounds: typed and shown in percent, held as fractions
// of the notional (10 and 0.1). A text that is no number reads 0.
double PercentToFraction(const QString& percent);
QString FractionAsPercent(double fraction);

// Said when automatic hedging is switched on for a line whose band is
// narrower than one lot of what its orders trade (one lot then crosses the
// band and the line trades a lot back and forth): the notice, else empty.
// The caller holds the manager's lock.
QString NarrowBandNotice(const AccountInstrumentHedge& line);
