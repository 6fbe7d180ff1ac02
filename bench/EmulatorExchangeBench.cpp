// RUN exchanges with the emulator over loopback TCP: a session manager in the process with the
// shipped models, one client connection, run mode 16 at 201 and 1601 points, averaging 1,
// added noise on. Beside each, the measure delay on its own (a sleep of MeasureTime), so the
// difference is what the emulator adds: generation, encoding and the socket round trip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "TestSupport/EmulatorClient.h"
#include "Emulator/SessionManager.h"
#include "Platform/Paths.h"

using namespace EmuTest;

namespace {

// The measure delay of a frequency sweep at averaging 1, as the emulator computes it.
int MeasureDelayMs(int points)
{
    return static_cast<int>((50 * 1 + 200) * points * 0.001 / 3.0);
}

Emulator::CEmulatorSessionManager& Manager()
{
    static auto* manager = [] {
        const std::string data = Platform::ProgramDir() + "/Data";
        auto* m = new Emulator::CEmulatorSessionManager(0, data);
        if (!m->Listening() || m->LoadModel(data + "/DUT.s2p", 0) != 0) {
            std::fprintf(stderr, "cannot start the emulator with the models of %s\n", data.c_str());
            std::exit(1);
        }
        m->ThreadStart();
        return m;
    }();
    return *manager;
}

void BM_RunExchange(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    Client c;
    if (!c.Connect(Manager().Port()) || !c.Exchange(ParameterFrame(3, 3, {16}, 2)) ||
        !c.Exchange(ParameterFrame(3, 0, {1000000000, points, 5000000}, 4))) {
        state.SkipWithError("no session");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto answer = c.Exchange(RunFrame());
        if (!answer || answer->status != 0) {
            state.SkipWithError("RUN failed");
            return;
        }
        bytes += 16 + answer->body.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["measure_delay_ms"] = MeasureDelayMs(points);
}

void BM_MeasureDelayAlone(benchmark::State& state)
{
    const auto delay = std::chrono::milliseconds(MeasureDelayMs(static_cast<int>(state.range(0))));
    for (auto _ : state)
        std::this_thread::sleep_for(delay);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_RunExchange)->Arg(201)->Arg(1601)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MeasureDelayAlone)->Arg(201)->Arg(1601)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

BENCHMARK_MAIN();
