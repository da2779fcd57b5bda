/*
 * Holds the fixed list of futures products and finds them by their letters. The single
 * FuturesProductTable is built from kSeeds on the first call of Instance and is const from then
 * on. A product's index is its place in kSeeds, so reordering the seeds changes the indexes that
 * FindIndex returns.
 */
#include "stores/FuturesProducts.h"

#include <cstring>
#include <iterator>

namespace {
struct ProductSeed
{
    const char* letters;
    // A hex escape takes in all hex digits that follow it, so a name with plain digits after an
    // escape is split into two literals.
    const char* name;  // GBK
};

// In index order. Only these seven products have a name in the table.
constexpr ProductSeed kSeeds[] = {
    {"IH", "\xc9\xcf\xd6\xa4" "50"},       // 上证50
    {"IF", "\xbb\xa6\xc9\xee" "300"},      // 沪深300
    {"IC", "\xd6\xd0\xd6\xa4" "500"},      // 中证500
    {"AU", ""},
    {"T", "\xca\xae\xc4\xea\xb9\xfa\xd5\xae"},  // 十年国债
    {"TF", ""}, {"TS", ""}, {"AG", ""}, {"AL", ""}, {"BU", ""}, {"CU", ""}, {"FU", ""},
    {"HC", ""}, {"NI", ""}, {"PB", ""}, {"RB", ""}, {"RU", ""}, {"SN", ""}, {"WR", ""},
    {"ZN", ""}, {"A", ""}, {"B", ""}, {"BB", ""}, {"C", ""}, {"CS", ""}, {"FB", ""},
    {"I", ""}, {"J", ""}, {"JD", ""}, {"JM", ""}, {"L", ""}, {"M", ""}, {"P", ""},
    {"PP", ""}, {"V", ""}, {"Y", ""}, {"CF", ""}, {"FG", ""}, {"JR", ""}, {"LR", ""},
    {"MA", "\xbc\xd7"},  // 甲
    {"OI", ""}, {"PM", ""}, {"RI", ""}, {"RM", ""}, {"RS", ""}, {"SF", ""}, {"SM", ""},
    {"SR", ""},
    {"TA", "\xbe\xab\xb6\xd4\xb1\xbd\xb6\xfe\xbc\xd7"},  // 精对苯二甲
    {"WH", ""}, {"ZC", ""}, {"AP", ""}, {"BC", ""}, {"CJ", ""}, {"CY", ""}, {"EB", ""},
    {"EG", ""}, {"LH", ""}, {"LU", ""}, {"NR", ""}, {"PF", ""},
    {"PG", "LPG"},
    {"PK", ""}, {"RR", ""}, {"SA", ""}, {"SC", ""}, {"SP", ""}, {"SS", ""}, {"UR", ""},
};
// The constructor reads kCount seeds; a list of another length must not compile.
static_assert(std::size(kSeeds) == FuturesProductTable::kCount, "70 futures products");

template <size_t N>
void CopyText(char (&field)[N], const char* text)
{
    // strncpy writes no terminator when the text fills the field, hence the last byte set by hand.
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}
} // namespace

int32_t FuturesProductNumber(const char* letters)
{
    if (!letters || !letters[0])
        return 0;
    const auto l1 = static_cast<unsigned char>(letters[0]);
    const auto c2 = static_cast<unsigned char>(letters[1]);
    // "IF" gives 8 * 100 + 5 = 805. A digit or the end of the text in second place adds nothing,
    // so "T" gives 1900.
    int32_t number = (static_cast<int32_t>(l1) - 'A') * 100;
    if (c2 > '9')
        number += static_cast<int32_t>(c2) - 'A';
    return number;
}

FuturesProductTable::FuturesProductTable()
{
    for (int i = 0; i < kCount; ++i) {
        FuturesProduct& row = rows[i];
        row.Index = i;
        CopyText(row.Letters, kSeeds[i].letters);
        CopyText(row.Name, kSeeds[i].name);
        row.Number = FuturesProductNumber(row.Letters);
        byLetters.emplace(row.Letters, i);
    }
}

const FuturesProductTable& FuturesProductTable::Instance()
{
    static const FuturesProductTable table;
    return table;
}

int FuturesProductTable::FindIndex(const char* letters) const
{
    if (!letters)
        return kNotFound;
    const auto it = byLetters.find(letters);
    return it == byLetters.end() ? kNotFound : it->second;
}
