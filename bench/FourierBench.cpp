// Timing of the FFT and chirp-Z transforms, 1024 to 262144 points. Compare with
// bench/fourier_numpy.py (numpy.fft / scipy.signal.czt on the same sizes).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "OrbelanCommon/Fourier.h"

using namespace PLCore::Fourier;

namespace {

std::vector<double> Uniform(std::size_t n, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (auto& x : v)
        x = u(gen);
    return v;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (long n = 1024; n <= 262144; n *= 2)
        b->Arg(n);
}

// Complex samples in two arrays, spectrum in two arrays.
void BM_FftComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto re = Uniform(n, 1), im = Uniform(n, 2);
    std::vector<double> xr(n), xi(n);
    CFourierTransform fft;
    fft.Transform(n, re.data(), im.data(), xr.data(), xi.data(), false);   // builds the tables
    for (auto _ : state) {
        fft.Transform(n, re.data(), im.data(), xr.data(), xi.data(), false);
        benchmark::DoNotOptimize(xr.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FftComplex)->Apply(Sizes);

// Real samples, magnitudes in place. The unitary transform keeps the energy, so the block can
// be transformed again and again.
void BM_FftRealInPlace(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> buf = Uniform(n, 3);
    CFourierTransform fft;
    fft.Transform(n, buf.data(), buf.data(), false);   // builds the tables
    for (auto _ : state) {
        fft.Transform(n, buf.data(), buf.data(), false);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FftRealInPlace)->Apply(Sizes);

// n complex samples to m = n points of a line, tables kept between calls.
void BM_ChirpZ(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto re = Uniform(n, 4), im = Uniform(n, 5);
    complex_vector x(n);
    for (int j = 0; j < n; ++j)
        x[j] = {re[j], im[j]};
    std::vector<double> yr(n), yi(n);
    CChirpZTransform czt;
    const double f0 = 0.1, df = 0.3 / n;
    czt.Transform(f0, df, x, n, yr.data(), yi.data(), false);   // builds the tables
    for (auto _ : state) {
        czt.Transform(f0, df, x, n, yr.data(), yi.data(), false);
        benchmark::DoNotOptimize(yr.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChirpZ)->Apply(Sizes);

// As BM_ChirpZ, with the tables rebuilt on every call: the start frequency alternates.
void BM_ChirpZWithPreparation(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto re = Uniform(n, 4), im = Uniform(n, 5);
    complex_vector x(n);
    for (int j = 0; j < n; ++j)
        x[j] = {re[j], im[j]};
    std::vector<double> yr(n), yi(n);
    CChirpZTransform czt;
    const double df = 0.3 / n;
    double f0 = 0.1;
    czt.Transform(f0, df, x, n, yr.data(), yi.data(), false);   // allocates the tables
    for (auto _ : state) {
        f0 = f0 == 0.1 ? 0.1 + 1e-9 : 0.1;
        czt.Transform(f0, df, x, n, yr.data(), yi.data(), false);
        benchmark::DoNotOptimize(yr.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChirpZWithPreparation)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
