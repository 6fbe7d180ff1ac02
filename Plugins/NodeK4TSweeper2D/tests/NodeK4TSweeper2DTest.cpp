// The two-dimensional sweeper between a client (a source and a sink) and a scripted instrument:
// the point loop (one-value frequency, OB_RUN, "frequency" and "reset"), its cycling, a client
// command during a run, frequency lists, runs it refuses, and a blocked output.
#include <gtest/gtest.h>

#include "SweeperPoints.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "TestSupport/DeviceFrames.h"

namespace {

using namespace devicetest;
using nodetest::NodeScheme;

// The instrument: a grid (three or more values) is answered as corrected, an OB_RUN with its
// echo and then the completion notice (an OB_RUN with header id 0), everything else with its
// echo.
std::vector<CDevCommand*> Instrument(const CDevCommand& c)
{
    if (c.Command() == FlowCore::OB_RUN) {
        auto* done = new CDevCommand(FlowCore::OB_RUN);
        done->SetStatus(0);
        return {Echo(c, 0), done};
    }
    if (c.Command() == FlowCore::OB_SET) {
        const CDevParameter p(&c);
        if (p.ParameterID() == FlowCore::P_FREQUENCY && p.ValuesCount() >= 3)
            return {Echo(c, FlowCore::OB_PARAMETER_CORRECTED)};
    }
    return {Echo(c, 0)};
}

using sweepertest::Parameter;

CDevParameter* Power()
{
    return Parameter(FlowCore::P_RF_OUT2, {1, 0, -10, 0, 0}, 4, 2);
}
CDevParameter* Grid(double start, double count, double step)
{
    return Parameter(FlowCore::P_FREQUENCY, {start, count, step}, 6);
}

// cmds -> sw.command, sw.command -> client; sw.devcmd <-> inst; sw.frequency -> freq,
// sw.reset -> rst.
struct SweeperScheme {
    explicit SweeperScheme(TScriptedDevice::Script script = Instrument)
        : scheme({"NodeK4TSweeper2D"}, {{"TScriptedDevice", [this, script] {
                                             device = new TScriptedDevice(script);
                                             return device;
                                         }}})
    {
        scheme.Node("sw", "TNodeK4TSweeper2D")
            .Node("inst", "TScriptedDevice")
            .Node("cmds", "TTestSource")
            .Node("client", "TTestSink")
            .Node("freq", "TTestSink")
            .Node("rst", "TTestSink")
            .Wire("cmds.out", "sw.command")
            .Wire("sw.command", "client.in")
            .Wire("sw.devcmd", "inst.in")
            .Wire("inst.out", "sw.devcmd")
            .Wire("sw.frequency", "freq.in")
            .Wire("sw.reset", "rst.in");
    }
    void Start()
    {
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Send(CDevCommand* cmd) { scheme.Source("cmds").Send(cmd); }
    // Sends a command and waits for its answer, as a client does.
    bool Exchange(CDevCommand* cmd)
    {
        const int before = scheme.Sink("client").Count();
        Send(cmd);
        return scheme.WaitForPackets("client", before + 1);
    }
    Texts Client() { return Summaries(scheme.Sink("client").Copies()); }
    // "value@offset/full" of every point sent on "frequency".
    Texts Points() { return sweepertest::PointTexts(scheme.Sink("freq").Copies()); }
    bool WaitPoints(int n) { return scheme.WaitForPackets("freq", n); }
    // What the instrument and the client saw, and the reports, for failure messages.
    std::string Diagnostics()
    {
        std::string all = "instrument:\n";
        for (const std::string& t : device->Seen())
            all += "  " + t + "\n";
        all += "client:\n";
        for (const std::string& t : Client())
            all += "  " + t + "\n";
        for (const std::string& t : scheme.Reports())
            all += "report: " + t + "\n";
        return all;
    }
    // Stops the loop with a client OB_RESET and waits until everything has settled.
    bool StopLoop()
    {
        const int before = scheme.Sink("client").Count();
        Send(new CDevCommand(FlowCore::OB_RESET));
        return scheme.WaitForPackets("client", before + 3) && scheme.Settle();
    }

    TScriptedDevice* device = nullptr;
    NodeScheme scheme;
};

// `n` points of the grid (start, count, step) from its first point on, cycling.
Texts Cycle(double start, int count, double step, int n)
{
    Texts texts;
    for (int i = 0; i < n; ++i) {
        std::ostringstream text;
        text.precision(12);
        text << start + (i % count) * step << '@' << i % count << '/' << count;
        texts.push_back(text.str());
    }
    return texts;
}

// What the instrument sees of `n` points of the grid, from its first point on.
Texts PointExchanges(double start, int count, double step, int n)
{
    Texts texts;
    for (int i = 0; i < n; ++i) {
        std::ostringstream text;
        text.precision(12);
        text << "OB_SET P_FREQUENCY " << start + (i % count) * step;
        texts.push_back(text.str());
        texts.push_back("OB_RUN id=2");
    }
    return texts;
}

Texts Head(const Texts& texts, std::size_t n)
{
    return Texts(texts.begin(),
                 texts.begin() + static_cast<std::ptrdiff_t>(std::min(n, texts.size())));
}

TEST(NodeK4TSweeper2D, LibraryExports)
{
    nodetest::ExpectLibraryExports("NodeK4TSweeper2D", "TNodeK4TSweeper2D");
}

TEST(NodeK4TSweeper2D, RunMeasuresThePointsCyclicallyUntilAReset)
{
    SweeperScheme s;
    s.Start();
    ASSERT_TRUE(s.Exchange(Power()));
    ASSERT_TRUE(s.Exchange(Grid(1e9, 3, 1e8)));
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 0x402)));
    ASSERT_TRUE(s.WaitPoints(7)) << s.Diagnostics();
    ASSERT_TRUE(s.StopLoop());

    // The client: its power (off while no run is active), its grid, its own OB_RUN at once;
    // no answer of the point loop; then its OB_RESET twice (at once and the device's reply)
    // and the reply to the power switched off.
    EXPECT_EQ(s.Client(),
              (Texts{"OB_SET P_RF_OUT2 0 0 -10 0 0 status=0",
                     "OB_SET P_FREQUENCY 1000000000 3 100000000 status=1", "OB_RUN id=1026",
                     "OB_RESET", "OB_RESET status=0", "OB_SET P_RF_OUT2 0 0 -10 0 0 status=0"}));

    const Texts points = s.Points();
    ASSERT_GE(points.size(), 7u);
    EXPECT_EQ(points, Cycle(1e9, 3, 1e8, static_cast<int>(points.size())));
    Texts resets(points.size(), "CDoublePacket 0");
    resets[0] = "CDoublePacket 1";
    EXPECT_EQ(s.scheme.Packets("rst"), resets);

    // The instrument: the client's power and grid, the power switched on, a one-value
    // frequency and an OB_RUN per point; the reset ends the loop with the power switched off.
    const Texts seen = s.device->Seen();
    Texts expected = {"OB_SET P_RF_OUT2 0 0 -10 0 0", "OB_SET P_FREQUENCY 1000000000 3 100000000",
                      "OB_SET P_RF_OUT2 1 0 -10 0 0"};
    const Texts loop = PointExchanges(1e9, 3, 1e8, static_cast<int>(points.size()) + 1);
    expected.insert(expected.end(), loop.begin(), loop.end());
    ASSERT_GE(seen.size(), 3 + 2 * points.size() + 2);
    // The reset waits for the exchange in flight: it follows a point's frequency or its run.
    const std::size_t loopEnd = seen.size() - 2;
    EXPECT_EQ(Texts(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(loopEnd)),
              Head(expected, loopEnd));
    EXPECT_EQ(Texts(seen.begin() + static_cast<std::ptrdiff_t>(loopEnd), seen.end()),
              (Texts{"OB_RESET", "OB_SET P_RF_OUT2 0 0 -10 0 0"}));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeK4TSweeper2D, ClientCommandDuringARunRestartsTheLoopAtTheFirstPoint)
{
    SweeperScheme s;
    s.Start();
    ASSERT_TRUE(s.Exchange(Power()));
    ASSERT_TRUE(s.Exchange(Grid(1e9, 3, 1e8)));
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN)));
    ASSERT_TRUE(s.WaitPoints(4)) << s.Diagnostics();
    ASSERT_TRUE(s.Exchange(Grid(2e9, 2, 5e8)));
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        const Texts p = s.Points();
        return std::count(p.begin(), p.end(), "2000000000@0/2") >= 2;
    }));
    ASSERT_TRUE(s.StopLoop());

    const Texts points = s.Points();
    const auto first = std::find(points.begin(), points.end(), "2000000000@0/2");
    ASSERT_NE(first, points.end());
    const auto split = first - points.begin();
    EXPECT_EQ(Texts(points.begin(), first), Cycle(1e9, 3, 1e8, static_cast<int>(split)));
    EXPECT_EQ(Texts(first, points.end()),
              Cycle(2e9, 2, 5e8, static_cast<int>(points.end() - first)));
    // The first point of each loop carries the reset mark, and no other.
    const Texts resets = s.scheme.Packets("rst");
    ASSERT_EQ(resets.size(), points.size());
    for (std::size_t i = 0; i < resets.size(); ++i)
        EXPECT_EQ(resets[i], i == 0 || static_cast<std::ptrdiff_t>(i) == split ? "CDoublePacket 1"
                                                                               : "CDoublePacket 0")
            << i;

    // The new grid passed to the instrument and back to the client; then the power went on
    // again and the loop began with the new first point.
    const Texts seen = s.device->Seen();
    const auto grid =
        std::find(seen.begin(), seen.end(), "OB_SET P_FREQUENCY 2000000000 2 500000000");
    ASSERT_NE(grid, seen.end());
    ASSERT_GE(seen.end() - grid, 4);
    EXPECT_EQ(Texts(grid + 1, grid + 4), (Texts{"OB_SET P_RF_OUT2 1 0 -10 0 0",
                                                "OB_SET P_FREQUENCY 2000000000", "OB_RUN id=2"}));
    const Texts client = s.Client();
    EXPECT_EQ(std::count(client.begin(), client.end(),
                         "OB_SET P_FREQUENCY 2000000000 2 500000000 status=1"),
              1);
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeK4TSweeper2D, FrequencyListAndRepliesThatDescribeNoGrid)
{
    SweeperScheme s;
    s.Start();
    ASSERT_TRUE(s.Exchange(Power()));
    // A list of three frequencies: (flag, count, f1, f2, f3).
    ASSERT_TRUE(s.Exchange(Parameter(FlowCore::P_FREQUENCY_LIST2, {0, 3, 1e9, 1.5e9, 4e9}, 6)));
    // Two values describe no grid: the list stays.
    ASSERT_TRUE(s.Exchange(Parameter(FlowCore::P_FREQUENCY, {5e9, 7}, 6)));
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN)));
    ASSERT_TRUE(s.WaitPoints(5)) << s.Diagnostics();
    ASSERT_TRUE(s.StopLoop());

    const Texts points = s.Points();
    Texts expected;
    const char* cycle[] = {"1000000000@0/3", "1500000000@1/3", "4000000000@2/3"};
    for (std::size_t i = 0; i < points.size(); ++i)
        expected.push_back(cycle[i % 3]);
    EXPECT_EQ(points, expected);
    EXPECT_EQ(Head(s.Client(), 4),
              (Texts{"OB_SET P_RF_OUT2 0 0 -10 0 0 status=0",
                     "OB_SET P_FREQUENCY_LIST2 0 3 1000000000 1500000000 4000000000 status=0",
                     "OB_SET P_FREQUENCY 5000000000 7 status=0", "OB_RUN"}));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

