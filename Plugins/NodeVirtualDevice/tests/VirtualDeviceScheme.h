#pragma once
// The virtual device in a scheme: test clients on its channels (sources "c<i>" into
// "command<i>", sinks "o<i>" from "command<i>"), a fake device peer between its two "devcmd"
// links that answers in order and can hold its replies from an OB_RUN on, a source "notices"
// for frames the device sends unasked, and a sink "pos" on "device".

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceContext.h"
#include "TestSupport/DeviceFrames.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "TestSupport/NodeScheme.h"

namespace vdtest {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using nodetest::NodeScheme;
using nodetest::Texts;

// "OB_SET P_AVERAGING 3 id=1", "OB_RUN id=2 status=0": command, parameter and values, the
// header id, and the status when it is not a new frame's.
inline std::string Line(const CDevCommand& cmd)
{
    std::ostringstream out;
    out.precision(12);
    const std::uint16_t code = cmd.Command();
    const char* command = FlowCore::GetCommandName(code);
    out << (command ? std::string(command) : std::to_string(code));
    std::uint16_t id = 0;
    if (NodeVirtualDevice::ParameterFrame(cmd, id)) {
        const CDevParameter prm(&cmd);
        const char* parameter = FlowCore::GetParameterName(id);
        out << ' ' << (parameter ? std::string(parameter) : std::to_string(id));
        for (unsigned i = 0; i < prm.ValuesCount(); ++i)
            out << ' ' << prm.Value(i);
    }
    out << " id=" << NodeVirtualDevice::HeaderId(cmd);
    if (cmd.Status() != CDevCommand::kNewStatus)
        out << " status=" << cmd.Status();
    return out.str();
}

inline Texts Lines(const std::vector<std::unique_ptr<FlowCore::CBasePacket>>& packets)
{
    return devicetest::DescribePackets(packets, [](const CDevCommand& cmd) { return Line(cmd); });
}

// A client's parameter command (values of 4 bytes, no fraction), a new frame.
inline CDevParameter* Prm(std::uint16_t command, std::uint16_t id, std::vector<double> values = {})
{
    return devicetest::NewParameter(command, id, values, 4);
}
inline CDevParameter* Set(std::uint16_t id, std::vector<double> values)
{
    return Prm(FlowCore::OB_SET, id, std::move(values));
}
inline CDevCommand* RunCommand()
{
    return new CDevCommand(FlowCore::OB_RUN);
}

// A device reply made from scratch: status 0 unless given, header id `id`.
inline CDevParameter* Answer(std::uint16_t command, std::uint16_t parameter,
                             std::vector<double> values, std::uint32_t id, std::int16_t status = 0)
{
    CDevParameter* p = Prm(command, parameter, std::move(values));
    p->SetStatus(status);
    NodeVirtualDevice::SetHeaderId(*p, id);
    return p;
}

// The device peer: records every frame it takes (Line) and answers each in order with what the
// script gives (by default the frame itself with status 0). While holding (from an OB_RUN on,
// when asked to) it keeps its answers until ReleaseHeld.
class TFakeDevice : public devicetest::CRecordingRelay {
    PL_NODE_CLASS(TFakeDevice)
public:
    using Script = std::function<std::vector<CDevCommand*>(const CDevCommand&)>;
    explicit TFakeDevice(Script script = {}) : m_script(std::move(script)) {}
    ~TFakeDevice() override
    {
        for (auto* p : m_held)
            delete p;
    }

    void HoldFromRun(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_holdFromRun = on;
    }
    // Sends the held answers, in order, and stops holding.
    void ReleaseHeld()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        for (auto* p : m_held)
            m_outbox.push_back(p);
        m_held.clear();
        Flush();
    }

    void Process() override
    {
        std::lock_guard lock(m_mutex);
        TakeFrames([](const CDevCommand& cmd) { return Line(cmd); },
                   [this](const CDevCommand& cmd) {
                       if (m_holdFromRun && cmd.Command() == FlowCore::OB_RUN)
                           m_holding = true;
                       std::vector<CDevCommand*> answers =
                           m_script ? m_script(cmd)
                                    : std::vector<CDevCommand*>{devicetest::Echo(cmd, 0)};
                       for (CDevCommand* answer : answers)
                           (m_holding ? m_held : m_outbox).push_back(answer);
                   });
    }

private:
    Script m_script;
    bool m_holdFromRun = false;
    bool m_holding = false;
    std::deque<FlowCore::CBasePacket*> m_held;
};

// The scheme: virtual device "vd" with `parameters`, clients on channels 0..clients.
struct VirtualDeviceScheme {
    explicit VirtualDeviceScheme(const std::string& parameters, int clients,
                                 TFakeDevice::Script script = {})
        : scheme({"NodeVirtualDevice"}, {{"TFakeDevice", [this, script] {
                                              device = new TFakeDevice(script);
                                              return device;
                                          }}})
    {
        scheme.Node("vd", "TNodeVirtualDevice", parameters)
            .Node("dev", "TFakeDevice")
            .Node("notices", "TTestSource")
            .Node("pos", "TTestSink")
            .Wire("vd.devcmd", "dev.in")
            .Wire("dev.out", "vd.devcmd")
            .Wire("notices.out", "vd.devcmd")
            .Wire("vd.device", "pos.in");
        for (int i = 0; i <= clients; ++i) {
            const std::string n = std::to_string(i);
            scheme.Node("c" + n, "TTestSource")
                .Node("o" + n, "TTestSink")
                .Wire("c" + n + ".out", "vd.command" + n)
                .Wire("vd.command" + n, "o" + n + ".in");
        }
    }

    bool Open()
    {
        if (scheme.Open() != 0 || !device)
            return false;
        device->HoldFromRun(holdFromRun);
        scheme.Start();
        return true;
    }

    void Send(int channel, CDevCommand* cmd) { scheme.Source("c" + std::to_string(channel)).Send(cmd); }
    void Notice(CDevCommand* cmd) { scheme.Source("notices").Send(cmd); }
    Texts Out(int channel) { return Lines(scheme.Sink("o" + std::to_string(channel)).Copies()); }
    Texts Seen() const { return device->Seen(); }
    // The frames the device took from index `from` on.
    Texts SeenFrom(std::size_t from) const
    {
        const Texts all = device->Seen();
        return from < all.size() ? Texts(all.begin() + static_cast<long>(from), all.end()) : Texts{};
    }

    // Generous liveness waits: they pump the UI loop (boxes, GUI-thread events).
    bool WaitSeen(int count) { return scheme.PumpUntil([&] { return device->SeenCount() >= count; }, kBound); }
    bool WaitOut(int channel, int count)
    {
        return scheme.PumpUntil(
            [&] { return scheme.Sink("o" + std::to_string(channel)).Count() >= count; }, kBound);
    }
    bool WaitFor(const std::function<bool()>& done) { return scheme.PumpUntil(done, kBound); }

    static constexpr std::chrono::seconds kBound{20};
    // Set before Open: the device holds its answers from the first OB_RUN on.
    bool holdFromRun = false;
    NodeScheme scheme;
    TFakeDevice* device = nullptr;
};

} // namespace vdtest
