// The accumulation node in real schemes: running averages per column, restarts, the factor and
// its clamping, the progress text, blocks of sweeps, and blocks that lie outside their sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Vector;
using nodetest::Number;
using nodetest::Texts;

// A block of a sweep of `fullSize` points. The offset is set after construction, so that a block
// outside its sweep can be made without the packet's own report.
FlowCore::CDoubleVectorPart* Part(std::initializer_list<double> values, std::uint32_t fullSize,
                                  std::uint32_t offset)
{
    auto* part = new FlowCore::CDoubleVectorPart(static_cast<std::uint32_t>(values.size()),
                                                 fullSize, 0);
    part->SetFullSize(fullSize);
    part->SetOffset(offset);
    std::uint32_t i = 0;
    for (double v : values)
        part->SetValue(i++, v);
    return part;
}

FlowCore::CDoubleMatrix* Matrix(std::initializer_list<FlowCore::CDoubleVector*> columns)
{
    auto* matrix = new FlowCore::CDoubleMatrix();
    for (FlowCore::CDoubleVector* column : columns)
        EXPECT_EQ(matrix->InsertColumn(column), 0);
    return matrix;
}

// A matrix as "1 2 | 3 4" (columns separated by bars); anything else as Describe gives it.
std::string Values(const FlowCore::CBasePacket* packet)
{
    auto* matrix = dynamic_cast<const FlowCore::CDoubleMatrix*>(packet);
    if (!matrix)
        return nodetest::Describe(packet);
    std::string text;
    for (std::uint32_t c = 0; c < matrix->Cols(); ++c) {
        const FlowCore::CDoubleVector* column = (*matrix)[c];
        if (c > 0)
            text += " | ";
        text += FlowCore::CDoubleVector::VectorToText(column->Data(), column->Size());
    }
    return text;
}

