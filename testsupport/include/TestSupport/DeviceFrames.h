#pragma once
// Device frames in node suites: frame summaries, a scripted instrument node that records the
// frames it is sent and answers from a script, and a node that records the frames passing
// between two nodes.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Plugin.h"
#include "TestSupport/NodeScheme.h"

namespace devicetest {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using nodetest::Texts;

inline std::string CommandName(std::uint16_t code)
{
    static const char* names[] = {"OB_TEST", "OB_RESET", "OB_INIT", "OB_SET",
                                  "OB_GET",  "OB_GET_LIST", "OB_RUN", "OB_EXEC"};
    return code < 8 ? names[code] : std::to_string(code);
}

inline std::string ParameterName(std::uint16_t id)
{
    switch (id) {
    case FlowCore::P_FREQUENCY: return "P_FREQUENCY";
    case FlowCore::P_MODE: return "P_MODE";
    case FlowCore::P_EXT_REF_GEN: return "P_EXT_REF_GEN";
    case FlowCore::P_RRS_LOW_NOISE_AMPL: return "P_RRS_LOW_NOISE_AMPL";
    case FlowCore::P_RF_OUT_LIST2: return "P_RF_OUT_LIST2";
    case FlowCore::P_RF_OUT2: return "P_RF_OUT2";
    case FlowCore::P_IF: return "P_IF";
    case FlowCore::P_IF_AMPLIFY: return "P_IF_AMPLIFY";
    case FlowCore::P_RRS_FREQUENCY: return "P_RRS_FREQUENCY";
    case FlowCore::P_AVERAGING: return "P_AVERAGING";
    case FlowCore::P_IF_PROCESSING: return "P_IF_PROCESSING";
    case FlowCore::P_TIME: return "P_TIME";
    case FlowCore::P_IMPULSE_MEASURE_K6T: return "P_IMPULSE_MEASURE_K6T";
    case FlowCore::P_FREQUENCY_LIST2: return "P_FREQUENCY_LIST2";
    case FlowCore::P_SWITCH: return "P_SWITCH";
    case FlowCore::P_IF_COEFFICIENTS: return "P_IF_COEFFICIENTS";
    case FlowCore::P_IF_FILTER_BANDWIDTH: return "P_IF_FILTER_BANDWIDTH";
    case FlowCore::P_RF_OUT: return "P_RF_OUT";
    default: return std::to_string(id);
    }
}

// "OB_SET P_MODE 18", "OB_RESET", "OB_RUN id=2"; a status other than a new frame's is added
// as " status=N", a reserved word as " reserved=N".
inline std::string Summary(const CDevCommand& cmd)
{
    std::ostringstream out;
    out.precision(12);
    const std::uint16_t code = cmd.Command();
    out << CommandName(code);
    if (code == FlowCore::OB_SET || code == FlowCore::OB_GET || code == FlowCore::OB_EXEC) {
        const CDevParameter prm(&cmd);
        out << ' ' << ParameterName(prm.ParameterID());
        for (unsigned i = 0; i < prm.ValuesCount(); ++i)
            out << ' ' << prm.Value(i);
    } else if (cmd.Size() >= 16) {
        std::uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id |= std::uint32_t{cmd.Head()[12 + i]} << (8 * i);
        if (id)
            out << " id=" << id;
    }
    if (cmd.Status() != CDevCommand::kNewStatus)
        out << " status=" << cmd.Status();
    if (cmd.Size() >= 12) {
        const unsigned reserved = cmd.Head()[10] | (cmd.Head()[11] << 8);
        if (reserved)
            out << " reserved=" << reserved;
    }
    return out.str();
}

// Each packet as a line: device frames through `frame`, other packets as the node tests
// describe them.
template <typename Frame>
Texts DescribePackets(const std::vector<std::unique_ptr<FlowCore::CBasePacket>>& packets,
                      Frame frame)
{
    Texts texts;
    for (const auto& p : packets)
        if (auto* cmd = dynamic_cast<const CDevCommand*>(p.get()))
            texts.push_back(frame(*cmd));
        else
            texts.push_back(nodetest::Describe(p.get()));
    return texts;
}

inline Texts Summaries(const std::vector<std::unique_ptr<FlowCore::CBasePacket>>& packets)
{
    return DescribePackets(packets, [](const CDevCommand& cmd) { return Summary(cmd); });
}

// A copy of `request` with `status`.
inline CDevCommand* Echo(const CDevCommand& request, std::int16_t status)
{
    CDevCommand* reply;
    const std::uint16_t code = request.Command();
    if (code == FlowCore::OB_SET || code == FlowCore::OB_GET || code == FlowCore::OB_EXEC)
        reply = new CDevParameter(&request);
    else
        reply = new CDevCommand(&request);
    reply->SetStatus(status);
    return reply;
}

// A new parameter frame with `values` of `size` bytes, `fraction` of them after the point.
inline CDevParameter* NewParameter(std::uint16_t command, std::uint16_t id,
                                   const std::vector<double>& values, std::uint8_t size,
                                   std::uint8_t fraction = 0)
{
    auto* prm =
        new CDevParameter(id, static_cast<std::uint32_t>(values.size()), size, fraction, command);
    for (unsigned i = 0; i < values.size(); ++i)
        prm->SetValue(i, values[i]);
    return prm;
}

// A parameter reply with values of `size` bytes (no fraction).
inline CDevParameter* Reply(std::uint16_t command, std::uint16_t id, std::vector<double> values,
                            std::uint8_t size, std::int16_t status)
{
    CDevParameter* reply = NewParameter(command, id, values, size);
    reply->SetStatus(status);
    return reply;
}

// A node with input "in" and output "out" that records the device frames it sees and sends
// what it queued in order, keeping what a full queue refuses for its next step.
class CRecordingRelay : public FlowCore::CBasePlugin {
public:
    ~CRecordingRelay() override
    {
        for (auto* p : m_outbox)
            delete p;
    }

