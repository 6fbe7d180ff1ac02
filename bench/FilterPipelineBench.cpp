// A 10001-point complex sweep through the display with the quantity filter: CMeasurement::AddData
// hands it to a measuring trace whose filter (the FltQuantity library's class) converts it in
// one mode ("CMag(dB)", "exPhase", "ns", "Smith"), in one piece and in 1000-point pieces; beside
// each, a plain loop that copies the block into new arrays and applies the same arithmetic with
// the same calls; the "Off" pair shows what the trace itself adds (the filter off, the block
// only copied). Run interleaved:
//
//   build/release/bin/filter_pipeline_bench --benchmark_repetitions=15 \
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//
// bench/filters_numpy.py runs numpy's same work on the same data beside it.
//
// The time-domain filter (the FltTimeDomain library's class): low pass with a Hamming window on
// a harmonic 10001-point and 1601-point sweep, fed to a measuring trace in 1000-point pieces,
// beside a plain loop that copies the pieces, weights the same arrays and calls the common
// library's chirp-Z transform directly (TimeDomain_*). Goal: the trace at most 1.2 times the
// plain loop. bench/filters_numpy.py --time-domain times scipy's czt with the same window.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/TestFilters.h"
#include "FltQuantity.h"
#include "FltTimeDomain.h"
#include "OrbelanCommon/Fourier.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/WeightWindow.h"

