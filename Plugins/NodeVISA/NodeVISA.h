#pragma once
// The VISA node: the transport between a scheme and one instrument. It owns one VISA session,
// takes device command frames (or SCPI command texts) on its input "command", writes them to
// the instrument from its own worker thread and hands every packet, with the instrument's
// reply written into it, to its output "command".
//
// Threads: Register, Initialize, Finalize and GetReadyFinalize run on the user-interface
// thread; InputClientCommand on the processor thread; Connect and GetConnected on the
// automation caller's thread; everything that touches the session on the worker. State shared
// between them is atomic or guarded by the named lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Thread.h"
#include "Platform/Dialogs.h"
#include "PlatformVisa/DynamicVisa.h"

namespace Platform {
class IDispatch;
}

namespace NodeVISA {

class TVISA_COMImpl;

// An in-process auto-reset event; its name serves diagnostics only.
class CAutoResetEvent {
public:
    explicit CAutoResetEvent(std::string name) : m_name(std::move(name)) {}
    void Set();
    // True when the event was set within `timeoutMs`; the signal is consumed.
    bool Wait(unsigned long timeoutMs);
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
};

// The node's command queue: packets in arrival order with three counters from the front.
// 0 <= finished <= started <= prepared <= size. Every member locks.
class CPacketQueue : public PLCore::CSafeObject {
public:
    ~CPacketQueue() override;

