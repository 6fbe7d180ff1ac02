#include "OrbelanCommon/GuiLibrary.h"

#include <algorithm>
#include <iterator>

namespace PLCore {

namespace {

constexpr TColor Rgb(int r, int g, int b)
{
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// Default values of the system-colour table, by index.
constexpr TColor kSystemColors[] = {
    Rgb(200, 200, 200), // 0 scroll bar
    Rgb(0, 0, 0),       // 1 desktop
    Rgb(153, 180, 209), // 2 active caption
    Rgb(191, 205, 219), // 3 inactive caption
    Rgb(240, 240, 240), // 4 menu
    Rgb(255, 255, 255), // 5 window
    Rgb(100, 100, 100), // 6 window frame
    Rgb(0, 0, 0),       // 7 menu text
    Rgb(0, 0, 0),       // 8 window text
    Rgb(0, 0, 0),       // 9 caption text
    Rgb(180, 180, 180), // 10 active border
    Rgb(244, 247, 252), // 11 inactive border
    Rgb(171, 171, 171), // 12 application workspace
    Rgb(0, 120, 215),   // 13 highlight
    Rgb(255, 255, 255), // 14 highlight text
    Rgb(240, 240, 240), // 15 button face
    Rgb(160, 160, 160), // 16 button shadow
    Rgb(109, 109, 109), // 17 grey text
    Rgb(0, 0, 0),       // 18 button text
    Rgb(0, 0, 0),       // 19 inactive caption text
    Rgb(255, 255, 255), // 20 button highlight
    Rgb(105, 105, 105), // 21 3D dark shadow
    Rgb(227, 227, 227), // 22 3D light
    Rgb(0, 0, 0),       // 23 info text
    Rgb(255, 255, 225), // 24 info background
    Rgb(0, 0, 0),       // 25 (unused)
    Rgb(0, 102, 204),   // 26 hot light
    Rgb(185, 209, 234), // 27 active caption gradient
    Rgb(215, 228, 242), // 28 inactive caption gradient
    Rgb(51, 153, 255),  // 29 menu highlight
    Rgb(240, 240, 240), // 30 menu bar
};

int Component(TColor color, int shift)
{
    return (static_cast<std::uint32_t>(color) >> shift) & 0xFF;
}

} // namespace

TColor ColorToRGB(TColor color)
{
    if (color >= 0)
        return color;
    const unsigned index = static_cast<std::uint32_t>(color) & 0xFF;
    return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
}

TColor BrightColor(TColor color, std::int16_t percent)
{
    const TColor rgb = ColorToRGB(color);
    const double factor = 1 + percent * 0.01;
    auto scale = [factor](int component) {
        return static_cast<int>(std::clamp(component * factor, 0.0, 255.0));
    };
    return Rgb(scale(Component(rgb, 0)), scale(Component(rgb, 8)), scale(Component(rgb, 16)));
}

int ColorBrightness(TColor color)
{
    return (Component(color, 0) + Component(color, 8) + Component(color, 16)) / 3;
}

const char* GetBaseFontName()
{
    return "Tahoma";
}

} // namespace PLCore
