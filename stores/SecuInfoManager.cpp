/*
 * Holds securities and class records in memory and answers look-ups by id, code, market and type.
 * AddSecuInfo puts one heap copy into byId, which owns it, and files plain pointers to it in
 * byCode under several spellings. Type numbers tie securities to classes: SecuTypeOf derives one
 * from a security, TypeNumberOfCode from an info_type code, and the two must agree for a future or
 * option to find its class record. The free look-ups at the end go through the one installed
 * manager and turn a failed search into a fixed answer.
 */
#include "stores/SecuInfoManager.h"

#include "foundation/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
SecuInfoManager* theManager = nullptr;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

// ---- types ----

void FuturesLettersOfCode(const char* code, char (&letters)[6])
{
    // Zeroing first leaves an empty string on the early returns and a terminator after up to five
    // copied letters.
    std::memset(letters, 0, sizeof(letters));
    if (!code)
        return;
    int n = 0;
    // The count runs to six so that a longer run of letters is refused, not cut: rb2410 gives rb,
    // ABCDEF1 gives an empty string.
    while (IsLetter(code[n]) && n < 6)
        ++n;
    if (n == 0 || n > 5)  // no product has more than five letters
        return;
    std::memcpy(letters, code, static_cast<size_t>(n));
}

// Futures go by the letters leading their code, options by the start of their underlying code, and
// the stock class splits into repo and stock by id. What matches nothing gets SECU_TYPE_NONE, for
// which AddClass lets no class record exist.
uint8_t SecuTypeOf(const SecuInfo& security)
{
    switch (security.SecurityClass) {
    case SECU_FUTURES: {
        char letters[6];
        FuturesLettersOfCode(security.Code, letters);
        const int index = FindFuturesProductIndex(letters);
        return static_cast<uint8_t>(index == 255 ? SECU_TYPE_NONE : SECU_TYPE_FIRST_FUTURES + index);
    }
    case SECU_INDEX:
        return SECU_TYPE_INDEX;
    case SECU_FUND:
        return SECU_TYPE_FUND;
    case SECU_OPTION:
        if (StartsWith(security.UnderlyingCode, "510050"))
            return SECU_TYPE_OPTION_510050;
        if (StartsWith(security.UnderlyingCode, "510300"))
            return SECU_TYPE_OPTION_510300;
        if (StartsWith(security.UnderlyingCode, "159919"))
            return SECU_TYPE_OPTION_159919;
        if (StartsWith(security.UnderlyingCode, "IO"))
            return SECU_TYPE_OPTION_IO;
        return SECU_TYPE_NONE;
    case SECU_STOCK:
        return IsRepo(security.Id) ? SECU_TYPE_REPO : SECU_TYPE_STOCK;
    default:
        return SECU_TYPE_NONE;
    }
}

// The first character tells futures from options, the second is skipped unread and the product
// starts at the third: O, any character, then 510050 gives SECU_TYPE_OPTION_510050. The length
// test keeps the step to the third character inside the text.
uint8_t TypeNumberOfCode(const char* classCode)
{
    if (!classCode || std::strlen(classCode) < 2)
        return SECU_TYPE_NONE;
    const char* rest = classCode + 2;
    if (classCode[0] == 'F') {
        const int index = FindFuturesProductIndex(rest);
        return static_cast<uint8_t>(index == 255 ? SECU_TYPE_NONE : SECU_TYPE_FIRST_FUTURES + index);
    }
    if (classCode[0] == 'O') {
        if (StartsWith(rest, "510050"))
            return SECU_TYPE_OPTION_510050;
        if (StartsWith(rest, "510300"))
            return SECU_TYPE_OPTION_510300;
        if (StartsWith(rest, "159919"))
            return SECU_TYPE_OPTION_159919;
        if (StartsWith(rest, "IO"))
            return SECU_TYPE_OPTION_IO;
        if (StartsWith(rest, "CU"))
            return SECU_TYPE_OPTION_CU;
    }
    return SECU_TYPE_NONE;
}

// Traced for 0.2点: number becomes 0.2 with places 1 and scaled is 2000, so units is 2000 and
// decimals 1. In 1元/吨 no point is met, which gives 10000 units and 0 decimals. On false both
// outputs stay untouched.
bool ParsePriceTickText(const QString& text, int16_t& decimals, int32_t& units)
{
    int i = 0;
    const int n = text.size();
    while (i < n && !text[i].isDigit() && !(text[i] == QLatin1Char('.') && i + 1 < n && text[i + 1].isDigit()))
        ++i;
    QString number;
    int places = -1;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
            if (places >= 0)
                ++places;
        } else if (c == QLatin1Char('.') && places < 0) {
            number += c;
            places = 0;
        } else {
            break;
        }
    }
    const double step = number.toDouble();
    const double scaled = std::round(step * 10000.0);
    // The negated test makes NaN fail too. 0.00004 rounds to 0 and is refused, as is a text
    // without a number; the upper limit keeps the cast within int32_t.
    if (!(scaled >= 1.0) || scaled > 2.0e9)
        return false;
    units = static_cast<int32_t>(scaled);
    // Capped at 4 because a ten-thousandth is the finest step units can hold; trailing zeros
    // count, so 0.20 gives 2.
    decimals = static_cast<int16_t>(places < 0 ? 0 : std::min(places, 4));
    return true;
}

