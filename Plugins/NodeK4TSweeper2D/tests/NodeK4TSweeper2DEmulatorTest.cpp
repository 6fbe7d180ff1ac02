// The two-dimensional sweeper in front of the device node, the real VISA node and the
// instrument emulator (started on a free loopback port): a client sets a frequency grid and a
// power sweep and runs; the sweeper measures the grid point by point, and at each point the
// device node sweeps the power and delivers its matrix on "data". A client OB_RESET ends the
// loop, and so does an instrument that goes away.
#include <gtest/gtest.h>

#include "SweeperPoints.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/EmulatorInstrument.h"

#ifdef EMULATOR_PROGRAM

namespace {

using namespace devicetest;
using nodetest::NodeScheme;

using sweepertest::Parameter;

// A power sweep of port 1: -20 dBm to 0 dBm in 5 points (switch, three device values, start,
// count, step, stop).
CDevParameter* PowerSweep()
{
    return Parameter(FlowCore::P_RF_OUT2, {1, 0, 0, 0, -20, 5, 5, 0}, 4, 2);
}

// The instrument; cmds -> sw.command -> client; sw.devcmd -> dev.command -> sw.devcmd;
// sw.frequency -> freq, sw.reset -> rst, dev.data -> data.
struct EmulatorScheme : EmulatorInstrument {
    EmulatorScheme() : EmulatorInstrument({"NodeK4TSweeper2D"})
    {
        scheme.Node("cmds", "TTestSource")
            .Node("sw", "TNodeK4TSweeper2D")
            .Node("client", "TTestSink")
            .Node("freq", "TTestSink")
            .Node("rst", "TTestSink")
            .Node("data", "TTestSink")
            .Wire("cmds.out", "sw.command")
            .Wire("sw.command", "client.in")
            .Wire("sw.devcmd", "dev.command")
            .Wire("dev.command", "sw.devcmd")
            .Wire("sw.frequency", "freq.in")
            .Wire("sw.reset", "rst.in")
            .Wire("dev.data", "data.in");
    }

    // Connects the VISA node; true once the device node's handshake notice reached the client
    // through the sweeper.
    bool Start()
    {
        if (!StartAndConnect())
            return false;
        return scheme.PumpUntil(
            [&] {
                for (const std::string& t : Client())
                    if (t.rfind("OB_SET P_MODE 2", 0) == 0)
                        return true;
                return false;
            },
            std::chrono::seconds(30));
    }
    // Sends a command and waits for its answer, as a client does.
    bool Exchange(CDevCommand* cmd)
    {
        const int before = scheme.Sink("client").Count();
        scheme.Source("cmds").Send(cmd);
        return scheme.PumpUntil([&] { return scheme.Sink("client").Count() > before; },
                                std::chrono::seconds(30));
    }
    Texts Client() { return Summaries(scheme.Sink("client").Copies()); }
    // "value@offset/full" of every point on "frequency".
    Texts Points() { return sweepertest::PointTexts(scheme.Sink("freq").Copies()); }
    std::string Diagnostics()
    {
        std::string all = "devcmd:\n";
        for (const std::string& t : capture->Seen())
            all += "  " + t + "\n";
        all += "client:\n";
        for (const std::string& t : Client())
            all += "  " + t + "\n";
        all += "frequency:\n";
        for (const std::string& t : Points())
            all += "  " + t + "\n";
        for (const std::string& t : scheme.Reports())
            all += "report: " + t + "\n";
        for (const auto& b : scheme.Boxes())
            all += "box " + b.caption + ": " + b.text + "\n";
        return all;
    }
};

// Sets the frequencies with `frequencies` and the power sweep, runs until the sweeper has
// gone twice through the points and into a third cycle, stops with OB_RESET and checks what
// came out; `points` are the expected "value@offset/full" texts of one cycle.
void MeasureUntilReset(CDevParameter* frequencies, const Texts& points)
{
    EmulatorScheme s;
    ASSERT_TRUE(s.Start()) << s.Diagnostics();

    ASSERT_TRUE(s.Exchange(frequencies)) << s.Diagnostics();
    ASSERT_TRUE(s.Exchange(PowerSweep())) << s.Diagnostics();
    // Outside a run the sweeper keeps the output off; the power sweep itself is confirmed.
    EXPECT_EQ(s.Client().back().rfind("OB_SET P_RF_OUT2 0 0 0 0 -20 5 5 0 status=0", 0), 0u)
        << s.Diagnostics();
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN))) << s.Diagnostics();
    EXPECT_EQ(s.Client().back(), "OB_RUN");

    const int cycle = static_cast<int>(points.size());
    ASSERT_TRUE(s.scheme.PumpUntil(
        [&] { return s.scheme.Sink("freq").Count() >= 2 * cycle + 1; }, std::chrono::seconds(60)))
        << s.Diagnostics();
    const int before = s.scheme.Sink("client").Count();
    s.scheme.Source("cmds").Send(new CDevCommand(FlowCore::OB_RESET));
    // The reset's copy, the device node's answer, and the reply to the power switched off.
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("client").Count() >= before + 3; },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    const Texts client = s.Client();
    EXPECT_EQ(Texts(client.begin() + before, client.end()),
              (Texts{"OB_RESET", "OB_RESET", "OB_SET P_RF_OUT2 0 0 0 0 -20 5 5 0 status=0 reserved=127"}))
        << s.Diagnostics();

    // Nothing moves after the reset: the loop has stopped.
    const Texts measured = s.Points();
    const int matrices = s.scheme.Sink("data").Count();
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Points(), measured);
    EXPECT_EQ(s.scheme.Sink("data").Count(), matrices);

    // The sweeper cycles through the points; "reset" marks the first point of the run only.
    ASSERT_GE(measured.size(), points.size() * 2 + 1);
    for (std::size_t i = 0; i < measured.size(); ++i)
        EXPECT_EQ(measured[i], points[i % points.size()]) << i;
    const Texts resets = s.scheme.Packets("rst");
    ASSERT_EQ(resets.size(), measured.size());
    EXPECT_EQ(resets[0], "CDoublePacket 1");
    for (std::size_t i = 1; i < resets.size(); ++i)
        EXPECT_EQ(resets[i], "CDoublePacket 0") << i;

    // One power sweep at each point, before the point completes: stimulus in dBm, three
    // measured columns.
    const auto data = s.scheme.Sink("data").Copies();
    EXPECT_EQ(data.size(), measured.size());
    for (const auto& p : data) {
        auto* m = dynamic_cast<FlowCore::CDoubleMatrix*>(p.get());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->Cols(), 4u);
        ASSERT_EQ(m->Rows(), 5u);
        auto* stimulus = dynamic_cast<const FlowCore::CDoubleVectorPart*>((*m)[0]);
        ASSERT_NE(stimulus, nullptr);
        EXPECT_EQ(stimulus->FullSize(), 5u);
        EXPECT_EQ(stimulus->Offset(), 0u);
        for (std::uint32_t g = 0; g < 5; ++g)
            EXPECT_DOUBLE_EQ(m->GetValue(0, g), -20.0 + 5.0 * g) << g;
    }

    // The device node got each point's frequency, then its power sweep and its run.
    Texts perPoint;
    const Texts seen = s.capture->Seen();
    bool running = false;
    for (const std::string& t : seen) {
        if (t == "OB_SET P_FREQUENCY " + points[0].substr(0, points[0].find('@')))
            running = true;
        if (running)
            perPoint.push_back(t);
    }
    ASSERT_GE(perPoint.size(), measured.size() * 3 + 1) << s.Diagnostics();
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const std::string& point = points[i % points.size()];
        EXPECT_EQ(perPoint[3 * i], "OB_SET P_FREQUENCY " + point.substr(0, point.find('@'))) << i;
        EXPECT_EQ(perPoint[3 * i + 1], "OB_SET P_RF_OUT2 1 0 0 0 -20 5 5 0") << i;
        // Each point is a pass of its own, whose run ids start at 0.
        EXPECT_EQ(perPoint[3 * i + 2], "OB_RUN") << i;
    }
    // After the reset the output was switched off and no run followed.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "OB_SET P_RF_OUT2 0 0 0 0 -20 5 5 0 reserved=127") << s.Diagnostics();

    EXPECT_EQ(s.scheme.Reports(), Texts{}) << s.Diagnostics();
    EXPECT_TRUE(s.scheme.Boxes().empty()) << s.Diagnostics();
    s.scheme.Stop();
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(NodeK4TSweeper2DEmulator, PowerSweepAtEachGridPointUntilReset)
{
    // The grid 1, 2 and 3 GHz; the device node answers it itself.
    MeasureUntilReset(Parameter(FlowCore::P_FREQUENCY, {1e9, 3, 1e9, 3e9}, 6),
                      {"1000000000@0/3", "2000000000@1/3", "3000000000@2/3"});
}

