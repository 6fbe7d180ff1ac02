/*
 * Rounds doubles to a power of ten or to a number of significant digits, and passes clipboard text
 * and message boxes on to the platform layer.
 */
#include "OrbelanCommon/Utilities.h"

#include <cmath>
#include <string>

#include "Platform/Clipboard.h"
#include "Platform/Dialogs.h"

namespace PLCore {

double round_to(double x, int power, EDigitRoundMode mode)
{
    if (std::isnan(x))
        return x;
    const double b = std::pow(10.0, power);
    switch (mode) {
    case drmNearest:
        // Halves go away from zero: with b = 1, 2.5 gives 3 and -2.5 gives -3.
        return x > 0 ? b * std::floor(x / b + 0.5) : b * std::ceil(x / b - 0.5);
    case drmDown:
        return b * std::floor(x / b);
    case drmUp:
        return b * std::ceil(x / b);
    }
    return 0;
}

double round_to_SignificantFigures(double x, int n)
{
    if (x == 0)
        return 0;
    if (!std::isfinite(x))
        return x;
    // The rounded product stays a double: as an integer it would overflow from n = 10 on.
    const double e = std::ceil(std::log10(std::abs(x)));
    // For x = 1234 and n = 2, e is 4 and s is 0.01, so 12.34 rounds to 12 and comes back as 1200.
    const double s = std::pow(10.0, n - e);
    return round_to(x * s, 0, drmNearest) / s;
}

bool CopyTextToClipboard(std::string_view text)
{
    return Platform::Clipboard::setText(std::string(text));
}

int MessageBoxAsync(void*, std::string_view text, std::string_view caption, unsigned style)
{
    const Platform::MessageRequest box =
        Platform::MessageRequestFromStyle(std::string(caption), std::string(text), style);
    return Platform::Dialogs::showMessageAsync(box) ? 1 : 0;
}

} // namespace PLCore
