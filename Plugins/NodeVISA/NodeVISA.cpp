// The VISA node's life, its connection procedure and the exchange primitives its worker
// builds on: writing a packet, reading a reply frame or text, clearing the session, resetting
// the device, the synchronous exchange with its recovery, and the error reports.
#include "NodeVISA.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "FlowCore/DeviceNames.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "Helpers.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Dialogs.h"

namespace NodeVISA {

using FlowCore::CBasePacket;
using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using FlowCore::CStringPacket;

namespace {

constexpr const char* kUnit = "NodeVISA";
// In bytes. The buffer is allocated only when the settings choose the text command system, and
// RecvText fills at most one byte less.
constexpr std::uint32_t kReplyBufferSize = 0xFA300;
// How long the node goes on serving its queue after the scheme asked it to finish: within the
// reply time-out of a frame without one of its own (5 s), so that a stop never waits longer.
constexpr std::uint64_t kStopServeMs = 4000;

// Milliseconds of a steady clock; never 0.
std::uint64_t Now()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count()) +
           1;
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// ---------------------------------------------------------------- event

void CAutoResetEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex. If nobody waits, m_set stays true and the next Wait returns at once.
    m_cv.notify_one();
}

bool CAutoResetEvent::Wait(unsigned long timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; }))
        return false;
    // Reset under the same lock that saw it set, so one Set releases one waiter. Several Sets
    // before a Wait count as one.
    m_set = false;
    return true;
}

// ---------------------------------------------------------------- life

TNodeVISA::TNodeVISA() : m_hConnectionEvent(std::make_shared<CAutoResetEvent>("_event")) {}

TNodeVISA::~TNodeVISA()
{
    // The worker uses this node's members: it ends, and is joined, before they go.
    m_abandon = true;
    // With m_abandon already set, a worker that keeps retrying against a full output queue gives
    // up instead of holding up the join.
    ThreadStop(1000);
    ThreadJoinAbandoned();
    m_queue.Clear();
    DetachAutomation();
}

void TNodeVISA::Report(const char* function, int line, const std::string& condition)
{
    NodeKit::ReportFailure(NodeKit::SCheckSite{__DATE__, kUnit, function, line}, condition, Name());
}

int TNodeVISA::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    // Initialize looks the link points up by these same strings, so a name changed here must be
    // changed there too.
    RegisterInLinkPoint("address", NodeKit::ClassesOf<CStringPacket>());
    RegisterInLinkPoint("command", NodeKit::ClassesOf<CDevCommand, CDevParameter, CStringPacket>());
    RegisterOutLinkPoint("command", NodeKit::ClassesOf<CDevCommand, CDevParameter, CStringPacket>());
    RegisterOutLinkPoint("error", NodeKit::ClassesOf<CStringPacket>());
    RegisterOutLinkPoint("disp_address", NodeKit::ClassesOf<CStringPacket>());
    // The whole address of each connection made, for nodes that open sessions of their own to
    // the same instrument.
    RegisterOutLinkPoint("connected", NodeKit::ClassesOf<CStringPacket>());
    return 0;
}

