#pragma once

#include "stores/InstrumentIds.h"

#include <cstdint>

// One class record: how prices of a kind of security are shown and stepped,
// and its contract multiplier. Keyed by the security type number.
struct SecuClass
{
    uint8_t Type = 255;
    int16_t Decimals = 0;
    int16_t Multiplier = 1;
    double PriceStep = 0.0;
};

// One security or contract of the security table.
struct SecuInfo
{
    INSTRUMENT Id = 0;
    char Code[32] = {};
    char Name[32] = {};            // GBK
    char UnderlyingCode[32] = {};  // for options the underlying's code
    uint8_t SecurityClass = SECU_UNKNOWN;
    uint8_t Market = MARKET_UNKNOWN;
    const SecuClass* Class = nullptr;  // owned by the manager; null when none
    int32_t DeliveryDate = 0;          // last trading day (yyyymmdd); 0 = none
};

// Security type numbers: the key of class records and of futures groups.
enum SecuType : uint8_t {
    SECU_TYPE_INDEX = 0,
    SECU_TYPE_STOCK = 1,
    SECU_TYPE_REPO = 2,
    SECU_TYPE_FUND = 3,
    SECU_TYPE_OPTION_510050 = 5,
    SECU_TYPE_OPTION_510300 = 6,
    SECU_TYPE_OPTION_159919 = 7,
    SECU_TYPE_OPTION_IO = 8,
    SECU_TYPE_FIRST_FUTURES = 9,  // 9 + index of the futures product (IH 9 ... UR 78)
    SECU_TYPE_OPTION_CU = 79,
    SECU_TYPE_NONE = 255,
};

// The type of a security. A futures contract is typed by its product letters
// (the leading letters of its code), matched whole against the futures
// product table, so T, TF, TS and TA each keep their own class.
uint8_t SecuTypeOf(const SecuInfo& security);
// The type of an info_type row from its class code: "F?<product letters>" or
// "O?<underlying>"; 255 for anything else.
uint8_t TypeNumberOfCode(const char* classCode);
// The product letters of a futures code: its leading letters, at most five.
// Empty when the code does not start with a letter.
void FuturesLettersOfCode(const char* code, char (&letters)[6]);
