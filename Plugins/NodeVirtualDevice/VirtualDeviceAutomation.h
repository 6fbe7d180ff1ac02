#pragma once
// The automation interfaces of the virtual device's object VirtualDevice_COM (ProgID
// "NodeVirtualDevice.VirtualDevice_COM"): an outside program switches triggering on, learns of
// every channel hand-over through the event SwitchChannelEvent and acknowledges it with
// SwitchChannel. Clients reach the object through the scheme automation object's Plugin
// property.

#include <cstdint>

#include "Platform/Automation.h"

namespace NodeVirtualDevice {

inline constexpr const char* kVirtualDeviceProgId = "NodeVirtualDevice.VirtualDevice_COM";
inline constexpr Platform::Guid CLSID_VirtualDevice_COM =
    Platform::Guid::fromLiteral("{6B7AB7A3-F464-4510-A7D7-09C5DE047A1A}");
inline constexpr Platform::Guid LIBID_NodeVirtualDevice =
    Platform::Guid::fromLiteral("{9125D2A0-9EEC-400C-93CF-93E605CCAA75}");
// The most sinks the events connection point holds.
inline constexpr std::size_t kVirtualDeviceMaxSinks = 5;

class IVirtualDevice_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{846C7543-3F1C-4805-A91A-C140000CE43C}");
    static const Platform::InterfaceInfo& info()
    {
        static const Platform::InterfaceInfo& i =
            Platform::InterfaceBuilder<IVirtualDevice_COM>("IVirtualDevice_COM")
                .method(2, "SwitchChannel", &IVirtualDevice_COM::SwitchChannel)
                .get(1, "EnableTriggering", &IVirtualDevice_COM::get_EnableTriggering)
                .put(1, "EnableTriggering", &IVirtualDevice_COM::put_EnableTriggering)
                .build();
        return i;
    }

    // 2: acknowledges the announced hand-over; `Result` is 0.
    virtual Platform::HRESULT SwitchChannel(std::int32_t* Result) = 0;
    // 1: whether the node announces hand-overs and waits for their acknowledgement.
    virtual Platform::HRESULT get_EnableTriggering(Platform::VARIANT_BOOL* Value) = 0;
    // 1: on exactly for VARIANT_TRUE (-1); any other value switches it off.
    virtual Platform::HRESULT put_EnableTriggering(Platform::VARIANT_BOOL Value) = 0;
};

class IVirtualDevice_COMEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{E26A3C5B-CA86-498F-9F87-C545D702BA14}");
    static const Platform::InterfaceInfo& info()
    {
        static const Platform::InterfaceInfo& i =
            Platform::InterfaceBuilder<IVirtualDevice_COMEvents>("IVirtualDevice_COMEvents")
                .method(1, "SwitchChannelEvent", &IVirtualDevice_COMEvents::SwitchChannelEvent,
                        Platform::ResultParam::None)
                .build();
        return i;
    }

    // 1: the channel that gets the device next.
    virtual Platform::HRESULT SwitchChannelEvent(std::int32_t index) = 0;
};

} // namespace NodeVirtualDevice
