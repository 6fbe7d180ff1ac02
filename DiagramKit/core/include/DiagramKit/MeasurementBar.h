#pragma once
// The measurement bar of one channel of a diagram, without its widget: what a bar shows (the
// stimulus start, centre and stop, a colour box per visible trace of the channel, the channel's
// indicators), where it puts each element and which element lies under a point. The view
// measures texts through ITextMetrics, calls Layout before it paints and draws what Layout
// placed. A diagram holds one pair per channel: a lower bar (a row under the chart) and an
// upper bar (a column 48 pixels wide beside the chart). UI thread only.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

class DiagramInterface;
class ITextMetrics;
class MeasurementInterface;

// The font of the bars, its size in points, and the size of the turned channel caption
// (about 30 pixels high at 96 dpi).
inline constexpr const char* kBarFontFace = "Tahoma";
inline constexpr int kBarFontSize = 8;
inline constexpr int kBarCaptionSize = 22;
inline constexpr int kUpperBarWidth = 48;
// Indicator and trace boxes past this many are neither placed nor hit.
inline constexpr int kBarRects = 50;

// One of the three stimulus values of a lower bar, in the bar's pixels.
struct SStimulusItem {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    double Value = 0.0;
    int Exponent = 0;
    std::string Text; // at most 35 characters; empty: the item shows nothing
};

// Where the chart lies, in the bar's pixels: the chart widget's left edge and width, and the
// left and right edges of its plot rectangle.
struct SBarPlace {
    int ChartLeft = 0;
    int ChartWidth = 0;
    int PlotLeft = 0;
    int PlotRight = 0;
};

// A text and the point of its top left corner.
struct SBarText {
    int X = 0;
    int Y = 0;
    std::string Text;
};

// A trace's colour box.
struct SBarTraceBox {
    TRect Rect;
    TColor Color = 0;
    int TraceIndex = 0;
};

// An indicator's rounded box with its image (upper bar only) and its text lines.
struct SBarIndicatorBox {
    TRect Rect;
    int Entry = 0;       // index into Indicators()
    int ImageIndex = -1; // into the 32 x 32 images; -1 none
    int ImageX = 0;
    int ImageY = 0;
    std::vector<SBarText> Lines;
};

class DIAGRAMKIT_API TExStatusBar {
public:
    using Event = std::function<void(TExStatusBar*)>;

    // The diagram is not owned and outlives the bar. A new bar is hidden and standalone.
    explicit TExStatusBar(DiagramInterface* diagram);

    // Called after Layout changed the height of a lower bar (one row <-> two rows).
    Event OnAutoResized;

    DiagramInterface* Diagram() const { return m_Diagram; }
    const std::string& Channel() const { return m_Channel; }
    void SetChannel(std::string channel) { m_Channel = std::move(channel); }
    EChannelIndicatorType Position() const { return m_Position; }
    // Position 0: a row one text line high (the texts measured with `metrics` in the bar's
    // font); position 1: a column 48 pixels wide.
    void SetPosition(EChannelIndicatorType position, const ITextMetrics* metrics);
    bool Standalone() const { return m_Standalone; }
    void SetStandalone(bool standalone) { m_Standalone = standalone; }
    bool Visible() const { return m_Visible; }
    void SetVisible(bool visible) { m_Visible = visible; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    // The size the bar's widget was given (the lower bar's width, the upper bar's height).
    void SetSize(int width, int height);
    int RowTextHeight() const { return m_RowTextHeight; }
    int SingleRowHeight() const { return m_SingleRowHeight; }

    // The fills of an active and an inactive bar; the indicator outlines are 20 percent darker.
    void SetColors(TColor active, TColor inactive);
    TColor ActiveColor() const { return m_ActiveColor; }
    TColor InactiveColor() const { return m_InactiveColor; }
    TColor ActiveFrameColor() const { return m_ActiveFrameColor; }
    TColor InactiveFrameColor() const { return m_InactiveFrameColor; }

    // Lays the bar out as its paint shows it: collects the indicators and the first visible
    // measurement of the channel, places the stimulus values (bold font, one point larger),
    // the trace boxes and the indicators, and decides between one and two rows. `normal` and
    // `bold` measure in the bar's font and its bold face. False when nothing is to be drawn
    // (hidden, a lower bar not yet positioned, a plot without width).
    bool Layout(const SBarPlace& place, const ITextMetrics& normal, const ITextMetrics& bold);

    // The element at a point of the bar, as the last Layout placed it: a stimulus value, an
    // indicator or a trace box. Nothing hit: Index -1, ImageIndex -1 and empty texts.
    SChannelIndicator HitTest(int x, int y) const;

    // What the last Layout found and placed.
    MeasurementInterface* Measurement() const { return m_Measurement; }
    const std::vector<SChannelIndicator>& Indicators() const { return m_Indicators; }
    const std::array<SStimulusItem, 3>& StimulusItems() const { return m_Items; }
    const std::vector<SBarTraceBox>& TraceBoxes() const { return m_TraceBoxes; }
    const std::vector<SBarIndicatorBox>& IndicatorBoxes() const { return m_IndicatorBoxes; }
    const std::array<TRect, kBarRects>& IndicatorRects() const { return m_IndicatorRects; }
    const std::array<TRect, kBarRects>& TraceRects() const { return m_TraceRects; }
    // Exactly one trace is selected and it follows this bar's channel.
    bool Active() const { return m_Active; }
    // Two rows (lower bar only).
    bool TwoRows() const { return m_TwoRows; }
    // The start point of the turned channel caption (it runs upward from there); only for a
    // bar joined to its pair.
    int CaptionX() const { return m_CaptionX; }
    int CaptionY() const { return m_CaptionY; }

    // Whether the measurement carries this bar's channel.
    bool Carries(MeasurementInterface* measurement) const;

private:
    void Collect();
    void LayoutLower(const SBarPlace& place, const ITextMetrics& normal,
                     const ITextMetrics& bold);
    void LayoutIndicators(const ITextMetrics& normal, int x, int y, int rightGroupX);

    DiagramInterface* m_Diagram;
    std::string m_Channel;
    EChannelIndicatorType m_Position = citFirst;
    bool m_Standalone = true;
    bool m_Visible = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowTextHeight = 20;
    int m_SingleRowHeight = 0;
    TColor m_ActiveColor = 0;
    TColor m_InactiveColor = 0;
    TColor m_ActiveFrameColor = 0;
    TColor m_InactiveFrameColor = 0;
    MeasurementInterface* m_Measurement = nullptr;
    std::vector<SChannelIndicator> m_Indicators; // copies, ascending by Index
    std::array<SStimulusItem, 3> m_Items{};
    std::vector<SBarTraceBox> m_TraceBoxes;
    std::vector<SBarIndicatorBox> m_IndicatorBoxes;
    std::array<TRect, kBarRects> m_IndicatorRects{};
    std::array<TRect, kBarRects> m_TraceRects{};
    bool m_Active = false;
    bool m_TwoRows = false;
    int m_CaptionX = 0;
    int m_CaptionY = 0;
};

} // namespace DiagramKit
