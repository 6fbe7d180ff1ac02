/*
 * Paints a chart in a fixed order: background, plot area and frame, then the axes, then the
 * series, with a hook called before the axes, before the series and at the end. Everything about
 * the axes that needs measuring is worked out by Layout into an AxesLayout, which is kept and
 * reused until the chart's margins, axes, size or decimal separator change. DrawAxes then only
 * replays pixels, pens and shaped texts from it. DrawSeries maps values through the axes on each
 * paint and passes the renderers a scratch store that lives as long as the painter.
 */
#include "DiagramKit/ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <cmath>

#include "Platform/Numbers.h"

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/SeriesGeometry.h"
#include "QtDrawing.h"
#include "SeriesRenderers.h"

namespace DiagramKit {

// The axes of one chart at one size as they are drawn: pixels, pens and shaped texts.
struct AxesLayout {
    // What the layout was computed from.
    struct Key {
        QSize Size;
        double Margins[4] = {};
        bool AxesVisible = false;
        AxisModel Axes[4];
        // The kept labels are finished texts, so a change of the number format has to make the
        // layout stale although the chart itself is unchanged.
        std::string Separator;
        bool operator==(const Key&) const = default;
    };
    // A text with its top left corner.
    struct Text {
        // Shaped for the axis' Font; the painter must have that same font set when the text is
        // drawn.
        QStaticText Shaped;
        QPoint TopLeft;
    };
    struct Axis {
        AxisId Id = kLeftAxis;
        bool Horizontal = false;
        SPen AxisPen;
        bool DrawLine = false;
        QPen Tick;
        int TickLength = 0;
        int MinorLength = 0;
        std::vector<int> Ticks;  // the labels' pixels inside the axis
        std::vector<int> Minors; // the minor ticks' pixels inside the axis
        QColor Colour;           // labels and title; invalid: none drawn
        QFont Font;
        std::vector<Text> Labels;
        QString Title;
        QPoint TitleAt; // the baseline's start; a vertical title is turned about it
        bool TitleTurned = false;
        QPen Grid;
    };