// Puts the state back to its starting values, finds the link points, reads the settings and starts
// the worker as the last step, so the worker never runs with half-read settings.
int TNodeVISA::Initialize(PLCore::CXmlNode parameters)
{
    Session = 0;
    m_bWaitSync = false;
    m_pSyncIn.reset();
    m_pSyncOut.reset();
    m_bSyncInSplit = m_bSyncOutSplit = false;
    m_bConnected = false;
    m_bConnectionLost = false;
    m_bRetryAllowed = true;
    m_LostTick = 0;
    m_bSilent = false;
    // 0xFFFF stands for "leave the library's read buffer as it is": OpenConnection calls viSetBuf
    // only for another value.
    m_ViBufSize = 0xFFFF;
    m_bDeviceId127 = false;
    m_bWaitReplies = false;
    m_bSessionReplaced = false;
    m_bImpulseMode = false;
    m_bLastConnectionError.clear();
    {
        std::lock_guard lock(m_connectLock);
        m_bSendDisplayAddress = false;
        m_PendingAddress.clear();
        m_OpenTimeout = 1000;
    }
    m_System = 0;
    m_pReplyBuffer.clear();
    m_pReplyBuffer.shrink_to_fit();
    for (double& v : m_RFOutCache)
        v = 0;
    m_bTimeoutReported = false;
    m_bStreamFailureReported = false;
    m_StreamResendDelayMs = 0;
    m_NoParametersCount = 0;
    m_inModeQuery = false;
    // Finalize leaves this flag set. Still set here, it would make SendWaiting drop a packet the
    // first time an output queue is full.
    m_abandon = false;
    m_queue.Clear();

    if (VISA.viOpenDefaultRM(&ResManager) != VI_SUCCESS)
        Report("TNodeVISA::Initialize", __LINE__, "(VISA.viOpenDefaultRM(&ResManager)) == VI_SUCCESS");

    m_inCommand = GetInLinkPoint("command");
    if (!m_inCommand)
        Report("TNodeVISA::Initialize", __LINE__, "(inPack = GetInLinkPoint(\"command\"))!=NULL");
    m_outCommand = GetOutLinkPoint("command");
    if (!m_outCommand)
        Report("TNodeVISA::Initialize", __LINE__, "(outPack = GetOutLinkPoint(\"command\"))!=NULL");
    m_inAddress = GetInLinkPoint("address");
    if (!m_inAddress)
        Report("TNodeVISA::Initialize", __LINE__, "(address = GetInLinkPoint(\"address\"))!=NULL");
    m_outDispAddress = GetOutLinkPoint("disp_address");
    if (!m_outDispAddress)
        Report("TNodeVISA::Initialize", __LINE__,
               "(dispAddress = GetOutLinkPoint(\"disp_address\"))!=NULL");
    // These two are not checked here: RaiseError and OpenConnection test them before use.
    m_outError = GetOutLinkPoint("error");
    m_outConnected = GetOutLinkPoint("connected");

    {
        std::lock_guard lock(m_eventLock);
        // A new event is created instead of resetting the old one. Whoever got the earlier one
        // from GetConnectionEvent keeps a valid object, but a different one from this.
        m_hConnectionEvent = std::make_shared<CAutoResetEvent>(Name() + "_event");
    }

    m_ConnectionStatus = 0;
    m_Mode = -1;
    if (parameters) {
        const NodeKit::CSettings settings(parameters);
        m_Mode = settings.Int("mode", -1);
        m_bSilent = settings.Bool("silent", false);
        // The setting is the inverse of the member: with packet_mode left at its default of true,
        // m_bWaitReplies is false.
        m_bWaitReplies = !settings.Bool("packet_mode", true);
        m_ViBufSize = settings.Int("vibufsize", 0xFFFF);
        // m_System 1 selects text exchange and 0 binary frames. It decides how Send counts bytes,
        // whether opening starts with a reset handshake and whether Clear asks for the mode.
        if (settings.Text("system", "ORBS") == "SCPI") {
            m_System = 1;
            m_pReplyBuffer.assign(kReplyBufferSize, 0);
        }
    }

    // The handler reads the command system: installed once the settings are in.
    if (m_inCommand)
        m_inCommand->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeVISA::InputClientCommand),
                              false);

    {
        PLCore::CSafeLock lock(m_finalizeLock);
        m_FinalizeStage = 0;
    }
    m_stopTick = 0;
    m_inBox = false;
    ThreadStart();
    return 0;
}

// The time limit is tested only inside this call, so it takes repeated calls to move the stop
// along. The first call starts the clock; one made 4000 ms or more later asks the worker to stop.
// An empty queue already counts as ready, even while the worker still runs.
bool TNodeVISA::GetReadyFinalize()
{
    PLCore::CSafeLock lock(m_finalizeLock);
    if (m_FinalizeStage == 0) {
        m_FinalizeStage = 1;
        m_stopTick = Now();
    }
    // The worker serves on while the clients finish, for a limited time; a box it waits in
    // ends its service at once. Told to stop, it ends a wait, cancels what is queued and
    // acknowledges.
    if (m_FinalizeStage == 1 && (m_inBox || Now() - m_stopTick >= kStopServeMs))
        ThreadStopAsync();
    // Ready when nothing waits in the queue: a client that still waits for an answer (the
    // device node for its RF off) is not ready itself, so the scheme waits for both.
    return !Active() || m_FinalizeStage == 2 || m_queue.Size() == 0;
}

bool TNodeVISA::Termination()
{
    return ShouldStop();
}

// While the box is open m_inBox is true, which lets GetReadyFinalize ask for the stop without
// waiting out the serving time. Once the node is stopping no box is opened and the answer is None.
Platform::MsgResult TNodeVISA::ShowBox(const Platform::MessageRequest& box)
{
    if (Stopping())
        return Platform::MsgResult::None;
    m_inBox = true;
    const Platform::MsgResult answer = Platform::Dialogs::showMessage(box);
    m_inBox = false;
    return answer;
}

// The order matters: the worker is stopped and joined before the sessions it uses are closed, and
// the instrument's session is closed before the resource manager it was opened through.
int TNodeVISA::Finalize()
{
    m_abandon = true;
    ThreadStop(1000);
    ThreadJoinAbandoned();
    m_pSyncOut.reset();
    m_pSyncIn.reset();
    if (Session) {
        VISA.viClose(Session);
        Session = 0;
    }
    if (ResManager) {
        VISA.viClose(ResManager);
        ResManager = 0;
    }
    DetachAutomation();
    m_pReplyBuffer.clear();
    m_pReplyBuffer.shrink_to_fit();
    m_queue.Clear();
    return 0;
}

// Only records the request under m_connectLock and does no exchange itself. A second call replaces
// the address and time-out of the first, but passing false for sendDisplayAddress does not take
// back an earlier true.
void TNodeVISA::Connect(const std::string& address, bool sendDisplayAddress, unsigned openTimeout)
{
    std::lock_guard lock(m_connectLock);
    m_PendingAddress = address;
    if (sendDisplayAddress)
        m_bSendDisplayAddress = true;
    m_OpenTimeout = openTimeout;
}

