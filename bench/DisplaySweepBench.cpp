// Sweeps per second of a live display beside a counting sink, in one scheme and one run: two
// instrument emulators (bin/emulator on free loopback ports, K4T in P_MODE 2, averaging 1, noise
// on) sweep the same grid continuously, at 1601 and then at 201 points.
//
// - display path: VISA node -> device node -> diagram node in a main window (offscreen platform
//   unless QT_QPA_PLATFORM says otherwise), its chart shown with the traces S11, S21 and S12
//   made through the display's automation objects, as the emulator demo has them;
// - sink path: VISA node -> device node -> a node counting the rows of the measured matrices
//   (the path of device_sweep_bench).
//
// Both paths run side by side for the whole run, so every round measures them over the same
// stretch of time and the same machine load. A round is `sweeps` whole sweeps of each path, timed
// from the end of a sweep to the end of the sweep `sweeps` later (the display path: the S11
// trace's sweep end; the sink path: the counter reaching a whole sweep of rows). The UI thread
// serves the scheme's posted work and Qt's events in turn, as the main program's loop does.
//
// A sweep counts as drawn when the chart has painted between its end and the next sweep's end
// (the last one: within a second after it). The program prints, per size, every round's rates
// and ratio (display / sink), then their median, minimum and maximum, and the drawn sweeps.
//
//   display_sweep_bench [rounds] [--markers]  5 rounds per size by default; --markers: the
//                                           display's diagram with ten activated markers
//                                           (bench/BenchMarkers.h) on its traces
//   display_sweep_bench --save-after-sweep [rounds]
//                                           the S-parameter page's save after each sweep
//                                           beside the same path without saving, and single
//                                           saves beside the writer alone (SaveAfterSweepBench.h)
//   display_sweep_bench [rounds] --filters    the display's traces with time domain (Hamming),
//                                           smoothing (5 %), limit lines (two lines of ten
//                                           segments, test on) and statistics, beside the same
//                                           rig without filters: each round runs both rigs
//                                           afresh, one after the other, the order alternating;
//                                           prints both, the ratios of their medians and the
//                                           load average
//   display_sweep_bench --long-run [sweeps] 10000 sweeps of 201 points (default) through both
//                                           paths, printing the peak RSS every 1000 sweeps
//
// The exit status is 0 when every sweep arrived and was drawn, whatever the ratio.
#include <QApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchMarkers.h"
#include "DiagramKit/ChartWidget.h"
#include "FltLimitLines.h"
#include "FltSmoothing.h"
#include "FltStat.h"
#include "FltTimeDomain.h"
#include "EmulatorSweep.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Trace.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "SaveAfterSweepBench.h"
#include "TestSupport/EmulatorClient.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the rows of the matrices on its input "in" (processor thread) and notes the time at
// which each whole sweep of `points` rows was complete.
class TSweepCounter : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TSweepCounter)
public:
    explicit TSweepCounter(unsigned points) : m_points(points) {}
    void Process() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint("in");
        while (in->GetPacketReady()) {
            if (auto* m = dynamic_cast<FlowCore::CDoubleMatrix*>(in->GetPacketRef())) {
                const auto now = Clock::now();
                const std::uint64_t before = m_rows;
                m_rows += m->Rows();
                std::lock_guard lock(m_mutex);
                for (std::uint64_t k = before / m_points + 1; k <= m_rows / m_points; ++k)
                    m_ends.push_back(now);
            }
            in->ReleasePacket();
        }
    }
    std::size_t Sweeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_ends.size();
    }
    Clock::time_point End(std::size_t index) const
    {
        std::lock_guard lock(m_mutex);
        return m_ends.at(index);
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("in", {FlowCore::MetaClassOf<FlowCore::CDoubleMatrix>()});
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }

private:
    const unsigned m_points;
    std::uint64_t m_rows = 0; // processor thread only
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_ends;
};

// One sweep's end on the display path: when, and the chart's paints by then (UI thread).
struct SDisplayEnd {
    Clock::time_point time;
    std::uint64_t paints;
};

