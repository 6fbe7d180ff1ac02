// The virtual device's life, its worker (hand-over, forwarding, reply routing) and its
// contexts' restore.
#include "NodeVirtualDevice.h"

#include <cstdio>
#include <string>
#include <thread>

#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Dialogs.h"

namespace NodeVirtualDevice {

using FlowCore::CBasePacket;
using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using Clock = std::chrono::steady_clock;

namespace {

// Shares one device between numbered client channels through a single worker loop that passes
// commands on, returns replies and moves the device from channel to channel. Each frame offered on
// devcmd adds an entry at the back of m_outstanding, and each routed reply uses up the front one,
// so the matching rests on replies arriving in sending order. Register sizes ports and contexts,
// Initialize resets the state and starts the worker, and Finalize stops it before the contexts are
// emptied. Within the loop, switchWanted decides whether SwitchStep looks for another channel or
// ServeStep reads the next command; ReplyStep runs either way.
constexpr const char* kUnit = "NodeVirtualDevice";
constexpr int kStop = FlowCore::PLT_ERROR_PROCESS_STOP;
// The time without a command from the current client after which another channel may get the
// device. Commands on channel 0 do not restart it.
constexpr auto kIdleHandOver = std::chrono::milliseconds(501);
constexpr auto kWaitLogInterval = std::chrono::milliseconds(1000);
constexpr const char* kMismatchCaption = "Ошибка потока команд VirtualDevice";

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A null name is expected for a code the name tables do not know; the text then shows its decimal
// number.
std::string NameOrNumber(const char* name, int number)
{
    return name ? std::string(name) : std::to_string(number);
}

// "OB_SET P_FREQUENCY" style description for log lines.
std::string Describe(const CDevCommand& cmd)
{
    std::string text = NameOrNumber(FlowCore::GetCommandName(cmd.Command()), cmd.Command());
    std::uint16_t id = 0;
    if (ParameterFrame(cmd, id))
        text += " " + NameOrNumber(FlowCore::GetParameterName(id), id);
    return text;
}

} // namespace

// ---------------------------------------------------------------- life

TNodeVirtualDevice::TNodeVirtualDevice() = default;

TNodeVirtualDevice::~TNodeVirtualDevice()
{
    // Takes the event lock, so a handler already running ends first, and events still queued find
    // no owner afterwards.
    CloseWindow();
    // The worker uses the node's members: it ends, and is joined, before they go.
    ThreadStop(1000);
    ThreadJoinAbandoned();
    ReleaseAutomation();
}

void TNodeVirtualDevice::Report(int line, const char* function, const std::string& condition)
{
    NodeKit::ReportFailure(NodeKit::SCheckSite{__DATE__, kUnit, function, line}, condition, Name());
}

int TNodeVirtualDevice::Register(PLCore::CXmlNode parameters)
{
    using namespace FlowCore;
    using NodeKit::ClassesOf;
    // The fallback is 8 when a parameter node is given and 4 when there is none.
    m_count = parameters ? NodeKit::CSettings(parameters).Int("count", 8) : 4;
    if (m_count < 1) {
        // The cyclic search over the client channels needs at least one of them.
        PLCore::LogEvent(("VirtualDevice " + Name() + ": count " + std::to_string(m_count) +
                          " below 1, one client channel used").c_str(), 0);
        m_count = 1;
    }
    RegisterInLinkPoint("devcmd", ClassesOf<CDevCommand>(), lptData);
    RegisterOutLinkPoint("devcmd", ClassesOf<CDevCommand>(), lptData);
    // The bound is inclusive because channel 0 comes on top of the clients: a count of 4 gives
    // five port pairs, command 0 to 4, and five contexts, so a channel number is also the index.
    for (int i = 0; i <= m_count; ++i) {
        const std::string name = NodeKit::NumberedPortName("command", i);
        RegisterInLinkPoint(name.c_str(), ClassesOf<CDevCommand>(), lptData);
        RegisterOutLinkPoint(name.c_str(), ClassesOf<CDevCommand>(), lptData);
    }
    RegisterOutLinkPoint("device", ClassesOf<CDoublePacket>(), lptData);
    m_contexts.clear();
    m_contexts.resize(static_cast<std::size_t>(m_count) + 1);
    return 0;
}

int TNodeVirtualDevice::Initialize(PLCore::CXmlNode)
{
    m_currentChannel = 0;
    // An object made before this start is cut off; the next request makes a new one.
    ReleaseAutomation();
    {
        PLCore::CSafeLock lock(m_lock);
        m_triggering = false;
    }
    m_skipKnownParameters = true;
    m_switchAcknowledged = true;
    m_outstanding.clear();
    m_device = GetOutLinkPoint("device");
    // Must stay last: the worker uses m_outstanding, m_skipKnownParameters and m_device without a
    // lock, so they have to be set before it runs.
    ThreadStart();
    return 0;
}

int TNodeVirtualDevice::Finalize()
{
    ThreadStop(1000);
    ThreadJoinAbandoned();
    // Empties the contexts but keeps their number, so the next Initialize finds one for each
    // channel without another Register.
    for (TDeviceContext& context : m_contexts)
        context.Clear();
    m_outstanding.clear();
    ReleaseAutomation();
    return 0;
}

// ---------------------------------------------------------------- exchange primitives

int TNodeVirtualDevice::SendCommand(FlowCore::IOutLinkPoint* output, CDevCommand* command)
{
    const auto stop = [this] { return ThreadShouldStop(); };
    // With a stop already requested nothing is offered; the -1 is a placeholder that the next
    // check turns into kStop.
    const int result = stop() ? -1 : NodeKit::OfferUntilTaken(output, command, stop);
    // A refusal during a stop counts as the stop, whatever its code. A successful hand-over stays
    // 0 even if a stop arrives meanwhile, because the output owns the command by then and the
    // caller must not delete it.
    if (result != 0 && ThreadShouldStop())
        return kStop;
    // A missing link is returned without a report; the caller decides whether it matters.
    if (result != 0 && result != FlowCore::PLT_ERROR_NO_LINK)
        Report(__LINE__, "TNodeVirtualDevice::SendCommand", "Result==PLT_ERROR_NO_LINK || Result==0");
    return result;
}

bool TNodeVirtualDevice::IsRunInQueue() const
{
    for (const SCommandInfo& entry : m_outstanding)
        if (entry.command == FlowCore::OB_RUN)
            return true;
    return false;
}

int TNodeVirtualDevice::ReadCommand(FlowCore::IInLinkPoint* input, CDevCommand*& command)
{
    while (!ThreadShouldStop()) {
        // Readiness does not settle it: if the input is ready but yields null, polling goes on.
        if (input && input->GetPacketReady()) {
            CBasePacket* packet = input->GetPacketCopyAndRelease();
            if (packet) {
                // The packet is now owned here. On success it passes to the caller; when the cast
                // fails it is deleted and command is left null.
                command = dynamic_cast<CDevCommand*>(packet);
                if (!command) {
                    delete packet;
                    return -4;
                }
                return 0;
            }
        }
        SleepMs(1);
    }
    return kStop;
}

// ---------------------------------------------------------------- contexts

int TNodeVirtualDevice::PushParameter(int channel, const CDevCommand& reply)
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= m_contexts.size())
        return -1;
    return m_contexts[static_cast<std::size_t>(channel)].Push(reply);
}

