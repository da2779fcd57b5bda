#pragma once

#include <cstdint>

// The bound of each daily log file of the Logger. Lines are limited per
// second by kind and all kinds together (Logger.h), info lines as well as
// warnings and errors; a day of floods can still add up, so each file also
// stops at this many bytes: its later lines are counted, and the count is
// written as one line when the file is left (rotation, Logger::Flush, a new
// Logger::Init).
namespace LogFileLimit {

constexpr int64_t kDefault = int64_t(1) << 30;  // 1 GiB

// Applies to the open file and to those opened later (tests).
void Set(int64_t bytes);

} // namespace LogFileLimit
