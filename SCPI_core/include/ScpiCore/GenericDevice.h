#pragma once
// CGenericDevice: one session's device thread, its events, locks and attributes; it moves
// complete messages from the session's input ring to the parser and collects the responses in
// the output ring. CIOBuffer: the session object (the two rings and the owned device).
//
// Threads: the program's threads in the VISA calls (viWrite, viRead, attributes, open and close)
// and the device thread (connect, disconnect, every command). m_csInput guards the input ring,
// m_csOutput the output ring; no thread holds both. The events share the group of the thread
// base, so every wait of the device thread and of viRead/viWrite also ends at the stop event.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ScpiCore/MessageRing.h"
#include "ScpiCore/ResponseStream.h"
#include "ScpiCore/Thread.h"

namespace ScpiCore {

class CIOBuffer;

// Limits of a session's rings: the unread responses beyond which the device thread takes no new
// message, and the longest command message.
constexpr std::size_t kOutputBound = std::size_t(64) << 20;
constexpr std::size_t kInputLimit = std::size_t(16) << 20;
// The output ring's own storage limit: a response in progress is never cut.
constexpr std::size_t kOutputLimit = std::size_t(1) << 31;
// How long the device thread looks for the next message after one ran, and viRead for a
// response, before they sleep (WaitForAny's spin): a thread put to sleep and woken again loses
// more than this on a busy machine.
constexpr std::chrono::microseconds kNextMessageSpin{100};
constexpr std::chrono::microseconds kResponseSpin{1000};

// The device thread is started by OpenSession once the most derived device is built (a thread
// started in this constructor would see the object half made), and stopped before the device is
// destroyed (CIOBuffer's destructor).
class CGenericDevice : public IResponseStream, public CThreadObject {
public:
    explicit CGenericDevice(CIOBuffer* ioBuffer);
    ~CGenericDevice() override;

    std::size_t Write(const void* bytes, std::size_t length) override;
    int PushError(int code, const std::string& text) override { return 0; }
    void WriteTerminator() override;
    virtual std::string GetAddress() { return {}; }
    // Connects to the instrument named by `address`; 0 on success, else a VISA status.
    virtual int Connect(const char* address, std::uint32_t timeoutMs) { return 0; }
    virtual void Disconnect() {}
    // Ends the device thread's long waits at once (a connection in progress, a blocked call, a
    // wait for an operation): called from any thread before a session is closed or an open is
    // abandoned.
    virtual void CancelWaits() {}

    // Runs one complete message through the parser; overridden by the device that owns the
    // command tree. Exceptions escaping it are caught per message.
    virtual void ProcessMessage(const char* message, std::size_t length) {}

    char m_szResource[256] = {};
    CIOBuffer* m_pIOBuffer;
    bool m_bConnected = false;    // device thread (read by OpenSession after the done event)
    int m_nConnectStatus = 0;     // idem
    std::atomic<std::uint8_t> m_cTermChar{'\n'};
    std::atomic<std::uint32_t> m_nTimeout{1000};
    std::uint32_t m_nOpenTimeout = 0;

    CEvent m_hOutputEvent{m_events, true};
    CEvent m_hInputEvent{m_events, true};
    CEvent m_hConnectEvent{m_events, false};
    CEvent m_hDisconnectEvent{m_events, false};
    CEvent m_hConnectDoneEvent{m_events, false};
    CEvent m_hDisconnectDoneEvent{m_events, false};
    // Set by viRead after it took bytes (the device thread may be held at the output bound) and
    // by the device thread after it took a message (a writer may wait for room).
    CEvent m_hDrainEvent{m_events, false};
    CEvent m_hSpaceEvent{m_events, false};

    std::mutex m_csInput;
    std::mutex m_csOutput;
    // Writers waiting for room in the input ring (the space event is set only for them).
    std::atomic<int> m_nSpaceWaiters{0};
    // Messages dropped whole by the input ring since the device thread last looked (-360 each).
    std::atomic<int> m_nInputDropped{0};

    CEvent& StopEvent() { return m_hStopEvent; }

    // Runs one message as the device thread does: the parser, a -300 for an exception that
    // escapes it, the terminator of a response left open, the output event once a response is
    // complete. Device thread (or a test without one).
    void RunMessage(const char* message, std::size_t length);

protected:
    void ThreadCycle() override;

private:
    void RunOneMessage();

    std::vector<char> m_message;     // device thread
    bool m_bResponseOpen = false;    // device thread: bytes written since the last terminator
};

class CIOBuffer {
public:
    CIOBuffer() : m_output(kOutputLimit), m_input(kInputLimit) {}
    ~CIOBuffer();
    CIOBuffer(const CIOBuffer&) = delete;
    CIOBuffer& operator=(const CIOBuffer&) = delete;

    CGenericDevice* m_pDevice = nullptr; // owned
    CMessageRing m_output;
    CMessageRing m_input;
};

} // namespace ScpiCore