std::shared_ptr<CAutoResetEvent> TNodeVISA::GetConnectionEvent() const
{
    // The pointer is copied under the lock because Initialize may be replacing it at the same
    // moment.
    std::lock_guard lock(m_eventLock);
    return m_hConnectionEvent;
}

bool TNodeVISA::GetConnected() const
{
    // An open session with a reported time-out counts as not connected, until a read ends in
    // neither a time-out nor a lost connection and Recv clears the flag.
    return Session.load() != 0 && !m_bTimeoutReported.load();
}

// The session handle stays open. ProcessParameter recognizes a lost connection by exactly this
// pair, a non-zero Session with m_bConnected false.
void TNodeVISA::MarkLost()
{
    m_bConnected = false;
    m_bConnectionLost = true;
    m_LostTick = Now();
}

// Takes over the packet whatever the outcome: on success the output has it, on failure it is
// deleted here. Callers must not touch it afterwards. A full queue is retried every millisecond
// until m_abandon is set; a plain stop request does not end the retries.
int TNodeVISA::SendWaiting(CBasePacket* packet, FlowCore::IOutLinkPoint* output)
{
    for (;;) {
        const int result = TrySend(packet, output);
        if (result == 0)
            return 0;
        if (result == FlowCore::PLT_ERROR_QUEUE_FULL) {
            if (m_abandon) {
                delete packet;
                return -1;
            }
            SleepMs(1);
            continue;
        }
        Report("TNodeVISA::SendWaiting", __LINE__, "Result == 0");
        delete packet;
        return -1;
    }
}

void TNodeVISA::ShowConnectionError(const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = PLCore::FillPlaceholders(NodeKit::Tr("Ошибка соединения с прибором %0"),
                                           m_DisplayAddress.c_str());
    box.text = text;
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Error;
    ShowBox(box);
}

// ---------------------------------------------------------------- connection