    Texts Seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    int SeenCount() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_seen.size());
    }
    // When each frame of Seen() was taken.
    std::vector<std::chrono::steady_clock::time_point> Times() const
    {
        std::lock_guard lock(m_mutex);
        return m_times;
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("in", nodetest::AllPacketClasses());
        RegisterOutLinkPoint("out", nodetest::AllPacketClasses());
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override
    {
        m_in = GetInLinkPoint("in");
        m_out = GetOutLinkPoint("out");
        return 0;
    }
    int Finalize() override
    {
        std::lock_guard lock(m_mutex);
        for (auto* p : m_outbox)
            delete p;
        m_outbox.clear();
        return 0;
    }

    // Takes the frames waiting at "in" while nothing waits to go out: each is recorded as
    // `describe` gives it, with its time, then `answer` queues its answers. Call with m_mutex
    // held.
    template <typename Describe, typename Answer>
    void TakeFrames(Describe describe, Answer answer)
    {
        Flush();
        while (m_outbox.empty() && m_in->GetPacketReady()) {
            std::unique_ptr<FlowCore::CBasePacket> packet(m_in->GetPacketCopyAndRelease());
            auto* cmd = dynamic_cast<CDevCommand*>(packet.get());
            if (!cmd)
                continue;
            m_seen.push_back(describe(*cmd));
            m_times.push_back(std::chrono::steady_clock::now());
            answer(*cmd);
            Flush();
        }
    }

    // Sends the queued packets in order; stops at a full queue. Call with m_mutex held.
    void Flush()
    {
        while (!m_outbox.empty()) {
            const int result = TrySend(m_outbox.front(), m_out);
            if (result == FlowCore::PLT_ERROR_QUEUE_FULL)
                return;
            if (result != 0)
                delete m_outbox.front();
            m_outbox.pop_front();
        }
    }

    FlowCore::IInLinkPoint* m_in = nullptr;
    FlowCore::IOutLinkPoint* m_out = nullptr;
    mutable std::mutex m_mutex;
    Texts m_seen;
    std::vector<std::chrono::steady_clock::time_point> m_times;
    std::deque<FlowCore::CBasePacket*> m_outbox;
};

// The instrument: records every frame taken and answers each with what the script returns (any
// number of frames, in order).
class TScriptedDevice : public CRecordingRelay {
    PL_NODE_CLASS(TScriptedDevice)
public:
    using Script = std::function<std::vector<CDevCommand*>(const CDevCommand&)>;
    explicit TScriptedDevice(Script script) : m_script(std::move(script)) {}

    void Process() override
    {
        std::lock_guard lock(m_mutex);
        TakeFrames([](const CDevCommand& cmd) { return Summary(cmd); },
                   [this](const CDevCommand& cmd) {
                       for (CDevCommand* reply : m_script(cmd))
                           m_outbox.push_back(reply);
                   });
    }

private:
    Script m_script;
};

// Passes every packet from "in" to "out" and records the device frames among them.
class TCapture : public CRecordingRelay {
    PL_NODE_CLASS(TCapture)
public:
    void Process() override
    {
        std::lock_guard lock(m_mutex);
        Flush();
        while (m_outbox.empty() && m_in->GetPacketReady()) {
            FlowCore::CBasePacket* packet = m_in->GetPacketCopyAndRelease();
            if (!packet)
                break;
            if (auto* cmd = dynamic_cast<CDevCommand*>(packet))
                m_seen.push_back(Summary(*cmd));
            m_outbox.push_back(packet);
            Flush();
        }
    }
    // A stop waits until the frames handed over before it are taken (and so recorded).
    bool GetReadyFinalize() override { return !m_in || !m_in->GetPacketReady(); }
};

} // namespace devicetest
