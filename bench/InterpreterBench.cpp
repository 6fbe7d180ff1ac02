// "x*2+sin(x)" over a 1601-point vector: through the interpreter's automation interface as the
// vector-scalar operation node evaluates an expression (three variables set and one evaluation
// per value), beside a plain loop computing the same (sin in degrees).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Interpreter.h"

namespace {

// Two benchmarks fill an output vector from the same samples, so their rates per item compare
// directly. The input is built before the timed loops and stays out of the figures. The
// interpreter must be created, its variables declared and the expression accepted before timing
// starts; a failed creation or a refused expression skips the benchmark with an error.
constexpr int kPoints = 1601;

std::vector<double> Samples()
{
    std::vector<double> x(kPoints);
    // The last sample is -800 + 1600 * 0.73 = 368, so the sine's argument spans over three turns
    // of 360 degrees.
    for (int k = 0; k < kPoints; ++k)
        x[k] = -800.0 + k * 0.73;
    return x;
}

void BM_InterpreterPath(benchmark::State& state)
{
    using namespace Platform;
    ClassRegistry registry;
    RegisterInterpreterClass(registry);
    Ptr<IInterpreter> inter;
    if (Failed(registry.createInstance(CLSID_Interpreter, inter))) {
        state.SkipWithError("the interpreter class cannot be created");
        return;
    }
    const std::string x = "x", i = "i", j = "j";
    inter->DeclareVariable(x);
    inter->DeclareVariable(i);
    inter->DeclareVariable(j);
    if (Failed(inter->SetExpression("x*2+sin(x)"))) {
        state.SkipWithError("the expression was refused");
        return;
    }
    const std::vector<double> in = Samples();
    std::vector<double> out(kPoints);
    const double offset = 0;
    for (auto _ : state) {
        for (int k = 0; k < kPoints; ++k) {
            double result = 0;
            // The expression reads only x; i and j are set for their share of the cost per value.
            if (Failed(inter->SetVariable(x, in[k])) || Failed(inter->SetVariable(i, k)) ||
                Failed(inter->SetVariable(j, offset + k)) || Failed(inter->Evaluate(&result)))
                break;
            out[k] = result;
        }
        // Makes the compiler treat the results as used, so the stores into out are kept.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_InterpreterPath);

void BM_PlainLoop(benchmark::State& state)
{
    // std::sin takes radians: a sample of 90 becomes pi / 2.
    constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
    const std::vector<double> in = Samples();
    std::vector<double> out(kPoints);
    for (auto _ : state) {
        for (int k = 0; k < kPoints; ++k)
            out[k] = in[k] * 2 + std::sin(in[k] * kRadiansPerDegree);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainLoop);

} // namespace

BENCHMARK_MAIN();
