#pragma once
// The small types the display's interfaces are written in: colours, pen styles, points and
// rectangles, and the shared enumerations and records.

#include <cstdint>
#include <string>

#include "DiagramKit/Export.h"

namespace DiagramKit {

// A colour 0x00BBGGRR (red in the low byte).
using TColor = std::uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;    // no colour: nothing is drawn
inline constexpr TColor clDefault = 0x20000000; // the colour the owner chooses
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

// Line styles, as the chart draws them.
enum TPenStyle : std::int32_t {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5, // no line
};

struct TPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TPoint&) const = default;
};

// Left and top inside, right and bottom just outside.
struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TRect&) const = default;
};

// Which value of a point: the stimulus (x), the response (y) or the extra response (z).
enum EDataValueType : std::int32_t {
    dvtStimulus = 0,
    dvtResponse = 1,
    dvtExtraResponse = 2,
};

// One source point of a trace.
struct SDPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The coordinate system a trace is shown in. 2 is not used.
enum ECoorSystemType : std::int32_t {
    cstLinear = 0,
    cstLogarithmic = 1,
    cstSmith = 3,
    cstDigital = 4,
    cstPoints = 5, // response against extra response
};

// The side of the chart whose axis a trace is bound to.
enum EBindedAxis : std::int32_t {
    baLeft = 0,
    baRight = 1,
};

// What changed in a measurement channel (the argument of CallbackChanged).
enum EMeasureParam : std::int32_t {
    mpAll = 0,
    mpStimulusRange = 1,
    mpName = 2,
    mpInfo = 3,
    mpStimulusQuantity = 4,
    mpResponseQuantity = 5,
    mpPointsCount = 6,
    mpParameter = 7,
    mpDisplayRange = 8,
    mpNewSweep = 9,
};

// The first and the second indicator list of a channel. Other values are refused.
enum EChannelIndicatorType : std::int32_t {
    citFirst = 0,
    citSecond = 1,
};

// One indicator of the measurement bar.
struct SChannelIndicator {
    std::int32_t Index = 0;       // identifier within its list; lists are sorted by it
    std::int32_t ImageIndex = -1; // image before the text; -1 none
    std::string Text;
    std::string Hint;
    std::string Key; // a key containing "freq" marks a frequency indicator
};

// Where property pages appear: in their own window or in the host's panels.
enum EPPStyle : std::int32_t {
    ppsForm = 0,
    ppsManualSet = 1,
};

// What the property pages refresh.
enum EPPUpdate : std::int32_t {
    ppuDiagram = 0,
    ppuSelection = 1,
    ppuContents = 2,
};

// One colour theme of the display.
struct SColorTheme {
    TColor Background;
    TColor Grid;
    TColor BarColor1;
    TColor BarColor2;
    TColor TraceColors[12]; // given to new traces in this order
    const char* Name;       // source text (UTF-8)
};

} // namespace DiagramKit
