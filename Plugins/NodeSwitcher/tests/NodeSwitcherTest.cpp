// The switcher node in real schemes: the mask from the setting, index and mask packets, outputs
// without wires, parametric and non-parametric gating, and masks no output can take.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Number;
using nodetest::Texts;

// Feeds numbered data packets and control packets into a switcher node and compares which sinks
// received what, along with the failures reported. SwitcherScheme builds, opens and starts the
// scheme in its constructor; the tests then send through its helpers. Data and control packets
// come over separate wires, so a test settles the scheme between them wherever the result depends
// on their order. The expected report text has to equal the node's own condition string character
// for character.
const char* const kRange = "Mask>=0 && Mask<(1<<m_PortsCount)";

FlowCore::CBasePacket* Text(const char* text)
{
    return new FlowCore::CStringPacket(text);
}

// The form in which the sink lists a number packet; whole numbers appear without a decimal point.
std::string Data(int k)
{
    return "CDoublePacket " + std::to_string(k);
}

// in -> s.thread, idx -> s.index, msk -> s.mask, s.threadK -> oK for the wired K,
// [s.index -> ie, s.mask -> me].
struct SwitcherScheme {
    SwitcherScheme(const std::string& parameters, int count, std::set<int> wired, bool echoes = true)
        : count(count), wired(wired)
    {
        scheme.Node("s", "TNodeSwitcher", parameters)
            .Node("in", "TTestSource")
            .Node("idx", "TTestSource")
            .Node("msk", "TTestSource")
            .Wire("in.out", "s.thread")
            .Wire("idx.out", "s.index")
            .Wire("msk.out", "s.mask");
        // Without these sinks the node's outputs "index" and "mask" are not linked, and it drops a
        // control packet right after reading it instead of passing it on.
        if (echoes)
            scheme.Node("ie", "TTestSink").Node("me", "TTestSink").Wire("s.index", "ie.in").Wire("s.mask", "me.in");
        for (int k : wired)
            scheme.Node("o" + std::to_string(k), "TTestSink")
                .Wire("s.thread" + std::to_string(k), "o" + std::to_string(k) + ".in");
        // EXPECT, because the fatal assertions cannot be used in a constructor.
        EXPECT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Send(int k) { scheme.Source("in").Send(Number(k)); }
    void Index(FlowCore::CBasePacket* p) { scheme.Source("idx").Send(p); }
    void Mask(FlowCore::CBasePacket* p) { scheme.Source("msk").Send(p); }
    // Every output's packets in order of outputs: "oK: <packet>".
    Texts Received()
    {
        // The set iterates in ascending order, so the list is grouped by output and only then by
        // arrival. Mask 5 with data 1 and 2 gives o1: 1, o1: 2, o3: 1, o3: 2. The list says
        // nothing about timing between outputs.
        Texts out;
        for (int k : wired)
            for (const std::string& p : scheme.Packets("o" + std::to_string(k)))
                out.push_back("o" + std::to_string(k) + ": " + p);
        return out;
    }
    // Port 2 is "thread", as the node registers its inputs in the order "mask", "index", "thread".
    bool DataWaits() { return scheme.Find("s")->GetInLinkPoint(2u)->GetPacketReady(); }

    NodeScheme scheme{{"NodeSwitcher"}};
    int count;
    std::set<int> wired;
};

TEST(NodeSwitcherLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeSwitcher", "TNodeSwitcher");
}

struct MaskCase {
    const char* what;
    std::string parameters;
    std::set<int> wired;
    // Left empty when the setting alone decides the mask; the loop then skips the control step.
    std::function<void(SwitcherScheme&)> control;   // control packets before the data
    Texts received;                                 // for the data packets 1 and 2
    Texts reports;
};

TEST(NodeSwitcherMask, ControlsSelectTheOutputs)
{
    const std::set<int> all{1, 2, 3, 4, 5};
    // With five outputs the valid masks are 0 to 31. Index 5 gives 1 << 5 = 32, which is reported
    // and has no bit for an output. Mask 33 is 32 + 1, so it is reported too, but bit 0 still
    // selects output 1. Fractions are cut off: index 1.9 becomes 1 and gives mask 2. 1e12 does not
    // fit into 32 bits and becomes mask 0, while -1 fits and sets all 32 bits.
    const MaskCase cases[] = {
        {"default index 0", "", all, {}, {"o1: " + Data(1), "o1: " + Data(2)}, {}},
        {"setting index 2", R"(<parameters count="5" index="2"/>)", all, {},
         {"o3: " + Data(1), "o3: " + Data(2)}, {}},
        {"index packet 0", R"(<parameters index="3"/>)", all, [](SwitcherScheme& s) { s.Index(Number(0)); },
         {"o1: " + Data(1), "o1: " + Data(2)}, {}},
        {"index text 3", "", all, [](SwitcherScheme& s) { s.Index(Text("3")); },
         {"o4: " + Data(1), "o4: " + Data(2)}, {}},
        {"index 1.9", "", all, [](SwitcherScheme& s) { s.Index(Number(1.9)); },
         {"o2: " + Data(1), "o2: " + Data(2)}, {}},
        {"mask 5", "", all, [](SwitcherScheme& s) { s.Mask(Number(5)); },
         {"o1: " + Data(1), "o1: " + Data(2), "o3: " + Data(1), "o3: " + Data(2)}, {}},
        {"mask 5, outputs 1 and 3 only", "", {1, 3}, [](SwitcherScheme& s) { s.Mask(Number(5)); },
         {"o1: " + Data(1), "o1: " + Data(2), "o3: " + Data(1), "o3: " + Data(2)}, {}},
        {"mask 6, output 2 only", "", {2}, [](SwitcherScheme& s) { s.Mask(Number(6)); },
         {"o2: " + Data(1), "o2: " + Data(2)}, {}},
        {"mask 0", "", all, [](SwitcherScheme& s) { s.Mask(Number(0)); }, {}, {}},
        {"mask 31", "", all, [](SwitcherScheme& s) { s.Mask(Number(31.7)); },
         {"o1: " + Data(1), "o1: " + Data(2), "o2: " + Data(1), "o2: " + Data(2), "o3: " + Data(1),
          "o3: " + Data(2), "o4: " + Data(1), "o4: " + Data(2), "o5: " + Data(1), "o5: " + Data(2)},
         {}},
        {"mask 4, output 3 unwired", "", {1, 2}, [](SwitcherScheme& s) { s.Mask(Number(4)); }, {}, {}},
        // Masks outside the outputs are reported; the bits of no output select nothing.
        {"index 5 of 5: mask 32", "", all, [](SwitcherScheme& s) { s.Index(Number(5)); }, {}, {kRange}},
        {"mask 33", "", all, [](SwitcherScheme& s) { s.Mask(Number(33)); },
         {"o1: " + Data(1), "o1: " + Data(2)}, {kRange}},
        // Shifts the 32-bit mask cannot express select nothing.
        {"index 32", "", all, [](SwitcherScheme& s) { s.Index(Number(32)); }, {}, {kRange}},
        {"index 33", "", all, [](SwitcherScheme& s) { s.Index(Number(33)); }, {}, {kRange}},
        {"index 1000", "", all, [](SwitcherScheme& s) { s.Index(Text("1000")); }, {}, {kRange}},
        {"index -1", "", all, [](SwitcherScheme& s) { s.Index(Number(-1)); }, {}, {kRange}},
        {"index NaN", "", all, [](SwitcherScheme& s) { s.Index(Number(std::nan(""))); }, {}, {kRange}},
        {"setting index 40", R"(<parameters index="40"/>)", all, {}, {}, {kRange}},
        {"setting index -3", R"(<parameters index="-3"/>)", all, {}, {}, {kRange}},
        {"mask 1e12", "", all, [](SwitcherScheme& s) { s.Mask(Number(1e12)); }, {}, {kRange}},
        // A negative mask is reported and stays in force as its bit pattern.
        {"mask -1", "", {2, 5}, [](SwitcherScheme& s) { s.Mask(Number(-1)); },
         {"o2: " + Data(1), "o2: " + Data(2), "o5: " + Data(1), "o5: " + Data(2)}, {kRange}},
    };
    for (const MaskCase& c : cases) {
        // A new scheme for each case, since both the mask and the collected reports would
        // otherwise carry over.
        SwitcherScheme s(c.parameters, 5, c.wired);
        if (c.control) {
            c.control(s);
            // The control packet must have taken effect before data is sent, or the first data
            // packet could still leave under the mask from the setting.
            ASSERT_TRUE(s.scheme.Settle()) << c.what;
        }
        s.Send(1);
        // A second packet shows that the mask stays in force after its first use.
        s.Send(2);
        ASSERT_TRUE(s.scheme.Settle()) << c.what;
        EXPECT_EQ(s.Received(), c.received) << c.what;
        EXPECT_EQ(s.scheme.Reports(), c.reports) << c.what;
        // Holds for the masks that select nothing as well: the node then takes the data packet and
        // discards it, so the input does not block.
        EXPECT_FALSE(s.DataWaits()) << c.what;
    }
}

// Index 31 gives mask 2^31, which is in range because the check covers at most 32 bits; packet 1
// goes to output 32. Index 32 is reported and selects nothing, so packet 2 is lost. 4294967295 is
// 2^32 - 1 and sets every bit, so packet 3 reaches outputs 1 and 32. Output 33 is wired but has no
// bit in the mask, and it stays empty.
TEST(NodeSwitcherMask, ACountOfThirtyTwoOrMoreReachesTheLastOutputs)
{
    SwitcherScheme s(R"(<parameters count="40" index="31"/>)", 40, {1, 32, 33});
    s.Send(1);
    ASSERT_TRUE(s.scheme.Settle());
    s.Index(Number(32));   // beyond the 32-bit mask: nothing
    ASSERT_TRUE(s.scheme.Settle());
    s.Send(2);
    ASSERT_TRUE(s.scheme.Settle());
    s.Mask(Number(4294967295.0));   // every bit: outputs 1 .. 32
    ASSERT_TRUE(s.scheme.Settle());
    s.Send(3);
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Received(), (Texts{"o1: " + Data(3), "o32: " + Data(1), "o32: " + Data(3)}));
    EXPECT_EQ(s.scheme.Reports(), Texts{kRange});
}