// Sources "m", "r" and "f" on the inputs, sinks "acc", "cyc" and "nf" on the outputs.
class Accumulation : public ::testing::Test {
protected:
    void Open(bool wireReset = true, bool wireCycles = true)
    {
        scheme.Node("m", "TTestSource")
            .Node("r", "TTestSource")
            .Node("f", "TTestSource")
            .Node("a", "TNodeAccumulation")
            .Node("acc", "TTestSink")
            .Node("cyc", "TTestSink")
            .Node("nf", "TTestSink")
            .Wire("m.out", "a.matrix")
            .Wire("f.out", "a.factor")
            .Wire("a.accmatrix", "acc.in")
            .Wire("a.newfactor", "nf.in");
        if (wireReset)
            scheme.Wire("r.out", "a.reset");
        if (wireCycles)
            scheme.Wire("a.cycles", "cyc.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Factor(double value)
    {
        scheme.Source("f").Send(Number(value));
        ASSERT_TRUE(scheme.Settle());
    }
    // One matrix with its reset packet.
    void Sweep(FlowCore::CDoubleMatrix* matrix, double resetValue = 0.0)
    {
        scheme.Source("r").Send(Number(resetValue));
        scheme.Source("m").Send(matrix);
    }
    std::vector<std::string> Averaged()
    {
        EXPECT_TRUE(scheme.Settle());
        std::vector<std::string> out;
        for (const auto& packet : scheme.Sink("acc").Copies())
            out.push_back(Values(packet.get()));
        return out;
    }
    bool MatrixWaits() { return scheme.Find("a")->GetInLinkPoint(0u)->GetPacketReady(); }
    bool ResetWaits() { return scheme.Find("a")->GetInLinkPoint(1u)->GetPacketReady(); }

    NodeScheme scheme{{"NodeAccumulation"}};
};

TEST(NodeAccumulationLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeAccumulation", "TNodeAccumulation");
}

// Factor 3: the first sweep is copied, then each column averages up to three sweeps and then
// goes on over the last three.
TEST_F(Accumulation, EachColumnIsARunningAverageUpToTheFactor)
{
    Open();
    Factor(3);
    Sweep(Matrix({Vector({3, 30}), Vector({-1, 0})}), 1);
    Sweep(Matrix({Vector({6, 60}), Vector({-3, 0})}));
    Sweep(Matrix({Vector({9, 90}), Vector({-5, 0})}));
    Sweep(Matrix({Vector({12, 120}), Vector({-9, 0})}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 4));
    EXPECT_EQ(Averaged(), (std::vector<std::string>{"3 30 | -1 0", "4.5 45 | -2 0",
                                                    "6 60 | -3 0", "8 80 | -5 0"}));
    EXPECT_EQ(scheme.Packets("cyc"), (Texts{"CStringPacket 1/3", "CStringPacket 2/3",
                                            "CStringPacket 3/3", "CStringPacket 3/3"}));
    EXPECT_EQ(scheme.Packets("nf"), Texts{"CDoublePacket 3"});
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// Any reset value other than 0 and NaN starts every column anew with its matrix.
TEST_F(Accumulation, ANonZeroResetRestartsAndNaNGoesOn)
{
    Open();
    Factor(10);
    struct Case {
        double reset;
        double value;
        const char* averaged;
        const char* cycles;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1, 2, "2", "CStringPacket 1/10"},    {0, 4, "3", "CStringPacket 2/10"},
        {nan, 6, "4", "CStringPacket 3/10"},  {-0.5, 10, "10", "CStringPacket 1/10"},
        {0, 20, "15", "CStringPacket 2/10"},
    };
    int n = 0;
    for (const Case& c : cases) {
        Sweep(Matrix({Vector({c.value})}), c.reset);
        ASSERT_TRUE(scheme.WaitForPackets("acc", ++n));
        ASSERT_TRUE(scheme.WaitForPackets("cyc", n));
        EXPECT_EQ(Averaged().back(), c.averaged) << c.reset;
        EXPECT_EQ(scheme.Packets("cyc").back(), c.cycles) << c.reset;
    }
}

// The factor packet's value truncated toward zero and clamped to 1 .. 1024 by the accumulators
// (which take it as an unsigned count); the packet itself is passed on unchanged. Each case sets
// the factor of an existing accumulator and of one made afterwards.
TEST(NodeAccumulation, FactorsAreTruncatedAndClampedAndPassedOnUnchanged)
{
    struct Case {
        double factor;
        const char* restarted;   // cycles text of the sweep after the factor, with a restart
        const char* next;        // and of the sweep after that
        const char* averaged;    // that sweep's matrix
        const char* passedOn;
    };
    const Case cases[] = {
        {2.7, "1/2", "2/2", "2 3 | 4 5", "CDoublePacket 2.7"},
        {0, "1/1", "1/1", "3 4 | 5 6", "CDoublePacket 0"},
        {5000, "1/1024", "2/1024", "2 3 | 4 5", "CDoublePacket 5000"},
        {-3, "1/1024", "2/1024", "2 3 | 4 5", "CDoublePacket -3"},
        {1, "1/1", "1/1", "3 4 | 5 6", "CDoublePacket 1"},
        {1024.9, "1/1024", "2/1024", "2 3 | 4 5", "CDoublePacket 1024.9"},
    };
    for (const Case& c : cases) {
        NodeScheme scheme({"NodeAccumulation"});
        scheme.Node("m", "TTestSource")
            .Node("r", "TTestSource")
            .Node("f", "TTestSource")
            .Node("a", "TNodeAccumulation")
            .Node("acc", "TTestSink")
            .Node("cyc", "TTestSink")
            .Node("nf", "TTestSink")
            .Wire("m.out", "a.matrix")
            .Wire("r.out", "a.reset")
            .Wire("f.out", "a.factor")
            .Wire("a.accmatrix", "acc.in")
            .Wire("a.cycles", "cyc.in")
            .Wire("a.newfactor", "nf.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        scheme.Source("r").Send(Number(1));
        scheme.Source("m").Send(Matrix({Vector({1, 2})}));
        ASSERT_TRUE(scheme.WaitForPackets("cyc", 1));
        ASSERT_TRUE(scheme.Settle());
        scheme.Source("f").Send(Number(c.factor));
        ASSERT_TRUE(scheme.WaitForPackets("nf", 1));
        ASSERT_TRUE(scheme.Settle());
        // Two columns now: the first accumulator existed before the factor, the second is new.
        scheme.Source("r").Send(Number(1));
        scheme.Source("m").Send(Matrix({Vector({1, 2}), Vector({3, 4})}));
        scheme.Source("r").Send(Number(0));
        scheme.Source("m").Send(Matrix({Vector({3, 4}), Vector({5, 6})}));
        ASSERT_TRUE(scheme.WaitForPackets("cyc", 3));
        ASSERT_TRUE(scheme.WaitForPackets("acc", 3));
        ASSERT_TRUE(scheme.Settle());
        const std::string prefix = "CStringPacket ";
        EXPECT_EQ(scheme.Packets("cyc"),
                  (Texts{prefix + "1/1", prefix + c.restarted, prefix + c.next}))
            << c.factor;
        EXPECT_EQ(Values(scheme.Sink("acc").Copies().back().get()), c.averaged) << c.factor;
        EXPECT_EQ(scheme.Packets("nf"), Texts{c.passedOn}) << c.factor;
        EXPECT_EQ(scheme.Reports(), Texts{});
    }
}

// A factor below the cycle count lowers the count at once; the next sweep averages over the new
// factor.
TEST_F(Accumulation, ALowerFactorLowersTheCycleCount)
{
    Open();
    Factor(5);
    for (int v : {1, 2, 3, 4})
        Sweep(Matrix({Vector({double(v)})}), v == 1 ? 1 : 0);
    ASSERT_TRUE(scheme.WaitForPackets("acc", 4));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("cyc").back(), "CStringPacket 4/5");
    Factor(2);
    Sweep(Matrix({Vector({7.5})}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 5));
    EXPECT_EQ(Averaged().back(), "5");   // (2.5 + 7.5) / 2
    EXPECT_EQ(scheme.Packets("cyc").back(), "CStringPacket 2/2");
}

// Columns that are blocks of a longer sweep: each block lands at its own offset, and the count
// grows when a block again begins where averaging began.
TEST_F(Accumulation, BlocksOfASweepAverageAtTheirOffsets)
{
    Open();
    Factor(4);
    Sweep(Matrix({Part({1, 2}, 4, 0)}), 1);
    Sweep(Matrix({Part({3, 4}, 4, 2)}));
    Sweep(Matrix({Part({5, 6}, 4, 0)}));
    Sweep(Matrix({Part({7, 8}, 4, 2)}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 4));
    EXPECT_EQ(Averaged(), (std::vector<std::string>{"1 2", "3 4", "3 4", "5 6"}));
    EXPECT_EQ(scheme.Packets("cyc"), (Texts{"CStringPacket 1/4", "CStringPacket 1/4",
                                            "CStringPacket 2/4", "CStringPacket 2/4"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// A block whose offset lies outside its sweep is reported and left as it came; the other columns
// of the matrix are averaged and the matrix is sent. Nothing is written outside the
// accumulator, and the column's accumulator goes on with what it held.
TEST_F(Accumulation, ABlockOutsideItsSweepIsReportedAndSkipped)
{
    Open();
    Factor(2);
    Sweep(Matrix({Vector({2, 2}), Part({10, 10}, 4, 0)}), 1);
    Sweep(Matrix({Vector({4, 4}), Part({90, 90}, 4, 7)}));    // offset beyond the sweep
    Sweep(Matrix({Vector({6, 6}), Part({80, 80}, 4, 3)}));    // runs past the sweep's end
    Sweep(Matrix({Vector({8, 8}), Part({20, 20}, 4, 0)}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 4));
    EXPECT_EQ(Averaged(), (std::vector<std::string>{"2 2 | 10 10", "3 3 | 90 90",
                                                    "4.5 4.5 | 80 80",
                                                    "6.25 6.25 | 15 15"}));
    EXPECT_EQ(scheme.Reports(), (Texts{"offset>=0 && offset<size", "offset+count<=size"}));
    EXPECT_EQ(scheme.Boxes().size(), 2u);   // no exception left the node
}

TEST_F(Accumulation, WithoutAResetPacketNoMatrixIsTaken)
{
    Open(/*wireReset=*/false);
    scheme.Source("m").Send(Matrix({Vector({1})}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(MatrixWaits());
    EXPECT_EQ(scheme.Sink("acc").Count(), 0);
    EXPECT_EQ(scheme.Sink("cyc").Count(), 0);
}

// A matrix waits for its own reset packet; each matrix consumes one.
TEST_F(Accumulation, EachMatrixTakesItsOwnResetPacket)
{
    Open();
    scheme.Source("m").Send(Matrix({Vector({1})}));
    scheme.Source("m").Send(Matrix({Vector({2})}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("acc").Count(), 0);
    scheme.Source("r").Send(Number(0));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("acc").Count(), 1);
    EXPECT_TRUE(MatrixWaits());
    EXPECT_FALSE(ResetWaits());
}

// With "cycles" unwired no text is made.
TEST_F(Accumulation, TheCyclesTextIsMadeOnlyWhenWiredAndFree)
{
    Open(true, /*wireCycles=*/false);
    Sweep(Matrix({Vector({1})}), 1);
    ASSERT_TRUE(scheme.WaitForPackets("acc", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("cyc").Count(), 0);
}

// With the text's queue full one text waits in the node, and the matrices averaged meanwhile get
// none.
TEST_F(Accumulation, APendingCyclesTextMeansNoTextForLaterMatrices)
{
    Open();
    scheme.Sink("cyc").Hold();
    for (int i = 0; i < 13; ++i)
        Sweep(Matrix({Vector({1})}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 13));
    ASSERT_TRUE(scheme.Settle());
    scheme.Sink("cyc").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("cyc", 11));   // 10 queued, 1 waited in the node
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("cyc").Count(), 11);
}

// A pending averaged matrix holds back later matrices and their reset packets.
TEST_F(Accumulation, ABlockedOutputLeavesMatricesAndResetsQueued)
{
    Open();
    scheme.Sink("acc").Hold();
    for (int i = 0; i < 12; ++i)
        Sweep(Matrix({Vector({double(i)})}), i == 0 ? 1 : 0);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(MatrixWaits());
    EXPECT_TRUE(ResetWaits());
    scheme.Sink("acc").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("acc", 12));
    ASSERT_TRUE(scheme.Settle());
    const std::vector<std::string> averaged = Averaged();
    ASSERT_EQ(averaged.size(), 12u);
    EXPECT_EQ(averaged.front(), "0");   // factor 1: the data pass unchanged, in order
    EXPECT_EQ(averaged.back(), "11");
}

TEST_F(Accumulation, PacketsOfTheWrongClassAreReportedAndDropped)
{
    Open();
    scheme.Source("f").Send(new FlowCore::CStringPacket("ten"));
    ASSERT_TRUE(scheme.Settle());
    scheme.Source("r").Send(Number(0));
    scheme.Source("m").Send(Number(5));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("acc").Count(), 0);
    EXPECT_FALSE(ResetWaits());
    // A reset packet that is no number stays in its queue; its matrix is averaged.
    scheme.Source("r").Send(new FlowCore::CStringPacket("x"));
    scheme.Source("m").Send(Matrix({Vector({4})}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(ResetWaits());
    EXPECT_EQ(Averaged(), std::vector<std::string>{"4"});
    EXPECT_EQ(scheme.Sink("cyc").Count(), 0);   // no reset packet was taken with the matrix
    EXPECT_EQ(scheme.Sink("nf").Count(), 0);
    EXPECT_EQ(scheme.Reports(),
              (Texts{"(pFactor = dynamic_cast<CDoublePacket*>(factor->GetPacketCopyAndRelease())) "
                     "!= NULL",
                     "(pMatrix = dynamic_cast<CDoubleMatrix*>(in->GetPacketCopyAndRelease())) "
                     "!= NULL",
                     "(pReset = dynamic_cast<CDoublePacket*>(reset->GetPacketRef())) != NULL"}));
}

// Stop and start: averaging starts anew for every column, with factor 1 until a factor comes.
TEST_F(Accumulation, ARestartStartsAnew)
{
    Open();
    Factor(4);
    Sweep(Matrix({Vector({2})}), 1);
    Sweep(Matrix({Vector({4})}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 2));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    scheme.Start();
    Sweep(Matrix({Vector({9})}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 3));
    Factor(4);
    Sweep(Matrix({Vector({3})}));
    ASSERT_TRUE(scheme.WaitForPackets("acc", 4));
    // 9 passes unchanged (factor 1 in the new run); the factor then applies from the next sweep,
    // which starts a new average.
    EXPECT_EQ(Averaged(), (std::vector<std::string>{"2", "3", "9", "3"}));
    EXPECT_EQ(scheme.Packets("cyc").back(), "CStringPacket 1/4");
}

} // namespace
