// The two-dimensional sweeper node. It sits between a client and the device node: the client's
// device commands pass through it to the device and the replies come back through it. It
// watches the frequency grid and the output-power parameter that pass, and when the client asks
// for a run (OB_RUN) it answers the client at once and measures the grid's points one by one,
// each as a single-frequency setting followed by its own OB_RUN, until the next client command.
// After each point it sends the point's frequency and position on "frequency" and a reset mark
// on "reset" (1 for the first point after a client command, else 0).
//
// The node has no thread and no settings: everything happens in its processing step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

using FlowCore::CBasePacket;
using FlowCore::CDevCommand;
using FlowCore::CDevParameter;

constexpr const char* kUnit = "NodeK4TSweeper2D";
constexpr const char* kProcess = "TNodeK4TSweeper2D::Process";

// Outputs, in the order their pending packets are offered.
enum EOutput { OP_DEV = 0, OP_CMD = 1, OP_VEC = 2, OP_RST = 3, kOutputCount = 4 };
constexpr const char* kOutputNames[kOutputCount] = {"devcmd", "command", "frequency", "reset"};

enum EState : std::uint8_t {
    stIdle = 0,          // client commands and replies pass through
    stFrequencySent = 1, // the point's frequency went out; waiting for its reply
    stPowerSent = 2,     // the output-power switch (on) went out; waiting for its reply
    stRunSent = 3,       // the point's OB_RUN went out; waiting for its reply
    stResetSent = 4,     // a client OB_RESET went out; waiting for its reply
    stClientWaiting = 5, // a client command waits; the point loop has stopped
};

std::uint32_t HeaderId(const CDevCommand& cmd)
{
    const std::uint8_t* head = cmd.Head();
    if (!head || cmd.Size() < CDevCommand::kHeaderSize)
        return 0;
    return std::uint32_t{head[12]} | (std::uint32_t{head[13]} << 8) |
           (std::uint32_t{head[14]} << 16) | (std::uint32_t{head[15]} << 24);
}

// The frame as a parameter frame (the same bytes); `packet` then holds it. Null when the body
// does not hold a parameter id: then it is no parameter the node can read.
CDevParameter* AsParameter(NodeKit::PacketPtr& packet)
{
    auto* cmd = dynamic_cast<CDevCommand*>(packet.get());
    if (!cmd)
        return nullptr;
    auto* prm = dynamic_cast<CDevParameter*>(cmd);
    if (!prm) {
        prm = new CDevParameter(cmd);
        packet.reset(prm);
    }
    return prm->ParameterID() == CDevParameter::kNoParameterID ? nullptr : prm;
}

// A count the device sends as a number: truncated, 0 for none, negative or not a number.
std::int32_t CountOf(double value)
{
    if (!(value > 0))
        return 0;
    return value >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(value);
}

class TNodeK4TSweeper2D : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeK4TSweeper2D)
public:
    void Process() override;

protected:
    int Register(PLCore::CXmlNode) override;
    int Initialize(PLCore::CXmlNode) override;
    int Finalize() override;

private:
    struct SOutput {
        FlowCore::IOutLinkPoint* link = nullptr;
        NodeKit::CPendingSlot packet;
    };

    bool FindLinks(FlowCore::IInLinkPoint*& devcmd, FlowCore::IInLinkPoint*& command);
    void TakeClientCommand(FlowCore::IInLinkPoint* command);
    // The device's reply R; false when R was consumed (it does not go to the client).
    bool HandleReply(NodeKit::PacketPtr& reply, FlowCore::IInLinkPoint* command);
    bool HandleParameterReply(NodeKit::PacketPtr& reply, FlowCore::IInLinkPoint* command);
    void CompletePoint(FlowCore::IInLinkPoint* command);
    // Sends the power switch (a copy of the remembered power parameter with its first value
    // `value`) to the device; false, with the report, when no power parameter has passed.
    bool SendPowerSwitch(double value);
    // Sends the frequency of point `index`, or stops the run when no grid is known.
    void SendPointFrequency();
    void StopRun();
    bool Empty(std::initializer_list<EOutput> outputs) const;
    void Report(int line, const char* condition);

    SOutput out[kOutputCount];
    std::unique_ptr<CDevParameter> rf_prm; // last P_RF_OUT2 / P_RF_OUT_LIST2 reply
    bool m_runActive = false;
    std::uint8_t m_state = stIdle;

    // The grid: start and step, or the list when it is not empty.
    double m_start = 0;
    double m_step = 0;
    std::int32_t m_count = 0; // 0 until a grid has passed: no run without one
    std::vector<double> m_vFrequencyList;

    std::int32_t index = 0;
    std::int32_t ccount = 0;
    double m_frequency = 0; // the current point's frequency as the device confirmed it
    bool m_firstPoint = false;
};

