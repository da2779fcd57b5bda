/*
 * Builds the 64-bit instrument ids from code, exchange and class, and answers questions about an
 * id by arithmetic on its decimal digits. MakeInstrumentId sets the layout; the functions that
 * read market, class, repo, cash or index product rely on the same digit positions, so a change of
 * layout touches them all. Small constant tables translate between market ids, exchange codes and
 * Chinese names, where an unknown input gives an empty text or the unknown value. Two bounded
 * printf helpers close the set.
 */
#include "stores/InstrumentIds.h"

#include "foundation/CodeTables.h"
#include "stores/FuturesProducts.h"

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Digit positions of an id: the market starts at 10^17, the class digit of Shanghai and Shenzhen
// ids stands at 10^16, and a futures contract's month starts at 10^8.
constexpr int64_t kE8 = 100000000LL;
constexpr int64_t kE16 = 10000000000000000LL;
constexpr int64_t kE17 = 100000000000000000LL;

struct MarketNames
{
    const char* code;
    const char* shortCode;
    const char* name;  // GBK
};

// By market id; ids 8 to 11 have no texts.
constexpr MarketNames kMarkets[] = {
    {"", "", ""},
    {"SSE", "SH", "\xc9\xcf\xba\xa3"},               // 上海
    {"SZSE", "SZ", "\xc9\xee\xdb\xda"},              // 深圳
    {"CFFEX", "CFE", "\xd6\xd0\xbd\xf0\xcb\xf9"},    // 中金所
    {"SHFE", "SHF", "\xc9\xcf\xc6\xda\xcb\xf9"},     // 上期所
    {"DCE", "DCE", "\xb4\xf3\xc9\xcc\xcb\xf9"},      // 大商所
    {"CZCE", "CZC", "\xd6\xa3\xc9\xcc\xcb\xf9"},     // 郑商所
    {"SGE", "SG", "\xbd\xf0\xbd\xbb\xcb\xf9"},       // 金交所
};

const MarketNames& NamesOf(int market)
{
    // Row 0 holds empty texts, so a negative id, 255 and the ids 8 to 11 past the table's end give
    // "" and not null.
    if (market < 0 || market >= static_cast<int>(sizeof(kMarkets) / sizeof(kMarkets[0])))
        return kMarkets[0];
    return kMarkets[market];
}

struct MarketPrefix
{
    const char* prefix;
    uint8_t market;
};

// First match wins, so the order matters: "SHF" before "SH", "CFETS" before "CF".
constexpr MarketPrefix kMarketPrefixes[] = {
    {"SHF", MARKET_SHFE}, {"SZ", MARKET_SZSE},   {"CFETS", MARKET_CFETS}, {"CFE", MARKET_CFFEX},
    {"CF", MARKET_CFFEX}, {"CFFEX", MARKET_CFFEX}, {"SH", MARKET_SSE},   {"CZC", MARKET_CZCE},
    {"DCE", MARKET_DCE},  {"SG", MARKET_SGE},    {"SSE", MARKET_SSE},     {"INE", MARKET_INE},
    {"NEEQ", MARKET_NEEQ}, {"SEHK", MARKET_SEHK},
};

struct ClassName
{
    const char* name;  // GBK
    uint8_t securityClass;
};

constexpr ClassName kClassNames[] = {
    {"\xc6\xda\xbb\xf5", SECU_FUTURES},  // 期货
    {"\xd6\xb8\xca\xfd", SECU_INDEX},    // 指数
    {"\xbb\xf9\xbd\xf0", SECU_FUND},     // 基金
    {"\xc6\xda\xc8\xa8", SECU_OPTION},   // 期权
    {"\xb9\xc9\xc6\xb1", SECU_STOCK},    // 股票
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of text[0, end); 0 when there are none. Unsigned so
// that an absurdly long digit run wraps instead of overflowing.
int64_t LeadingNumber(const char* text, size_t end)
{
    uint64_t value = 0;
    for (size_t i = 0; i < end && IsDigit(text[i]); ++i)
        value = value * 10u + static_cast<uint64_t>(text[i] - '0');
    return static_cast<int64_t>(value);
}

int VFormat(char* buffer, size_t size, const char* format, va_list args)
{
    const int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needs, not what it wrote: 40 characters for a
    // 32-byte buffer become 31 here, the last byte being the terminator.
    return n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}
} // namespace

