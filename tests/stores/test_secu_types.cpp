/*
 * Checks the rules that turn codes and texts into numbers: the type of a security, the type named
 * by an info_type class code, the product letters of a futures code, and the decimals and step of
 * a price tick text. They are pure functions of their arguments, so no manager or database is
 * needed. An input that fits no rule gives 255, an empty text or false, depending on the function.
 */
#include "stores/SecuInfoManager.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstring>
#include <string>

namespace {
// A code longer than its field is cut, and the last byte stays as SecuInfo set it.
SecuInfo Security(INSTRUMENT id, const char* code, uint8_t cls, const char* underlying = "")
{
    SecuInfo s;
    s.Id = id;
    std::strncpy(s.Code, code, sizeof(s.Code) - 1);
    std::strncpy(s.UnderlyingCode, underlying, sizeof(s.UnderlyingCode) - 1);
    s.SecurityClass = cls;
    return s;
}

struct TypeCase
{
    const char* name;
    const char* code;
    // Kept as int so that a failure prints a number; the test narrows it to uint8_t for the call.
    int cls;
    const char* underlying;
    long long id;
    // 255 stands for no known type.
    int type;
};

// Class alone does not settle the type. In class 8, 204001 gives 2 but 204005 stays a plain stock,
// 1. In class 6, options on 510050 and 510300 give 5 and 6. Letter case counts for futures: CU is
// a product elsewhere in these tests, while cu2106 gives 255.
const TypeCase kTypeCases[] = {
    {"Index", "000300", 2, "", 120000000000000300LL, 0},
    {"Stock", "600000", 8, "", 180000000000600000LL, 1},
    {"RepoStock", "204001", 8, "", 180000000000204001LL, 2},
    {"RepoCodeOutsideTheSet", "204005", 8, "", 180000000000204005LL, 1},
    {"Fund", "510050", 4, "", 140000000000510050LL, 3},
    {"Option50", "10002113", 6, "510050", 160000000010002113LL, 5},
    {"Option300", "10002200", 6, "510300", 160000000010002200LL, 6},
    {"Option159919", "90000100", 6, "159919", 260000000090000100LL, 7},
    {"IndexOption", "IO2106-C-5000", 6, "IO2106", 1, 8},
    {"OtherOption", "m2109-C-3000", 6, "m2109", 2, 255},
    {"FutureIH", "IH2106", 1, "", 310807210600000000LL, 9},
    {"FutureIF", "IF2106", 1, "", 310805210600000000LL, 10},
    {"FutureIC", "IC2106", 1, "", 310802210600000000LL, 11},
    {"FutureAU", "AU2106", 1, "", 410020210600000000LL, 12},
    {"FutureT", "T2109", 1, "", 311900210900000000LL, 13},
    {"FutureTF", "TF2109", 1, "", 311905210900000000LL, 14},
    {"FutureTS", "TS2109", 1, "", 311918210900000000LL, 15},
    // TA and the other T... products are no ten-year bonds.
    {"FutureTA", "TA109", 1, "", 611900210900000000LL, 58},
    {"FutureMA", "MA109", 1, "", 611200210900000000LL, 49},
    {"FutureUR", "UR109", 1, "", 612017210900000000LL, 78},
    {"FutureOneLetter", "A2109", 1, "", 510000210900000000LL, 29},
    {"FutureLowerCaseLetters", "cu2106", 1, "", 413452210600000000LL, 255},
    {"FutureUnknownProduct", "ZZ2106", 1, "", 412525210600000000LL, 255},
    {"FutureWithoutLetters", "2106", 1, "", 3, 255},
    {"UnknownClass", "X", 255, "", 4, 255},
    {"ClassThree", "X", 3, "", 5, 255},
};

// Only carries the TypeCase parameter. The plain tests also named SecuTypes form a separate suite,
// because the parameterised one is registered with the prefix Securities.
class SecuTypes : public ::testing::TestWithParam<TypeCase> {};
} // namespace