int TNodeK4TSweeper2D::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    const CMetaClassSet commands = NodeKit::ClassesOf<CDevCommand>();
    RegisterInLinkPoint("devcmd", commands, lptData);
    RegisterOutLinkPoint("devcmd", commands, lptData);
    RegisterInLinkPoint("command", commands, lptData);
    RegisterOutLinkPoint("command", commands, lptData);
    RegisterOutLinkPoint("frequency", NodeKit::ClassesOf<CDoubleVectorPart>(), lptData);
    RegisterOutLinkPoint("reset", NodeKit::ClassesOf<CDoublePacket>(), lptData);
    return 0;
}

int TNodeK4TSweeper2D::Initialize(PLCore::CXmlNode)
{
    for (SOutput& o : out) {
        o.link = nullptr;
        o.packet.Clear();
    }
    rf_prm.reset();
    m_runActive = false;
    m_state = stIdle;
    m_start = m_step = 0;
    m_count = 0;
    m_vFrequencyList.clear();
    index = ccount = 0;
    m_frequency = 0;
    m_firstPoint = false;
    return 0;
}

int TNodeK4TSweeper2D::Finalize()
{
    rf_prm.reset();
    for (SOutput& o : out)
        o.packet.Clear();
    return 0;
}

void TNodeK4TSweeper2D::Report(int line, const char* condition)
{
    NodeKit::ReportFailure(NodeKit::SCheckSite{__DATE__, kUnit, kProcess, line}, condition, Name());
}

bool TNodeK4TSweeper2D::Empty(std::initializer_list<EOutput> outputs) const
{
    for (EOutput o : outputs)
        if (!out[o].packet.Empty())
            return false;
    return true;
}

bool TNodeK4TSweeper2D::FindLinks(FlowCore::IInLinkPoint*& devcmd, FlowCore::IInLinkPoint*& command)
{
    bool found = true;
    if ((devcmd = GetInLinkPoint("devcmd")) == nullptr) {
        Report(__LINE__, "(idev = GetInLinkPoint(\"devcmd\"))!=NULL");
        found = false;
    }
    if ((command = GetInLinkPoint("command")) == nullptr) {
        Report(__LINE__, "(icmd = GetInLinkPoint(\"command\"))!=NULL");
        found = false;
    }
    for (int i = 0; i < kOutputCount; ++i) {
        if ((out[i].link = GetOutLinkPoint(kOutputNames[i])) == nullptr) {
            Report(__LINE__, "(out[i].link = GetOutLinkPoint(name))!=NULL");
            found = false;
        }
    }
    return found;
}

void TNodeK4TSweeper2D::Process()
{
    FlowCore::IInLinkPoint* devcmd = nullptr;
    FlowCore::IInLinkPoint* command = nullptr;
    if (!FindLinks(devcmd, command))
        return; // reported; the node cannot work without its links

    // Every packet that arrives queues a step, but one that arrives during a step is passed by
    // it and queues none: the node goes on while it takes packets.
    bool took = true;
    while (took) {
        took = false;
        // A client command, only while the loop does not wait for a reply of its own.
        if (Empty({OP_CMD, OP_DEV}) && command->GetPacketReady() &&
            (m_state == stIdle || m_state == stClientWaiting)) {
            TakeClientCommand(command);
            took = true;
        }

        // A device reply, only while nothing waits to leave.
        if (Empty({OP_DEV, OP_CMD, OP_VEC, OP_RST}) && devcmd->GetPacketReady()) {
            NodeKit::PacketPtr reply = NodeKit::TakePacket(devcmd);
            took = took || reply != nullptr;
            if (dynamic_cast<CDevCommand*>(reply.get())) {
                const bool forward = HandleReply(reply, command);
                // After a client command during a run the loop starts again from the first
                // point.
                if (m_state == stIdle && m_runActive) {
                    if (SendPowerSwitch(1.0))
                        m_state = stPowerSent;
                    else
                        StopRun();
                }
                if (forward)
                    out[OP_CMD].packet.Put(std::move(reply));
            }
        }

        for (SOutput& o : out)
            o.packet.Offer(*this, o.link);
    }
}

