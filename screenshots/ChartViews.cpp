// Views of the chart widget: three traces on their own axes (one with a gap), a logarithmic
// frequency chart, a Smith chart, a digital read-out of two traces, and the first chart in the
// black-and-white theme.

#include <QApplication>
#include <cmath>
#include <memory>
#include <numbers>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/SeriesGeometry.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

// Indexed by trace number. FillTraces uses all three entries, so a further trace there needs a
// colour here as well as a range and a name.
constexpr TColor kTraceColours[] = {0x0000FF, 0xC00000, 0x008000};

// A chart model with its series, shown by a chart widget of the size of a diagram's chart.
struct ChartDemo {
    ChartDemo()
    {
        // Default margins; FillTraces and LogView override some of them for their own charts.
        chart.MarginLeft = 1;
        chart.MarginTop = 2;
        chart.MarginRight = 3;
        chart.MarginBottom = 1;
        for (AxisId id : {kLeftAxis, kBottomAxis}) {
            chart.Axis(id)->AxisPen.Width = 1;
            chart.Axis(id)->GridPen.Style = psSolid;
            chart.Axis(id)->GridPen.Color = 0xD0D0D0;
        }
    }
    // Creates a series, hands it to the chart and returns it for filling. The reference stays
    // valid across later calls, because `owned` may move its pointers as it grows but not the
    // series they point to.
    SeriesData& Add(ESeriesKind kind, TColor colour, const char* title)
    {
        auto series = std::make_unique<SeriesData>();
        series->Kind = kind;
        series->Pen = {colour, 1, psSolid, true};
        series->Title = title;
        // Other kinds get a private pair of hidden axes, so each trace scales on its own. The
        // caller must set their ranges; the visible left and bottom axes don't pass theirs on. A
        // digital read-out gets no axes.
        if (kind != ESeriesKind::Digit) {
            series->HorizAxis = chart.AddCustomAxis(true);
            series->VertAxis = chart.AddCustomAxis(false);
            chart.Axis(series->HorizAxis)->Visible = false;
            chart.Axis(series->VertAxis)->Visible = false;
        }
        chart.AddSeries(series.get());
        owned.push_back(std::move(series));
        return *owned.back();
    }
    QPixmap Grab()
    {
        // The widget lives only for this call and works on the demo's chart through a pointer.
        // Showing it and processing events lets the pending layout and paint work run before the
        // picture is taken.
        ChartWidget widget;
        widget.resize(640, 400);
        widget.SetChart(&chart);
        widget.show();
        QApplication::processEvents();
        return widget.grab();
    }
    // Colours the chart as a diagram does for a theme.
    void ApplyTheme(const SColorTheme& theme)
    {
        chart.BackColor = theme.Background;
        chart.PlotColor = theme.Background;
        // Text and axis lines contrast with the background: black on a bright one, near-white on a
        // dark one.
        const TColor text = IsBrightColor(theme.Background) ? clBlack : TColor{0xF2F2F2};
        // Covers the four standard axes only. The series' own axes and pens keep their colours, so
        // a caller that wants other trace colours must change them itself.
        for (AxisId id : {kLeftAxis, kRightAxis, kTopAxis, kBottomAxis}) {
            chart.Axis(id)->LabelColor = text;
            chart.Axis(id)->AxisPen.Color = text;
            chart.Axis(id)->GridPen.Color = theme.Grid;
        }
    }

    ChartModel chart;
    // Keeps the series alive while the chart refers to them by raw pointer, so entries must not be
    // removed while the chart is in use.
    std::vector<std::unique_ptr<SeriesData>> owned;
};

// Three S-parameter magnitudes, 401 points from 10 to 3000 MHz (in MHz), each on its own response
// axis; the second has a gap where its points were not measured.
void FillTraces(ChartDemo& demo)
{
    // Minimum and maximum of each trace's response axis. Row 0 also sets the visible left axis, so
    // the printed scale fits S11 only.
    const double ranges[][2] = {{-60, 0}, {-40, 20}, {-80, -20}};
    // This reference is used again after Add has created more axes, so it relies on existing axis
    // objects staying where they are.
    AxisModel& bottom = *demo.chart.Axis(kBottomAxis);
    bottom.Min = 10;
    bottom.Max = 3000;
    bottom.Title = "Частота, МГц";
    AxisModel& left = *demo.chart.Axis(kLeftAxis);
    left.Min = ranges[0][0];
    left.Max = ranges[0][1];
    left.DesiredIncrement = 10;
    demo.chart.MarginLeft = 2;
    demo.chart.MarginBottom = 5;
    const char* names[] = {"S11", "S21", "S22"};
    for (int t = 0; t < 3; ++t) {
        SeriesData& s = demo.Add(ESeriesKind::FastLine, kTraceColours[t], names[t]);
        AxisModel& h = *demo.chart.Axis(s.HorizAxis);
        AxisModel& v = *demo.chart.Axis(s.VertAxis);
        // The hidden axis must repeat the visible range, or the trace would no longer line up with
        // the frequency labels.
        h.Min = bottom.Min;
        h.Max = bottom.Max;
        v.Min = ranges[t][0];
        v.Max = ranges[t][1];
        // Both ends are included, which gives 401 points 7.475 MHz apart, from 10 at i = 0 to 3000
        // at i = 400.
        for (int i = 0; i <= 400; ++i) {
            const double f = bottom.Min + (bottom.Max - bottom.Min) * i / 400.0;
            const double u = i / 400.0;
            double y = 0;
            if (t == 0)
                y = -12 - 18 * std::pow(std::sin(u * 7 * std::numbers::pi), 2) - 8 * u;
            else if (t == 1)
                y = 10 - 35 * u * u + 2 * std::sin(u * 40);
            else
                y = -35 - 15 * std::cos(u * 5) + 4 * std::sin(u * 60);
            // The last argument marks the gap: on S21, points 230 to 259, about 1729 to 1946 MHz.
            // They are still appended, so the traces have equal lengths.
            s.Append(f, y, 0, t == 1 && i >= 230 && i < 260);
        }
    }
}

