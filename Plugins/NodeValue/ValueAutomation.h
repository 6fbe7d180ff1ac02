#pragma once
// The automation interfaces of the value node's object Value_COM (ProgID "NodeValue.Value_COM"):
// clients read and write the node's indexed values and confirm them with the device. Clients
// reach the object through the scheme automation object's Plugin property.

#include <cstdint>

#include "Platform/Automation.h"

namespace NodeValue {

inline constexpr const char* kValueProgId = "NodeValue.Value_COM";
inline constexpr Platform::Guid CLSID_Value_COM =
    Platform::Guid::fromLiteral("{CCE0B571-71A3-4C56-9282-CFA1FE9115F7}");
inline constexpr Platform::Guid LIBID_NodeValue =
    Platform::Guid::fromLiteral("{D4EAEB19-3B34-478E-BAC7-EE220CEFB44E}");

class IValue_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{12191367-6DA3-4CE8-97E6-E2A7AD47F62D}");
    static const Platform::InterfaceInfo& info()
    {
        static const Platform::InterfaceInfo& i =
            Platform::InterfaceBuilder<IValue_COM>("IValue_COM")
                .get(1, "Value", &IValue_COM::get_Value)
                .put(1, "Value", &IValue_COM::put_Value)
                .method(2, "Validate", &IValue_COM::Validate)
                .build();
        return i;
    }

    // 1: value `Index`; E_INVALIDARG (and 0.0) for an index the node does not hold.
    virtual Platform::HRESULT get_Value(std::int32_t Index, double* Value) = 0;
    // 1: stores value `Index` (nothing is sent yet); E_INVALIDARG for an unknown index.
    virtual Platform::HRESULT put_Value(std::int32_t Index, double Value) = 0;
    // 2: sends the changed values and waits for the device: 0 when answered, the device's
    // negative status when it refused, 1460 after 10 s without an answer.
    virtual Platform::HRESULT Validate(std::int32_t* Result) = 0;
};

} // namespace NodeValue
