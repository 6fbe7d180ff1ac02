// A node's numbered ports registered and found again, as a node's Register and Initialize do,
// for counts from 1024 to the bound: the time per port stays the same (the fitted complexity is
// linear).

#include <benchmark/benchmark.h>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

class TPorts : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TPorts)
public:
    explicit TPorts(int count) : m_count(count) {}
    std::size_t found = 0;

    int Register(PLCore::CXmlNode) override
    {
        const auto classes = NodeKit::ClassesOf<FlowCore::CDoublePacket>();
        NodeKit::RegisterNumberedInputs(*this, "thread", m_count, classes);
        NodeKit::RegisterNumberedOutputs(*this, "vector", m_count, classes);
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override
    {
        found = NodeKit::FindNumberedInputs(*this, "thread", m_count).size() +
                NodeKit::FindNumberedOutputs(*this, "vector", m_count).size();
        return 0;
    }
    int Finalize() override { return 0; }

private:
    int m_count;
};

void BM_NumberedPorts(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TPorts node(count);
        node.DoRegister({});
        node.Initialize({});
        benchmark::DoNotOptimize(node.found);
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_NumberedPorts)
    ->RangeMultiplier(4)
    ->Range(1024, NodeKit::kMaxNumberedPorts)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
