// Throughput of the installation digest (GOST R 34.11-94 over every library of a generated
// 200 MB installation, 50 libraries of 4 MB) beside `rhash --gost94` over the same files.
//
//   build/release/bin/digest_bench

#include <benchmark/benchmark.h>

#include <random>

#include "Digest.h"
#include "TestSupport/TempHome.h"

namespace {

constexpr std::size_t kFiles = 50;
// 4u << 20 is 4,194,304 bytes, so the 50 files hold 209,715,200 bytes.
constexpr std::size_t kFileSize = 4u << 20;

struct Tree {
    Tree()
    {
        // The fixed seed makes the file contents the same from run to run.
        std::mt19937 rng(77);
        std::string bytes(kFileSize, '\0');
        WriteFile(folder.path() + "/install/Launcher", "program");
        for (std::size_t i = 0; i < kFiles; ++i) {
            // The buffer is refilled for each file, so the libraries differ; the cast keeps the
            // low 8 bits of each random number.
            for (char& c : bytes)
                c = static_cast<char>(rng());
            WriteFile(folder.path() + "/install/Plugins/libNode" + std::to_string(i) + ".so", bytes);
        }
    }
    TempFolder folder;
};

Tree& SharedTree()
{
    // Built on the first call and then shared; both benchmarks call this before their loops, so
    // writing the files is not timed.
    static Tree tree;
    return tree;
}

void BM_InstallationDigest(benchmark::State& state)
{
    const std::string program = SharedTree().folder.path() + "/install/Launcher";
    for (auto _ : state)
        benchmark::DoNotOptimize(Launcher::IdentificationDigest(program));
    // Three iterations count 629,145,600 bytes; the 7 bytes of Launcher are left out.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFiles * kFileSize));
}

void BM_RhashGost94(benchmark::State& state)
{
    const std::string folder = SharedTree().folder.path() + "/install/Plugins";
    for (auto _ : state) {
        // The time includes starting the rhash process.
        const RunResult r = RunProgram({"/usr/bin/rhash", "--gost94", "-r", folder});
        if (r.exitCode != 0)
            state.SkipWithError("rhash failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFiles * kFileSize));
}

BENCHMARK(BM_InstallationDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Wall time is needed here because rhash does its work in another process.
BENCHMARK(BM_RhashGost94)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