QPixmap TracesView()
{
    ChartDemo demo;
    FillTraces(demo);
    return demo.Grab();
}

QPixmap BlackAndWhiteView()
{
    ChartDemo demo;
    FillTraces(demo);
    demo.ApplyTheme(*GetBWTheme());
    // ApplyTheme leaves the series pens alone, so the traces are turned grey here.
    for (auto& s : demo.owned)
        s->Pen.Color = ColorToGreyscale(s->Pen.Color);
    return demo.Grab();
}

QPixmap LogView()
{
    ChartDemo demo;
    AxisModel& bottom = *demo.chart.Axis(kBottomAxis);
    bottom.Logarithmic = true;
    bottom.Min = 1e6;
    bottom.Max = 1e10;
    bottom.LabelFormat = "0.######E+0";
    bottom.GridPen.Style = psSolid;
    AxisModel& left = *demo.chart.Axis(kLeftAxis);
    left.Min = -70;
    left.Max = 10;
    demo.chart.MarginLeft = 2;
    SeriesData& s = demo.Add(ESeriesKind::Log, kTraceColours[0], "S21");
    AxisModel& h = *demo.chart.Axis(s.HorizAxis);
    // Scale type and limits must both match the bottom axis, or the curve would be drawn at other
    // frequencies than the labels show.
    h.Logarithmic = true;
    h.Min = bottom.Min;
    h.Max = bottom.Max;
    *demo.chart.Axis(s.VertAxis) = left;
    // Copying the left axis also overwrote the hidden state set by Add, so it has to be set again.
    demo.chart.Axis(s.VertAxis)->Visible = false;
    // Worked out from the limits of `h`, so it must come after they are set.
    s.LogGridValues = LogGridValues(h.Min, h.Max);
    for (int i = 0; i <= 800; ++i) {
        // Equal steps of the exponent give 200 points a decade: 1e6 at i = 0, 1e8 at i = 400, 1e10
        // at i = 800.
        const double f = std::pow(10.0, 6 + 4.0 * i / 800);
        // A low-pass shape with its corner at 200 MHz: there the ratio is 1 and the level about -3
        // dB, before the small ripple. Above roughly 2.9 GHz it falls below the axis minimum of
        // -70.
        const double ratio = f / 2e8;
        s.Append(f, -10 * std::log10(1 + std::pow(ratio, 6)) + 0.5 * std::sin(i * 0.4));
    }
    return demo.Grab();
}

QPixmap SmithView()
{
    ChartDemo demo;
    demo.chart.FrameVisible = false;
    demo.chart.Axis(kLeftAxis)->Visible = false;
    demo.chart.Axis(kBottomAxis)->Visible = false;
    for (int t = 0; t < 2; ++t) {
        SeriesData& s = demo.Add(ESeriesKind::Smith, kTraceColours[t], t ? "S22" : "S11");
        s.CircleBackColor = 0xF8F8F8;
        // The standard axes are hidden here, so the grid pen goes to the series' own pair.
        for (AxisId id : {s.HorizAxis, s.VertAxis})
            demo.chart.Axis(id)->GridPen = {0xA0A0A0, 1, psSolid, true};
        for (int i = 0; i <= 300; ++i) {
            const double u = i / 300.0;
            // The first trace shrinks from 0.85 to 0.25 and the second grows from 0.3 to 0.7, so
            // both stay within a magnitude of 1.
            const double magnitude = t ? 0.3 + 0.4 * u : 0.85 - 0.6 * u;
            const double phase = (t ? 40 : -20) - 700 * u;
            s.Append(magnitude, phase, 0, t == 0 && i >= 140 && i < 150);
            // One stimulus for each appended point, in the same order, so the two lists must grow
            // together.
            s.Stimuli.push_back(1e6 + 3e9 * u);
        }
    }
    return demo.Grab();
}

QPixmap DigitView()
{
    ChartDemo demo;
    demo.chart.FrameVisible = false;
    demo.chart.AxesVisible = false;
    const char* texts[][3] = {{"1.5 ГГц", "-3.217 дБ", "45.3 °"}, {"1.5 ГГц", "98.6 %", ""}};
    for (int t = 0; t < 2; ++t) {
        SeriesData& s = demo.Add(ESeriesKind::Digit, kTraceColours[t], t ? "КСВ" : "S21");
        // A single point is enough for a read-out. The texts are fixed strings, so a change of
        // this value must be repeated in them by hand.
        s.Append(1.5e9, 0);
        for (int k = 0; k < 3; ++k)
            s.DigitTexts[k] = texts[t][k];
        // Not-a-number goes with the empty third text of the second trace, which has no third
        // value.
        s.DigitZ = t == 0 ? 45.3 : std::nan("");
    }
    return demo.Grab();
}

} // namespace

// Only registers the functions. Each one builds its chart when called, and a QApplication must
// exist by then, because Grab creates a widget.
void AddChartViews(std::vector<View>& views)
{
    views.push_back({"chart_traces", TracesView});
    views.push_back({"chart_log", LogView});
    views.push_back({"chart_smith", SmithView});
    views.push_back({"chart_digit", DigitView});
    views.push_back({"chart_traces_bw", BlackAndWhiteView});
}
