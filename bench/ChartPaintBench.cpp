// The repaint of one chart (axes, grid, labels, traces through their own axes) into a
// 1000 x 600 image, beside a bare QPainter::drawPolyline of the same points already in pixels
// into the same image. Cases: 4 traces x 10001 points; the same with one trace whose x runs
// up and back (drawn whole); 30 x 10001; 4 x 100001. Compare the medians of one run:
//
//   QT_QPA_PLATFORM=offscreen build/release/bin/chart_paint_bench --benchmark_repetitions=15 \
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartPainter.h"

namespace {

using namespace DiagramKit;

constexpr QSize kImage(1000, 600);

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "chart_paint_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// A chart of `traces` traces of `points` points, each on its own axes, as a diagram shows
// them (margins 1, 2, 1, 1 percent, axis pens of width 1, solid grid lines); with
// `backAndForth` the first trace's x runs up and back down.
struct Scene {
    Scene(int traces, int points, bool backAndForth)
    {
        App();
        chart.MarginLeft = 1;
        chart.MarginTop = 2;
        chart.MarginRight = 1;
        chart.MarginBottom = 1;
        for (AxisId id : {kLeftAxis, kRightAxis, kBottomAxis}) {
            chart.Axis(id)->AxisPen.Width = 1;
            chart.Axis(id)->GridPen.Style = psSolid;
        }
        chart.Axis(kBottomAxis)->Min = 0;
        chart.Axis(kBottomAxis)->Max = points - 1;
        chart.Axis(kLeftAxis)->Min = -80;
        chart.Axis(kLeftAxis)->Max = 10;
        chart.Axis(kLeftAxis)->DesiredIncrement = 10;
        unsigned state = 7;
        for (int t = 0; t < traces; ++t) {
            auto s = std::make_unique<SeriesData>();
            s->Pen = {static_cast<TColor>(0x10 * t + 0x0000C0), 1, psSolid, true};
            s->HorizAxis = chart.AddCustomAxis(true);
            s->VertAxis = chart.AddCustomAxis(false);
            *chart.Axis(s->HorizAxis) = *chart.Axis(kBottomAxis);
            *chart.Axis(s->VertAxis) = *chart.Axis(kLeftAxis);
            chart.Axis(s->VertAxis)->Min = -80 - t;
            for (int i = 0; i < points; ++i) {
                state = state * 1103515245u + 12345u;
                const double noise = ((state >> 8) % 1000) / 1000.0 - 0.5;
                double x = i;
                if (backAndForth && t == 0)
                    x = i < points / 2 ? 2.0 * i : 2.0 * (points - 1 - i);
                s->Append(x, -40 + 25 * std::sin(i * 6.0 / points + t) + 3 * noise);
            }
            chart.AddSeries(s.get());
            series.push_back(std::move(s));
        }
        // The same points in pixels, for the bare polyline.
        const TRect plot = painter.PlotRect(chart, kImage);
        for (const auto& s : series) {
            const AxisMapping h(*chart.Axis(s->HorizAxis), plot);
            const AxisMapping v(*chart.Axis(s->VertAxis), plot);
            std::vector<QPoint> line;
            for (std::size_t i = 0; i < s->Count(); ++i)
                line.emplace_back(h.ValueToPixel(s->X[i]), v.ValueToPixel(s->Y[i]));
            pixels.push_back(std::move(line));
        }
        image = QImage(kImage, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
    }
    ChartModel chart;
    std::vector<std::unique_ptr<SeriesData>> series;
    std::vector<std::vector<QPoint>> pixels;
    ChartPainter painter;
    QImage image;
};

void Repaint(benchmark::State& state, int traces, int points, bool backAndForth)
{
    Scene scene(traces, points, backAndForth);
    for (auto _ : state) {
        QPainter p(&scene.image);
        scene.painter.Paint(p, scene.chart, kImage);
    }
}

void BarePolyline(benchmark::State& state, int traces, int points, bool backAndForth)
{
    Scene scene(traces, points, backAndForth);
    for (auto _ : state) {
        QPainter p(&scene.image);
        p.setRenderHint(QPainter::Antialiasing, false);
        for (std::size_t t = 0; t < scene.pixels.size(); ++t) {
            p.setPen(QPen(ToQColor(scene.series[t]->Pen.Color), 1));
            p.drawPolyline(scene.pixels[t].data(), static_cast<int>(scene.pixels[t].size()));
        }
    }
}

BENCHMARK_CAPTURE(Repaint, 4x10001, 4, 10001, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BarePolyline, 4x10001, 4, 10001, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Repaint, 4x10001_one_back_and_forth, 4, 10001, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BarePolyline, 4x10001_one_back_and_forth, 4, 10001, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Repaint, 30x10001, 30, 10001, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BarePolyline, 30x10001, 30, 10001, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Repaint, 4x100001, 4, 100001, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BarePolyline, 4x100001, 4, 100001, false)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