// What the display's traces carry besides their data.
enum class EExtras { None, Markers, Filters };

// The filters of --filters, in the display's order of filters.
constexpr const char* kBenchFilters =
    R"(<included_filters><filter id="TIME_DOMAIN"/><filter id="SMOOTHING"/>)"
    R"(<filter id="LIMIT_LINES"/><filter id="STATISTICS"/></included_filters>)";

// An upper or lower limit line of ten segments over lo .. hi, zigzagging one unit about level.
PLCore::CSimpleMatrix LimitLine(double lo, double hi, double level)
{
    constexpr int kSegments = 10;
    PLCore::CSimpleMatrix table;
    table.SetSize(4, kSegments);
    const double span = (hi - lo) / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        table.SetValue(0, row, lo + span * i);
        table.SetValue(1, row, lo + span * (i + 1));
        table.SetValue(2, row, level + (i % 2 ? 1.0 : -1.0));
        table.SetValue(3, row, level + (i % 2 ? -1.0 : 1.0));
    }
    return table;
}

template <class F>
F* FilterOf(DiagramKit::CTrace* trace, const char* name)
{
    return dynamic_cast<F*>(trace->GetFilter(name));
}

// The scheme of both paths with its two emulators and the main window of the display.
class DisplayRig {
public:
    DisplayRig(unsigned points, EExtras extras)
        : m_points(points),
          m_extras(extras),
          m_displayEmulator(EMULATOR_PROGRAM, {"-p", std::to_string(m_displayPort)},
                            m_temp.path() + "/display_emulator.log"),
          m_sinkEmulator(EMULATOR_PROGRAM, {"-p", std::to_string(m_sinkPort)},
                         m_temp.path() + "/sink_emulator.log"),
          m_window(1200, 800),
          m_scheme({"NodeDevice", "NodeVISA", "NodeDiagram"},
                   {{"TSweepCounter", [this] {
                         m_counter = new TSweepCounter(m_points);
                         return m_counter;
                     }}})
    {
        bench::AddDeviceChain(m_scheme, "");
        bench::AddDeviceChain(m_scheme, "sink");
        m_scheme.Node("unit", "TTestSource")
            .Node("diagram", "TNodeDiagram",
                  std::string(R"(<parameters><measurements><measurement name="S11"/>)"
                              R"(<measurement name="S21"/><measurement name="S12"/></measurements>)") +
                      (extras == EExtras::Filters ? kBenchFilters : "") + "</parameters>")
            .Node("rows", "TSweepCounter")
            .Wire("dev.data", "diagram.channels")
            .Wire("unit.out", "diagram.channels")
            .Wire("sinkdev.data", "rows.in");
    }
    ~DisplayRig()
    {
        if (m_scheme.Running())
            m_scheme.Stop();
    }

    // Opens and starts the scheme, makes the three traces, starts both continuous runs (run
    // mode 3: port 1, no pass limit); an empty text once both paths have ended a first sweep.
    std::string Start()
    {
        if (!m_displayEmulator.WaitListening(m_displayPort) ||
            !m_sinkEmulator.WaitListening(m_sinkPort))
            return "an emulator does not listen";
        if (m_scheme.Open() != 0)
            return "the scheme does not open";
        m_window.frame->show();
        m_scheme.Start();
        Pump([] { return false; }, std::chrono::milliseconds(200));
        if (std::string error = MakeTraces(); !error.empty())
            return error;
        m_scheme.Source("unit").Send(new FlowCore::CStringPacket("stimulus=Hz"));
        bench::StartContinuousRun(m_scheme, "", m_displayPort, m_points);
        bench::StartContinuousRun(m_scheme, "sink", m_sinkPort, m_points);
        if (!Pump([&] { return DisplaySweeps() >= 2 && SinkSweeps() >= 2; },
                  std::chrono::seconds(60)))
            return "no sweep from the emulators";
        if (m_trace->Count() != m_points)
            return "the trace holds " + std::to_string(m_trace->Count()) + " points";
        if (m_extras == EExtras::Filters) {
            if (std::string error = SwitchFiltersOn(); !error.empty())
                return error;
        }
        if (m_extras == EExtras::Markers) {
            auto* markers =
                dynamic_cast<DiagramKit::CMarkersManager*>(m_diagram->GetMarkers());
            if (!markers)
                return "no markers manager";
            // S11 0, S21 1, S12 2: the maximum and the level on S21, the minimum and the
            // difference on S11 (against S12).
            bench::PlaceBenchMarkers(*markers, {1, 0, 2, 2}, m_trace->GetStimulusStart(),
                                     m_trace->GetStimulusStop(), -20.0);
        }
        return {};
    }