// No data is sent: in parametric operation control packets are taken on their own. They are passed
// on as the packets they were, so the text "0" arrives as a text and not as a number.
TEST(NodeSwitcherMask, ControlPacketsArePassedOn)
{
    SwitcherScheme s("", 5, {1, 2});
    s.Index(Number(1));
    s.Index(Text("0"));
    s.Mask(Number(3));
    ASSERT_TRUE(s.scheme.WaitForPackets("me", 1));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Packets("ie"), (Texts{"CDoublePacket 1", "CStringPacket 0"}));
    EXPECT_EQ(s.scheme.Packets("me"), Texts{"CDoublePacket 3"});
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(NodeSwitcherGating, NotParametricLetsOneDataPacketThroughPerControlPacket)
{
    // The default mask 1 would select output 1, yet nothing moves before the first control packet.
    // Index 1 then sends packet 1 to output 2, mask 5 sends packet 2 to outputs 1 and 3, and index
    // 2 gives mask 4 and sends packet 3 to output 3. The pairing must be the same with and without
    // sinks for the control packets.
    for (bool echoes : {true, false}) {
        SwitcherScheme s(R"(<parameters parametric="false"/>)", 5, {1, 2, 3}, echoes);
        for (int k = 1; k <= 4; ++k)
            s.Send(k);
        ASSERT_TRUE(s.scheme.Settle());
        EXPECT_TRUE(s.Received().empty());
        EXPECT_TRUE(s.DataWaits());
        s.Index(Number(1));
        ASSERT_TRUE(s.scheme.WaitForPackets("o2", 1));
        ASSERT_TRUE(s.scheme.Settle());
        s.Mask(Number(5));
        ASSERT_TRUE(s.scheme.WaitForPackets("o3", 1));
        // Settling keeps the pairing fixed: if a mask and an index packet were ready together, the
        // node would take the index first.
        ASSERT_TRUE(s.scheme.Settle());
        s.Index(Text("2"));
        ASSERT_TRUE(s.scheme.WaitForPackets("o3", 2));
        ASSERT_TRUE(s.scheme.Settle());
        EXPECT_EQ(s.Received(), (Texts{"o1: " + Data(2), "o2: " + Data(1), "o3: " + Data(2),
                                       "o3: " + Data(3)}))
            << echoes;
        EXPECT_TRUE(s.DataWaits()) << echoes;   // the fourth waits for a control packet
        EXPECT_EQ(s.scheme.Reports(), Texts{});
    }
}