ViStatus TNodeVISA::OpenConnection(const std::string& address)
{
    if (Session) {
        const ViStatus closed = VISA.viClose(Session);
        // Zeroed whatever viClose returned, so that the old handle is not used or closed a second
        // time.
        Session = 0;
        m_bConnected = false;
        // Remembered until a connection succeeds, even over failed attempts in between, because
        // the mode is switched off and on again at the end of this method.
        m_bSessionReplaced = true;
        if (closed != VI_SUCCESS) {
            RaiseError(GetDeviceErrorMessage(closed, true));
            return closed;
        }
    }
    // An empty address is a request to disconnect. The old session is already closed by now, so
    // only the message is left to send.
    if (address.empty()) {
        m_bLastConnectionError = NodeKit::Tr("Соединение прервано пользователем");
        RaiseError(m_bLastConnectionError);
        return 0;
    }

    m_Address = address;
    unsigned openTimeout;
    {
        std::lock_guard lock(m_connectLock);
        // Copied so that the lock is not held during viOpen, which may take the whole time-out and
        // would block Connect meanwhile.
        openTimeout = m_OpenTimeout;
    }
    ViSession session = 0;
    ViStatus status = VISA.viOpen(ResManager, address.c_str(), VI_EXCLUSIVE_LOCK, openTimeout, &session);
    m_SupportRFOut2 = m_Support1ElemRFOut2 = m_Support8ElemRFOut2 = true;
    // Positive VISA statuses are warnings that come with a usable session, so only negative ones
    // count as a failure.
    if (status < VI_SUCCESS) {
        if (session)
            VISA.viClose(session);
        Session = 0;
        RaiseError(GetDeviceErrorMessage(status, true));
        m_bConnected = false;
        return status;
    }
    Session = session;
    if (m_ViBufSize != 0xFFFF)
        VISA.viSetBuf(session, VI_READ_BUF, static_cast<ViUInt32>(m_ViBufSize));
    if (m_System == 1) {
        // Text replies end at their line feed, whatever the library's default for the term
        // char of the session.
        VISA.viSetAttribute(session, VI_ATTR_TERMCHAR, 0x0A);
        VISA.viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    }
    m_SupportStopFrequency = m_Support8ElemFrequency = m_Support2ElemExtRefGen = -1;
    m_NoParametersCount = 0;
    if (m_System == 0) {
        // viOpen succeeding does not show that the instrument speaks the frame protocol. The
        // connection is accepted only after a reset comes back with the same command and status 0.
        CDevCommand reset(FlowCore::OB_RESET);
        reset.SetTimeOut(1000);
        const ViStatus exchanged = ProcessCommand(&reset);
        // The session is left open here; Finalize closes it after the worker has ended.
        if (ShouldStop())
            return 0;
        const std::uint16_t command = reset.Command();
        const std::int16_t replyStatus = reset.Status();
        // Header bytes 10 and 11 form a word, low byte first: 7F 00 gives 127. That value makes
        // Recv ignore a pending queue reset unless m_bWaitSync is set.
        const std::uint16_t reserved =
            reset.Size() >= 12 ? static_cast<std::uint16_t>(reset.Head()[10] | (reset.Head()[11] << 8))
                               : 0;
        if (exchanged != VI_SUCCESS || command != FlowCore::OB_RESET || replyStatus != 0) {
            VISA.viClose(Session);
            Session = 0;
            m_bConnected = false;
            if (exchanged == VI_SUCCESS && command == FlowCore::OB_RESET) {
                RaiseError(NodeKit::Tr(FlowCore::GetErrorString(replyStatus)));
                return VI_ERROR_RAW_RD_PROT_VIOL;
            }
            if (exchanged == VI_SUCCESS) {
                RaiseError(NodeKit::Tr("Прибор вернул некорректный пакет."));
                return VI_ERROR_RAW_RD_PROT_VIOL;
            }
            // An instrument that could be opened but does not answer the reset is treated as
            // unreachable, so the caller gets the "not found" status rather than the time-out.
            if (exchanged == VI_ERROR_TMO || exchanged == VI_ERROR_CONN_LOST) {
                RaiseError(GetDeviceErrorMessage(VI_ERROR_RSRC_NFOUND));
                return VI_ERROR_RSRC_NFOUND;
            }
            RaiseError(GetDeviceErrorMessage(exchanged));
            return exchanged;
        }
        m_bDeviceId127 = reserved == 127;
        if (m_Mode >= 0) {
            const ViStatus mode = SetMode(m_Mode);
            if (mode == FlowCore::OB_PARAMETER_INCORRECT || mode == -1) {
                VISA.viClose(Session);
                Session = 0;
                m_bConnected = false;
                RaiseError(mode == -1 ? NodeKit::Tr(FlowCore::GetErrorString(-1))
                                      : NodeKit::Tr("Несовместимый тип прибора"));
                return VI_ERROR_RSRC_NFOUND;
            }
        }
    }

    // Set only after the handshake. Until then ProcessParameter refuses frames, which is why the
    // steps above go through ProcessCommand.
    m_bConnected = true;
    if (Session) {
        // The empty text goes to the error output but not to the log.
        RaiseError("");
        PLCore::LogEvent(address.c_str(), 0);
        m_DisplayAddress = DisplayAddress(address);
        bool sendDisplay;
        {
            std::lock_guard lock(m_connectLock);
            // Read under the lock, then used without it: SendWaiting may wait a long time on a
            // full queue, and Connect must not wait with it.
            sendDisplay = m_bSendDisplayAddress;
        }
        if (sendDisplay && m_outDispAddress && m_outDispAddress->IsLinked()) {
            if (SendWaiting(new CStringPacket(m_DisplayAddress.c_str()), m_outDispAddress) != 0)
                return -1;
        }
        if (m_outConnected && m_outConnected->IsLinked()) {
            if (SendWaiting(new CStringPacket(address.c_str()), m_outConnected) != 0)
                return -1;
        }
    }
    // After a replaced session the mode goes to 0, the session is cleared and the configured mode
    // is set again: for mode 5 the steps are 0, clear, 5. Clear also passes the reply to its mode
    // query on to the command output.
    if (m_System == 0 && m_bSessionReplaced && m_Mode >= 0) {
        SetMode(0);
        Clear(true);
        SetMode(m_Mode);
    }
    m_bSessionReplaced = false;
    m_bLastConnectionError.clear();
    return 0;
}

// The result mixes two kinds of status: a negative transport status when the exchange failed,
// otherwise the device's own status from the reply. A reply that is malformed or names another
// parameter yields 0.
ViStatus TNodeVISA::SetMode(int mode)
{
    CDevParameter packet(kP_MODE, 1, 2, 0, FlowCore::OB_SET);
    packet.SetValue(0, mode);
    const ViStatus status = ProcessCommand(&packet);
    if (status < VI_SUCCESS)
        return status;
    if (packet.CheckStructure() == 0 && packet.ParameterID() == kP_MODE)
        return packet.Status();
    return 0;
}

// ---------------------------------------------------------------- exchange

ViStatus TNodeVISA::Send(FlowCore::CDataBlock* packet)
{
    // Read once, so the check and the write use the same handle even if the member changes in
    // between.
    const ViSession session = Session;
    if (!session)
        return VI_ERROR_CONN_LOST;
    ViUInt32 count = packet->Size();
    if (m_System == 1 && count > 0)
        --count;   // the text without its terminating zero
    ViUInt32 written = 0;
    const ViStatus status = VISA.viWrite(session, packet->Block(), count, &written);
    if (status == VI_SUCCESS)
        return 0;
    // In text mode there is no frame to carry a status, so the pointer stays null and the return
    // value alone tells of the failure.
    auto* frame = m_System == 0 ? dynamic_cast<CDevCommand*>(packet) : nullptr;
    if (status == VI_ERROR_CONN_LOST) {
        if (frame)
            frame->SetStatus(FlowCore::SE_CONNECTION_LOST);
        MarkLost();
    } else if (frame) {
        frame->SetStatus(FlowCore::SE_WRITE_TIMEOUT);
    }
    return status;
}

