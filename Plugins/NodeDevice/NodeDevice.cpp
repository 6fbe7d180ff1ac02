// The device node's life, its inputs on other threads, the error indicator, the exchange
// primitives, the worker with its handshake and the client command service.
#include "NodeDevice.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace NodeDevice {

using FlowCore::CBasePacket;
using FlowCore::CDevCommand;
using FlowCore::CDevParameter;

namespace {

constexpr const char* kUnit = "NodeDevice";
// Returned by the exchange primitives when the node is finishing and the wait is given up. A
// caller that sees it unwinds at once and frees what it still holds, so it must stay
// distinguishable from the 0 and -1 that EnableRFOut also returns.
constexpr int kStop = FlowCore::PLT_ERROR_PROCESS_STOP;
// The handshake reads this status as a missing feature. Another error status still counts as the
// feature being there.
constexpr std::int16_t kUnknownParameter = FlowCore::OB_UNKNOWN_PARAMETER;
constexpr const char* kIndicatorText = "indicator=left;30;;;dev_error;-1";
// How long a finishing node waits for the replies still due and the answer to its RF off:
// within the reply time-out of a frame without one of its own (5 s), as the VISA node serves.
constexpr std::uint64_t kStopWaitMs = 4000;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Taken from the steady clock, so setting the system time cannot shorten or stretch the finishing
// wait that GiveUp measures.
std::uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reads an element as 0 when the frame is shorter than expected, so short device replies need no
// length check at each use. SetV is the writing counterpart and drops a value that has no element.
double V(const CDevParameter& prm, unsigned index)
{
    return index < prm.ValuesCount() ? prm.Value(index) : 0.0;
}

void SetV(CDevParameter& prm, unsigned index, double value)
{
    if (index < prm.ValuesCount())
        prm.SetValue(index, value);
}

// The command as a parameter frame (the same bytes); `cmd` then points at it.
CDevParameter* AsParameter(CDevCommand*& cmd)
{
    if (!cmd)
        return nullptr;
    if (auto* prm = dynamic_cast<CDevParameter*>(cmd))
        return prm;
    auto* prm = new CDevParameter(cmd);
    // The old frame is freed here, so another pointer to it dangles after the call; only `cmd` and
    // the returned pointer, which are the same object, may be used. A frame that already is a
    // parameter keeps its address.
    delete cmd;
    cmd = prm;
    return prm;
}

bool IsParameterCommand(std::uint16_t code)
{
    return code == FlowCore::OB_SET || code == FlowCore::OB_GET || code == FlowCore::OB_EXEC;
}

} // namespace

// ---------------------------------------------------------------- life

TNodeDevice::TNodeDevice() = default;

TNodeDevice::~TNodeDevice()
{
    // The worker uses the node's members: it ends, and is joined, before they go.
    ThreadStop(1000);
    ThreadJoinAbandoned();
    errorTimer.reset();
    for (CDevCommand* cmd : commandQueue)
        delete cmd;
    commandQueue.clear();
}

void TNodeDevice::Report(const char* function, int line, const std::string& condition)
{
    NodeKit::ReportFailure(NodeKit::SCheckSite{__DATE__, kUnit, function, line}, condition, Name());
}

// The returned function keeps `this` and the bare `function` pointer, so it must not outlive the
// node and the name must be a string literal. The line is that of the place where the reporter was
// made, not of the failed condition.
ReportFn TNodeDevice::Reporter(const char* function, int line)
{
    return [this, function, line](const std::string& condition) { Report(function, line, condition); };
}

// Initialize looks the link points up again by these names, so a name changed here must be changed
// there too.
int TNodeDevice::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    using NodeKit::ClassesOf;
    RegisterInLinkPoint("devcmd", ClassesOf<CDevCommand>());
    RegisterInLinkPoint("com_cmd", ClassesOf<CDevCommand>());
    RegisterInLinkPoint("command", ClassesOf<CDevCommand>());
    RegisterInLinkPoint("reset", ClassesOf<CDoublePacket>());
    RegisterInLinkPoint("active", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("devcmd", ClassesOf<CDevCommand>());
    RegisterOutLinkPoint("command", ClassesOf<CDevCommand>());
    RegisterOutLinkPoint("data", ClassesOf<CDoubleMatrix>());
    RegisterOutLinkPoint("data_reset", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("switch", ClassesOf<CDoublePacket>());
    RegisterOutLinkPoint("info", ClassesOf<CStringPacket>());
    RegisterInLinkPoint("gen_cmd", ClassesOf<CDevCommand>());
    RegisterOutLinkPoint("gen_cmd", ClassesOf<CDevCommand>());
    return 0;
}

// The order matters at the end: the worker uses the link points, the settings and m_state, so
// ThreadStart comes after all of them are in place. From then on m_state belongs to the worker.
int TNodeDevice::Initialize(PLCore::CXmlNode parameters)
{
    // 1. Start values.
    m_state = SDeviceState{};
    m_state.elementSize = 6;
    {
        PLCore::CSafeLock lock(stateLock);
        busy = false;
    }
    m_state.convertSource = m_state.convertReceiver = false;
    m_state.alternateSteps = m_state.noiseFigure = false;
    m_state.offsetEnabled = m_state.offsetForF2 = false;
    m_state.useSwitch = false;
    m_state.dataChanged = true;
    activated = true;
    m_state.currentModeValue = 0;
    serviceMessages = true;
    m_state.lnaRequested = false;
    restartRequest = false;
    coeffTick = 0;
    resetPending = false;
    // Commands left in the queue are owned by it as raw pointers, so they are freed before the
    // queue is emptied.
    for (CDevCommand* cmd : commandQueue)
        delete cmd;
    commandQueue.clear();

    // 2. Common commands, on the processor thread.
    m_inComCmd = GetInLinkPoint("com_cmd");
    if (!m_inComCmd)
        Report("TNodeDevice::Initialize", __LINE__, "(ilp = GetInLinkPoint(\"com_cmd\"))!=NULL");
    else
        m_inComCmd->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeDevice::OnCommonCommand), false);

    // 3. Offsets of the power and the attenuator.
    m_state.port2Offset = 0;
    m_state.parameters.attenuation[0] = m_state.parameters.attenuation[1] = 0;

    // 4. The other link points.
    m_inDevcmd = GetInLinkPoint("devcmd");
    m_inCommand = GetInLinkPoint("command");
    m_inReset = GetInLinkPoint("reset");
    m_inActive = GetInLinkPoint("active");
    m_inGenCmd = GetInLinkPoint("gen_cmd");
    m_outDevcmd = GetOutLinkPoint("devcmd");
    m_outCommand = GetOutLinkPoint("command");
    m_outData = GetOutLinkPoint("data");
    m_outDataReset = GetOutLinkPoint("data_reset");
    m_outSwitch = GetOutLinkPoint("switch");
    m_outInfo = GetOutLinkPoint("info");
    m_outGenCmd = GetOutLinkPoint("gen_cmd");

    // 5. A wired "active" decides when the node may start.
    if (m_inActive && m_inActive->IsLinked()) {
        // With a wired input the worker waits in ThreadCycle until ActivateEvent sets the flag;
        // without one the flag stays true and the handshake starts at once.
        m_inActive->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeDevice::ActivateEvent), true);
        activated = false;
    }

    // 6. Settings.
    m_state.deviceMode = K4T;
    // Without a settings node the K4T mode set above and the other start values remain. An unknown
    // mode text is reported and also leaves K4T.
    if (parameters) {
        const NodeKit::CSettings settings(parameters);
        m_state.useSwitch = settings.Bool("switch", false);
        const std::string mode = settings.Text("mode", "K4T");
        if (mode == "K4T")
            m_state.deviceMode = K4T;
        else if (mode == "K6T")
            m_state.deviceMode = K6T;
        else if (mode == "J5W")
            m_state.deviceMode = J5W;
        else
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, "TNodeDevice::Initialize"),
                NodeKit::Tr("Неизвестный режим работы прибора, будет использоваться режим K4T"));
        serviceMessages = settings.Bool("service_messages", true);
    }

    // 7. The error indicator's timer.
    errorTimer = std::make_unique<COneShotTimer>(1000, [this] { OnErrorDisplayTimerEvent(); });

    // 8. The worker.
    runActive = false;
    {
        PLCore::CSafeLock lock(stateLock);
        finishState = 0;
        finishTick = 0;
    }
    ThreadStart();
    return 0;
}

