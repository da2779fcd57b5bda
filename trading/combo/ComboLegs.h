#pragma once

#include "app/records/TradingRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

// The legs of a combination order and the two basket file formats that fill
// and save a legs table. No widget here: the table itself is in LegTable.h.

// One leg as read from the legs table.
struct ComboLegSpec
{
    INSTRUMENT Instrument = 0;
    int32_t Quantity = 0;   // negative for a sell leg
    int8_t BookLevel = -1;  // -1 when no level was read
};

struct ComboLeg
{
    INSTRUMENT Instrument = 0;
    int32_t Quantity = 0;
    double Price = 0.0;  // the price last used for this leg
    int8_t BookLevel = -1;
    int32_t Multiplier = 1;
};

// The market value of a combination, kept up to date tick by tick.
struct ComboLegMap
{
    std::unordered_multimap<INSTRUMENT, ComboLeg> Legs;
    int32_t Code = 0;  // the combination's group number
    int32_t LegCount = 0;
    int32_t TotalQuantity = 0;
    double MarketValue = 0.0;
    double BaseValue = 0.0;  // at the reference prices
    double ChangeRatio = 0.0;

    // Legs priced at the reference prices of the process's tick store.
    void Reset(int32_t code, const std::vector<ComboLegSpec>& specs);
    void OnTick(const Tick& tick);
};

// Basket file line "code,volume,price,action,level" (no header line in the file).
struct BasketRow
{
    char SecuCode[16];
    int32_t Volume;  // its sign is ignored
    int32_t Pad;
    double Price;    // 0 = none
    int32_t Action;  // OrderSide
    int32_t Pl;      // BookLevel
};
static_assert(sizeof(BasketRow) == 40, "basket record is 40 bytes");

// Security-quantity file line "code,volume" (negative volume = sell).
struct SecuVolumeRow
{
    char SecuCode[16];
    int32_t Volume;
};
static_assert(sizeof(SecuVolumeRow) == 20, "security-quantity record is 20 bytes");

namespace ComboFiles {

extern const char* const kBasketHeader;      // "4SecuCode,iVolume,dPrice,iAction,iPl"
extern const char* const kSecuVolumeHeader;  // "4SecuCode,iVolume"

// Orders of a basket file, one per line. False (and the error logged) when the
// file cannot be read or has another layout; orders is then untouched.
bool LoadBasketOrders(const QString& path, std::vector<Order>& orders);

// Orders of a security-quantity file: sells at bid 1, buys at ask 1. Codes the
// security table does not know make no order and are listed in unknownCodes.
bool LoadSecuVolumeOrders(const QString& path, std::vector<Order>& orders, QList<QByteArray>& unknownCodes);

// One leg of a security-quantity file as the export writes it: the code and
// the quantity with their commas removed, "-" before the quantity of a sell.
QByteArray SecuVolumeLine(const QString& code, const QString& quantity, bool sell);

} // namespace ComboFiles