// A run needs a remembered power parameter and a grid; a reset reply needs the power
// parameter to switch the output off. Without them the node reports and does not sweep.
TEST(NodeK4TSweeper2D, RunsAndResetsWithoutTheirParametersAreReportedAndDoNotSweep)
{
    struct Case {
        const char* name;
        std::vector<CDevCommand* (*)()> commands;
        Texts client;
        Texts seen;
        Texts reports;
    };
    const std::vector<Case> cases = {
        {"no power",
         {[]() -> CDevCommand* { return Grid(1e9, 3, 1e8); },
          []() -> CDevCommand* { return new CDevCommand(FlowCore::OB_RUN); }},
         {"OB_SET P_FREQUENCY 1000000000 3 100000000 status=1", "OB_RUN"},
         {"OB_SET P_FREQUENCY 1000000000 3 100000000"},
         {"rf_prm!=NULL"}},
        {"no grid",
         {[]() -> CDevCommand* { return Power(); },
          []() -> CDevCommand* { return new CDevCommand(FlowCore::OB_RUN); }},
         {"OB_SET P_RF_OUT2 0 0 -10 0 0 status=0", "OB_RUN"},
         {"OB_SET P_RF_OUT2 0 0 -10 0 0", "OB_SET P_RF_OUT2 1 0 -10 0 0"},
         {"m_count>=1"}},
        {"reset without power",
         {[]() -> CDevCommand* { return new CDevCommand(FlowCore::OB_RESET); }},
         {"OB_RESET", "OB_RESET status=0"},
         {"OB_RESET"},
         {"rf_prm!=NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweeperScheme s;
        s.Start();
        for (auto make : c.commands)
            ASSERT_TRUE(s.Exchange(make()));
        ASSERT_TRUE(s.scheme.WaitForPackets("client", static_cast<int>(c.client.size())));
        ASSERT_TRUE(s.scheme.Settle());
        EXPECT_EQ(s.Client(), c.client);
        EXPECT_EQ(s.device->Seen(), c.seen);
        EXPECT_EQ(s.Points(), Texts{});
        EXPECT_EQ(s.scheme.Reports(), c.reports);
        s.scheme.Stop();
    }
}

TEST(NodeK4TSweeper2D, RunStartsOnceItsParametersHavePassed)
{
    SweeperScheme s;
    s.Start();
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN)));
    ASSERT_TRUE(s.Exchange(Power()));
    ASSERT_TRUE(s.Exchange(Grid(3e9, 2, 1e9)));
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN)));
    ASSERT_TRUE(s.WaitPoints(3)) << s.Diagnostics();
    ASSERT_TRUE(s.StopLoop());
    const Texts points = s.Points();
    EXPECT_EQ(points, Cycle(3e9, 2, 1e9, static_cast<int>(points.size())));
    EXPECT_EQ(s.scheme.Reports(), Texts{"rf_prm!=NULL"});
    s.scheme.Stop();
}

