#pragma once
// display_sweep_bench --save-after-sweep [rounds]: the S-parameter page's save after each sweep
// on the display path, and single saves beside the Touchstone writer alone.
//
// The display path, per size (201 and 5001 points, the emulator's largest sweep): one emulator (K4T,
// averaging 1, noise on) sweeping continuously through the VISA, device and diagram nodes into a
// shown chart whose channels declare "R(dB)", "T(dB)", "T(dB)" and whose traces carry SPARAMS.
// Each round measures the display path twice, in alternating order: with the page saving after
// each sweep in mode 1 on S11 and S21 (the run's count the round's sweeps and a lead-in), and
// without saving. A rate is sweeps per second between the S11 trace's sweep ends, after a
// lead-in of two sweeps (the backlog of the settings dialog's pause). A saving round counts
// when every sweep of the run was written (the files in the folder) and drawn (the chart
// painted between a sweep's end and the next one's).
//
// Single saves, at 10001 and 100001 points fed straight into the diagram's channels (no emulator):
// in interleaved rounds, the run's write of one file (`TracesToFile` from the live traces, as
// each sweep end does), one single save (snapshot, then `TracesToFile`), and `SaveTouchstoneDb`
// of the same matrix alone; medians, extremes, the ratios to the writer alone, and the 10001
// point write's share of that size's sweep time at the emulator's rate,
// trunc(250 * points / 3000) ms.
//
// Prints the load average beside the figures. The exit status is 0 when every sweep of the
// saving rounds was saved and drawn.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "EmulatorSweep.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"
#include "SaveAfterSweepDialogs.h"
#include "SheetSParams.h"
#include "TestSupport/EmulatorClient.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/WindowScheme.h"

namespace bench::save {

using Clock = std::chrono::steady_clock;
using SheetSParams::CPropPageSParameters;

// The diagram node's parameters: the three channels with their quantities, SPARAMS, and the
// traces S11, S21, S12 from the start.
inline const char* kDiagramParameters =
    R"x(<parameters><measurements><measurement name="S11" quantityr="R(dB)"/>)x"
    R"x(<measurement name="S21" quantityr="T(dB)"/><measurement name="S12" quantityr="T(dB)"/>)x"
    R"x(</measurements><included_filters><filter id="SPARAMS"/></included_filters>)x"
    R"x(<diagram_control mode="1" theme="0"><diagram position="8" msr_bar="true"><traces>)x"
    R"x(<trace type="Measuring"><measurement name="S11" channel=""/></trace>)x"
    R"x(<trace type="Measuring"><measurement name="S21" channel=""/></trace>)x"
    R"x(<trace type="Measuring"><measurement name="S12" channel=""/></trace>)x"
    R"x(</traces></diagram></diagram_control></parameters>)x";

inline std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

struct SEnd {
    Clock::time_point time;
    std::uint64_t paints;
};

// The display path with the page, in a main window; with `port` 0 no device chain (the
// channels are fed by the caller).
class SaveRig {
public:
    explicit SaveRig(std::uint16_t port, unsigned points)
        : m_port(port), m_points(points), m_window(1200, 800),
          m_scheme({"NodeDevice", "NodeVISA", "NodeDiagram"})
    {
        if (m_port)
            bench::AddDeviceChain(m_scheme, "");
        m_scheme.Node("unit", "TTestSource").Node("diagram", "TNodeDiagram", kDiagramParameters);
        if (m_port)
            m_scheme.Wire("dev.data", "diagram.channels");
        m_scheme.Wire("unit.out", "diagram.channels");
    }
    ~SaveRig()
    {
        if (m_scheme.Running())
            m_scheme.Stop();
    }

