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
