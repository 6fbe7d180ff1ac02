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
// bench/filters_numpy.py runs numpy's same work on the same data beside it. Instructions per
// sweep: callgrind with --toggle-collect='*Display::Feed*' (the trace) or '*PlainSweep*' (the
// plain loop), one call a sweep; two runs of different lengths cancel the setup.
//
// The time-domain filter (the FltTimeDomain library's class): low pass with a Hamming window on
// a harmonic 10001-point and 1601-point sweep, fed to a measuring trace in 1000-point pieces,
// beside a plain loop that copies the pieces, weights the same arrays and calls the common
// library's chirp-Z transform directly (TimeDomain_*). Goal: the trace at most 1.2 times the
// plain loop. bench/filters_numpy.py --time-domain times scipy's czt with the same window.
//
// The smoothing, limit-line and statistics filters (their libraries' classes) on a real
// 10001-point sweep in dB, in one block and in 1000-point pieces, each beside a plain loop of
// the same work on copied pieces: smoothing at 5 % (W 501) summing each window afresh newest
// to oldest; limit lines of 10 segments per line, every step judged by the filter's own
// relation test; statistics by the common library's CStatStorage over the stored sweep.
// Goal: the trace at most 1.2 times the plain loop. Smoothing at 30 % of 100001 points is
// recorded beside its plain loop. bench/filters_numpy.py --static times numpy's np.convolve,
// vector comparisons and nanvar beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/TestFilters.h"
#include "FltLimitLines.h"
#include "FltQuantity.h"
#include "FltSmoothing.h"
#include "FltStat.h"
#include "FltTimeDomain.h"
#include "OrbelanCommon/Fourier.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Statistics.h"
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

// A measuring trace of the channel "S21" (n points from start to stop in Hz, the response
// quantity given) whose one filter is `Filter` (the factory names its library "QUANTITY").
template <class Filter>
struct OneFilterTrace {
    OneFilterTrace(const char* response, int n, double start, double stop)
    {
        channel.SetName("S21");
        channel.SetStimulusQuantity("Hz");
        channel.SetResponseQuantity(response);
        channel.SetPointsCount(n);
        channel.SetStimulusRange(start, stop, true);
        diagram.filterFactory = &factory;
        diagram.includedFilters = "QUANTITY";
        trace = std::make_unique<CTraceData>(&diagram);
        trace->AssignMeasurement(&channel);
    }
    ~OneFilterTrace() { trace.reset(); }
    Filter& F() { return *static_cast<Filter*>(trace->GetFilter(0u)); }

    DiagramKitTest::SingleFilterFactory<Filter> factory;
    CMeasurement channel;
    QuietDiagram diagram;
    std::unique_ptr<CTraceData> trace;
};

