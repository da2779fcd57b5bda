#pragma once

#include <cstdint>

// The bound of each daily log file of the Logger. Lines of one kind are
// limited per second (Logger.h), info lines as well as warnings and errors;
// ever-new texts still pass that, so each file also stops at this many bytes:
// its later lines are counted, and the count is written as one line when the
// file is left (rotation, Logger::Flush, a new Logger::Init).
namespace LogFileLimit {

constexpr int64_t kDefault = int64_t(1) << 30;  // 1 GiB

// Applies to the open file and to those opened later (tests).
void Set(int64_t bytes);

} // namespace LogFileLimit
