#pragma once
// The ports of a scheme used as a node of another scheme: the built-in node classes
// "TPluginSchemeInput" and "TPluginSchemeOutput".
//
// An input port takes the packets arriving at the outer node's input of the port's name and
// sends them through its own output "link" into the inner scheme; an output port takes what
// arrives at its own input "link" and sends it through the outer node's output of its name.
// A port holds at most one packet (waiting for room in a full queue), never waits, and keeps
// the arrival order. The nested scheme node binds the ports to its link points by name.
//
// DoProcess runs in the processor thread; everything else in the user-interface thread.

#include <atomic>
#include <mutex>
#include <string>

#include "Controller/Export.h"
#include "FlowCore/LinkPoints.h"
#include "FlowCore/Plugin.h"

namespace Controller {

class CONTROLLER_API IPluginSchemePort {
public:
    // Binds an input port to the outer node's input (the port becomes its plug-in).
    virtual void SetInput(FlowCore::IInLinkPoint* input) = 0;
    // Binds an output port to the outer node's output (the port becomes its plug-in).
    virtual void SetOutput(FlowCore::IOutLinkPoint* output) = 0;

protected:
    ~IPluginSchemePort() = default;
};

// The packet classes a port and the nested node's port link points accept.
CONTROLLER_API FlowCore::CMetaClassSet SchemePortClasses();

class CONTROLLER_API TPluginSchemePort : public FlowCore::IBasePluginInterface,
                                         public IPluginSchemePort {
public:
    explicit TPluginSchemePort(bool output);
    ~TPluginSchemePort() override;
    TPluginSchemePort(const TPluginSchemePort&) = delete;
    TPluginSchemePort& operator=(const TPluginSchemePort&) = delete;

    // The receiving / sending link point; an index other than 0 is reported.
    FlowCore::IInLinkPoint* GetInLinkPoint(unsigned index) override;
    FlowCore::IOutLinkPoint* GetOutLinkPoint(unsigned index) override;
    // What the inner scheme sees: an input port has one output, an output port one input.
    unsigned GetInLinkPointsCount() override;
    unsigned GetOutLinkPointsCount() override;
    void SetName(const char* name) override;
    std::string Name() override;
    bool Initialized() override;
    int DoInitialize(FlowCore::IEnvironmentInterface* environment,
                     PLCore::CXmlNode parameters) override;
    // Drops (and logs) a packet still held.
    int DoFinalize() override;
    // A port has no state of its own: -1.
    int DoDeserialize(PLCore::CXmlNode element, const char* name) override;
    int DoSerialize(PLCore::CXmlNode element, const char* name) override;
    void DoProcess() override;
    // Creates the own link point "link" once. 0.
    int DoRegister(PLCore::CXmlNode parameters) override;
    bool GetReadyFinalize() override;
    std::string GetClassNameA() override;
    Platform::IDispatch* GetAutomationInterface() override;

    void SetInput(FlowCore::IInLinkPoint* input) override;
    void SetOutput(FlowCore::IOutLinkPoint* output) override;

    bool IsOutput() const { return m_bOutput; }
    // True while a packet waits for room (inspection).
    bool HasPendingPacket() const;

private:
    // 0 when the packet was taken (or dropped for want of a wire); else it stays pending.
    int TrySend(FlowCore::CBasePacket*& packet, FlowCore::IOutLinkPoint* output);

    const bool m_bOutput;
    bool m_registered = false;
    std::atomic<FlowCore::IOutLinkPoint*> m_sending{nullptr};
    std::atomic<FlowCore::IInLinkPoint*> m_receiving{nullptr};
    std::string m_name;
    // Guards the pending packet between the processor's step and finalisation.
    mutable std::mutex m_pendingLock;
    FlowCore::CBasePacket* m_pending = nullptr;
    std::atomic<bool> m_initialized{false};
};

} // namespace Controller
