// The markers' work of one sweep beside one paint of the same chart, in one run with
// interleaved rounds. A diagram shows four traces of 10001 points (band-pass responses in dB
// with a ripple that moves from sweep to sweep) with ten activated markers: a maximum, a
// minimum, a level, the third maximum (adaptive), a restricted maximum, a difference minimum
// and four free markers, statistics on for two of them, and two relation markers (the band
// between the maximum and the minimum, the difference of two traces' values). Every sweep is
// fed into the four channels as the device node cuts it, the markers' manager doing what the
// traces ask of it: every block's Update (searches, texts, the layer's geometry, the relations'
// values) and the end's UpdateStat.
//
// Cases, each timed against its own chart's paint into a 1000 x 600 image after the sweep:
//   two blocks    5001 + 5000 points (the device node's cut at its default 5001 points)
//   ten blocks    about 1000 points each
//   30 markers    the ten and twenty more free markers, two blocks
// (the relation markers in every case)
//
//   QT_QPA_PLATFORM=offscreen build/release/bin/marker_update_bench [--rounds N]
//
// A round runs every case for a few sweeps, the cases' order turning from round to round;
// times are CPU time of this thread. Printed: per case the median time of the markers' work and
// of a paint per sweep with their spread over the rounds (lowest .. highest), the ratio of the
// medians and each round's ratios, and the load average before and after.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchMarkers.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "PlatformQt/QtStartup.h"

using namespace DiagramKit;

namespace {

constexpr int kPoints = 10001;
constexpr int kTraces = 4;
constexpr int kSweepsPerRound = 4;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

// The diagram's markers manager, adding up the time of what the traces ask of it.
class TimedMarkersManager : public CMarkersManager {
public:
    using CMarkersManager::CMarkersManager;
    void Update(TraceInterface* trace) override
    {
        const double t0 = ThreadSeconds();
        CMarkersManager::Update(trace);
        spent += ThreadSeconds() - t0;
    }
    void UpdateStat(TraceInterface* trace, bool reset) override
    {
        const double t0 = ThreadSeconds();
        CMarkersManager::UpdateStat(trace, reset);
        spent += ThreadSeconds() - t0;
    }
    double spent = 0.0;
};

TimedMarkersManager* g_made = nullptr;

// One chart of four traces with its markers, in a window whose chart is 1000 x 600.
struct MarkedChart {
    explicit MarkedChart(int extraFree)
    {
        SetMarkersManagerFactory([](DiagramInterface* d) {
            auto m = std::make_unique<TimedMarkersManager>(d);
            g_made = m.get();
            return std::unique_ptr<IOwnedMarkersManager>(std::move(m));
        });
        window = std::make_unique<QWidget>();
        window->resize(1300, 760);
        area = new TDiagramKitArea(window.get());
        area->setGeometry(window->rect());
        const char* names[kTraces] = {"S21", "S11", "S12", "S22"};
        for (int i = 0; i < kTraces; ++i) {
            CMeasurement* m = area->CreateMeasurement();
            m->SetName(names[i]);
            m->SetParameter("channel", "1");
            m->SetStimulusQuantity("GHz");
            m->SetStimulusRange(1, 3, true);
            m->SetResponseQuantity("dB");
            m->SetPointsCount(kPoints);
            channels.push_back(m);
        }
        CDiagram& d = Diagram();
        manager = g_made;
        SetMarkersManagerFactory({});
        if (!manager) {
            std::fprintf(stderr, "marker_update_bench: the diagram has no markers manager\n");
            std::exit(2);
        }
        for (CMeasurement* m : channels) {
            d.AddDataTrace();
            CTrace* t = d.GetTrace(d.GetTraceCount() - 1);
            t->SetMeasurement(m);
            t->SetScale(-25, 5);
        }
        d.SelectTrace(0);
        window->show();
        QApplication::processEvents();
        // The chart 1000 x 600 whatever the area's bars and list take.
        QWidget* chart = Chart();
        window->resize(window->width() + 1000 - chart->width(),
                       window->height() + 600 - chart->height());
        area->setGeometry(window->rect());
        QApplication::processEvents();
        Feed(0.0, 2);
        Place(extraFree);
        Feed(0.1, 2);
        QApplication::processEvents();
    }
    ~MarkedChart() { area->DestroyMeasurements(); }

    CDiagram& Diagram() { return *area->GetControl()->Diagram(0); }
    QWidget* Chart() { return area->View(0)->Chart(); }

