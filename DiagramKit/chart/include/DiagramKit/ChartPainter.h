#pragma once
// The renderer of the chart model: paints a ChartModel onto any QPaintDevice (a widget, a
// QImage, a QPicture, an SVG generator, a PDF writer). It computes no geometry of its own: the
// plot rectangle comes from ChartLayout, every value's pixel from AxisMapping and the special
// series' places from SeriesGeometry, so a pixel a model computes is the pixel drawn.
//
// Paint order: the background and the frame; the before-axes hook; the visible standard axes
// (lines, ticks and minor ticks, labels and titles, then the grid); the before-series hook; the
// grids of the series (a logarithmic series' grid lines, the Smith chart's circles, drawn by
// the first visible Smith series); the series in draw order through their own axes, cut to
// the plot rectangle, without antialiasing; the after-draw hook. Custom axes place their
// series and are not drawn (a trace's axes are hidden).
//
// A painter keeps what it computed from a chart between paints: the plot rectangle with the
// axes' ticks, grid lines and shaped label texts while the size, the margins, the standard
// axes and the number format are unchanged, and each line series' pixels while the chart's
// revision, the plot and the series' axes are (see ChartModel::Changed: whoever changes a
// series' points says so).
//
// UI thread only.

#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/QtTextMetrics.h"
#include "DiagramKit/Seams.h"

class QPainter;

namespace DiagramKit {

struct SeriesScratch;
struct AxesLayout;

// The drawing hooks a diagram sets. Each gets the canvas of the paint (valid only during the
// call) and the plot rectangle. An empty function is skipped.
struct ChartHooks {
    using Hook = std::function<void(IChartCanvas& canvas, const TRect& plot)>;
    Hook BeforeAxes;
    Hook BeforeSeries;
    Hook AfterDraw;
};

class DIAGRAMKIT_API ChartPainter {
public:
    ChartPainter();
    ~ChartPainter();
    ChartPainter(const ChartPainter&) = delete;
    ChartPainter& operator=(const ChartPainter&) = delete;

    void SetHooks(ChartHooks hooks) { m_Hooks = std::move(hooks); }
    const ChartHooks& Hooks() const { return m_Hooks; }

    // Lines are decimated (see Decimation.h) unless this is turned off; on by default.
    void SetDecimation(bool on) { m_Decimation = on; }
    bool Decimation() const { return m_Decimation; }

    // The measurement of the axis labels (the chart's label face).
    const ITextMetrics& LabelMetrics() const { return m_LabelMetrics; }
    // The measurement of the digital read-out's texts.
    const ITextMetrics& DigitMetrics() const { return m_DigitMetrics; }

    // The plot rectangle of the chart painted at that size.
    TRect PlotRect(const ChartModel& chart, QSize size) const;

    // Paints the chart into the rectangle (0, 0, size) of the painter's coordinates. The
    // painter's state is restored afterwards.
    void Paint(QPainter& painter, const ChartModel& chart, QSize size);

    // The canvas of the paint under way, for the hooks' callees (filters); null outside Paint.
    IChartCanvas* ActiveCanvas() const { return m_ActiveCanvas; }

private:
    // The layout of the chart at that size, computed again when what it came from changed.
    const AxesLayout& Layout(const ChartModel& chart, QSize size) const;
    void DrawAxes(QPainter& painter, const AxesLayout& layout);
    void DrawSeries(QPainter& painter, const ChartModel& chart, const TRect& plot);
    void RunHook(const ChartHooks::Hook& hook, const TRect& plot);

    ChartHooks m_Hooks;
    bool m_Decimation = true;
    QtTextMetrics m_LabelMetrics;
    QtTextMetrics m_DigitMetrics;
    IChartCanvas* m_ActiveCanvas = nullptr;
    // The vectors one series is drawn with and the series' geometry, kept between paints.
    std::unique_ptr<SeriesScratch> m_Scratch;
    // The layout of the last chart painted or measured.
    mutable std::unique_ptr<AxesLayout> m_Layout;
};

} // namespace DiagramKit