    std::string Start()
    {
        if (m_scheme.Open() != 0)
            return "the scheme does not open";
        m_window.frame->show();
        m_scheme.Start();
        DiagramKit::TDiagramKitArea* area = nodetest::FindDiagramArea(m_window.frame.get());
        if (!area || area->ViewCount() == 0)
            return "no diagram area in the main window";
        m_chart = area->View(0)->Chart();
        DiagramKit::CDiagramControl* control = area->GetControl();
        page = SParamsTest::FindSParamsPage(control);
        diagram = control->GetDiagram(0);
        if (!page || !diagram || diagram->GetTraceCount() < 2)
            return "no S-parameter page or traces";
        page->SetDiagram(diagram);
        s11 = dynamic_cast<DiagramKit::CTrace*>(diagram->Trace(0u));
        s21 = dynamic_cast<DiagramKit::CTrace*>(diagram->Trace(1u));
        if (!s11 || !s21)
            return "no measuring traces";
        s11->SetSweepEndedHandler([this] { m_ends.push_back({Clock::now(), m_chart->PaintCount()}); });
        m_scheme.Source("unit").Send(new FlowCore::CStringPacket("stimulus=Hz"));
        if (!m_port) {
            Pump([] { return false; }, std::chrono::milliseconds(200));
            return {};
        }
        bench::StartContinuousRun(m_scheme, "", m_port, m_points);
        if (!Pump([&] { return m_ends.size() >= 3 && s11->SrcSize() == m_points; },
                  std::chrono::seconds(60)))
            return "no sweep of " + std::to_string(m_points) + " points";
        return {};
    }

    template <class Done> bool Pump(Done done, std::chrono::milliseconds bound)
    {
        return nodetest::PumpWithQt(m_scheme, done, bound);
    }

    std::size_t Ends() const { return m_ends.size(); }
    const SEnd& End(std::size_t i) const { return m_ends.at(i); }
    std::uint64_t Paints() const { return m_chart->PaintCount(); }

    // How many sweep ends from `first` to `last` were painted before the next one's end (the
    // last one: within a second).
    std::size_t Drawn(std::size_t first, std::size_t last)
    {
        Pump([&] { return Paints() > m_ends.at(last).paints; }, std::chrono::seconds(1));
        std::size_t drawn = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const std::uint64_t after = i < last ? m_ends.at(i + 1).paints : Paints();
            drawn += after > m_ends.at(i).paints;
        }
        return drawn;
    }

    CPropPageSParameters* page = nullptr;
    DiagramKit::DiagramInterface* diagram = nullptr;
    DiagramKit::CTrace* s11 = nullptr;
    DiagramKit::CTrace* s21 = nullptr;

private:
    std::uint16_t m_port;
    unsigned m_points;
    nodetest::TestMainWindow m_window;
    nodetest::NodeScheme m_scheme;
    DiagramKit::ChartWidget* m_chart = nullptr;
    std::vector<SEnd> m_ends; // UI thread
};

inline int SeriesFiles(const std::string& folder)
{
    int n = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        n += entry.path().extension() == ".s2p";
    return n;
}

struct SSpread {
    double median = 0, low = 0, high = 0;
};