ViStatus TNodeVISA::Recv(CDevCommand* packet, bool abortable, std::uint32_t timeout,
                         bool anyCommand)
{
    // The reply overwrites the request in `packet`. The header is read and checked first, then the
    // body whose length it gives. A time-out of 0 waits without limit; 0xFFFFFFFF means 5000 ms.
    // The clock starts here and covers both parts, so a slow header leaves less time for the body.
    const std::uint64_t start = Now();
    const ViSession session = Session;
    if (!session)
        return VI_ERROR_CONN_LOST;
    if (timeout == 0xFFFFFFFFu)
        timeout = 5000;

    ViUInt32 saved = 0;
    bool restore = false;
    // In mode 19 the session keeps its own time-out, and nothing needs restoring afterwards.
    if (m_Mode != 19) {
        if (VISA.viGetAttribute(session, VI_ATTR_TMO_VALUE, &saved) != VI_SUCCESS)
            Report("TNodeVISA::Recv", __LINE__,
                   "(result = VISA.viGetAttribute(Session, VI_ATTR_TMO_VALUE, &timeout)) == VI_SUCCESS");
        else
            restore = true;
        // Short reads let the loop look at a stop, a cancel and the deadline about twice a second,
        // however long the whole reply may take. With a limit of 5000 ms, expiry is noticed
        // roughly one poll after it.
        const ViStatus set = VISA.viSetAttribute(session, VI_ATTR_TMO_VALUE, 500);
        if (set != VI_SUCCESS) {
            packet->SetStatus(FlowCore::SE_READ_TIMEOUT);
            return set;
        }
    }
    auto restoreTimeout = [&] {
        // Without a successfully read old value, `saved` would be 0 and must not be written back.
        // Each return below this lambda calls it first, and a new one has to do the same.
        if (restore && VISA.viSetAttribute(session, VI_ATTR_TMO_VALUE, saved) != VI_SUCCESS)
            Report("TNodeVISA::Recv", __LINE__,
                   "VISA.viSetAttribute(Session, VI_ATTR_TMO_VALUE, timeout) == VI_SUCCESS");
    };

    bool firstPoll = true;
    // The step between two polls; true when it ended the read with `result`.
    auto waitStep = [&](bool headPhase, bool timedOut, ViStatus& result) -> bool {
        const std::uint64_t elapsed = Now() - start;
        // The session is cleared so that the cancelled reply does not turn up as the answer to the
        // next request. `result` is the status of that clear, so a cancelled read can return
        // VI_SUCCESS; the frame's status is what shows the cancellation.
        if (abortable && m_queue.ResetPending() && (!m_bDeviceId127 || m_bWaitSync)) {
            result = Clear(false);
            packet->SetStatus(FlowCore::SE_OPERATION_CANCELED);
            return true;
        }
        if (timedOut || (timeout != 0 && elapsed > timeout)) {
            // The clear tells a slow instrument from a dead link: if it succeeds the result is a
            // time-out, otherwise a lost connection. While a mode query is running no further one
            // is requested, or a silent instrument would cause endless nesting.
            const ViStatus cleared = Clear(!m_inModeQuery);
            if (cleared == VI_SUCCESS) {
                packet->SetStatus(FlowCore::SE_READ_TIMEOUT);
                result = VI_ERROR_TMO;
            } else {
                packet->SetStatus(cleared == VI_ERROR_CONN_LOST ? FlowCore::SE_CONNECTION_LOST
                                                                : FlowCore::SE_READ_TIMEOUT);
                MarkLost();
                result = VI_ERROR_CONN_LOST;
            }
            return true;
        }
        if (timeout == 0 && m_bWaitSync && elapsed > 2000)
            PLCore::LogEvent(NodeKit::Tr("Ожидание синхронизации").c_str(), 1);
        if (headPhase && packet->Command() == FlowCore::OB_EXEC) {
            auto* parameter = dynamic_cast<CDevParameter*>(packet);
            if (!parameter)
                Report("TNodeVISA::Recv", __LINE__, "pPrm != NULL");
            else if (parameter->ParameterID() == kP_AUTO_LEVEL) {
                PLCore::LogEvent(NodeKit::Tr("Выполняется автоподстройка уровня").c_str(), 1);
                // Logged on the first poll only, while the entry above repeats with each poll.
                if (firstPoll)
                    PLCore::LogEvent(NodeKit::Tr("Автоподстройка уровня").c_str(), 0);
            }
        }
        firstPoll = false;
        SleepMs(1);
        return false;
    };

    // Reads `wanted` bytes into `target`, polling; the phase's status.
    auto readPhase = [&](std::uint8_t* target, std::uint32_t wanted, bool headPhase,
                         std::uint32_t& got, ViStatus& status) -> bool {
        status = VI_SUCCESS;
        // `got` survives a time-out, so partial data is kept: if 40 of 100 bytes came, the next
        // read asks for 60 at offset 40. A false result only means that no wait step ended the
        // phase; the caller still has to check for a stop and for missing bytes.
        while (got < wanted && !ShouldStop()) {
            ViUInt32 count = 0;
            status = VISA.viRead(session, target + got, wanted - got, &count);
            got += count;
            // In the body phase the packet already holds the reply's header, so this is the status
            // the device sent. An empty successful read together with it means that the body will
            // not come.
            const bool deviceTimedOut = !headPhase && status == VI_SUCCESS && count == 0 &&
                                        packet->Status() == FlowCore::SE_READ_TIMEOUT;
            if (status != VI_ERROR_TMO && !deviceTimedOut) {
                if (status == VI_ERROR_CONN_LOST) {
                    MarkLost();
                    packet->SetStatus(FlowCore::SE_CONNECTION_LOST);
                    break;
                }
                // The instrument answered, so a later time-out counts as new and is reported
                // again.
                m_bTimeoutReported = false;
                if (status < VI_SUCCESS)
                    break;
                continue;   // a success with fewer bytes: read on
            }
            // The last bytes may arrive together with a time-out status. Nothing is left to wait
            // for then, though `status` still holds the error.
            if (got >= wanted)
                break;
            ViStatus ended = VI_SUCCESS;
            if (waitStep(headPhase, deviceTimedOut, ended)) {
                status = ended;
                return true;
            }
        }
        return false;
    };

    // Kept apart from the packet until its checks pass, so a rejected header does not overwrite
    // the request that ProcessCommand sends again.
    std::uint8_t head[CDevCommand::kHeaderSize];
    std::uint32_t got = 0;
    ViStatus status = VI_SUCCESS;
    if (readPhase(head, sizeof head, true, got, status)) {
        restoreTimeout();
        return status;
    }
    if (ShouldStop()) {
        restoreTimeout();
        return VI_ERROR_ABORT;
    }
    // An error counts only when bytes are missing, since a complete header may come with a
    // time-out status.
    if (status < VI_SUCCESS && got < sizeof head) {
        restoreTimeout();
        return status;
    }
    if ((head[0] | (head[1] << 8)) != CDevCommand::kSignature) {
        restoreTimeout();
        return VI_ERROR_RAW_RD_PROT_VIOL;
    }
    // A reply to another command: the stream is out of step with the requests.
    if (!anyCommand && (head[2] | (head[3] << 8)) != packet->Command()) {
        restoreTimeout();
        return VI_ERROR_RAW_RD_PROT_VIOL;
    }
    // Low byte first: 10 01 in bytes 6 and 7 means 272 body bytes. The word cannot exceed 65535,
    // which bounds the resize below.
    const std::uint32_t bodyLength = head[6] | (head[7] << 8);
    packet->SetBlockSize(bodyLength + CDevCommand::kHeaderSize);
    std::memcpy(packet->Block(), head, sizeof head);

    got = 0;
    // With a body length of 0 the loop does not run, and the frame is complete as it stands.
    if (readPhase(packet->Block() + CDevCommand::kHeaderSize, bodyLength, false, got, status)) {
        restoreTimeout();
        return status;
    }
    if (ShouldStop()) {
        restoreTimeout();
        return VI_ERROR_ABORT;
    }
    if (status < VI_SUCCESS && got < bodyLength) {
        restoreTimeout();
        return status;
    }
    restoreTimeout();
    // A complete reply ends a run of stream failures: the next failure is reported again, and its
    // resend delay starts from the shortest step.
    m_bStreamFailureReported = false;
    m_StreamResendDelayMs = 0;
    ReportDeviceStatus(*packet);
    return 0;
}