// Starts the finishing and tells whether the node may go. finishState goes from 0 (working) to 1
// (finish asked for) here and to 2 (output switched off) in the worker. The time is stamped at the
// first call only, so asking again does not prolong the wait in GiveUp.
bool TNodeDevice::GetReadyFinalize()
{
    PLCore::CSafeLock lock(stateLock);
    if (finishState == 0) {
        finishState = 1;
        finishTick = SteadyMs();
    }
    // A run between two passes counts as busy: the worker switches the output off first.
    const bool ready = !Active() || finishState == 2 || (!busy && !runActive);
    if (ready)
        ThreadStopAsync();   // a box or a wait the worker is blocked in ends now
    return ready;
}

// True as soon as finishing is asked for. It ends the worker's loops, while exchanges go by
// GiveUp, which leaves them time to complete; using this test inside an exchange would cut off the
// RF-off command sent while finishing.
bool TNodeDevice::Termination()
{
    // The stop request stands for "the thread is not active": the worker must not ask
    // Active(), which belongs to the owner's thread.
    if (ThreadShouldStop())
        return true;
    PLCore::CSafeLock lock(stateLock);
    return finishState != 0;
}

// Tells the exchanges to stop waiting: at once on a thread stop, otherwise kStopWaitMs after the
// finish request. With finishTick at 10000 an exchange may still run until 14000.
bool TNodeDevice::GiveUp()
{
    if (ThreadShouldStop())
        return true;
    PLCore::CSafeLock lock(stateLock);
    return finishState != 0 && SteadyMs() - finishTick >= kStopWaitMs;
}

// The thread is joined before the queue is freed, because the worker reads and changes the queue
// without a lock.
int TNodeDevice::Finalize()
{
    ThreadStop(1000);
    ThreadJoinAbandoned();
    errorTimer.reset();
    for (CDevCommand* cmd : commandQueue)
        delete cmd;
    commandQueue.clear();
    return 0;
}

// Each packet asks for a restart of the sweep except P_RF_BUTTON and P_TEMPERATURE. A packet that
// cannot be read as a parameter also restarts, which is the cautious choice. RunPass clears the
// request just before it sweeps.
void TNodeDevice::OnCommonCommand(FlowCore::ISubscriber*, CBasePacket* packet, bool&)
{
    auto* block = dynamic_cast<FlowCore::CDataBlock*>(packet);
    if (!block) {
        restartRequest = true;
        return;
    }
    const CDevParameter prm(block);
    if (prm.CheckStructure() != 0) {
        restartRequest = true;
        return;
    }
    switch (prm.ParameterID()) {
    case FlowCore::P_TIME:
        // The value is scaled by 1e-9, so 500000000 is kept as 0.5. A frame without values gives
        // 0.
        sweepTime = V(prm, 0) * 1e-9;
        restartRequest = true;
        return;
    case FlowCore::P_RF_BUTTON:
    case FlowCore::P_TEMPERATURE:
        return;
    default:
        restartRequest = true;
        return;
    }
}

void TNodeDevice::ActivateEvent(FlowCore::ISubscriber*, CBasePacket* packet, bool&)
{
    auto* value = dynamic_cast<FlowCore::CDoublePacket*>(packet);
    if (!value) {
        Report("TNodeDevice::ActivateEvent", __LINE__,
               "(pkt = dynamic_cast<CDoublePacket*>(Packet))!=NULL");
        return;
    }
    // The fraction is cut off first, so 0.7 counts as 0 and does not activate, while -1.5 becomes
    // -1 and does. NaN and infinity do not activate.
    const double v = std::trunc(value->GetValue());
    activated = std::isfinite(v) && v != 0;
}

// Disabling before enabling starts the 1000 ms interval anew, so an error that comes while the
// indicator is shown prolongs it instead of letting the earlier interval end it.
void TNodeDevice::RestartErrorTimer()
{
    if (errorTimer) {
        errorTimer->Disable();
        errorTimer->Enable();
    }
}

void TNodeDevice::OnErrorDisplayTimerEvent()
{
    if (errorTimer)
        errorTimer->Disable();
    Offer(m_outInfo, new FlowCore::CStringPacket(kIndicatorText));
}

// ---------------------------------------------------------------- exchange primitives

int TNodeDevice::SendCommand(FlowCore::IOutLinkPoint* output, CBasePacket* packet)
{
    const auto stop = [this] { return GiveUp(); };
    // With the waiting time already used up nothing is offered; the -1 only leads to the kStop
    // below.
    const int result = stop() ? -1 : NodeKit::OfferUntilTaken(output, packet, stop);
    if (result != 0 && stop())
        return kStop;
    if (result != 0 && result != FlowCore::PLT_ERROR_NO_LINK)
        Report("TNodeDevice::SendCommand", __LINE__, "result==PLT_ERROR_NO_LINK || result==0");
    return result;
}

