#pragma once

#include "foundation/PackedDateTime.h"

#include <QMetaType>

#include <cstdint>

// Plain record carried by queued signals; nothing gives its fields a meaning
// beyond their defaults.
struct ComboTradeData
{
    int32_t Id = -1;
    int16_t SubId = -1;
    int16_t Pad0 = 0;
    int64_t Instrument = 0;
    double Price = 0.0;
    int32_t Quantity = 0;
    int32_t Pad1 = 0;
    PackedDateTime StartTime;
    PackedDateTime EndTime;
};

Q_DECLARE_METATYPE(ComboTradeData)
