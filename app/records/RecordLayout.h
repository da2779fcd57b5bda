#pragma once

#include <cstddef>

// Compile-time check of a wire record's field offset.
#define VELK_CHECK_FIELD(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "::" #field " is at offset " #offset)
