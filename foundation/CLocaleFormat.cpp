/*
 * Formats and parses numbers with a decimal point whatever the process locale is. CFormat switches
 * only the calling thread, for one call; both CStrToDouble forms hand the same shared locale to
 * strtod_l.
 */
#include "foundation/CLocaleFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Switches the calling thread to the C locale for one scope.
class CLocaleScope
{
public:
    CLocaleScope() : previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(previous); }

private:
    locale_t previous;
};
} // namespace

QByteArray CFormat(const char* format, ...)
{
    CLocaleScope scope;
    char small[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return QByteArray();
    // The length leaves out the terminator: 127 characters still fit in small, 128 need the second
    // pass.
    if (n < static_cast<int>(sizeof small))
        return QByteArray(small, n);
    QByteArray out(n, '\0');
    // The first pass used up args, so it is started anew.
    va_start(args, format);
    std::vsnprintf(out.data(), static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    return out;
}

double CStrToDouble(const char* text)
{
    return strtod_l(text, nullptr, CLocale());
}

double CStrToDouble(const char* text, char** end)
{
    return strtod_l(text, end, CLocale());
}
