#pragma once
// The smoothing filter's automation object: IFltSmoothing_COM of the coclass FltSmoothing_COM
// (ProgID "FltSmoothing.FltSmoothing_COM"), bound to one filter until the filter's destructor
// detaches it; every member then answers E_POINTER, as does an object made by ProgID. An
// exception in a member gives DISP_E_EXCEPTION with the ProgID as the error source.

#include "DiagramKit/AutomationSlot.h"
#include "FltSmoothing.h"

namespace DiagramKit {

inline constexpr Platform::Guid LIBID_FltSmoothing =
    Platform::Guid::fromLiteral("{5C9705AB-9507-4657-8626-D7BCFE063AEE}");
inline constexpr Platform::Guid CLSID_FltSmoothing_COM =
    Platform::Guid::fromLiteral("{93384C2A-9A15-4F2A-B96A-E17E8C213D84}");
inline constexpr const char* kFltSmoothingProgId = "FltSmoothing.FltSmoothing_COM";

class FLTSMOOTHING_API IFltSmoothing_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{7877AA51-C98D-443D-BA25-F2D1E73F5DF1}");
    static const Platform::InterfaceInfo& info();

    // 1 "Filter state": reads 1 or 0; a put of any non-zero value enables, then UpdateFilter.
    virtual Platform::HRESULT get_Enabled(Platform::VARIANT_BOOL* Value) = 0;
    virtual Platform::HRESULT put_Enabled(Platform::VARIANT_BOOL Value) = 0;
    // 2 "Smoothing aperture size": percent of the sweep, clamped to 1..30, then UpdateFilter.
    virtual Platform::HRESULT get_Bandwidth(std::int32_t* Value) = 0;
    virtual Platform::HRESULT put_Bandwidth(std::int32_t Value) = 0;
};

class FLTSMOOTHING_API TFltSmoothing_COMImpl final
    : public TTargetDispatch<IFltSmoothing_COM, CFltSmoothing> {
public:
    explicit TFltSmoothing_COMImpl(CFltSmoothing* target);

    Platform::HRESULT get_Enabled(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Enabled(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_Bandwidth(std::int32_t* Value) override;
    Platform::HRESULT put_Bandwidth(std::int32_t Value) override;

private:
    ~TFltSmoothing_COMImpl() override = default;
};

} // namespace DiagramKit
