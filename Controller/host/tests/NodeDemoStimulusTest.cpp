// The demo's stimulus node in a scheme: the display's "Stimulus" requests become the frequency
// bar's range in megahertz, every other state structure is dropped, and a bar wired behind it
// sweeps the requested range.
#include <gtest/gtest.h>

#include <string>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeScheme;
using nodetest::Texts;

// A state structure as the diagram node sends it: source, request name, Val1, Val2.
FlowCore::CStructure* State(const char* name, double val1, double val2)
{
    auto* state = new FlowCore::CStructure;
    state->InsertElement(new FlowCore::CStringPacket("S21"));
    state->InsertElement(new FlowCore::CStringPacket(name));
    state->InsertElement(new FlowCore::CDoublePacket(val1));
    state->InsertElement(new FlowCore::CDoublePacket(val2));
    return state;
}

TEST(NodeDemoStimulus, Exports)
{
    nodetest::ExpectLibraryExports("NodeDemoStimulus", "TNodeDemoStimulus");
}

TEST(NodeDemoStimulus, StimulusRequestsBecomeTheRangeInMegahertz)
{
    NodeScheme scheme({"NodeDemoStimulus"});
    scheme.Node("state", "TTestSource")
        .Node("stim", "TNodeDemoStimulus")
        .Node("out", "TTestSink")
        .Wire("state.out", "stim.state")
        .Wire("stim.minmax", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    scheme.Source("state").Send(State("Using", 1, 0));
    scheme.Source("state").Send(State("Stimulus", 4.5e9, 5.5e9));
    auto* shortState = new FlowCore::CStructure;   // not a request
    shortState->InsertElement(new FlowCore::CStringPacket("Stimulus"));
    scheme.Source("state").Send(shortState);
    scheme.Source("state").Send(State("Response", 3, 4));
    scheme.Source("state").Send(State("Stimulus", 6e9, 4e9));   // a reversed sweep keeps its order
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"),
              (Texts{"CDoubleVector 4500 5500", "CDoubleVector 6000 4000"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
    scheme.Stop();
}

TEST(NodeDemoStimulus, ABarBehindItSweepsTheRequestedRange)
{
    NodeScheme scheme({"NodeDemoStimulus", "NodeFreq"});
    scheme.Node("state", "TTestSource")
        .Node("stim", "TNodeDemoStimulus")
        .Node("freq", "TNodeFreq", R"(<parameters control="false"/>)")
        .Node("ans", "TTestSource")
        .Node("cmd", "TTestSink")
        .Wire("state.out", "stim.state")
        .Wire("stim.minmax", "freq.minmax")
        .Wire("ans.out", "freq.command")
        .Wire("freq.command", "cmd.in", 100);
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    scheme.Source("ans").Send(new FlowCore::CDevCommand(FlowCore::OB_RESET));
    ASSERT_TRUE(scheme.WaitForPackets("cmd", 1));
    scheme.Source("state").Send(State("Stimulus", 4.5e9, 5.5e9));
    ASSERT_TRUE(scheme.WaitForPackets("cmd", 2));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(devicetest::Summaries(scheme.Sink("cmd").Copies()),
              (Texts{"OB_SET P_FREQUENCY 0 501 200000000 100000000000",
                     "OB_SET P_FREQUENCY 4500000000 501 2000000 5500000000"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
    scheme.Stop();
}

} // namespace