// ---- manager ----

SecuInfoManager::SecuInfoManager() = default;
SecuInfoManager::~SecuInfoManager() = default;

// Steps are in ten-thousandths: 100 for stocks is 0.01, 10 for funds is 0.001, 50 for repos is
// 0.005.
void SecuInfoManager::LoadBuiltinClasses()
{
    AddClass(SECU_TYPE_INDEX, "INDEX", 1, 2, 1);
    AddClass(SECU_TYPE_STOCK, "STOCK", 100, 2, 1);
    AddClass(SECU_TYPE_FUND, "ETF", 10, 3, 1);
    AddClass(SECU_TYPE_REPO, "REPO", 50, 3, 1);
}

bool SecuInfoManager::AddClass(uint8_t type, const char* shortCode, int32_t priceStepUnits,
                               int16_t decimals, int32_t multiplier)
{
    if (type == SECU_TYPE_NONE) {
        LOG_ERROR("INVALID type: %s", shortCode ? shortCode : "");
        return false;
    }
    // Securities already built point at the existing record, so replacing it would leave their
    // Class dangling.
    if (classes.count(type))
        return false;
    auto record = std::make_unique<SecuClass>();
    record->Type = type;
    record->Decimals = decimals;
    record->Multiplier = static_cast<int16_t>(multiplier);
    record->PriceStep = priceStepUnits * 0.0001;
    classes.emplace(type, std::move(record));
    return true;
}

bool SecuInfoManager::AddSecuInfo(const SecuInfo& security)
{
    if (byId.count(security.Id))
        return false;
    // The record lives on the heap, so the pointers filed in byCode survive a rehash of byId.
    const auto placed = byId.emplace(security.Id, std::make_unique<SecuInfo>(security));
    const SecuInfo* entry = placed.first->second.get();

    // Securities of different markets can share a code, so each spelling keeps a list in load
    // order.
    byCode[entry->Code].push_back(entry);
    char text[32];
    FormatShortText(text, "%s.%s", entry->Code, MarketShortCode(entry->Market));
    byCode[text].push_back(entry);
    if (entry->Market == MARKET_CFFEX) {
        FormatShortText(text, "%s.%s", entry->Code, "CF");
        byCode[text].push_back(entry);
    }
    // Futures of an unrecognized product are grouped too, under SECU_TYPE_NONE.
    if (entry->SecurityClass == SECU_FUTURES)
        futuresGroups[SecuTypeOf(*entry)].push_back(entry->Id);
    return true;
}

const SecuInfo* SecuInfoManager::Find(INSTRUMENT id) const
{
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second.get();
}

const std::vector<const SecuInfo*>* SecuInfoManager::Entries(const char* text) const
{
    if (!text)
        return nullptr;
    const auto it = byCode.find(text);
    // An empty list counts as not found, which lets the callers take back() unchecked.
    return it == byCode.end() || it->second.empty() ? nullptr : &it->second;
}

// An index and a stock can share the code 000001; asking for SECU_STOCK finds the stock whatever
// the load order. The fallback may be of another class, so the caller cannot assume the one it
// asked for.
const SecuInfo* SecuInfoManager::FindByCode(const char* text, uint8_t preferredClass) const
{
    const auto* entries = Entries(text);
    if (!entries)
        return nullptr;
    for (const SecuInfo* entry : *entries)
        if (entry->SecurityClass == preferredClass)
            return entry;
    return entries->back();
}

// The market is a preference, not a filter: with no entry of that market the last loaded one is
// returned.
const SecuInfo* SecuInfoManager::FindByCodeMarket(const char* text, uint8_t market) const
{
    const auto* entries = Entries(text);
    if (!entries)
        return nullptr;
    for (const SecuInfo* entry : *entries)
        if (entry->Market == market)
            return entry;
    return entries->back();
}

const SecuClass* SecuInfoManager::FindClass(uint8_t type) const
{
    const auto it = classes.find(type);
    return it == classes.end() ? nullptr : it->second.get();
}

// Appends in hash order, not load order; out keeps what it already held.
void SecuInfoManager::CollectInstrumentIds(std::vector<INSTRUMENT>& out) const
{
    out.reserve(out.size() + byId.size());
    for (const auto& entry : byId)
        out.push_back(entry.first);
}

