// The funnel node in real schemes: the latest packet of every input kept, the index from the
// setting, numbers and texts, and the reports of bad indexes.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Texts;

// The failed condition as the node reports it for an index outside its inputs. The tests compare
// whole report texts, so this must match the string in TakeIndex character for character.
const char* const kOutside = "idx>=0 && idx<iThread.size()";
// The condition and its message joined as they appear in a report: the condition, a CR LF, then
// the message in parentheses.
const char* const kBadIndex = "1==0\r\n(Неверное значение на входе index)";

// Returns the base pointer so that the captureless lambdas in the case table below, which return
// its result, all convert to one function pointer type.
FlowCore::CBasePacket* Text(const char* text)
{
    return new FlowCore::CStringPacket(text);
}

// t1..tN -> f.thread1..N, idx -> f.index, f.thread -> out, f.index -> echo.
class Funnel : public ::testing::Test {
protected:
    // Ports are numbered from 1 but indexes from 0: index 2 selects f.thread3, fed by t3. `count`
    // sets only how many sources are wired. It must not exceed the node's own count, which is 5
    // when the parameters name none, so by default thread4 and thread5 stay unwired.
    void Open(const std::string& parameters, int count = 3)
    {
        scheme.Node("f", "TNodeFunnel", parameters)
            .Node("idx", "TTestSource")
            .Node("out", "TTestSink")
            .Node("echo", "TTestSink")
            .Wire("idx.out", "f.index")
            .Wire("f.thread", "out.in")
            .Wire("f.index", "echo.in");
        for (int k = 1; k <= count; ++k)
            scheme.Node("t" + std::to_string(k), "TTestSource")
                .Wire("t" + std::to_string(k) + ".out", "f.thread" + std::to_string(k));
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Thread(int k, const char* text) { scheme.Source("t" + std::to_string(k)).Send(Text(text)); }
    void Index(FlowCore::CBasePacket* packet) { scheme.Source("idx").Send(packet); }
    void Index(double value) { Index(static_cast<FlowCore::CBasePacket*>(new FlowCore::CDoublePacket(value))); }
    // Needed for a literal 0, which converts equally well to a null packet pointer and to a
    // double: without this exact match Index(0) would be ambiguous.
    void Index(int value) { Index(double(value)); }
    // Finds the input by number: the node registers "index" first, as input 0, so "threadK" is
    // input K. A change of the order in Register would break this.
    bool ThreadWaits(int k) { return scheme.Find("f")->GetInLinkPoint(unsigned(k))->GetPacketReady(); }

    NodeScheme scheme{{"NodeFunnel"}};
};

TEST(NodeFunnelLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeFunnel", "TNodeFunnel");
}

// With the selection at -1 Process skips TakeThreads, so packets are not even stored but stay at
// their inputs.
TEST_F(Funnel, WithoutAnIndexNothingPassesAndPacketsWait)
{
    Open({});
    Thread(1, "a");
    Thread(3, "c");
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
    EXPECT_TRUE(ThreadWaits(1));
    EXPECT_TRUE(ThreadWaits(3));
    // Nothing is stored yet, so the index alone sends nothing. The same step then runs
    // TakeThreads, which stores "a" from input 0, finds input 1 empty, and stores and sends "c"
    // from input 2.
    Index(2);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CStringPacket c"});
    // "a" was taken on the way to the selected input, though it was not sent.
    EXPECT_FALSE(ThreadWaits(1));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(Funnel, TheSelectedInputPassesAndTheOthersAreKept)
{
    Open(R"(<parameters count="3" index="2"/>)");
    Thread(3, "c1");
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    // Both go into the same slot: a2 replaces a1, so a1 can no longer be sent.
    Thread(1, "a1");
    Thread(1, "a2");
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 1);
    // Selecting input 0 sends its latest packet at once, and again each time.
    Index(0);
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    Index(0);
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    Index(2);
    ASSERT_TRUE(scheme.WaitForPackets("out", 4));
    // Input 1 has nothing stored: selecting it sends nothing until it yields.
    Index(1);
    // No packet on "out" marks this index as handled, so the test waits for its echo, the fourth
    // after 0, 0 and 2.
    ASSERT_TRUE(scheme.WaitForPackets("echo", 4));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 4);
    Thread(2, "b1");
    ASSERT_TRUE(scheme.WaitForPackets("out", 5));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CStringPacket c1", "CStringPacket a2", "CStringPacket a2",
                                            "CStringPacket c1", "CStringPacket b1"}));
    // The index 2 from the setting is missing here: only indexes that arrive as packets are
    // echoed.
    EXPECT_EQ(scheme.Packets("echo"), (Texts{"CDoublePacket 0", "CDoublePacket 0",
                                             "CDoublePacket 2", "CDoublePacket 1"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST(NodeFunnelIndex, TextsAndNumbersSelect)
{
    struct Case {
        // A function, not a packet, so that each packet is created only when its case sends it.
        FlowCore::CBasePacket* (*index)();
        const char* echo;
        const char* out;
    };
    // Texts match exactly, so "True" and " true" give 0. Numbers are truncated toward zero, 1.9 to
    // 1 and -0.5 to 0, but their packet is echoed unchanged, while a text is replaced by its
    // number.
    const Case cases[] = {
        {[] { return Text("true"); }, "CDoublePacket 1", "CStringPacket second"},
        {[] { return Text("1"); }, "CDoublePacket 1", "CStringPacket second"},
        {[] { return Text("false"); }, "CDoublePacket 0", "CStringPacket first"},
        {[] { return Text("0"); }, "CDoublePacket 0", "CStringPacket first"},
        {[] { return Text("yes"); }, "CDoublePacket 0", "CStringPacket first"},
        {[] { return Text("True"); }, "CDoublePacket 0", "CStringPacket first"},
        {[] { return Text(" true"); }, "CDoublePacket 0", "CStringPacket first"},
        {[] { return Text(""); }, "CDoublePacket 0", "CStringPacket first"},
        {[]() -> FlowCore::CBasePacket* { return new FlowCore::CDoublePacket(1.9); }, "CDoublePacket 1.9",
         "CStringPacket second"},
        {[]() -> FlowCore::CBasePacket* { return new FlowCore::CDoublePacket(-0.5); }, "CDoublePacket -0.5",
         "CStringPacket first"},
    };
    for (const Case& c : cases) {
        NodeScheme scheme({"NodeFunnel"});
        // Index 2 selects thread3, which has no source: both texts are stored without being sent,
        // and either index, 0 or 1, is a real change.
        scheme.Node("f", "TNodeFunnel", R"(<parameters count="3" index="2"/>)")
            .Node("idx", "TTestSource")
            .Node("t1", "TTestSource", R"(<parameters><p class="CStringPacket" value="first"/></parameters>)")
            .Node("t2", "TTestSource", R"(<parameters><p class="CStringPacket" value="second"/></parameters>)")
            .Node("out", "TTestSink")
            .Node("echo", "TTestSink")
            .Wire("idx.out", "f.index")
            .Wire("t1.out", "f.thread1")
            .Wire("t2.out", "f.thread2")
            .Wire("f.thread", "out.in")
            .Wire("f.index", "echo.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        ASSERT_TRUE(scheme.Settle());
        ASSERT_EQ(scheme.Sink("out").Count(), 0) << c.echo;
        scheme.Source("idx").Send(c.index());
        ASSERT_TRUE(scheme.WaitForPackets("out", 1)) << c.echo;
        ASSERT_TRUE(scheme.Settle());
        EXPECT_EQ(scheme.Packets("echo"), Texts{c.echo});
        EXPECT_EQ(scheme.Packets("out"), Texts{c.out}) << c.echo;
        EXPECT_EQ(scheme.Reports(), Texts{});
    }
}

// TakeThreads stops as soon as a packet is pending: index 1 makes it store "a", then store and
// send "b", and leave "c" for a later step.
TEST_F(Funnel, OneStepStoresUpToTheSelectedInputAndSendsItsCopy)
{
    Open({});
    Thread(1, "a");
    Thread(2, "b");
    Thread(3, "c");
    ASSERT_TRUE(scheme.Settle());
    Index(1);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CStringPacket b"});
    // All three were stored: each is sent on selection.
    Index(0);
    // Sent without waiting for the first: TakeIndex takes an index only when both pending slots
    // are empty, so "a" leaves before "c" is chosen.
    Index(2);
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CStringPacket b", "CStringPacket a", "CStringPacket c"}));
}

TEST_F(Funnel, BadIndexesAreReportedAndTheSelectionStays)
{
    Open(R"(<parameters count="3" index="0"/>)");
    Thread(1, "a");
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    // With three inputs the valid indexes are 0 to 2. 1e300 fails the 1e15 limit and NaN the
    // finite check, so neither is ever cast to an integer. -1 is refused too: a packet cannot
    // clear the selection.
    for (double bad : {3.0, -1.0, 1e300, std::nan("")})
        Index(bad);
    Index(new FlowCore::CDoubleVector(2));
    // Four echoes for five packets: a number is queued for the echo before its range is checked,
    // while the vector is dropped before that.
    ASSERT_TRUE(scheme.WaitForPackets("echo", 4));
    ASSERT_TRUE(scheme.Settle());
    // A refused index does not send the stored "a" again.
    EXPECT_EQ(scheme.Sink("out").Count(), 1);
    EXPECT_EQ(scheme.Packets("echo"), (Texts{"CDoublePacket 3", "CDoublePacket -1", "CDoublePacket 1e+300",
                                             "CDoublePacket nan"}));
    EXPECT_EQ(scheme.Reports(), (Texts{kOutside, kOutside, kOutside, kOutside, kBadIndex}));
    // Input 0 is still selected.
    Thread(1, "a2");
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(scheme.Packets("out").back(), "CStringPacket a2");
}

// "true" always means index 1, which a funnel with one input does not have. It is echoed and
// reported, and input 0 stays selected, so "a" still passes.
TEST_F(Funnel, ATrueTextWithASingleInputIsOutside)
{
    Open(R"(<parameters count="1" index="0"/>)", 1);
    Index(Text("true"));
    ASSERT_TRUE(scheme.WaitForPackets("echo", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Reports(), Texts{kOutside});
    Thread(1, "a");
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
}

TEST_F(Funnel, ARestartForgetsTheStoredPackets)
{
    Open(R"(<parameters count="3" index="0"/>)");
    Thread(2, "b");
    // Lets the node store "b" before the stop, so that there is something to forget.
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    scheme.Start();
    // Input 1 is selected with an empty slot, since Initialize and Finalize both clear the stored
    // packets: the index is echoed but nothing is sent.
    Index(1);
    ASSERT_TRUE(scheme.WaitForPackets("echo", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// The order of arrival does not matter: before the index comes the constants wait at their inputs,
// and after it 20 passes when it is taken. Either way it is sent once, and 10 is at most stored.
TEST(NodeFunnelConst, ConstantSourcesAndATextIndex)
{
    NodeScheme scheme({"NodeFunnel", "NodeConst"});
    scheme.Node("f", "TNodeFunnel", R"(<parameters count="2"/>)")
        .Node("c1", "TNodeConst", R"(<parameters class="CDoublePacket" value="10"/>)")
        .Node("c2", "TNodeConst", R"(<parameters class="CDoublePacket" value="20"/>)")
        .Node("ci", "TNodeConst", R"(<parameters class="CStringPacket" value="true"/>)")
        .Node("out", "TTestSink")
        .Wire("c1.value", "f.thread1")
        .Wire("c2.value", "f.thread2")
        .Wire("ci.value", "f.index")
        .Wire("f.thread", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 20"});
    EXPECT_EQ(scheme.Reports(), Texts{});
}

} // namespace
