#pragma once
// Rounding to a power of ten, the clipboard, and message boxes that do not block.

#include <string_view>

#include "OrbelanCommon/Export.h"

namespace PLCore {

enum EDigitRoundMode {
    drmNearest = 0,   // halves away from zero
    drmDown = 1,      // toward minus infinity
    drmUp = 2,        // toward plus infinity
};

// x rounded to a multiple of 10^power (power -2 keeps two digits after the point); NaN stays
// NaN; an unknown mode gives 0.
ORBCOMMON_API double round_to(double x, int power, EDigitRoundMode mode);
// x rounded to n significant figures (halves away from zero); 0 stays 0, NaN and infinities
// are returned unchanged.
ORBCOMMON_API double round_to_SignificantFigures(double x, int n);

// Places the text on the clipboard; false when there is no clipboard (no display) or it
// could not be had.
ORBCOMMON_API bool CopyTextToClipboard(std::string_view text);

// Queues a message box for the UI thread and returns at once: non-zero when it was queued.
// Boxes appear one after another in call order; their answers are discarded. `style` holds
// Windows message-box flags (buttons, icon, system modal); `owner` is accepted for the callers'
// sake, boxes are placed by the UI.
ORBCOMMON_API int MessageBoxAsync(void* owner, std::string_view text, std::string_view caption,
                                  unsigned style);

} // namespace PLCore
