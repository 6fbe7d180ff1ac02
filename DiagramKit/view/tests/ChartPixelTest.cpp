// The area in a window fed with synthetic sweeps: what the chart shows, probed pixel by pixel.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Trace.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

namespace {

// Feeds computed sine sweeps to channels, grabs the chart as an image and compares single pixels
// with the positions and colours the traces themselves report. SetUpChannel announces a stimulus
// from 1 to kPoints, and Feed delivers exactly those points, so the two must change together.
// ProbeTrace then asks the trace where its points lie and looks there. The last two tests read
// pixels without it, for the caption of an empty diagram and the band beside a bound axis.
constexpr int kPoints = 1601;

// One sweep of a response in dB between -40 and 0, shaped by the phase.
void Feed(CMeasurement& channel, double phase)
{
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = i + 1;
        // Swings between -38 and -2 around the reference of -20 used by the tests. Over the 1600
        // steps the angle grows by 6.4, slightly more than one full wave.
        y[static_cast<std::size_t>(i)] = -20.0 + 18.0 * std::sin(i * 0.004 + phase);
    }
    channel.AddData(0, kPoints, x.data(), y.data(), nullptr, true);
}

void SetUpChannel(CMeasurement& channel, const char* name)
{
    channel.SetName(name);
    channel.SetStimulusQuantity("Hz");
    // The same span as the x values Feed writes, i + 1 for i from 0 to kPoints - 1.
    channel.SetStimulusRange(1, kPoints, true);
    channel.SetResponseQuantity("dB");
    channel.SetPointsCount(kPoints);
}

// The trace's points that land inside the plot and show its colour on the chart, of every
// hundredth point.
struct Probe {
    int inside = 0;
    int coloured = 0;
};

Probe ProbeTrace(DiagramView& view, CTrace& trace)
{
    // grab() renders the widget on the spot, so no turn of the event loop is needed. Chart pixels
    // index the image directly, which holds at a device pixel ratio of 1.
    const QImage image = view.Chart()->grab().toImage();
    const TRect plot = view.GetPlotRect();
    const QColor colour = ToQColor(trace.GetColor());
    Probe probe;
    // With 1601 points this visits 0, 100 up to 1600, which makes 17 probes.
    for (unsigned i = 0; i < trace.Count(); i += 100) {
        const TPoint p = trace.CalcPosValue(i);
        // Points on or beyond the plot's border are skipped, as their pixels need not show the
        // trace. This also keeps image.pixel within the image.
        if (p.x <= plot.left || p.x >= plot.right - 1 || p.y <= plot.top || p.y >= plot.bottom - 1)
            continue;
        ++probe.inside;
        probe.coloured += QColor(image.pixel(p.x, p.y)) == colour;
    }
    return probe;
}

} // namespace

TEST(ChartPixels, EveryFedSweepShowsEachTraceInItsColourAtItsMappedPoints)
{
    AreaFixture f({900, 700});
    SetUpChannel(*f.Channel, "S21");
    CMeasurement* s11 = f.Area->CreateMeasurement();
    SetUpChannel(*s11, "S11");
    f.View(0).CreateDiagram();
    ASSERT_EQ(f.Area->ViewCount(), 2u);
    CMeasurement* channels[] = {f.Channel, s11};
    CTrace* traces[2] = {};
    for (unsigned i = 0; i < 2; ++i) {
        CDiagram& d = f.Diagram(i);
        // Adds a trace only where the diagram has none, so that trace 0 exists in both.
        if (d.GetTraceCount() == 0) {
            ASSERT_TRUE(d.AddDataTrace());
        }
        traces[i] = d.GetTrace(0);
        // Ties diagram i to channel i; the two channels get different curves, so a mix-up would
        // show as missed points.
        traces[i]->SetMeasurement(channels[i]);
        traces[i]->SetScale(-20, 5);
        d.SelectTrace(0);
    }
    for (int sweep = 0; sweep < 3; ++sweep) {
        // Each sweep has another phase, so a chart still showing the previous sweep would miss the
        // new points.
        Feed(*f.Channel, sweep * 0.7);
        Feed(*s11, 1.0 + sweep * 0.3);
        for (unsigned i = 0; i < 2; ++i) {
            ASSERT_EQ(traces[i]->Count(), static_cast<unsigned>(kPoints)) << sweep;
            const Probe probe = ProbeTrace(f.View(i), *traces[i]);
            // Without this lower bound the next check could pass with nothing probed, 0 == 0.
            EXPECT_GE(probe.inside, 12) << "sweep " << sweep << ", diagram " << i;
            EXPECT_EQ(probe.coloured, probe.inside) << "sweep " << sweep << ", diagram " << i;
        }
    }
}