TEST(NodeK4TSweeper2DEmulator, PowerSweepAtEachListPointUntilReset)
{
    // A list (flag A 0: no values precede the start index) of four frequencies out of order.
    CDevParameter* list =
        Parameter(FlowCore::P_FREQUENCY_LIST2, {0, 4, 5e9, 1.5e9, 12e9, 3e9}, 6);
    list->Head()[8] = 0;
    MeasureUntilReset(list, {"5000000000@0/4", "1500000000@1/4", "12000000000@2/4",
                             "3000000000@3/4"});
}

// The instrument goes away during the loop: the device node stops the point's run and tells
// its clients with an OB_RESET; the sweeper ends the loop, and the client's next command is
// served.
TEST(NodeK4TSweeper2DEmulator, LostInstrumentEndsTheLoopAndTheClientIsServed)
{
    EmulatorScheme s;
    ASSERT_TRUE(s.Start()) << s.Diagnostics();
    ASSERT_TRUE(s.Exchange(Parameter(FlowCore::P_FREQUENCY, {1e9, 3, 1e9, 3e9}, 6)))
        << s.Diagnostics();
    ASSERT_TRUE(s.Exchange(PowerSweep())) << s.Diagnostics();
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN))) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("freq").Count() >= 2; },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();

    const int before = s.scheme.Sink("client").Count();
    s.emulator.Stop();
    // The device node's notice reaches the client.
    ASSERT_TRUE(s.scheme.PumpUntil(
        [&] {
            const Texts client = s.Client();
            return std::find(client.begin() + before, client.end(), "OB_RESET") !=
                   client.end();
        },
        std::chrono::seconds(30)))
        << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    const int points = s.scheme.Sink("freq").Count();

    // The client's reset is taken and answered: its copy, the device node's answer and the
    // reply to the power switched off.
    const int served = s.scheme.Sink("client").Count();
    s.scheme.Source("cmds").Send(new CDevCommand(FlowCore::OB_RESET));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("client").Count() >= served + 3; },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    const Texts client = s.Client();
    EXPECT_EQ(client[static_cast<std::size_t>(served)], "OB_RESET") << s.Diagnostics();
    EXPECT_EQ(s.scheme.Sink("freq").Count(), points);
    EXPECT_EQ(s.scheme.Reports(), Texts{}) << s.Diagnostics();
    s.scheme.Stop();
}

} // namespace

#endif
