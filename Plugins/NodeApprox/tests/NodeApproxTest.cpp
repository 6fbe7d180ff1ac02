// The approximation node in real schemes: lookups in rising, falling and one-entry tables, the
// interpolation flag, tables kept or used once, and tables that cannot serve.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Vector;
using nodetest::Number;
using nodetest::Texts;

// Sources "x", "y" (the table) and "in" (abscissas to look up); sinks "out" and "inter".
class Approx : public ::testing::Test {
protected:
    void Open(const std::string& parameters = {}, bool wireInter = true)
    {
        scheme.Node("x", "TTestSource")
            .Node("y", "TTestSource")
            .Node("in", "TTestSource")
            .Node("a", "TNodeApprox", parameters)
            .Node("out", "TTestSink")
            .Node("inter", "TTestSink")
            .Wire("x.out", "a.vecx")
            .Wire("y.out", "a.vecy")
            .Wire("in.out", "a.appx")
            .Wire("a.appy", "out.in");
        if (wireInter)
            scheme.Wire("a.inter", "inter.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Table(FlowCore::CBasePacket* x, FlowCore::CBasePacket* y)
    {
        scheme.Source("x").Send(x);
        scheme.Source("y").Send(y);
        ASSERT_TRUE(scheme.Settle());
    }
    void Look(FlowCore::CBasePacket* packet) { scheme.Source("in").Send(packet); }
    bool AbscissasWait() { return scheme.Find("a")->GetInLinkPoint(2u)->GetPacketReady(); }

    NodeScheme scheme{{"NodeApprox"}};
};

TEST(NodeApproxLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeApprox", "TNodeApprox");
}

// Numbers through a rising table, a falling one and a one-entry table. The flag is set only
// strictly between two table points; the exact midpoint between two points does not count as
// interpolated (the framework's lookup rule).
TEST(NodeApprox, NumbersThroughRisingFallingAndOneEntryTables)
{
    struct Case {
        double x;
        const char* y;
        const char* flag;
    };
    struct Table {
        std::initializer_list<double> x, y;
        std::initializer_list<Case> cases;
    };
    const std::initializer_list<Case> threePoints = {
        {2, "CDoublePacket 20", "CDoublePacket 0"},    {2.25, "CDoublePacket 22.5", "CDoublePacket 1"},
        {1.5, "CDoublePacket 15", "CDoublePacket 0"},  {2.9, "CDoublePacket 29", "CDoublePacket 1"},
        {0, "CDoublePacket 10", "CDoublePacket 0"},    {7, "CDoublePacket 30", "CDoublePacket 0"},
        {1, "CDoublePacket 10", "CDoublePacket 0"},    {3, "CDoublePacket 30", "CDoublePacket 0"},
    };
    const Table tables[] = {
        {{1, 2, 3}, {10, 20, 30}, threePoints},
        {{3, 2, 1}, {30, 20, 10}, threePoints},
        {{5}, {42, 99},
         {{5, "CDoublePacket 42", "CDoublePacket 0"},
          {-1, "CDoublePacket 42", "CDoublePacket 0"},
          {8, "CDoublePacket 42", "CDoublePacket 0"}}},
    };
    for (const Table& t : tables) {
        NodeScheme scheme({"NodeApprox"});
        scheme.Node("x", "TTestSource")
            .Node("y", "TTestSource")
            .Node("in", "TTestSource")
            .Node("a", "TNodeApprox")
            .Node("out", "TTestSink")
            .Node("inter", "TTestSink")
            .Wire("x.out", "a.vecx")
            .Wire("y.out", "a.vecy")
            .Wire("in.out", "a.appx")
            .Wire("a.appy", "out.in")
            .Wire("a.inter", "inter.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        scheme.Source("x").Send(Vector(t.x));
        scheme.Source("y").Send(Vector(t.y));
        Texts values, flags;
        for (const Case& c : t.cases) {
            scheme.Source("in").Send(Number(c.x));
            values.push_back(c.y);
            flags.push_back(c.flag);
        }
        ASSERT_TRUE(scheme.WaitForPackets("out", static_cast<int>(values.size())));
        ASSERT_TRUE(scheme.WaitForPackets("inter", static_cast<int>(flags.size())));
        ASSERT_TRUE(scheme.Settle());
        EXPECT_EQ(scheme.Packets("out"), values) << *t.x.begin();
        EXPECT_EQ(scheme.Packets("inter"), flags) << *t.x.begin();
        EXPECT_EQ(scheme.Reports(), Texts{});
    }
}

// A vector is looked up element by element; the flag is set when any element was interpolated.
TEST_F(Approx, VectorsAreLookedUpInPlaceWithOneFlag)
{
    Open();
    Table(Vector({1, 2, 3}), Vector({10, 20, 30}));
    Look(Vector({1, 2.25}));
    Look(Vector({1, 2}));
    Look(Vector({}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    ASSERT_TRUE(scheme.WaitForPackets("inter", 3));
    EXPECT_EQ(scheme.Packets("out"),
              (Texts{"CDoubleVector 10 22.5", "CDoubleVector 10 20", "CDoubleVector"}));
    EXPECT_EQ(scheme.Packets("inter"),
              (Texts{"CDoublePacket 1", "CDoublePacket 0", "CDoublePacket 0"}));
}

// A vector part leaves as a part, with its offset and full size.
TEST_F(Approx, AVectorPartKeepsItsPlace)
{
    Open();
    Table(Vector({0, 10}), Vector({0, 100}));
    auto* part = new FlowCore::CDoubleVectorPart(2, 8, 3);
    part->SetValue(0, 2.5);
    part->SetValue(1, 10);
    Look(part);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    auto copies = scheme.Sink("out").Copies();
    auto* out = dynamic_cast<FlowCore::CDoubleVectorPart*>(copies.front().get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Offset(), 3u);
    EXPECT_EQ(out->FullSize(), 8u);
    EXPECT_EQ(out->Size(), 2u);
    EXPECT_DOUBLE_EQ(out->GetValue(0), 25.0);
    EXPECT_DOUBLE_EQ(out->GetValue(1), 100.0);
}

TEST_F(Approx, AKeptTableServesEveryPacketUntilANewOneArrives)
{
    Open(R"(<parameters parametric="true"/>)");
    Table(Vector({0, 1}), Vector({0, 10}));
    Look(Number(0.25));
    Look(Number(0.5));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    ASSERT_TRUE(scheme.Settle());
    Table(Vector({0, 1}), Vector({0, -10}));
    Look(Number(0.25));
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    EXPECT_EQ(scheme.Packets("out"),
              (Texts{"CDoublePacket 2.5", "CDoublePacket 5", "CDoublePacket -2.5"}));
}

// `parametric` false: a table serves one packet; the next waits for the next table.
TEST_F(Approx, ATableUsedOnceLeavesTheNextPacketWaiting)
{
    Open(R"(<parameters parametric="false"/>)");
    Table(Vector({0, 1}), Vector({0, 10}));
    Look(Number(0.25));
    Look(Number(0.25));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 1);
    EXPECT_TRUE(AbscissasWait());
    Table(Vector({0, 1}), Vector({0, 100}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoublePacket 2.5", "CDoublePacket 25"}));
    EXPECT_FALSE(AbscissasWait());
}

TEST_F(Approx, WithoutATablePacketsWait)
{
    Open();
    Look(Number(1));
    scheme.Source("x").Send(Vector({1, 2}));   // half a table
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(AbscissasWait());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
}

// A table whose ordinates are fewer than its abscissas, or without abscissas, is reported and
// dropped: the packets on "appx" wait for a table that can serve them instead of being read
// past the table's end.
TEST(NodeApprox, ATableThatCannotServeIsReportedAndDropped)
{
    struct Case {
        std::initializer_list<double> x, y;
    };
    const Case cases[] = {{{1, 2, 3}, {10, 20}}, {{}, {10, 20}}, {{}, {}}, {{1, 2}, {}}};
    for (const Case& c : cases) {
        NodeScheme scheme({"NodeApprox"});
        scheme.Node("x", "TTestSource")
            .Node("y", "TTestSource")
            .Node("in", "TTestSource")
            .Node("a", "TNodeApprox")
            .Node("out", "TTestSink")
            .Wire("x.out", "a.vecx")
            .Wire("y.out", "a.vecy")
            .Wire("in.out", "a.appx")
            .Wire("a.appy", "out.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        scheme.Source("x").Send(Vector(c.x));
        scheme.Source("y").Send(Vector(c.y));
        scheme.Source("in").Send(Number(2.5));
        ASSERT_TRUE(scheme.Settle());
        EXPECT_EQ(scheme.Sink("out").Count(), 0) << c.x.size() << " " << c.y.size();
        EXPECT_TRUE(scheme.Find("a")->GetInLinkPoint(2u)->GetPacketReady());
        EXPECT_EQ(scheme.Reports(),
                  Texts{"VectorX->Size()>0 && VectorY->Size()>=VectorX->Size()"});
        scheme.Source("x").Send(Vector({2, 3}));
        scheme.Source("y").Send(Vector({20, 30, 40}));   // more ordinates than needed: fine
        ASSERT_TRUE(scheme.WaitForPackets("out", 1));
        EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 25"});
    }
}

TEST_F(Approx, WithInterUnwiredNoFlagsAreMade)
{
    Open({}, /*wireInter=*/false);
    Table(Vector({1, 2}), Vector({10, 20}));
    Look(Number(1.25));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 12.5"});
    EXPECT_EQ(scheme.Sink("inter").Count(), 0);
}

TEST_F(Approx, PacketsOfTheWrongClassAreReportedAndDropped)
{
    Open();
    Table(new FlowCore::CStringPacket("x"), Vector({10, 20}));
    Look(Number(1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(AbscissasWait());   // the table is incomplete
    Table(Vector({1, 2}), Vector({10, 20}));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    Look(new FlowCore::CStringPacket("1.5"));
    Look(Number(2));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoublePacket 10", "CDoublePacket 20"}));
    EXPECT_EQ(scheme.Reports(),
              (Texts{"(VectorX = dynamic_cast<CDoubleVector *>(iVecX->GetPacketCopyAndRelease()))"
                     " != NULL",
                     "!(pVector==NULL && pScalar==NULL)"}));
}

// With "appy" blocked, one result waits in the node and further packets stay queued; so does a
// new table, which must not change the results already computed.
TEST_F(Approx, ABlockedOutputLeavesPacketsAndTablesQueued)
{
    Open();
    Table(Vector({0, 1}), Vector({0, 1}));
    scheme.Sink("out").Hold();
    for (int i = 0; i < 12; ++i)
        Look(Number(0.5));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(AbscissasWait());
    scheme.Source("x").Send(Vector({0, 1}));
    scheme.Source("y").Send(Vector({0, 2}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(scheme.Find("a")->GetInLinkPoint(0u)->GetPacketReady());
    scheme.Sink("out").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("out", 12));
    ASSERT_TRUE(scheme.Settle());
    const Texts out = scheme.Packets("out");
    EXPECT_EQ(out.front(), "CDoublePacket 0.5");
    EXPECT_EQ(out.back(), "CDoublePacket 1");   // after the new table
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(Approx, ARestartForgetsTheTable)
{
    Open();
    Table(Vector({0, 1}), Vector({0, 10}));
    Look(Number(1));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    scheme.Start();
    Look(Number(1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 1);
    EXPECT_TRUE(AbscissasWait());
}

} // namespace
