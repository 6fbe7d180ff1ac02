// One RUN of the emulator's generator: 5001 points in each mode, without added noise and with
// it at the mode's largest averaging (2^12 in modes 0 and 1, 2^24 in mode 2, 2^20 in mode 3).
// Models: the shipped ones in bin/Data (DUT.s2p, hot.trc, cold.trc); mode 1 also with a
// 17-column receiver table, which reads eight model columns per point.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Emulator/EmulatedDevice.h"
#include "Platform/Paths.h"

using namespace Emulator;

namespace {

constexpr int kPoints = 5001;
constexpr int kLargestExponent[4] = {12, 12, 24, 20};

// The instrument with the shipped models, loaded once.
CEmulatedDevice& Device()
{
    static CEmulatedDevice* device = [] {
        auto* d = new CEmulatedDevice;
        const std::string data = Platform::ProgramDir() + "/Data/";
        if (d->LoadModel(data + "DUT.s2p", mkSParameters) != 0 ||
            d->LoadModel(data + "hot.trc", mkHotTrace) != 0 ||
            d->LoadModel(data + "cold.trc", mkColdTrace) != 0) {
            std::fprintf(stderr, "cannot load the models from %s\n", data.c_str());
            std::exit(1);
        }
        return d;
    }();
    return *device;
}

// A receiver table over the same band: 17 columns, frequency in MHz.
PLCore::CSimpleMatrix ReceiverTable()
{
    PLCore::CSimpleMatrix m;
    m.SetSize(17, 2000);
    for (std::uint32_t r = 0; r < 2000; ++r) {
        m.SetValue(0, r, 10.0 + 10.0 * r);
        for (std::uint32_t c = 1; c < 17; ++c)
            m.SetValue(c, r, std::sin(0.001 * r * c));
    }
    return m;
}

void Configure(CEmulator& gen, int mode, bool noise)
{
    gen.SetMode(static_cast<std::uint8_t>(mode), 2e10);
    double start = 1e7, stop = 2e10, f3 = start, f4 = stop;
    int points = kPoints, count2 = kPoints;
    gen.SetFrequencySweep(start, stop, points);
    start = 1e7, stop = 2e10, points = kPoints;
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    int exponent = noise ? kLargestExponent[mode] : (mode == 2 ? 0 : 1);
    gen.SetAveraging(exponent);
    gen.SetNoiseGen(1);
}

// Arguments: mode, added noise (0 or 1).
void BM_Generate(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const bool noise = state.range(1) != 0;
    CEmulatedDevice& device = Device();
    CEmulator gen;
    gen.Seed(1);
    Configure(gen, mode, noise);
    GeneratedData out;
    for (auto _ : state) {
        gen.Generate(out, device.SParameterModel(), device.HotTrace(), device.ColdTrace(), 1,
                     noise);
        benchmark::DoNotOptimize(out.data());
    }
    std::size_t values = 0;
    for (const auto& column : out)
        values += column.size();
    state.counters["averaging"] = gen.Averaging();
    state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_Generate)
    ->ArgNames({"mode", "noise"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_GenerateReceiverTable(benchmark::State& state)
{
    const bool noise = state.range(0) != 0;
    CEmulatedDevice& device = Device();
    const PLCore::CSimpleMatrix table = ReceiverTable();
    CEmulator gen;
    gen.Seed(1);
    Configure(gen, 1, noise);
    GeneratedData out;
    for (auto _ : state) {
        gen.Generate(out, table, device.HotTrace(), device.ColdTrace(), 1, noise);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["averaging"] = gen.Averaging();
}
BENCHMARK(BM_GenerateReceiverTable)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Added noise alone at the exact-draw limit and just above it.
void BM_AddNoise(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CEmulator gen;
    gen.Seed(1);
    double v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(v = gen.AddNoise(v, -50, n));
}
BENCHMARK(BM_AddNoise)->Arg(64)->Arg(65)->Arg(1 << 24);

} // namespace

BENCHMARK_MAIN();
