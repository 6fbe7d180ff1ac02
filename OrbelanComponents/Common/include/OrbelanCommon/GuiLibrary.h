#pragma once
// Colour and font helpers for everything that draws.

#include <cstdint>

#include "OrbelanCommon/Export.h"

namespace PLCore {

// A colour value: the low three bytes are red, green and blue (red lowest). Negative values name
// system colours: 0x80000000 | index, the index as in the Windows system-colour table
// (clBtnFace = 0x8000000F ...).
using TColor = std::int32_t;

// The colour as plain red, green and blue: a system colour becomes its current value (on this
// platform the default of the classic system-colour table), anything else is returned as it is.
ORBCOMMON_API TColor ColorToRGB(TColor color);

// Each component of the resolved colour multiplied by 1 + percent / 100, clamped to 0 .. 255 and
// truncated. Positive percents brighten, negative ones darken; -100 gives black.
ORBCOMMON_API TColor BrightColor(TColor color, std::int16_t percent);

// (red + green + blue) / 3, rounded down, of the low three bytes of the value as given (a system
// colour is not resolved first).
ORBCOMMON_API int ColorBrightness(TColor color);

// Face name of the font the notifier, the nodes, the display and the filters write with.
ORBCOMMON_API const char* GetBaseFontName();

} // namespace PLCore
