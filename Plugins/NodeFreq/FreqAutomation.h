#pragma once
// The automation interfaces of the frequency bar's object Freq_COM (ProgID
// "NodeFreq.Freq_COM"): clients read and write the bar's control values and confirm them with
// the device, as a user would in the tool window. Clients reach the object through the scheme
// automation object's Plugin property.

#include <cstdint>

#include "Platform/Automation.h"

namespace NodeFreq {

inline constexpr const char* kFreqProgId = "NodeFreq.Freq_COM";
inline constexpr Platform::Guid CLSID_Freq_COM =
    Platform::Guid::fromLiteral("{AF51215C-2F47-4EEF-A679-DBFB47CB749E}");
inline constexpr Platform::Guid LIBID_NodeFreq =
    Platform::Guid::fromLiteral("{3E9F4823-CBC6-428B-A578-0108C15B4B29}");

class IFreq_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{496FBEA7-CBB9-419F-ADB7-5CF6865A79B4}");
    static const Platform::InterfaceInfo& info()
    {
        static const Platform::InterfaceInfo& i =
            Platform::InterfaceBuilder<IFreq_COM>("IFreq_COM")
                .get(1, "Value", &IFreq_COM::get_Value)
                .put(1, "Value", &IFreq_COM::put_Value)
                .method(2, "Validate", &IFreq_COM::Validate)
                .get(3, "MinValue", &IFreq_COM::get_MinValue)
                .get(4, "MaxValue", &IFreq_COM::get_MaxValue)
                .build();
        return i;
    }

    // 1: control value `Index`; E_INVALIDARG (and 0.0) outside the control table.
    virtual Platform::HRESULT get_Value(std::int32_t Index, double* Value) = 0;
    // 1: sets control value `Index` as an automation edit; E_INVALIDARG outside the table.
    virtual Platform::HRESULT put_Value(std::int32_t Index, double Value) = 0;
    // 2: sends the values and waits for the device: 0, or 1460 after 10 s without an answer.
    virtual Platform::HRESULT Validate(std::int32_t* Result) = 0;
    // 3, 4: the device's lower and upper frequency limit (NaN until reported).
    virtual Platform::HRESULT get_MinValue(double* Value) = 0;
    virtual Platform::HRESULT get_MaxValue(double* Value) = 0;
};

class IFreq_COMEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{FAF5C36F-A098-4E1B-A759-C54FF17B4EEF}");
    static const Platform::InterfaceInfo& info()
    {
        static const Platform::InterfaceInfo& i =
            Platform::InterfaceBuilder<IFreq_COMEvents>("IFreq_COMEvents").build();
        return i;
    }
};

} // namespace NodeFreq
