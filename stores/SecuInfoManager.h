#pragma once

#include "stores/SecuInfo.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SecuBasicInfoRow;

// Every security and contract the desk can trade or price, loaded once after
// login from info_type (class records) and secu_basic_info (securities),
// after four built-in class records. Read-only afterwards, so any thread
// reads it without a lock.
class SecuInfoManager
{
public:
    SecuInfoManager();
    ~SecuInfoManager();
    SecuInfoManager(const SecuInfoManager&) = delete;
    SecuInfoManager& operator=(const SecuInfoManager&) = delete;

    // Built-in classes, then info_type, then secu_basic_info. False when a
    // table could not be read (what was read stays).
    bool Load();
    void LoadBuiltinClasses();
    bool LoadInfoTypes();
    bool LoadSecurities();

    // Enters a class record with price step = units * 0.0001. The first record
    // of a type wins; type 255 is refused with a log line.
    bool AddClass(uint8_t type, const char* shortCode, int32_t priceStepUnits, int16_t decimals,
                  int32_t multiplier);
    // The first security of an id wins; a later one is dropped.
    bool AddSecuInfo(const SecuInfo& security);
    SecuInfo BuildSecuInfo(const SecuBasicInfoRow& row) const;

    const SecuInfo* Find(INSTRUMENT id) const;
    // Among the securities entered under the text (code, code.market, and for
    // CFFEX code.CF), the first of the preferred class, else the last one.
    const SecuInfo* FindByCode(const char* text, uint8_t preferredClass) const;
    const SecuInfo* FindByCodeMarket(const char* text, uint8_t market) const;
    const SecuClass* FindClass(uint8_t type) const;

    void CollectInstrumentIds(std::vector<INSTRUMENT>& out) const;
    // The futures contracts of one type, in load order.
    void CollectIdsOfType(uint8_t type, std::vector<INSTRUMENT>& out) const;

private:
    const std::vector<const SecuInfo*>* Entries(const char* text) const;

    std::unordered_map<INSTRUMENT, std::unique_ptr<SecuInfo>> byId;
    std::unordered_map<std::string, std::vector<const SecuInfo*>> byCode;
    std::unordered_map<uint8_t, std::unique_ptr<SecuClass>> classes;
    std::unordered_map<uint8_t, std::vector<INSTRUMENT>> futuresGroups;
};

// How an info_type PriceTick text (e.g. "0.2", "0.2点", "1元/吨") becomes a class:
// its first number gives the step, in ten-thousandths, and the digits after
// its point give the price decimals. False when the text holds no number above
// zero at that resolution.
bool ParsePriceTickText(const QString& text, int16_t& decimals, int32_t& units);

// The application's manager, used by the global look-ups below; null before
// login. The manager stays owned by whoever installs it.
SecuInfoManager* GetSecuInfoManager();
void InstallSecuInfoManager(SecuInfoManager* manager);

// Global look-ups; each answers its not-found value while no manager is installed.
INSTRUMENT GetInstrumentId(const char* code);                 // by code, stock first; 0
INSTRUMENT InstrumentIdOfQString(const QString& code);        // 0
// As GetInstrumentId; else a 10-character text beginning "12" read as a number.
INSTRUMENT GetInstrumentIdOrNumber(const char* code);
// "code" (Shanghai) or "code.market"; 0
INSTRUMENT GetInstrumentIdByCode(const char* codeAndMarket);
// "code.SH" in a per-thread buffer that the thread's next call overwrites;
// GetSecuCode2 has a second buffer so two codes can stand in one message.
const char* GetSecuCode(INSTRUMENT id);      // "INV_SECU"
const char* GetSecuCode2(INSTRUMENT id);     // "INV_SECU"
const char* GetSecuCodeText(INSTRUMENT id);  // the code alone; "INV_SECU"
const char* GetSecuName(INSTRUMENT id);      // GBK; "INV_NAME"
const char* GetSecuNameOrInvalid(INSTRUMENT id);  // GBK; "INV_SECU"
// GBK; "INV_NAME" for a "12" number that is no security; "-" when not found.
const char* GetSecuNameByCode(const char* code);
uint8_t GetSecurityClass(INSTRUMENT id);     // 255
bool IsFutures(INSTRUMENT id);
bool IsDerivative(INSTRUMENT id);            // futures or option
int GetContractMultiplier(INSTRUMENT id);    // 1 without class record; -1 when unknown
int GetPriceDecimals(INSTRUMENT id);         // -1 when unknown or without class record
double GetPriceTick(INSTRUMENT id);          // 1.0 for synthetic ids; 0.0 when unknown