// Polls the device input every millisecond until a device command comes, and hands its ownership
// to the caller. `reply` is written only when the result is 0. There is no time limit while the
// node works; the wait ends only through GiveUp.
int TNodeDevice::ReadDevCommand(CDevCommand*& reply)
{
    while (!GiveUp()) {
        if (m_inDevcmd) {
            if (CBasePacket* packet = m_inDevcmd->GetPacketCopyAndRelease()) {
                if (auto* cmd = dynamic_cast<CDevCommand*>(packet)) {
                    reply = cmd;
                    return 0;
                }
                delete packet;   // the input takes device commands only
                continue;
            }
        }
        SleepMs(1);
    }
    return kStop;
}

// Sends `cmd` and replaces it with the reply, which the caller then owns. On kStop the pointer is
// null, so nothing is left to free. The result is 0 even for a reply with an error status, which
// the caller has to check.
int TNodeDevice::ProcessDevCommand(CDevCommand*& cmd)
{
    // Both are noted before sending, since the frame belongs to the receiver once it is taken.
    const std::uint16_t code = cmd->Command();
    const std::uint16_t parameter = ParameterOf(*cmd);
    const int sent = SendCommand(m_outDevcmd, cmd);
    if (sent == kStop) {
        delete cmd;
        cmd = nullptr;
        return kStop;
    }
    if (sent != 0)
        delete cmd;   // not sent: the reply, if any, is read below
    cmd = nullptr;
    for (;;) {
        if (ReadDevCommand(cmd) == kStop)
            return kStop;
        if (cmd->Command() == code && ParameterOf(*cmd) == parameter)
            return 0;
        // While the node works, the first frame read ends the wait even when it does not match. A
        // different command code is reported below; a different parameter is left to the caller,
        // as Probe does.
        if (!Termination())
            break;
        // Finishing, the replies of exchanges given up (and notices) may still come before
        // this one: they are not its reply and are dropped.
        delete cmd;
        cmd = nullptr;
    }
    if (cmd->Command() != code)
        Report("TNodeDevice::ProcessDevCommand", __LINE__, "cmd == pCmd->Command()");
    return 0;
}

int TNodeDevice::ProcessDevParameter(CDevCommand*& prm)
{
    const int result = ProcessDevCommand(prm);
    if (result != 0) {
        delete prm;
        prm = nullptr;
    }
    return result;
}

// Exchanges a list frame. Unlike ProcessDevCommand it does not compare the reply with the request:
// the next device command is the answer.
int TNodeDevice::SetList(CDevCommand*& cmd)
{
    CDevParameter* prm = AsParameter(cmd);
    // FlagA is used as the index of an element that must be 0. In the frame built by EnableRFOut
    // it is 4, and element 4 is the zero just before the list length.
    if (V(*prm, FlagA(*prm)) != 0)
        Report("TNodeDevice::SetList", __LINE__, "prm->Value(prm->Head()->FlagA)==0");
    const int sent = SendCommand(m_outDevcmd, cmd);
    if (sent == kStop) {
        delete cmd;
        cmd = nullptr;
        return kStop;
    }
    if (sent != 0)
        delete cmd;
    cmd = nullptr;
    return ReadDevCommand(cmd) == kStop ? kStop : 0;
}

// Returns the status of the device's P_MODE reply, or kStop. Other frames that arrive first, for
// instance late ones from before the handshake, are logged and dropped, so the status cannot come
// from a wrong frame.
int TNodeDevice::SetMode(int value)
{
    auto* prm = new CDevParameter(FlowCore::P_MODE, 1, 2, 0, FlowCore::OB_SET);
    prm->SetValue(0, value);
    const int sent = SendCommand(m_outDevcmd, prm);
    if (sent != 0)
        delete prm;
    if (sent == kStop)
        return kStop;
    for (;;) {
        CDevCommand* reply = nullptr;
        if (ReadDevCommand(reply) == kStop)
            return kStop;
        CDevParameter* r = AsParameter(reply);
        if (r->CheckStructure() == 0 && r->ParameterID() == FlowCore::P_MODE) {
            const int status = r->Status();
            delete reply;
            return status;
        }
        PLCore::LogEvent("K4T: skip command before P_MODE", 0);
        delete reply;
    }
}

// Moves the waiting client commands into the worker's own queue in the order they came. The queue
// owns them until CommandRead hands them out.
void TNodeDevice::InputCommandsToQueue()
{
    while (m_inCommand && m_inCommand->GetPacketReady()) {
        CBasePacket* packet = m_inCommand->GetPacketCopyAndRelease();
        if (!packet)
            break;
        auto* cmd = dynamic_cast<CDevCommand*>(packet);
        if (!cmd) {
            Report("TNodeDevice::InputCommandsToQueue", __LINE__, "cmd!=NULL");
            delete packet;
        }
        commandQueue.push_back(cmd);
    }
}

// Only looks at the oldest command: it stays in the queue and stays owned by it. Wait loops use
// this to notice a command that ThreadCycle will take later.
CDevCommand* TNodeDevice::CommandReadRef(bool& found)
{
    InputCommandsToQueue();
    found = !commandQueue.empty();
    return found ? commandQueue.front() : nullptr;
}

// Takes the oldest command out of the queue; the caller now has to free it or pass it on.
CDevCommand* TNodeDevice::CommandRead(bool& found)
{
    CDevCommand* cmd = CommandReadRef(found);
    if (found)
        commandQueue.erase(commandQueue.begin());
    return cmd;
}

// Blocks the worker until the box is closed. Unless the user chooses to end the program, the
// caller simply continues, so it must test the status itself before it uses values of the refused
// reply.
void TNodeDevice::ShowDeviceError(int status, int line)
{
    std::string text = NodeKit::Tr("Ошибка в приборе (код ошибки ") + std::to_string(status) + ")\r\n";
    text += NodeKit::Tr("Файл ") + __FILE__ + " (" + __DATE__ + NodeKit::Tr(" , строка ") +
            std::to_string(line) + "\r\n";
    text += NodeKit::Tr("\nТекст ошибки можно скопировать в буфер обмена с помощью клавиш "
                        "Ctrl-C\n\nПрервать выполнение программы?");
    Platform::MessageRequest box;
    box.caption = NodeKit::Tr("Ошибка");
    box.text = text;
    box.buttons = Platform::MsgButtons::YesNo;
    box.icon = Platform::MsgIcon::Error;
    box.systemModal = true;
    // A stop request ends the box without an answer: the start goes on and ends at its next
    // exchange.
    if (Platform::Dialogs::showMessage(box) == Platform::MsgResult::Yes)
        std::exit(3);
}