ViStatus TNodeVISA::RecvText(std::string& text, std::uint32_t timeout)
{
    const std::uint64_t start = Now();
    const ViSession session = Session;
    // The buffer is empty unless the text command system is chosen, so this also stops a text read
    // in frame mode.
    if (!session || m_pReplyBuffer.size() < 2)
        return VI_ERROR_CONN_LOST;
    auto* buffer = reinterpret_cast<ViByte*>(m_pReplyBuffer.data());
    // One byte stays free: the text always ends inside the buffer.
    const ViUInt32 capacity = static_cast<ViUInt32>(m_pReplyBuffer.size() - 1);
    ViUInt32 have = 0;
    while (!ShouldStop()) {
        ViUInt32 count = 0;
        const ViStatus status = VISA.viRead(session, buffer + have, capacity - have, &count);
        // Bytes that came before a time-out are the start of the reply: the next poll goes on
        // after them.
        have += std::min(count, capacity - have);
        if (status == VI_ERROR_TMO) {
            if (timeout == 0 || Now() - start <= timeout)
                continue;
            return VI_ERROR_TMO;
        }
        if (status == VI_SUCCESS || status == VI_SUCCESS_TERM_CHAR) {
            if (have == 0)
                Report("TNodeVISA::Recv", __LINE__, "BytesRead > 0");
            // The last byte is dropped as the terminator: "1.5" and its line feed, 4 bytes, become
            // "1.5". A reply without any bytes is reported above and gives an empty text.
            text = TextReply(m_pReplyBuffer.data(), have, true);
            return VI_SUCCESS;
        }
        if (status == VI_SUCCESS_MAX_CNT) {
            // The text is copied out first, because the loop below reads the unwanted rest into
            // the same buffer.
            text = TextReply(m_pReplyBuffer.data(), have, false);
            // The rest of a reply longer than the buffer is dropped up to its end, so that it is
            // not taken for the reply of the next query.
            for (ViStatus rest = status; rest == VI_SUCCESS_MAX_CNT || rest == VI_ERROR_TMO;) {
                if (ShouldStop() || (timeout != 0 && Now() - start > timeout))
                    break;
                ViUInt32 dropped = 0;
                rest = VISA.viRead(session, buffer, capacity, &dropped);
            }
            // Still the "buffer full" status, so the caller can tell a shortened reply from a
            // complete one.
            return status;
        }
        return status;
    }
    return VI_ERROR_ABORT;
}

