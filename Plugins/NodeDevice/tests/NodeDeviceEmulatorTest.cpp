// The device node against the instrument emulator (started on a free loopback port) through
// the real VISA node, with a capturing node on the device node's "devcmd" output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <memory>
#include <ostream>
#include <string>

#include "DeviceSchemeSupport.h"
#include "InstrumentRelay.h"
#include "TestSupport/EmulatorInstrument.h"
#include "FlowCore/PacketTypes.h"

#ifdef EMULATOR_PROGRAM

namespace {

using namespace devicetest;
using nodetest::NodeScheme;

// The instrument, clients on dev.command ("cmds" in, "out" out) and "act" gating the device node.
struct EmulatorScheme : EmulatorInstrument {
    explicit EmulatorScheme(const std::string& deviceParameters = {}, bool deviceFirst = false)
        : EmulatorInstrument({}, deviceParameters, {}, deviceFirst)
    {
        scheme.Node("act", "TTestSource")
            .Node("cmds", "TTestSource")
            .Node("out", "TTestSink")
            .Wire("act.out", "dev.active")
            .Wire("cmds.out", "dev.command")
            .Wire("dev.command", "out.in");
    }

    // Connects the VISA node (through the relay on port `via`, when given); the device node
    // waits for "active".
    bool Connect(std::uint16_t via = 0)
    {
        if (!StartAndConnect(via))
            return false;
        return scheme.PumpUntil([&] {
            for (const std::string& e : scheme.Packets("err"))
                if (e == "CStringPacket ")
                    return true;
            return false;
        });
    }
    // Lets the device node start; true once the handshake's mode notice reached the clients.
    bool Activate()
    {
        scheme.Source("act").Send(nodetest::Number(1.0));
        return scheme.PumpUntil([&] {
            const Texts out = Out();
            return !out.empty() && out.back().rfind("OB_SET P_MODE 2", 0) == 0;
        });
    }
    bool Start(std::uint16_t via = 0) { return Connect(via) && Activate(); }
    bool WaitOut(int n) { return scheme.WaitForPackets("out", n); }
    Texts Out() { return Summaries(scheme.Sink("out").Copies()); }
    // What a failed check shows; after a stop the sink may be gone, which names no packet.
    Texts OutIfAny()
    {
        return dynamic_cast<nodetest::TTestSink*>(scheme.Find("out")) ? Out()
                                                                   : Texts{"(no sink: stopped)"};
    }
    void Send(CDevCommand* cmd) { scheme.Source("cmds").Send(cmd); }
    std::string Diagnostics()
    {
        return devicetest::Diagnostics(capture->Seen(), OutIfAny(), scheme.Boxes());
    }
};

const Texts kHandshake = {
    "OB_RESET",
    "OB_SET P_MODE 18",
    "OB_SET P_MODE 2",
    "OB_SET P_EXT_REF_GEN 0 10000000",
    "OB_SET P_FREQUENCY 0 2 100000000000 100000000000",
    "OB_SET P_FREQUENCY 10000000 100001 0 0",
    // the corrected reply sent again: the emulator does not keep a stop it is given
    "OB_SET P_FREQUENCY 10000000 5001 0 10000000 reserved=127",
    "OB_SET P_FREQUENCY 10000000 5001 0 10000000 10000000 10001 0 10000000",
    "OB_SET P_RRS_LOW_NOISE_AMPL 0",
    "OB_SET P_RF_OUT_LIST2 0 0 0 0 0 1 0",
    "OB_GET P_IF",
};

TEST(NodeDeviceEmulator, HandshakeLearnsTheLimits)
{
    EmulatorScheme s;
    ASSERT_TRUE(s.Connect()) << s.Diagnostics();
    // A wired "active" gates the start: nothing goes to the instrument before it.
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.capture->Seen(), Texts{});
    ASSERT_TRUE(s.Activate()) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.capture->Seen(), kHandshake) << s.Diagnostics();
    EXPECT_EQ(s.Out(), (Texts{
                           "OB_SET P_FREQUENCY 10000000 2 19990000000 20000000000 status=2 reserved=100",
                           "OB_SET P_RF_OUT_LIST2 0 0 0 0 0 1 0 status=-32766 reserved=127",
                           "OB_SET P_MODE 2",
                       }));
    // The range reply carries the device's element size.
    const auto copies = s.scheme.Sink("out").Copies();
    EXPECT_EQ(dynamic_cast<CDevCommand*>(copies[0].get())->ElementSize(), 6u);

    // The learnt range and list size, through a grid the node corrects and answers itself:
    // the start raised to 10 MHz, 10001 points at most, the step spread to reach 20 GHz.
    auto* grid = new CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(1e6, 20001, 1e6, 3e10);
    s.Send(grid);
    ASSERT_TRUE(s.WaitOut(4));
    EXPECT_EQ(s.Out()[3], "OB_SET P_FREQUENCY 10000000 10001 1999000 20000000000 status=1");
    EXPECT_EQ(s.capture->Seen().size(), kHandshake.size());
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeDeviceEmulator, CommandsAnsweredByTheNode)
{
    EmulatorScheme s;
    ASSERT_TRUE(s.Start()) << s.Diagnostics();
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    s.Send(new CDevCommand(FlowCore::OB_INIT, 0, 0, 0, 5));
    // A one-value frequency goes to the device and its reply is the answer.
    auto* single = new CDevParameter(FlowCore::P_FREQUENCY, 1, 6, 0, FlowCore::OB_SET);
    single->SetValue(0, 3e9);
    s.Send(single);
    ASSERT_TRUE(s.WaitOut(6)) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    const Texts out = s.Out();
    EXPECT_EQ(Texts(out.begin() + 3, out.end()),
              (Texts{"OB_RESET", "OB_INIT id=5",
                     "OB_SET P_FREQUENCY 3000000000 status=0 reserved=127"}));
    Texts expected = kHandshake;
    expected.push_back("OB_SET P_FREQUENCY 3000000000");
    EXPECT_EQ(s.capture->Seen(), expected);
    s.scheme.Stop();
}