bool TNodeVirtualDevice::IsParameterInContext(int channel, const CDevCommand& command) const
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= m_contexts.size())
        return false;
    return m_contexts[static_cast<std::size_t>(channel)].Contains(command);
}

int TNodeVirtualDevice::RestoreContext(int channel, void*)
{
    if (!m_iDev)
        Report(__LINE__, "TNodeVirtualDevice::RestoreContext", "(iDev = GetInLinkPoint (\"devcmd\")) !=NULL");
    if (!m_oDev)
        Report(__LINE__, "TNodeVirtualDevice::RestoreContext", "(oDev = GetOutLinkPoint (\"devcmd\")) !=NULL");
    if (channel < 0 || static_cast<std::size_t>(channel) >= m_contexts.size())
        return 0;

    // Announces the channel number before its settings go out. A packet the output refuses still
    // belongs to this method, hence the delete.
    if (m_device && m_device->IsLinked()) {
        CBasePacket* number = new FlowCore::CDoublePacket(channel);
        if (m_device->AddPacket(number) != 0)
            delete number;
    }

    const int current = static_cast<int>(m_currentChannel.load());
    for (const auto& stored : m_contexts[static_cast<std::size_t>(channel)].Commands()) {
        // During a hand-over from channel 1 to channel 2, a frame stored identically in both is
        // left out, while one that differs in a single body byte is sent.
        if (m_skipKnownParameters && IsParameterInContext(current, *stored))
            continue;
        // The output takes ownership of what it is given, so a copy goes out and the stored frame
        // remains for later restores.
        CDevCommand* cmd = stored->Copy();
        // Channel -1 makes ReplyStep drop the reply: no client asked for this frame. The reply
        // also bypasses PushParameter, so a restore does not reorder the context.
        m_outstanding.push_back(SCommandInfo{static_cast<std::int16_t>(cmd->Command()),
                                             ParameterIdOf(*cmd), -1});
        SetHeaderId(*cmd, static_cast<std::uint32_t>(channel));
        const int result = SendCommand(m_oDev, cmd);
        if (result == kStop) {
            delete cmd;
            return kStop;
        }
        if (result != 0) {
            Report(__LINE__, "TNodeVirtualDevice::RestoreContext", "SendCommand(oDev, cmd)==0");
            delete cmd;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- worker

void TNodeVirtualDevice::ThreadCycle()
{
    // Client numbering starts at 1. SwitchStep needs a value from 1 to N here, or its circular
    // search would never come back to its start.
    m_currentChannel = 1;
    m_iDev = GetInLinkPoint("devcmd");
    if (!m_iDev)
        Report(__LINE__, "TNodeVirtualDevice::ThreadCycle", "(iDev = GetInLinkPoint (\"devcmd\")) !=NULL");
    m_oDev = GetOutLinkPoint("devcmd");
    if (!m_oDev)
        Report(__LINE__, "TNodeVirtualDevice::ThreadCycle", "(oDev = GetOutLinkPoint (\"devcmd\")) !=NULL");
    if (!m_iDev || !m_oDev)
        return;

    // Both tables are indexed by channel number, entry 0 being the common channel. A port that was
    // not found stays in its place as null.
    std::vector<FlowCore::IInLinkPoint*> inputs;
    std::vector<FlowCore::IOutLinkPoint*> outputs;
    for (int i = 0; i <= m_count; ++i) {
        const std::string name = NodeKit::NumberedPortName("command", i);
        inputs.push_back(GetInLinkPoint(name.c_str()));
        outputs.push_back(GetOutLinkPoint(name.c_str()));
    }

    // No client command yet: the first pass wants a hand-over.
    Clock::time_point lastCommand = Clock::now() - kIdleHandOver;
    bool switchWanted = false;
    while (!ThreadShouldStop()) {
        // lastCommand moves only when ServeStep takes a client command, so once the time is up the
        // search repeats on each pass until a client sends something.
        if (Clock::now() - lastCommand >= kIdleHandOver)
            switchWanted = true;
        // With an automation object, the hand-over waits until every sent command has been
        // answered. Meanwhile ServeStep is held back, so the list can drain; ReplyStep must keep
        // running for that. Without such an object the hand-over may begin while replies are still
        // due.
        if (switchWanted && (!HasAutomation() || m_outstanding.empty())) {
            if (!SwitchStep(switchWanted, inputs))
                break;
        }
        if (!switchWanted && !ServeStep(switchWanted, lastCommand, inputs))
            break;
        if (!ReplyStep(switchWanted, outputs))
            break;
        SleepMs(1);
    }
    m_iDev = nullptr;
    m_oDev = nullptr;
}

bool TNodeVirtualDevice::SwitchStep(bool& switchWanted,
                                    const std::vector<FlowCore::IInLinkPoint*>& inputs)
{
    const std::uint32_t n = static_cast<std::uint32_t>(m_count);
    const std::uint32_t current = m_currentChannel.load();
    // Visits the other clients in circular order: with N = 4 and current 3 it tries 4, 1 and 2,
    // then stops at 3, which means nobody else has input. The remainder plus one lies between 1
    // and N, so channel 0 is never chosen.
    std::uint32_t c = current % n + 1;
    while (c != current && !ThreadShouldStop()) {
        if (inputs[c] && inputs[c]->GetPacketReady())
            break;
        c = c % n + 1;
    }
    if (c != current && !ThreadShouldStop()) {
        // Has to be cleared before the event is posted; the other way round, a quick
        // acknowledgement would be overwritten and the wait below would miss it.
        m_switchAcknowledged = false;
        PostEvent(c);
        Clock::time_point lastLog = Clock::now();
        // There is no time limit: the wait ends on the acknowledgement, when the automation object
        // goes, when triggering is turned off or on a stop. Without an automation object or with
        // triggering off it is not entered at all. The periodic log line does not end it.
        while (!m_switchAcknowledged.load() && HasAutomation() && m_triggering.load() &&
               !ThreadShouldStop()) {
            SleepMs(1);
            if (Clock::now() - lastLog > kWaitLogInterval) {
                PLCore::LogEvent(NodeKit::Tr("Ожидание сигнала переключения канала").c_str(), 1);
                lastLog = Clock::now();
            }
        }
        if (RestoreContext(static_cast<int>(c)) == kStop)
            return false;
        // Moved only after the restore, which compares against the channel being left to find the
        // settings it can skip.
        m_currentChannel = c;
    }
    // Cleared even if no other channel had input, so that the current one is served in the same
    // pass.
    switchWanted = false;
    return true;
}

bool TNodeVirtualDevice::ServeStep(bool& switchWanted, Clock::time_point& lastCommand,
                                   const std::vector<FlowCore::IInLinkPoint*>& inputs)
{
    // Channel 0 comes first and at most one packet is taken per call, so the current client is
    // read only when the common input yields nothing.
    const std::uint32_t channels[2] = {0, m_currentChannel.load()};
    for (const std::uint32_t channel : channels) {
        FlowCore::IInLinkPoint* input = inputs[channel];
        CBasePacket* packet = input ? input->GetPacketCopyAndRelease() : nullptr;
        if (!packet)
            continue;
        auto* cmd = dynamic_cast<CDevCommand*>(packet);
        if (!cmd) {
            delete packet;   // the inputs take device commands only
            return true;
        }
        const std::uint16_t code = cmd->Command();

        // Reads on channel 0 pass during an unanswered run; any other common command brings on the
        // reset.
        if (channel == 0 && code != FlowCore::OB_GET && IsRunInQueue()) {
            // A common command may not run into a sweep of a client: the run is reset first.
            m_outstanding.push_back(SCommandInfo{FlowCore::OB_RESET, -1, -1});
            // Its entry has channel -1, so the reply to the reset reaches no client. The entry of
            // the run stays ahead of it and still awaits its own reply.
            auto* reset = new CDevCommand(FlowCore::OB_RESET, 0, 0, 0, 0);
            const int result = SendCommand(m_oDev, reset);
            if (result != 0) {
                if (result != kStop)
                    Report(__LINE__, "TNodeVirtualDevice::ThreadCycle", "Result==0");
                delete reset;
            }
        }

        // The entry order must equal the frame order on devcmd: a reset first, then this command.
        m_outstanding.push_back(
            SCommandInfo{static_cast<std::int16_t>(code), ParameterIdOf(*cmd),
                         static_cast<std::int32_t>(channel)});
        if (channel != 0) {
            lastCommand = Clock::now();
            // A run asks for a hand-over as soon as it is sent; any other client command keeps the
            // device with this client for now.
            switchWanted = code == FlowCore::OB_RUN;
        }
        // ReplyStep compares this number with the front entry to tell a client's own P_MODE read
        // from a mode report.
        SetHeaderId(*cmd, channel);
        const int result = SendCommand(m_oDev, cmd);
        if (result != 0) {
            if (result != kStop)
                Report(__LINE__, "TNodeVirtualDevice::ThreadCycle", "Result == PLT_ERROR_PROCESS_STOP");
            delete cmd;
            if (result == kStop)
                return false;
        }
        return true;
    }
    return true;
}

bool TNodeVirtualDevice::ReplyStep(bool& switchWanted,
                                   const std::vector<FlowCore::IOutLinkPoint*>& outputs)
{
    // Needs no null check, because ThreadCycle enters its loop only when both device ports were
    // found.
    CBasePacket* packet = m_iDev->GetPacketCopyAndRelease();
    if (!packet)
        return true;
    auto* reply = dynamic_cast<CDevCommand*>(packet);
    if (!reply) {
        delete packet;
        return true;
    }
    std::uint16_t replyParameter = 0;
    const bool modeReply = ParameterFrame(*reply, replyParameter) &&
                           replyParameter == FlowCore::P_MODE && reply->Status() == 0 &&
                           reply->Command() == FlowCore::OB_GET;
    // A client's own read of P_MODE comes back as the reply to its entry; only a P_MODE reply
    // that answers no such entry is the transport's mode report.
    const bool answersClient =
        modeReply && !m_outstanding.empty() &&
        m_outstanding.front().command == FlowCore::OB_GET &&
        m_outstanding.front().parameter == FlowCore::P_MODE &&
        m_outstanding.front().channel >= 0 &&
        HeaderId(*reply) == static_cast<std::uint32_t>(m_outstanding.front().channel);
    // The report belongs to no entry, so this branch returns without popping the list.
    if (modeReply && !answersClient) {
        const CDevParameter report(reply);
        const bool cleared = report.ValuesCount() >= 1 && report.Value(0) == 0;
        delete reply;
        if (cleared) {
            // With the flag set, the current channel would be compared with itself and each of its
            // frames skipped. Cleared, it lets all stored frames go out again, those of channel 0
            // before those of the current client.
            m_skipKnownParameters = false;
            const bool stopped = RestoreContext(0) == kStop ||
                                 RestoreContext(static_cast<int>(m_currentChannel.load())) == kStop;
            m_skipKnownParameters = true;
            if (stopped)
                return false;
        }
        return true;
    }

    // Also guards front and pop_front below, which are undefined on an empty list.
    if (m_outstanding.empty()) {
        PLCore::LogEvent(("VirtualDevice " + Name() + ": reply without a command dropped (" +
                          Describe(*reply) + ")").c_str(), 0);
        delete reply;
        return true;
    }
    const SCommandInfo entry = m_outstanding.front();
    std::uint16_t parameter = 0;
    // The entry holds -1 for a command without a parameter, so a parameter reply to such a command
    // is a mismatch too. The warning does not alter the routing: the reply still goes to the
    // channel of the front entry.
    if (ParameterFrame(*reply, parameter) && static_cast<int>(parameter) != entry.parameter)
        ShowMismatch(*reply, parameter, entry);

    if (entry.channel < 0) {
        delete reply;
    } else {
        const auto channel = static_cast<std::size_t>(entry.channel);
        // Must come before the send, as must the command check below: once the output has taken
        // the reply, it may no longer be read here.
        PushParameter(entry.channel, *reply);
        if (static_cast<std::uint32_t>(entry.channel) == m_currentChannel.load() &&
            reply->Command() == FlowCore::OB_RUN)
            switchWanted = true;
        FlowCore::IOutLinkPoint* output = channel < outputs.size() ? outputs[channel] : nullptr;
        const int result = SendCommand(output, reply);
        // A stop needs no special return: the loop condition in ThreadCycle sees it, and the entry
        // is popped as usual.
        if (result != 0) {
            if (result != kStop)
                Report(__LINE__, "TNodeVirtualDevice::ThreadCycle", "Result==0");
            delete reply;
        }
    }
    // Dropped and refused replies use up their entry as well; otherwise each later reply would be
    // matched with the wrong command.
    m_outstanding.pop_front();
    return true;
}

void TNodeVirtualDevice::ShowMismatch(const CDevCommand& reply, std::uint16_t replyParameter,
                                      const SCommandInfo& entry)
{
    const std::string replyName =
        NameOrNumber(FlowCore::GetParameterName(replyParameter), replyParameter);
    // Shown as a signed number, so a header id of 0xFFFFFFFF appears as -1.
    const int headerId = static_cast<std::int32_t>(HeaderId(reply));
    // Formatting is bounded by the buffer size: a longer message is cut to 511 bytes and stays
    // terminated.
    char text[512];
    if (entry.parameter >= 0) {
        const std::string expected =
            NameOrNumber(FlowCore::GetParameterName(entry.parameter), entry.parameter);
        std::snprintf(text, sizeof text, "Получен ответ на параметр %s (ID %d), когда ожидается %s.",
                      replyName.c_str(), headerId, expected.c_str());
    } else {
        const std::string expected =
            NameOrNumber(FlowCore::GetCommandName(entry.command), entry.command);
        std::snprintf(text, sizeof text,
                      "Получен ответ на параметр %s (ID %d), когда ожидается команда %s.",
                      replyName.c_str(), headerId, expected.c_str());
    }
    Platform::MessageRequest box;
    box.caption = kMismatchCaption;
    box.text = text;
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Warning;
    box.systemModal = true;
    Platform::Dialogs::showMessage(box);
}

// ---------------------------------------------------------------- automation side

void TNodeVirtualDevice::SwitchChannel()
{
    // Releases the worker waiting in SwitchStep. A call outside a wait has no lasting effect,
    // because the flag is cleared again before the next event.
    m_switchAcknowledged = true;
}

void TNodeVirtualDevice::SetEnableTriggering(bool enable)
{
    PLCore::CSafeLock lock(m_lock);
    // Turning this off also ends a wait in progress, since SwitchStep polls the flag.
    m_triggering = enable;
}

bool TNodeVirtualDevice::GetEnableTriggering() const
{
    return m_triggering.load();
}

} // namespace NodeVirtualDevice

PL_EXPORT_NODE(NodeVirtualDevice::TNodeVirtualDevice)