// The result is the status of the clear alone; a failed mode query does not change it. A
// successful query reply is sent to the command output, so that clients learn the mode the device
// is in after the clear.
ViStatus TNodeVISA::Clear(bool modeQuery)
{
    const ViStatus status = VISA.viClear(Session);
    if (modeQuery && status == VI_SUCCESS && m_System == 0) {
        // Allocated on the heap because a good reply is handed to SendWaiting, which takes it
        // over.
        auto* query = new CDevParameter(kP_MODE, 1, 2, 0, FlowCore::OB_GET);
        const bool nested = m_inModeQuery;
        // Keeps the exchange below from starting another mode query on a time-out or resetting the
        // device on a bad status. The earlier value is put back afterwards, so a nested call does
        // not lift the guard too soon.
        m_inModeQuery = true;
        const ViStatus exchanged = ProcessCommand(query);
        m_inModeQuery = nested;
        if (exchanged != VI_SUCCESS || ReplyStatus(*query) < 0)
            delete query;
        else
            SendWaiting(query, m_outCommand);
    }
    return status;
}

ViStatus TNodeVISA::ResetDevice()
{
    CDevCommand packet(FlowCore::OB_RESET);
    // ProcessCommand calls this method for bad statuses but not for OB_RESET itself, so the two do
    // not recurse without end.
    const ViStatus status = ProcessCommand(&packet);
    if (packet.Command() != FlowCore::OB_RESET)
        Report("TNodeVISA::ResetDevice", __LINE__, "cmd_pkt->Command()==OB_RESET");
    if (ShouldStop())
        return VI_ERROR_ABORT;
    return status;
}

// Sends the frame, reads its reply into the same packet, reports a failure and tries to recover.
// Only a protocol violation repeats the exchange, until another outcome or a stop. Other failures
// are returned after at most one reset attempt.
ViStatus TNodeVISA::ProcessCommand(CDevCommand* packet, bool noTimeout)
{
    // Saved together with the time-out because the reply overwrites the packet, while the checks
    // and resends below need the request's values.
    const std::uint16_t command = packet->Command();
    const std::uint32_t packetTimeout = packet->GetTimeOut();
    bool resetDone = false;
    ViStatus status;
    do {
        status = Send(packet);
        if (status == VI_SUCCESS) {
            std::uint32_t timeout = packetTimeout;
            if (timeout == CDevCommand::kNoTimeOut)
                timeout = noTimeout ? 0 : 10000;
            status = Recv(packet, false, timeout);
        }
        if (status == VI_ERROR_ABORT)
            return status;
        // Keeps a silent instrument or a broken stream from raising the same message again and
        // again. StreamFailureRepeated also records the failure, so it must be called once per
        // failure and after the success test.
        if (status != VI_SUCCESS &&
            !((status == VI_ERROR_TMO || status == VI_ERROR_CONN_LOST) && m_bTimeoutReported) &&
            !StreamFailureRepeated(status)) {
            m_bLastConnectionError = CommandErrorContext(*packet) +
                                     NodeKit::Tr(" возникла ошибка:\n") +
                                     GetDeviceErrorMessage(status);
            if (RaiseError(m_bLastConnectionError) != 0)
                Report("TNodeVISA::ProcessCommand", __LINE__,
                       "RaiseError(m_bLastConnectionError.c_str()) == 0");
            if (!m_bSilent && status != VI_ERROR_CONN_LOST)
                ShowConnectionError(m_bLastConnectionError);
        }
        // Set after the report above, so the first time-out is still shown and only the following
        // ones are held back.
        if (status == VI_ERROR_TMO)
            m_bTimeoutReported = true;
        if (ShouldStop())
            return VI_ERROR_ABORT;
        if (status == VI_ERROR_RAW_RD_PROT_VIOL) {
            // Drops what is left of the bad stream before the frame is sent again. The mode is not
            // queried, since the interrupted command is still to be repeated.
            Clear(false);
            WaitBeforeResend();
            if (ShouldStop())
                return VI_ERROR_ABORT;
        }
        if (packet->Command() != command)
            Report("TNodeVISA::ProcessCommand", __LINE__, "cmd_pkt->Command() == command");
        // This is either the device's answer or the status that Send or Recv wrote into the frame,
        // so a failed transfer can lead to a reset as well.
        const std::int16_t effective = ReplyStatus(*packet);
        // The mode query is itself the recovery of a clear: it does not reset the device.
        if ((effective < 0 || effective > 20480) && command != FlowCore::OB_RESET && !m_inModeQuery) {
            if (ResetDevice() == VI_SUCCESS)
                resetDone = true;
        }
        // The device answered the reset, so an empty text follows the error on the error output.
        // The caller still gets the failure of its own command.
        if ((status == VI_ERROR_TMO || status == VI_ERROR_CONN_LOST) && resetDone) {
            if (RaiseError("") != 0)
                Report("TNodeVISA::ProcessCommand", __LINE__, "RaiseError(\"\") == 0");
        }
    } while (status == VI_ERROR_RAW_RD_PROT_VIOL);
    return status;
}

