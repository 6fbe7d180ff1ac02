// The node's automation object, VirtualDevice_COM: triggering on or off, the hand-over event
// SwitchChannelEvent and its acknowledgement SwitchChannel.
#include <stdexcept>

#include "NodeKit/NodeAutomation.h"
#include "NodeVirtualDevice.h"
#include "VirtualDeviceAutomation.h"

namespace NodeVirtualDevice {

using namespace Platform;

// Holds one pointer to the node it serves, empty once the node has cut it off; a call after
// that does not reach the node and fails with E_POINTER.
class TVirtualDevice_COMImpl final : public DispatchObject<IVirtualDevice_COM> {
public:
    explicit TVirtualDevice_COMImpl(TNodeVirtualDevice* node) : m_node(node)
    {
        setErrorSource(kVirtualDeviceProgId);
        addConnectionPoint(IVirtualDevice_COMEvents::iid, kVirtualDeviceMaxSinks);
    }

    void Detach()
    {
        std::lock_guard lock(m_mutex);
        m_node = nullptr;
    }

    void FireSwitchChannelEvent(std::int32_t index)
    {
        fireEvent(IVirtualDevice_COMEvents::iid, 1, {Variant(index)});
    }

    HRESULT SwitchChannel(std::int32_t* Result) override
    {
        return guard(IVirtualDevice_COM::iid, [&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            if (!m_node)
                return E_POINTER;
            m_node->SwitchChannel();
            if (Result)
                *Result = 0;
            return S_OK;
        });
    }

    HRESULT get_EnableTriggering(VARIANT_BOOL* Value) override
    {
        return guard(IVirtualDevice_COM::iid, [&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            if (!m_node)
                return E_POINTER;
            if (Value)
                *Value = m_node->GetEnableTriggering() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }

    HRESULT put_EnableTriggering(VARIANT_BOOL Value) override
    {
        return guard(IVirtualDevice_COM::iid, [&]() -> HRESULT {
            std::lock_guard lock(m_mutex);
            if (!m_node)
                return E_POINTER;
            m_node->SetEnableTriggering(Value == VARIANT_TRUE);
            return S_OK;
        });
    }

private:
    ~TVirtualDevice_COMImpl() override = default;

    std::mutex m_mutex;
    TNodeVirtualDevice* m_node;
};

IDispatch* TNodeVirtualDevice::GetAutomationInterface()
{
    std::lock_guard lock(automationLock);
    m_hasAutomation = true;
    return NodeKit::AutomationDispatch(m_automation,
                                       [this] { return MakeObject<TVirtualDevice_COMImpl>(this); });
}

void TNodeVirtualDevice::ReleaseAutomation()
{
    TVirtualDevice_COMImpl* object = nullptr;
    {
        std::lock_guard lock(automationLock);
        object = m_automation;
        m_automation = nullptr;
        m_hasAutomation = false;
    }
    NodeKit::ReleaseAutomationObject(object);
}

void TNodeVirtualDevice::GuiEventHandler(std::uintptr_t argument)
{
    Ptr<TVirtualDevice_COMImpl> object;
    {
        std::lock_guard lock(automationLock);
        object = Ptr<TVirtualDevice_COMImpl>(m_automation);
    }
    // Sinks may call back into the object: the event fires outside the node's lock.
    if (object && GetEnableTriggering())
        object->FireSwitchChannelEvent(static_cast<std::int32_t>(argument));
}

} // namespace NodeVirtualDevice