void SecuInfoManager::CollectIdsOfType(uint8_t type, std::vector<INSTRUMENT>& out) const
{
    const auto it = futuresGroups.find(type);
    if (it != futuresGroups.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
}

// ---- global look-ups ----

SecuInfoManager* GetSecuInfoManager()
{
    return theManager;
}

void InstallSecuInfoManager(SecuInfoManager* manager)
{
    theManager = manager;
}

namespace {
const SecuInfo* FindSecurity(INSTRUMENT id)
{
    return theManager ? theManager->Find(id) : nullptr;
}

// A 10-character text beginning "12" is a synthetic number, not a code.
bool IsTwelveNumber(const char* code)
{
    return code && std::strlen(code) == 10 && code[0] == '1' && code[1] == '2';
}

const char* FormatCode(char (&buffer)[32], INSTRUMENT id)
{
    const SecuInfo* security = FindSecurity(id);
    if (!security)
        return "INV_SECU";
    FormatShortText(buffer, "%s.%s", security->Code, MarketShortCode(security->Market));
    return buffer;
}
} // namespace

INSTRUMENT GetInstrumentId(const char* code)
{
    if (!theManager)
        return 0;
    const SecuInfo* security = theManager->FindByCode(code, SECU_STOCK);
    return security ? security->Id : 0;
}

INSTRUMENT InstrumentIdOfQString(const QString& code)
{
    return GetInstrumentId(code.toUtf8().constData());
}

INSTRUMENT GetInstrumentIdOrNumber(const char* code)
{
    if (!theManager)
        return 0;
    const INSTRUMENT id = GetInstrumentId(code);
    if (id != 0 || !IsTwelveNumber(code))
        return id;
    // Ten digits beginning 12 are at most 1299999999, which fits int32_t.
    return static_cast<int32_t>(std::strtol(code, nullptr, 10));
}

// 600000.SH is split at its first point: 600000 is searched and SH picks among the entries of that
// code.
INSTRUMENT GetInstrumentIdByCode(const char* codeAndMarket)
{
    if (!theManager || !codeAndMarket)
        return 0;
    const char* dot = std::strchr(codeAndMarket, '.');
    const size_t length = dot ? static_cast<size_t>(dot - codeAndMarket) : std::strlen(codeAndMarket);
    char code[32];
    const size_t kept = length < sizeof(code) - 1 ? length : sizeof(code) - 1;
    std::memcpy(code, codeAndMarket, kept);
    code[kept] = '\0';
    const uint8_t market = dot ? MarketOfCode(dot + 1) : static_cast<uint8_t>(MARKET_SSE);
    const SecuInfo* security = theManager->FindByCodeMarket(code, market);
    return security ? security->Id : 0;
}

const char* GetSecuCode(INSTRUMENT id)
{
    thread_local char buffer[32];
    return FormatCode(buffer, id);
}

const char* GetSecuCode2(INSTRUMENT id)
{
    thread_local char buffer[32];
    return FormatCode(buffer, id);
}

const char* GetSecuCodeText(INSTRUMENT id)
{
    const SecuInfo* security = FindSecurity(id);
    // The text belongs to the manager's record, so the pointer holds no longer than the manager
    // does.
    return security ? security->Code : "INV_SECU";
}

const char* GetSecuName(INSTRUMENT id)
{
    const SecuInfo* security = FindSecurity(id);
    return security ? security->Name : "INV_NAME";
}

const char* GetSecuNameOrInvalid(INSTRUMENT id)
{
    const SecuInfo* security = FindSecurity(id);
    return security ? security->Name : "INV_SECU";
}

const char* GetSecuNameByCode(const char* code)
{
    if (!theManager)
        return "-";
    // A null code needs no test of its own: Entries finds nothing for it and IsTwelveNumber
    // refuses it.
    if (const SecuInfo* security = theManager->FindByCode(code, SECU_STOCK))
        return security->Name;
    if (!IsTwelveNumber(code))
        return "-";
    const SecuInfo* security = theManager->Find(static_cast<int32_t>(std::strtol(code, nullptr, 10)));
    return security ? security->Name : "INV_NAME";
}

uint8_t GetSecurityClass(INSTRUMENT id)
{
    const SecuInfo* security = FindSecurity(id);
    return security ? security->SecurityClass : static_cast<uint8_t>(SECU_UNKNOWN);
}

bool IsFutures(INSTRUMENT id)
{
    return GetSecurityClass(id) == SECU_FUTURES;
}

bool IsDerivative(INSTRUMENT id)
{
    const uint8_t cls = GetSecurityClass(id);
    return cls == SECU_FUTURES || cls == SECU_OPTION;
}

int GetContractMultiplier(INSTRUMENT id)
{
    const SecuInfo* security = FindSecurity(id);
    if (!security)
        return -1;
    return security->Class ? security->Class->Multiplier : 1;
}

int GetPriceDecimals(INSTRUMENT id)
{
    const SecuInfo* security = FindSecurity(id);
    return security && security->Class ? security->Class->Decimals : -1;
}

double GetPriceTick(INSTRUMENT id)
{
    // Tested before the synthetic case, so without a manager a synthetic id answers 0.0 as well.
    if (!theManager)
        return 0.0;
    if (IsSyntheticId(id))
        return 1.0;
    const SecuInfo* security = theManager->Find(id);
    return security && security->Class ? security->Class->PriceStep : 0.0;
}
