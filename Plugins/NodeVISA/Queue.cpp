// The VISA node's command queue and its worker: the input handler appends packets; the worker
// connects, writes the queued packets, reads their replies in order, hands every packet on,
// cancels work when the link is gone or the scheme stops, and restores a lost link.
#include <chrono>
#include <cstring>
#include <thread>

#include "FlowCore/DeviceNames.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "Helpers.h"
#include "NodeKit/NodeKit.h"
#include "NodeVISA.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Dialogs.h"

namespace NodeVISA {

using FlowCore::CBasePacket;
using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using FlowCore::CStringPacket;

namespace {

constexpr const char* kUnit = "NodeVISA";

// The condition's source text and line are passed in by the caller, because a function, unlike a
// macro, would see its own line here and not that of the failed check.
void QueueCheck(bool condition, const char* text, int line)
{
    if (!condition)
        PLCore::AssertFunction(__DATE__, kUnit, "CPacketQueue", line, text);
}

} // namespace

// ---------------------------------------------------------------- queue

CPacketQueue::~CPacketQueue()
{
    // The queue owns its raw pointers, so packets not handed out by PopFront or Remove are deleted
    // here.
    Clear();
}

void CPacketQueue::Append(CBasePacket* packet)
{
    PLCore::CSafeLock lock(*this);
    m_queue.push_back(packet);
}

// Counts the next packet as ready to be written. Example with packets A, B, C and prepared 3,
// started 2, finished 1: A waits to be handed on, B waits for its reply, C waits to be written.
void CPacketQueue::Prepare()
{
    PLCore::CSafeLock lock(*this);
    ++prepared;
    QueueCheck(prepared <= static_cast<int>(m_queue.size()), "prepared<=m_queue.size()", __LINE__);
}

void CPacketQueue::Start()
{
    PLCore::CSafeLock lock(*this);
    ++started;
    QueueCheck(started <= prepared, "started<=prepared", __LINE__);
}

void CPacketQueue::Finish()
{
    PLCore::CSafeLock lock(*this);
    // Checked before the increment, unlike in Prepare and Start: with 3 packets, finished 2 passes
    // and becomes 3.
    QueueCheck(finished < static_cast<int>(m_queue.size()), "finished<m_queue.size()", __LINE__);
    ++finished;
}

// Called with Prepared() as the index, this yields the first packet the worker has not dispatched
// yet, or null when there is none.
CBasePacket* CPacketQueue::AtPrepared(int index) const
{
    PLCore::CSafeLock lock(*this);
    return index >= 0 && index < static_cast<int>(m_queue.size()) ? m_queue[index] : nullptr;
}

// Called with Started() as the index, this yields the next packet to write. The size test comes on
// top of the counter test, so a counter that ran ahead cannot index past the end.
CBasePacket* CPacketQueue::AtStarted(int index) const
{
    PLCore::CSafeLock lock(*this);
    return index >= 0 && index < prepared && index < static_cast<int>(m_queue.size())
               ? m_queue[index]
               : nullptr;
}

// Called with Finished() as the index, this yields the oldest written packet whose reply is still
// awaited. Replies are matched to packets by this order alone.
CBasePacket* CPacketQueue::AtFinished(int index) const
{
    PLCore::CSafeLock lock(*this);
    return index >= 0 && index < started && index < static_cast<int>(m_queue.size())
               ? m_queue[index]
               : nullptr;
}

CBasePacket* CPacketQueue::Front() const
{
    PLCore::CSafeLock lock(*this);
    return finished > 0 && !m_queue.empty() ? m_queue.front() : nullptr;
}

CBasePacket* CPacketQueue::PopFront()
{
    PLCore::CSafeLock lock(*this);
    if (finished <= 0 || m_queue.empty())
        return nullptr;
    CBasePacket* packet = m_queue.front();
    m_queue.pop_front();
    // The removed packet was counted in all three counters, so each drops by one and the others
    // keep their state: 3, 2, 1 becomes 2, 1, 0. Ownership passes to the caller.
    --prepared;
    --started;
    --finished;
    return packet;
}

void CPacketQueue::Replace(int index, CBasePacket* packet)
{
    PLCore::CSafeLock lock(*this);
    if (index < 0 || index >= static_cast<int>(m_queue.size())) {
        // The queue takes ownership in either case, so a packet with no slot to go to is deleted
        // and the caller must not touch it afterwards.
        delete packet;
        return;
    }
    delete m_queue[index];
    m_queue[index] = packet;
}

CBasePacket* CPacketQueue::Remove(int index)
{
    PLCore::CSafeLock lock(*this);
    // The limit is `finished` and not the size: such a packet is counted in all three counters,
    // which is what makes the three decrements below correct.
    if (index < 0 || index >= finished)
        return nullptr;
    CBasePacket* packet = m_queue[index];
    m_queue.erase(m_queue.begin() + index);
    --prepared;
    --started;
    --finished;
    return packet;
}

void CPacketQueue::RewindStarted()
{
    PLCore::CSafeLock lock(*this);
    // Makes every written but unanswered packet due for writing again, while `prepared` stays.
    // With prepared 3, started 3, finished 1, started becomes 1 and SendQueue writes the packets
    // at 1 and 2 once more.
    started = finished;
}

bool CPacketQueue::ResetPending() const
{
    PLCore::CSafeLock lock(*this);
    // The scan starts after the finished packets, whose work is done, and runs to the end of the
    // queue, so a reset that has arrived but is not dispatched yet counts too.
    for (std::size_t i = static_cast<std::size_t>(std::max(finished, 0)); i < m_queue.size(); ++i) {
        auto* command = dynamic_cast<CDevCommand*>(m_queue[i]);
        if (command && command->Command() == FlowCore::OB_RESET)
            return true;
    }
    return false;
}

int CPacketQueue::Size() const
{
    PLCore::CSafeLock lock(*this);
    return static_cast<int>(m_queue.size());
}

int CPacketQueue::Prepared() const
{
    PLCore::CSafeLock lock(*this);
    return prepared;
}

int CPacketQueue::Started() const
{
    PLCore::CSafeLock lock(*this);
    return started;
}

int CPacketQueue::Finished() const
{
    PLCore::CSafeLock lock(*this);
    return finished;
}

void CPacketQueue::Clear()
{
    PLCore::CSafeLock lock(*this);
    for (CBasePacket* packet : m_queue)
        delete packet;
    m_queue.clear();
    // The counters must fall together with the packets; a leftover finished count would break the
    // order finished <= started <= prepared <= size for the next Append.
    prepared = started = finished = 0;
}

// ---------------------------------------------------------------- input

void TNodeVISA::InputClientCommand(FlowCore::ISubscriber* subscriber, CBasePacket* packet,
                                   bool& taken)
{
    if (m_System == 0) {
        auto* command = dynamic_cast<CDevCommand*>(packet);
        if (!command)
            Report("TNodeVISA::InputClientCommand", __LINE__, "cmd!=NULL");
        else if (Session.load() != 0 && !m_bConnected && !Termination() && !Stopping() &&
                 command->Command() != FlowCore::OB_GET) {
            // A new command after a lost link starts an attempt that does not ask first.
            m_bConnectionLost = false;
            // Both flags are set before the packet is appended. While retry is off and an error
            // text is kept, WorkerCycle cancels the whole queue, so a packet queued first could be
            // cancelled before its attempt starts.
            m_bRetryAllowed = true;
        }
    } else if (!dynamic_cast<CStringPacket*>(packet)) {
        // A packet of the wrong kind is reported but still queued; Dispatch later passes it
        // through unwritten, so the sender gets it back.
        Report("TNodeVISA::InputClientCommand", __LINE__, "pkt!=NULL");
    }
    // The queue needs a packet of its own, since the worker deals with it later on another thread.
    // When none is obtained nothing is appended, yet the input still counts as taken.
    CBasePacket* own = subscriber->GetPacketCopyAndRelease();
    taken = true;
    if (own)
        m_queue.Append(own);
}

// ---------------------------------------------------------------- worker

void TNodeVISA::ThreadCycle()
{
    while (!ShouldStop())
        WorkerCycle();
    // Asked to stop: every packet still queued goes back cancelled, then the stop is
    // acknowledged.
    CancelAll();
    {
        // The acknowledgement comes after CancelAll, so whoever sees stage 2 knows that the queue
        // has been emptied. A stage other than 1 is left alone.
        PLCore::CSafeLock lock(m_finalizeLock);
        if (m_FinalizeStage == 1)
            m_FinalizeStage = 2;
    }
    if (Session) {
        // The session is closed here because the worker is the thread that uses it, and after the
        // cancelling no exchange can follow.
        VISA.viClose(Session);
        Session = 0;
    }
    m_bConnected = false;
}

// One round of the worker. The order matters: a new address is opened before traffic, cancelling
// looks at the link as the traffic left it, and reconnection comes last because it may wait for
// the user's answer to a box.
void TNodeVISA::WorkerCycle()
{
    // 1. Address.
    bool emptyArrived = false;
    if (m_inAddress) {
        NodeKit::PacketPtr packet = NodeKit::TakePacket(m_inAddress);
        if (packet) {
            auto* text = NodeKit::PacketAs<CStringPacket>(packet.get());
            const std::string address = text ? text->GetString() : "";
            // Remembers that a packet came although its address is empty, since an empty pending
            // address otherwise means that nothing was asked for. A packet that is no text is
            // treated the same way.
            emptyArrived = address.empty();
            std::lock_guard lock(m_connectLock);
            m_PendingAddress = address;
        }
    }
    std::string pending;
    {
        std::lock_guard lock(m_connectLock);
        // The swap takes the address and empties the slot in one step, so a request is opened
        // once. The lock is released before the opening, which keeps Connect from waiting for it.
        pending.swap(m_PendingAddress);
    }
    if (!pending.empty() || emptyArrived) {
        // The status is stored before the event is set, so a caller woken by the event reads the
        // result of this opening and not of the one before.
        m_ConnectionStatus = OpenConnection(pending);
        GetConnectionEvent()->Set();
    }

    // 2. Traffic.
    if (Session && m_bConnected) {
        // Dispatches new packets one by one and writes each at once. A packet that Dispatch did
        // not count is fetched again in the next pass, so Dispatch must set `leave` when it cannot
        // make progress.
        while (!Termination() && m_bConnected) {
            CBasePacket* packet = m_queue.AtPrepared(m_queue.Prepared());
            if (!packet)
                break;
            bool leave = false;
            const ViStatus status = Dispatch(packet, leave);
            SendQueue();
            if (status != VI_SUCCESS || leave)
                break;
        }
        // Needed even when no new packet came: packets rewound after a time-out or a device error
        // are written again here. After that one reply is read per cycle.
        SendQueue();
        RecvQueueSingle();
    }

    // 3. Cancelling; also while the scheme stops and no link serves the queue.
    if ((!m_bConnected && (m_bSessionReplaced ||
                           (!m_bLastConnectionError.empty() && !m_bRetryAllowed))) ||
        Termination() || (Stopping() && !(Session && m_bConnected)))
        CancelAll();

    // 4. Handing on, one packet per cycle.
    HandOnFront();

    // 5. Reconnection.
    Reconnect();

    // 6. The finalisation is acknowledged when the service ends (ThreadCycle).
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Takes a packet past all three stages without writing it. Finish counts the oldest unfinished
// packet, so with finished 1 and started 2 it would mark the one still awaiting its reply instead
// of this one.
void TNodeVISA::PrepareStartFinish()
{
    m_queue.Prepare();
    m_queue.Start();
    m_queue.Finish();
}

// Decides how the next new packet enters the queue's stages: counted as ready to write, passed
// through unwritten, or left uncounted for another look. A status other than VI_SUCCESS or a set
// `leave` ends the caller's loop for this cycle.
ViStatus TNodeVISA::Dispatch(CBasePacket* packet, bool& leave)
{
    auto* command = dynamic_cast<CDevCommand*>(packet);
    if (m_System == 1) {
        if (command || !dynamic_cast<CStringPacket*>(packet))
            PrepareStartFinish();   // no text: handed back unwritten
        else
            m_queue.Prepare();
        return VI_SUCCESS;
    }
    if (!command) {
        // No frame: handed back unwritten, once every reply awaited before it is read, so that
        // the finishing counts this packet and not a frame still waiting for its reply.
        if (m_queue.Finished() != m_queue.Started()) {
            ReceiveAll();
            if (m_queue.Finished() != m_queue.Started()) {
                // Replies are still outstanding, for example after an abort. The packet stays
                // uncounted and is dispatched again in a later cycle.
                leave = true;
                return VI_SUCCESS;
            }
        }
        PrepareStartFinish();
        return VI_SUCCESS;
    }
    bool handled = false;
    const ViStatus status = DispatchParameter(command, handled);
    // The packet is not counted here in this case; its way through the queue was settled by the
    // parameter's own handling.
    if (handled)
        return status;
    const std::uint16_t code = command->Command();
    if (code == FlowCore::OB_RUN) {
        // A run with a reset queued behind it is not worth writing. With the run next in line and
        // OB_RESET two places later, the run goes back as cancelled and the reset follows in its
        // turn.
        if (m_queue.ResetPending()) {
            if (m_queue.Finished() == m_queue.Started()) {
                command->SetStatus(FlowCore::SE_OPERATION_CANCELED);
                PrepareStartFinish();
                return VI_SUCCESS;
            }
            // Replies are still awaited: read them, then look at this run again.
            ReceiveAll();
            // With all replies in, the loop in WorkerCycle fetches this same run again at once and
            // cancels it. Otherwise leaving avoids spinning on a run that cannot be settled yet.
            if (m_queue.Finished() != m_queue.Started())
                leave = true;
            return VI_SUCCESS;
        }
        // RecvQueueSingle passes the packet's time-out to Recv, so this changes how the reply to
        // this run is awaited.
        if (m_bWaitSync)
            command->SetTimeOut(0);
        m_queue.Prepare();
        return VI_SUCCESS;
    }
    m_queue.Prepare();
    return VI_SUCCESS;
}

// Writes the prepared packets in order until none is left, the link drops or a write fails. After
// a failure the remaining ones stay prepared and are tried by the next call.
void TNodeVISA::SendQueue()
{
    while (!Termination()) {
        CBasePacket* packet = m_queue.AtStarted(m_queue.Started());
        if (!packet || !m_bConnected)
            break;
        const ViStatus status = Send(static_cast<FlowCore::CDataBlock*>(packet));
        // Counted as started even when the write failed, because Finish below may count only what
        // has been started.
        m_queue.Start();
        if (status != VI_SUCCESS) {
            CBasePacket* failed = m_queue.AtFinished(m_queue.Finished());
            std::string description;
            if (m_System == 0) {
                auto* command = dynamic_cast<CDevCommand*>(failed);
                if (!command)
                    Report("TNodeVISA::SendQueue", __LINE__, "pCmd != NULL");
                else
                    description = CommandErrorContext(*command);
            } else {
                auto* text = dynamic_cast<CStringPacket*>(failed);
                if (!text)
                    Report("TNodeVISA::SendQueue", __LINE__, "pCmd != NULL");
                description = PLCore::FillPlaceholders(NodeKit::Tr("При выполнении команды %0"),
                                                       text ? text->GetString() : "");
            }
            // The text is kept as well as shown: Reconnect quotes it in its question, and
            // WorkerCycle cancels the queue while it is not empty and retrying is off.
            m_bLastConnectionError =
                description + NodeKit::Tr(" возникла ошибка:\n") + GetDeviceErrorMessage(status);
            RaiseError(m_bLastConnectionError);
            m_queue.Finish();
            // A lost connection gets no box here, since Reconnect asks about it with the same
            // text.
            if (!m_bSilent && status != VI_ERROR_CONN_LOST)
                ShowConnectionError(m_bLastConnectionError);
            break;
        }
        bool query = false;
        if (m_System == 1) {
            // The index is taken before Finish moves the counter. Remove accepts only finished
            // packets, so Finish must come first: with index 0, finished goes to 1 and Remove(0)
            // brings it back to 0.
            const int index = m_queue.Finished();
            auto* text = dynamic_cast<CStringPacket*>(m_queue.AtFinished(index));
            if (!text)
                Report("TNodeVISA::SendQueue", __LINE__, "pkt!=NULL");
            else
                query = std::strchr(text->GetString(), '?') != nullptr;
            if (!query) {
                // Nothing comes back for a text without '?': it is done with.
                m_queue.Finish();
                delete m_queue.Remove(index);
            }
        }
        // Waits for the reply before the next packet is written. Without this wait several frames
        // may be under way at once, and their replies are read one per cycle. A time-out that
        // rewinds the queue also ends the wait, and the outer loop then writes the packet again.
        if (m_bWaitReplies || query) {
            while (!Termination() && m_queue.Finished() < m_queue.Started() && m_bConnected) {
                if (RecvQueueSingle() == VI_ERROR_ABORT)
                    break;
            }
        }
    }
}

// Reads the reply to the oldest unanswered packet. Except for an abort and a time-out that leads
// to a resend, the packet ends up finished, also on failure, so that one bad reply does not block
// those behind it.
ViStatus TNodeVISA::RecvQueueSingle()
{
    const int index = m_queue.Finished();
    CBasePacket* packet = m_queue.AtFinished(index);
    if (!packet || !m_bConnected)
        return VI_SUCCESS;

    if (m_System == 0) {
        auto* command = dynamic_cast<CDevCommand*>(packet);
        if (!command) {
            Report("TNodeVISA::RecvQueueSingle", __LINE__, "pCmd != NULL");
            m_queue.Finish();
            return VI_SUCCESS;
        }
        const std::uint16_t code = command->Command();
        const ViStatus status = Recv(command, code == FlowCore::OB_RUN, command->GetTimeOut());
        // The counters are untouched, so the packet keeps its place and its reply is still
        // awaited. Callers that loop must stop on this status.
        if (status == VI_ERROR_ABORT)
            return status;
        if (status == VI_ERROR_TMO && ReplyStatus(*command) == FlowCore::SE_READ_TIMEOUT &&
            code != FlowCore::OB_RUN && code != FlowCore::OB_EXEC) {
            // Every written but unanswered packet is written again.
            m_queue.RewindStarted();
            // Takes back the time-out status, as the packet is due to be written again. OB_RUN and
            // OB_EXEC are excluded above: their time-out is reported as a failure and they are not
            // repeated.
            command->SetStatus(kPending);
            return status;
        }
        if (status != VI_SUCCESS) {
            m_bLastConnectionError = CommandErrorContext(*command) +
                                     NodeKit::Tr(" возникла ошибка:\n") +
                                     GetDeviceErrorMessage(status);
            // Decided once for both the error output and the box, because the call itself marks a
            // stream failure as reported; a second call would answer differently.
            const bool report = !StreamFailureRepeated(status);
            if (report && RaiseError(m_bLastConnectionError) != 0)
                Report("TNodeVISA::RecvQueueSingle", __LINE__,
                       "RaiseError(m_bLastConnectionError.c_str()) == 0");
            // A cancelled reply is turned into a read time-out for the client, and the link is
            // marked lost, which hands the matter over to Reconnect.
            if (ReplyStatus(*command) == FlowCore::SE_OPERATION_CANCELED) {
                command->SetStatus(FlowCore::SE_READ_TIMEOUT);
                MarkLost();
            }
            m_queue.Finish();
            if (report && !m_bSilent && status != VI_ERROR_CONN_LOST)
                ShowConnectionError(m_bLastConnectionError);
            return status;
        }
        // Finished before the outstanding replies are counted, so that this packet is not among
        // them. If it was at index 1 with started 4, finished becomes 2 and two replies are
        // dropped; the packets at 2 and 3 are then written again.
        m_queue.Finish();
        if (ReplyStatus(*command) < 0) {
            // A device error: the replies of the packets written after it are dropped, those
            // packets written again, and the device reset.
            const int outstanding = m_queue.Started() - m_queue.Finished();
            CDevCommand scratch;
            for (int i = 0; i < outstanding; ++i) {
                // The scratch frame matches no particular command, hence `anyCommand`. Only an
                // abort ends the loop early; after a time-out the next reply is still tried, so a
                // silent instrument costs the full wait for each one.
                if (Recv(&scratch, true, 5000, true) == VI_ERROR_ABORT)
                    break;
            }
            m_queue.RewindStarted();
            ResetDevice();
        }
        return VI_SUCCESS;
    }

    auto* query = dynamic_cast<CStringPacket*>(packet);
    if (!query) {
        Report("TNodeVISA::RecvQueueSingle", __LINE__, "pCmd != NULL");
        m_queue.Finish();
        return VI_SUCCESS;
    }
    std::string reply;
    const ViStatus status = RecvText(reply, 10000);
    if (status == VI_ERROR_ABORT)
        return status;
    // VI_SUCCESS_MAX_CNT means that the read stopped because the requested count was reached; the
    // text read so far is taken as the reply.
    if (status == VI_SUCCESS || status == VI_SUCCESS_MAX_CNT) {
        // The reply takes the query's place in the queue, so the output gets it in the same order.
        // Replace deletes the query, so `query` and `packet` must not be used after this line.
        m_queue.Replace(index, new CStringPacket(reply.c_str()));
        m_queue.Finish();
        return VI_SUCCESS;
    }
    m_bLastConnectionError = PLCore::FillPlaceholders(
        NodeKit::Tr("При чтении ответа на команду %0 возникла ошибка:\n%1"), query->GetString(),
        GetDeviceErrorMessage(status).c_str());
    RaiseError(m_bLastConnectionError);
    // The query was not replaced, so its own text is what goes to the output after a failed read.
    m_queue.Finish();
    ShowConnectionError(m_bLastConnectionError);
    return status;
}

// Reads until nothing is awaited, but also stops on an abort, a lost link or termination. The
// result is 0 in every case, so callers compare the finished and started counters to learn how it
// ended.
int TNodeVISA::ReceiveAll()
{
    while (m_queue.Finished() < m_queue.Started() && m_bConnected && !Termination()) {
        if (RecvQueueSingle() == VI_ERROR_ABORT)
            break;
    }
    return 0;
}

void TNodeVISA::CancelAll()
{
    const bool terminating = Termination() || Stopping();
    // The counters are raised one after another to keep their order, because Front yields a packet
    // only when it is finished. With 3 packets and counters 1, 1, 0, all three end at 3.
    while (m_queue.Prepared() < m_queue.Size())
        m_queue.Prepare();
    while (m_queue.Started() < m_queue.Prepared())
        m_queue.Start();
    // Packets whose replies were awaited are given up too: nothing will read them now.
    while (m_queue.Finished() < m_queue.Started())
        m_queue.Finish();
    // A packet leaves the queue only once it is on the wire: the stop's readiness check reads
    // the queue's size, and a packet held between the two would be missed.
    while (CBasePacket* packet = m_queue.Front()) {
        if (auto* command = dynamic_cast<CDevCommand*>(packet))
            command->SetStatus(terminating ? FlowCore::SE_OPERATION_CANCELED
                                           : FlowCore::SE_CONNECTION_LOST);
        // An output without a wire takes it as delivered; only a full queue is waited out.
        SendWaiting(packet, m_outCommand);
        // The pointer is dropped without a delete: SendWaiting has either passed the packet on or
        // deleted it.
        m_queue.PopFront();
    }
}

void TNodeVISA::HandOnFront()
{
    CBasePacket* packet = m_queue.Front();
    if (!packet)
        return;
    HandOnAdapt(packet);
    if (auto* command = dynamic_cast<CDevCommand*>(packet);
        command && command->Command() == FlowCore::OB_RUN) {
        // Of consecutive runs that end with OB_NO_PARAMETERS, counts 1 to 4 are shown to the
        // client as cancelled and from the fifth on the status is passed unchanged. A run with
        // another status starts the count anew.
        if (command->Status() == FlowCore::OB_NO_PARAMETERS) {
            ++m_NoParametersCount;
            if (m_NoParametersCount < 5)
                command->SetStatus(FlowCore::SE_OPERATION_CANCELED);
        } else {
            m_NoParametersCount = 0;
        }
    }
    // When the output does not take the packet it stays at the front for the next cycle, which
    // keeps the order and leaves the worker free to go on with its traffic.
    if (TrySend(packet, m_outCommand) == 0)
        m_queue.PopFront();
}

void TNodeVISA::Reconnect()
{
    while (Session && !m_bConnected && m_bRetryAllowed && !Termination() && !Stopping()) {
        // False after a new command has arrived, so that the first attempt goes ahead without a
        // question. It is set after each attempt, so a further round asks first.
        if (m_bConnectionLost) {
            Platform::MessageRequest box;
            box.caption = PLCore::FillPlaceholders(
                NodeKit::Tr("Ошибка соединения с прибором %0"), m_DisplayAddress.c_str());
            box.text = PLCore::FillPlaceholders(
                NodeKit::Tr("%0\n\nПовторить попытку подключения?"), m_bLastConnectionError.c_str());
            box.buttons = Platform::MsgButtons::RetryCancel;
            box.icon = Platform::MsgIcon::Warning;
            // A box ended by the stop request gives no answer: that is a cancel.
            if (ShowBox(box) != Platform::MsgResult::Retry) {
                m_bLastConnectionError = NodeKit::Tr("Соединение с прибором потеряно.");
                // With retrying off and an error text present, WorkerCycle cancels the queued
                // packets from its next cycle on, until a new command allows an attempt again.
                m_bRetryAllowed = false;
                break;
            }
        }
        PLCore::LogEvent(NodeKit::Tr("Производится попытка подключения к прибору...").c_str(), 1);
        // The clear doubles as the test of the link: the session is not opened anew here, and
        // success means that the instrument answers again.
        const ViStatus cleared = Clear(true);
        m_bConnectionLost = true;
        PLCore::LogEvent("", 1);
        if (cleared == VI_SUCCESS) {
            m_LostTick = 0;
            m_bConnected = true;
            m_bRetryAllowed = true;
            // An empty text also ends the cancelling condition in WorkerCycle, and the empty
            // RaiseError that follows passes the same state to the error output.
            m_bLastConnectionError.clear();
            if (RaiseError("") != 0)
                Report("TNodeVISA::Reconnect", __LINE__, "RaiseError(\"\") == 0");
            PLCore::LogEvent(NodeKit::Tr("Подключение восстановлено!").c_str(), 0);
            PLCore::LogEvent(NodeKit::Tr("Подключение восстановлено!").c_str(), 1);
            break;
        }
    }
}

} // namespace NodeVISA