// ---------------------------------------------------------------- worker

void TNodeDevice::ThreadCycle()
{
    m_state.ResetForWorker();
    sweepTime = 0.0;
    runActive = false;
    generatorAttached = false;

    // Waiting for the permission to start.
    while (!activated && !Termination()) {
        if (m_inDevcmd && m_inDevcmd->GetPacketReady())
            delete m_inDevcmd->GetPacketCopyAndRelease();
        SleepMs(50);
    }
    if (Termination() || !Handshake()) {
        return;
    }

    while (!Termination()) {
        // 1. Notices of the device and of the generator.
        bool found = false;
        // Notices are passed on until none is waiting or a client command has arrived; the latter
        // check keeps a steady flow of notices from holding up the clients.
        while (!Termination() &&
               ((m_inDevcmd && m_inDevcmd->GetPacketReady()) ||
                (m_inGenCmd && m_inGenCmd->IsLinked() && m_inGenCmd->GetPacketReady()))) {
            if (m_inDevcmd && m_inDevcmd->GetPacketReady()) {
                CDevCommand* notice = nullptr;
                if (CBasePacket* packet = m_inDevcmd->GetPacketCopyAndRelease()) {
                    notice = dynamic_cast<CDevCommand*>(packet);
                    if (!notice)
                        delete packet;
                }
                if (notice) {
                    if (!HandOn(notice, __LINE__))
                        return;
                }
            }
            if (m_inGenCmd && m_inGenCmd->IsLinked() && m_inGenCmd->GetPacketReady()) {
                // The packet is only borrowed from the link point here, so it is given back with
                // ReleasePacket and not deleted.
                if (auto* g = dynamic_cast<CDevCommand*>(m_inGenCmd->GetPacketRef())) {
                    // The first OB_RESET attaches the generator. Once attached, a reset with the
                    // id 0xFFFFFFFF detaches it and one with another id changes nothing.
                    // EnableRFOut talks to the generator only while it is attached.
                    if (g->Command() == FlowCore::OB_RESET) {
                        if (!generatorAttached)
                            generatorAttached = true;
                        else if (HeaderId(*g) == 0xFFFFFFFFu)
                            generatorAttached = false;
                    }
                }
                m_inGenCmd->ReleasePacket();
            }
            CommandReadRef(found);
            if (found)
                break;
            SleepMs(1);
        }

        // 2-5. One client command.
        CDevCommand* cmd = CommandRead(found);
        if (found && cmd && !ServeCommand(cmd))
            return;

        // 6. The sweep pass.
        if (runActive && !Termination())
            RunPass();
        SleepMs(1);
    }
    // Finishing during a run between two passes: the output goes off as after a pass.
    bool switchOff = false;
    {
        PLCore::CSafeLock lock(stateLock);
        // State 1 means that no pass has switched the output off yet; RunPass would have set 2.
        // The flag is copied under the lock and the exchange done outside it, so GetReadyFinalize
        // is not blocked while the device answers.
        switchOff = finishState == 1 && runActive;
    }
    if (switchOff)
        EnableRFOut(false);
    PLCore::CSafeLock lock(stateLock);
    finishState = 2;
}

// Sends a frame to the clients and uses it up in every case, so the caller must not touch it
// afterwards. False means only that the node is stopping; another failure is reported, the frame
// is dropped and the worker goes on.
bool TNodeDevice::HandOn(CDevCommand* packet, int line)
{
    const int result = SendCommand(m_outCommand, packet);
    if (result == kStop) {
        delete packet;
        return false;
    }
    if (result != 0) {
        Report("TNodeDevice::ThreadCycle", line, "result==0");
        delete packet;
    }
    return true;
}

// The returned reply and `cmd` are the same object, so it is deleted once, through either of them.
// Null means the exchange was stopped, and then `cmd` is null too.
CDevParameter* TNodeDevice::Probe(CDevCommand*& cmd, int parameter, const char* condition, int line)
{
    if (ProcessDevParameter(cmd) == kStop)
        return nullptr;
    CDevParameter* reply = AsParameter(cmd);
    if (reply->ParameterID() != parameter)
        Report("TNodeDevice::ThreadCycle", line, condition);
    return reply;
}

// Sends a P_FREQUENCY with as many elements as there are values: four for a grid (start, points,
// step, stop), eight when a list part follows. A refused probe is shown to the user but still
// returned.
CDevParameter* TNodeDevice::ProbeFrequency(CDevCommand*& cmd, std::initializer_list<double> values,
                                           int line)
{
    auto* probe = new CDevParameter(FlowCore::P_FREQUENCY, static_cast<std::uint32_t>(values.size()), 6,
                                    0, FlowCore::OB_SET);
    unsigned index = 0;
    for (const double value : values)
        probe->SetValue(index++, value);
    cmd = probe;
    CDevParameter* reply = Probe(cmd, FlowCore::P_FREQUENCY, "prm->ParameterID()==P_FREQUENCY", line);
    if (reply && reply->Status() < 0)
        ShowDeviceError(reply->Status(), line);
    return reply;
}

