// The two-dimensional approximation node in real schemes: bilinear lookups, first coordinates as
// numbers or vectors, held or paired "x" packets, and pairs or tables that cannot be read.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Vector;
using nodetest::Number;
using nodetest::Texts;

FlowCore::CDoubleMatrix* Matrix(std::initializer_list<std::initializer_list<double>> columns)
{
    auto* matrix = new FlowCore::CDoubleMatrix();
    for (auto column : columns)
        EXPECT_EQ(matrix->InsertColumn(Vector(column)), 0);
    return matrix;
}

// First grid 0, 10; second grid 0, 100; T(0,0) = 1, T(0,1) = 2, T(1,0) = 3, T(1,1) = 4.
FlowCore::CDoubleMatrix* Table()
{
    return Matrix({{0, 0, 100}, {0, 1, 2}, {10, 3, 4}});
}

// Sources "m", "x" and "y", sink "out".
class Approx2D : public ::testing::Test {
protected:
    void Open(const std::string& parameters = {}, bool wireOut = true)
    {
        scheme.Node("m", "TTestSource")
            .Node("x", "TTestSource")
            .Node("y", "TTestSource")
            .Node("a", "TNodeApprox2D", parameters)
            .Node("out", "TTestSink")
            .Wire("m.out", "a.matrix")
            .Wire("x.out", "a.x")
            .Wire("y.out", "a.y");
        if (wireOut)
            scheme.Wire("a.approx", "out.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void SendTable(FlowCore::CBasePacket* table)
    {
        scheme.Source("m").Send(table);
        ASSERT_TRUE(scheme.Settle());
    }
    void Pair(FlowCore::CBasePacket* x, FlowCore::CBasePacket* y)
    {
        scheme.Source("x").Send(x);
        scheme.Source("y").Send(y);
    }
    bool Waits(unsigned input) { return scheme.Find("a")->GetInLinkPoint(input)->GetPacketReady(); }
    Texts Out()
    {
        EXPECT_TRUE(scheme.Settle());
        return scheme.Packets("out");
    }

    NodeScheme scheme{{"NodeApprox2D"}};
};

TEST(NodeApprox2DLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeApprox2D", "TNodeApprox2D");
}

// One value per point on "x": inside the grid the bilinear blend, on a grid line the line's
// blend, outside both grids the corner values, outside one grid that grid's end.
TEST_F(Approx2D, BilinearValuesInsideOnAndOutsideTheGrids)
{
    Open();
    SendTable(Table());
    Pair(Vector({5, 0, -5, 20, -5, 20, 10, 2.5}), Vector({50, 100, -50, 500, 500, -1, 50, 25}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CDoubleVector 2.5 2 1 4 2 3 3.5 1.75"});
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// A number and a one-element vector on "x" apply to every point.
TEST_F(Approx2D, ANumberOrAOneElementVectorServesEveryPoint)
{
    Open();
    SendTable(Table());
    Pair(Number(5), Vector({0, 50, 100}));
    Pair(Vector({10}), Vector({0, 50, 100}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 2 2.5 3", "CDoubleVector 3 3.5 4"}));
    EXPECT_FALSE(Waits(1));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// `parametricx` false: each "y" vector waits for its own "x" packet and consumes it.
TEST_F(Approx2D, PairedXPacketsAreConsumedOneForOne)
{
    Open();
    SendTable(Table());
    scheme.Source("y").Send(Vector({50}));
    scheme.Source("y").Send(Vector({50}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
    scheme.Source("x").Send(Number(0));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 1);
    EXPECT_TRUE(Waits(2));
    EXPECT_FALSE(Waits(1));
    scheme.Source("x").Send(Number(10));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 1.5", "CDoubleVector 3.5"}));
}

// `parametricx` true: one "x" packet serves every later "y" vector until the next arrives.
TEST_F(Approx2D, AHeldXServesUntilTheNextArrives)
{
    Open(R"(<parameters parametricx="true"/>)");
    SendTable(Table());
    scheme.Source("x").Send(Number(0));
    ASSERT_TRUE(scheme.Settle());
    scheme.Source("y").Send(Vector({0}));
    scheme.Source("y").Send(Vector({100}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    ASSERT_TRUE(scheme.Settle());
    scheme.Source("x").Send(Number(10));
    ASSERT_TRUE(scheme.Settle());
    scheme.Source("y").Send(Vector({0}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 1", "CDoubleVector 2", "CDoubleVector 3"}));
}

// A new table replaces the held one; a packet on "matrix" that is no matrix is dropped silently
// and the table stays.
TEST_F(Approx2D, NewTablesReplaceTheHeldOne)
{
    Open();
    SendTable(Table());
    SendTable(Number(7));
    Pair(Number(0), Vector({0}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    SendTable(Matrix({{0, 0, 1}, {0, 10, 20}, {1, 30, 40}}));
    Pair(Number(1), Vector({1}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 1", "CDoubleVector 40"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(Approx2D, WithoutATableYVectorsWait)
{
    Open();
    Pair(Number(0), Vector({0}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(Waits(1));
    EXPECT_TRUE(Waits(2));
    SendTable(Table());
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
}

// An "x" vector with more than one element but fewer than the "y" vector, or none, has no first
// coordinate for some points: reported, and nothing is sent for that pair (both packets are
// consumed). A longer one is reported and serves.
TEST_F(Approx2D, AnXVectorShorterThanYIsReportedAndNothingIsSent)
{
    Open();
    SendTable(Table());
    Pair(Vector({5, 5}), Vector({0, 50, 100}));
    Pair(Vector({}), Vector({0, 50}));
    Pair(Vector({0, 10, 99}), Vector({0, 0}));
    Pair(Number(5), Vector({50}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 1 3", "CDoubleVector 2.5"}));
    const std::string sizes = "DVX->Size()==1 || (DVX->Size() == DVY->Size())";
    EXPECT_EQ(scheme.Reports(), (Texts{sizes, sizes, sizes}));
    EXPECT_FALSE(Waits(1));
    EXPECT_FALSE(Waits(2));
}

// Tables the lookup cannot read: fewer than two columns or rows, or columns of different
// lengths. Each pair is reported and nothing is sent for it.
TEST(NodeApprox2D, ATableWithoutGridsOrWithRaggedColumnsIsReported)
{
    auto ragged = [] {
        FlowCore::CDoubleMatrix* table = Table();
        (*table)[2]->resize(2);   // the last column is short
        return table;
    };
    auto raggedLong = [] {
        FlowCore::CDoubleMatrix* table = Table();
        (*table)[1]->resize(5);
        return table;
    };
    const std::vector<std::function<FlowCore::CDoubleMatrix*()>> tables = {
        [] { return Matrix({{0, 0, 100}}); },            // one column: no first grid
        [] { return Matrix({{0}, {0}, {10}}); },         // one row: no second grid
        [] { return new FlowCore::CDoubleMatrix(); },    // empty
        ragged,
        raggedLong,
    };
    for (std::size_t i = 0; i < tables.size(); ++i) {
        NodeScheme scheme({"NodeApprox2D"});
        scheme.Node("m", "TTestSource")
            .Node("x", "TTestSource")
            .Node("y", "TTestSource")
            .Node("a", "TNodeApprox2D")
            .Node("out", "TTestSink")
            .Wire("m.out", "a.matrix")
            .Wire("x.out", "a.x")
            .Wire("y.out", "a.y")
            .Wire("a.approx", "out.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        scheme.Source("m").Send(tables[i]());
        ASSERT_TRUE(scheme.Settle());
        scheme.Source("x").Send(Number(10));
        scheme.Source("y").Send(Vector({100, 50}));
        ASSERT_TRUE(scheme.Settle());
        EXPECT_EQ(scheme.Sink("out").Count(), 0) << i;
        EXPECT_EQ(scheme.Reports(),
                  Texts{"M->Cols()>=2 && M->Rows()>=2 && M[c]->Size()==M->Rows()"})
            << i;
        scheme.Source("m").Send(Table());
        scheme.Source("x").Send(Number(10));
        scheme.Source("y").Send(Vector({100, 50}));
        ASSERT_TRUE(scheme.WaitForPackets("out", 1));
        EXPECT_EQ(scheme.Packets("out"), Texts{"CDoubleVector 4 3.5"}) << i;
    }
}

TEST_F(Approx2D, PacketsOfTheWrongClassAreReportedAndYieldNothing)
{
    Open();
    SendTable(Table());
    Pair(Number(0), new FlowCore::CStringPacket("y"));
    Pair(new FlowCore::CStringPacket("x"), Vector({0}));
    Pair(Number(0), Vector({0}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CDoubleVector 1"});
    EXPECT_EQ(scheme.Reports(),
              (Texts{"(DVY = dynamic_cast<CDoubleVector*>(iny->GetPacketCopyAndRelease())) != NULL",
                     "((DVX = dynamic_cast<CDoubleVector*>(BPX)) != NULL) || ((DPX = "
                     "dynamic_cast<CDoublePacket*>(BPX)) != NULL)"}));
}

// With "approx" unwired every input is drained and nothing is sent.
TEST_F(Approx2D, AnUnwiredOutputDrainsTheInputs)
{
    Open({}, /*wireOut=*/false);
    SendTable(Table());
    for (int i = 0; i < 15; ++i)
        Pair(Number(0), Vector({0, 1}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_FALSE(Waits(1));
    EXPECT_FALSE(Waits(2));
    EXPECT_EQ(scheme.Source("y").Waiting(), 0);
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(Approx2D, ABlockedOutputLeavesYVectorsQueued)
{
    Open();
    SendTable(Table());
    scheme.Sink("out").Hold();
    for (int i = 0; i < 12; ++i)
        Pair(Number(0), Vector({double(i)}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(Waits(2));
    scheme.Sink("out").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("out", 12));
    EXPECT_EQ(Out().size(), 12u);
    EXPECT_FALSE(Waits(2));
}

TEST_F(Approx2D, ARestartForgetsTheTableAndTheHeldX)
{
    Open(R"(<parameters parametricx="true"/>)");
    SendTable(Table());
    scheme.Source("x").Send(Number(0));
    scheme.Source("y").Send(Vector({0}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    scheme.Start();
    scheme.Source("y").Send(Vector({0}));
    SendTable(Table());
    EXPECT_EQ(scheme.Sink("out").Count(), 1);   // no "x" held in the new run
    EXPECT_TRUE(Waits(2));
    scheme.Source("x").Send(Number(10));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CDoubleVector 1", "CDoubleVector 3"}));
}

} // namespace