TEST(NodeDeviceEmulator, NotReadyToFinishDuringAPass)
{
    EmulatorScheme s;
    ASSERT_TRUE(s.Start()) << s.Diagnostics();
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 0x402));
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.WaitOut(5)) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    const Texts out = s.Out();
    EXPECT_EQ(Texts(out.begin() + 3, out.end()), (Texts{"OB_RUN id=1026", "OB_RUN id=2"}));
    EXPECT_EQ(s.capture->Seen().back(), "OB_SET P_RF_OUT2 1 0 0 0 0");
    // The worker enters its pass right after the answer went out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    FlowCore::IBasePluginInterface* dev = s.scheme.Find("dev");
    EXPECT_FALSE(dev->GetReadyFinalize());
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return dev->GetReadyFinalize(); }));
    // The output was switched off before the node was ready.
    EXPECT_EQ(s.capture->Seen().back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    EXPECT_EQ(s.capture->Seen().size(), kHandshake.size() + 2);
    s.scheme.Stop();
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(NodeDeviceEmulator, UnknownModeTextIsReportedAndK4tUsed)
{
    EmulatorScheme s(R"(<parameters mode="K4T "/>)");
    ASSERT_TRUE(s.Start()) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Reports(),
              Texts{"Неизвестный режим работы прибора, будет использоваться режим K4T"});
    EXPECT_EQ(s.capture->Seen(), kHandshake);
    s.scheme.Stop();
}

