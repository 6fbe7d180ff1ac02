/*
 * Checks the colour helpers and the base font name against fixed tables. Plain colours are built
 * with Rgb, system colours are given by their codes, and the expected values show which functions
 * resolve such a code first: BrightColor and ColorToRGB do, ColorBrightness does not.
 */
#include <gtest/gtest.h>

#include "OrbelanCommon/GuiLibrary.h"

using namespace PLCore;

namespace {

// Red goes into the lowest byte and blue into the third, so Rgb(200, 100, 0) is 0x0064C8.
constexpr TColor Rgb(int r, int g, int b)
{
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// The top bit marks a system colour and the low byte is its index, here 0x0F.
constexpr TColor kBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor kWindowText = static_cast<TColor>(0x80000008);

} // namespace

TEST(BrightColor, ScalesClampsAndTruncatesEachComponent)
{
    // Each component is scaled by (100 + percent) / 100: at 50 percent 200 becomes 300 and is held
    // at 255, while 100 becomes 150.
    struct Case { TColor color; std::int16_t percent; TColor expected; };
    const Case cases[] = {
        {Rgb(200, 100, 0), 50, Rgb(255, 150, 0)},     // red clamps at 255
        {Rgb(200, 100, 0), -50, Rgb(100, 50, 0)},
        {Rgb(10, 20, 30), -100, Rgb(0, 0, 0)},
        {Rgb(10, 20, 30), -200, Rgb(0, 0, 0)},        // negative products clamp at 0
        {Rgb(7, 9, 255), 10, Rgb(7, 9, 255)},         // 7.7 and 9.9 truncate; blue stays at 255
        {Rgb(1, 2, 3), 0, Rgb(1, 2, 3)},
        {Rgb(1, 2, 3) | 0x12000000, 0, Rgb(1, 2, 3)}, // the high byte is dropped
        {kBtnFace, 0, Rgb(240, 240, 240)},             // system colours are resolved first
        {kWindowText, 100, Rgb(0, 0, 0)},
        {kBtnFace, -50, Rgb(120, 120, 120)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrightColor(c.color, c.percent), c.expected)
            << std::hex << c.color << " " << std::dec << c.percent;
}

TEST(ColorBrightness, MeanOfTheLowBytesRoundedDown)
{
    // The sum is divided as an integer, so (1 + 1 + 0) / 3 gives 0. The button face code gives 15
    // / 3 = 5, although its resolved colour would give 240.
    struct Case { TColor color; int expected; };
    const Case cases[] = {
        {Rgb(255, 255, 255), 255},
        {Rgb(100, 50, 0), 50},
        {Rgb(1, 1, 0), 0},
        {Rgb(0, 0, 255), 85},
        {kBtnFace, (0x0F + 0 + 0) / 3},   // the code of a system colour, not its value
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorBrightness(c.color), c.expected) << std::hex << c.color;
}

TEST(ColorToRGB, SystemColoursTakeTheirTableValue)
{
    EXPECT_EQ(ColorToRGB(Rgb(1, 2, 3)), Rgb(1, 2, 3));
    EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x80000005)), Rgb(255, 255, 255));
    EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x80000018)), Rgb(255, 255, 225));
    EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x800000FF)), 0);   // unknown index
}

TEST(GetBaseFontName, IsTahoma)
{
    EXPECT_STREQ(GetBaseFontName(), "Tahoma");
}
