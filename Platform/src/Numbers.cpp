#include "Platform/Numbers.h"

#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform {

namespace {

std::mutex g_formatMutex;
std::optional<NumberFormat> g_fixedFormat;

NumberFormat LocaleFormat()
{
    NumberFormat f;
    const char* decimal = nl_langinfo(RADIXCHAR);
    f.decimalSeparator = decimal && *decimal ? decimal : ".";
    const char* thousands = nl_langinfo(THOUSEP);
    f.thousandSeparator = thousands ? thousands : "";
    return f;
}

// |value| in decimal: every significant digit of the stored value (a double's expansion is finite),
// the power of ten of the first of them. Zero has no digits. Rounding starts from the exact value,
// so a value stored a little below a decimal half always rounds down.
struct Decimal {
    std::string digits;
    int exponent = 0;

    char digitAt(int power) const
    {
        const int index = exponent - power;
        return index >= 0 && index < static_cast<int>(digits.size())
                   ? digits[static_cast<std::size_t>(index)]
                   : '0';
    }
};

// The significant digits and the power of ten of a number to_chars wrote in scientific form.
Decimal FromScientific(std::string_view text)
{
    Decimal d;
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.')
            d.digits += c;
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    std::string_view power = text.substr(e + 1);
    const bool negative = !power.empty() && power.front() == '-';
    if (!power.empty() && (power.front() == '-' || power.front() == '+'))
        power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), d.exponent);
    if (negative)
        d.exponent = -d.exponent;
    return d;
}

Decimal ToDecimal(double value)
{
    const double a = std::fabs(value);
    if (a == 0)
        return {};
    // At most 767 significant digits, an exponent of at most 324.
    char buffer[800];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 770);
    return FromScientific(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

// The digits of |value| as far as KeepDigits and the writers read them: the first 18 as in the
// whole expansion (KeepDigits keeps at most 17 and looks at one more), and the whole expansion
// when it is at most 40 digits long; without writing hundreds of digits. 40 digits rounded keep
// the first 18 as they are unless a carry ran back into them, which leaves no digit but zeros
// after the 18th; a short expansion (as many digits as the integer part has beside one per
// fraction bit) was written whole, and any other takes the exact digits.
Decimal LeadingDigits(double value)
{
    constexpr int kWritten = 40;
    const double a = std::fabs(value);
    if (a == 0)
        return {};
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific,
                                 kWritten - 1);
    Decimal d = FromScientific(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
    if (d.digits.size() > 18)
        return d;
    int binaryExponent = 0;
    const double fraction = std::frexp(a, &binaryExponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int lowest = binaryExponent - 53 + std::countr_zero(mantissa);
    const int fractionDigits = lowest < 0 ? -lowest : 0;
    if (std::max(d.exponent + 1, 0) + fractionDigits <= kWritten)
        return d;
    return ToDecimal(value);
}

// Keeps `count` significant digits, rounding halves away from zero; a carry past the first
// digit adds one in front. Nothing is left when count < 0, or when count is 0 and the first
// digit is below 5. No more than 17 digits are kept (enough to tell every double apart).
void KeepDigits(Decimal& d, int count)
{
    count = std::min(count, 17);
    if (count >= static_cast<int>(d.digits.size()))
        return;
    if (count < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
    d.digits.resize(static_cast<std::size_t>(count));
    if (!up)
        return;
    int i = count - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
        d.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
        ++d.digits[static_cast<std::size_t>(i)];
    } else {
        d.digits.insert(0, "1");
        ++d.exponent;
    }
}

// The first 15 significant digits of |value|, rounded half away from zero from its exact value:
// what ToDecimal and KeepDigits(15) give, without writing hundreds of digits. For a normal
// value the shortest text that reads back as it decides: its half unit in the last place is
// far below half a unit of the fifteenth digit, so the exact value and that text round alike,
// unless the text has sixteen digits ending in 5 (the exact value may then lie on either side
// of that half, or on it). Those and the subnormal values take the exact digits.
Decimal FifteenDigits(double value)
{
    const double a = std::fabs(value);
    Decimal d;
    const bool normal = a >= std::numeric_limits<double>::min();
    if (normal) {
        char buffer[32];
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific);
        d = FromScientific(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
    }
    if (!normal || (d.digits.size() == 16 && d.digits.back() == '5'))
        d = ToDecimal(a);
    KeepDigits(d, 15);
    return d;
}

// ------------------------------------------------------------------ patterns

struct Token {
    enum Kind { Literal, IntDigit, Point, FracDigit, Exponent } kind;
    std::string text;
};

struct Section {
    std::vector<Token> tokens;
    int intCount = 0;    // digit placeholders before the point
    int fracCount = 0;   // digit placeholders after the point
    int minInt = 0;      // integer digits always written
    int minFrac = 0;     // fraction digits always written
    bool thousands = false;
    bool scientific = false;
    char expChar = 'E';
    bool expPlus = false;
    int expDigits = 0;
};

std::vector<std::string_view> SplitSections(std::string_view format)
{
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

Section Parse(std::string_view s)
{
    Section sec;
    bool afterPoint = false;
    int firstIntZero = -1;
    int lastFracZero = -1;
    auto literal = [&](std::string_view text) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
            sec.tokens.back().text += text;
        else
            sec.tokens.push_back({Token::Literal, std::string(text)});
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            std::size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos)
                end = s.size();
            literal(s.substr(i + 1, end - i - 1));
            i = std::min(end + 1, s.size());
        } else if ((c == '0' || c == '#') && !sec.scientific) {
            if (!afterPoint) {
                if (c == '0' && firstIntZero < 0)
                    firstIntZero = sec.intCount;
                ++sec.intCount;
                sec.tokens.push_back({Token::IntDigit, {}});
            } else {
                if (c == '0')
                    lastFracZero = sec.fracCount;
                ++sec.fracCount;
                sec.tokens.push_back({Token::FracDigit, {}});
            }
            ++i;
        } else if (c == '.' && !afterPoint && !sec.scientific) {
            afterPoint = true;
            sec.tokens.push_back({Token::Point, {}});
            ++i;
        } else if (c == ',') {
            sec.thousands = true;
            ++i;
        } else if ((c == 'E' || c == 'e') && !sec.scientific && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            sec.scientific = true;
            sec.expChar = c;
            sec.expPlus = s[i + 1] == '+';
            i += 2;
            int zeros = 0;
            while (i < s.size() && s[i] == '0') {
                ++zeros;
                ++i;
            }
            sec.expDigits = std::min(zeros, 4);
            sec.tokens.push_back({Token::Exponent, {}});
        } else {
            literal(s.substr(i, 1));
            ++i;
        }
    }
    sec.minInt = firstIntZero < 0 ? 0 : sec.intCount - firstIntZero;
    sec.minFrac = lastFracZero + 1;
    return sec;
}

