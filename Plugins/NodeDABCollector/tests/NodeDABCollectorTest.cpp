// The block collector node in real schemes: blocks gathered into targets of a given size, vector
// parts placed at their offsets (cyclic or not), companions on "size" and "reset", and blocks or
// sizes that do not fit their target.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "TestSupport/NodeScheme.h"

// A request the allocator cannot serve answers null (std::bad_alloc) instead of ending the
// program, and no block above 4 GiB is served: a target of 2^32 - 1 values fails alike on every
// machine.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=4096";
}
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=4096";
}

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Number;
using nodetest::Texts;

// `count` values first, first + 1, ...
std::vector<double> Ramp(int first, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

std::vector<double> Join(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

FlowCore::CDoubleVector* Vector(const std::vector<double>& values)
{
    auto* vector = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        vector->SetValue(static_cast<std::uint32_t>(i), values[i]);
    return vector;
}

// A block of a sweep of `fullSize` points at `offset`. Offset and full size are set after
// construction, so that blocks that do not fit their sweep can be made without the packet's own
// report.
FlowCore::CDoubleVectorPart* Part(const std::vector<double>& values, std::uint32_t fullSize,
                                  std::uint32_t offset)
{
    auto* part = new FlowCore::CDoubleVectorPart(static_cast<std::uint32_t>(values.size()));
    part->SetFullSize(fullSize);
    part->SetOffset(offset);
    for (std::size_t i = 0; i < values.size(); ++i)
        part->SetValue(static_cast<std::uint32_t>(i), values[i]);
    return part;
}

// The text a sink records for a whole vector of these values.
std::string Text(const std::vector<double>& values)
{
    std::string text = "CDoubleVector";
    for (double v : values)
        text += " " + std::to_string(static_cast<long long>(v));
    return text;
}

// Sources "in" and "size" (sending what their parameters hold once the run starts) wired to a
// collector with `parameters`, its output to the sink "out"; opened and started.
void StartSizedCollector(NodeScheme& scheme, const std::string& parameters,
                         const std::string& blocks = {}, const std::string& sizes = {})
{
    scheme.Node("in", "TTestSource", blocks)
        .Node("size", "TTestSource", sizes)
        .Node("c", "TNodeDABCollector", parameters)
        .Node("out", "TTestSink")
        .Wire("in.out", "c.in")
        .Wire("size.out", "c.size")
        .Wire("c.out", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
}

// Sources "in", "size" and "reset", sink "out"; "size" and "reset" wired on request.
class Collector : public ::testing::Test {
protected:
    void Open(const std::string& parameters, bool wireSize, bool wireReset = false,
              bool wireOut = true)
    {
        scheme.Node("in", "TTestSource")
            .Node("size", "TTestSource")
            .Node("reset", "TTestSource")
            .Node("c", "TNodeDABCollector", parameters)
            .Node("out", "TTestSink")
            .Wire("in.out", "c.in");
        if (wireSize)
            scheme.Wire("size.out", "c.size");
        if (wireReset)
            scheme.Wire("reset.out", "c.reset");
        if (wireOut)
            scheme.Wire("c.out", "out.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Block(FlowCore::CBasePacket* block) { scheme.Source("in").Send(block); }
    void Size(double value) { scheme.Source("size").Send(Number(value)); }
    void Reset(double value) { scheme.Source("reset").Send(Number(value)); }
    Texts Out()
    {
        EXPECT_TRUE(scheme.Settle());
        return scheme.Packets("out");
    }
    bool BlockWaits() { return scheme.Find("c")->GetInLinkPoint(0u)->GetPacketReady(); }
    bool SizeWaits() { return scheme.Find("c")->GetInLinkPoint(1u)->GetPacketReady(); }
    bool ResetWaits() { return scheme.Find("c")->GetInLinkPoint(2u)->GetPacketReady(); }

    NodeScheme scheme{{"NodeDABCollector"}};
};

TEST(NodeDABCollectorLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeDABCollector", "TNodeDABCollector");
}

// A whole vector that already is the target leaves as it came.
TEST_F(Collector, AWholeVectorOfTheTargetSizePassesThrough)
{
    Open({}, /*wireSize=*/true);
    Size(10);
    Block(Vector(Ramp(1, 10)));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{Text(Ramp(1, 10))});
    EXPECT_FALSE(SizeWaits());
}

// Size 10 with blocks of 4: the first output follows the third block and holds blocks one and
// two and the first two values of block three; its last two values begin the next vector.
TEST(NodeDABCollector, SizeTenFromBlocksOfFour)
{
    for (const char* parameters : {"", R"(<parameters cyclic="true"/>)"}) {
        NodeScheme scheme({"NodeDABCollector"});
        ASSERT_NO_FATAL_FAILURE(StartSizedCollector(scheme, parameters));
        for (int b = 0; b < 2; ++b) {
            scheme.Source("size").Send(Number(10));
            scheme.Source("in").Send(Vector(Ramp(1 + 4 * b, 4)));
        }
        ASSERT_TRUE(scheme.Settle());
        EXPECT_EQ(scheme.Sink("out").Count(), 0) << parameters;
        for (int b = 2; b < 5; ++b) {
            scheme.Source("size").Send(Number(10));
            scheme.Source("in").Send(Vector(Ramp(1 + 4 * b, 4)));
        }
        ASSERT_TRUE(scheme.WaitForPackets("out", 2));
        ASSERT_TRUE(scheme.Settle());
        EXPECT_EQ(scheme.Packets("out"), (Texts{Text(Ramp(1, 10)), Text(Ramp(11, 10))}))
            << parameters;
        EXPECT_EQ(scheme.Reports(), Texts{});
    }
}

// Blocks that wait together, the first filling eight targets of one value: every block is
// collected, not only as many as the steps the arrivals gave. The sources send their packets at
// the start of the run, so that all of them wait at once.
TEST(NodeDABCollector, BlocksBehindABlockOfSeveralTargetsAreCollected)
{
    for (const char* parameters : {"", R"(<parameters cyclic="true"/>)"}) {
        NodeScheme scheme({"NodeDABCollector"});
        ASSERT_NO_FATAL_FAILURE(
            StartSizedCollector(scheme, parameters,
                                R"(<parameters><b class="CDoubleVector" vector="1 2 3 4 5 6 7 8"/>)"
                                R"(<b class="CDoubleVector" vector="9 10"/>)"
                                R"(<b class="CDoubleVector" vector="11 12"/></parameters>)",
                                R"(<parameters><b class="CDoublePacket" value="1"/>)"
                                R"(<b class="CDoublePacket" value="4"/>)"
                                R"(<b class="CDoublePacket" value="4"/></parameters>)"));
        ASSERT_TRUE(scheme.Settle());
        Texts expected;
        for (int v = 1; v <= 8; ++v)
            expected.push_back(Text({double(v)}));
        expected.push_back(Text(Ramp(9, 4)));
        EXPECT_EQ(scheme.Packets("out"), expected) << parameters;
        EXPECT_FALSE(scheme.Find("c")->GetInLinkPoint(0u)->GetPacketReady()) << parameters;
        EXPECT_EQ(scheme.Reports(), Texts{}) << parameters;
    }
}

// Parts of a sweep of 100 points in blocks of 25, "size" unwired: each part lands at its own
// offset. Not cyclic, starting at offset 50: the first output follows the part at offset 75 and
// holds zeros at 0 .. 49.
TEST_F(Collector, PartsLandAtTheirOffsets)
{
    Open({}, /*wireSize=*/false);
    for (std::uint32_t offset : {50u, 75u, 0u, 25u, 50u, 75u})
        Block(Part(Ramp(static_cast<int>(offset) + 1000, 25), 100, offset));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    const std::vector<double> zeros(50, 0.0);
    EXPECT_EQ(Out(), (Texts{Text(Join(zeros, Ramp(1050, 50))), Text(Ramp(1000, 100))}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// Cyclic, starting at offset 50: the first output follows the part at offset 25 of the next
// sweep and holds 100 gathered values.
TEST_F(Collector, CyclicPartsCompleteAfterAWholeCycle)
{
    Open(R"(<parameters cyclic="true"/>)", /*wireSize=*/false);
    for (std::uint32_t offset : {50u, 75u, 0u})
        Block(Part(Ramp(static_cast<int>(offset) + 1000, 25), 100, offset));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
    Block(Part(Ramp(1025, 25), 100, 25));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{Text(Ramp(1000, 100))});
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// A part that is the whole sweep passes through as it came, a part still.
TEST_F(Collector, AWholeSweepInOnePartPassesThrough)
{
    Open({}, /*wireSize=*/false);
    Block(Part(Ramp(1, 4), 4, 0));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    auto copies = scheme.Sink("out").Copies();
    auto* part = dynamic_cast<FlowCore::CDoubleVectorPart*>(copies.front().get());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Size(), 4u);
    EXPECT_EQ(part->GetValue(3), 4.0);
}

// A non-zero reset with a new block starts the target again from position 0.
TEST_F(Collector, ANonZeroResetRestartsTheCollection)
{
    Open({}, /*wireSize=*/true, /*wireReset=*/true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double resets[] = {0, 1, nan, 0};
    for (int b = 0; b < 4; ++b) {
        Size(10);
        Reset(resets[b]);
        Block(Vector(Ramp(1 + 4 * b, 4)));
    }
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    // Block one is overwritten by block two; block four fills the target.
    EXPECT_EQ(Out(), Texts{Text(Join(Ramp(5, 8), Ramp(13, 2)))});
}

// With "size" and "reset" wired, a block waits until both companions arrive; each block takes
// one of each.
TEST_F(Collector, ABlockWaitsForItsCompanions)
{
    Open({}, /*wireSize=*/true, /*wireReset=*/true);
    Block(Vector(Ramp(1, 2)));
    Block(Vector(Ramp(3, 2)));
    Size(4);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(BlockWaits());
    EXPECT_FALSE(scheme.Find("c")->GetInLinkPoint(2u)->GetPacketReady());
    Reset(0);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(BlockWaits());    // the second block: no size packet for it yet
    EXPECT_FALSE(SizeWaits());
    Size(4);
    Reset(0);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{Text(Ramp(1, 4))});
    EXPECT_FALSE(BlockWaits());
    EXPECT_FALSE(ResetWaits());
}

// The target is resized when the size changes, and nothing but the blocks' values goes into
// it: the positions that no block covered hold 0.
TEST_F(Collector, AResizedTargetHoldsOnlyTheBlocksValues)
{
    Open(R"(<parameters cyclic="true"/>)", /*wireSize=*/false);
    Block(Part(Ramp(1, 5), 10, 0));    // a target of 10
    Block(Part({7, 8}, 4, 2));          // resized to 4, gathering from offset 2
    Block(Part({9, 10}, 4, 2));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    // Four values gathered since the resize, each part at its offset; 0 and 1 were not covered.
    EXPECT_EQ(Out(), Texts{"CDoubleVector 0 0 9 10"});
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// Not cyclic, "size" unwired: after the sweep's length changes, the first part of the new sweep
// still lands at its own offset.
TEST_F(Collector, AfterAResizeAPartStillLandsAtItsOffset)
{
    Open({}, /*wireSize=*/false);
    Block(Part(Ramp(1, 5), 10, 0));
    Block(Part({7, 8}, 4, 2));
    Block(Part({5, 6}, 4, 0));
    Block(Part({3, 4}, 4, 2));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 0 0 7 8", "CDoubleVector 5 6 3 4"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// A whole vector with "size" unwired is a whole target: it leaves as it came, whatever was
// collected before.
TEST_F(Collector, WholeVectorsWithoutSizeAreWholeTargets)
{
    Open({}, /*wireSize=*/false);
    Block(Vector({1, 2, 3}));
    Block(Vector({4, 5}));
    Block(Vector({}));
    Block(Vector({6}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 1 2 3", "CDoubleVector 4 5", "CDoubleVector 6"}));
    EXPECT_FALSE(BlockWaits());
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// A size packet that gives no size of at least 1 (or none that a count holds) is reported and
// ignored: the block's own length (or a part's full size) serves.
TEST(NodeDABCollector, SizesBelowOneAreReportedAndIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double value : {0.0, -3.0, 0.9, -0.5, nan, 1e10}) {
        NodeScheme scheme({"NodeDABCollector"});
        ASSERT_NO_FATAL_FAILURE(StartSizedCollector(scheme, {}));
        scheme.Source("size").Send(Number(value));
        scheme.Source("in").Send(Vector({1, 2}));
        scheme.Source("size").Send(Number(value));
        scheme.Source("in").Send(Part({5, 6}, 4, 0));
        scheme.Source("size").Send(Number(value));
        scheme.Source("in").Send(Part({3, 4}, 4, 2));
        ASSERT_TRUE(scheme.WaitForPackets("out", 2));
        ASSERT_TRUE(scheme.Settle());
        EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoubleVector 1 2", "CDoubleVector 5 6 3 4"}))
            << value;
        const std::string check = "S > 0 && S <= UINT32_MAX";
        EXPECT_EQ(scheme.Reports(), (Texts{check, check, check})) << value;
    }
}

// Parts that run past the end of their sweep: the values beyond it are left out (reported), and
// a part that begins at or beyond the end writes nothing.
TEST_F(Collector, PartsBeyondTheirSweepAreClippedToTheTarget)
{
    Open({}, /*wireSize=*/false);
    Block(Part({1, 2, 3, 4}, 6, 0));
    Block(Part({5, 6, 7, 8}, 6, 4));    // 7 and 8 lie beyond the sweep
    Block(Part({9, 9}, 6, 6));          // begins at the end
    Block(Part({9, 9}, 6, 1000));       // far beyond
    Block(Part({1, 1, 1, 1, 1, 1, 1, 1}, 6, 0));   // longer than the sweep
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 1 2 3 4 5 6", "CDoubleVector 1 1 1 1 1 1"}));
    const std::string check = "Offset+VecSize<=FullSize";
    EXPECT_EQ(scheme.Reports(), (Texts{check, check, check, check}));
    EXPECT_FALSE(BlockWaits());
}

// Cyclic with a size packet: a part whose offset lies beyond the target gathers its count but
// writes nothing outside the target.
TEST_F(Collector, CyclicCopiesStayInsideTheTarget)
{
    Open(R"(<parameters cyclic="true"/>)", /*wireSize=*/true);
    Size(4);
    Block(Vector({1, 2}));       // a target of 4
    Size(3);
    Block(Part({5, 6}, 100, 50));   // resized to 3, writing from offset 50: no room
    Size(3);
    Block(Vector({7}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CDoubleVector 0 0 0"});
    EXPECT_EQ(scheme.Reports(), (Texts{"count == count1", "count == count1"}));
}

TEST_F(Collector, AnUnwiredOutputReleasesEverything)
{
    Open({}, /*wireSize=*/true, /*wireReset=*/true, /*wireOut=*/false);
    for (int i = 0; i < 12; ++i) {
        Size(4);
        Reset(0);
        Block(Vector({1, 2}));
    }
    ASSERT_TRUE(scheme.Settle());
    EXPECT_FALSE(BlockWaits());
    EXPECT_FALSE(SizeWaits());
    EXPECT_FALSE(ResetWaits());
    EXPECT_EQ(scheme.Source("in").Waiting(), 0);
}

// While an output waits for room, no block is taken.
TEST_F(Collector, ABlockedOutputLeavesBlocksQueued)
{
    Open({}, /*wireSize=*/false);
    scheme.Sink("out").Hold();
    for (int i = 0; i < 13; ++i)
        Block(Vector({double(i)}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(BlockWaits());
    scheme.Sink("out").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("out", 13));
    const Texts out = Out();
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out.back(), "CDoubleVector 12");
}

// Blocks that pile up while the output is blocked are all collected once it takes again, also
// when most of them complete no target: eleven whole targets fill the output's queue and the
// slot, then eight halves of targets wait at the input.
TEST_F(Collector, BlocksThatPiledUpBehindABlockedOutputAreCollected)
{
    Open({}, /*wireSize=*/true);
    scheme.Sink("out").Hold();
    Texts expected;
    for (int t = 0; t < 11; ++t) {
        Size(4);
        Block(Vector(Ramp(4 * t, 4)));
        expected.push_back(Text(Ramp(4 * t, 4)));
    }
    ASSERT_TRUE(scheme.Settle());
    for (int b = 0; b < 8; ++b) {
        Size(4);
        Block(Vector(Ramp(100 + 2 * b, 2)));
    }
    for (int t = 0; t < 4; ++t)
        expected.push_back(Text(Ramp(100 + 4 * t, 4)));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(BlockWaits());
    scheme.Sink("out").Resume();
    EXPECT_EQ(Out(), expected);
    EXPECT_FALSE(BlockWaits());
    EXPECT_FALSE(SizeWaits());
}

TEST_F(Collector, ABlockOfTheWrongClassIsReportedAndDropped)
{
    Open({}, /*wireSize=*/false);
    Block(new FlowCore::CStringPacket("1 2 3"));
    Block(Vector({1}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CDoubleVector 1"});
    EXPECT_EQ(scheme.Reports(),
              Texts{"(pBlock = dynamic_cast<CDoubleVector*>(in->GetPacketRef())) != NULL"});
}

// Without a sanitizer the C library's allocator serves the test: a bound on the address space
// makes a request of 32 GiB fail on machines that have that much.
class CAddressSpaceBound {
public:
    CAddressSpaceBound()
    {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        if (statm >> pages && getrlimit(RLIMIT_AS, &m_old) == 0) {
            rlimit bound = m_old;
            const rlim_t wanted = pages * sysconf(_SC_PAGESIZE) + (8ull << 30);
            if (bound.rlim_cur == RLIM_INFINITY || bound.rlim_cur > wanted)
                bound.rlim_cur = wanted;
            m_set = setrlimit(RLIMIT_AS, &bound) == 0;
        }
#endif
    }
    ~CAddressSpaceBound()
    {
        if (m_set)
            setrlimit(RLIMIT_AS, &m_old);
    }

private:
    rlimit m_old{};
    bool m_set = false;
};

// A target the memory does not hold (2^32 - 1 values, from a size packet or a part's full size,
// as the first target or as a resize of one begun): reported once, the block and its
// companions released, what was begun dropped, and the next blocks are collected.
TEST(NodeDABCollector, ATargetTheMemoryDoesNotHoldIsReportedAndTheNodeGoesOn)
{
    CAddressSpaceBound bound;
    const std::string check =
        "m_target != NULL\r\n(Недостаточно памяти для вектора размером 4294967295)";
    NodeScheme scheme({"NodeDABCollector"});
    ASSERT_NO_FATAL_FAILURE(StartSizedCollector(scheme, {}));
    scheme.Source("size").Send(Number(4294967295.0));   // no target yet
    scheme.Source("in").Send(Vector({9}));
    scheme.Source("size").Send(Number(4));
    scheme.Source("in").Send(Vector({1, 2}));
    scheme.Source("size").Send(Number(4294967295.0));   // a target of 4 begun
    scheme.Source("in").Send(Vector({9, 9}));
    scheme.Source("size").Send(Number(4));
    scheme.Source("in").Send(Vector({5, 6}));
    scheme.Source("size").Send(Number(4));
    scheme.Source("in").Send(Vector({7, 8}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoubleVector 5 6 7 8"});
    EXPECT_EQ(scheme.Reports(), (Texts{check, check}));
    EXPECT_FALSE(scheme.Find("c")->GetInLinkPoint(0u)->GetPacketReady());
    EXPECT_FALSE(scheme.Find("c")->GetInLinkPoint(1u)->GetPacketReady());
}

TEST_F(Collector, APartOfASweepTheMemoryDoesNotHoldIsReportedAndDropped)
{
    CAddressSpaceBound bound;
    Open({}, /*wireSize=*/false);
    Block(Part({1, 2}, 4294967295u, 0));
    Block(Part({5, 6}, 4, 0));
    Block(Part({7, 8}, 4, 2));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CDoubleVector 5 6 7 8"});
    EXPECT_EQ(scheme.Reports(),
              Texts{"m_target != NULL\r\n(Недостаточно памяти для вектора размером 4294967295)"});
    EXPECT_FALSE(BlockWaits());
}

// A run starts without a target: what the last run collected is gone.
TEST_F(Collector, ARestartStartsWithoutATarget)
{
    Open({}, /*wireSize=*/true);
    Size(4);
    Block(Vector({1, 2}));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    scheme.Start();
    Size(4);
    Block(Vector({3}));
    Size(4);
    Block(Vector({4, 5, 6}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CDoubleVector 3 4 5 6"});
}

} // namespace
