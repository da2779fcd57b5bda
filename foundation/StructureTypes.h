#pragma once

#include <cstdint>

// The structured-product types the pricing engine knows, numbered 1 to 30.
// Constant data: the entries stay at fixed addresses for the whole run, so the
// structure catalogue keeps pointers to them.
struct StructureType
{
    std::int32_t Id;
    char Name[32];  // GBK, NUL-terminated
    std::int32_t Kind;  // 0 closed-form dispatcher, 1 finite-difference engine
    std::uint8_t Flag1;
    std::uint8_t EvaluateByPde;  // 1: book evaluation builds a finite-difference calculator
    std::uint8_t Flag3;
};

// In catalogue order, which is not number order.
extern const StructureType StructureTypeTable[30];