TEST_P(SecuTypes, TypeOfSecurity)
{
    const TypeCase& c = GetParam();
    EXPECT_EQ(SecuTypeOf(Security(c.id, c.code, static_cast<uint8_t>(c.cls), c.underlying)), c.type)
        << c.code << " class " << c.cls;
}

INSTANTIATE_TEST_SUITE_P(Securities, SecuTypes, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecuTypes, TypeOfInfoTypeClassCode)
{
    // After F the product letters must match whole and in upper case, so F_IF2106 and F_if fail,
    // while a dot may replace the underscore as in F.T. For the funds, text after the number is
    // accepted: O_510300ETF gives 6.
    const struct { const char* code; int type; } cases[] = {
        {"F_IH", 9},       {"F_IF", 10},      {"F.T", 13},      {"F_TA", 58},    {"F_UR", 78},
        {"F_IF2106", 255}, {"F_if", 255},     {"F_", 255},      {"F", 255},      {"", 255},
        {"O_510050", 5},   {"O_510300ETF", 6}, {"O_159919", 7},  {"O_IO", 8},     {"O_CU", 79},
        {"O_510500", 255}, {"O_cu", 255},     {"X_IF", 255},    {"f_IF", 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeNumberOfCode(c.code), c.type) << '"' << c.code << '"';
    EXPECT_EQ(TypeNumberOfCode(nullptr), 255);
}

TEST(SecuTypes, FuturesLettersAreTheLeadingLetters)
{
    const struct { const char* code; const char* letters; } cases[] = {
        {"IF2106", "IF"}, {"T2109", "T"}, {"TA109", "TA"}, {"cu2106", "cu"}, {"SC", "SC"},
        {"2106", ""},     {"", ""},       {"ABCDEF1", ""}, {"ABCDE1", "ABCDE"},
    };
    for (const auto& c : cases) {
        // Room for five letters and the terminator. Six letters, as in ABCDEF1, give an empty text
        // rather than a cut one that could match another product.
        char letters[6];
        FuturesLettersOfCode(c.code, letters);
        EXPECT_STREQ(letters, c.letters) << c.code;
    }
}

// What the rest of the system needs of a class: decimals >= 0 and a step that,
// scaled by 10^decimals and rounded, is a whole number of at least 1.
TEST(SecuTypes, PriceTickTextGivesDecimalsAndStep)
{
    // Units are ten-thousandths, so 0.2 is 2000. Decimals are counted as written: 0.50 has 2, not
    // 1. Text before the number is skipped, and in the last case the later 3 is ignored.
    const struct { const char* text; int decimals; int units; } cases[] = {
        {"0.2", 1, 2000},     {"0.2点", 1, 2000},  {"1元/吨", 0, 10000}, {"5", 0, 50000},
        {"0.005", 3, 50},     {"0.0001", 4, 1},    {"0.50", 2, 5000},    {"2.5元", 1, 25000},
        {"每吨10元", 0, 100000}, {".5", 1, 5000},  {"0.001元(3位)", 3, 10},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so an output left unset is noticed.
        int16_t decimals = -7;
        int32_t units = -7;
        ASSERT_TRUE(ParsePriceTickText(QString::fromUtf8(c.text), decimals, units)) << c.text;
        EXPECT_EQ(decimals, c.decimals) << c.text;
        EXPECT_EQ(units, c.units) << c.text;
        // For 0.2 this is 2000 * 0.0001 = 0.2, and one decimal scales it to 2, a whole number of
        // at least 1.
        double scaled = units * 0.0001;
        for (int i = 0; i < decimals; ++i)
            scaled *= 10.0;
        EXPECT_GE(std::llround(scaled), 1) << c.text;
        EXPECT_NEAR(scaled, static_cast<double>(std::llround(scaled)), 1e-9) << c.text;
    }
    // 0.00001 is smaller than one unit of 0.0001, and a step of 0 would be no step, so both are
    // refused like the texts without a number.
    for (const char* bad : {"", "元/吨", "0", "0.00001", "-"}) {
        int16_t decimals = 0;
        int32_t units = 0;
        EXPECT_FALSE(ParsePriceTickText(QString::fromUtf8(bad), decimals, units)) << bad;
    }
}