TEST(NodeDeviceEmulator, SingleRunMeasuresTheGrid)
{
    EmulatorScheme s;
    s.scheme.Node("data", "TTestSink").Wire("dev.data", "data.in");
    ASSERT_TRUE(s.Start()) << s.Diagnostics();
    auto* grid = new CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(4e9, 201, 1e7, 6e9);
    s.Send(grid);
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 2));
    const auto completed = [&] { return CompletionNoticed(s.scheme); };
    ASSERT_TRUE(s.scheme.PumpUntil(completed, std::chrono::seconds(30))) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    std::vector<double> stimulus;
    for (const auto& p : s.scheme.Sink("data").Copies()) {
        auto* m = dynamic_cast<FlowCore::CDoubleMatrix*>(p.get());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->Cols(), 4u);
        auto* part = dynamic_cast<const FlowCore::CDoubleVectorPart*>((*m)[0]);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->FullSize(), 201u);
        EXPECT_EQ(part->Offset(), stimulus.size());
        for (std::uint32_t g = 0; g < m->Rows(); ++g) {
            stimulus.push_back(m->GetValue(0, g));
            for (unsigned k = 1; k < 4; ++k)
                EXPECT_TRUE(std::isfinite(m->GetValue(k, g)) && m->GetValue(k, g) > 0);
        }
    }
    ASSERT_EQ(stimulus.size(), 201u);
    for (std::size_t g = 0; g < stimulus.size(); ++g)
        EXPECT_EQ(stimulus[g], 4e9 + 1e7 * g);
    // The run was set up with the grid, measured and the output switched off at its end.
    const Texts seen = s.capture->Seen();
    EXPECT_EQ(seen.back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    EXPECT_NE(std::find(seen.begin(), seen.end(),
                        "OB_SET P_FREQUENCY 4000000000 201 10000000 6000000000 4000000000 201 10000000 6000000000"),
              seen.end())
        << s.Diagnostics();
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

// ---------------------------------------------------------------- stopping a run

// A frequency grid for the clients: start, points, step, stop (Hz).
CDevParameter* Grid(double start, double points, double step, double stop)
{
    auto* grid = new CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(start, points, step, stop);
    return grid;
}

// A run over port 1, repeated until stopped.
CDevCommand* ContinuousRun()
{
    return new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 3);
}

bool SwitchesOutput(const std::string& frame, bool on)
{
    return frame.rfind(on ? "OB_SET P_RF_OUT 1 " : "OB_SET P_RF_OUT 0 ", 0) == 0;
}

// After a stop: no box (neither the scheme's time-out box nor a report), and the last command
// the emulator was sent switched its output off and was answered, as every command before it.
void ExpectStoppedAndSwitchedOff(EmulatorScheme& s, const InstrumentRelay& relay)
{
    EXPECT_TRUE(s.scheme.Boxes().empty()) << s.Diagnostics();
    const Texts requests = relay.Requests();
    const Texts replies = relay.Replies();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(SwitchesOutput(requests.back(), false)) << requests.back();
    ASSERT_EQ(replies.size(), requests.size()) << replies.back();
    EXPECT_TRUE(SwitchesOutput(replies.back(), false)) << replies.back();
}

// The stop while the emulator's reply to a run is still on its way, with either node asked
// first to finish (the scheme stops its nodes in the reverse order).
class NodeDeviceEmulatorStop : public ::testing::TestWithParam<bool> {};

TEST_P(NodeDeviceEmulatorStop, RunReplyInFlightIsReadBeforeTheOutputGoesOff)
{
    EmulatorScheme s({}, GetParam());
    s.scheme.Node("data", "TTestSink").Wire("dev.data", "data.in");
    InstrumentRelay relay(s.port);
    ASSERT_TRUE(s.Start(relay.Port())) << s.Diagnostics();
    s.Send(Grid(4e9, 201, 1e7, 6e9));
    s.Send(ContinuousRun());
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("data").Count() >= 2; },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    relay.HoldNextRunReply(1000);
    ASSERT_TRUE(relay.WaitHolding()) << s.Diagnostics();
    s.scheme.Stop();
    ExpectStoppedAndSwitchedOff(s, relay);
}