    // Serves the scheme's posted work and Qt's events until `done`, at most `bound`.
    template <class Done> bool Pump(Done done, std::chrono::milliseconds bound)
    {
        const auto end = Clock::now() + bound;
        while (!done()) {
            if (Clock::now() >= end)
                return done();
            m_scheme.PumpUntil(done, std::chrono::milliseconds(1));
            QApplication::processEvents();
        }
        return true;
    }

    std::size_t DisplaySweeps() const { return m_displayEnds.size(); }
    const SDisplayEnd& DisplayEnd(std::size_t index) const { return m_displayEnds.at(index); }
    std::size_t SinkSweeps() const { return m_counter->Sweeps(); }
    Clock::time_point SinkEnd(std::size_t index) const { return m_counter->End(index); }
    std::uint64_t Paints() const { return m_chart->PaintCount(); }

private:
    // Every trace's time domain (Hamming, the whole window the grid allows), smoothing at 5 %
    // and statistics on; once a transformed sweep is in, limit lines of ten segments over its
    // time window 10 units above and below its response, tested. Empty once all are on.
    std::string SwitchFiltersOn()
    {
        using namespace DiagramKit;
        std::vector<CTrace*> traces;
        for (int i = 0; i < m_diagram->GetTraceCount(); ++i)
            traces.push_back(m_diagram->GetTrace(i));
        for (CTrace* trace : traces) {
            auto* td = trace ? FilterOf<CFltTimeDomain>(trace, "TIME_DOMAIN") : nullptr;
            auto* smoothing = trace ? FilterOf<CFltSmoothing>(trace, "SMOOTHING") : nullptr;
            auto* stat = trace ? FilterOf<CFltStat>(trace, "STATISTICS") : nullptr;
            if (!td || !smoothing || !stat || !FilterOf<CFltLimitLines>(trace, "LIMIT_LINES"))
                return "a trace lacks a filter (bin/diagram_plugins)";
            td->SetWindowType(PLCore::WeightWindow::twHamming);
            td->Switch(true);
            td->UpdateFilter();
            smoothing->SetBandWidth(5);
            smoothing->SetEnabled(true, false);
            smoothing->UpdateFilter();
            stat->SetEnabled(true, false);
            stat->UpdateFilter();
        }
        const std::size_t sweeps = DisplaySweeps();
        if (!Pump([&] { return DisplaySweeps() >= sweeps + 2; }, std::chrono::seconds(60)))
            return "no sweep through the filters";
        for (CTrace* trace : traces) {
            auto* td = FilterOf<CFltTimeDomain>(trace, "TIME_DOMAIN");
            if (!td->GetEnabled() || trace->Count() != m_points)
                return "the time domain is off";
            double low = trace->Value(dvtResponse, 0, false), high = low;
            for (unsigned k = 1; k < trace->Count(); ++k) {
                low = std::min(low, trace->Value(dvtResponse, k, false));
                high = std::max(high, trace->Value(dvtResponse, k, false));
            }
            PLCore::CSimpleMatrix up = LimitLine(td->GetStartTime(), td->GetStopTime(), high + 10);
            PLCore::CSimpleMatrix down = LimitLine(td->GetStartTime(), td->GetStopTime(), low - 10);
            auto* lines = FilterOf<CFltLimitLines>(trace, "LIMIT_LINES");
            lines->SetUpLine(10, &up);
            lines->SetDownLine(10, &down);
            lines->SetSwitch(true);
            lines->SetEnabled(true, false);
            lines->UpdateFilter();
        }
        return {};
    }

