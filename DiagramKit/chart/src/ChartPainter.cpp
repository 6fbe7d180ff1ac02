#include "DiagramKit/ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/SeriesGeometry.h"
#include "QtDrawing.h"
#include "SeriesRenderers.h"

namespace DiagramKit {

namespace {

constexpr AxisId kStandardAxes[] = {kLeftAxis, kRightAxis, kTopAxis, kBottomAxis};

// One standard axis as it is drawn on a plot rectangle.
struct AxisPlacement {
    AxisId Id;
    const AxisModel& Axis;
    AxisMapping Map;
    std::vector<double> Labels;
    std::vector<double> Minors;
};

// The values of the minor ticks: MinorTickCount between two labels on a linear axis (and
// before the first and after the last label, inside the range); the 2..9 multiples of the
// decades on a logarithmic one.
std::vector<double> MinorValues(const AxisModel& axis, const std::vector<double>& labels,
                                double increment)
{
    std::vector<double> values;
    if (axis.MinorTickCount <= 0 || labels.empty())
        return values;
    const double low = std::min(axis.Min, axis.Max);
    const double high = std::max(axis.Min, axis.Max);
    if (axis.Logarithmic)
        return low > 0 ? LogGridValues(low, high) : values;
    const double step = increment / (axis.MinorTickCount + 1);
    for (double base = labels.front() - increment; base <= labels.back(); base += increment)
        for (int k = 1; k <= axis.MinorTickCount; ++k) {
            const double v = base + k * step;
            if (v >= low && v <= high)
                values.push_back(v);
        }
    return values;
}

// A line of `width` pixels beside a plot edge: `offset` 0 is the pixel row or column next to
// the edge, growing away from the plot.
void DrawEdgeLine(QPainter& painter, AxisId id, const TRect& plot, const SPen& pen)
{
    const QPen qpen = ToQPen(pen.Color, 1, pen.Style, pen.Visible);
    if (qpen.style() == Qt::NoPen)
        return;
    painter.setPen(qpen);
    for (int k = 0; k < std::max(pen.Width, 1); ++k) {
        switch (id) {
        case kLeftAxis:
            painter.drawLine(plot.left - 1 - k, plot.top, plot.left - 1 - k, plot.bottom - 1);
            break;
        case kRightAxis:
            painter.drawLine(plot.right + k, plot.top, plot.right + k, plot.bottom - 1);
            break;
        case kTopAxis:
            painter.drawLine(plot.left, plot.top - 1 - k, plot.right - 1, plot.top - 1 - k);
            break;
        default:
            painter.drawLine(plot.left, plot.bottom + k, plot.right - 1, plot.bottom + k);
            break;
        }
    }
}

// A tick of `length` pixels outside the plot edge of the axis at the pixel `p` along it.
void DrawTick(QPainter& painter, AxisId id, const TRect& plot, int p, int length)
{
    switch (id) {
    case kLeftAxis:
        painter.drawLine(plot.left - length, p, plot.left - 1, p);
        break;
    case kRightAxis:
        painter.drawLine(plot.right, p, plot.right + length - 1, p);
        break;
    case kTopAxis:
        painter.drawLine(p, plot.top - length, p, plot.top - 1);
        break;
    default:
        painter.drawLine(p, plot.bottom, p, plot.bottom + length - 1);
        break;
    }
}

bool Inside(const AxisMapping& map, int p)
{
    return p != AxisMapping::kNoPixel && p >= std::min(map.StartPixel(), map.EndPixel()) &&
           p <= std::max(map.StartPixel(), map.EndPixel());
}

// Restores the painter and ends the canvas when a paint ends, also by an exception.
class PaintScope {
public:
    PaintScope(QPainter& painter, ChartCanvas& canvas, IChartCanvas*& active)
        : m_Painter(painter), m_Canvas(canvas), m_Active(active)
    {
        m_Painter.save();
        m_Active = &m_Canvas;
    }
    ~PaintScope()
    {
        m_Canvas.Detach();
        m_Active = nullptr;
        m_Painter.restore();
    }

private:
    QPainter& m_Painter;
    ChartCanvas& m_Canvas;
    IChartCanvas*& m_Active;
};

} // namespace

ChartPainter::ChartPainter()
    : m_DigitMetrics(kDigitFontFace), m_Scratch(std::make_unique<SeriesScratch>())
{
}

ChartPainter::~ChartPainter() = default;

TRect ChartPainter::PlotRect(const ChartModel& chart, QSize size) const
{
    return ChartLayout::plotRect({size.width(), size.height()}, chart, &m_LabelMetrics);
}

void ChartPainter::Paint(QPainter& painter, const ChartModel& chart, QSize size)
{
    ChartCanvas canvas(painter);
    PaintScope scope(painter, canvas, m_ActiveCanvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipping(false);
    const TRect plot = PlotRect(chart, size);

    const QColor back = ToQColor(chart.BackColor);
    if (back.isValid())
        painter.fillRect(QRect(QPoint(0, 0), size), back);
    const QColor plotColor = ToQColor(chart.PlotColor);
    if (plotColor.isValid() && plot.Width() > 0 && plot.Height() > 0)
        painter.fillRect(ToQRect(plot), plotColor);
    if (chart.FrameVisible) {
        painter.setPen(ToQPen(chart.Axis(kBottomAxis)->LabelColor, 1, psSolid));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(plot.left - 1, plot.top - 1, plot.Width() + 1, plot.Height() + 1));
    }

    RunHook(m_Hooks.BeforeAxes, plot);
    if (chart.AxesVisible)
        DrawAxes(painter, chart, plot);
    RunHook(m_Hooks.BeforeSeries, plot);
    if (plot.Width() > 0 && plot.Height() > 0)
        DrawSeries(painter, chart, plot);
    RunHook(m_Hooks.AfterDraw, plot);
}

void ChartPainter::RunHook(const ChartHooks::Hook& hook, const TRect& plot)
{
    if (!hook || !m_ActiveCanvas)
        return;
    auto& canvas = static_cast<ChartCanvas&>(*m_ActiveCanvas);
    hook(canvas, plot);
    // A hook leaves no clipping behind for the next step.
    canvas.SetClipRect({});
}

void ChartPainter::DrawAxes(QPainter& painter, const ChartModel& chart, const TRect& plot)
{
    std::vector<AxisPlacement> axes;
    for (AxisId id : kStandardAxes) {
        const AxisModel& axis = *chart.Axis(id);
        if (!axis.Visible)
            continue;
        AxisPlacement a{id, axis, AxisMapping(axis, plot), {}, {}};
        const double increment = a.Map.Increment(&m_LabelMetrics);
        a.Labels = a.Map.LabelValues(increment);
        a.Minors = MinorValues(axis, a.Labels, increment);
        axes.push_back(std::move(a));
    }
    painter.setBrush(Qt::NoBrush);

    // Lines, ticks and minor ticks.
    for (const AxisPlacement& a : axes) {
        if (a.Axis.AxisPen.Visible)
            DrawEdgeLine(painter, a.Id, plot, a.Axis.AxisPen);
        const QPen tick = ToQPen(a.Axis.TickPen);
        if (tick.style() == Qt::NoPen || a.Axis.TickLength <= 0)
            continue;
        painter.setPen(tick);
        for (double v : a.Labels) {
            const int p = a.Map.ValueToPixel(v);
            if (Inside(a.Map, p))
                DrawTick(painter, a.Id, plot, p, a.Axis.TickLength);
        }
        const int minorLength = std::max(a.Axis.TickLength / 2, 1);
        for (double v : a.Minors) {
            const int p = a.Map.ValueToPixel(v);
            if (Inside(a.Map, p))
                DrawTick(painter, a.Id, plot, p, minorLength);
        }
    }

    // Labels and titles, outside the ticks.
    for (const AxisPlacement& a : axes) {
        const QColor colour = ToQColor(a.Axis.LabelColor);
        if (!colour.isValid())
            continue;
        const QFont font = ChartFont(m_LabelMetrics.Face(), a.Axis.LabelFontSize);
        const QFontMetrics fm(font);
        painter.setFont(font);
        painter.setPen(colour);
        const int tick = std::max(a.Axis.TickLength, 0);
        int widest = 0;
        if (a.Axis.LabelsVisible) {
            for (double v : a.Labels) {
                const int p = a.Map.ValueToPixel(v);
                if (!Inside(a.Map, p))
                    continue;
                const QString text = QString::fromStdString(a.Axis.FormatLabel(v));
                const int width = fm.horizontalAdvance(text);
                widest = std::max(widest, width);
                QPoint topLeft;
                switch (a.Id) {
                case kLeftAxis:
                    topLeft = QPoint(plot.left - tick - width, p - fm.height() / 2);
                    break;
                case kRightAxis:
                    topLeft = QPoint(plot.right + tick, p - fm.height() / 2);
                    break;
                case kTopAxis:
                    topLeft = QPoint(p - width / 2, plot.top - tick - fm.height());
                    break;
                default:
                    topLeft = QPoint(p - width / 2, plot.bottom + tick);
                    break;
                }
                painter.drawText(topLeft.x(), topLeft.y() + fm.ascent(), text);
            }
        }
        if (a.Axis.Title.empty())
            continue;
        const QString title = QString::fromStdString(a.Axis.Title);
        const int width = fm.horizontalAdvance(title);
        const int labels = a.Axis.LabelsVisible ? fm.height() : 0;
        const int middleX = plot.left + plot.Width() / 2;
        const int middleY = plot.top + plot.Height() / 2;
        switch (a.Id) {
        case kTopAxis:
            painter.drawText(middleX - width / 2, plot.top - tick - labels - fm.descent(), title);
            break;
        case kBottomAxis:
            painter.drawText(middleX - width / 2, plot.bottom + tick + labels + fm.ascent(), title);
            break;
        default: {
            // Vertical titles read upwards, beside the labels.
            const bool left = a.Id == kLeftAxis;
            const int x = left ? plot.left - tick - widest - fm.descent()
                               : plot.right + tick + widest + fm.ascent();
            painter.save();
            painter.translate(x, middleY + width / 2);
            painter.rotate(-90);
            painter.drawText(0, 0, title);
            painter.restore();
            break;
        }
        }
    }

    // The grid, across the plot at the labels.
    for (const AxisPlacement& a : axes) {
        const QPen grid =
            ToQPen(a.Axis.GridPen.Color, 1, a.Axis.GridPen.Style, a.Axis.GridPen.Visible);
        if (grid.style() == Qt::NoPen)
            continue;
        painter.setPen(grid);
        for (double v : a.Labels) {
            const int p = a.Map.ValueToPixel(v);
            if (!Inside(a.Map, p))
                continue;
            if (a.Axis.Horizontal)
                painter.drawLine(p, plot.top, p, plot.bottom - 1);
            else
                painter.drawLine(plot.left, p, plot.right - 1, p);
        }
    }
}

void ChartPainter::DrawSeries(QPainter& painter, const ChartModel& chart, const TRect& plot)
{
    // The series' grids lie under every series.
    for (const SeriesData* s : chart.Series())
        if (s->Visible && s->Kind == ESeriesKind::Log)
            DrawLogGrid(painter, chart, *s, plot);
    if (const SeriesData* smith = SmithGridSeries(chart))
        DrawSmithGrid(painter, chart, *smith, plot);

    painter.setClipRect(ToQRect(plot));
    SeriesScratch& scratch = *m_Scratch;
    for (const SeriesData* s : chart.Series()) {
        if (!s->Visible)
            continue;
        switch (s->Kind) {
        case ESeriesKind::Digit:
            DrawDigitSeries(painter, chart, *s, plot, m_DigitMetrics);
            continue;
        case ESeriesKind::Smith:
            DrawSmithSeries(painter, *s, plot, scratch);
            continue;
        default:
            break;
        }
        const AxisModel* horiz = chart.Axis(s->HorizAxis);
        const AxisModel* vert = chart.Axis(s->VertAxis);
        if (!horiz || !vert)
            continue;
        const AxisMapping hmap(*horiz, plot);
        const AxisMapping vmap(*vert, plot);
        if (s->Kind == ESeriesKind::Points)
            DrawPointsSeries(painter, *s, hmap, vmap);
        else
            DrawLineSeries(painter, *s, hmap, vmap, m_Decimation, scratch);
    }
    painter.setClipping(false);
}

} // namespace DiagramKit