TEST_P(NodeDeviceEmulatorStop, RunWithNothingInFlightSwitchesTheOutputOff)
{
    // No grid: the run has nothing to sweep and waits, its output switched on.
    EmulatorScheme s({}, GetParam());
    InstrumentRelay relay(s.port);
    ASSERT_TRUE(s.Start(relay.Port())) << s.Diagnostics();
    s.Send(ContinuousRun());
    ASSERT_TRUE(relay.WaitForRequests([](const Texts& requests) {
        return !requests.empty() && SwitchesOutput(requests.back(), true);
    })) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        return relay.Replies().size() == relay.Requests().size();
    })) << s.Diagnostics();
    s.scheme.Stop();
    ExpectStoppedAndSwitchedOff(s, relay);
}

INSTANTIATE_TEST_SUITE_P(Order, NodeDeviceEmulatorStop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DeviceNodeFirst" : "VisaNodeFirst";
                         });

TEST(NodeDeviceEmulator, GridOfNoPointsIsCorrectedToOnePoint)
{
    EmulatorScheme s;
    s.scheme.Node("data", "TTestSink").Wire("dev.data", "data.in");
    InstrumentRelay relay(s.port);
    ASSERT_TRUE(s.Start(relay.Port())) << s.Diagnostics();
    s.Send(Grid(4e9, 0, 1e7, 6e9));
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 2));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return CompletionNoticed(s.scheme); },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Out()[3], "OB_SET P_FREQUENCY 4000000000 1 0 4000000000 status=1");
    const auto single = s.scheme.Sink("data").Copies();
    ASSERT_EQ(single.size(), 1u);
    auto* m = dynamic_cast<FlowCore::CDoubleMatrix*>(single[0].get());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Rows(), 1u);
    EXPECT_EQ(m->GetValue(0, 0), 4e9);

    // Repeated, the run measures its point again and again until the stop.
    s.Send(ContinuousRun());
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("data").Count() >= 4; },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    s.scheme.Stop();
    ExpectStoppedAndSwitchedOff(s, relay);
}

// ---------------------------------------------------------------- runs over both ports

// The data of a run as the clients got them: one entry a matrix, with its kind from "switch"
// (a matrix whose kind has not come yet is left out).
struct SSweepRows {
    std::uint32_t kind = 0;
    std::uint32_t offset = 0;
    std::vector<double> stimulus;
};

std::vector<SSweepRows> RecordedRows(NodeScheme& scheme)
{
    std::vector<SSweepRows> out;
    std::vector<double> kinds;
    for (const auto& p : scheme.Sink("kind").Copies())
        if (auto* d = dynamic_cast<FlowCore::CDoublePacket*>(p.get()))
            kinds.push_back(d->GetValue());
    const auto data = scheme.Sink("data").Copies();
    for (std::size_t i = 0; i < std::min(data.size(), kinds.size()); ++i) {
        auto* m = dynamic_cast<FlowCore::CDoubleMatrix*>(data[i].get());
        auto* part = m && m->Cols() == 4
                         ? dynamic_cast<const FlowCore::CDoubleVectorPart*>((*m)[0])
                         : nullptr;
        if (!part || part->FullSize() != 201)
            return {};
        SSweepRows rows;
        rows.kind = static_cast<std::uint32_t>(kinds[i]);
        rows.offset = static_cast<std::uint32_t>(part->Offset());
        for (std::uint32_t g = 0; g < m->Rows(); ++g)
            rows.stimulus.push_back(m->GetValue(0, g));
        out.push_back(std::move(rows));
    }
    return out;
}

// The kinds of the sweeps in `rows`, in order: a sweep is the sub-sweeps of one kind from offset
// 0 to the grid's end, each point once, on the grid 4..6 GHz; the last one may be cut short.
// Empty when the rows are not such sweeps.
std::vector<std::uint32_t> Sweeps(const std::vector<SSweepRows>& rows)
{
    std::vector<std::uint32_t> kinds;
    std::size_t next = 0;
    for (const SSweepRows& r : rows) {
        if (r.offset != next || (next != 0 && r.kind != kinds.back()))
            return {};
        if (next == 0)
            kinds.push_back(r.kind);
        for (std::size_t g = 0; g < r.stimulus.size(); ++g)
            if (r.stimulus[g] != 4e9 + 1e7 * double(next + g))
                return {};
        next += r.stimulus.size();
        if (next > 201)
            return {};
        if (next == 201)
            next = 0;
    }
    return kinds;
}