// Learns what the device can do and stores it in m_state. False is returned only when the node is
// stopping; a device that refuses a step leaves the start value of that step in place and the
// handshake goes on.
bool TNodeDevice::Handshake()
{
    const ReportFn report = Reporter("TNodeDevice::ThreadCycle", __LINE__);

    // Reset.
    CDevCommand* cmd = new CDevCommand(FlowCore::OB_RESET, 0, 0, 0, 0, 0);
    if (ProcessDevCommand(cmd) == kStop)
        return false;
    if (cmd->Command() != FlowCore::OB_RESET)
        Report("TNodeDevice::ThreadCycle", __LINE__, "cmd->Command()==OB_RESET");
    delete cmd;

    // Mode.
    const EDeviceMode mode = m_state.deviceMode;
    // A K4T or K6T that refuses the first value as incorrect gets a second try, 2 after 18 and 16
    // after 23; a J5W has no second value. modeValue keeps the last one sent.
    modeValue = mode == K6T ? 23 : mode == J5W ? 1 : 18;
    int status = SetMode(modeValue);
    if (status == FlowCore::OB_PARAMETER_INCORRECT && (mode == K4T || mode == K6T)) {
        modeValue = mode == K4T ? 2 : 16;
        status = SetMode(modeValue);
    }
    // Tested before the error branch, so that a stop is not shown to the user as a device error.
    if (status == kStop)
        return false;
    if (status < 0)
        ShowDeviceError(status, __LINE__);

    // External reference.
    auto* ref = new CDevParameter(FlowCore::P_EXT_REF_GEN, 2, 4, 0, FlowCore::OB_SET);
    ref->SetValues(0, 10000000);
    cmd = ref;
    if (ProcessDevParameter(cmd) == kStop)
        return false;
    if (AsParameter(cmd)->ParameterID() != FlowCore::P_EXT_REF_GEN)
        Report("TNodeDevice::ThreadCycle", __LINE__, "prm->ParameterID()==P_EXT_REF_GEN");
    delete cmd;

    // First frequency probe: the range.
    CDevParameter* reply = ProbeFrequency(cmd, {0, 2, 1e11, 1e11}, __LINE__);
    if (!reply)
        return false;
    m_state.elementSize = reply->ElementSize();
    if (reply->Status() >= 0) {
        m_state.freqMin = static_cast<std::int64_t>(std::trunc(V(*reply, 0)));
        m_state.freqMax = static_cast<std::int64_t>(
            std::trunc(V(*reply, 0) + (V(*reply, 1) - 1) * V(*reply, 2)));
        SetReservedWord(*reply, 100);
        // HandOn uses the reply up, which leaves `cmd` pointing at a frame given away; the next
        // probe overwrites `cmd` before it is read.
        if (!HandOn(reply, __LINE__))
            return false;
    } else {
        delete reply;
    }

    // Second probe: the largest sweep and whether the device keeps the stop.
    reply = ProbeFrequency(cmd, {static_cast<double>(m_state.freqMin), 100001, 0, 0}, __LINE__);
    if (!reply)
        return false;
    if (reply->Status() >= 0) {
        m_state.maxPoints = CountOf(V(*reply, 1));
        // The device's own corrected frame is sent back as a new request. Status 0 this time means
        // it had nothing left to correct, which is taken as keeping the stop. `reply` is the
        // object `cmd` points at, so it is this frame that goes out.
        reply->SetStatus(CDevCommand::kNewStatus);
        if (ProcessDevParameter(cmd) == kStop)
            return false;
        m_state.deviceKeepsStop = cmd->Status() == 0;
    }
    delete cmd;

    // Third probe: the largest list.
    const double fmin = static_cast<double>(m_state.freqMin);
    // The first four values are an ordinary grid and the last four the list part, whose count is
    // element 5. A refusal leaves maxListPoints as it was.
    reply = ProbeFrequency(cmd, {fmin, static_cast<double>(m_state.maxPoints), 0, fmin, fmin, 10001, 0, fmin},
                           __LINE__);
    if (!reply)
        return false;
    if (reply->Status() >= 0) {
        m_state.maxListPoints = CountOf(V(*reply, 5));
    }
    delete cmd;

    // Low-noise amplifier.
    auto* probe = new CDevParameter(FlowCore::P_RRS_LOW_NOISE_AMPL, 1, 2, 0, FlowCore::OB_SET);
    probe->SetValue(0, 0);
    cmd = probe;
    if (ProcessDevParameter(cmd) == kStop)
        return false;
    m_state.m_bSupportLNA = cmd->Status() != kUnknownParameter;
    delete cmd;

    // Power lists.
    probe = new CDevParameter(FlowCore::P_RF_OUT_LIST2, 7, 2, 1, FlowCore::OB_SET);
    SetFlagA(*probe, 4);
    probe->SetValue(5, 1.0);
    cmd = probe;
    if (ProcessDevParameter(cmd) == kStop)
        return false;
    // Read before HandOn, which gives the frame away.
    m_state.rfOutList2Supported = cmd->Status() != kUnknownParameter;
    {
        if (!HandOn(cmd, __LINE__))
            return false;
    }

    // Intermediate frequency.
    cmd = new CDevParameter(FlowCore::P_IF, 0, 6, 0, FlowCore::OB_GET);
    reply = Probe(cmd, FlowCore::P_IF, "prm->ParameterID()==P_IF", __LINE__);
    if (!reply)
        return false;
    // A reply with four or more values has the frequency in element 2, a shorter one in element 0.
    // With fewer than two values or a non-zero status the start value remains.
    if (reply->Status() == 0 && reply->ValuesCount() >= 2)
        m_state.ifFrequency = reply->ValuesCount() >= 4 ? reply->Value(2) : reply->Value(0);
    delete cmd;

    if (EnableIFAmplify(true) == kStop)
        return false;

    // The mode notice for the clients.
    auto* notice = new CDevParameter(FlowCore::P_MODE, 1, 2, 0, FlowCore::OB_SET);
    // The clients are told 16 for K6T and 2 for the other modes whatever value the device
    // accepted; a K6T running with 23 is still announced as 16.
    notice->SetValue(0, mode == K6T ? 16 : 2);
    const int result = SendCommand(m_outCommand, notice);
    if (result != 0)
        delete notice;
    (void)report;
    return result != kStop;
}

