#pragma once

// Helpers shared by the trace's source files (Trace*.cpp).

#include "DiagramKit/Trace.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <typeinfo>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DiagErrors.h"
#include "DiagramKit/DiagPacketTypes.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PluginNames.h"
#include "DiagramKit/PropertiesList.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/SeriesGeometry.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"
#include "automation/AutomationObjects.h"
#include "common/DiagBox.h"

namespace DiagramKit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline bool ValidKind(EDataValueType kind)
{
    return kind >= dvtStimulus && kind <= dvtExtraResponse;
}

inline double RoundTo(double value, int power)
{
    return PLCore::round_to(value, power, PLCore::drmNearest);
}

// "v u" with v rounded to `digits` decimals, a leading space for v >= 0.
inline std::string FixedDigitText(double value, const std::string& units, int digits)
{
    const double rounded = RoundTo(value, -digits);
    std::string text = rounded >= 0 ? " " : "";
    text += Platform::FloatToStr(rounded);
    return text + " " + units;
}

// floor(log10(v)): the power of ten of a resolution; 0 for a value that has none.
inline int FloorLog10(double value)
{
    const double decade = std::floor(std::log10(value));
    return std::isfinite(decade) ? static_cast<int>(decade) : 0;
}

// An integer read from a number in a file, limited to the int range.
inline int TruncatedInt(double value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Four independent tests per step, so the scan does not wait on each comparison.
inline bool HasNaN(const double* v, int count)
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
        if (std::isnan(v[k]) | std::isnan(v[k + 1]) | std::isnan(v[k + 2]) | std::isnan(v[k + 3]))
            return true;
    for (; k < count; ++k)
        if (std::isnan(v[k]))
            return true;
    return false;
}

inline void ShowError(const char* caption, const std::string& text)
{
    ShowBox(Platform::MsgIcon::Error, caption, text);
}

inline bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char l, unsigned char r) {
               return std::tolower(l) == std::tolower(r);
           });
}

// The lead-in of the report of a filter whose creation threw.
inline std::string LoadFailure(const std::string& pluginName)
{
    return FormatPlaceholders(
        Platform::Translate(DIAGRAMKIT_DOMAIN, "Возникло исключение при загрузке фильтра %0 "),
        pluginName.c_str());
}

// The class name of a filter object as its source spells it.
inline std::string ClassName(const CFilter& filter)
{
    const char* mangled = typeid(filter).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : mangled;
    std::free(name);
    return result;
}

} // namespace

} // namespace DiagramKit