std::size_t RunsSent(const Texts& seen)
{
    return std::size_t(std::count_if(seen.begin(), seen.end(), [](const std::string& f) {
        return f.rfind("OB_RUN", 0) == 0;
    }));
}

struct SBothPortsRun {
    const char* name;
    std::uint32_t id;  // the client's OB_RUN
    std::uint32_t next; // the id that moves a run without the switch on to port 2
};

const SBothPortsRun kBothPortsRuns[] = {
    {"Single", 6, 6},                 // run mode 6: bit 0 clear
    {"CountedOnce", 7 | (1 << 10), 7}, // run mode 7, pass count 1
};

void PrintTo(const SBothPortsRun& r, std::ostream* os) { *os << r.name; }

class NodeDeviceEmulatorBothPorts : public ::testing::TestWithParam<SBothPortsRun> {};

// With the port switch the node measures port 1, then port 2, and the run ends.
TEST_P(NodeDeviceEmulatorBothPorts, WithTheSwitchEachPortIsSweptOnceAndTheRunEnds)
{
    EmulatorScheme s(R"(<parameters switch="true"/>)");
    s.scheme.Node("data", "TTestSink")
        .Node("kind", "TTestSink")
        .Node("mark", "TTestSink")
        .Wire("dev.data", "data.in")
        .Wire("dev.switch", "kind.in")
        .Wire("dev.data_reset", "mark.in");
    ASSERT_TRUE(s.Start()) << s.Diagnostics();
    s.Send(Grid(4e9, 201, 1e7, 6e9));
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, GetParam().id));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return CompletionNoticed(s.scheme); },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());

    const std::vector<SSweepRows> rows = RecordedRows(s.scheme);
    EXPECT_EQ(Sweeps(rows), (std::vector<std::uint32_t>{0, 1})) << s.Diagnostics();
    std::size_t points = 0;
    for (const SSweepRows& r : rows)
        points += r.stimulus.size();
    EXPECT_EQ(points, 402u);
    // Each port's first data start the data anew.
    std::vector<double> marks;
    for (const auto& p : s.scheme.Sink("mark").Copies())
        if (auto* d = dynamic_cast<FlowCore::CDoublePacket*>(p.get()))
            marks.push_back(d->GetValue());
    EXPECT_EQ(marks, (std::vector<double>{1, 1}));
    // Nothing was measured after the second port: every OB_RUN sent gave one matrix, and the
    // output went off last.
    const Texts seen = s.capture->Seen();
    EXPECT_EQ(RunsSent(seen), rows.size());
    EXPECT_EQ(seen.back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    // The run was answered, then its end noticed, once.
    const auto out = s.scheme.Sink("out").Copies();
    ASSERT_EQ(out.size(), 6u) << s.Diagnostics();
    EXPECT_EQ(Summaries(out)[4], "OB_RUN id=" + std::to_string(GetParam().id));
    EXPECT_TRUE(IsCompletionNotice(out[5].get()));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

// Without the switch the node cannot turn to port 2 itself: it sweeps port 1 until a client's
// OB_RUN of the bare run mode says the other port is connected, and then goes on with port 2
// until stopped.
TEST_P(NodeDeviceEmulatorBothPorts, WithoutTheSwitchAClientRunTurnsToPort2)
{
    EmulatorScheme s;
    s.scheme.Node("data", "TTestSink")
        .Node("kind", "TTestSink")
        .Wire("dev.data", "data.in")
        .Wire("dev.switch", "kind.in");
    InstrumentRelay relay(s.port);
    ASSERT_TRUE(s.Start(relay.Port())) << s.Diagnostics();
    s.Send(Grid(4e9, 201, 1e7, 6e9));
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, GetParam().id));
    const auto sweepsOfKind = [&](std::uint32_t kind) {
        const std::vector<std::uint32_t> sweeps = Sweeps(RecordedRows(s.scheme));
        return std::count(sweeps.begin(), sweeps.end(), kind);
    };
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return sweepsOfKind(0) >= 3; },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    EXPECT_FALSE(CompletionNoticed(s.scheme));
    EXPECT_EQ(sweepsOfKind(1), 0);

    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, GetParam().next));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return sweepsOfKind(1) >= 3; },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    s.scheme.Stop();
    ExpectStoppedAndSwitchedOff(s, relay);

    // Port 1 again and again, then port 2 only; both client runs answered, no end noticed.
    const std::vector<std::uint32_t> sweeps = Sweeps(RecordedRows(s.scheme));
    ASSERT_FALSE(sweeps.empty());
    EXPECT_TRUE(std::is_sorted(sweeps.begin(), sweeps.end())) << s.Diagnostics();
    EXPECT_EQ(sweeps.back(), 1u);
    EXPECT_FALSE(CompletionNoticed(s.scheme));
    const Texts out = s.Out();
    EXPECT_EQ(Texts(out.begin() + 4, out.end()),
              (Texts{"OB_RUN id=" + std::to_string(GetParam().id),
                     "OB_RUN id=" + std::to_string(GetParam().next)}));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(Runs, NodeDeviceEmulatorBothPorts, ::testing::ValuesIn(kBothPortsRuns),
                         [](const ::testing::TestParamInfo<SBothPortsRun>& info) {
                             return std::string(info.param.name);
                         });