std::string Render(const Section& sec, double value, bool& allZero, const NumberFormat& nf)
{
    Decimal d = LeadingDigits(value);
    std::string intDigits;
    std::string fracDigits;
    std::string exponentText;
    if (sec.scientific) {
        const int lead = std::max(sec.intCount, 1);
        const int total = lead + sec.fracCount;
        allZero = d.digits.empty();
        KeepDigits(d, total);
        d.digits.resize(static_cast<std::size_t>(total), '0');
        intDigits = d.digits.substr(0, static_cast<std::size_t>(lead));
        fracDigits = d.digits.substr(static_cast<std::size_t>(lead));
        const int exponent = allZero ? 0 : d.exponent - (lead - 1);
        exponentText += sec.expChar;
        if (exponent < 0)
            exponentText += '-';
        else if (sec.expPlus)
            exponentText += '+';
        std::string e = std::to_string(std::abs(exponent));
        if (static_cast<int>(e.size()) < sec.expDigits)
            e.insert(0, static_cast<std::size_t>(sec.expDigits) - e.size(), '0');
        exponentText += e;
    } else {
        KeepDigits(d, d.exponent + 1 + sec.fracCount);
        allZero = d.digits.empty();
        for (int power = std::max(d.exponent, 0); power >= 0; --power)
            intDigits += d.digitAt(power);
        for (int power = -1; power >= -sec.fracCount; --power)
            fracDigits += d.digitAt(power);
        const std::size_t nonZero = intDigits.find_first_not_of('0');
        intDigits.erase(0, nonZero == std::string::npos ? intDigits.size() : nonZero);
    }
    if (static_cast<int>(intDigits.size()) < sec.minInt)
        intDigits.insert(0, static_cast<std::size_t>(sec.minInt) - intDigits.size(), '0');
    while (static_cast<int>(fracDigits.size()) > sec.minFrac && fracDigits.back() == '0')
        fracDigits.pop_back();

    std::string out;
    const int len = static_cast<int>(intDigits.size());
    const bool group = sec.thousands && !sec.scientific;
    auto intDigit = [&](int index) {
        out += intDigits[static_cast<std::size_t>(index)];
        if (group && index < len - 1 && (len - 1 - index) % 3 == 0)
            out += nf.thousandSeparator;
    };
    bool intWritten = false;
    auto allIntDigits = [&] {
        if (!intWritten)
            for (int index = 0; index < len; ++index)
                intDigit(index);
        intWritten = true;
    };
    int k = 0;
    std::size_t j = 0;
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::IntDigit:
            if (k == 0)
                for (int index = 0; index < len - sec.intCount; ++index)
                    intDigit(index);
            if (const int index = len - sec.intCount + k; index >= 0)
                intDigit(index);
            ++k;
            intWritten = true;
            break;
        case Token::Point:
            allIntDigits();
            if (!fracDigits.empty())
                out += nf.decimalSeparator;
            break;
        case Token::FracDigit:
            if (j < fracDigits.size())
                out += fracDigits[j];
            ++j;
            break;
        case Token::Exponent:
            allIntDigits();
            out += exponentText;
            break;
        }
    }
    allIntDigits();
    return out;
}

} // namespace

