// The constant node in real schemes: one packet per run, made from its parameters.
#include <gtest/gtest.h>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Texts;

// Initialize reports the failed condition and, in brackets after a CR LF, its message. Both halves
// must match its strings exactly, so changing the wording there means changing it here.
const char* const kNoPacket = "PacketToSend\r\n(Невозможно десериализировать объект)";

TEST(NodeConstLibrary, ExportsNameAndAcceptsNullDestruction)
{
    NodeLibrary library("NodeConst");
    ASSERT_TRUE(library.Loaded());
    const char* first = library.GetPluginName();   // before any instance exists
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "TNodeConst");
    // EXPECT_EQ compares the two pointers, not the characters: the name must stay at one address
    // between calls.
    EXPECT_EQ(library.GetPluginName(), first);
    EXPECT_EQ(library.DestroyInstance(nullptr), 0);
    FlowCore::IBasePluginInterface* node = library.CreateInstance();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClassNameA(), "TNodeConst");
    // Register gives the node just the output "value", so a constant cannot be driven by other
    // nodes.
    EXPECT_EQ(node->GetInLinkPointsCount(), 0u);
    EXPECT_EQ(library.DestroyInstance(node), 0);
}

// Const(1.5) -> Trigger.value; triggers from a source; copies recorded.
class ConstThroughTrigger : public ::testing::Test {
protected:
    ConstThroughTrigger()
    {
        scheme.Node("c", "TNodeConst", R"(<parameters class="CDoublePacket" value="1.5"/>)")
            .Node("t", "TNodeTrigger")
            .Node("triggers", "TTestSource")
            .Node("out", "TTestSink")
            .Wire("c.value", "t.value")
            .Wire("triggers.out", "t.trigger")
            .Wire("t.value", "out.in");
    }
    // Sends n packets one after another. Ownership goes to the source; nothing here deletes them.
    void Trigger(int n)
    {
        for (int i = 0; i < n; ++i)
            scheme.Source("triggers").Send(new FlowCore::CStringPacket("go"));
    }
    NodeScheme scheme{{"NodeConst", "NodeTrigger"}};
};

// The constant node sends 1.5 once, yet three triggers must give three packets, so the repeats
// come from the trigger node holding its value.
TEST_F(ConstThroughTrigger, EveryTriggerReleasesTheConstant)
{
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    Trigger(3);
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    // Waiting for three packets would not reveal a fourth. Settling first gives a surplus packet
    // time to reach the sink before the exact comparison.
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoublePacket 1.5", "CDoublePacket 1.5",
                                            "CDoublePacket 1.5"}));
    scheme.Stop();
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// The trigger keeps the constant between runs only while it is initialised; a new run starts
// empty, so a trigger releases something only because the constant came again, once.
TEST_F(ConstThroughTrigger, EachRunSendsTheConstantAgainOnce)
{
    ASSERT_EQ(scheme.Open(), 0);
    // The sink's count runs on across restarts, so the run number is also the expected total: 1
    // after the first run, 2 after the second.
    for (int run = 1; run <= 2; ++run) {
        scheme.Start();
        Trigger(1);
        ASSERT_TRUE(scheme.WaitForPackets("out", run)) << "run " << run;
        ASSERT_TRUE(scheme.Settle());
        scheme.Stop();
        EXPECT_EQ(scheme.Sink("out").Count(), run);
    }
}

