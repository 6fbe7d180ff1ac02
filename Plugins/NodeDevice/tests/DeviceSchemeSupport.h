#pragma once
// Support of the device node's scheme suites: a K4T-like scripted instrument and the scheme of
// clients, device node and instrument.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Dialogs.h"
#include "TestSupport/DeviceFrames.h"

namespace devicetest {

// A K4T-like instrument: range 10 MHz .. 20 GHz, 5001 points, lists of 2001 points, a device
// that keeps the stop, no low-noise amplifier, no power lists, an IF of 5 MHz. P_MODE values
// in `refused` are answered with OB_PARAMETER_INCORRECT.
inline TScriptedDevice::Script Instrument(std::vector<int> refused = {18})
{
    return [refused](const CDevCommand& c) -> std::vector<CDevCommand*> {
        const std::uint16_t code = c.Command();
        if (code != FlowCore::OB_SET && code != FlowCore::OB_GET)
            return {Echo(c, 0)};
        const CDevParameter p(&c);
        const unsigned n = p.ValuesCount();
        auto v = [&](unsigned i) { return i < n ? p.Value(i) : 0.0; };
        switch (p.ParameterID()) {
        case FlowCore::P_MODE:
            for (int r : refused)
                if (v(0) == r)
                    return {Echo(c, FlowCore::OB_PARAMETER_INCORRECT)};
            return {Echo(c, 0)};
        case FlowCore::P_FREQUENCY:
            if (n == 4 && v(0) == 0 && v(1) == 2)
                return {Reply(FlowCore::OB_SET, FlowCore::P_FREQUENCY, {1e7, 2, 19.99e9, 2e10}, 6, 1)};
            if (n == 4 && v(1) == 100001)
                return {Reply(FlowCore::OB_SET, FlowCore::P_FREQUENCY, {v(0), 5001, 0, 0}, 6, 1)};
            if (n == 8)
                return {Reply(FlowCore::OB_SET, FlowCore::P_FREQUENCY,
                              {v(0), v(1), 0, v(3), v(4), 2001, 0, v(7)}, 6, 1)};
            return {Echo(c, 0)};
        case FlowCore::P_RRS_LOW_NOISE_AMPL:
        case FlowCore::P_RF_OUT_LIST2:
            return {Echo(c, FlowCore::OB_UNKNOWN_PARAMETER)};
        case FlowCore::P_IF:
            return {Reply(FlowCore::OB_GET, FlowCore::P_IF, {0, 0, 5e6, 0}, 6, 0)};
        default:
            return {Echo(c, 0)};
        }
    };
}

// Clients ("cmds" -> dev.command, dev.command -> "out"), the device node and the scripted
// instrument between its two "devcmd" links; device notices come from "notices".
struct DeviceScheme {
    explicit DeviceScheme(TScriptedDevice::Script script, const std::string& parameters = {},
                          bool wireActive = false)
        : scheme({"NodeDevice"}, {{"TScriptedDevice", [this, script] {
                                       device = new TScriptedDevice(script);
                                       return device;
                                   }}})
    {
        scheme.Node("dev", "TNodeDevice", parameters)
            .Node("inst", "TScriptedDevice")
            .Node("cmds", "TTestSource")
            .Node("notices", "TTestSource")
            .Node("out", "TTestSink")
            .Wire("dev.devcmd", "inst.in")
            .Wire("inst.out", "dev.devcmd")
            .Wire("notices.out", "dev.devcmd")
            .Wire("cmds.out", "dev.command")
            .Wire("dev.command", "out.in");
        if (wireActive)
            scheme.Node("act", "TTestSource").Wire("act.out", "dev.active");
    }
    void Start()
    {
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    Texts Out() { return Summaries(scheme.Sink("out").Copies()); }
    bool WaitOut(int n) { return scheme.WaitForPackets("out", n); }
    bool WaitSeen(int n)
    {
        return scheme.PumpUntil([&] { return device->SeenCount() >= n; });
    }
    void Send(CDevCommand* cmd) { scheme.Source("cmds").Send(cmd); }

    TScriptedDevice* device = nullptr;
    nodetest::NodeScheme scheme;
};

inline const Texts kK4tHandshake = {
    "OB_RESET",
    "OB_SET P_MODE 18",
    "OB_SET P_MODE 2",
    "OB_SET P_EXT_REF_GEN 0 10000000",
    "OB_SET P_FREQUENCY 0 2 100000000000 100000000000",
    "OB_SET P_FREQUENCY 10000000 100001 0 0",
    "OB_SET P_FREQUENCY 10000000 5001 0 0",
    "OB_SET P_FREQUENCY 10000000 5001 0 10000000 10000000 10001 0 10000000",
    "OB_SET P_RRS_LOW_NOISE_AMPL 0",
    "OB_SET P_RF_OUT_LIST2 0 0 0 0 0 1 0",
    "OB_GET P_IF",
};

inline const Texts kClientsAfterHandshake = {
    "OB_SET P_FREQUENCY 10000000 2 19990000000 20000000000 status=1 reserved=100",
    "OB_SET P_RF_OUT_LIST2 0 0 0 0 0 1 0 status=-32766",
    "OB_SET P_MODE 2",
};

// The completion notice of a run: OB_RUN with flag A 2 and flag B 0x80.
inline bool IsCompletionNotice(const FlowCore::CBasePacket* packet)
{
    auto* c = dynamic_cast<const CDevCommand*>(packet);
    return c && c->Command() == FlowCore::OB_RUN && c->Head()[8] == 2 && c->Head()[9] == 0x80;
}

// Whether sink `name` of `scheme` took a completion notice.
inline bool CompletionNoticed(nodetest::NodeScheme& scheme, const std::string& name = "out")
{
    for (const auto& p : scheme.Sink(name).Copies())
        if (IsCompletionNotice(p.get()))
            return true;
    return false;
}

// What the instrument saw, what the clients got and the boxes shown, for failure messages.
inline std::string Diagnostics(const Texts& instrument, const Texts& clients,
                               const std::vector<Platform::MessageRequest>& boxes)
{
    std::string all = "instrument:\n";
    for (const std::string& t : instrument)
        all += "  " + t + "\n";
    all += "clients:\n";
    for (const std::string& t : clients)
        all += "  " + t + "\n";
    for (const auto& b : boxes)
        all += "box " + b.caption + ": " + b.text + "\n";
    return all;
}

} // namespace devicetest
