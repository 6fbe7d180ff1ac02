// The trigger node in real schemes: values held, one copy per trigger, the delay, and the
// blocking of triggers while a copy waits.
#include <gtest/gtest.h>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Number;
using nodetest::Texts;

class Trigger : public ::testing::Test {
protected:
    // values -> t.value, triggers -> t.trigger, t.value -> out.
    void Open(const std::string& parameters = {})
    {
        scheme.Node("values", "TTestSource")
            .Node("triggers", "TTestSource")
            .Node("t", "TNodeTrigger", parameters)
            .Node("out", "TTestSink")
            .Wire("values.out", "t.value")
            .Wire("triggers.out", "t.trigger")
            .Wire("t.value", "out.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Value(double v) { scheme.Source("values").Send(Number(v)); }
    void Triggers(int n)
    {
        for (int i = 0; i < n; ++i)
            scheme.Source("triggers").Send(new FlowCore::CStringPacket("any"));
    }
    bool TriggerWaits()
    {
        return scheme.Find("t")->GetInLinkPoint(1u)->GetPacketReady();
    }

    NodeScheme scheme{{"NodeTrigger"}};
};

TEST(NodeTriggerLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeTrigger", "TNodeTrigger");
}

TEST_F(Trigger, EachTriggerReleasesACopyOfTheLastValue)
{
    Open(R"(<parameters delay="0"/>)");
    Value(1);
    ASSERT_TRUE(scheme.Settle());
    Triggers(2);
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    Value(2);
    ASSERT_TRUE(scheme.Settle());
    Triggers(1);
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"),
              (Texts{"CDoublePacket 1", "CDoublePacket 1", "CDoublePacket 2"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(Trigger, TriggersBeforeAnyValueWaitAndThenReleaseOneCopyEach)
{
    Open();
    Triggers(3);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
    EXPECT_TRUE(TriggerWaits());
    Value(7);
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"),
              (Texts{"CDoublePacket 7", "CDoublePacket 7", "CDoublePacket 7"}));
    EXPECT_FALSE(TriggerWaits());
}

// Each step takes at most one value: with two values waiting before the trigger, the copies
// follow the values one step behind each other, and the last value is the one held.
TEST_F(Trigger, TheSecondOfTwoValuesIsHeldForLaterTriggers)
{
    Open();
    Value(1);
    Value(2);
    ASSERT_TRUE(scheme.Settle());
    Triggers(1);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 2"});
}

// Values and a trigger already waiting when the trigger takes its first step: the copy carries
// the first value, and the second is held afterwards.
TEST(NodeTrigger, WithTwoValuesAndATriggerWaitingTheCopyCarriesTheFirst)
{
    NodeScheme scheme({"NodeTrigger"});
    scheme
        .Node("values", "TTestSource",
              R"(<parameters><p class="CDoublePacket" value="1"/>)"
              R"(<p class="CDoublePacket" value="2"/></parameters>)")
        .Node("triggers", "TTestSource", R"(<parameters><p class="CStringPacket" value="go"/></parameters>)")
        .Node("t", "TNodeTrigger")
        .Node("out", "TTestSink")
        .Wire("values.out", "t.value")
        .Wire("triggers.out", "t.trigger")
        .Wire("t.value", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 1"});
    scheme.Source("triggers").Send(new FlowCore::CStringPacket("again"));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoublePacket 1", "CDoublePacket 2"}));
}

TEST_F(Trigger, CopiesAreIndependentOfTheHeldPacket)
{
    Open();
    scheme.Source("values").Send(new FlowCore::CStringPacket("kept"));
    ASSERT_TRUE(scheme.Settle());
    Triggers(2);
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CStringPacket kept", "CStringPacket kept"}));
}

TEST_F(Trigger, NegativeDelayReleasesAtOnce)
{
    Open(R"(<parameters delay="-5"/>)");
    Value(4);
    Triggers(1);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 4"});
}

// A delayed copy leaves when its time comes, with no further packet arriving; so do the copies
// of the triggers that waited behind it, each after its own delay.
TEST_F(Trigger, DelayedCopiesLeaveWithoutFurtherTraffic)
{
    Open(R"(<parameters delay="0.2"/>)");
    Value(1);
    Triggers(2);
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoublePacket 1", "CDoublePacket 1"}));
    EXPECT_FALSE(TriggerWaits());
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// A delay that is no number is reported and taken as none.
TEST_F(Trigger, ADelayThatIsNoNumberIsReportedAndTakenAsNone)
{
    Open(R"(<parameters delay="NaN"/>)");
    EXPECT_EQ(scheme.Reports(),
              Texts{"!std::isnan(delay)\r\n(Задержка не является числом, копии выходят без "
                    "задержки)"});
    Value(4);
    Triggers(1);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 4"});
}

// A copy whose release time has not come stays in the node however many steps run; the next
// triggers wait behind it.
TEST_F(Trigger, ADelayedCopyWaitsAndHoldsBackFurtherTriggers)
{
    Open(R"(<parameters delay="100000"/>)");
    Value(1);
    Triggers(2);
    ASSERT_TRUE(scheme.Settle());
    for (int v = 2; v <= 4; ++v)   // every value gives the node a step
        Value(v);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
    EXPECT_TRUE(TriggerWaits());
    scheme.Stop();   // the waiting copy is deleted with the node's state (leak check: ASan)
}

// The pending-slot rule: with the output's queue full, one copy waits in the node and the next
// trigger stays queued at the input until that copy has left.
TEST_F(Trigger, AFullOutputHoldsTheCopyAndLeavesTriggersQueued)
{
    Open();
    scheme.Sink("out").Hold();
    Value(5);
    Triggers(12);   // 10 fill the output's queue, 1 waits in the node, 1 at the input
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(TriggerWaits());
    EXPECT_EQ(scheme.Source("triggers").Waiting(), 0);
    scheme.Sink("out").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("out", 12));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 12);
    EXPECT_FALSE(TriggerWaits());
}

TEST_F(Trigger, WithoutParametersTheDelayIsZeroAndARestartForgetsTheValue)
{
    Open();
    Value(3);
    Triggers(1);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    scheme.Start();
    Triggers(1);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 1);   // nothing held in the new run
    Value(6);
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoublePacket 3", "CDoublePacket 6"}));
}

TEST_F(Trigger, AnUnwiredOutputDropsTheCopies)
{
    scheme.Node("values", "TTestSource")
        .Node("triggers", "TTestSource")
        .Node("t", "TNodeTrigger")
        .Wire("values.out", "t.value")
        .Wire("triggers.out", "t.trigger");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    Value(1);
    Triggers(15);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Source("triggers").Waiting(), 0);
    EXPECT_FALSE(TriggerWaits());
    EXPECT_EQ(scheme.Reports(), Texts{});
}

} // namespace
