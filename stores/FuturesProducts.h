#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// The built-in table of the 70 futures products the desk knows. A product's
// index is what the rest of the system keeps (security type = index + 9).
// Product numbers follow the identifier rule and are not unique (T and TA are
// both 1900, M and MA both 1200), so look-ups go by the letters.
struct FuturesProduct
{
    int32_t Index;
    int32_t Number;
    char Letters[6];
    char Name[22];  // GBK; empty where the table has no name
};

class FuturesProductTable
{
public:
    static constexpr int kCount = 70;
    static constexpr int kNotFound = 255;

    // Built once, on first use; never changes afterwards.
    static const FuturesProductTable& Instance();

    // The index of the product whose letters equal the whole text, 255 when none.
    int FindIndex(const char* letters) const;
    const FuturesProduct& Row(int index) const { return rows[index]; }
    int Count() const { return kCount; }

private:
    FuturesProductTable();
    FuturesProduct rows[kCount];
    std::unordered_map<std::string, int> byLetters;
};

// The product number of a product's letters: (L1 - 'A') * 100, plus (C2 - 'A')
// when the second character is a letter.
int32_t FuturesProductNumber(const char* letters);