    Key From;
    // False until the first layout, so that a key equal to the default one is not taken for a
    // computed layout.
    bool Valid = false;
    TRect Plot;
    std::vector<Axis> Axes;
};

namespace {

constexpr AxisId kStandardAxes[] = {kLeftAxis, kRightAxis, kTopAxis, kBottomAxis};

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
    // A logarithmic axis takes only the on or off meaning of MinorTickCount; a range that reaches
    // zero or below has no decades and gives no minor ticks.
    if (axis.Logarithmic)
        return low > 0 ? LogGridValues(low, high) : values;
    const double step = increment / (axis.MinorTickCount + 1);
    // Starts one increment before the first label to fill the stretch below it. With labels 0, 10,
    // 20, an increment of 10, 4 minor ticks and the range 0 to 25, the step is 2: the base -10
    // gives nothing inside the range, the bases 0 and 10 give 2 to 8 and 12 to 18, and the base 20
    // gives 22 and 24.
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
    // The pen is always one pixel wide; a thicker line is built from parallel lines, so that it
    // grows only outwards and never into the plot.
    const QPen qpen = ToQPen(pen.Color, 1, pen.Style, pen.Visible);
    if (qpen.style() == Qt::NoPen)
        return;
    painter.setPen(qpen);
    for (int k = 0; k < std::max(pen.Width, 1); ++k) {
        switch (id) {
        case kLeftAxis:
            // The plot's right and bottom are exclusive. With plot.left 50 the first line lies in
            // column 49, the next in 48; on the right side plot.right itself is already the first
            // column outside.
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
    // Both ends of a line are painted, so a length of 4 at plot.left 50 covers the columns 46 to
    // 49. The caller has set the pen.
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
    // The start pixel can be the larger one, so the ends are ordered before comparing. kNoPixel is
    // ruled out first, as it stands for no position at all.
    return p != AxisMapping::kNoPixel && p >= std::min(map.StartPixel(), map.EndPixel()) &&
           p <= std::max(map.StartPixel(), map.EndPixel());
}

// Restores the painter and ends the canvas when a paint ends, also by an exception.
class PaintScope {
public:
    // Takes the pointer by reference, so that the painter's own member is set here and cleared in
    // the destructor. The canvas must be created before the scope, as in Paint, to be still alive
    // when the scope ends.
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

// The pixels of the values inside the axis.
std::vector<int> PixelsInside(const AxisMapping& map, const std::vector<double>& values)
{
    std::vector<int> pixels;
    for (double v : values) {
        const int p = map.ValueToPixel(v);
        if (Inside(map, p))
            pixels.push_back(p);
    }
    return pixels;
}

// The axis' part of the layout: ticks, labels placed outside them, the title beside the labels.
AxesLayout::Axis LayOutAxis(AxisId id, const ChartModel& chart, const TRect& plot,
                            const QtTextMetrics& metrics)
{
    // Runs from the data to the texts: ticks and grid first, which need no text colour, then the
    // labels, whose widest text decides where a vertical title goes. The returned axis holds plain
    // pixels and needs neither the chart nor the mapping any more.
    const AxisModel& axis = *chart.Axis(id);
    const AxisMapping map(axis, plot);
    const double increment = map.Increment(&metrics);
    const std::vector<double> labels = map.LabelValues(increment);
    AxesLayout::Axis a;
    a.Id = id;
    a.Horizontal = axis.Horizontal;
    a.AxisPen = axis.AxisPen;
    a.DrawLine = axis.AxisPen.Visible;
    a.Tick = ToQPen(axis.TickPen);
    a.TickLength = axis.TickLength;
    // Half the length, but at least one pixel: 5 gives 2 and 1 gives 1. For a TickLength of 0 this
    // is still 1, and DrawAxes skips the ticks by looking at TickLength.
    a.MinorLength = std::max(axis.TickLength / 2, 1);
    a.Ticks = PixelsInside(map, labels);
    a.Minors = PixelsInside(map, MinorValues(axis, labels, increment));
    a.Grid = ToQPen(axis.GridPen.Color, 1, axis.GridPen.Style, axis.GridPen.Visible);
    a.Colour = ToQColor(axis.LabelColor);
    // Without a colour there is neither label nor title, but the ticks and the grid above are
    // already filled in and still drawn.
    if (!a.Colour.isValid())
        return a;
    a.Font = ChartFont(metrics.Face(), axis.LabelFontSize);
    const QFontMetrics fm(a.Font);
    // A negative length would pull the texts into the plot, so it counts as 0 for their placement.
    const int tick = std::max(axis.TickLength, 0);
    const int gap = ChartLayout::LabelGap(id, chart, &metrics);
    int widest = 0;
    if (axis.LabelsVisible) {
        for (double v : labels) {
            const int p = map.ValueToPixel(v);
            if (!Inside(map, p))
                continue;
            const QString text = QString::fromStdString(axis.FormatLabel(v));
            const int width = fm.horizontalAdvance(text);
            widest = std::max(widest, width);
            QPoint topLeft;
            switch (id) {
            case kLeftAxis:
                // Right-aligned against the tick: with plot.left 60, a tick of 4 and a text 20
                // wide, the text starts at 36 and ends at 56, where the tick begins.
                topLeft = QPoint(plot.left - tick - width, p - fm.height() / 2);
                break;
            case kRightAxis:
                topLeft = QPoint(plot.right + tick, p - fm.height() / 2);
                break;
            case kTopAxis:
                topLeft = QPoint(p - width / 2, plot.top - gap - fm.height());
                break;
            default:
                topLeft = QPoint(p - width / 2, plot.bottom + gap);
                break;
            }
            QStaticText shaped(text);
            shaped.setTextFormat(Qt::PlainText);
            // The text is laid out here once, so repeated paints with an unchanged layout do not
            // shape it again.
            shaped.prepare(QTransform(), a.Font);
            a.Labels.push_back({std::move(shaped), topLeft});
        }
    }
    if (axis.Title.empty())
        return a;
    a.Title = QString::fromStdString(axis.Title);
    const int width = fm.horizontalAdvance(a.Title);
    // Hidden labels take no row, so the title moves up against the gap.
    const int labelRow = axis.LabelsVisible ? fm.height() : 0;
    const int middleX = plot.left + plot.Width() / 2;
    const int middleY = plot.top + plot.Height() / 2;
    switch (id) {
    case kTopAxis:
        // The title is placed by its baseline; raising it by the descent keeps the letters' lower
        // parts off the labels.
        a.TitleAt = QPoint(middleX - width / 2, plot.top - gap - labelRow - fm.descent());
        break;
    case kBottomAxis:
        a.TitleAt = QPoint(middleX - width / 2, plot.bottom + gap + labelRow + fm.ascent());
        break;
    default: {
        // Vertical titles read upwards, beside the labels.
        const bool left = id == kLeftAxis;
        // Turned by -90 degrees, a text has its ascent to the left and its descent to the right.
        // The left title therefore keeps its descent clear of the labels, the right one its
        // ascent.
        const int x = left ? plot.left - tick - widest - fm.descent()
                           : plot.right + tick + widest + fm.ascent();
        // The turned text runs upwards from its start, so it begins half its width below the
        // middle to end up centred.
        a.TitleAt = QPoint(x, middleY + width / 2);
        a.TitleTurned = true;
        break;
    }
    }
    return a;
}

} // namespace

ChartPainter::ChartPainter()
    : m_DigitMetrics(kDigitFontFace), m_Scratch(std::make_unique<SeriesScratch>()),
      m_Layout(std::make_unique<AxesLayout>())
{
}

// Defined where AxesLayout is a complete type, as its unique_ptr needs for the deletion.
ChartPainter::~ChartPainter() = default;

// Only one layout is kept. The returned reference stays bound to it, and a call with another chart
// state or size replaces its content, so copy what must outlast such a call.
const AxesLayout& ChartPainter::Layout(const ChartModel& chart, QSize size) const
{
    AxesLayout::Key key;
    key.Size = size;
    key.Margins[0] = chart.MarginLeft;
    key.Margins[1] = chart.MarginTop;
    key.Margins[2] = chart.MarginRight;
    key.Margins[3] = chart.MarginBottom;
    key.AxesVisible = chart.AxesVisible;
    // The axis ids index the array, and all four standard axes must exist in the chart, as they
    // are copied without a null check.
    for (AxisId id : kStandardAxes)
        key.Axes[id] = *chart.Axis(id);
    key.Separator = Platform::CurrentNumberFormat().decimalSeparator;
    AxesLayout& layout = *m_Layout;
    // Comparing whole axis models means that a change of any compared property, a range as well as
    // a pen, leads to a new layout.
    if (layout.Valid && layout.From == key)
        return layout;
    layout.From = std::move(key);
    layout.Valid = true;
    layout.Plot =
        ChartLayout::plotRect({size.width(), size.height()}, chart, &m_LabelMetrics);
    layout.Axes.clear();
    if (chart.AxesVisible)
        for (AxisId id : kStandardAxes)
            if (chart.Axis(id)->Visible)
                layout.Axes.push_back(LayOutAxis(id, chart, layout.Plot, m_LabelMetrics));
    return layout;
}

// Shares the kept layout with Paint, so asking for the plot at the size being painted does not
// measure the texts twice.
TRect ChartPainter::PlotRect(const ChartModel& chart, QSize size) const
{
    return Layout(chart, size).Plot;
}

void ChartPainter::Paint(QPainter& painter, const ChartModel& chart, QSize size)
{
    ChartCanvas canvas(painter);
    PaintScope scope(painter, canvas, m_ActiveCanvas);
    // Without antialiasing the lines cover whole pixels, which the edge and tick positions are
    // computed for.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipping(false);
    const AxesLayout& layout = Layout(chart, size);
    const TRect plot = layout.Plot;

    const QColor back = ToQColor(chart.BackColor);
    // An invalid background leaves the device as it is, so the chart can be painted over something
    // else.
    if (back.isValid())
        painter.fillRect(QRect(QPoint(0, 0), size), back);
    const QColor plotColor = ToQColor(chart.PlotColor);
    if (plotColor.isValid() && plot.Width() > 0 && plot.Height() > 0)
        painter.fillRect(ToQRect(plot), plotColor);
    if (chart.FrameVisible) {
        // The frame takes the label colour of the bottom axis. When that is clNone or clDefault,
        // the pen becomes NoPen and the lines paint nothing.
        painter.setPen(ToQPen(chart.Axis(kBottomAxis)->LabelColor, 1, psSolid));
        painter.setBrush(Qt::NoBrush);
        // The rectangle's pixels as four lines: their square caps fill the corners on a
        // vector device as well.
        const int l = plot.left - 1;
        const int t = plot.top - 1;
        const QLine sides[] = {{l, t, plot.right, t},
                               {l, plot.bottom, plot.right, plot.bottom},
                               {l, t, l, plot.bottom},
                               {plot.right, t, plot.right, plot.bottom}};
        painter.drawLines(sides, 4);
    }

    RunHook(m_Hooks.BeforeAxes, plot);
    if (chart.AxesVisible)
        DrawAxes(painter, layout);
    RunHook(m_Hooks.BeforeSeries, plot);
    if (plot.Width() > 0 && plot.Height() > 0)
        DrawSeries(painter, chart, plot);
    RunHook(m_Hooks.AfterDraw, plot);
}

void ChartPainter::RunHook(const ChartHooks::Hook& hook, const TRect& plot)
{
    if (!hook || !m_ActiveCanvas)
        return;
    // The cast holds because PaintScope stores a ChartCanvas in the pointer. Only the clip is
    // reset afterwards: a pen, brush or font set through a hook stays, so each later step sets its
    // own.
    auto& canvas = static_cast<ChartCanvas&>(*m_ActiveCanvas);
    hook(canvas, plot);
    // A hook leaves no clipping behind for the next step.
    canvas.SetClipRect({});
}

// Goes over the axes three times, so that all lines and ticks are painted before any text, and all
// texts before any grid line.
void ChartPainter::DrawAxes(QPainter& painter, const AxesLayout& layout)
{
    const TRect& plot = layout.Plot;
    painter.setBrush(Qt::NoBrush);

    // Lines, ticks and minor ticks.
    for (const AxesLayout::Axis& a : layout.Axes) {
        if (a.DrawLine)
            DrawEdgeLine(painter, a.Id, plot, a.AxisPen);
        // The minor ticks share the pen and this test, so they disappear together with the main
        // ones.
        if (a.Tick.style() == Qt::NoPen || a.TickLength <= 0)
            continue;
        painter.setPen(a.Tick);
        for (int p : a.Ticks)
            DrawTick(painter, a.Id, plot, p, a.TickLength);
        for (int p : a.Minors)
            DrawTick(painter, a.Id, plot, p, a.MinorLength);
    }

    // Labels and titles, outside the ticks.
    for (const AxesLayout::Axis& a : layout.Axes) {
        if (!a.Colour.isValid())
            continue;
        painter.setFont(a.Font);
        painter.setPen(a.Colour);
        for (const AxesLayout::Text& label : a.Labels)
            painter.drawStaticText(label.TopLeft, label.Shaped);
        if (a.Title.isEmpty())
            continue;
        if (!a.TitleTurned) {
            painter.drawText(a.TitleAt, a.Title);
            continue;
        }
        // Moving the origin to the baseline's start before turning makes the text rotate about
        // that point; save and restore keep the turn from the next axis.
        painter.save();
        painter.translate(a.TitleAt);
        painter.rotate(-90);
        painter.drawText(0, 0, a.Title);
        painter.restore();
    }

    // The grid, across the plot at the labels.
    for (const AxesLayout::Axis& a : layout.Axes) {
        if (a.Grid.style() == Qt::NoPen)
            continue;
        painter.setPen(a.Grid);
        // The grid uses the label pixels even when the ticks themselves are not drawn.
        for (int p : a.Ticks) {
            if (a.Horizontal)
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

    // Set only after the grids, which are therefore not clipped here; the series drawn below
    // cannot paint outside the plot.
    painter.setClipRect(ToQRect(plot));
    SeriesScratch& scratch = *m_Scratch;
    // The count goes up once per paint, before the first series, and DropUnusedGeometry follows
    // after the last one; keep the drawing between the two.
    ++scratch.Paint;
    for (const SeriesData* s : chart.Series()) {
        if (!s->Visible)
            continue;
        switch (s->Kind) {
        case ESeriesKind::Digit:
            DrawDigitSeries(painter, chart, *s, plot, m_DigitMetrics);
            // This continues the loop over the series, not the switch: digit and Smith series are
            // finished here and need no axis mapping. Other kinds break out and go on to the axes
            // below.
            continue;
        case ESeriesKind::Smith:
            DrawSmithSeries(painter, *s, plot, scratch);
            continue;
        default:
            break;
        }
        const AxisModel* horiz = chart.Axis(s->HorizAxis);
        const AxisModel* vert = chart.Axis(s->VertAxis);
        // A series whose axis does not exist is left out and the others are still drawn.
        if (!horiz || !vert)
            continue;
        const AxisMapping hmap(*horiz, plot);
        const AxisMapping vmap(*vert, plot);
        if (s->Kind == ESeriesKind::Points)
            DrawPointsSeries(painter, *s, hmap, vmap);
        else
            DrawLineSeries(painter, *s, hmap, vmap, m_Decimation, scratch, chart.Serial(),
                           chart.Revision());
    }
    painter.setClipping(false);
    DropUnusedGeometry(scratch);
}

} // namespace DiagramKit