// The sink sees the constant directly: exactly one packet per run.
TEST(NodeConst, SendsOnePacketPerRun)
{
    NodeScheme scheme({"NodeConst"});
    scheme.Node("c", "TNodeConst", R"(<parameters class="CStringPacket" value="hello"/>)")
        .Node("out", "TTestSink")
        .Wire("c.value", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    // Initialize fills the slot again from the same parameters. Had either run sent its packet
    // twice, the final list would hold more than two texts.
    scheme.Start();
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CStringPacket hello", "CStringPacket hello"}));
}

TEST(NodeConst, MakesEveryKindOfPacketFromItsParameters)
{
    struct Case {
        const char* parameters;
        const char* packet;
    };
    // Each row pairs a parameters element with the text the sink records. In the CStructure row
    // the nested element comes back unchanged, while the root is written as <packet> and without
    // its class attribute.
    const Case cases[] = {
        {R"(<parameters class="CDoublePacket" value="-2.25"/>)", "CDoublePacket -2.25"},
        {R"(<parameters class="CStringPacket" value="text"/>)", "CStringPacket text"},
        {R"(<parameters class="CDoubleVector" vector="1 2 3.5"/>)", "CDoubleVector 1 2 3.5"},
        {R"(<parameters class="CStructure"><element class="CDoublePacket" value="4"/></parameters>)",
         "CStructure <packet><element class=\"CDoublePacket\" value=\"4\"/></packet>"},
    };
    // A fresh scheme for each row starts the packets and reports from nothing, so waiting for one
    // packet is enough.
    for (const Case& c : cases) {
        NodeScheme scheme({"NodeConst"});
        scheme.Node("c", "TNodeConst", c.parameters).Node("out", "TTestSink").Wire("c.value", "out.in");
        ASSERT_EQ(scheme.Open(), 0) << c.parameters;
        scheme.Start();
        ASSERT_TRUE(scheme.WaitForPackets("out", 1)) << c.parameters;
        EXPECT_EQ(scheme.Packets("out"), Texts{c.packet});
        EXPECT_EQ(scheme.Reports(), Texts{});
    }
}

// With no packet to cast, the slot stays empty and Initialize reports it but still returns 0. Both
// sources feed the same sink input, so the single 8 at the end shows that the constant node sent
// nothing and did not block the other.
TEST(NodeConst, UnknownClassIsReportedAndTheSchemeStillRuns)
{
    NodeScheme scheme({"NodeConst"});
    scheme.Node("c", "TNodeConst", R"(<parameters class="CNoSuchPacket" value="1"/>)")
        .Node("src", "TTestSource")
        .Node("out", "TTestSink")
        .Wire("c.value", "out.in")
        .Wire("src.out", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // Read straight after Start, without settling: the report comes from Initialize, not from a
    // later Process step.
    EXPECT_EQ(scheme.Reports(), Texts{kNoPacket});
    // The report names the node.
    ASSERT_EQ(scheme.Boxes().size(), 1u);
    // Reports holds just the check, while the box text also carries the place and the quoted node
    // name, which Initialize passes as Name().
    EXPECT_NE(scheme.Boxes()[0].text.find("\"c\""), std::string::npos);
    EXPECT_NE(scheme.Boxes()[0].text.find("NodeConst"), std::string::npos);
    EXPECT_NE(scheme.Boxes()[0].text.find("TNodeConst::Initialize"), std::string::npos);
    // The rest of the scheme runs.
    scheme.Source("src").Send(new FlowCore::CDoublePacket(8));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 8"});
}

// An object that is no CBasePacket fails the dynamic_cast, is deleted in Initialize and leaves the
// slot empty, hence the same report as for an unknown class.
TEST(NodeConst, ANonPacketClassIsReported)
{
    NodeScheme scheme({"NodeConst"});
    scheme.Node("c", "TNodeConst", R"(<parameters class="CObject"/>)")
        .Node("out", "TTestSink")
        .Wire("c.value", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // A packet that must not come cannot be waited for, so the scheme settles before the count is
    // compared with 0.
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Reports(), Texts{kNoPacket});
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
}

// Initialize returns at the null check, before it tests the slot, so this one report appears
// without the deserialisation failure following it.
TEST(NodeConst, WithoutParametersReportsAndSendsNothing)
{
    NodeScheme scheme({"NodeConst"});
    scheme.Node("c", "TNodeConst").Node("out", "TTestSink").Wire("c.value", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Reports(), Texts{"ANode!=NULL"});
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
}

// The link test must stay first in Initialize. If parameters were examined before it, "c" would
// report its unknown class and "d" its absent parameters.
TEST(NodeConst, UnwiredOutputMakesNoPacketAndReportsNothing)
{
    NodeScheme scheme({"NodeConst"});
    // Even parameters that could give no packet are not looked at.
    scheme.Node("c", "TNodeConst", R"(<parameters class="CNoSuchPacket"/>)")
        .Node("d", "TNodeConst");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.Settle());
    // Stopping before the reports are read means that anything reported while the run ends would
    // count too.
    scheme.Stop();
    EXPECT_EQ(scheme.Reports(), Texts{});
}

} // namespace
