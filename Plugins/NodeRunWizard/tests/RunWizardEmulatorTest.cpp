// The run wizard node against the instrument emulator through the real VISA and device nodes:
// its commands go to the device node's "command" input and the device node's echoes come back.

#include <gtest/gtest.h>

#include "RunWizardScheme.h"
#include "TestSupport/EmulatorInstrument.h"

#ifdef EMULATOR_PROGRAM

namespace runwizardtest {
namespace {

using devicetest::EmulatorInstrument;

// The instrument, the run wizard "rw" on the device node's "command" link (its commands pass the
// capturing node "rwcap"), the device node's data to the sink "data", and "act" gating the
// device node; "grid" gives the device node its frequency grid.
struct EmulatorScheme : EmulatorInstrument {
    explicit EmulatorScheme(const std::string& parameters)
        : EmulatorInstrument({}, {}, {}, false, {NodeClass()})
    {
        scheme.Node("rw", "TNodeRunWizard", parameters)
            .Node("act", "TTestSource")
            .Node("data", "TTestSink")
            .Node("grid", "TTestSource")
            .Wire("grid.out", "dev.command")
            .Wire("act.out", "dev.active")
            .Node("rwcap", "TCapture")
            .Wire("rw.command", "rwcap.in")
            .Wire("rwcap.out", "dev.command")
            .Wire("dev.command", "rw.command")
            .Wire("dev.data", "data.in");
    }

    // Connects, lets the device node shake hands and waits until the node saw its first echo.
    TNodeRunWizard* Start()
    {
        if (!StartAndConnect())
            return nullptr;
        auto* node = dynamic_cast<TNodeRunWizard*>(scheme.Find("rw"));
        if (!node)
            return nullptr;
        scheme.Source("act").Send(nodetest::Number(1.0));
        if (!scheme.PumpUntil([node] { return node->GetStatusString().empty(); },
                              std::chrono::seconds(30)))
            return nullptr;
        return node;
    }
    // Waits until the run wizard sent `frame` ("OB_RUN id=7").
    bool Sent(const std::string& frame)
    {
        auto* sent = dynamic_cast<devicetest::TCapture*>(scheme.Find("rwcap"));
        return sent && scheme.PumpUntil(
                           [&] {
                               for (const std::string& f : sent->Seen())
                                   if (f == frame)
                                       return true;
                               return false;
                           },
                           std::chrono::seconds(30));
    }
};

TEST(RunWizardEmulator, RunModeStartsAndStopsTheSweepsByTheEchoes)
{
    EmulatorScheme s("<parameters/>");
    TNodeRunWizard* node = s.Start();
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->IsSweeping());
    auto* grid = new FlowCore::CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(4e9, 201, 1e7, 6e9);
    s.scheme.Source("grid").Send(grid);
    node->Validate(nullptr); // the start control
    ASSERT_TRUE(s.Sent("OB_RUN id=7"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return node->IsSweeping(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("data").Count() > 0; },
                                   std::chrono::seconds(30)));
    node->Validate(nullptr); // the start control again: stop
    ASSERT_TRUE(s.Sent("OB_RESET"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return !node->IsSweeping(); }, std::chrono::seconds(30)));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(RunWizardEmulator, PowerModeSwitchesTheRFOutputByTheEchoes)
{
    EmulatorScheme s(R"(<parameters mode="power"/>)");
    TNodeRunWizard* node = s.Start();
    ASSERT_NE(node, nullptr);
    // Power mode takes the output as on until an echo tells otherwise.
    node->Validate(nullptr); // off
    ASSERT_TRUE(s.Sent("OB_SET P_RF_OUT 0"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return !node->IsSweeping(); }, std::chrono::seconds(30)));
    node->Validate(nullptr); // on
    ASSERT_TRUE(s.Sent("OB_SET P_RF_OUT 1"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return node->IsSweeping(); }, std::chrono::seconds(30)));
    node->Validate(nullptr); // off again
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return !node->IsSweeping(); }, std::chrono::seconds(30)));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

} // namespace
} // namespace runwizardtest

#endif