TEST(ChartPixels, UntickingARowTakesTheTraceOffTheChart)
{
    AreaFixture f;
    SetUpChannel(*f.Channel, "S21");
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(d.AddDataTrace());
    CTrace* trace = d.GetTrace(0);
    trace->SetScale(-20, 5);
    Feed(*f.Channel, 0.0);
    TraceListView& list = f.List(0);
    Probe shown = ProbeTrace(f.View(0), *trace);
    ASSERT_GE(shown.inside, 12);
    // Proves first that the trace is visible, so that the zero after unticking means something.
    ASSERT_EQ(shown.coloured, shown.inside);
    // Goes through the check state of the list's model, the same role a tick in the view sets.
    ASSERT_TRUE(list.model()->setData(list.model()->index(0, 0), Qt::Unchecked,
                                      Qt::CheckStateRole));
    const Probe hidden = ProbeTrace(f.View(0), *trace);
    EXPECT_EQ(hidden.coloured, 0);
    ASSERT_TRUE(list.model()->setData(list.model()->index(0, 0), Qt::Checked,
                                      Qt::CheckStateRole));
    shown = ProbeTrace(f.View(0), *trace);
    EXPECT_EQ(shown.coloured, shown.inside);
}

TEST(ChartPixels, AnEmptyDiagramShowsItsRedCaptionAndASelectedTraceHidesIt)
{
    AreaFixture f;
    // Counts pure red pixels in the 40 rows above the plot's middle. Blended edge pixels of the
    // letters do not count, so the expected number is a low bound, not an exact one.
    const auto redPixels = [&] {
        const QImage image = f.View(0).Chart()->grab().toImage();
        const TRect plot = f.View(0).GetPlotRect();
        int red = 0;
        const int centre = (plot.top + plot.bottom) / 2;
        for (int y = centre - 40; y < centre; ++y)
            for (int x = plot.left; x < plot.right; ++x)
                red += image.pixel(x, y) == qRgb(255, 0, 0);
        return red;
    };
    EXPECT_GT(redPixels(), 20);
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(d.AddDataTrace());
    d.SelectTrace(0);
    ASSERT_EQ(d.GetSelectedTracesCount(), 1u);
    // The trace itself is red too: it has no points, so nothing red is drawn.
    EXPECT_EQ(redPixels(), 0);
}

TEST(ChartPixels, ADoubleClickOnAnAxisStripBindsTheTraceAndShowsItsFadingBand)
{
    AreaFixture f;
    SetUpChannel(*f.Channel, "S21");
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(d.AddDataTrace());
    d.SelectTrace(0);
    ChartWidget* chart = f.View(0).Chart();
    // Taken before any binding, as the reference for the left strip at the end.
    const QImage before = chart->grab().toImage();
    const TRect plot = f.View(0).GetPlotRect();
    const int middle = (plot.top + plot.bottom) / 2;
    QTest::mouseDClick(chart, Qt::LeftButton, {}, QPoint(plot.right + 8, middle));
    ASSERT_EQ(d.BoundStripTrace(baRight), d.GetTrace(0));
    EXPECT_EQ(d.BoundStripTrace(baLeft), nullptr);
    const QImage image = chart->grab().toImage();
    const TColor background = d.GetChartModel()->BackColor;
    const TColor colour = d.GetTrace(0)->GetColor();
    // Line i (1..15) from the plot outwards: background + (colour - background) * (1/i - 1/15).
    // (The right axis' labels are drawn over the outer lines.)
    for (int i : {2, 3, 5}) {
        const double weight = 1.0 / i - 1.0 / 15;
        // TColor holds red in its low byte, so the shifts 0, 8 and 16 give red, green and blue,
        // the order qRgb takes.
        const auto channel = [&](int shift) {
            const int b = static_cast<int>((background >> shift) & 0xFF);
            const int c = static_cast<int>((colour >> shift) & 0xFF);
            return static_cast<int>(b + (c - b) * weight);
        };
        EXPECT_EQ(image.pixel(plot.right + i - 1, middle), qRgb(channel(0), channel(8), channel(16)))
            << "line " << i;
    }
    // The unbound left strip stays as it was.
    for (int x = plot.left - 15; x < plot.left; ++x)
        EXPECT_EQ(image.pixel(x, middle), before.pixel(x, middle)) << x;
}
