// Numbers of SCPI messages: only decimal numbers read, nothing non-finite, "%.12g" written.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ScpiCore/Number.h"
#include "TestSupport/Process.h"

using ScpiCore::ENumberRead;

namespace {

TEST(Number, ReadsDecimalNumbersOnly)
{
    struct SCase {
        const char* text;
        ENumberRead read;
        double value;
        std::size_t used;
    };
    // `used` tells where the number stops: "1GHz" uses one character and leaves the unit, and "3e"
    // and "2e+x" leave an exponent that has no digits. "1e-400" underflows to a plain 0 with all
    // six characters used, while "1e400" is reported as too large. Hexadecimal text is refused
    // whole, not read as 0 with the 'x' left over.
    const SCase cases[] = {
        {"1e9", ENumberRead::Number, 1e9, 3},      {"-2.5e-3", ENumberRead::Number, -2.5e-3, 7},
        {"+.5", ENumberRead::Number, 0.5, 3},      {"7.", ENumberRead::Number, 7, 2},
        {"1GHz", ENumberRead::Number, 1, 1},       {"3e", ENumberRead::Number, 3, 1},
        {"2e+x", ENumberRead::Number, 2, 1},       {"1e400", ENumberRead::TooLarge, 0, 5},
        {"-1e400", ENumberRead::TooLarge, 0, 6},   {"nan", ENumberRead::NotNumber, 0, 0},
        {"inf", ENumberRead::NotNumber, 0, 0},     {"-INFINITY", ENumberRead::NotNumber, 0, 0},
        {"0x1p3", ENumberRead::NotNumber, 0, 0},   {"-0X10", ENumberRead::NotNumber, 0, 0},
        {".", ENumberRead::NotNumber, 0, 0},       {"+", ENumberRead::NotNumber, 0, 0},
        {"1e-400", ENumberRead::Number, 0, 6},
    };
    for (const SCase& c : cases) {
        // Start values that no row expects, so a result that was not written is noticed.
        double value = -123;
        std::size_t used = 99;
        const ENumberRead read = ScpiCore::ReadNumber(c.text, std::string(c.text).size(), &value, &used);
        EXPECT_EQ(read, c.read) << c.text;
        // Value and length are compared for Number alone; for the other outcomes only the returned
        // kind counts.
        if (read == ENumberRead::Number) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        }
    }
}

TEST(Number, WritesLikePrintfG12)
{
    // Twelve digits hide the rounding error of 0.1 + 0.2, which is written as 0.3, and the
    // 15-digit whole number turns to exponent form, 1.23456789012e+14.
    const double values[] = {0, -0.0, 1, 1e9, 2.5e-3, 123456789012345.0, 1.0 / 3, -7.25e-300,
                             4.9e-324, 1.7976931348623157e308, 100001, 0.1 + 0.2};
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.12g", v);
        EXPECT_EQ(ScpiCore::FormatNumber(v), expected) << v;
    }
}

// What the driver wrote before the exact integer path: std::to_chars, general, 12 digits.
std::string LibraryG12(double v)
{
    // The longest results are short, such as -1.79769313486e+308 with 19 characters. std::to_chars
    // ignores the locale, so the reference text does not depend on the host.
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v,
                                             std::chars_format::general, 12).ptr);
}

std::string Written(double v)
{
    // The eight spare bytes let a slightly too long text land inside the array, where the length
    // check reports it. The 'x' filling makes a skipped position visible, and the text ends at the
    // returned pointer, not at a terminating zero.
    char buffer[ScpiCore::kNumberTextMax + 8];
    std::memset(buffer, 'x', sizeof buffer);
    char* end = ScpiCore::FormatNumberTo(v, buffer);
    EXPECT_LE(std::size_t(end - buffer), ScpiCore::kNumberTextMax) << v;
    return std::string(buffer, end);
}