    void Place(int extraFree)
    {
        // The markers' positions are in the traces' own stimulus units (hertz), not the
        // gigahertz the channels are set up in.
        CTrace& first = *Diagram().GetTrace(0);
        const double lo = first.GetStimulusStart(), hi = first.GetStimulusStop();
        bench::PlaceBenchMarkers(*manager, {0, 1, 2, 3}, lo, hi, -3.0);
        bench::PlaceBenchRelations(*manager, Diagram().GetTrace(0)->GetName(),
                                   Diagram().GetTrace(1)->GetName());
        for (int i = 0; i < extraFree; ++i) {
            CMarker& m = *manager->Marker(10 + static_cast<unsigned>(i));
            m.LinkToTrace(i % kTraces);
            m.SetActive(true);
            m.SetOnFreq(lo + (hi - lo) * (0.025 + 0.045 * i), false, true);
        }
    }
    // One sweep of every channel, cut into `blocks` blocks, the channels taking each block in
    // turn as the device node sends them.
    void Feed(double phase, int blocks)
    {
        std::vector<double> x(kPoints);
        std::vector<std::vector<double>> y(kTraces, std::vector<double>(kPoints));
        for (int i = 0; i < kPoints; ++i) {
            const double f = 1.0 + 2.0 * i / (kPoints - 1);
            x[static_cast<std::size_t>(i)] = f;
            for (int t = 0; t < kTraces; ++t) {
                const double detune = (f - 2.0 - 0.05 * t) / (0.3 + 0.05 * t);
                const double pass = -10.0 * std::log10(1.0 + std::pow(detune, 6.0));
                const double ripple = 0.4 * std::sin(40.0 * f + phase + t);
                y[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] =
                    (t % 2 ? std::max(-40.0, -pass - 20.0) : pass) + ripple;
            }
        }
        const int base = (kPoints + blocks - 1) / blocks;
        for (int from = 0; from < kPoints; from += base) {
            const int count = std::min(base, kPoints - from);
            for (int t = 0; t < kTraces; ++t)
                channels[static_cast<std::size_t>(t)]->AddData(
                    from, count, x.data() + from, y[static_cast<std::size_t>(t)].data() + from,
                    nullptr, from == 0);
        }
    }
    // One paint of the chart with its markers into a 1000 x 600 image; its CPU time.
    double Paint()
    {
        QImage image(1000, 600, QImage::Format_RGB32);
        const double t0 = ThreadSeconds();
        QPainter p(&image);
        Chart()->render(&p);
        p.end();
        return ThreadSeconds() - t0;
    }

    std::unique_ptr<QWidget> window;
    TDiagramKitArea* area = nullptr;
    std::vector<CMeasurement*> channels;
    TimedMarkersManager* manager = nullptr;
};

struct Case {
    const char* name;
    MarkedChart* chart;
    int blocks;
    double goal; // the ratio asked for; 0 recorded only
    std::vector<double> markers, paints, ratios;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto startup = std::make_unique<Platform::QtStartup>();
    int rounds = 9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(3, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: marker_update_bench [--rounds N]\n");
            return 2;
        }
    }
    std::printf("load average before: %s\n", LoadAverage().c_str());
    MarkedChart ten(0);
    MarkedChart thirty(20);
    std::printf("chart %dx%d; activated markers %d and %d\n", ten.Chart()->width(),
                ten.Chart()->height(), 10, 30);
    for (unsigned k = 0; k < 2; ++k)
        std::printf("relation marker %u: %s reads \"%s\"\n", k + 1,
                    ten.manager->Relation(k)->GetParams().szExpression.c_str(),
                    ten.manager->Relation(k)->GetText().c_str());
    // A relation that reads no number means markers placed off their traces: the figures
    // would then leave out the work of reading the traces.
    for (MarkedChart* chart : {&ten, &thirty})
        for (unsigned k = 0; k < 2; ++k)
            if (chart->manager->Relation(k)->GetText().find("NAN") != std::string::npos) {
                std::fprintf(stderr, "marker_update_bench: relation marker %u reads \"%s\"\n",
                             k + 1, chart->manager->Relation(k)->GetText().c_str());
                return 2;
            }
    std::vector<Case> cases = {{"two blocks (5001 + 5000), 10 markers", &ten, 2, 0.25, {}, {}, {}},
                               {"ten blocks (about 1000), 10 markers", &ten, 10, 0.6, {}, {}, {}},
                               {"two blocks, 30 markers", &thirty, 2, 0.0, {}, {}, {}}};
    double phase = 0.2;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            Case& c = cases[(k + static_cast<std::size_t>(r)) % cases.size()];
            double markers = 0.0, paints = 0.0;
            for (int s = 0; s < kSweepsPerRound; ++s) {
                c.chart->manager->spent = 0.0;
                c.chart->Feed(phase, c.blocks);
                phase += 0.37;
                markers += c.chart->manager->spent;
                paints += c.chart->Paint();
                QApplication::processEvents();
            }
            c.markers.push_back(markers / kSweepsPerRound);
            c.paints.push_back(paints / kSweepsPerRound);
            c.ratios.push_back(markers / paints);
        }
    }
    bool met = true;
    for (const Case& c : cases) {
        const double m = Median(c.markers), p = Median(c.paints);
        std::printf("\n%s\n", c.name);
        std::printf("  markers' work of a sweep  median %8.3f ms  (%.3f .. %.3f)\n", m * 1e3,
                    *std::min_element(c.markers.begin(), c.markers.end()) * 1e3,
                    *std::max_element(c.markers.begin(), c.markers.end()) * 1e3);
        std::printf("  paint of the chart        median %8.3f ms  (%.3f .. %.3f)\n", p * 1e3,
                    *std::min_element(c.paints.begin(), c.paints.end()) * 1e3,
                    *std::max_element(c.paints.begin(), c.paints.end()) * 1e3);
        std::printf("  ratio of the medians %.3f", m / p);
        if (c.goal > 0) {
            std::printf("  (goal at most %.2f: %s)", c.goal, m / p <= c.goal ? "met" : "NOT met");
            met = met && m / p <= c.goal;
        }
        std::printf("\n  rounds' ratios:");
        for (double r : c.ratios)
            std::printf(" %.3f", r);
        std::printf("\n");
    }
    std::printf("\nload average after: %s\n", LoadAverage().c_str());
    return met ? 0 : 1;
}
