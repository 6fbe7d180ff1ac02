// One block of a sweep through the display: CMeasurement::AddData hands it to the measuring
// traces that follow the channel (x times the channel's multiplier, the source ring, the
// series), beside a plain loop that copies the same block into two new vectors converting x.
// Also the replay of a whole sweep through a filter that doubles y.
//
//   build/release/bin/trace_pipeline_bench --benchmark_repetitions=15 \
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/TestFilters.h"

namespace {

using namespace DiagramKit;

struct Block {
    explicit Block(int points) : x(points), y(points)
    {
        for (int k = 0; k < points; ++k) {
            x[k] = 1.0 + k * 0.001;
            y[k] = -20.0 + (k % 37) * 0.5;
        }
    }
    std::vector<double> x, y;
};

// The test diagram without its journal of calls.
class QuietDiagram : public DiagramKitTest::FakeDiagram {
public:
    void UpdateTrace(CTrace*) override {}
    void RepaintChart() override {}
    void UpdateAxes(CTrace*, EAxesUpdate) override {}
};

// A diagram following a "GHz" channel with `traces` measuring traces.
struct Display {
    Display(int points, int traces, IModulesFactory* filters = nullptr)
    {
        channel.SetStimulusQuantity("GHz");
        channel.SetResponseQuantity("dB");
        channel.SetPointsCount(points);
        channel.SetStimulusRange(1.0, 1.0 + (points - 1) * 0.001, true);
        diagram.firstMeasurement = &channel;
        diagram.filterFactory = filters;
        diagram.includedFilters = "QUANTITY";
        for (int i = 0; i < traces; ++i)
            this->traces.push_back(std::make_unique<CTraceData>(&diagram));
    }
    ~Display()
    {
        traces.clear();
    }
    CMeasurement channel;
    QuietDiagram diagram;
    std::vector<std::unique_ptr<CTraceData>> traces;
};

void AddData(benchmark::State& state, int points, int traces)
{
    Block block(points);
    Display display(points, traces);
    for (auto _ : state) {
        display.channel.AddData(0, points, block.x.data(), block.y.data(), nullptr, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void PlainLoop(benchmark::State& state, int points)
{
    Block block(points);
    const double multiplier = 1e9;
    for (auto _ : state) {
        std::vector<double> x(static_cast<std::size_t>(points));
        std::vector<double> y(static_cast<std::size_t>(points));
        for (int k = 0; k < points; ++k) {
            x[k] = block.x[k] * multiplier;
            y[k] = block.y[k];
        }
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}


void Replay(benchmark::State& state, int points)
{
    Block block(points);
    DiagramKitTest::DoublingFilterFactory filters;
    Display display(points, 1, &filters);
    display.channel.AddData(0, points, block.x.data(), block.y.data(), nullptr, false);
    for (auto _ : state) {
        display.traces[0]->FilterParametersUpdated(true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void BM_AddData_1601_OneTrace(benchmark::State& s) { AddData(s, 1601, 1); }
void BM_AddData_1601_FourTraces(benchmark::State& s) { AddData(s, 1601, 4); }
void BM_PlainLoop_1601(benchmark::State& s) { PlainLoop(s, 1601); }
void BM_AddData_10001_OneTrace(benchmark::State& s) { AddData(s, 10001, 1); }
void BM_PlainLoop_10001(benchmark::State& s) { PlainLoop(s, 10001); }
void BM_Replay_10001_Doubling(benchmark::State& s) { Replay(s, 10001); }

BENCHMARK(BM_AddData_1601_OneTrace);
BENCHMARK(BM_AddData_1601_FourTraces);
BENCHMARK(BM_PlainLoop_1601);
BENCHMARK(BM_AddData_10001_OneTrace);
BENCHMARK(BM_PlainLoop_10001);
BENCHMARK(BM_Replay_10001_Doubling);

} // namespace

BENCHMARK_MAIN();