TEST(Number, HardValuesAreWrittenAsTheLibraryWritesThem)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Exact ties round to the even digit: 123456789012.5 gives 123456789012 and 123456789013.5
    // gives 123456789014. A carry can also change the form: 999999999999.5 becomes 1e+12. Values
    // around 1e-4 cover the switch from fixed to exponent form at the small end.
    const double values[] = {
        0.0, -0.0, inf, -inf, nan, -nan, 4.9e-324, -2.2250738585072009e-308,
        2.2250738585072014e-308, 1e-300, -1e-300, 1.7976931348623157e308,
        9.9999999999995, 9.9999999999994, 9.99999999999949, 9.999999999999951, 99999999999.95,
        999999999999.5, 999999999998.5, 123456789012.5, 123456789013.5, -123456789012.5,
        1234567890123.0, 0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1, 10, 100, 1e11, 1e12,
        1e13, 1e15, 1e16, 1e17, 1e22, 1e23, 1e29, 1e30, 1e31, 123456789012, 1234567890123,
        100001, -7, 1e-4, 9.99999999999e-5, 0.000099999999999951, 0.0001, 1e-5, 3e-05,
        0.00012345678901249999, 1e-19, 1e-20, 1e-21, 9.999999999995e-21, 1e7, 1.0005e10, 2e10,
        -20.123456789012345, 0.5, -1.25, 2.5e-3, 5e-324, std::nextafter(1.0, 2.0),
        std::nextafter(1.0, 0.0), std::nextafter(1e12, 0.0), std::nextafter(1e-4, 0.0),
        std::ldexp(1.0, 100), std::ldexp(1.0, -66), std::ldexp(1.0, 52), std::ldexp(1.0, 53) + 2,
        9007199254740993.0, 4503599627370495.5};
    for (double v : values)
        EXPECT_EQ(Written(v), LibraryG12(v)) << std::hexfloat << v;
}

TEST(Number, ValuesOfEveryMagnitudeAreWrittenAsTheLibraryWritesThem)
{
    constexpr std::uint64_t kTens[3] = {1, 10, 100};
    // The fixed seed lets a failure be repeated.
    std::mt19937_64 random(92);
    // The powers reach past the range of a double at both ends, so some products become infinity
    // or zero.
    std::uniform_int_distribution<int> exponent(-330, 330);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::normal_distribution<double> level(-20.0, 5.0);
    int mismatches = 0;
    // Stops soon after ten mismatches, so that a general error does not flood the log.
    for (int i = 0; i < 300000 && mismatches < 10; ++i) {
        const std::uint64_t bits = random();
        // Exact ties at the twelfth digit: a whole number of 12, 11 or 10 digits and a binary
        // fraction of 1, 2 or 3 places whose last decimal digit 5 is the thirteenth digit,
        // times 1, 10 or 100 (all exact below 2^53).
        const int places = int(random() % 3);
        // With places = 1, `low` is 10^10 and the whole part has 11 digits; the fraction is 1/4 or
        // 3/4. In 12345678901.25 the 2 is the twelfth digit and the 5 the thirteenth, an exact tie
        // that must become 12345678901.2.
        const std::uint64_t low = std::uint64_t(100000000000ull) / kTens[places];
        const double tie = (double(low + random() % (9 * low)) +
                            double(2 * (random() % (1u << places)) + 1) / double(2u << places)) *
                           double(kTens[random() % 3]) * ((bits & 1) ? -1.0 : 1.0);
        // Any bit pattern, a decimal spread over the whole range, measured levels and a tie.
        const double candidates[] = {std::bit_cast<double>(bits),
                                     mantissa(random) * std::pow(10.0, exponent(random)),
                                     level(random), tie};
        for (double v : candidates) {
            // Texts are compared, not values, because random bit patterns include NaN, which is
            // unequal to itself.
            const std::string a = Written(v), b = LibraryG12(v);
            if (a != b) {
                ++mismatches;
                ADD_FAILURE() << std::hexfloat << v << ": " << a << " instead of " << b;
            }
        }
    }
}

// A host process with a decimal comma (a German locale, compiled for the test) changes nothing.
TEST(Number, TheHostLocaleChangesNothing)
{
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char folder[] = "/tmp/scpi_locale_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // The folder bears the locale's name because setlocale looks for that name under LOCPATH.
    const std::string target = std::string(folder) + "/de_DE.UTF-8";
    const RunResult made = RunProgram({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", target});
    ::setenv("LOCPATH", folder, 1);
    // localedef exits with 1 when it only warned and still made the locale; higher codes mean
    // failure.
    if (made.exitCode > 1 || !std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "no German locale could be made";
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.12g", 1.5);
    EXPECT_STREQ(printed, "1,5"); // the locale is in force
    double value = 0;
    std::size_t used = 0;
    // A reader that followed the locale would stop at the point and return 1 with one character
    // used.
    EXPECT_EQ(ScpiCore::ReadNumber("1.5e3", 5, &value, &used), ENumberRead::Number);
    EXPECT_EQ(value, 1500);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(ScpiCore::FormatNumber(2.25), "2.25");
    // The locale belongs to the whole process; left in force, it would put commas into the
    // snprintf texts that other tests compare with.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    RunProgram({"/bin/rm", "-rf", folder});
}

} // namespace