inline SSpread SpreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    if (n == 0)
        return {};
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// The display path at one size; false when a saving round lost or left undrawn a sweep.
inline bool MeasureDisplay(unsigned points, unsigned rounds, unsigned sweeps)
{
    constexpr unsigned kLeadIn = 2;
    TempFolder temp;
    const std::uint16_t port = EmuTest::FreePort();
    EmuTest::Program emulator(EMULATOR_PROGRAM, {"-p", std::to_string(port)},
                              temp.path() + "/emulator.log");
    if (!emulator.WaitListening(port)) {
        std::fprintf(stderr, "the emulator does not listen\n");
        return false;
    }
    SaveRig rig(port, points);
    if (std::string error = rig.Start(); !error.empty()) {
        std::fprintf(stderr, "%u points: %s\n", points, error.c_str());
        return false;
    }
    std::printf("%u points, %u rounds of %u sweeps per path, the emulator's sweep %u ms; "
                "load average %s\n",
                points, rounds, sweeps, 250 * points / 3000, LoadAverage().c_str());
    std::printf("%6s %16s %16s %8s %8s\n", "round", "saving_sweeps/s", "plain_sweeps/s", "ratio",
                "saved");
    std::vector<double> saving, plain, ratio;
    bool allSaved = true;
    std::size_t drawnCount[2] = {0, 0}, sweepCount[2] = {0, 0}; // saving, plain
    const std::string folder = temp.path() + "/files";
    for (unsigned round = 0; round < rounds; ++round) {
        double rates[2] = {0, 0}; // saving, plain
        int saved = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool save = (turn == 0) == (round % 2 == 0);
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            if (save) {
                SParamsTest::AnswerSaveAfterSweep(
                    {.folder = folder, .count = static_cast<int>(sweeps + 1 + kLeadIn)});
                rig.page->SaveAfterSweepButtonClick();
                if (rig.page->HookCount() != 2) {
                    std::fprintf(stderr, "the run did not start\n");
                    return false;
                }
            }
            const std::size_t e0 = rig.Ends();
            const std::size_t first = e0 + kLeadIn, last = first + sweeps;
            if (!rig.Pump([&] { return rig.Ends() > last; }, std::chrono::minutes(3))) {
                std::fprintf(stderr, "%u points: the sweeps stopped\n", points);
                return false;
            }
            const double rate = sweeps / std::chrono::duration<double>(rig.End(last).time -
                                                                       rig.End(first).time)
                                             .count();
            rates[save ? 0 : 1] = rate;
            const std::size_t drawn = rig.Drawn(e0, last);
            const std::size_t total = last - e0 + 1;
            if (save) {
                rig.Pump([&] { return rig.page->ProgressForm() == nullptr; },
                         std::chrono::seconds(30));
                saved = SeriesFiles(folder);
                allSaved = allSaved && saved == static_cast<int>(sweeps + 1 + kLeadIn) &&
                           rig.page->HookCount() == 0;
            }
            drawnCount[save ? 0 : 1] += drawn;
            sweepCount[save ? 0 : 1] += total;
        }
        saving.push_back(rates[0]);
        plain.push_back(rates[1]);
        ratio.push_back(rates[0] / rates[1]);
        std::printf("%6u %16.3f %16.3f %8.4f %8d\n", round + 1, rates[0], rates[1], ratio.back(),
                    saved);
        std::fflush(stdout);
    }
    const SSpread s = SpreadOf(saving), p = SpreadOf(plain), r = SpreadOf(ratio);
    std::printf("median %16.3f %16.3f %8.4f\n", s.median, p.median, r.median);
    std::printf("min    %16.3f %16.3f %8.4f\n", s.low, p.low, r.low);
    std::printf("max    %16.3f %16.3f %8.4f\n", s.high, p.high, r.high);
    std::printf("every sweep of the saving rounds saved: %s; drawn sweeps: saving %zu of %zu, "
                "plain %zu of %zu; load average %s\n\n",
                allSaved ? "yes" : "NO", drawnCount[0], sweepCount[0], drawnCount[1],
                sweepCount[1], LoadAverage().c_str());
    std::fflush(stdout);
    return allSaved && drawnCount[0] == sweepCount[0];
}