// Serves one command and takes over its ownership. The switch puts the frame either in toClient,
// as its own answer, or in toDevice, whose reply then becomes the answer. False means the node is
// stopping and the frames have been freed.
bool TNodeDevice::ServeCommand(CDevCommand* cmd)
{
    if (cmd->CheckStructure() != 0)
        Report("TNodeDevice::ThreadCycle", __LINE__, "cmd->CheckStructure()==0");
    CDevCommand* toDevice = nullptr;
    CDevCommand* toClient = nullptr;

    switch (cmd->Command()) {
    case FlowCore::OB_RESET:
        runActive = false;
        // With the output off the result can only be 0 or kStop, so the comparison with kStop
        // covers every failure.
        if (!m_state.parameters.rfOnRequest && EnableRFOut(false) == kStop) {
            delete cmd;
            return false;
        }
        toClient = cmd;
        break;
    case FlowCore::OB_TEST:
        if (runActive) {
            SetCommandCode(*cmd, FlowCore::OB_RUN);
            // The cast through 16 bits keeps the sign from spreading: a run mode of -1 is sent as
            // 0x0000FFFF and not as 0xFFFFFFFF.
            SetHeaderId(*cmd, static_cast<std::uint32_t>(static_cast<std::uint16_t>(m_state.runMode)));
        } else {
            SetCommandCode(*cmd, FlowCore::OB_RESET);
        }
        toClient = cmd;
        break;
    case FlowCore::OB_RUN: {
        // Set before the run head is decoded, because AbortSweeping may be called from there and
        // must be able to clear it again.
        runActive = true;
        UpdateRunModeFrom(*cmd);
        if (m_state.parameters.vPortMap.empty()) {
            runActive = false;
            if (m_state.noiseFigure && !m_state.m_bSupportLNA) {
                delete cmd;   // the abort's OB_RESET went to the clients as its answer
            } else {
                // No step to measure: the answer says that no run is on, as for OB_TEST.
                SetCommandCode(*cmd, FlowCore::OB_RESET);
                toClient = cmd;
            }
            break;
        }
        toClient = cmd;
        const ESweepMode mode = SweepMode(m_state);
        // For power sweeps the output is not switched on here, nor when rfOnRequest is set.
        const bool powerSweep = mode == smLinearPower || mode == smPowerList ||
                                mode == smLinearFreqPowerList || mode == smFreqListPowerList;
        if (runActive && !m_state.parameters.rfOnRequest && !powerSweep) {
            const int result = EnableRFOut(true);
            // After -1 AbortSweeping has already ended the run and sent OB_RESET to the clients;
            // echoing OB_RUN as well would tell them that the run is on.
            if (result != 0) {
                delete toClient;
                toClient = nullptr;
                if (result == kStop)
                    return false;
            }
        }
        break;
    }
    case FlowCore::OB_SET:
    case FlowCore::OB_GET:
        if (!ServeParameter(cmd, toDevice, toClient))
            return false;
        break;
    default:   // OB_INIT, OB_GET_LIST, OB_EXEC and codes the node does not know
        toClient = cmd;
        break;
    }

    if (toDevice) {
        if (toClient)
            Report("TNodeDevice::ThreadCycle", __LINE__, "pPacketToClient==NULL");
        // The code and the parameter are noted now because the frame is given away by the send;
        // the reply is checked against them afterwards.
        const std::uint16_t comingCommand = toDevice->Command();
        CDevParameter* asked = IsParameterCommand(comingCommand) ? AsParameter(toDevice) : nullptr;
        const bool parameter = asked && asked->CheckStructure() == 0;
        const std::uint16_t comingParameter = parameter ? asked->ParameterID() : 0;
        const int sent = SendCommand(m_outDevcmd, toDevice);
        if (sent == kStop) {
            delete toDevice;
            delete toClient;
            return false;
        }
        if (sent != 0)
            delete toDevice;
        toDevice = nullptr;
        if (ReadDevCommand(toDevice) == kStop) {
            delete toClient;
            return false;
        }
        CDevParameter* replyPrm = parameter ? AsParameter(toDevice) : nullptr;
        if (toDevice->Command() != comingCommand ||
            (parameter && (replyPrm->CheckStructure() != 0 ||
                           replyPrm->ParameterID() != comingParameter)))
            Report("TNodeDevice::ThreadCycle", __LINE__,
                   "pPacketToDevice->Command()==dComingCommand && (bParameter==false || "
                   "(prm->CheckStructure()==0 && prm->ParameterID()==dComingParameter))");
        if (toDevice->CheckStructure() != 0)
            Report("TNodeDevice::ThreadCycle", __LINE__, "pPacketToDevice->CheckStructure()==0");
        // Only an accepted, well-formed reply changes the sweep state. A refused one still goes to
        // the client below, so the client sees the error.
        if (replyPrm && toDevice->Status() >= 0 && replyPrm->CheckStructure() == 0)
            NoteReply(m_state, *replyPrm, Reporter("TNodeDevice::ThreadCycle", __LINE__));
        if (toClient) {
            Report("TNodeDevice::ThreadCycle", __LINE__, "pPacketToClient==NULL");
            delete toClient;
        }
        toClient = toDevice;
    }

    if (toClient) {
        if (!HandOn(toClient, __LINE__))
            return false;
    }
    return true;
}

// Turns a parameter request into an answer or a frame for the device, as ApplyRequest decides. On
// false the command is already freed and the caller must not free it again.
bool TNodeDevice::ServeParameter(CDevCommand*& cmd, CDevCommand*& toDevice, CDevCommand*& toClient)
{
    CDevParameter* prm = AsParameter(cmd);
    if (prm->CheckStructure() != 0) {
        toDevice = cmd;   // not a parameter the node can read: the device answers it
        return true;
    }
    const SRequestResult r =
        ApplyRequest(m_state, *prm, runActive, Reporter("TNodeDevice::ThreadCycle", __LINE__));
    switch (r.action) {
    case ERequestAction::Answer:
        toClient = cmd;
        if (r.setRfOut && EnableRFOut(m_state.parameters.rfEnabled) == kStop) {
            delete cmd;
            toClient = nullptr;
            return false;
        }
        return true;
    case ERequestAction::ToDevice:
        if (r.rrsFrequencyFirst) {
            // The copy goes through a full exchange of its own and its reply is discarded. The
            // client's original follows through ServeCommand, so the device gets both frames and
            // the client one answer.
            CDevCommand* copy = prm->Copy();
            static_cast<CDevParameter*>(copy)->SetParameterID(FlowCore::P_RRS_FREQUENCY);
            if (ProcessDevParameter(copy) == kStop) {
                delete cmd;
                return false;
            }
            delete copy;
        }
        toDevice = cmd;
        return true;
    case ERequestAction::FrequencyList:
    case ERequestAction::RfOutList: {
        if (SetList(cmd) == kStop)
            return false;
        CDevParameter* reply = AsParameter(cmd);
        // The state follows the reply and not the request, so values corrected by the device are
        // the ones kept.
        if (reply->Status() >= 0 && reply->CheckStructure() == 0) {
            if (r.action == ERequestAction::FrequencyList)
                ApplyFrequencyList2Reply(m_state, *reply);
            else
                ApplyRfOutList2Reply(m_state, *reply);
        }
        toClient = cmd;
        return true;
    }
    case ERequestAction::Impulse:
        if (!ServeImpulse(*prm)) {
            delete cmd;
            return false;
        }
        toClient = cmd;
        return true;
    }
    toDevice = cmd;
    return true;
}