NumberFormat CurrentNumberFormat()
{
    {
        std::lock_guard lock(g_formatMutex);
        if (g_fixedFormat)
            return *g_fixedFormat;
    }
    return LocaleFormat();
}

void SetNumberFormat(const NumberFormat& format)
{
    std::lock_guard lock(g_formatMutex);
    g_fixedFormat = format;
    if (g_fixedFormat->decimalSeparator.empty())
        g_fixedFormat->decimalSeparator = ".";
}

void ResetNumberFormat()
{
    std::lock_guard lock(g_formatMutex);
    g_fixedFormat.reset();
}

std::string FloatToStr(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";
    const std::string separator = CurrentNumberFormat().decimalSeparator;
    Decimal d = FifteenDigits(value);
    std::string digits = d.digits;
    const int exponent = d.exponent;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int before = exponent + 1;   // digits before the point in fixed notation
    const auto n = static_cast<int>(digits.size());
    std::string out = value < 0 ? "-" : "";
    if (before > 15 || before < -3) {
        out += digits[0];
        if (n > 1) {
            out += separator;
            out.append(digits, 1);
        }
        out += 'E';
        if (exponent < 0)
            out += '-';
        out += std::to_string(std::abs(exponent));
    } else if (before <= 0) {
        out += '0';
        out += separator;
        out.append(static_cast<std::size_t>(-before), '0');
        out += digits;
    } else if (n <= before) {
        out += digits;
        out.append(static_cast<std::size_t>(before - n), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(before));
        out += separator;
        out.append(digits, static_cast<std::size_t>(before));
    }
    return out;
}

std::string FormatFloat(std::string_view format, double value)
{
    if (format.empty() || !std::isfinite(value))
        return FloatToStr(value);
    const std::vector<std::string_view> sections = SplitSections(format);
    const bool negativeSection = value < 0 && sections.size() > 1 && !sections[1].empty();
    const Section section = Parse(negativeSection ? sections[1] : sections[0]);
    if (!section.scientific && std::fabs(value) >= 1e18)
        return FloatToStr(value);
    const NumberFormat nf = CurrentNumberFormat();
    bool allZero = false;
    std::string text = Render(section, value, allZero, nf);
    if (allZero && sections.size() > 2 && !sections[2].empty()) {
        bool ignored = false;
        return Render(Parse(sections[2]), 0.0, ignored, nf);
    }
    if (value < 0 && !negativeSection && !allZero)
        text.insert(0, "-");
    return text;
}

