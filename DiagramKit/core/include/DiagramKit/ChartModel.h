#pragma once
// The chart as plain data: series, axes, margins and colours, the plot rectangle and the
// mapping between values and pixels. The renderer paints these objects and computes no
// geometry of its own, so a pixel a model computes (markers, zoom, the bar's drag) is the pixel
// drawn. Everything here runs on the UI thread and needs no display.
//
// Ownership: a chart holds its axes; it does not own its series (a trace owns the series that
// shows it and takes it out of the chart before it frees it). Custom axes are made and released
// by whoever asked for them (a trace its two axes).

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "DiagramKit/ChartHotSpots.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

class ITextMetrics;

// ---------------------------------------------------------------- SeriesData

enum class ESeriesKind : std::int32_t {
    FastLine = 0,
    Line = 1,
    Log = 2,    // line with the grid lines of a logarithmic stimulus axis
    Smith = 3,  // x magnitude, y phase in degrees, a stimulus per point
    Digit = 4,  // the values of one point as text
    Points = 5, // circles without outline
};

// An axis of a chart: 0..3 the standard axes, higher numbers the custom ones.
using AxisId = std::int32_t;
inline constexpr AxisId kNoAxis = -1;
inline constexpr AxisId kLeftAxis = 0;
inline constexpr AxisId kRightAxis = 1;
inline constexpr AxisId kTopAxis = 2;
inline constexpr AxisId kBottomAxis = 3;

struct SPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    bool Visible = true;
    bool operator==(const SPen&) const = default;
};

// The points and the appearance of one series. x, y, z and the null flags run in parallel,
// in insertion order (never sorted).
struct DIAGRAMKIT_API SeriesData {
    ESeriesKind Kind = ESeriesKind::FastLine;
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Z;
    std::vector<bool> Null; // true: no value (drawn as a gap)
    // Smith: the stimulus of each point.
    std::vector<double> Stimuli;
    // Digit: the three texts drawn (empty: not drawn) and the extra value (NaN: none).
    std::string DigitTexts[3];
    double DigitZ = std::numeric_limits<double>::quiet_NaN();
    // Log: the stimulus values of the grid lines.
    std::vector<double> LogGridValues;
    // Smith: the circle's fill colour and whether it is kept round.
    TColor CircleBackColor = clDefault;
    bool Circled = true;
    SPen Pen; // Points: Width is the circle's size
    bool Visible = true;
    std::string Title;
    AxisId HorizAxis = kBottomAxis;
    AxisId VertAxis = kLeftAxis;

    std::size_t Count() const { return X.size(); }
    // Appends a point (null: no value).
    void Append(double x, double y, double z = 0.0, bool null = false);
    // Removes the points, the stimuli, the digit texts and values and the extra value.
    void Clear();
    // Takes over kind-independent appearance: pen, visibility, title, axes.
    void CopyAppearance(const SeriesData& from);
};

// ---------------------------------------------------------------- AxisModel

struct DIAGRAMKIT_API AxisModel {
    double Min = 0.0;
    double Max = 1.0;
    bool Horizontal = false;
    bool Inverted = false;
    bool Logarithmic = false;
    bool Visible = true;
    bool Automatic = false;
    double DesiredIncrement = 0.0; // 0: the automatic increment
    int MinorTickCount = 3;
    std::string LabelFormat = "0.######";
    bool LabelsVisible = true;
    bool LabelsOnAxis = true; // labels outside the range are not drawn
    int TickLength = 4;
    int LabelFontSize = 8;
    TColor LabelColor = clBlack; // labels and title
    SPen AxisPen{clBlack, 2, psSolid, true};
    SPen GridPen{0x808080, 1, psDot, true};
    SPen TickPen{clBlack, 1, psSolid, true};
    std::string Title;

    // The value written as the axis labels it, with the user's decimal separator.
    std::string FormatLabel(double value) const;
    bool operator==(const AxisModel&) const = default;
};

// ---------------------------------------------------------------- ChartModel

class DIAGRAMKIT_API ChartModel {
public:
    ChartModel();
    ChartModel(const ChartModel&) = delete;
    ChartModel& operator=(const ChartModel&) = delete;

    // ---- series, in draw order (not owned)
    void AddSeries(SeriesData* series);
    // Nothing when the series is not in the chart.
    void RemoveSeries(SeriesData* series);
    // The new series takes the old one's place; false when the old one is not in the chart.
    bool ReplaceSeries(SeriesData* oldSeries, SeriesData* newSeries);
    const std::vector<SeriesData*>& Series() const { return m_Series; }
    int IndexOfSeries(const SeriesData* series) const;

    // ---- axes
    // Null for an unknown id.
    AxisModel* Axis(AxisId id);
    const AxisModel* Axis(AxisId id) const;
    AxisId AddCustomAxis(bool horizontal);
    // Unknown ids and the standard axes are refused (false). Series on the axis fall back to
    // the standard axis of its direction.
    bool RemoveCustomAxis(AxisId id);
    std::vector<AxisId> CustomAxes() const;

    // ---- layout and look
    // Margins in percent of the chart's size: left, top, right, bottom.
    double MarginLeft = 3.0;
    double MarginTop = 4.0;
    double MarginRight = 3.0;
    double MarginBottom = 4.0;
    TColor BackColor = clWhite;
    TColor PlotColor = clWhite;
    bool FrameVisible = true;
    bool AxesVisible = true;