// Works out the pulse request with one to three device exchanges and writes the results back into
// `request`, which then serves as the client's answer. False means the node is stopping; the
// caller still owns the request.
bool TNodeDevice::ServeImpulse(CDevParameter& request)
{
    // This reads the request as it is at the moment of the call. After the reply has been written
    // back below, v(1) and v(7) give the device's values and not the client's, and the later time
    // sweep relies on that.
    auto v = [&](unsigned i) { return V(request, i); };
    if (v(11) == 1) {
        CDevCommand* get = new CDevParameter(FlowCore::P_IF_FILTER_BANDWIDTH, 0, 4, 0, FlowCore::OB_GET);
        if (ProcessDevParameter(get) == kStop)
            return false;
        CDevParameter* bw = AsParameter(get);
        // When the device reports two different bandwidths, the second is set: with 3000 and 1000
        // it is sent 1000. The reply goes to the clients as a notice, while the request carries
        // the status of the query.
        if (bw->ValuesCount() == 2 && bw->Value(0) != bw->Value(1)) {
            auto* set = new CDevParameter(FlowCore::P_IF_FILTER_BANDWIDTH, 1, 4, 0, FlowCore::OB_SET);
            set->SetValue(0, bw->Value(1));
            CDevCommand* setCmd = set;
            if (ProcessDevParameter(setCmd) == kStop) {
                delete get;
                return false;
            }
            const int result = SendCommand(m_outCommand, setCmd);
            if (result != 0)
                delete setCmd;
            if (result == kStop) {
                delete get;
                return false;
            }
        }
        request.SetStatus(get->Status());
        delete get;
        return true;
    }

    auto* processing = new CDevParameter(FlowCore::P_IF_PROCESSING, 7, 4, 0, FlowCore::OB_SET);
    // A non-zero element 7 adds 2 to element 0: 1 becomes 3, while 1 with element 7 at 0 stays 1.
    // When element 7 is 2, the value sent is 3 whatever element 0 holds.
    const double first = v(0) + (v(7) != 0 ? 2 : 0);
    processing->SetValue(0, v(7) == 2 ? 3 : first);
    processing->SetValue(1, v(1));
    processing->SetValue(2, v(2));
    processing->SetValue(3, v(3));
    processing->SetValue(4, v(1));
    processing->SetValue(5, v(5));
    processing->SetValue(6, v(7) == 2 ? 1 : v(0));
    CDevCommand* cmd = processing;
    if (ProcessDevParameter(cmd) == kStop)
        return false;
    CDevParameter* reply = AsParameter(cmd);
    const std::int16_t status = reply->Status();
    request.SetStatus(status);
    const double r0 = V(*reply, 0);
    // Undoes that packing: bit 0 returns to element 0, and a missing bit 1 clears element 7. A
    // reply of 3 gives 1 with element 7 kept; a reply of 1 gives 1 with element 7 at 0, which also
    // rules out the time sweep below.
    SetV(request, 0, static_cast<double>(static_cast<std::int64_t>(r0) & 1));
    for (unsigned i = 1; i <= 6; ++i)
        SetV(request, i, V(*reply, i));
    if (status == kUnknownParameter || !(static_cast<std::int64_t>(r0) & 2))
        SetV(request, 7, 0);
    delete cmd;

    if (status != kUnknownParameter && v(7) == 2) {
        // Times travel as unsigned 32-bit numbers and are turned back into signed ones, so
        // 4294967196 is read as -100.
        const auto start = static_cast<std::int32_t>(static_cast<std::uint32_t>(v(1)));
        const auto end = static_cast<std::int32_t>(static_cast<std::uint32_t>(v(8)));
        const double step = v(9);
        // A zero step gives one point instead of a division by zero.
        const double points = step != 0 ? std::max(1.0, std::trunc((end - start) / step) + 1) : 1.0;
        auto* time = new CDevParameter(FlowCore::P_TIME, 3, 4, 0, FlowCore::OB_SET);
        // From -100 to 900 with step 100 the count is trunc(1000 / 100) + 1 = 11. An end before
        // the start still gives one point.
        time->SetValues(v(1), points, step);
        cmd = time;
        if (ProcessDevParameter(cmd) == kStop)
            return false;
        CDevParameter* t = AsParameter(cmd);
        SSweepParameters& p = m_state.parameters;
        p.timeStart = static_cast<std::int32_t>(static_cast<std::uint32_t>(V(*t, 0)));
        const double count = V(*t, 1);
        // The comparison also turns a negative or NaN count into 0, which would otherwise be an
        // invalid conversion.
        p.pointCount = count > 0 ? static_cast<std::uint32_t>(count) : 0;
        p.timeStep = static_cast<std::int64_t>(V(*t, 2));
        // The stop is derived from the device's corrected grid: 11 points of step 100 from -100
        // end at 100 * 10 - 100 = 900. Without points it equals the start, since the count less
        // one would be negative.
        p.timeStop = p.pointCount > 0 ? p.timeStep * (std::int64_t{p.pointCount} - 1) + p.timeStart
                                      : p.timeStart;
        // An error or a status of 1 from the time grid replaces the status copied from the first
        // exchange; another status leaves that one standing.
        if (t->Status() < 0 || t->Status() == 1)
            request.SetStatus(t->Status());
        SetV(request, 1, static_cast<double>(p.timeStart));
        SetV(request, 8, static_cast<double>(p.timeStop));
        SetV(request, 9, static_cast<double>(p.timeStep));
        SetV(request, 10, p.pointCount);
        m_state.timeSweep = true;
        delete cmd;
    } else {
        m_state.timeSweep = false;
    }
    return true;
}

// Runs one pass with `busy` set, so that GetReadyFinalize does not release the node in the middle
// of it.
void TNodeDevice::RunPass()
{
    {
        PLCore::CSafeLock lock(stateLock);
        busy = true;
    }
    if (SweepMode(m_state) == smNothing) {
        // Nothing to sweep: the run waits for a client command.
        bool found = false;
        while (!Termination()) {
            // The command is only looked at; ThreadCycle takes and serves it in its next turn,
            // after this function has returned.
            CommandReadRef(found);
            if (found)
                break;
            SleepMs(1);
        }
    } else {
        // Cleared before the sweep and not after it, so a request made while Sweeping runs is not
        // lost.
        restartRequest = false;
        Sweeping();
    }
    bool switchOff = false;
    {
        PLCore::CSafeLock lock(stateLock);
        switchOff = finishState == 1;
    }
    if (switchOff)
        EnableRFOut(false);   // outside the lock: an exchange with the device
    PLCore::CSafeLock lock(stateLock);
    // Uses the copy taken earlier, not the present state: a finish request that arrived in between
    // leaves state 1, and the end of ThreadCycle then switches the output off. State 2 and the
    // cleared `busy` appear together under one lock.
    if (switchOff)
        finishState = 2;
    busy = false;
}

