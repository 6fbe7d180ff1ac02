#pragma once
// The device chain of the sweep benchmarks: a VISA node and a K4T device node in a test scheme,
// started on a grid of the emulator in a continuous run; and the process status they print.

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/PacketTypes.h"
#include "TestSupport/NodeScheme.h"

namespace bench {

constexpr long long kSweepStart = 1000000000LL;
constexpr long long kSweepStop = 9000000000LL;

inline long long SweepStep(unsigned points)
{
    return (kSweepStop - kSweepStart) / (points - 1);
}

// The nodes <p>addr, <p>cmds (test sources), <p>visa, <p>dev and <p>out (a test sink on the
// device node's "command" output), wired; the caller wires "<p>dev.data".
inline void AddDeviceChain(nodetest::NodeScheme& scheme, const std::string& p)
{
    scheme.Node(p + "addr", "TTestSource")
        .Node(p + "cmds", "TTestSource")
        .Node(p + "visa", "TNodeVISA")
        .Node(p + "dev", "TNodeDevice", R"(<parameters mode="K4T"/>)")
        .Node(p + "out", "TTestSink")
        .Wire(p + "addr.out", p + "visa.address")
        .Wire(p + "cmds.out", p + "dev.command")
        .Wire(p + "dev.devcmd", p + "visa.command")
        .Wire(p + "visa.command", p + "dev.devcmd")
        .Wire(p + "dev.command", p + "out.in");
}

// Connects the chain <p> to the emulator on `port`, sets the grid of `points` points and starts
// a continuous run (run mode 3: port 1, no pass limit). The scheme runs.
inline void StartContinuousRun(nodetest::NodeScheme& scheme, const std::string& p,
                               std::uint16_t port, unsigned points)
{
    scheme.Source(p + "addr").Send(new FlowCore::CStringPacket(
        ("TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET").c_str()));
    auto* grid = new FlowCore::CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(kSweepStart, points, SweepStep(points),
                    kSweepStart + (points - 1) * SweepStep(points));
    scheme.Source(p + "cmds").Send(grid);
    scheme.Source(p + "cmds").Send(new FlowCore::CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 3));
}

// A "Vm...:" line of /proc/<pid>/status in kB; -1 when missing.
inline long StatusKb(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    return -1;
}

} // namespace bench