    std::string MakeTraces()
    {
        using namespace Platform;
        DiagramKit::TDiagramKitArea* area = nullptr;
        for (QWidget* widget : m_window.frame->findChildren<QWidget*>())
            if ((area = dynamic_cast<DiagramKit::TDiagramKitArea*>(widget)))
                break;
        if (!area || area->ViewCount() == 0)
            return "no diagram area in the main window";
        m_chart = area->View(0)->Chart();
        Ptr<DiagramKit::IDiagramControl_COM> display;
        Ptr<IDispatch> diagramObject;
        Ptr<DiagramKit::IDiagram_COM> diagram;
        if (Query(Ptr<IDispatch>::adopt(m_scheme.Find("diagram")->GetAutomationInterface()),
                  display) != S_OK ||
            display->get_Diagram(0, &diagramObject) != S_OK || Query(diagramObject, diagram) != S_OK)
            return "no diagram through automation";
        for (const char* measurement : {"S11", "S21", "S12"}) {
            Ptr<IDispatch> traceObject;
            Ptr<DiagramKit::ITrace_COM> trace;
            if (diagram->AddTrace(&traceObject) != S_OK || Query(traceObject, trace) != S_OK ||
                trace->SetMeasurement(measurement, Variant()) != S_OK)
                return std::string("no trace ") + measurement;
        }
        m_diagram = area->GetControl()->Diagram(0);
        m_trace = m_diagram->GetTrace(0);
        m_trace->SetSweepEndedHandler(
            [this] { m_displayEnds.push_back({Clock::now(), m_chart->PaintCount()}); });
        return {};
    }

    unsigned m_points;
    EExtras m_extras;
    TempFolder m_temp;
    std::uint16_t m_displayPort = EmuTest::FreePort();
    EmuTest::Program m_displayEmulator;
    std::uint16_t m_sinkPort = EmuTest::FreePort();
    EmuTest::Program m_sinkEmulator;
    nodetest::TestMainWindow m_window;
    TSweepCounter* m_counter = nullptr;
    nodetest::NodeScheme m_scheme;
    DiagramKit::ChartWidget* m_chart = nullptr;
    DiagramKit::CDiagram* m_diagram = nullptr;
    DiagramKit::CTrace* m_trace = nullptr;
    std::vector<SDisplayEnd> m_displayEnds; // UI thread
};

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

struct SSpread {
    double median, low, high;
};

SSpread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// One round's rates.
struct SRates {
    double display, sink, ratio;
};

// Measured sweeps of a rig, and how many of them were drawn.
struct SDrawn {
    std::size_t drawn = 0, total = 0;
};

// `rounds` rounds of `sweeps` sweeps of both paths on a started rig, each printed as it ends
// under `label`; the drawn sweeps among all measured. False when the sweeps stopped.
bool Rounds(DisplayRig& rig, unsigned points, unsigned rounds, unsigned sweeps, const char* label,
            std::vector<SRates>& rates, SDrawn& drawn)
{
    const std::size_t firstDisplay = rig.DisplaySweeps() - 1;
    for (unsigned round = 0; round < rounds; ++round) {
        const std::size_t d0 = rig.DisplaySweeps() - 1, s0 = rig.SinkSweeps() - 1;
        if (!rig.Pump([&] { return rig.DisplaySweeps() > d0 + sweeps && rig.SinkSweeps() > s0 + sweeps; },
                      std::chrono::minutes(2))) {
            std::fprintf(stderr, "%u points: the sweeps stopped in round %u\n", points, round + 1);
            return false;
        }
        SRates r;
        r.display = sweeps / Seconds(rig.DisplayEnd(d0).time, rig.DisplayEnd(d0 + sweeps).time);
        r.sink = sweeps / Seconds(rig.SinkEnd(s0), rig.SinkEnd(s0 + sweeps));
        r.ratio = r.display / r.sink;
        rates.push_back(r);
        std::printf("%6zu %9s %16.3f %16.3f %8.4f\n", rates.size(), label, r.display, r.sink,
                    r.ratio);
        std::fflush(stdout);
    }
    // The last sweep's paint, then the drawn sweeps among all measured.
    const std::size_t last = rig.DisplaySweeps() - 1;
    const std::uint64_t lastPaints = rig.DisplayEnd(last).paints;
    rig.Pump([&] { return rig.Paints() > lastPaints; }, std::chrono::seconds(1));
    for (std::size_t i = firstDisplay; i <= last; ++i) {
        const std::uint64_t after =
            i < last ? rig.DisplayEnd(i + 1).paints : std::max<std::uint64_t>(rig.Paints(), lastPaints);
        if (after > rig.DisplayEnd(i).paints)
            ++drawn.drawn;
    }
    drawn.total += last - firstDisplay + 1;
    return true;
}

