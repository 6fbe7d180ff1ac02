/*
 * Converts wide text to UTF-8 and turns numbers into text and back for display and typing. The
 * number routines ask the platform layer for the current separators on each call, so a change of
 * format takes effect at once and nothing is kept between calls. Reading ends in ParseNumber,
 * which turns a refused text into an exception; the grouped output comes from FloatToStrF, for
 * which the AddSep functions work out the number of decimals.
 */
#include "TextRoutines.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace FlushPLP {

namespace {

// The class library's trim: characters up to the blank go at both ends.
std::string Trim(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // The cast keeps the bytes of UTF-8 letters above the blank; as negative chars they would be
    // trimmed away.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    // An empty text is found at every position, so with an empty replacement the loop below would
    // never end.
    if (what.empty())
        return text;
    // The search goes on behind the inserted text, so a replacement that contains `what` is not
    // replaced again.
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

[[noreturn]] void NotANumber(const std::string& text)
{
    throw std::invalid_argument("'" + text + "' is not a valid floating point value");
}

double ParseNumber(const std::string& text)
{
    double value = 0;
    if (!Platform::TextToFloat(text, value))
        NotANumber(text);
    return value;
}

} // namespace

std::string AtoU(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* c = text; c && *c; ++c) {
        // Where wchar_t is signed, a negative value becomes a huge one here and fails the range
        // check. Surrogates are no code points of their own and are refused as well.
        const auto cp = static_cast<std::uint32_t>(*c);
        const bool valid = cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        Platform::Utf8Append(out, valid ? static_cast<char32_t>(cp) : U'\uFFFD');
    }
    return out;
}

std::string RemoveSep(const std::string& text)
{
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
        return text;
    // The second trim takes blanks that stood behind a separator at the edge of the text.
    return Trim(ReplaceAll(trimmed, Platform::CurrentNumberFormat().thousandSeparator, ""));
}

std::string AddSep(const std::string& text, bool trimZeros)
{
    const std::string trimmed = Trim(text);
    if (trimmed.empty())
        return text;
    const std::string decimalSeparator = Platform::CurrentNumberFormat().decimalSeparator;
    const std::size_t separator = trimmed.find_first_of(".,");
    int decimals = 0;
    std::string suffix;
    if (separator != std::string::npos) {
        // "1234.50" has its separator at 4 and a size of 7, which gives 7 - 4 - 1 = 2 decimals.
        decimals = static_cast<int>(trimmed.size() - separator - 1);
        if (decimals == 0)
            suffix = decimalSeparator;
        if (trimZeros) {
            std::size_t end = trimmed.size();
            // Stops at the separator, so zeros of the whole part stay: "1234.50" comes down to one
            // decimal, "100.00" to none.
            while (end > separator + 1 && trimmed[end - 1] == '0')
                --end;
            decimals = static_cast<int>(end - separator - 1);
            if (decimals == 0)
                suffix.clear();
        }
    }
    return Platform::FloatToStrF(ParseNumber(text), Platform::FloatFormat::Number, 18, decimals) +
           suffix;
}

std::string AddSep(double value)
{
    const std::string plain = Platform::FloatToStr(value);
    const std::size_t separator = plain.find_first_of(".,");
    const int decimals =
        separator == std::string::npos ? 0 : static_cast<int>(plain.size() - separator - 1);
    return Platform::FloatToStrF(value, Platform::FloatFormat::Number, 18, decimals);
}

double StrToDouble(const std::string& text)
{
    // What a field holds before the first digit is typed; it gives NaN instead of an exception.
    if (text.empty() || text == "-" || text == "+")
        return std::numeric_limits<double>::quiet_NaN();
    const std::string separator = Platform::CurrentNumberFormat().decimalSeparator;
    std::string number;
    for (char c : text) {
        // Both signs become the decimal separator, so neither can be used here to group digits.
        if (c == '.' || c == ',')
            number += separator;
        else
            number += c;
    }
    return ParseNumber(number);
}

std::string DoubleToText(double value)
{
    if (std::isnan(value) || value <= 1000)
        return Platform::FormatFloat("0.############", value);
    char buffer[64];
    // to_chars ignores the locale and writes a point, which the loop below can therefore replace.
    // Fifteen digits with sign, point and exponent fit the buffer easily.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

} // namespace FlushPLP
