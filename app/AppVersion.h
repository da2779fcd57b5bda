#pragma once

// Product word of the start counter file and product identifier of the updater.
inline constexpr const char* kProductWord = "Velk";
inline constexpr const char* kProductId = "VELK_PERSONAL";