void TNodeK4TSweeper2D::TakeClientCommand(FlowCore::IInLinkPoint* command)
{
    NodeKit::PacketPtr packet = NodeKit::TakePacket(command);
    auto* cmd = dynamic_cast<CDevCommand*>(packet.get());
    if (!cmd)
        return; // the input takes device commands only
    index = 0;
    m_firstPoint = true;
    m_state = stIdle;
    switch (cmd->Command()) {
    case FlowCore::OB_RESET:
        m_state = stResetSent;
        out[OP_CMD].packet.Put(cmd->Copy()); // the client has its answer at once
        m_runActive = false;
        out[OP_DEV].packet.Put(std::move(packet));
        return;
    case FlowCore::OB_SET: {
        CDevParameter* prm = AsParameter(packet);
        if (!prm) {
            Report(__LINE__, "(prm = dynamic_cast<CDevParameter*>(cmd))!=NULL");
        } else if ((prm->ParameterID() == FlowCore::P_RF_OUT2 ||
                    prm->ParameterID() == FlowCore::P_RF_OUT_LIST2) &&
                   prm->ValuesCount() > 0) {
            prm->SetValue(0, m_runActive ? 1.0 : 0.0);
        }
        out[OP_DEV].packet.Put(std::move(packet));
        return;
    }
    case FlowCore::OB_RUN:
        m_runActive = true;
        out[OP_CMD].packet.Put(std::move(packet)); // the client's answer is its own command
        if (SendPowerSwitch(1.0))
            m_state = stPowerSent;
        else
            StopRun();
        return;
    default:
        out[OP_DEV].packet.Put(std::move(packet));
        return;
    }
}

bool TNodeK4TSweeper2D::HandleReply(NodeKit::PacketPtr& reply, FlowCore::IInLinkPoint* command)
{
    auto* r = static_cast<CDevCommand*>(reply.get());
    switch (r->Command()) {
    case FlowCore::OB_RUN:
        // The device's answers to the point runs never reach the client; the completion of a
        // point is the run reply with header id 0.
        if (m_state == stRunSent && HeaderId(*r) == 0)
            CompletePoint(command);
        return false;
    case FlowCore::OB_RESET:
        if (m_state == stResetSent) {
            SendPowerSwitch(0.0);
            m_state = stIdle;
        } else if (m_state == stRunSent) {
            // The device node ended the point's run on an error: the point never completes.
            // The loop stops and the client, who gets the notice, decides.
            StopRun();
        }
        return true;
    case FlowCore::OB_SET:
        return HandleParameterReply(reply, command);
    default:
        return true;
    }
}

