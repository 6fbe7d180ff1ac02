#pragma once
// The virtual device: several client nodes share one device node. Each client is wired to a
// numbered channel (input and output "command<i>", i = 1..N) and talks to it as it would talk to
// the device node; channel 0 is common and always served. The node forwards the commands of the
// current client channel and of channel 0 on its output "devcmd" (with the channel number in
// the header id), routes every reply that comes back on its input "devcmd" to the channel that
// sent the command, keeps per channel the settings the device confirmed, and re-sends a
// channel's settings when it hands the device to it.
//
// Threads: Register, Initialize, Finalize and the GUI-thread event run on the user-interface
// thread; every exchange, the outstanding list, the link tables and the contexts belong to the
// node's worker; the automation calls run on their caller's thread. The flags the worker polls
// (switch acknowledged, triggering, automation present) are atomic; the automation reference is
// guarded by `automationLock`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceContext.h"
#include "GuiThreadEvent.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Thread.h"

namespace NodeVirtualDevice {

class TVirtualDevice_COMImpl;

// One command sent on "devcmd" whose reply has not come back yet.
struct SCommandInfo {
    std::int16_t command;     // the frame's command field
    std::int16_t parameter;   // the parameter id of a sound parameter frame, else -1
    std::int32_t channel;     // where the reply goes; -1: the reply is dropped
};

class TNodeVirtualDevice : public FlowCore::CBasePlugin, public CGuiThreadEvent {
    PL_NODE_CLASS(TNodeVirtualDevice)
public:
    TNodeVirtualDevice();
    ~TNodeVirtualDevice() override;

    void ThreadCycle() override;

    // Hands `command` to `output`, repeating every 1 ms while the queue is full: 0 (the output
    // owns it), PLT_ERROR_PROCESS_STOP when a stop was requested, else the refusal (the caller
    // still owns the command).
    int SendCommand(FlowCore::IOutLinkPoint* output, FlowCore::CDevCommand* command);
    // True while an OB_RUN waits for its reply.
    bool IsRunInQueue() const;
    // Polls `input` every 1 ms until it yields a packet: 0 with `command` set, -4 when the
    // packet is no device command (it is deleted), PLT_ERROR_PROCESS_STOP when stopped first.
    int ReadCommand(FlowCore::IInLinkPoint* input, FlowCore::CDevCommand*& command);

    // Contexts (worker only).
    int PushParameter(int channel, const FlowCore::CDevCommand& reply);
    bool IsParameterInContext(int channel, const FlowCore::CDevCommand& command) const;
    // Re-sends the channel's context on "devcmd": 0, or PLT_ERROR_PROCESS_STOP.
    int RestoreContext(int channel, void* unused = nullptr);

    // Automation side.
    void SwitchChannel();
    void SetEnableTriggering(bool enable);
    bool GetEnableTriggering() const;
    void GuiEventHandler(std::uintptr_t argument) override;
    Platform::IDispatch* GetAutomationInterface() override;

    // The number of client channels N (channels 0..N exist).
    int ChannelCount() const { return m_count; }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    void Report(int line, const char* function, const std::string& condition);
    // Drops the node's reference to its automation object, after cutting the object off from
    // the node: later calls on it do not reach the node.
    void ReleaseAutomation();
    bool HasAutomation() const { return m_hasAutomation.load(); }

    // Worker steps; false when the worker must end.
    bool SwitchStep(bool& switchWanted, const std::vector<FlowCore::IInLinkPoint*>& inputs);
    bool ServeStep(bool& switchWanted, std::chrono::steady_clock::time_point& lastCommand,
                   const std::vector<FlowCore::IInLinkPoint*>& inputs);
    bool ReplyStep(bool& switchWanted, const std::vector<FlowCore::IOutLinkPoint*>& outputs);
    void ShowMismatch(const FlowCore::CDevCommand& reply, std::uint16_t replyParameter,
                      const SCommandInfo& entry);

    int m_count = 4;
    FlowCore::IInLinkPoint* m_iDev = nullptr;    // the worker's
    FlowCore::IOutLinkPoint* m_oDev = nullptr;   // the worker's
    FlowCore::IOutLinkPoint* m_device = nullptr;
    std::deque<SCommandInfo> m_outstanding;      // the worker's
    std::vector<TDeviceContext> m_contexts;      // channels 0..N; the worker's
    std::atomic<std::uint32_t> m_currentChannel{0};
    std::atomic<bool> m_switchAcknowledged{true};
    bool m_skipKnownParameters = true;           // the worker's
    PLCore::CSafeObject m_lock;                  // taken when the triggering flag is written
    std::atomic<bool> m_triggering{false};

    mutable std::mutex automationLock;
    TVirtualDevice_COMImpl* m_automation = nullptr;   // holds the node's reference
    std::atomic<bool> m_hasAutomation{false};
};

} // namespace NodeVirtualDevice