namespace {

// Mantissa and exponent of the scientific forms: "d.ddd" + "E" + sign + digits.
std::string ScientificText(const Decimal& d, bool negative, int mantissaDigits, bool trimZeros,
                           bool plusSign, int exponentDigits, const std::string& separator)
{
    std::string digits = d.digits;
    digits.resize(static_cast<std::size_t>(std::max(mantissaDigits, 1)), '0');
    if (trimZeros)
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
    std::string out = negative ? "-" : "";
    out += digits[0];
    if (digits.size() > 1) {
        out += separator;
        out.append(digits, 1);
    }
    out += 'E';
    if (d.exponent < 0)
        out += '-';
    else if (plusSign)
        out += '+';
    std::string power = std::to_string(std::abs(d.exponent));
    if (static_cast<int>(power.size()) < exponentDigits)
        power.insert(0, static_cast<std::size_t>(exponentDigits) - power.size(), '0');
    return out + power;
}

// Fixed notation with `decimals` fraction digits; the integer digits grouped when `group`.
std::string FixedText(const Decimal& d, bool negative, int decimals, const NumberFormat& nf,
                      bool group)
{
    std::string integer;
    for (int power = std::max(d.exponent, 0); power >= 0; --power) {
        integer += d.digitAt(power);
        if (group && power > 0 && power % 3 == 0)
            integer += nf.thousandSeparator;
    }
    std::string fraction;
    for (int power = -1; power >= -decimals; --power)
        fraction += d.digitAt(power);
    const bool zero = integer.find_first_not_of("0" + nf.thousandSeparator) == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    std::string out = negative && !zero ? "-" : "";
    out += integer;
    if (decimals > 0)
        out += nf.decimalSeparator + fraction;
    return out;
}

} // namespace

std::string FloatToStrF(double value, FloatFormat format, int precision, int digits)
{
    if (!std::isfinite(value))
        return FloatToStr(value);
    precision = std::clamp(precision, 1, 15);
    const NumberFormat nf = CurrentNumberFormat();
    const bool negative = value < 0;
    Decimal d = LeadingDigits(value);
    if (d.digits.empty())
        d.exponent = 0;

    switch (format) {
    case FloatFormat::General: {
        if (d.digits.empty())
            return "0";
        KeepDigits(d, precision);
        if (d.exponent + 1 > precision || d.exponent < -5)
            return ScientificText(d, negative, precision, true, false, std::clamp(digits, 0, 4),
                                  nf.decimalSeparator);
        while (d.digits.size() > 1 && d.digits.back() == '0')
            d.digits.pop_back();
        const int decimals = std::max(static_cast<int>(d.digits.size()) - d.exponent - 1, 0);
        return FixedText(d, negative, decimals, nf, false);
    }
    case FloatFormat::Exponent:
        KeepDigits(d, precision);
        return ScientificText(d, negative && !d.digits.empty(), precision, false, true,
                              std::clamp(digits, 0, 4), nf.decimalSeparator);
    case FloatFormat::Fixed:
    case FloatFormat::Number:
    case FloatFormat::Currency: {
        const int decimals = std::clamp(digits, 0, 18);
        if (!d.digits.empty() && d.exponent + 1 > precision) {
            KeepDigits(d, precision);
            return ScientificText(d, negative, precision, false, true, 0, nf.decimalSeparator);
        }
        if (!d.digits.empty()) {
            KeepDigits(d, precision);
            KeepDigits(d, d.exponent + 1 + decimals);
        }
        return FixedText(d, negative, decimals, nf, format != FloatFormat::Fixed);
    }
    }
    return FloatToStr(value);
}

bool TextToFloat(std::string_view text, double& value)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    const std::string separator = CurrentNumberFormat().decimalSeparator;
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, separator.size(), separator) == 0) {
            plain += '.';
            i += separator.size();
        } else if (text[i] == '.') {
            return false;   // a point that is not the separator in effect
        } else {
            plain += text[i++];
        }
    }
    if (!IsDecimalNumberText(plain))
        return false;
    const char* begin = plain.data();
    if (*begin == '+')
        ++begin;
    double parsed = 0;
    const auto r = std::from_chars(begin, plain.data() + plain.size(), parsed);
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size())
        return false;
    value = parsed;
    return true;
}

bool IsDecimalNumberText(std::string_view s)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == s.size();
}

} // namespace Platform
