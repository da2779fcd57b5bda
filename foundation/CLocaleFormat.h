#pragma once

#include <QByteArray>

// printf and strtod as in the "C" locale. Qt sets the process locale from the
// environment at start, so plain printf/atof would write or expect a decimal
// comma under some locales; files and SQL text must always use a point.
QByteArray CFormat(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
double CStrToDouble(const char* text);
// The same, with the end of the number in *end and errno as strtod sets it.
double CStrToDouble(const char* text, char** end);
