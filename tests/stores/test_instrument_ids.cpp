/*
 * Pins the numeric instrument ids and the look-ups built on them with hand-computed values. A
 * code, an exchange and a security class are packed into one 18-digit number: market first, then
 * class, then either the plain code or a futures product number and month. The later tests take
 * such ids apart again to tell repos, cash-like funds and index futures, and check that the
 * futures product table yields the same product numbers as the encoder. Text helpers for market
 * names and bounded formatting are covered too. The tests share no mutable state, so their order
 * is free.
 */
#include "stores/FuturesProducts.h"
#include "stores/InstrumentIds.h"

#include "foundation/LocalCodec.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <string>

namespace {
// Turns GBK text from the stores into UTF-8, the encoding of the literals it is compared with;
// comparing the raw bytes would fail for Chinese names.
std::string Utf8(const char* gbk) { return FromLocal8(gbk).toStdString(); }

// Rows are filled by position, so a new or moved field must be matched in each row of the table.
struct IdCase
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores; GoogleTest rejects other names.
    const char* name;
    // A suffix after the dot is dropped, and a stock code counts only up to its first non-digit:
    // "60A001" gives 60, "ABC" gives 0.
    const char* code;
    const char* exchange;
    // 255 stands for an unknown class and enters the sum as -1: 1 x 10^17 - 1 x 10^16 + 600000 =
    // 90000000000600000.
    int securityClass;
    // Stock-like ids are market x 10^17 + class x 10^16 + code. Futures put product x 10^12 and
    // month x 10^8 in place of the code, where product is (first letter - 'A') x 100 + (second
    // letter - 'A'): IF is 8 x 100 + 5 = 805, so IF2106 on market 3 gives 3 1 0805 2106 00000000.
    // Three-digit CZCE months are widened to four: 105 becomes 2105, 912 becomes 1912.
    long long expected;
    // Comes from the leading digit, so it is 0 where the sum stays below 10^17 in size, as with an
    // unknown class or a negative id, even if the exchange was recognised.
    int market;  // MarketOfId of the result
};

// Expected values worked out by hand from the two encodings.
const IdCase kIdCases[] = {
    {"ShIndex", "000300", "SH", 2, 120000000000000300LL, 1},
    {"ShStockSuffixCut", "600000.SH", "SSE", 8, 180000000000600000LL, 1},
    {"ShEtfOption", "10002113", "SSE", 6, 160000000010002113LL, 1},
    {"ShUnknownClassCountsMinusOne", "600000", "SH", 255, 90000000000600000LL, 0},
    {"ShCodeWithoutDigits", "ABC", "SH", 8, 180000000000000000LL, 1},
    {"ShLeadingDigitsOnly", "60A001", "SH", 8, 180000000000000060LL, 1},
    {"SzFund", "159919", "SZSE", 4, 240000000000159919LL, 2},
    {"SzStock", "000001", "SZ", 8, 280000000000000001LL, 2},
    {"SzRepo", "131810", "SZSE", 8, 280000000000131810LL, 2},
    {"CffexIndexFuture", "IF2106", "CFFEX", 1, 310805210600000000LL, 3},
    {"CffexSuffixCut", "IF2106.CFE", "CF", 1, 310805210600000000LL, 3},
    {"CffexOneLetterProduct", "T2109", "CFE", 1, 311900210900000000LL, 3},
    {"CffexNoMonth", "IF", "CFFEX", 1, 310805000000000000LL, 3},
    {"ShfeUpperCase", "CU2106", "SHFE", 1, 410220210600000000LL, 4},
    {"ShfeLowerCaseIsNotTheProductNumber", "cu2106", "SHFE", 1, 413452210600000000LL, 4},
    {"ShfeNotFuturesGivesZero", "RB2110", "SHFE", 4, 0LL, 0},
    {"DceOneLetter", "A2109", "DCE", 1, 510000210900000000LL, 5},
    {"CzceThisDecade", "SR105", "CZCE", 1, 611817210500000000LL, 6},
    {"CzceLastDecade", "SR912", "CZC", 1, 611817191200000000LL, 6},
    {"CzceDecemberBoundary", "TA112", "CZCE", 1, 611900211200000000LL, 6},
    {"CzceAfterBoundary", "TA201", "CZCE", 1, 611900120100000000LL, 6},
    {"Sge", "AU2106", "SGE", 1, 710020210600000000LL, 7},
    {"Ine", "SC2109", "INE", 1, 811802210900000000LL, 8},
    {"UnknownExchangeCountsMinusOne", "IF2106", "XYZ", 1, -89194789400000000LL, 0},
    {"UnknownExchangeNotFutures", "600000", "XYZ", 8, 0LL, 0},
    {"SehkStockNotEncoded", "00700", "SEHK", 8, 0LL, 0},
    {"NeeqStockNotEncoded", "430047", "NEEQ", 8, 0LL, 0},
    {"CfetsBondNotEncoded", "200210", "CFETS", 8, 0LL, 0},
};