TEST(NodeK4TSweeper2D, FullOutputHoldsTheLoopUntilItDrains)
{
    SweeperScheme s;
    s.Start();
    s.scheme.Sink("freq").Hold();
    ASSERT_TRUE(s.Exchange(Power()));
    ASSERT_TRUE(s.Exchange(Grid(1e9, 4, 1e6)));
    ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN)));
    // The queue (10 packets) fills, the eleventh point waits in the node, and no reply is
    // taken meanwhile: the loop stands still.
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.device->SeenCount() >= 3 + 2 * 11; }));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.device->SeenCount(), 3 + 2 * 11 + 1); // the twelfth point's frequency
    EXPECT_EQ(s.scheme.Sink("freq").Count(), 0);

    s.scheme.Sink("freq").Resume();
    ASSERT_TRUE(s.WaitPoints(14));
    ASSERT_TRUE(s.StopLoop());
    const Texts points = s.Points();
    EXPECT_EQ(points, Cycle(1e9, 4, 1e6, static_cast<int>(points.size())));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

// Replies the loop cannot use end it instead of leaving it waiting for ever: the client's
// next command is taken.
TEST(NodeK4TSweeper2D, LoopStopsOnRepliesItCannotUse)
{
    struct Case {
        const char* name;
        TScriptedDevice::Script script;
        std::string reply; // the unusable reply, as the client gets it
        Texts seen;        // the instrument, after the run's start
        Texts reports;
    };
    const std::vector<Case> cases = {
        {"point frequency answered without its value",
         [](const CDevCommand& c) -> std::vector<CDevCommand*> {
             if (c.Command() == FlowCore::OB_SET &&
                 CDevParameter(&c).ParameterID() == FlowCore::P_FREQUENCY &&
                 CDevParameter(&c).ValuesCount() == 1)
                 return {Reply(FlowCore::OB_SET, FlowCore::P_FREQUENCY, {}, 6,
                               FlowCore::OB_PARAMETER_INCORRECT)};
             return Instrument(c);
         },
         "OB_SET P_FREQUENCY status=-32765",
         {"OB_SET P_RF_OUT2 1 0 -10 0 0", "OB_SET P_FREQUENCY 1000000000"},
         {}},
        {"power answered without a parameter",
         [](const CDevCommand& c) -> std::vector<CDevCommand*> {
             if (c.Command() == FlowCore::OB_SET &&
                 CDevParameter(&c).ParameterID() == FlowCore::P_RF_OUT2 &&
                 CDevParameter(&c).Value(0) == 1) {
                 auto* bare = new CDevCommand(FlowCore::OB_SET);
                 bare->SetStatus(FlowCore::OB_PARAMETER_INCORRECT);
                 return {bare};
             }
             return Instrument(c);
         },
         "OB_SET 65535 status=-32765",
         {"OB_SET P_RF_OUT2 1 0 -10 0 0"},
         {"(prm = dynamic_cast<CDevParameter*>(cmd))!=NULL"}},
        {"point run stopped by the device node",
         [](const CDevCommand& c) -> std::vector<CDevCommand*> {
             // The device node's notice after a device error: an OB_RESET instead of the
             // point's completion.
             if (c.Command() == FlowCore::OB_RUN) {
                 auto* stopped = new CDevCommand(FlowCore::OB_RESET);
                 stopped->SetStatus(0);
                 return {Echo(c, 0), stopped};
             }
             return Instrument(c);
         },
         "OB_RESET status=0",
         {"OB_SET P_RF_OUT2 1 0 -10 0 0", "OB_SET P_FREQUENCY 1000000000", "OB_RUN id=2"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweeperScheme s(c.script);
        s.Start();
        ASSERT_TRUE(s.Exchange(Power()));
        ASSERT_TRUE(s.Exchange(Grid(1e9, 3, 1e8)));
        ASSERT_TRUE(s.Exchange(new CDevCommand(FlowCore::OB_RUN)));
        ASSERT_TRUE(s.scheme.WaitForPackets("client", 4));
        ASSERT_TRUE(s.scheme.Settle());
        EXPECT_EQ(s.Client().back(), c.reply);
        Texts seen = {"OB_SET P_RF_OUT2 0 0 -10 0 0", "OB_SET P_FREQUENCY 1000000000 3 100000000"};
        seen.insert(seen.end(), c.seen.begin(), c.seen.end());
        EXPECT_EQ(s.device->Seen(), seen);
        EXPECT_EQ(s.Points(), Texts{});
        EXPECT_EQ(s.scheme.Reports(), c.reports);

        // The node takes the client's next command.
        ASSERT_TRUE(s.StopLoop());
        const Texts client = s.Client();
        EXPECT_EQ(
            Texts(client.end() - 3, client.end()),
            (Texts{"OB_RESET", "OB_RESET status=0", "OB_SET P_RF_OUT2 0 0 -10 0 0 status=0"}));
        s.scheme.Stop();
    }
}

} // namespace