TEST(NodeSwitcherGating, ControlPacketsWithoutEchoWiresAreNotHeldBack)
{
    SwitcherScheme s("", 5, {1, 2, 3}, false);
    for (int k = 0; k < 25; ++k)
        s.Index(Number(k % 3));
    ASSERT_TRUE(s.scheme.Settle());
    // Port 1 is "index". A control packet kept in its slot would stop the next one from being
    // taken, so an empty input shows that the slot was freed each time.
    EXPECT_FALSE(s.scheme.Find("s")->GetInLinkPoint(1u)->GetPacketReady());
    s.Send(7);
    ASSERT_TRUE(s.scheme.WaitForPackets("o1", 1));   // 24 % 3 == 0
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

// One blocked output holds back the others: the node takes the next data packet only when the
// slots of all outputs are empty. Sink o2 is free to receive but still stops at 11.
TEST(NodeSwitcherGating, ADataPacketWaitsUntilEveryCopyOfTheLastHasLeft)
{
    SwitcherScheme s("", 5, {1, 2});
    s.Mask(Number(3));
    ASSERT_TRUE(s.scheme.Settle());
    s.scheme.Sink("o1").Hold();
    for (int k = 1; k <= 12; ++k)
        s.Send(k);
    ASSERT_TRUE(s.scheme.Settle());
    // Ten in the queue of "thread1", one in its slot, the twelfth waits at the input.
    EXPECT_EQ(s.scheme.Sink("o2").Count(), 11);
    EXPECT_TRUE(s.DataWaits());
    s.scheme.Sink("o1").Resume();
    ASSERT_TRUE(s.scheme.WaitForPackets("o1", 12));
    ASSERT_TRUE(s.scheme.WaitForPackets("o2", 12));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

// Setting index 1 gives mask 2. The conversion of "two" throws before the mask is assigned, so
// data still goes to output 2.
TEST(NodeSwitcherText, ATextThatIsNoIntegerLeavesTheMask)
{
    SwitcherScheme s(R"(<parameters index="1"/>)", 5, {1, 2});
    s.Index(Text("two"));
    ASSERT_TRUE(s.scheme.Settle());
    s.Send(1);
    ASSERT_TRUE(s.scheme.WaitForPackets("o2", 1));
    EXPECT_EQ(s.Received(), Texts{"o2: " + Data(1)});
    // The conversion error is reported by the framework around the processing step.
    bool reported = false;
    // Only part of the message is searched for, so that any text around it does not matter.
    for (const auto& box : s.scheme.Boxes())
        reported = reported || box.text.find("not a valid integer") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST(NodeSwitcherConst, ConstantSources)
{
    // Both control inputs are unwired, so the setting alone decides: index 2 gives mask 4, which
    // is output 3. Output 1 is wired to show that nothing strays there.
    NodeScheme scheme({"NodeSwitcher", "NodeConst"});
    scheme.Node("s", "TNodeSwitcher", R"(<parameters count="3" index="2"/>)")
        .Node("c", "TNodeConst", R"(<parameters class="CStringPacket" value="payload"/>)")
        .Node("o3", "TTestSink")
        .Node("o1", "TTestSink")
        .Wire("c.value", "s.thread")
        .Wire("s.thread1", "o1.in")
        .Wire("s.thread3", "o3.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.WaitForPackets("o3", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("o3"), Texts{"CStringPacket payload"});
    EXPECT_EQ(scheme.Packets("o1"), Texts{});
}

} // namespace