// Makes each row a test of its own, so one wrong id neither hides nor stops the others.
class MakeInstrumentIdTable : public ::testing::TestWithParam<IdCase> {};
} // namespace

TEST_P(MakeInstrumentIdTable, EncodesCodeOnExchange)
{
    const IdCase& c = GetParam();
    // The class is held as an int in the table so that a failure prints it as a number; 255 still
    // fits the narrower type.
    const INSTRUMENT id = MakeInstrumentId(c.code, c.exchange, static_cast<uint8_t>(c.securityClass));
    EXPECT_EQ(id, c.expected) << c.code << " on " << c.exchange << " class " << c.securityClass;
    EXPECT_EQ(MarketOfId(id), c.market) << c.code;
}

INSTANTIATE_TEST_SUITE_P(Markets, MakeInstrumentIdTable, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit is 10^8 itself: 99999999 is the last synthetic id and 100000000 the first that is not.
TEST(InstrumentIds, SyntheticIdsLieBelowOneHundredMillion)
{
    EXPECT_TRUE(IsSyntheticId(99999999));
    EXPECT_TRUE(IsSyntheticId(12345));
    EXPECT_FALSE(IsSyntheticId(100000000));
    EXPECT_EQ(MarketOfId(99999999), 0);
    // A synthetic id is never taken for a coded one.
    EXPECT_FALSE(IsRepo(12345));
    // A bare 300 is not the index 000300; only the full id with market 1 and class 2 is.
    EXPECT_EQ(StockIndexNumber(300), -1);
}

// Longer prefixes must be tried before the shorter ones they begin with: "SHFE" would match "SH"
// and give 1 instead of 4, and "CFETS" would match "CFE" and give 3 instead of 9. Matching is
// case-sensitive, and 255 means no match.
TEST(InstrumentIds, MarketOfCodeMatchesPrefixesInOrder)
{
    const struct { const char* text; int market; } cases[] = {
        {"SHF", 4},   {"SHFE", 4},  {"SZ", 2},    {"SZSE", 2},  {"CFETS", 9}, {"CFE", 3},
        {"CF", 3},    {"CFFEX", 3}, {"SH", 1},    {"SSE", 1},   {"CZC", 6},   {"CZCE", 6},
        {"DCE", 5},   {"SG", 7},    {"SGE", 7},   {"INE", 8},   {"NEEQ", 10}, {"SEHK", 11},
        {"sh", 255},  {"", 255},    {"XSHG", 255}, {"S", 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarketOfCode(c.text), c.market) << '"' << c.text << '"';
    EXPECT_EQ(MarketOfCode(nullptr), 255);
}

// Only markets 1 to 7 have texts. Other numbers, including the valid markets 8 to 11, give an
// empty string and not null, so callers can use the result without a check.
TEST(InstrumentIds, MarketTextsByMarketId)
{
    const struct { int market; const char* code; const char* shortCode; const char* name; } cases[] = {
        {1, "SSE", "SH", "上海"},     {2, "SZSE", "SZ", "深圳"},   {3, "CFFEX", "CFE", "中金所"},
        {4, "SHFE", "SHF", "上期所"}, {5, "DCE", "DCE", "大商所"}, {6, "CZCE", "CZC", "郑商所"},
        {7, "SGE", "SG", "金交所"},   {8, "", "", ""},            {9, "", "", ""},
        {10, "", "", ""},             {11, "", "", ""},           {0, "", "", ""},
        {12, "", "", ""},             {255, "", "", ""},          {-1, "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ExchangeCodeName(c.market), c.code) << c.market;
        EXPECT_STREQ(MarketShortCode(c.market), c.shortCode) << c.market;
        // The name is GBK and needs converting first; the two codes are plain ASCII and are
        // compared as they are.
        EXPECT_EQ(Utf8(ExchangeNameOfMarket(c.market)), c.name) << c.market;
    }
    // Every named market's exchange code leads back to it.
    for (int market = 1; market <= 7; ++market)
        EXPECT_EQ(MarketOfCode(ExchangeCodeName(market)), market);
}

TEST(InstrumentIds, ExchangeShortNamesBothWays)
{
    const struct { const char* name; const char* code; } pairs[] = {
        {"上交所", "SSE"}, {"深交所", "SZSE"}, {"中金所", "CFFEX"},
        {"上期所", "SHFE"}, {"大商所", "DCE"}, {"郑商所", "CZCE"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(ExchangeCodeOfShortName(QString::fromUtf8(p.name)), QString::fromLatin1(p.code));
        EXPECT_EQ(ExchangeShortNameOfCode(QString::fromLatin1(p.code)), QString::fromUtf8(p.name));
    }
    // Two codes share one short name, so going from code to name and back does not always return
    // the starting code.
    EXPECT_EQ(ExchangeShortNameOfCode("INE"), QString::fromUtf8("上期所"));
    // 上期所 goes back to SHFE, never to INE.
    EXPECT_EQ(ExchangeCodeOfShortName(QString::fromUtf8("上期所")), "SHFE");
    // Unlike MarketOfCode, these look-ups want the whole text: another case, a trailing space or
    // an exchange outside the list gives an empty string.
    EXPECT_TRUE(ExchangeShortNameOfCode("sse").isEmpty());
    EXPECT_TRUE(ExchangeShortNameOfCode("SGE").isEmpty());
    EXPECT_TRUE(ExchangeCodeOfShortName(QString::fromUtf8("上交所 ")).isEmpty());
    EXPECT_TRUE(ExchangeCodeOfShortName(QString()).isEmpty());
}

TEST(InstrumentIds, SecurityClassOfGbkName)
{
    const struct { const char* name; int cls; } cases[] = {
        {"期货", 1}, {"指数", 2}, {"基金", 4}, {"期权", 6}, {"股票", 8}, {"债券", 255}, {"", 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityClassOfName(ToLocal8(QString::fromUtf8(c.name))), c.cls) << c.name;
    // The table holds GBK: the same name in UTF-8 bytes is not recognised.
    EXPECT_EQ(SecurityClassOfName("股票"), 255);
    EXPECT_EQ(SecurityClassOfName(static_cast<const char*>(nullptr)), 255);
}

TEST(FuturesProducts, TableHoldsSeventyProductsInIndexOrder)
{
    const char* const letters[] = {
        "IH", "IF", "IC", "AU", "T",  "TF", "TS", "AG", "AL", "BU", "CU", "FU", "HC", "NI",
        "PB", "RB", "RU", "SN", "WR", "ZN", "A",  "B",  "BB", "C",  "CS", "FB", "I",  "J",
        "JD", "JM", "L",  "M",  "P",  "PP", "V",  "Y",  "CF", "FG", "JR", "LR", "MA", "OI",
        "PM", "RI", "RM", "RS", "SF", "SM", "SR", "TA", "WH", "ZC", "AP", "BC", "CJ", "CY",
        "EB", "EG", "LH", "LU", "NR", "PF", "PG", "PK", "RR", "SA", "SC", "SP", "SS", "UR",
    };
    const FuturesProductTable& table = FuturesProductTable::Instance();
    // Stops the test here on a wrong count, since the loop below reads rows 0 to 69.
    ASSERT_EQ(table.Count(), 70);
    for (int i = 0; i < 70; ++i) {
        const FuturesProduct& row = table.Row(i);
        EXPECT_EQ(row.Index, i);
        EXPECT_STREQ(row.Letters, letters[i]) << i;
        EXPECT_EQ(FindFuturesProductIndex(letters[i]), i) << letters[i];
        // The product number is the one a contract of that product is encoded with.
        const std::string contract = std::string(letters[i]) + "2106";
        // One exchange serves for all products, because the product number depends on the letters
        // alone; it fixes the leading digits at 31.
        const INSTRUMENT id = MakeInstrumentId(contract.c_str(), "CFFEX", 1);
        // Dividing by 10^8 leaves 3108052106 for IF2106, dividing by 10000 drops the month to
        // 310805, and taking off 310000 leaves 805.
        EXPECT_EQ(id / 100000000LL / 10000 - 310000, row.Number) << contract;
    }
}

// A missing second letter counts like 'A', so T and TA are both 1900, and M and MA both 1200. A
// product number therefore cannot identify a row; the letters or the index must.
TEST(FuturesProducts, NumbersSharedAndNamesOnlyWhereKnown)
{
    const FuturesProductTable& table = FuturesProductTable::Instance();
    const struct { int index; const char* letters; int number; const char* name; } telling[] = {
        {0, "IH", 807, "上证50"},     {1, "IF", 805, "沪深300"}, {2, "IC", 802, "中证500"},
        {4, "T", 1900, "十年国债"},   {49, "TA", 1900, "精对苯二甲"},
        {40, "MA", 1200, "甲"},       {31, "M", 1200, ""},       {62, "PG", 1506, "LPG"},
        {20, "A", 0, ""},             {69, "UR", 2017, ""},
    };
    for (const auto& t : telling) {
        const FuturesProduct& row = table.Row(t.index);
        EXPECT_STREQ(row.Letters, t.letters);
        EXPECT_EQ(row.Number, t.number) << t.letters;
        EXPECT_EQ(Utf8(row.Name), t.name) << t.letters;
    }
    int named = 0;
    for (int i = 0; i < table.Count(); ++i)
        named += table.Row(i).Name[0] != '\0';
    // Seven is the number of rows above with a name, so no product outside that list has one.
    EXPECT_EQ(named, 7);
}

// The text must equal a row's letters: a contract code has to lose its month first, and "TAX" does
// not fall back to TA. The answer for no match, 255, lies outside the rows and must be checked
// before it is used as an index.
TEST(FuturesProducts, LookUpByWholeLetters)
{
    const struct { const char* text; int index; } cases[] = {
        {"IH", 0}, {"UR", 69}, {"T", 4}, {"TA", 49}, {"TF", 5}, {"TS", 6}, {"MA", 40}, {"M", 31},
        {"IF2106", 255}, {"if", 255}, {"", 255}, {"TAX", 255}, {"I F", 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFuturesProductIndex(c.text), c.index) << '"' << c.text << '"';
    EXPECT_EQ(FindFuturesProductIndex(nullptr), 255);
}

// The tick depends on the full id: 0.005 for the Shanghai repo, 0.001 for the Shenzhen one, and
// 0.01 for an id outside the repo set.
TEST(InstrumentIds, RepoPriceTicks)
{
    EXPECT_DOUBLE_EQ(RepoPriceTick(180000000000204001LL), 0.005);
    EXPECT_DOUBLE_EQ(RepoPriceTick(280000000000131810LL), 0.001);
    EXPECT_DOUBLE_EQ(RepoPriceTick(180000000000600000LL), 0.01);
    // The same codes without the stock class are not in the repo set.
    EXPECT_DOUBLE_EQ(RepoPriceTick(100000000000204001LL), 0.01);
    EXPECT_TRUE(IsRepo(180000000000204001LL));
    EXPECT_FALSE(IsRepo(180000000000204005LL));
}

// The one-day repos are found under the ids the repo set holds, so that the
// valuation that first asks IsRepo can find them; the class-less ids stay.
TEST(InstrumentIds, OvernightRepoAmongTheRepoSet)
{
    // The first two digits are market and class: 18 and 28 are stock-class ids, 10 and 20 have no
    // class. The same code under fund class 14 does not count.
    const struct { long long id; bool overnight; } cases[] = {
        {180000000000204001LL, true},  {280000000000131810LL, true},
        {100000000000204001LL, true},  {200000000000131810LL, true},
        {180000000000204002LL, false}, {280000000000131811LL, false},
        {140000000000204001LL, false}, {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOvernightRepo(c.id), c.overnight) << c.id;
    EXPECT_TRUE(IsRepo(180000000000204001LL) && IsOvernightRepo(180000000000204001LL));
    EXPECT_TRUE(IsRepo(280000000000131810LL) && IsOvernightRepo(280000000000131810LL));
}

// Money-market funds count as cash also under their fund ids (class 4), the
// ids the security import makes; class-less ids keep counting.
TEST(InstrumentIds, CashLikeMoneyMarketFunds)
{
    // 511990 counts under 10 and 14 but not under stock class 18. In Shanghai 511000 counts and
    // 512000 no longer does; in Shenzhen 159005 counts and 159007 does not.
    const struct { long long id; bool cash; } cases[] = {
        {100000000000511990LL, true},  {100000000000511000LL, true},
        {140000000000511990LL, true},  {140000000000511880LL, true},
        {200000000000159001LL, true},  {240000000000159003LL, true},
        {240000000000159005LL, true},  {200000000000159007LL, false},
        {240000000000159007LL, false}, {180000000000511990LL, false},
        {100000000000512000LL, false}, {240000000000159919LL, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCashLike(c.id), c.cash) << c.id;
}

TEST(InstrumentIds, CffexIndexProductsAndStockIndexNumbers)
{
    EXPECT_TRUE(IsCffexIndexProduct(MakeInstrumentId("IF2106", "CFFEX", 1)));
    EXPECT_TRUE(IsCffexIndexProduct(MakeInstrumentId("IH2106", "CFFEX", 1)));
    EXPECT_TRUE(IsCffexIndexProduct(MakeInstrumentId("IC2106", "CFFEX", 1)));
    EXPECT_FALSE(IsCffexIndexProduct(MakeInstrumentId("T2109", "CFFEX", 1)));
    EXPECT_FALSE(IsCffexIndexProduct(MakeInstrumentId("I2109", "DCE", 1)));
    // The leading digits 3108 decide, that is market 3, class 1 and a product starting with I; the
    // month may be zero. I2109 on DCE starts with 5108 and fails.
    EXPECT_TRUE(IsCffexIndexProduct(310800000000000000LL));
    EXPECT_FALSE(IsCffexIndexProduct(310900000000000000LL));

    // The numbers 0, 1 and 2 follow the order of IH, IF and IC in the product table. The id must
    // be a Shanghai index: 000300 under market 2 gives -1.
    EXPECT_EQ(StockIndexNumber(120000000000000016LL), 0);
    EXPECT_EQ(StockIndexNumber(120000000000000300LL), 1);
    EXPECT_EQ(StockIndexNumber(120000000000000905LL), 2);
    EXPECT_EQ(StockIndexNumber(220000000000000300LL), -1);
}

TEST(InstrumentIds, FormattingStopsAtTheBuffer)
{
    char shortText[32];
    // Filling the buffer first makes a missing terminator show up as trailing x's.
    std::memset(shortText, 'x', sizeof(shortText));
    EXPECT_EQ(FormatShortText(shortText, "%s.%s", "600000", "SH"), 9);
    EXPECT_STREQ(shortText, "600000.SH");

    const std::string longCode(40, 'A');
    // The result is the length stored, not the length wanted as with snprintf: the full text has
    // 43 characters, but 31 fit beside the terminator.
    EXPECT_EQ(FormatShortText(shortText, "%s.%s", longCode.c_str(), "SH"), 31);
    EXPECT_EQ(std::string(shortText), std::string(31, 'A'));

    // Both members are char arrays, so the guard starts right behind the path and its first byte
    // would catch a write one past the end.
    struct { char path[260]; char guard[8]; } guarded;
    std::memset(guarded.guard, 'g', sizeof(guarded.guard));
    const std::string longPath(300, 'p');
    EXPECT_EQ(FormatPath(guarded.path, "%s/%s.times", longPath.c_str(), "Velk"), 259);
    EXPECT_EQ(std::strlen(guarded.path), 259u);
    // The guard has no terminator, so its length is given explicitly.
    EXPECT_EQ(std::string(guarded.guard, 8), std::string(8, 'g'));
    // Writing a short text over the long one shows that the end is set anew and no old characters
    // follow.
    EXPECT_EQ(FormatPath(guarded.path, "%s.times", "Velk"), 10);
    EXPECT_STREQ(guarded.path, "Velk.times");
}