    // ---- change notices
    // Every change a model makes ends with Changed(): the revision grows and the observer is
    // told, unless the chart is locked; unlocking tells it once when something changed.
    void Changed();
    void SetLocked(bool locked);
    bool IsLocked() const { return m_Locked; }
    std::uint64_t Revision() const { return m_Revision; }
    // A number no other chart of the process has had: with the revision it names one state of
    // one chart, so a renderer can keep what it computed from that state.
    std::uint64_t Serial() const { return m_Serial; }
    // One observer; an empty function removes it.
    void SetObserver(std::function<void()> observer) { m_Observer = std::move(observer); }

    // ---- what catches the mouse on the chart before its gestures (markers, filters' boxes)
    CChartHotSpots& HotSpots() { return m_HotSpots; }
    const CChartHotSpots& HotSpots() const { return m_HotSpots; }

private:
    CChartHotSpots m_HotSpots;
    std::vector<SeriesData*> m_Series;
    AxisModel m_Standard[4];
    std::map<AxisId, AxisModel> m_Custom;
    AxisId m_NextCustom = 4;
    bool m_Locked = false;
    bool m_ChangedWhileLocked = false;
    std::uint64_t m_Revision = 0;
    std::uint64_t m_Serial;
    std::function<void()> m_Observer;
};

// ---------------------------------------------------------------- layout and mapping

struct TSize {
    int width = 0;
    int height = 0;
};

class DIAGRAMKIT_API ChartLayout {
public:
    // The plot rectangle of a chart of that size: the margins in percent of the size
    // (std::lround), then, for each visible standard axis, the room its labels, ticks and title
    // take: for the top and bottom axes LabelGap, the text height of the labels when they are
    // shown and the text height of the title when it has one; for the left and right ones the
    // tick, the widest label drawn and the title's text height. No text metrics: no room for
    // labels or titles. Never narrower or lower than 0.
    static TRect plotRect(TSize size, const ChartModel& chart, const ITextMetrics* metrics);
    // The distance from the plot's edge to the row of a top or bottom axis' labels (and its
    // title when the labels are hidden): the tick length, or more where a left or right axis
    // shows labels, so that its end label, centred on the plot's corner, and the row do not
    // touch (one pixel row between them). For a left or right axis the tick length.
    static int LabelGap(AxisId id, const ChartModel& chart, const ITextMetrics* metrics);
};

// Value to pixel and back along one axis placed on a plot rectangle: a horizontal axis runs
// from the left pixel (its minimum) to right - 1, a vertical one from bottom - 1 (its minimum)
// up to top; inverted axes run the other way; logarithmic ones by log10 of the value.
// Pixels are rounded with std::lround, never through the floating-point rounding mode.
class DIAGRAMKIT_API AxisMapping {
public:
    // Returned for a value that has no pixel (NaN, or not above 0 on a logarithmic axis).
    static constexpr int kNoPixel = std::numeric_limits<int>::min();

    AxisMapping(const AxisModel& axis, const TRect& plot);
    const AxisModel& Axis() const { return m_Axis; }
    const TRect& Plot() const { return m_Plot; }

    // The pixel position without rounding.
    double Position(double value) const;
    int ValueToPixel(double value) const;
    // The pixels of `count` values, each the ValueToPixel of its value (kNoPixel where a value
    // has none), with the mapping's constants taken once: the renderer maps whole series so.
    void ValuesToPixels(const double* values, std::size_t count, int* pixels) const;
    double PixelToValue(int pixel) const;

    // ValueToPixel with the mapping's constants taken once, for loops over single values:
    // Pixel(v) equals ValueToPixel(v) for every v. HasPixel(v) is false exactly where Pixel(v)
    // is kNoPixel.
    struct Constants {
        double Start = 0.0;
        double Low = 0.0; // the minimum, or its log10 on a logarithmic axis
        double Scale = 0.0;
        bool Log = false;
        // False on a degenerate axis (an empty or unbounded range, no pixels, a logarithmic
        // axis not above 0): the constants are not used there.
        bool Usable = false;
        int Pixel(double value) const
        {
            if (Log)
                return RoundPosition(value > 0 ? Start + (std::log10(value) - Low) * Scale
                                               : std::numeric_limits<double>::quiet_NaN());
            return RoundPosition(Start + (value - Low) * Scale);
        }
        bool HasPixel(double value) const { return Log ? value > 0 : value == value; }
    };
    Constants MappingConstants() const;

    // std::lround of a position clamped to +-2^24 (far outside, a pixel only has to stay on
    // its side), halves away from zero, without the library call; kNoPixel for NaN. Written
    // without branches, so a loop over values can run on vectors.
    static int RoundPosition(double position)
    {
        constexpr double kFar = 1 << 24;
        const bool none = !(position == position);
        double p = position < -kFar ? -kFar : position;
        p = p > kFar ? kFar : p;
        p = none ? 0.0 : p;
        const int whole = static_cast<int>(p);
        const double rest = p - whole;
        const int pixel = whole + (rest >= 0.5) - (rest <= -0.5);
        return none ? kNoPixel : pixel;
    }
    // The first and the last pixel of the axis (its minimum and its maximum).
    int StartPixel() const;
    int EndPixel() const;
    // The label step: the desired increment of the axis when its labels do not overlap with
    // it, else the smallest step of 1, 2 or 5 times a power of ten with which they do not.
    // Logarithmic axes label the decades (the result is 10).
    double Increment(const ITextMetrics* metrics) const;
    // The label values from the minimum to the maximum at that increment.
    std::vector<double> LabelValues(double increment) const;

private:
    double LengthPixels() const;

    const AxisModel& m_Axis;
    TRect m_Plot;
};

} // namespace DiagramKit