    void Append(FlowCore::CBasePacket* packet);
    void Prepare();
    void Start();
    void Finish();
    // The packet at `index` when the index is below the counter named; null otherwise.
    FlowCore::CBasePacket* AtPrepared(int index) const;   // index < size (new packets too)
    FlowCore::CBasePacket* AtStarted(int index) const;    // index < prepared
    FlowCore::CBasePacket* AtFinished(int index) const;   // index < started
    FlowCore::CBasePacket* Front() const;                 // when finished > 0
    // Removes the front packet (finished > 0) and returns it to the caller.
    FlowCore::CBasePacket* PopFront();
    // Replaces the packet at `index` (deleting the old one).
    void Replace(int index, FlowCore::CBasePacket* packet);
    // Removes the packet at `index` < finished and returns it.
    FlowCore::CBasePacket* Remove(int index);
    void RewindStarted();   // started = finished
    bool ResetPending() const;
    int Size() const;
    int Prepared() const;
    int Started() const;
    int Finished() const;
    // Deletes every packet and zeroes the counters.
    void Clear();

private:
    std::deque<FlowCore::CBasePacket*> m_queue;
    int prepared = 0;
    int started = 0;
    int finished = 0;
};

class TNodeVISA : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeVISA)
public:
    TNodeVISA();
    ~TNodeVISA() override;

    bool GetReadyFinalize() override;
    Platform::IDispatch* GetAutomationInterface() override;
    void ThreadCycle() override;

    // Automation side: the worker opens `address` on its next cycle.
    void Connect(const std::string& address, bool sendDisplayAddress, unsigned openTimeout);
    bool GetConnected() const;
    // Shared so that a waiting automation caller keeps it while the node finalises.
    std::shared_ptr<CAutoResetEvent> GetConnectionEvent() const;
    std::int32_t GetConnectionStatus() const { return m_ConnectionStatus.load(); }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    // ------------------------------------------------------------ life and connection
    // True when the worker ends its service: it cancels what is queued and acknowledges.
    bool Termination();
    bool ShouldStop() const { return ThreadShouldStop(); }
    // True once the scheme asked the node to finish. The worker then serves its queue for at
    // most kStopServeMs, so that the clients' last commands (the device node switching the RF
    // output off) still reach the instrument, but it shows no boxes and does not reconnect.
    bool Stopping() const { return m_stopTick.load() != 0; }
    // Shows a box from the worker; while stopping, none is shown and the answer is None.
    Platform::MsgResult ShowBox(const Platform::MessageRequest& box);
    ViStatus OpenConnection(const std::string& address);
    ViStatus SetMode(int mode);
    void MarkLost();
    // Hands `packet` to `output`, retrying every 1 ms while the queue is full. 0 when sent (or
    // the output has no wire); -1 when refused otherwise or abandoned (the packet deleted).
    int SendWaiting(FlowCore::CBasePacket* packet, FlowCore::IOutLinkPoint* output);
    void ShowConnectionError(const std::string& text);
    void Report(const char* function, int line, const std::string& condition);
    void DetachAutomation();

    // ------------------------------------------------------------ exchange
    ViStatus Send(FlowCore::CDataBlock* packet);
    // Reads one reply frame into `packet`. A frame that answers another command than the
    // packet's is a stream failure (VI_ERROR_RAW_RD_PROT_VIOL, the packet left as it was)
    // unless `anyCommand` (replies read only to be dropped).
    ViStatus Recv(FlowCore::CDevCommand* packet, bool abortable, std::uint32_t timeout,
                  bool anyCommand = false);
    ViStatus RecvText(std::string& text, std::uint32_t timeout);
    ViStatus Clear(bool modeQuery);
    ViStatus ResetDevice();
    ViStatus ProcessCommand(FlowCore::CDevCommand* packet, bool noTimeout = false);
    ViStatus ProcessParameter(FlowCore::CDevParameter* packet, bool noTimeout = false);
    int RaiseError(const std::string& text);
    // True for a stream failure (a reply that was no frame) while one is reported already;
    // otherwise false, and a stream failure counts as reported from now on.
    bool StreamFailureRepeated(ViStatus status);
    // Waits before a packet is sent again after a stream failure: 10 ms after the first, twice
    // as long after each further one, at most 1 s; a stop ends the wait.
    void WaitBeforeResend();
    void ReportDeviceStatus(const FlowCore::CDevCommand& packet);

    // ------------------------------------------------------------ queue and worker
    void InputClientCommand(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                            bool& taken);
    void WorkerCycle();
    ViStatus Dispatch(FlowCore::CBasePacket* packet, bool& leave);
    void SendQueue();
    ViStatus RecvQueueSingle();
    int ReceiveAll();
    void CancelAll();
    void HandOnFront();
    void Reconnect();
    void PrepareStartFinish();
    // The dispatch rows of the parameters the node adapts; `handled` false when none applies.
    ViStatus DispatchParameter(FlowCore::CDevCommand* command, bool& handled);
    // What the worker does to a reply before handing it on.
    void HandOnAdapt(FlowCore::CBasePacket* packet);

    // ------------------------------------------------------------ parameter adaptations
    bool FrequencyIsSynchronous(const FlowCore::CDevParameter& packet) const;
    ViStatus SetFrequency(FlowCore::CDevParameter* packet);
    void CorrectFrequency(FlowCore::CDevParameter* packet, const FlowCore::CDevParameter* request,
                          bool check = true);
    void SwitchSync(const FlowCore::CDevParameter& frequency, bool output);
    ViStatus SetList(FlowCore::CDevParameter* packet);
    ViStatus SetRFOut2(FlowCore::CDevParameter* packet);
    ViStatus SetExtRefGen(FlowCore::CDevParameter* packet);
    ViStatus SetImpulseMode(FlowCore::CDevParameter* packet);
    void TakeSyncPacket(FlowCore::CDevParameter* packet, bool input);
    void CacheSync(const FlowCore::CDevParameter& packet);

    // ------------------------------------------------------------ members
    PlatformVisa::DynamicVisa VISA;
    std::string m_Address;
    std::string m_DisplayAddress;
    // Hand-over from Connect to the worker (guarded by m_connectLock).
    std::mutex m_connectLock;
    std::string m_PendingAddress;
    unsigned m_OpenTimeout = 1000;
    bool m_bSendDisplayAddress = false;

    int m_ViBufSize = 0xFFFF;
    ViSession ResManager = 0;
    std::atomic<ViSession> Session{0};
    std::uint8_t m_System = 0;   // 0 frames, 1 SCPI texts
    FlowCore::IInLinkPoint* m_inCommand = nullptr;
    FlowCore::IInLinkPoint* m_inAddress = nullptr;
    FlowCore::IOutLinkPoint* m_outCommand = nullptr;
    FlowCore::IOutLinkPoint* m_outError = nullptr;
    FlowCore::IOutLinkPoint* m_outDispAddress = nullptr;
    FlowCore::IOutLinkPoint* m_outConnected = nullptr;

    int m_Support2ElemExtRefGen = -1;
    int m_SupportStopFrequency = -1;
    int m_Support8ElemFrequency = -1;
    bool m_bDeviceId127 = false;
    bool m_bWaitReplies = false;
    bool m_SupportRFOut2 = true;
    bool m_Support1ElemRFOut2 = true;
    bool m_Support8ElemRFOut2 = true;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bConnectionLost{false};
    std::atomic<bool> m_bRetryAllowed{true};
    std::string m_bLastConnectionError;
    std::shared_ptr<CAutoResetEvent> m_hConnectionEvent;
    mutable std::mutex m_eventLock;   // guards the pointer m_hConnectionEvent
    std::atomic<std::int32_t> m_ConnectionStatus{0};
    std::atomic<bool> m_bTimeoutReported{false};
    // A reply that was no frame has been reported; further ones are not, until a whole frame
    // is read again (as m_bTimeoutReported for time-outs).
    bool m_bStreamFailureReported = false;
    // The wait before the next resend after a stream failure; 0 again once a whole frame is
    // read. Worker thread only.
    std::uint32_t m_StreamResendDelayMs = 0;
    std::uint64_t m_LostTick = 0;
    int m_Mode = -1;
    bool m_bSilent = false;
    bool m_bSessionReplaced = false;
    std::unique_ptr<FlowCore::CDevParameter> m_pSyncOut;
    bool m_bSyncOutSplit = false;
    std::unique_ptr<FlowCore::CDevParameter> m_pSyncIn;
    bool m_bSyncInSplit = false;
    bool m_bImpulseMode = false;
    std::vector<char> m_pReplyBuffer;
    int m_NoParametersCount = 0;
    double m_RFOutCache[8] = {};
    std::uint8_t m_FinalizeStage = 0;
    PLCore::CSafeObject m_finalizeLock;
    // When the scheme first asked the node to finish (steady milliseconds), 0 before.
    std::atomic<std::uint64_t> m_stopTick{0};
    // The worker waits for the answer to a box.
    std::atomic<bool> m_inBox{false};
    std::mutex m_automationLock;
    TVISA_COMImpl* m_automation = nullptr;   // holds the node's reference
    bool m_bWaitSync = false;
    CPacketQueue m_queue;

    // A mode query is running inside a clear: a time-out of its own read clears without
    // asking again, and its failure resets nothing, so a silent instrument cannot nest
    // recoveries without end.
    bool m_inModeQuery = false;
    // Set by Finalize and the destructor: waits for a full output give up.
    std::atomic<bool> m_abandon{false};
};

} // namespace NodeVISA
