// Load speed of a two-port Touchstone file of 100001 points and of a 100001 x 9 matrix text
// file, in MB of file per second. The files are made by the library's own writers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"

namespace {

constexpr std::uint32_t kPoints = 100001;

struct Files {
    std::filesystem::path dir;
    std::string touchstone, table, tableCrc;

    Files()
    {
        dir = std::filesystem::temp_directory_path() / ("plotara_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> value(-1, 1);
        PLCore::CSimpleMatrix m;
        m.SetSize(9, kPoints);
        for (std::uint32_t r = 0; r < kPoints; ++r) {
            m.SetValue(0, r, 1e6 + r * 1e5);
            for (std::uint32_t c = 1; c < 9; ++c)
                m.SetValue(c, r, value(rng));
        }
        touchstone = (dir / "bench.s2p").string();
        table = (dir / "bench.txt").string();
        tableCrc = (dir / "bench_crc.txt").string();
        PLCore::SaveTouchstone(touchstone.c_str(), &m, "benchmark", nullptr);
        PLCore::SaveCustomMatrixToFile(&m, table.c_str(), "! benchmark", 0);
        PLCore::SaveCustomMatrixToFile(&m, tableCrc.c_str(), "! benchmark", PLCore::mfCrc);
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void Report(benchmark::State& state, const std::string& file)
{
    const double bytes = double(std::filesystem::file_size(file));
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
    state.counters["MB/s"] =
        benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = bytes / 1e6;
}

void LoadTouchstoneTwoPort(benchmark::State& state)
{
    const std::string& file = TheFiles().touchstone;
    PLCore::CSimpleMatrix m;
    for (auto _ : state) {
        const int result = PLCore::LoadTouchstone(file.c_str(), &m, nullptr, nullptr, nullptr);
        if (result != 0 || m.Rows() != kPoints)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

void LoadMatrixText(benchmark::State& state)
{
    const std::string& file = TheFiles().table;
    PLCore::CSimpleMatrix m;
    for (auto _ : state) {
        const int result = PLCore::LoadCustomMatrixFromFile(&m, file.c_str(), nullptr, 0, false);
        if (result != 0 || m.Rows() != kPoints || m.Cols() != 9)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

void LoadMatrixTextWithDigest(benchmark::State& state)
{
    const std::string& file = TheFiles().tableCrc;
    PLCore::CSimpleMatrix m;
    for (auto _ : state) {
        const int result =
            PLCore::LoadCustomMatrixFromFile(&m, file.c_str(), nullptr, PLCore::mfCrc, false);
        if (result != 0 || m.Rows() != kPoints)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

} // namespace

BENCHMARK(LoadTouchstoneTwoPort)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadMatrixText)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadMatrixTextWithDigest)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