// When the noise step is not possible and no other step is left, the run is aborted with this
// text. With other steps left the run goes on, so the box is shown without waiting for it.
void TNodeDevice::UpdateRunModeFrom(const CDevCommand& cmd)
{
    const bool noiseUnsupported = UpdateRunMode(m_state, HeaderId(cmd));
    if (noiseUnsupported) {
        const std::string text = NodeKit::Tr(
            "Функция измерения коэффициента шума не поддерживается, так как отсутствует поддержка "
            "опции ИКШ.\n\nДля получения дополнительной информации обратитесь к производителю.");
        if (m_state.parameters.vPortMap.empty())
            AbortSweeping(0, text);
        else
            PLCore::MessageBoxAsync(GetParent(), text, NodeKit::Tr("Информация"), 0x30);
    }
    if (m_state.parameters.vPortMap.empty() && m_state.m_bSupportLNA)
        Report("TNodeDevice::UpdateRunMode", __LINE__,
               "parameters.vPortMap.size() > 0 || !m_bSupportLNA\r\n(nRunMode = " +
                   std::to_string(m_state.runMode) + ")");
}

// Ends the run: tells the user why, clears runActive and sends OB_RESET to the clients. The box
// holds up the worker until it is closed. A lost connection gets no box here, but the run ends in
// the same way.
int TNodeDevice::AbortSweeping(int status, const std::string& text)
{
    if (status != FlowCore::SE_CONNECTION_LOST) {
        std::string message;
        // A status below 0 or above 20000 has a text of its own. Otherwise the caller's text is
        // used, and with an empty one the message about an empty reply: status 0 with text shows
        // that text, status 0 without it the general message.
        if (status < 0 || status > 20000)
            message = NodeKit::Tr(FlowCore::GetErrorString(status));
        else if (text.empty())
            message = NodeKit::Tr(
                "Прибор вернул пустой пакет без информации об ошибке на команду OB_RUN.\nВозможно "
                "прибор использовался другой программой, был перезапущен,\nили используется "
                "эмулятор прибора, некорректно работающий при повторном подключении.");
        else
            message = text;
        message += NodeKit::Tr("\n\nСканирование будет остановлено.");
        Platform::MessageRequest box;
        box.caption = NodeKit::Tr("Ошибка при сканировании");
        box.text = message;
        box.buttons = Platform::MsgButtons::Ok;
        box.icon = Platform::MsgIcon::Error;
        Platform::Dialogs::showMessage(box);
    }
    runActive = false;
    auto* notice = new CDevCommand(FlowCore::OB_RESET, 0, 0, 0, 0, 0);
    const int result = SendCommand(m_outCommand, notice);
    if (result != 0)
        delete notice;
    return result;
}

// ---------------------------------------------------------------- planning with exchanges

int TNodeDevice::EnableIFAmplify(bool on)
{
    if (m_state.deviceMode != K6T)
        return 0;
    auto* prm = new CDevParameter(FlowCore::P_IF_AMPLIFY, 5, 2, 0, FlowCore::OB_SET);
    for (unsigned i = 0; i < 5; ++i)
        prm->SetValue(i, on ? 1 : 0);
    CDevCommand* cmd = prm;
    if (ProcessDevParameter(cmd) == kStop)
        return kStop;
    if (cmd->Status() >= 0)
        m_state.ifAmplify = on;
    delete cmd;
    return 0;
}

// Sets the RF output of the device, then sends the power list if one is used, then informs the
// attached generator. Returns 0, kStop, or -1 when the device refused to switch on during a run,
// in which case the run has already been aborted.
int TNodeDevice::EnableRFOut(bool on)
{
    SSweepParameters& p = m_state.parameters;
    // Once finishing has begun this is false whatever was asked, so a late request to switch on
    // sends an off command instead.
    const bool rf = on && p.rfEnabled && !Termination();
    const ESweepMode mode = SweepMode(m_state);
    // The count is given for a linear power sweep only, limited to the largest int; -1 stands for
    // all other modes.
    CDevCommand* cmd = CreateRFOutParameter(
        m_state, rf, p.powerStart[0],
        mode == smLinearPower ? static_cast<int>(std::min<std::uint32_t>(p.pointCount, 0x7FFFFFFF)) : -1,
        p.powerStep, p.powerStop);
    if (ProcessDevCommand(cmd) == kStop)
        return kStop;
    const std::int16_t status = cmd->Status();
    delete cmd;
    // A refused switch-off is not treated as a failure, so the generator below is still told to
    // switch off.
    if (rf && status < 0 && runActive) {
        AbortSweeping(status, "");
        return -1;
    }
    if (rf && (mode == smPowerList || mode == smLinearFreqPowerList || mode == smFreqListPowerList)) {
        const std::vector<double>& list = m_state.powerList[0];
        // Six head elements precede the powers: three powers make nine elements, with 3 in element
        // 5 and the powers in elements 6 to 8.
        auto* prm = new CDevParameter(FlowCore::P_RF_OUT_LIST2,
                                      static_cast<std::uint32_t>(list.size() + 6), 2, 1,
                                      FlowCore::OB_SET);
        SetFlagA(*prm, 4);
        prm->SetValues(1, p.rfValue1, p.rfValue2[0], 0, 0, static_cast<double>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i)
            prm->SetValue(static_cast<unsigned>(6 + i), list[i]);
        cmd = prm;
        if (SetList(cmd) == kStop)
            return kStop;
        delete cmd;
    }
    if (generatorAttached) {
        auto* gen = new CDevParameter(FlowCore::P_RF_OUT2, 1, 4, 2, FlowCore::OB_SET);
        gen->SetValue(0, rf ? 1 : 0);
        const int result = SendCommand(m_outGenCmd, gen);
        if (result != 0)
            delete gen;
        if (result == kStop)
            return kStop;
        // Waits for one packet from the generator as its acknowledgement and drops it unread. A
        // generator that stays silent holds the worker here until GiveUp ends the wait.
        for (;;) {
            if (GiveUp())
                return kStop;
            if (m_inGenCmd) {
                if (CBasePacket* answer = m_inGenCmd->GetPacketCopyAndRelease()) {
                    delete answer;
                    break;
                }
            }
            SleepMs(1);
        }
    }
    return 0;
}

} // namespace NodeDevice

PL_EXPORT_NODE(NodeDevice::TNodeDevice)