void TNodeVISA::WaitBeforeResend()
{
    constexpr std::uint32_t kFirstMs = 10;
    constexpr std::uint32_t kMostMs = 1000;
    // The delay doubles up to the limit: 10, 20, 40, 80, 160, 320, 640, then 1000 ms, because 1280
    // is cut. Recv sets it back to 0 after a complete reply.
    m_StreamResendDelayMs =
        m_StreamResendDelayMs == 0 ? kFirstMs : std::min(m_StreamResendDelayMs * 2, kMostMs);
    const std::uint64_t until = Now() + m_StreamResendDelayMs;
    // Sleeps at most 10 ms at a time, so that a stop is noticed during a long delay.
    for (std::uint64_t now = Now(); now < until && !ShouldStop(); now = Now())
        SleepMs(static_cast<int>(std::min<std::uint64_t>(until - now, 10)));
}

// The first protocol violation returns false and marks the run; later ones return true until Recv
// completes a reply. Other statuses leave the mark alone.
bool TNodeVISA::StreamFailureRepeated(ViStatus status)
{
    if (status != VI_ERROR_RAW_RD_PROT_VIOL)
        return false;
    const bool repeated = m_bStreamFailureReported;
    m_bStreamFailureReported = true;
    return repeated;
}

ViStatus TNodeVISA::ProcessParameter(CDevParameter* packet, bool noTimeout)
{
    // After a loss the handle may still be open, but the frame is refused without touching the
    // instrument. With no session at all, Send returns the lost connection itself.
    if (Session && !m_bConnected) {
        packet->SetStatus(FlowCore::SE_CONNECTION_LOST);
        return VI_ERROR_CONN_LOST;
    }
    packet->SetStatus(kPending);
    return ProcessCommand(packet, noTimeout);
}

// An empty text is sent but not logged. The result is -1 only when a linked output did not take
// the packet; a missing or unlinked output gives 0.
int TNodeVISA::RaiseError(const std::string& text)
{
    if (!text.empty())
        PLCore::LogEvent(text.c_str(), 0);
    if (!m_outError) {
        Report("TNodeVISA::RaiseError", __LINE__, "outError != NULL");
        return 0;
    }
    if (m_outError->IsLinked())
        return SendWaiting(new CStringPacket(text.c_str()), m_outError) == 0 ? 0 : -1;
    return 0;
}

void TNodeVISA::ReportDeviceStatus(const CDevCommand& packet)
{
    const std::int16_t status = ReplyStatus(packet);
    // Tested before the range below and logged only: this status opens no box.
    if (status == FlowCore::OB_EXTREF_NO_PLL) {
        PLCore::LogEvent(NodeKit::Tr("Нет захвата от внешнего опорного генератора").c_str(), -1);
        return;
    }
    if (status >= 0 && status <= 20479)
        return;
    switch (status) {
    // These statuses are neither logged nor shown here, but the caller still finds them in the
    // frame.
    case -32768: case -32767: case -32766: case -32765: case -32763: case -32510: case -32509:
        return;
    default:
        break;
    }
    const std::string decimal = std::to_string(status);
    const std::string hex = StatusHex(status);
    const std::string description = NodeKit::Tr(FlowCore::GetErrorString(status));
    const std::string context = CommandErrorContext(packet);
    const std::string logText =
        context + PLCore::FillPlaceholders(NodeKit::Tr(" возникла ошибка %0 (0x%1)\nОписание: %2"),
                                           decimal.c_str(), hex.c_str(), description.c_str());
    PLCore::LogEvent(logText.c_str(), 0);
    // ShowBox returns only with an answer, so a failed OB_RUN is just logged and does not stop the
    // exchange at a box.
    if (packet.Command() != FlowCore::OB_RUN) {
        Platform::MessageRequest box;
        box.caption = NodeKit::Tr("Ошибка");
        box.text = context + PLCore::FillPlaceholders(
                                 NodeKit::Tr(" возникла ошибка %0 (0x%1)\nОписание: %2\n\nТекст "
                                             "ошибки можно скопировать в буфер обмена с помощью "
                                             "клавиш Ctrl-C"),
                                 decimal.c_str(), hex.c_str(), description.c_str());
        box.buttons = Platform::MsgButtons::Ok;
        box.icon = Platform::MsgIcon::Error;
        ShowBox(box);
    }
}

} // namespace NodeVISA

PL_EXPORT_NODE(NodeVISA::TNodeVISA)