struct Display : OneFilterTrace<CFltQuantity> {
    explicit Display(const char* destination)
        : OneFilterTrace("Cmplx", kPoints, TheSweep().x.front(), TheSweep().x.back())
    {
        F().SetMode(destination ? CFltQuantity::FindRow("Cmplx", destination) : 0);
    }
    // Not inlined: callgrind counts instructions per call, one call a sweep.
    [[gnu::noinline]] void Feed(int piece)
    {
        const Sweep& s = TheSweep();
        for (int offset = 0; offset < kPoints; offset += piece) {
            const int count = std::min(piece, kPoints - offset);
            channel.AddData(offset, count, const_cast<double*>(s.x.data()) + offset,
                            const_cast<double*>(s.y.data()) + offset,
                            const_cast<double*>(s.z.data()) + offset, false);
        }
    }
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

// One sweep of the plain loop; not inlined, so that callgrind counts instructions per sweep.
[[gnu::noinline]] void PlainSweep(EWork work, int piece)
{
    const Sweep& s = TheSweep();
    {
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
}

void PlainLoop(benchmark::State& state, EWork work, int piece)
{
    for (auto _ : state)
        PlainSweep(work, piece);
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

// The trace's one filter, the time-domain filter.
struct TimeDomainDisplay : OneFilterTrace<CFltTimeDomain> {
    explicit TimeDomainDisplay(int n)
        : OneFilterTrace("Cmplx", n, TheHarmonicSweep(n).x.front(), TheHarmonicSweep(n).x.back()),
          n(n)
    {
        CFltTimeDomain* filter = &F();
        filter->SetWindowType(PLCore::WeightWindow::twHamming);
        filter->SetEnabled(true, false);
        Feed(); // the first sweep sets the window
    }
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

// ---------------------------------------------------------------- smoothing, limit lines, statistics

// A real sweep of n points in dB: 10 MHz .. in 1 MHz steps (0.1 MHz from 100001 points), a slow
// swing with a ripple on it.
struct RealSweep {
    explicit RealSweep(int n) : x(n), y(n)
    {
        const double step = n > 20000 ? 1e5 : 1e6;
        for (int k = 0; k < n; ++k) {
            x[k] = 1e7 + step * k;
            y[k] = -20.0 + 8.0 * std::sin(k * 6.0 / n) + 0.5 * std::sin(k * 0.7);
        }
    }
    std::vector<double> x, y;
};

const RealSweep& TheRealSweep(int n)
{
    static const RealSweep s10001(10001), s100001(100001);
    return n == 10001 ? s10001 : s100001;
}

// A trace of the channel "S21" in dB whose one filter is `Filter`, fed in pieces.
template <class Filter>
struct RealDisplay : OneFilterTrace<Filter> {
    explicit RealDisplay(int n)
        : OneFilterTrace<Filter>("dB", n, TheRealSweep(n).x.front(), TheRealSweep(n).x.back()),
          n(n)
    {
    }
    void Feed(int piece)
    {
        const RealSweep& s = TheRealSweep(n);
        for (int offset = 0; offset < n; offset += piece) {
            const int count = std::min(piece, n - offset);
            this->channel.AddData(offset, count, const_cast<double*>(s.x.data()) + offset,
                                  const_cast<double*>(s.y.data()) + offset, nullptr, false);
        }
    }
    int n;
};

template <class Filter, class SetUp>
void RealThroughTrace(benchmark::State& state, int n, int piece, SetUp setUp)
{
    RealDisplay<Filter> display(n);
    setUp(display.F());
    display.Feed(piece); // the first sweep sizes what the filter keeps
    for (auto _ : state) {
        display.Feed(piece);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The sweep's pieces copied into new arrays as the trace copies them, gathered in x and y;
// `work`(received) runs after each piece.
template <class Work>
void CopiedPieces(int n, int piece, std::vector<double>& x, std::vector<double>& y, Work work)
{
    const RealSweep& s = TheRealSweep(n);
    for (int offset = 0; offset < n; offset += piece) {
        const int count = std::min(piece, n - offset);
        std::unique_ptr<double[]> cx(new double[count]), cy(new double[count]);
        std::copy(s.x.begin() + offset, s.x.begin() + offset + count, cx.get());
        std::copy(s.y.begin() + offset, s.y.begin() + offset + count, cy.get());
        std::copy(cx.get(), cx.get() + count, x.begin() + offset);
        std::copy(cy.get(), cy.get() + count, y.begin() + offset);
        work(offset + count);
    }
}

// Smoothing: the aperture in per cent of the sweep gives an odd window of W points; each mean
// is summed afresh over the window, newest to oldest, truncated at the sweep's ends.
void SmoothingPlainLoop(benchmark::State& state, int n, int band, int piece)
{
    const int w = CFltSmoothing::WindowWidth(n, band);
    const int h = (w - 1) / 2;
    std::vector<double> x(n), y(n), out(n);
    for (auto _ : state) {
        int next = 0; // the next mean to give
        CopiedPieces(n, piece, x, y, [&](int received) {
            const int last = received == n ? n : received - h;
            for (; next < last; ++next) {
                const int newest = std::min(n - 1, next + h);
                const int oldest = std::max(0, next - h);
                double sum = 0.0;
                for (int i = newest; i >= oldest; --i)
                    sum += y[i];
                out[next] = sum / (newest - oldest + 1);
            }
        });
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void SmoothingThroughTrace(benchmark::State& state, int n, int band, int piece)
{
    RealThroughTrace<CFltSmoothing>(state, n, piece, [&](CFltSmoothing& f) {
        f.SetBandWidth(band);
        f.SetEnabled(true, false);
    });
}

// Limit lines of 10 segments each over the whole sweep, 10 dB above and below it, so every
// step is judged against all twenty segments and passes.
constexpr int kSegments = 10;

PLCore::CSimpleMatrix LimitLine(int n, double level)
{
    const RealSweep& s = TheRealSweep(n);
    PLCore::CSimpleMatrix table;
    table.SetSize(4, kSegments);
    const double span = (s.x.back() - s.x.front()) / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        table.SetValue(0, row, s.x.front() + span * i);
        table.SetValue(1, row, s.x.front() + span * (i + 1));
        table.SetValue(2, row, level + (i % 2 ? 1.0 : -1.0));
        table.SetValue(3, row, level + (i % 2 ? -1.0 : 1.0));
    }
    return table;
}

void LimitLinesThroughTrace(benchmark::State& state, int n, int piece)
{
    PLCore::CSimpleMatrix up = LimitLine(n, -2), down = LimitLine(n, -38);
    RealThroughTrace<CFltLimitLines>(state, n, piece, [&](CFltLimitLines& f) {
        f.SetUpLine(kSegments, &up);
        f.SetDownLine(kSegments, &down);
        f.SetSwitch(true);
    });
}

void LimitLinesPlainLoop(benchmark::State& state, int n, int piece)
{
    const PLCore::CSimpleMatrix lines[2] = {LimitLine(n, -2), LimitLine(n, -38)};
    std::vector<double> x(n), y(n);
    std::vector<bool> pass(n, true);
    for (auto _ : state) {
        int next = 0;
        CopiedPieces(n, piece, x, y, [&](int received) {
            for (; next < received; ++next) {
                const int a = next > 0 ? next - 1 : 0;
                bool passes = true;
                for (int l = 0; l < 2; ++l) {
                    const int failing = l == 0 ? 3 : 2;
                    for (std::uint32_t i = 0; i < kSegments; ++i) {
                        const int r = CFltLimitLines::GetSegmentRelation(
                            lines[l].GetValue(0, i), lines[l].GetValue(1, i),
                            lines[l].GetValue(2, i), lines[l].GetValue(3, i), x[a], y[a],
                            x[next], y[next]);
                        if (r == 1 || r == failing) {
                            passes = false;
                            break;
                        }
                    }
                }
                pass[next] = passes;
            }
            benchmark::DoNotOptimize(std::all_of(pass.begin(), pass.end(), [](bool b) { return b; }));
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Statistics: the common library's storage over the whole stored sweep (the points of this
// sweep received so far, the rest of the last one) after each piece, as the filter runs.
void StatisticsThroughTrace(benchmark::State& state, int n, int piece)
{
    RealThroughTrace<CFltStat>(state, n, piece, [](CFltStat& f) { f.SetEnabled(true, false); });
}

void StatisticsPlainLoop(benchmark::State& state, int n, int piece)
{
    std::vector<double> x(n), y(n);
    PLCore::CStatStorage storage;
    for (auto _ : state) {
        CopiedPieces(n, piece, x, y, [&](int received) {
            storage.Reset();
            (void)received;
            for (int i = 0; i < n; ++i)
                storage.AddValue(y[i]);
            benchmark::DoNotOptimize(storage.GetStatInfo());
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

#define STATIC_CASE(name, through, plain)                                                        \
    void BM_Trace_##name##_Whole(benchmark::State& s) { through(s, 10001, 10001); }              \
    void BM_Plain_##name##_Whole(benchmark::State& s) { plain(s, 10001, 10001); }                \
    void BM_Trace_##name##_Pieces1000(benchmark::State& s) { through(s, 10001, 1000); }          \
    void BM_Plain_##name##_Pieces1000(benchmark::State& s) { plain(s, 10001, 1000); }            \
    BENCHMARK(BM_Trace_##name##_Whole);                                                         \
    BENCHMARK(BM_Plain_##name##_Whole);                                                         \
    BENCHMARK(BM_Trace_##name##_Pieces1000);                                                    \
    BENCHMARK(BM_Plain_##name##_Pieces1000);

void Smoothing5Through(benchmark::State& s, int n, int piece) { SmoothingThroughTrace(s, n, 5, piece); }
void Smoothing5Plain(benchmark::State& s, int n, int piece) { SmoothingPlainLoop(s, n, 5, piece); }
STATIC_CASE(Smoothing5, Smoothing5Through, Smoothing5Plain)
STATIC_CASE(LimitLines10, LimitLinesThroughTrace, LimitLinesPlainLoop)
STATIC_CASE(Statistics, StatisticsThroughTrace, StatisticsPlainLoop)

// Smoothing at 30 % of 100001 points (W 30001), one block: recorded, no goal.
void BM_Trace_Smoothing30_100001(benchmark::State& s) { SmoothingThroughTrace(s, 100001, 30, 100001); }
void BM_Plain_Smoothing30_100001(benchmark::State& s) { SmoothingPlainLoop(s, 100001, 30, 100001); }
BENCHMARK(BM_Trace_Smoothing30_100001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_Smoothing30_100001)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
