#pragma once

#include <QString>

#include <string>

// The process log of the stores tests: opened once in a temporary directory,
// so that cases can check the lines the stores write.
namespace StoreTest {

// Everything logged so far (flushed first).
std::string LogText();
// Position to pass to LogSince.
size_t LogMark();
std::string LogSince(size_t mark);

// GBK bytes shown as text, for comparing names.
QString Gbk(const char* text);

} // namespace StoreTest