bool TNodeK4TSweeper2D::HandleParameterReply(NodeKit::PacketPtr& reply,
                                             FlowCore::IInLinkPoint* command)
{
    CDevParameter* prm = AsParameter(reply);
    if (!prm) {
        Report(__LINE__, "(prm = dynamic_cast<CDevParameter*>(cmd))!=NULL");
        // A loop that waits for this reply cannot go on: it stops, and the client decides.
        if (m_state == stFrequencySent || m_state == stPowerSent)
            StopRun();
        return true;
    }
    const unsigned n = prm->ValuesCount();
    switch (prm->ParameterID()) {
    case FlowCore::P_FREQUENCY:
        if (m_state == stFrequencySent && n == 1) {
            m_frequency = prm->Value(0);
            ccount = m_count;
            if (command->GetPacketReady()) {
                m_state = stClientWaiting;
            } else {
                out[OP_DEV].packet.Put(new CDevCommand(FlowCore::OB_RUN, 0, 2, 0x80, 2, 0));
                m_state = stRunSent;
            }
            return false;
        }
        // Any other answer to the point's frequency leaves the loop without its confirmation:
        // the loop stops instead of waiting for ever, and the client decides.
        if (m_state == stFrequencySent)
            StopRun();
        if (n >= 3) {
            m_start = prm->Value(0);
            m_count = CountOf(prm->Value(1));
            m_step = prm->Value(2);
            m_vFrequencyList.clear();
        }
        return true;
    case FlowCore::P_FREQUENCY_LIST2: {
        // Values: (flag, count, f1 .. fcount). A count beyond the values the reply holds is
        // cut to them.
        if (n < 2)
            return true;
        const std::int32_t held = static_cast<std::int32_t>(n - 2);
        m_count = std::min(CountOf(prm->Value(1)), held);
        m_start = m_count > 0 ? prm->Value(2) : 0.0;
        m_step = 0;
        m_vFrequencyList.resize(static_cast<std::size_t>(m_count));
        for (std::int32_t i = 0; i < m_count; ++i)
            m_vFrequencyList[static_cast<std::size_t>(i)] =
                prm->Value(static_cast<unsigned>(i) + 2);
        return true;
    }
    case FlowCore::P_RF_OUT_LIST2:
    case FlowCore::P_RF_OUT2:
        rf_prm.reset(prm->Copy());
        if (m_state != stPowerSent)
            return true;
        if (command->GetPacketReady())
            m_state = stClientWaiting;
        else
            SendPointFrequency();
        return false;
    default:
        return true;
    }
}

void TNodeK4TSweeper2D::CompletePoint(FlowCore::IInLinkPoint* command)
{
    if (!(1 <= ccount && index < ccount)) {
        Report(__LINE__, "1<=ccount && index<ccount");
        StopRun();
        return;
    }
    auto* vec = new FlowCore::CDoubleVectorPart(1, static_cast<std::uint32_t>(ccount),
                                                static_cast<std::uint32_t>(index));
    vec->SetValue(0, m_frequency);
    out[OP_VEC].packet.Put(vec);
    out[OP_RST].packet.Put(new FlowCore::CDoublePacket(m_firstPoint ? 1.0 : 0.0));
    m_firstPoint = false;

    // The points repeat until a client command arrives.
    if (++index >= m_count)
        index = 0;
    if (command->GetPacketReady())
        m_state = stClientWaiting;
    else
        SendPointFrequency();
}

void TNodeK4TSweeper2D::SendPointFrequency()
{
    if (m_count < 1) {
        // No grid has passed (the replies before this point's are all in): nothing to sweep.
        Report(__LINE__, "m_count>=1");
        StopRun();
        return;
    }
    if (index >= m_count)
        index = 0;
    double value = m_start + index * m_step;
    if (!m_vFrequencyList.empty()) {
        if (index >= static_cast<std::int32_t>(m_vFrequencyList.size())) {
            Report(__LINE__,
                   "m_vFrequencyList.size() == 0 || index < (int)m_vFrequencyList.size()");
            StopRun();
            return;
        }
        value = m_vFrequencyList[static_cast<std::size_t>(index)];
    }
    auto* prm = new CDevParameter(FlowCore::P_FREQUENCY, 1, 6, 0, FlowCore::OB_SET);
    prm->SetValue(0, value);
    out[OP_DEV].packet.Put(prm);
    m_state = stFrequencySent;
}

bool TNodeK4TSweeper2D::SendPowerSwitch(double value)
{
    if (!rf_prm) {
        Report(__LINE__, "rf_prm!=NULL");
        return false;
    }
    CDevParameter* power = rf_prm->Copy();
    // A request again: an answer the transport never got must not look like the device's 0.
    power->SetStatus(CDevCommand::kNewStatus);
    if (power->ValuesCount() > 0)
        power->SetValue(0, value);
    out[OP_DEV].packet.Put(power);
    return true;
}

void TNodeK4TSweeper2D::StopRun()
{
    m_runActive = false;
    m_state = stIdle;
}

} // namespace

PL_EXPORT_NODE(TNodeK4TSweeper2D)
