// Load speed of two-port Touchstone files and of 9-column matrix text files of 1601 and 100001
// points, in MB of file per second. The files are made by the library's own writers. Compare
// with bench/file_loading_numpy.py (numpy.loadtxt on the same files).
//
// With the environment variable PLOTARA_BENCH_FILES set to a folder the files are written there
// and kept, so that another program can read the very same files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"

namespace {

// Paths of the three files written from one matrix for a given point count. The load benchmarks
// keep references to these strings while they run, so an entry must stay in place once it is made.
struct FileSet {
    std::string touchstone, table, tableCrc;
};

// Makes the input files on first request and owns their folder. Files of a point count are written
// once per process and then shared by the benchmarks that ask for that count.
class Files {
public:
    Files()
    {
        // An empty variable counts as unset, so the program then falls back to the temporary
        // folder.
        if (const char* kept = std::getenv("PLOTARA_BENCH_FILES"); kept && *kept) {
            m_dir = kept;
            m_keep = true;
        } else {
            // The process id keeps two runs at the same time from sharing, and at exit deleting,
            // one folder.
            m_dir = std::filesystem::temp_directory_path() /
                    ("plotara_bench_" + std::to_string(::getpid()));
        }
        std::filesystem::create_directories(m_dir);
    }
    ~Files()
    {
        // A folder named by the user is left alone, as it may hold other files; only the
        // per-process folder is removed.
        if (!m_keep)
            std::filesystem::remove_all(m_dir);
    }

    const FileSet& Get(std::uint32_t points)
    {
        auto it = m_sets.find(points);
        // Inserting into a std::map doesn't move its other elements, so references returned
        // earlier stay valid when another point count is added.
        if (it == m_sets.end())
            it = m_sets.emplace(points, Make(points)).first;
        return it->second;
    }

private:
    FileSet Make(std::uint32_t points) const
    {
        // The fixed seed makes repeated runs with the same standard library load the same numbers.
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> value(-1, 1);
        PLCore::CSimpleMatrix m;
        // Columns come first, then rows: one frequency column plus 8 value columns, two for each
        // of the four parameters of a two-port.
        m.SetSize(9, points);
        for (std::uint32_t r = 0; r < points; ++r) {
            // Frequencies rise by 1e5 per row from 1e6, so 1601 points end at 1e6 + 1600 * 1e5 =
            // 1.61e8.
            m.SetValue(0, r, 1e6 + r * 1e5);
            for (std::uint32_t c = 1; c < 9; ++c)
                m.SetValue(c, r, value(rng));
        }
        const std::string n = std::to_string(points);
        FileSet set;
        set.touchstone = (m_dir / ("bench_" + n + ".s2p")).string();
        set.table = (m_dir / ("bench_" + n + ".txt")).string();
        set.tableCrc = (m_dir / ("bench_crc_" + n + ".txt")).string();
        PLCore::SaveTouchstone(set.touchstone.c_str(), &m, "benchmark", nullptr);
        PLCore::SaveCustomMatrixToFile(&m, set.table.c_str(), "! benchmark", 0);
        PLCore::SaveCustomMatrixToFile(&m, set.tableCrc.c_str(), "! benchmark", PLCore::mfCrc);
        return set;
    }

    std::filesystem::path m_dir;
    bool m_keep = false;
    std::map<std::uint32_t, FileSet> m_sets;
};

Files& TheFiles()
{
    // Built on first use and destroyed at normal program exit, which is when the temporary folder
    // is removed.
    static Files files;
    return files;
}

// Call it after the timing loop, when state.iterations() holds the number of loads done.
void Report(benchmark::State& state, const std::string& file)
{
    const double bytes = double(std::filesystem::file_size(file));
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
    // The library multiplies this value by the iterations and divides by the elapsed time, CPU
    // time here. A file of 2e6 bytes loaded 100 times in one second gives 2 * 100 / 1 = 200.
    state.counters["MB/s"] =
        benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = bytes / 1e6;
}

// One matrix kept across the loads, as a caller that reloads a trace keeps its matrix.
void LoadTouchstoneTwoPort(benchmark::State& state)
{
    const auto points = std::uint32_t(state.range(0));
    // Fetched before the loop, so writing the files isn't timed.
    const std::string& file = TheFiles().Get(points).touchstone;
    PLCore::CSimpleMatrix m;
    for (auto _ : state) {
        const int result = PLCore::LoadTouchstone(file.c_str(), &m, nullptr, nullptr, nullptr);
        if (result != 0 || m.Rows() != points)
            state.SkipWithError("load failed");
        // Reading a loaded value and passing it on keeps the compiler from dropping the work as
        // unused.
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

void LoadMatrixText(benchmark::State& state)
{
    const auto points = std::uint32_t(state.range(0));
    const std::string& file = TheFiles().Get(points).table;
    PLCore::CSimpleMatrix m;
    for (auto _ : state) {
        const int result = PLCore::LoadCustomMatrixFromFile(&m, file.c_str(), nullptr, 0, false);
        if (result != 0 || m.Rows() != points || m.Cols() != 9)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

// Loads the same numbers as LoadMatrixText, but from the file written with mfCrc and with that
// flag passed to the loader, so comparing the two shows what the flag costs.
void LoadMatrixTextWithDigest(benchmark::State& state)
{
    const auto points = std::uint32_t(state.range(0));
    const std::string& file = TheFiles().Get(points).tableCrc;
    PLCore::CSimpleMatrix m;
    for (auto _ : state) {
        const int result =
            PLCore::LoadCustomMatrixFromFile(&m, file.c_str(), nullptr, PLCore::mfCrc, false);
        if (result != 0 || m.Rows() != points)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

// A fresh matrix for every load, as a caller that opens a new trace each time.
void LoadTouchstoneIntoNewMatrix(benchmark::State& state)
{
    const auto points = std::uint32_t(state.range(0));
    const std::string& file = TheFiles().Get(points).touchstone;
    for (auto _ : state) {
        // Declared inside the loop, so its construction and destruction are part of the measured
        // time.
        PLCore::CSimpleMatrix m;
        const int result = PLCore::LoadTouchstone(file.c_str(), &m, nullptr, nullptr, nullptr);
        if (result != 0 || m.Rows() != points)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

// Reads the same file as LoadMatrixText; only the lifetime of the matrix differs.
void LoadMatrixTextIntoNewMatrix(benchmark::State& state)
{
    const auto points = std::uint32_t(state.range(0));
    const std::string& file = TheFiles().Get(points).table;
    for (auto _ : state) {
        PLCore::CSimpleMatrix m;
        const int result = PLCore::LoadCustomMatrixFromFile(&m, file.c_str(), nullptr, 0, false);
        if (result != 0 || m.Rows() != points || m.Cols() != 9)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.GetValue(1, 0));
    }
    Report(state, file);
}

} // namespace

BENCHMARK(LoadTouchstoneTwoPort)->Arg(1601)->Arg(100001)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadMatrixText)->Arg(1601)->Arg(100001)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadMatrixTextWithDigest)->Arg(1601)->Arg(100001)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadTouchstoneIntoNewMatrix)->Arg(1601)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadMatrixTextIntoNewMatrix)->Arg(1601)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
