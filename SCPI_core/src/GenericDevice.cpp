/*
 * Moves a session's messages from the input ring through the parser and gathers the responses in
 * the output ring. ThreadCycle waits for an event, RunOneMessage takes one message out under the
 * input lock, and RunMessage runs it with no ring lock held, so Write and WriteTerminator can take
 * the output lock. The output event is set only after the handler has returned.
 */
#include "ScpiCore/GenericDevice.h"

namespace ScpiCore {

CGenericDevice::CGenericDevice(CIOBuffer* ioBuffer) : m_pIOBuffer(ioBuffer)
{
}

CGenericDevice::~CGenericDevice()
{
    StopThread();
}

std::size_t CGenericDevice::Write(const void* bytes, std::size_t length)
{
    if (length == 0)
        return 0;
    std::size_t taken;
    {
        std::lock_guard<std::mutex> lock(m_csOutput);
        taken = m_pIOBuffer->m_output.Put(bytes, length);
    }
    // Tells RunMessage that a terminator is still owed; an empty write returns earlier and owes
    // none.
    m_bResponseOpen = true;
    return taken;
}

void CGenericDevice::WriteTerminator()
{
    const char c = char(m_cTermChar.load(std::memory_order_relaxed));
    {
        std::lock_guard<std::mutex> lock(m_csOutput);
        m_pIOBuffer->m_output.Put(&c, 1);
    }
    m_bResponseOpen = false;
}

void CGenericDevice::RunOneMessage()
{
    std::size_t length = 0;
    int dropped;
    {
        std::lock_guard<std::mutex> lock(m_csInput);
        // Messages dropped before this one was taken are reported before it runs.
        dropped = m_nInputDropped.exchange(0);
        CMessageRing& input = m_pIOBuffer->m_input;
        if (input.Complete()) {
            length = input.FirstLength();
            m_message.resize(length);
            input.Take(m_message.data(), length);
        }
        // The event is manual-reset, so it stays set while another complete message is queued.
        // Resetting under the input lock keeps a signal that follows a later Put from being lost.
        if (!input.Complete())
            m_hInputEvent.Reset();
    }
    for (; dropped > 0; --dropped)
        PushError(-360, "Communication error");
    if (length == 0)
        return;
    // Set before the message runs, so a waiting writer need not sit out a long command.
    if (m_nSpaceWaiters.load() > 0)
        m_hSpaceEvent.Set();
    RunMessage(m_message.data(), length);
}

void CGenericDevice::RunMessage(const char* message, std::size_t length)
{
    m_bResponseOpen = false;
    try {
        ProcessMessage(message, length);
    } catch (...) {
        PushError(-300, "Device-specific error");
    }
    // A response left open (a failed or cut-short query) still completes for the reader.
    if (m_bResponseOpen)
        WriteTerminator();
    bool ready;
    {
        std::lock_guard<std::mutex> lock(m_csOutput);
        ready = m_pIOBuffer->m_output.Complete();
    }
    if (ready)
        m_hOutputEvent.Set();
}

void CGenericDevice::ThreadCycle()
{
    // After a message the next one often follows within microseconds (a program reading an
    // answer and sending its next command): the thread looks for it a moment before it sleeps.
    bool ran = false;
    while (!Stopping()) {
        bool held;
        {
            std::lock_guard<std::mutex> lock(m_csOutput);
            held = m_pIOBuffer->m_output.Count() >= kOutputBound;
        }
        // The lowest index wins, so stop goes first. With 64 MiB or more unread, the drain event
        // replaces the input event: commands wait, but connect and disconnect are still served.
        CEvent* events[4] = {&m_hStopEvent, held ? &m_hDrainEvent : &m_hInputEvent,
                             &m_hConnectEvent, &m_hDisconnectEvent};
        const std::uint32_t timeout = m_nTimeout.load(std::memory_order_relaxed);
        const int which = ran && !held ? WaitForAny(events, 4, timeout, kNextMessageSpin)
                                       : WaitForAny(events, 4, timeout);
        ran = false;
        switch (which) {
        case 0:
            return;
        case 1:
            if (held)
                break; // look at the bound again
            if (m_bConnected) {
                RunOneMessage();
                ran = true;
            } else
                m_hInputEvent.Reset();
            break;
        case 2:
            m_nConnectStatus = Connect(m_szResource, m_nOpenTimeout);
            m_bConnected = m_nConnectStatus == 0;
            m_hConnectDoneEvent.Set();
            break;
        case 3:
            Disconnect();
            m_bConnected = false;
            m_hDisconnectDoneEvent.Set();
            break;
        default:
            break;
        }
    }
}

CIOBuffer::~CIOBuffer()
{
    // Joined while the derived object is whole, since the thread calls its virtual methods.
    if (m_pDevice)
        m_pDevice->StopThread();
    delete m_pDevice;
}

} // namespace ScpiCore
