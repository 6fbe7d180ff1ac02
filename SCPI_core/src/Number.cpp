#include "ScpiCore/Number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ScpiCore {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

ENumberRead ReadNumber(const char* text, std::size_t length, double* value, std::size_t* used)
{
    std::size_t i = 0;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        return ENumberRead::NotNumber;
    std::size_t digits = 0;
    while (i < length && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < length && text[i] == '.') {
        ++i;
        while (i < length && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return ENumberRead::NotNumber;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < length && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < length && IsDigit(text[j])) {
            while (j < length && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::string copy(text, i);
    char* end = nullptr;
    const double v = strtod_l(copy.c_str(), &end, CLocale());
    *used = i;
    if (!std::isfinite(v))
        return ENumberRead::TooLarge;
    *value = v;
    return ENumberRead::Number;
}

std::string FormatNumber(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 12);
    return std::string(buffer, result.ptr);
}

} // namespace ScpiCore
