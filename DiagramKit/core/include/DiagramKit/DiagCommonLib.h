#pragma once
// Free functions the traces, diagrams, markers and property pages share, and that the display
// plug-ins call: file-name pieces, text replacement, number texts that survive a change of the
// user's decimal separator, notation captions, colour themes, scale divisions and the neighbour
// search of trace values.

#include <string>
#include <string_view>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "Platform/Numbers.h"

namespace DiagramKit {

class TraceInterface;

using TFloatFormat = Platform::FloatFormat;

// ---------------------------------------------------------------- file names

// The file name without folder and extension ("/" and "\" both end a folder).
DIAGRAMKIT_API std::string ExExtractFileName(const char* path);
// The extension without its dot; empty when there is none.
DIAGRAMKIT_API std::string ExExtractFileExt(const char* path);
// Name, ".", extension, without folder ("readme" gives "readme.").
DIAGRAMKIT_API std::string ExExtractFullFileName(const char* path);

// ---------------------------------------------------------------- texts and numbers

// Replaces every occurrence of `what` in `text` by `with`, letters compared without case
// (Cyrillic too). After each replacement the search starts again where a new occurrence could
// begin; when `with` itself contains `what`, it goes on behind the inserted text. Always 0.
DIAGRAMKIT_API int ReplaceString(std::string& text, const std::string& what,
                                 const std::string& with);
// The value as the class library's FloatToStrF writes it (12 as its digits argument), with the
// user's decimal separator.
DIAGRAMKIT_API std::string DoubleToStr(double value, TFloatFormat format, int precision);
// A stored number (profiles, filter settings): 12 significant digits in the general form with
// "." as decimal separator, whatever the user's separator.
DIAGRAMKIT_API std::string StoredNumberText(double value);
// A number written with "." or "," as decimal separator, under any locale. Throws
// std::invalid_argument for a text that is not a number.
DIAGRAMKIT_API double StrToDouble(const char* text);
// Replaces "%0" .. "%4" in this order by the texts; a null text leaves its placeholder.
DIAGRAMKIT_API std::string FormatPlaceholders(std::string_view text, const char* t0 = nullptr,
                                              const char* t1 = nullptr, const char* t2 = nullptr,
                                              const char* t3 = nullptr, const char* t4 = nullptr);
// The translated caption of a notation key ("Time domain", "Measuring" ...), its short form
// when asked for and there is one; empty for an unknown key.
DIAGRAMKIT_API std::string GetNotationString(const char* key, bool shortCaption);

// ---------------------------------------------------------------- colours

DIAGRAMKIT_API double sqr(double x);
// The grey of the colour's brightness.
DIAGRAMKIT_API TColor ColorToGreyscale(TColor color);
inline bool IsBrightColor(TColor color)
{
    return PLCore::ColorBrightness(static_cast<PLCore::TColor>(color)) > 128;
}
// Themes 0..4; a bad index is reported and gives theme 0.
DIAGRAMKIT_API const SColorTheme* GetColorTheme(unsigned index);
// The black-and-white theme (not counted among the others).
DIAGRAMKIT_API const SColorTheme* GetBWTheme();
DIAGRAMKIT_API unsigned GetColorThemeCount();

// ---------------------------------------------------------------- scales and values

// A round division (value per grid division, ten divisions with 4 % margin, at least minDiv)
// and a reference (the middle, rounded to the division's decade) for the range min..max.
// Both NaN changes nothing.
DIAGRAMKIT_API void AutoScale(double min, double max, double& ref, double& div, double minDiv);

// The two shown points of the trace around stimulus x and the weight of the first:
// w = (X(i2) - x) / (X(i2) - X(i1)), 0.5 when the stimuli are equal. Before the first or after
// the last point both indices are that end point. Leading points without stimulus are skipped.
// An empty trace gives -1, -1 and NaN. Stimuli that are missing or out of order where the
// search walks (no pair of points around x) are reported and give a NaN weight; the indices
// then stay inside the points. Any output may be null.
DIAGRAMKIT_API void FindNeighbourPoints(TraceInterface* trace, double x, int* i1, int* i2,
                                        double* w);

} // namespace DiagramKit
