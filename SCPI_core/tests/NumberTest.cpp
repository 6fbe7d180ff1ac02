// Numbers of SCPI messages: only decimal numbers read, nothing non-finite, "%.12g" written.

#include <gtest/gtest.h>

#include <clocale>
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
        double value = -123;
        std::size_t used = 99;
        const ENumberRead read = ScpiCore::ReadNumber(c.text, std::string(c.text).size(), &value, &used);
        EXPECT_EQ(read, c.read) << c.text;
        if (read == ENumberRead::Number) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        }
    }
}

TEST(Number, WritesLikePrintfG12)
{
    const double values[] = {0, -0.0, 1, 1e9, 2.5e-3, 123456789012345.0, 1.0 / 3, -7.25e-300,
                             4.9e-324, 1.7976931348623157e308, 100001, 0.1 + 0.2};
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.12g", v);
        EXPECT_EQ(ScpiCore::FormatNumber(v), expected) << v;
    }
}

// A host process with a decimal comma (a German locale, compiled for the test) changes nothing.
TEST(Number, TheHostLocaleChangesNothing)
{
    char folder[] = "/tmp/scpi_locale_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string target = std::string(folder) + "/de_DE.UTF-8";
    const RunResult made = RunProgram({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", target});
    ::setenv("LOCPATH", folder, 1);
    if (made.exitCode > 1 || !std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "no German locale could be made";
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.12g", 1.5);
    EXPECT_STREQ(printed, "1,5"); // the locale is in force
    double value = 0;
    std::size_t used = 0;
    EXPECT_EQ(ScpiCore::ReadNumber("1.5e3", 5, &value, &used), ENumberRead::Number);
    EXPECT_EQ(value, 1500);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(ScpiCore::FormatNumber(2.25), "2.25");
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    RunProgram({"/bin/rm", "-rf", folder});
}

} // namespace