// The medians, minima and maxima of the rates, under `label`.
void PrintSpread(const char* label, const std::vector<SRates>& rates)
{
    std::vector<double> display, sink, ratio;
    for (const SRates& r : rates) {
        display.push_back(r.display);
        sink.push_back(r.sink);
        ratio.push_back(r.ratio);
    }
    const SSpread d = SpreadOf(display), s = SpreadOf(sink), r = SpreadOf(ratio);
    std::printf("median %9s %16.3f %16.3f %8.4f\n", label, d.median, s.median, r.median);
    std::printf("min    %9s %16.3f %16.3f %8.4f\n", label, d.low, s.low, r.low);
    std::printf("max    %9s %16.3f %16.3f %8.4f\n", label, d.high, s.high, r.high);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

// Rounds of `sweeps` sweeps of both paths at `points`; false when the sweeps stopped.
bool Measure(unsigned points, unsigned rounds, unsigned sweeps, bool markers)
{
    DisplayRig rig(points, markers ? EExtras::Markers : EExtras::None);
    if (std::string error = rig.Start(); !error.empty()) {
        std::fprintf(stderr, "%u points: %s\n", points, error.c_str());
        return false;
    }
    std::printf("%u points, %u rounds of %u sweeps per path%s\n", points, rounds, sweeps,
                markers ? ", ten markers on the display" : "");
    std::printf("%6s %9s %16s %16s %8s\n", "round", "display", "display_sweeps/s",
                "sink_sweeps/s", "ratio");
    const char* label = markers ? "markers" : "plain";
    std::vector<SRates> rates;
    SDrawn drawn;
    if (!Rounds(rig, points, rounds, sweeps, label, rates, drawn))
        return false;
    PrintSpread(label, rates);
    std::printf("drawn sweeps %zu of %zu; chart paints %llu in all\n\n", drawn.drawn, drawn.total,
                static_cast<unsigned long long>(rig.Paints()));
    std::fflush(stdout);
    return drawn.drawn == drawn.total;
}

// Rounds of `sweeps` sweeps at `points`, each on a fresh rig with the filters and on one
// without, the order alternating from round to round; false when the sweeps stopped or a sweep
// was not drawn.
bool MeasureFilters(unsigned points, unsigned rounds, unsigned sweeps)
{
    std::printf("%u points, %u interleaved rounds of %u sweeps per path, filters against "
                "plain; load average %s\n",
                points, rounds, sweeps, LoadAverage().c_str());
    std::printf("%6s %9s %16s %16s %8s\n", "round", "display", "display_sweeps/s",
                "sink_sweeps/s", "ratio");
    std::vector<SRates> rates[2];
    SDrawn drawn[2];
    const char* labels[2] = {"plain", "filters"};
    for (unsigned round = 0; round < rounds; ++round) {
        for (const int k : {round % 2 ? 1 : 0, round % 2 ? 0 : 1}) {
            // A rig that does not start (its emulators slow to answer on a loaded machine) is
            // made afresh, twice at most.
            std::unique_ptr<DisplayRig> rig;
            for (int attempt = 0; attempt < 3 && !rig; ++attempt) {
                rig = std::make_unique<DisplayRig>(points, k ? EExtras::Filters : EExtras::None);
                if (std::string error = rig->Start(); !error.empty()) {
                    std::fprintf(stderr, "%u points, %s: %s\n", points, labels[k], error.c_str());
                    rig.reset();
                }
            }
            if (!rig)
                return false;
            const SDrawn before = drawn[k];
            if (!Rounds(*rig, points, 1, sweeps, labels[k], rates[k], drawn[k]))
                return false;
            if (drawn[k].drawn - before.drawn != drawn[k].total - before.total)
                std::printf("%6s %9s drawn %zu of %zu\n", "", labels[k],
                            drawn[k].drawn - before.drawn, drawn[k].total - before.total);
        }
    }
    for (int k : {0, 1})
        PrintSpread(labels[k], rates[k]);
    const auto median = [&](int k, double SRates::*field) {
        std::vector<double> v;
        for (const SRates& r : rates[k])
            v.push_back(r.*field);
        return SpreadOf(v).median;
    };
    std::printf("filters / plain, medians: display sweeps/s %.4f, display/sink ratio %.4f "
                "(goal at least 0.97)\n",
                median(1, &SRates::display) / median(0, &SRates::display),
                median(1, &SRates::ratio) / median(0, &SRates::ratio));
    std::printf("drawn sweeps: plain %zu of %zu, filters %zu of %zu; load average %s\n\n",
                drawn[0].drawn, drawn[0].total, drawn[1].drawn, drawn[1].total,
                LoadAverage().c_str());
    std::fflush(stdout);
    return drawn[0].drawn == drawn[0].total && drawn[1].drawn == drawn[1].total;
}

// 201-point sweeps through both paths; every 1000 sweeps of the display the peak RSS of this
// process (getrusage), its current RSS and the chart's paints.
int LongRun(unsigned sweeps)
{
    constexpr unsigned kPoints = 201;
    DisplayRig rig(kPoints, EExtras::None);
    if (std::string error = rig.Start(); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::size_t first = rig.DisplaySweeps();
    const auto begin = Clock::now();
    std::printf("%8s %10s %12s %12s %10s\n", "sweeps", "seconds", "peak_rss_kb", "rss_kb", "paints");
    for (unsigned done = 1000; done <= sweeps; done += 1000) {
        if (!rig.Pump([&] { return rig.DisplaySweeps() >= first + done; }, std::chrono::minutes(5))) {
            std::fprintf(stderr, "the sweeps stopped after %zu\n", rig.DisplaySweeps() - first);
            return 1;
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("%8u %10.1f %12ld %12ld %10llu\n", done, Seconds(begin, Clock::now()),
                    usage.ru_maxrss, bench::StatusKb(::getpid(), "VmRSS:"),
                    static_cast<unsigned long long>(rig.Paints()));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY, 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QtTestApp();
    // The S-parameter page's save after each sweep (SaveAfterSweepBench.h).
    if (argc > 1 && std::strcmp(argv[1], "--save-after-sweep") == 0)
        return bench::save::Run(argc > 2 ? static_cast<unsigned>(std::max(1, std::atoi(argv[2]))) : 5);
    if (argc > 1 && std::strcmp(argv[1], "--long-run") == 0)
        return LongRun(argc > 2 ? static_cast<unsigned>(std::max(1000, std::atoi(argv[2]))) : 10000);
    unsigned rounds = 5;
    bool markers = false, filters = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--markers") == 0)
            markers = true;
        else if (std::strcmp(argv[i], "--filters") == 0)
            filters = true;
        else
            rounds = static_cast<unsigned>(std::max(1, std::atoi(argv[i])));
    }
    if (filters) {
        bool ok = MeasureFilters(1601, rounds, 15);
        ok = MeasureFilters(201, rounds, 50) && ok;
        return ok ? 0 : 1;
    }
    bool ok = Measure(1601, rounds, 15, markers);
    ok = Measure(201, rounds, 50, markers) && ok;
    return ok ? 0 : 1;
}
