// The node's automation object, VISA_COM (interface IVISA_COM): an outside program connects the
// node to an instrument address with a time-out and learns the result, or asks whether the node
// is connected. Clients reach it through the scheme automation object's Plugin property.
#include <chrono>
#include <mutex>

#include "NodeKit/NodeAutomation.h"
#include "NodeVISA.h"
#include "Platform/Automation.h"
#include "VisaAutomation.h"
#include "Platform/UiDispatcher.h"

namespace NodeVISA {

using namespace Platform;

namespace {

constexpr const char* kProgId = "NodeVISA.VISA_COM";

} // namespace

// Holds one pointer to the node it serves, empty once the node has detached it.
class TVISA_COMImpl final : public DispatchObject<IVISA_COM> {
public:
    explicit TVISA_COMImpl(TNodeVISA* node) : m_node(node) { setErrorSource(kProgId); }

    void Detach()
    {
        std::lock_guard lock(m_mutex);
        m_node = nullptr;
    }

    HRESULT Connect(const std::string& Address, std::int32_t* ConnectionStatus,
                    std::int32_t ConnectionTimeout) override
    {
        std::shared_ptr<CAutoResetEvent> event;
        {
            std::lock_guard lock(m_mutex);
            if (!m_node)
                return E_POINTER;
            event = m_node->GetConnectionEvent();
            // A signal left by an earlier attempt that nobody waited for does not answer this
            // one.
            event->Wait(0);
            m_node->Connect(Address, true, static_cast<unsigned>(std::max(ConnectionTimeout, 0)));
        }
        // On the UI thread the wait serves the loop: the worker's boxes are shown there.
        const auto timeout = std::chrono::milliseconds(std::max(ConnectionTimeout, 0));
        const bool signalled = UiDispatcher::current().isUiThread()
                                   ? PumpUntil([&] { return event->Wait(0); }, timeout)
                                   : event->Wait(static_cast<unsigned long>(timeout.count()));
        if (ConnectionStatus) {
            std::lock_guard lock(m_mutex);
            if (signalled && m_node)
                *ConnectionStatus = m_node->GetConnectionStatus();
            else
                *ConnectionStatus = static_cast<std::int32_t>(VI_ERROR_TMO);
        }
        return S_OK;
    }

    HRESULT GetConnected(VARIANT_BOOL* Status) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_node)
            return E_POINTER;
        if (Status)
            *Status = m_node->GetConnected() ? 1 : 0;
        return S_OK;
    }

private:
    ~TVISA_COMImpl() override = default;

    std::mutex m_mutex;
    TNodeVISA* m_node;
};

IDispatch* TNodeVISA::GetAutomationInterface()
{
    std::lock_guard lock(m_automationLock);
    return NodeKit::AutomationDispatch(m_automation, [this] { return MakeObject<TVISA_COMImpl>(this); });
}

void TNodeVISA::DetachAutomation()
{
    std::lock_guard lock(m_automationLock);
    NodeKit::ReleaseAutomationObject(m_automation);
}

} // namespace NodeVISA