// The single saves at one size: milliseconds of the three operations, interleaved.
inline bool MeasureSaves(unsigned points, unsigned rounds, double* runWriteMs)
{
    TempFolder temp;
    SaveRig rig(0, points);
    if (std::string error = rig.Start(); !error.empty()) {
        std::fprintf(stderr, "%u points: %s\n", points, error.c_str());
        return false;
    }
    // One sweep of distinct levels into S11 and S21 (and S12).
    std::vector<double> x(points), y[3];
    for (unsigned i = 0; i < points; ++i)
        x[i] = 1e7 + 1e5 * i;
    for (unsigned m = 0; m < 3 && m < rig.diagram->MeasurementCount(); ++m) {
        y[m].resize(points);
        for (unsigned i = 0; i < points; ++i)
            y[m][i] = -3.0 - 10.0 * m - 20.0 * i / points + 1e-3 * ((i * 7919u) % 101);
        auto* channel = dynamic_cast<DiagramKit::CMeasurement*>(rig.diagram->Measurement(m));
        if (!channel)
            return false;
        channel->SetPointsCount(static_cast<int>(points));
        channel->AddData(0, static_cast<int>(points), x.data(), y[m].data(), nullptr, true);
    }
    rig.Pump([] { return false; }, std::chrono::milliseconds(100));
    if (rig.s11->SrcSize() != points || rig.s21->SrcSize() != points) {
        std::fprintf(stderr, "%u points: the traces hold %u\n", points, rig.s11->SrcSize());
        return false;
    }
    // A run in mode 0 marks S11 and S21 for the run's writes.
    const std::string folder = temp.path();
    SParamsTest::AnswerSaveAfterSweep({.folder = folder, .mode = 0});
    rig.page->SaveAfterSweepButtonClick();
    if (rig.page->HookCount() != 2) {
        std::fprintf(stderr, "the run did not start\n");
        return false;
    }
    // The writer's matrix: dB and angle, S12 and S22 as zero magnitudes.
    PLCore::CSimpleMatrix matrix;
    matrix.SetSize(9, points);
    for (unsigned i = 0; i < points; ++i) {
        matrix.SetValue(0, i, x[i]);
        for (std::uint32_t c = 1; c < 9; ++c)
            matrix.SetValue(c, i, c == 1 ? y[0][i] : c == 3 ? y[1][i]
                                  : c % 2 ? -std::numeric_limits<double>::infinity()
                                          : 0.0);
    }
    const char* names[] = {"run write (TracesToFile from the live traces)",
                           "single save (snapshot, TracesToFile)",
                           "SaveTouchstoneDb alone"};
    std::vector<double> ms[3];
    for (unsigned round = 0; round < rounds; ++round)
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned op = (k + round) % 3;
            const std::string file = folder + "/op" + std::to_string(op) + ".s2p";
            const auto t0 = Clock::now();
            int result = 0;
            if (op == 0) {
                result = rig.page->TracesToFile(file, "", false, true, false);
            } else if (op == 1) {
                rig.page->CreateTraceVectors();
                // The new shots mark S11 and S21 for this save and again for the run's.
                for (std::size_t s = 0; s < rig.page->Shots().size(); ++s) {
                    const bool use = rig.page->Shots()[s]->trace == rig.s11 ||
                                     rig.page->Shots()[s]->trace == rig.s21;
                    rig.page->SetTraceUsing(static_cast<int>(s), use, false);
                    rig.page->SetTraceUsing(static_cast<int>(s), use, true);
                }
                result = rig.page->TracesToFile(file, "", false, false, true);
            } else {
                result = PLCore::SaveTouchstoneDb(file.c_str(), &matrix, "", nullptr);
            }
            ms[op].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (result != 0) {
                std::fprintf(stderr, "%s failed: %d\n", names[op], result);
                return false;
            }
        }
    const SSpread alone = SpreadOf(ms[2]);
    std::printf("%u points, %u interleaved rounds; load average %s\n", points, rounds,
                LoadAverage().c_str());
    std::printf("%-48s %10s %10s %10s %8s\n", "", "median_ms", "min_ms", "max_ms", "ratio");
    for (unsigned op = 0; op < 3; ++op) {
        const SSpread s = SpreadOf(ms[op]);
        std::printf("%-48s %10.2f %10.2f %10.2f %8.3f\n", names[op], s.median, s.low, s.high,
                    s.median / alone.median);
    }
    *runWriteMs = SpreadOf(ms[0]).median;
    std::fflush(stdout);
    return true;
}

inline int Run(unsigned rounds)
{
    bool ok = MeasureDisplay(201, rounds, 60);
    ok = MeasureDisplay(5001, rounds, 8) && ok;
    double write10001 = 0, write100001 = 0;
    ok = MeasureSaves(10001, 3 * rounds, &write10001) && ok;
    ok = MeasureSaves(100001, rounds, &write100001) && ok;
    const double sweepMs = 250.0 * 10001 / 3000 - std::fmod(250.0 * 10001 / 3000, 1.0);
    std::printf("\nthe 10001-point run write: %.2f ms of the emulator's %.0f ms sweep (%.2f%%)\n",
                write10001, sweepMs, 100 * write10001 / sweepMs);
    return ok ? 0 : 1;
}

} // namespace bench::save
