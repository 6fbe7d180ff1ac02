#pragma once
// The chart as plain data: series, axes, margins and colours, the plot rectangle and the
// mapping between values and pixels. The renderer paints these objects and computes no
// geometry of its own, so a pixel a model computes (markers, zoom, the bar's drag) is the pixel
// drawn. Everything here runs on the UI thread and needs no display.
//
// Ownership: a chart holds its axes; it does not own its series (a trace owns the series that
// shows it and takes it out of the chart before it frees it). Custom axes are made and released
// by whoever asked for them (a trace its two axes).

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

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
    // One observer; an empty function removes it.
    void SetObserver(std::function<void()> observer) { m_Observer = std::move(observer); }

private:
    std::vector<SeriesData*> m_Series;
    AxisModel m_Standard[4];
    std::map<AxisId, AxisModel> m_Custom;
    AxisId m_NextCustom = 4;
    bool m_Locked = false;
    bool m_ChangedWhileLocked = false;
    std::uint64_t m_Revision = 0;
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
    // (std::lround), then, for each visible standard axis with labels, the room its labels and
    // ticks take (the text height for the top and bottom axes, the widest of the labels of its
    // minimum and maximum for the left and right ones). No text metrics: no room for labels.
    // Never narrower or lower than 0.
    static TRect plotRect(TSize size, const ChartModel& chart, const ITextMetrics* metrics);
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

    // The pixel position without rounding.
    double Position(double value) const;
    int ValueToPixel(double value) const;
    // The pixels of `count` values, each the ValueToPixel of its value (kNoPixel where a value
    // has none), with the mapping's constants taken once: the renderer maps whole series so.
    void ValuesToPixels(const double* values, std::size_t count, int* pixels) const;
    double PixelToValue(int pixel) const;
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
