#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Numbers.h"

using namespace Platform;

namespace {

// Fixes the separators for one test.
struct Separators {
    explicit Separators(const char* decimal, const char* thousands)
    {
        SetNumberFormat({decimal, thousands});
    }
    ~Separators() { ResetNumberFormat(); }
};

} // namespace

TEST(FloatToStr, ShortestGeneralFormWithFifteenDigits)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; const char* expected; };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {12.345679000000001, "12.345679"},
        {0.1 + 0.2, "0.3"},
        {-2.5, "-2.5"},
        {100, "100"},
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},   // the carry makes a sixteenth digit
        {1e15, "1E15"},
        {2.5e20, "2.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1e-4, "0.0001"},
        {1e-5, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {2.0 / 3.0, "0.666666666666667"},
        {nan, "NAN"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
}

TEST(FloatToStr, UsesTheDecimalSeparatorInEffect)
{
    EXPECT_EQ(CurrentNumberFormat().decimalSeparator, ".");   // the C locale
    {
        Separators ru(",", " ");
        EXPECT_EQ(FloatToStr(12.5), "12,5");
        EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
    }
    EXPECT_EQ(FloatToStr(12.5), "12.5");
}

TEST(FormatFloat, Patterns)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Separators en(".", ",");
    struct Case { const char* format; double value; const char* expected; };
    const Case cases[] = {
        {"0.000", 12.3456, "12.346"},
        {"0.00", 0.125, "0.13"},            // a decimal half goes away from zero
        {"0.00", 2.675, "2.67"},            // 2.675 is stored a little below
        {"0.0", 1.45, "1.4"},               // so are 1.45 and 10.35, only further down
        {"0.0", 10.35, "10.3"},
        {"0.0E+00", 1.45, "1.4E+00"},
        {"0.00", -0.125, "-0.13"},
        {"#.##", 0.5, ".5"},
        {"0.##", 1, "1"},
        {"0.##", 1.2, "1.2"},
        {"000", 7, "007"},
        {"0", 12345, "12345"},              // more digits than placeholders
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999, "999"},
        {"0", -0.4, "0"},                   // rounds to zero: no minus sign
        {"0", -0.6, "-1"},
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;;\"zero\"", 0.001, "zero"},
        {"0.00;;", -0.001, "0.00"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.0e-0", 0.00012, "1.2e-4"},
        {"00.00E+00", 12345, "12.35E+03"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", 9.999, "1.00E+01"},
        {"'f = '0.0' Hz'", 5, "f = 5.0 Hz"},
        {"0.0", 1e20, "1E20"},
        {"0.0", nan, "NAN"},
        {"", 2.5, "2.5"},
        {"0.000000", 12.3456789, "12.345679"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST(FormatFloat, UsesTheSeparatorsInEffect)
{
    Separators ru(",", " ");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1 234,50");
    EXPECT_EQ(FormatFloat("0.0E+0", 1234.5), "1,2E+3");
}

TEST(FloatToStrF, EveryKind)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using F = FloatFormat;
    struct Case { double value; F format; int precision; int digits; const char* expected; };
    const Case cases[] = {
        {0, F::General, 12, 12, "0"},
        {12.5, F::General, 12, 12, "12.5"},
        {-0.25, F::General, 12, 12, "-0.25"},
        {1.0 / 3, F::General, 12, 12, "0.333333333333"},
        {123456789012.0, F::General, 12, 12, "123456789012"},
        {1234567890123.0, F::General, 12, 12, "1.23456789012E0012"},  // more digits than precision
        {0.00001, F::General, 12, 12, "0.00001"},
        {0.000001, F::General, 12, 12, "1E-0006"},
        {0.000001, F::General, 15, 0, "1E-6"},
        {2.5e20, F::General, 15, 2, "2.5E20"},
        {999.9996, F::General, 6, 0, "1000"},                       // the carry adds a digit
        {1.5, F::Exponent, 4, 2, "1.500E+00"},
        {-12345, F::Exponent, 3, 0, "-1.23E+4"},
        {0.00012, F::Exponent, 2, 3, "1.2E-004"},
        {1.23456789, F::Fixed, 4, 6, "1.235000"},                    // precision first
        {1.45, F::Fixed, 15, 1, "1.5"},                              // 1.45000000000000, then 1 decimal
        {80.785, F::Fixed, 15, 2, "80.79"},                          // 80.7850000000000, then 2
        {2.5, F::Fixed, 15, 2, "2.50"},
        {-0.001, F::Fixed, 15, 2, "0.00"},
        {0.005, F::Fixed, 15, 2, "0.01"},
        {123456, F::Fixed, 4, 2, "1.235E+5"},
        {1234567.891, F::Number, 15, 2, "1,234,567.89"},
        {999, F::Number, 15, 0, "999"},
        {nan, F::General, 12, 12, "NAN"},
    };
    Separators classic(".", ",");
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected)
            << c.value << " kind " << static_cast<int>(c.format);
}

TEST(FloatToStrF, UsesTheSeparatorsInEffect)
{
    Separators ru(",", " ");
    EXPECT_EQ(FloatToStrF(1.5, FloatFormat::General, 12, 12), "1,5");
    EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Number, 15, 1), "1 234,5");
}

TEST(TextToFloat, AcceptsOnlyNumbersWithTheSeparatorInEffect)
{
    struct Case { const char* decimal; const char* text; bool ok; double value; };
    const Case cases[] = {
        {".", "12.5", true, 12.5},
        {".", " -3 ", true, -3},
        {".", "+1e3", true, 1000},
        {".", "12,5", false, 0},
        {",", "12,5", true, 12.5},
        {",", "12.5", false, 0},     // a point is not the separator here
        {".", "", false, 0},
        {".", "-", false, 0},
        {".", "1.2.3", false, 0},
        {".", "7 кГц", false, 0},
        {".", "1e999", false, 0},
    };
    for (const Case& c : cases) {
        Separators s(c.decimal, "");
        double v = -1;
        EXPECT_EQ(TextToFloat(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -1) << c.text;
    }
}