uint8_t MarketOfCode(const char* text)
{
    if (!text)
        return MARKET_UNKNOWN;
    for (const MarketPrefix& entry : kMarketPrefixes)
        if (std::strncmp(text, entry.prefix, std::strlen(entry.prefix)) == 0)
            return entry.market;
    return MARKET_UNKNOWN;
}

INSTRUMENT MakeInstrumentId(const char* code, const char* exchange, uint8_t securityClass)
{
    if (!code)
        code = "";
    const char* dot = std::strchr(code, '.');
    // For "600000.SH" the length is 6, so the suffix never reaches the number.
    const size_t length = dot ? static_cast<size_t>(dot - code) : std::strlen(code);

    // Market and class enter as signed bytes: 255 (not recognised) counts -1.
    const uint8_t marketByte = MarketOfCode(exchange);
    const int64_t market = static_cast<int8_t>(marketByte);
    if (marketByte == MARKET_SSE || marketByte == MARKET_SZSE) {
        const int64_t cls = static_cast<int8_t>(securityClass);
        // Code 600000 in Shanghai with class 8 gives (1 * 10 + 8) * 10^16 + 600000 =
        // 180000000000600000.
        return (market * 10 + cls) * kE16 + LeadingNumber(code, length);
    }
    if (securityClass != SECU_FUTURES)
        return 0;

    char letters[3] = {0, 0, 0};
    if (length > 0)
        letters[0] = code[0];
    if (length > 1)
        letters[1] = code[1];
    const int64_t product = FuturesProductNumber(letters);
    // A second character above '9' is a letter. "IF2106" has its month from position 2, "T2106"
    // from position 1, where the '2' already belongs to the month.
    const size_t monthStart = static_cast<unsigned char>(letters[1]) > '9' ? 2 : 1;
    int64_t month = monthStart < length ? LeadingNumber(code + monthStart, length - monthStart) : 0;
    if (marketByte == MARKET_CZCE)
        month += month <= 112 ? 2000 : 1000;  // CZCE writes one year digit: SR105 is 2021-05
    // IF2106 on CFFEX: the product number is 8 * 100 + 5 = 805, so the id is ((300000 + 10000 +
    // 805) * 10000 + 2106) * 10^8 = 310805210600000000.
    return ((market * 100000 + 10000 + product) * 10000 + month) * kE8;
}

int64_t MarketOfId(INSTRUMENT id)
{
    return id / kE17;
}

uint8_t SecurityClassOfId(INSTRUMENT id)
{
    const int64_t market = MarketOfId(id);
    if (market == MARKET_SSE || market == MARKET_SZSE)
        return static_cast<uint8_t>(id / kE16 % 10);
    return SECU_FUTURES;
}

const char* ExchangeCodeName(int market)
{
    return NamesOf(market).code;
}

const char* MarketShortCode(int market)
{
    return NamesOf(market).shortCode;
}

const char* ExchangeNameOfMarket(int market)
{
    return NamesOf(market).name;
}

QString ExchangeCodeOfShortName(const QString& shortName)
{
    static const struct { const char16_t* name; const char* code; } kTable[] = {
        {u"上交所", "SSE"}, {u"深交所", "SZSE"}, {u"中金所", "CFFEX"},
        {u"上期所", "SHFE"}, {u"大商所", "DCE"}, {u"郑商所", "CZCE"},
    };
    for (const auto& entry : kTable)
        if (shortName == QString::fromUtf16(entry.name))
            return QString::fromLatin1(entry.code);
    return QString();
}