namespace {

using namespace DiagramKit;

constexpr int kPoints = 10001;
constexpr double kDegrees = 180.0 / std::numbers::pi;

// The sweep: 10 MHz .. 10.01 GHz, a slowly turning phasor with a ripple in its magnitude.
struct Sweep {
    Sweep() : x(kPoints), y(kPoints), z(kPoints)
    {
        for (int k = 0; k < kPoints; ++k) {
            x[k] = 1e7 + 1e6 * k;
            const double magnitude = 0.5 + 0.25 * std::sin(k * 0.01);
            const double phase = -0.07 * k;
            y[k] = magnitude * std::cos(phase);
            z[k] = magnitude * std::sin(phase);
        }
    }
    std::vector<double> x, y, z;
};

const Sweep& TheSweep()
{
    static const Sweep sweep;
    return sweep;
}

class QuietDiagram : public DiagramKitTest::FakeDiagram {
public:
    void UpdateTrace(CTrace*) override {}
    void RepaintChart() override {}
    void UpdateAxes(CTrace*, EAxesUpdate) override {}
};

struct Display {
    explicit Display(const char* destination)
    {
        channel.SetName("S21");
        channel.SetStimulusQuantity("Hz");
        channel.SetResponseQuantity("Cmplx");
        channel.SetPointsCount(kPoints);
        channel.SetStimulusRange(TheSweep().x.front(), TheSweep().x.back(), true);
        diagram.filterFactory = &factory;
        diagram.includedFilters = "QUANTITY";
        trace = std::make_unique<CTraceData>(&diagram);
        trace->AssignMeasurement(&channel);
        static_cast<CFltQuantity*>(trace->GetFilter("QUANTITY"))
            ->SetMode(destination ? CFltQuantity::FindRow("Cmplx", destination) : 0);
    }
    ~Display() { trace.reset(); }
    void Feed(int piece)
    {
        const Sweep& s = TheSweep();
        for (int offset = 0; offset < kPoints; offset += piece) {
            const int count = std::min(piece, kPoints - offset);
            channel.AddData(offset, count, const_cast<double*>(s.x.data()) + offset,
                            const_cast<double*>(s.y.data()) + offset,
                            const_cast<double*>(s.z.data()) + offset, false);
        }
    }
    // The filter library's class, served in process as the display's factory serves it.
    DiagramKitTest::SingleFilterFactory<CFltQuantity> factory;
    CMeasurement channel;
    QuietDiagram diagram;
    std::unique_ptr<CTraceData> trace;
};

void ThroughTrace(benchmark::State& state, const char* destination, int piece)
{
    Display display(destination);
    for (auto _ : state) {
        display.Feed(piece);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// The block copied into new arrays, as the trace copies it.
struct Copy {
    Copy(const Sweep& s, int offset, int count)
        : x(new double[count]), y(new double[count]), z(new double[count]), n(count)
    {
        for (int i = 0; i < count; ++i) {
            x[i] = s.x[offset + i];
            y[i] = s.y[offset + i];
            z[i] = s.z[offset + i];
        }
    }
    ~Copy()
    {
        delete[] x;
        delete[] y;
        delete[] z;
    }
    double *x, *y, *z;
    int n;
};

// Unwrapped phase in degrees of the copy, turns carried in `turns` and `last`.
void Unwrap(Copy& c, bool first, int& turns, double& last)
{
    for (int i = 0; i < c.n; ++i) {
        const double p = std::atan2(c.z[i], c.y[i]) * kDegrees;
        if (!first || i > 0) {
            const double d = last - p;
            if (d > 180.0)
                ++turns;
            if (!(d >= -180.0))
                --turns;
        }
        last = p;
        benchmark::DoNotOptimize(std::hypot(c.y[i], c.z[i]));
        c.y[i] = turns * 360.0 + p;
    }
}

enum class EWork { Copy, Magnitude, Phase, Delay, Smith };

void PlainLoop(benchmark::State& state, EWork work, int piece)
{
    const Sweep& s = TheSweep();
    for (auto _ : state) {
        int turns = 0;
        double last = 0.0;
        double history[2][2] = {};
        for (int offset = 0; offset < kPoints; offset += piece) {
            Copy c(s, offset, std::min(piece, kPoints - offset));
            switch (work) {
            case EWork::Copy:
                break;
            case EWork::Magnitude:
                for (int i = 0; i < c.n; ++i)
                    c.y[i] = PLCore::PlainConvert(113, c.y[i], c.z[i]);
                break;
            case EWork::Phase:
                Unwrap(c, offset == 0, turns, last);
                break;
            case EWork::Delay: {
                Unwrap(c, offset == 0, turns, last);
                for (int i = 0; i < c.n; ++i) {
                    const int k = offset + i;
                    const double value = c.x[i] == history[0][0]
                                             ? 0.0
                                             : (c.y[i] - history[0][1]) /
                                                   (c.x[i] - history[0][0]) * (-1e9 / 360.0);
                    if (k == 0) {
                        history[0][0] = history[1][0] = c.x[i];
                        history[0][1] = history[1][1] = c.y[i];
                    } else {
                        history[0][0] = history[1][0];
                        history[0][1] = history[1][1];
                        history[1][0] = c.x[i];
                        history[1][1] = c.y[i];
                        c.y[i - (offset == 0 ? 1 : 0)] = value;
                    }
                }
                break;
            }
            case EWork::Smith:
                for (int i = 0; i < c.n; ++i) {
                    const double m = std::hypot(c.y[i], c.z[i]);
                    c.z[i] = PLCore::PlainConvert(101, c.y[i], c.z[i]);
                    c.y[i] = m;
                }
                break;
            }
            benchmark::DoNotOptimize(c.y);
            benchmark::DoNotOptimize(c.z);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

#define FILTER_CASE(name, destination, work)                                                     \
    void BM_Trace_##name##_Whole(benchmark::State& s) { ThroughTrace(s, destination, kPoints); }  \
    void BM_Plain_##name##_Whole(benchmark::State& s) { PlainLoop(s, work, kPoints); }          \
    void BM_Trace_##name##_Pieces1000(benchmark::State& s) { ThroughTrace(s, destination, 1000); } \
    void BM_Plain_##name##_Pieces1000(benchmark::State& s) { PlainLoop(s, work, 1000); }        \
    BENCHMARK(BM_Trace_##name##_Whole);                                                         \
    BENCHMARK(BM_Plain_##name##_Whole);                                                         \
    BENCHMARK(BM_Trace_##name##_Pieces1000);                                                    \
    BENCHMARK(BM_Plain_##name##_Pieces1000);

// The display's own share: the filter switched off, the block only copied.
FILTER_CASE(Off, nullptr, EWork::Copy)
FILTER_CASE(CMagDb, "CMag(dB)", EWork::Magnitude)
FILTER_CASE(ExPhase, "exPhase", EWork::Phase)
FILTER_CASE(Ns, "ns", EWork::Delay)
FILTER_CASE(Smith, "Smith", EWork::Smith)

// ---------------------------------------------------------------- time domain

// A harmonic sweep of n points: 1 MHz .. n MHz, the same phasor as above.
struct HarmonicSweep {
    explicit HarmonicSweep(int n) : x(n), y(n), z(n)
    {
        for (int k = 0; k < n; ++k) {
            x[k] = 1e6 * (k + 1);
            const double magnitude = 0.5 + 0.25 * std::sin(k * 0.01);
            const double phase = -0.07 * k;
            y[k] = magnitude * std::cos(phase);
            z[k] = magnitude * std::sin(phase);
        }
    }
    std::vector<double> x, y, z;
};

// The harmonic sweep as the Sweep the copies take.
const Sweep& TheSweepOf(const HarmonicSweep& h)
{
    static Sweep a, b;
    Sweep& s = h.x.size() == 10001 ? a : b;
    if (s.x.size() != h.x.size()) {
        s.x = h.x;
        s.y = h.y;
        s.z = h.z;
    }
    return s;
}

const HarmonicSweep& TheHarmonicSweep(int n)
{
    static const HarmonicSweep s10001(10001), s1601(1601);
    return n == 10001 ? s10001 : s1601;
}

// The trace's one filter, the time-domain filter (the factory names its library "QUANTITY").
struct TimeDomainDisplay {
    explicit TimeDomainDisplay(int n) : n(n)
    {
        const HarmonicSweep& s = TheHarmonicSweep(n);
        channel.SetName("S21");
        channel.SetStimulusQuantity("Hz");
        channel.SetResponseQuantity("Cmplx");
        channel.SetPointsCount(n);
        channel.SetStimulusRange(s.x.front(), s.x.back(), true);
        diagram.filterFactory = &factory;
        diagram.includedFilters = "QUANTITY";
        trace = std::make_unique<CTraceData>(&diagram);
        trace->AssignMeasurement(&channel);
        auto* filter = static_cast<CFltTimeDomain*>(trace->GetFilter(0u));
        filter->SetWindowType(PLCore::WeightWindow::twHamming);
        filter->SetEnabled(true, false);
        Feed(); // the first sweep sets the window
    }
    ~TimeDomainDisplay() { trace.reset(); }
    void Feed()
    {
        const HarmonicSweep& s = TheHarmonicSweep(n);
        for (int offset = 0; offset < n; offset += 1000) {
            const int count = std::min(1000, n - offset);
            channel.AddData(offset, count, const_cast<double*>(s.x.data()) + offset,
                            const_cast<double*>(s.y.data()) + offset,
                            const_cast<double*>(s.z.data()) + offset, false);
        }
    }
    int n;
    DiagramKitTest::SingleFilterFactory<CFltTimeDomain> factory;
    CMeasurement channel;
    QuietDiagram diagram;
    std::unique_ptr<CTraceData> trace;
};

void TimeDomainThroughTrace(benchmark::State& state, int n)
{
    TimeDomainDisplay display(n);
    for (auto _ : state) {
        display.Feed();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same work by hand: the pieces copied into new arrays and gathered, the 0 Hz value and the
// right half of a 2N + 1 Hamming window, the inverse chirp-Z transform over -L .. L, the times.
void TimeDomainPlainLoop(benchmark::State& state, int n)
{
    const HarmonicSweep& s = TheHarmonicSweep(n);
    PLCore::WeightWindow::CWeightWindow window;
    PLCore::Fourier::CChirpZTransform czt;
    PLCore::Fourier::complex_vector input(static_cast<std::size_t>(n + 1));
    const double df = (s.x.back() - s.x.front()) / (n - 1);
    const double limit = 0.5 / df;
    for (auto _ : state) {
        std::vector<double> x(n), y(n), z(n);
        for (int offset = 0; offset < n; offset += 1000) {
            Copy c(TheSweepOf(s), offset, std::min(1000, n - offset));
            std::copy(c.x, c.x + c.n, x.begin() + offset);
            std::copy(c.y, c.y + c.n, y.begin() + offset);
            std::copy(c.z, c.z + c.n, z.begin() + offset);
        }
        window.Prepare(PLCore::WeightWindow::twHamming, 2 * n + 1, 6, 6, 6, true);
        input[0] = std::round(100 * (2 * y[0] - y[1])) / 100;
        for (int i = 1; i <= n; ++i)
            input[static_cast<std::size_t>(i)] =
                std::complex<double>(y[i - 1], z[i - 1]) * window.Window(n + i);
        czt.Transform(-limit * df, 2 * limit * df / (n - 1), input, static_cast<unsigned>(n),
                      y.data(), z.data(), true);
        for (int k = 0; k < n; ++k)
            x[k] = -limit + k * (2 * limit / (n - 1));
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Trace_TimeDomain_10001(benchmark::State& s) { TimeDomainThroughTrace(s, 10001); }
void BM_Plain_TimeDomain_10001(benchmark::State& s) { TimeDomainPlainLoop(s, 10001); }
void BM_Trace_TimeDomain_1601(benchmark::State& s) { TimeDomainThroughTrace(s, 1601); }
void BM_Plain_TimeDomain_1601(benchmark::State& s) { TimeDomainPlainLoop(s, 1601); }
BENCHMARK(BM_Trace_TimeDomain_10001);
BENCHMARK(BM_Plain_TimeDomain_10001);
BENCHMARK(BM_Trace_TimeDomain_1601);
BENCHMARK(BM_Plain_TimeDomain_1601);

} // namespace

BENCHMARK_MAIN();
