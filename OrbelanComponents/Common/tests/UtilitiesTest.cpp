/*
 * Checks decimal rounding and copying text to the clipboard against results worked out by hand.
 * The rounding tests walk tables of a value, a digit position or count, and the expected result,
 * with NaN checked in calls of its own. The clipboard test installs a recording backend through a
 * static setter, so the order of its steps matters: ask without a backend, set it, copy, then
 * clear it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OrbelanCommon/Utilities.h"
#include "Platform/Clipboard.h"

using namespace PLCore;

TEST(RoundTo, ThreeModes)
{
    // power is the exponent of the last digit kept: 2 turns 1250 into 1300, and -2 turns 3.14159
    // into 3.14. mode is a plain int, so the table can also hold 3.
    struct Case { double x; int power; int mode; double expected; };
    const Case cases[] = {
        {2.5, 0, drmNearest, 3},
        {-2.5, 0, drmNearest, -3},           // halves away from zero
        {2.4, 0, drmNearest, 2},
        {-2.4, 0, drmNearest, -2},
        {1234, 2, drmNearest, 1200},
        {1250, 2, drmNearest, 1300},
        {3.14159, -2, drmNearest, 3.14},
        {2.45, -1, drmDown, 2.4},
        {-2.41, -1, drmDown, -2.5},          // down is toward minus infinity
        {2.41, -1, drmUp, 2.5},
        {-2.49, -1, drmUp, -2.4},
        {0, -3, drmNearest, 0},
        {7, 0, 3, 0},                        // an unknown mode
    };
    for (const Case& c : cases)
        EXPECT_NEAR(round_to(c.x, c.power, static_cast<EDigitRoundMode>(c.mode)), c.expected, 1e-12)
            << c.x << " " << c.power << " " << c.mode;
    // NaN compares unequal to everything, itself included, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(round_to(std::numeric_limits<double>::quiet_NaN(), 0, drmUp)));
}

TEST(RoundToSignificantFigures, Digits)
{
    EXPECT_NEAR(round_to_SignificantFigures(123.456, 4), 123.5, 1e-12);
    EXPECT_NEAR(round_to_SignificantFigures(0.000123456, 2), 0.00012, 1e-18);
    // The leading digit stands for 10^4, so two figures keep thousands: -98.765 becomes -99, then
    // -99000.
    EXPECT_NEAR(round_to_SignificantFigures(-98765, 2), -99000, 1e-9);
    EXPECT_EQ(round_to_SignificantFigures(0, 3), 0);
    EXPECT_TRUE(std::isnan(round_to_SignificantFigures(std::numeric_limits<double>::quiet_NaN(), 3)));
    EXPECT_EQ(round_to_SignificantFigures(-std::numeric_limits<double>::infinity(), 3),
              -std::numeric_limits<double>::infinity());
}

TEST(RoundToSignificantFigures, TenOrMoreFiguresDoNotOverflow)
{
    // 1.23456789012 × 10^(n - 1) passes 2^31 from n = 10 on.
    struct Case { double x; int n; double expected; };
    const Case cases[] = {
        {1.23456789012, 9, 1.23456789},
        {1.23456789012, 10, 1.234567890},
        {1.23456789012, 11, 1.2345678901},
        {-9876.54321098765, 12, -9876.54321099},
        {3.3333333333333335e-5, 15, 3.33333333333333e-5},
    };
    // The tolerance is relative, because the expected values run from about 1e-5 to 1e4.
    for (const Case& c : cases)
        EXPECT_NEAR(round_to_SignificantFigures(c.x, c.n), c.expected, 1e-15 * std::abs(c.expected))
            << c.x << " to " << c.n;
}

namespace {
struct RecordingClipboard : Platform::IClipboardBackend {
    std::string text;
    bool setText(const std::string& t) override
    {
        text = t;
        return true;
    }
};
} // namespace

TEST(CopyTextToClipboard, GoesToTheClipboardOrReportsItsAbsence)
{
    EXPECT_FALSE(CopyTextToClipboard("нет дисплея"));
    RecordingClipboard b;
    Platform::Clipboard::setBackend(&b);
    EXPECT_TRUE(CopyTextToClipboard("Частота\t12,5 МГц\r\n"));
    // The backend is a local object, so its pointer is withdrawn before the object goes away.
    Platform::Clipboard::setBackend(nullptr);
    EXPECT_EQ(b.text, "Частота\t12,5 МГц\r\n");
}