QString ExchangeShortNameOfCode(const QString& code)
{
    // INE shares its name with SHFE, so the way back through ExchangeCodeOfShortName gives SHFE
    // for it.
    static const struct { const char* code; const char16_t* name; } kTable[] = {
        {"SSE", u"上交所"}, {"SZSE", u"深交所"}, {"CFFEX", u"中金所"}, {"SHFE", u"上期所"},
        {"DCE", u"大商所"}, {"CZCE", u"郑商所"}, {"INE", u"上期所"},
    };
    for (const auto& entry : kTable)
        if (code == QLatin1String(entry.code))
            return QString::fromUtf16(entry.name);
    return QString();
}

uint8_t SecurityClassOfName(const char* gbkName)
{
    if (!gbkName)
        return SECU_UNKNOWN;
    for (const ClassName& entry : kClassNames)
        if (std::strcmp(gbkName, entry.name) == 0)
            return entry.securityClass;
    return SECU_UNKNOWN;
}

uint8_t SecurityClassOfName(const QByteArray& gbkName)
{
    // constData ends in a zero byte even for an empty array, so the text can be compared as a C
    // string.
    return SecurityClassOfName(gbkName.constData());
}

int FindFuturesProductIndex(const char* letters)
{
    return FuturesProductTable::Instance().FindIndex(letters);
}

bool IsSyntheticId(INSTRUMENT id)
{
    return id < kE8;
}

bool IsRepo(INSTRUMENT id)
{
    return RepoInstrumentSet.Contains(id);
}

double RepoPriceTick(INSTRUMENT id)
{
    if (!IsRepo(id))
        return 0.01;
    // The range from 10^17 up to 2 * 10^17 holds the ids of market 1, whatever their class digit;
    // the next one holds market 2.
    if (id >= kE17 && id < 2 * kE17)
        return 0.005;
    if (id >= 2 * kE17 && id < 3 * kE17)
        return 0.001;
    return 0.01;
}

// The one-day repos and the money-market funds are also known under ids that
// carry no security class (class digit 0); the ids the security table holds
// carry the class (8 for the repos, 4 for the funds), so both forms count.
bool IsOvernightRepo(INSTRUMENT id)
{
    return id == 100000000000204001LL || id == 200000000000131810LL ||
           id == 180000000000204001LL || id == 280000000000131810LL;
}

bool IsCashLike(INSTRUMENT id)
{
    // Takes out the class digit, so that one comparison serves both forms: 140000000000511880 and
    // 100000000000511880 both become the latter.
    const int64_t withoutClass = (id / kE17) * kE17 + id % kE16;
    const int64_t cls = (id / kE16) % 10;
    // Another class with the same code digits is a different security and does not count.
    if (cls != 0 && cls != SECU_FUND)
        return false;
    // Dividing by 1000 drops the last three digits, so the whole Shanghai range 511000 to 511999
    // matches, while the Shenzhen funds are matched one by one.
    return withoutClass / 1000 == 100000000000511LL || withoutClass == 200000000000159001LL ||
           withoutClass == 200000000000159003LL || withoutClass == 200000000000159005LL;
}

bool IsCffexIndexProduct(INSTRUMENT id)
{
    return id >= 310800000000000000LL && id < 310900000000000000LL;
}

int StockIndexNumber(INSTRUMENT id)
{
    // Compares whole ids, Shanghai (1) and index class (2) included, so the same code under
    // another market or class gives -1.
    switch (id) {
    case 120000000000000016LL: return 0;
    case 120000000000000300LL: return 1;
    case 120000000000000905LL: return 2;
    default: return -1;
    }
}

int FormatShortText(char (&buffer)[32], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The buffer is a reference to an array, so sizeof gives its 32 bytes; with a plain pointer it
    // would give the pointer's size.
    const int n = VFormat(buffer, sizeof(buffer), format, args);
    va_end(args);
    return n;
}

int FormatPath(char (&buffer)[260], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A path of 300 characters is cut to 259 and 259 is returned, so a result of 259 can mean a
    // cut path.
    const int n = VFormat(buffer, sizeof(buffer), format, args);
    va_end(args);
    return n;
}