// A client's OB_RUN of the current run that arrives during a pass, followed by a stop: it waits
// for the run's end when the run ends by itself, and otherwise ends the pass like any other
// command; either way the stop behind it is served.
struct SRunAgain {
    const char* name;
    bool useSwitch;
    std::uint32_t id;    // the run
    std::uint32_t again; // the OB_RUN sent during it
    Texts answers;       // what the clients get after the grid ("OB_RUN" alone: the run's end)
};

const SRunAgain kRunsAgain[] = {
    {"BothPortsWithoutTheSwitch", false, 7 | (1 << 10), 7 | (1 << 10),
     {"OB_RUN id=1031", "OB_RUN id=1031", "OB_RESET"}},
    {"Continuous", false, 3, 3 | (3 << 10), {"OB_RUN id=3", "OB_RUN id=3075", "OB_RESET"}},
    {"BothPortsWithTheSwitch", true, 7 | (1 << 10), 7 | (1 << 10),
     {"OB_RUN id=1031", "OB_RUN", "OB_RUN id=1031", "OB_RESET"}},
};

void PrintTo(const SRunAgain& r, std::ostream* os) { *os << r.name; }

class NodeDeviceEmulatorRunAgain : public ::testing::TestWithParam<SRunAgain> {};

TEST_P(NodeDeviceEmulatorRunAgain, TheStopBehindItIsServed)
{
    const SRunAgain& c = GetParam();
    EmulatorScheme s(c.useSwitch ? R"(<parameters switch="true"/>)" : "");
    ASSERT_TRUE(s.Start()) << s.Diagnostics();
    s.Send(Grid(4e9, 201, 1e7, 6e9));
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, c.id));
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, c.again));
    s.Send(new CDevCommand(FlowCore::OB_RESET));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.Out().size() >= 4 + c.answers.size(); },
                                   std::chrono::seconds(30)))
        << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());
    const auto out = s.scheme.Sink("out").Copies();
    const Texts texts = Summaries(out);
    EXPECT_EQ(Texts(texts.begin() + 4, texts.end()), c.answers) << s.Diagnostics();
    for (std::size_t i = 4; i < out.size(); ++i)
        EXPECT_EQ(IsCompletionNotice(out[i].get()), texts[i] == "OB_RUN") << i;
    // The stop switched the output off.
    EXPECT_EQ(s.capture->Seen().back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

INSTANTIATE_TEST_SUITE_P(Runs, NodeDeviceEmulatorRunAgain, ::testing::ValuesIn(kRunsAgain),
                         [](const ::testing::TestParamInfo<SRunAgain>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

#endif
