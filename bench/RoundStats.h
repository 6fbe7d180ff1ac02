#pragma once
// Interleaved rounds of Google Benchmark programs: every benchmark repeated in random order so
// that they take turns, each repetition's time kept by benchmark name, medians with quartiles,
// and the machine's load average to print beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

// Keeps every repetition's time per iteration (the benchmark's unit) by benchmark name.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.run_name.str()].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Quartiles {
    double low = 0, median = 0, high = 0;
};

inline Quartiles Stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        const double position = q * double(v.size() - 1);
        const auto below = static_cast<std::size_t>(position);
        const std::size_t above = std::min(below + 1, v.size() - 1);
        return v[below] + (v[above] - v[below]) * (position - double(below));
    };
    return v.empty() ? Quartiles{} : Quartiles{at(0.25), at(0.5), at(0.75)};
}

// Initializes the library with `--rounds N` (default `rounds`, at least 3) taken from the
// arguments as repetitions in random interleaving of at least `minTime` seconds each; the other
// arguments go to the library. The rounds, or -1 on an unrecognised argument.
inline int InitializeRounds(int argc, char** argv, int rounds, const char* minTime)
{
    static std::vector<std::string> owned;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(3, std::atoi(argv[++i]));
        else
            rest.emplace_back(argv[i]);
    }
    owned = {argv[0], "--benchmark_repetitions=" + std::to_string(rounds),
             "--benchmark_enable_random_interleaving=true",
             std::string("--benchmark_min_time=") + minTime};
    owned.insert(owned.end(), rest.begin(), rest.end());
    static std::vector<char*> args;
    args.clear();
    for (std::string& a : owned)
        args.push_back(a.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr); // argv[argc], as the library may expect
    benchmark::Initialize(&count, args.data());
    return benchmark::ReportUnrecognizedArguments(count, args.data()) ? -1 : rounds;
}

} // namespace bench
