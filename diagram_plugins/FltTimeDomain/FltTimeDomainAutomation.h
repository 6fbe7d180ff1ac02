#pragma once
// The time-domain filter's automation object: IFltTimeDomain_COM of the coclass
// FltTimeDomain_COM (ProgID "FltTimeDomain.FltTimeDomain_COM", type library FltTimeDomain 1.0,
// "FltTimeDomain Library"), bound to one filter until the filter's destructor detaches it;
// every member then answers E_POINTER, as does an object made by ProgID. An exception in a
// member gives DISP_E_EXCEPTION with the ProgID as the error source. Every put runs the
// filter's UpdateFilter; SetLowPass does not. Booleans read 1 or 0; any non-zero put is true.

#include <cstdint>

#include "DiagramKit/AutomationSlot.h"
#include "FltTimeDomain.h"

namespace DiagramKit {

inline constexpr Platform::Guid LIBID_FltTimeDomain =
    Platform::Guid::fromLiteral("{65DC9A4C-7EF3-4F85-B040-49B0ECD8F863}");
inline constexpr Platform::Guid CLSID_FltTimeDomain_COM =
    Platform::Guid::fromLiteral("{FF14DAB0-AFE9-4691-9787-0CD4E17637BE}");
inline constexpr const char* kFltTimeDomainProgId = "FltTimeDomain.FltTimeDomain_COM";

// "Time domain conversion type"
enum ConvType : std::int32_t { cLowPass = 0, cBandPass = 1 };
// "Time domain stimulus type"
enum StimType : std::int32_t { sTime = 0, sDistance = 1 };
// "Filtering window type"
enum WindType : std::int32_t { wNone = 0, wHamming = 1, wNuttall = 2 };

class FLTTIMEDOMAIN_API IFltTimeDomain_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{2275E550-597C-4377-9015-D6F0A20EBE07}");
    static const Platform::InterfaceInfo& info();

    // 1: "Set start and step frequencies to be harmonics of the start frequency for the Low
    // Pass mode"
    virtual Platform::HRESULT SetLowPass() = 0;
    // 2: "Get conversion type" (ConvType; E_INVALIDARG for another value)
    virtual Platform::HRESULT get_ConversionType(std::int32_t* Value) = 0;
    virtual Platform::HRESULT put_ConversionType(std::int32_t Value) = 0;
    // 3: "Get transform enabled"
    virtual Platform::HRESULT get_Enabled(Platform::VARIANT_BOOL* Value) = 0;
    virtual Platform::HRESULT put_Enabled(Platform::VARIANT_BOOL Value) = 0;
    // 4: "Get domain start" (seconds, or metres in distance mode)
    virtual Platform::HRESULT get_Start(double* Value) = 0;
    virtual Platform::HRESULT put_Start(double Value) = 0;
    // 5: "Get stimulus type" (StimType; E_INVALIDARG for another value)
    virtual Platform::HRESULT get_StimulusType(std::int32_t* Value) = 0;
    virtual Platform::HRESULT put_StimulusType(std::int32_t Value) = 0;
    // 6: "Get domain stop"
    virtual Platform::HRESULT get_Stop(double* Value) = 0;
    virtual Platform::HRESULT put_Stop(double Value) = 0;
    // 7: "Get filtering window type" (WindType; E_INVALIDARG for another value)
    virtual Platform::HRESULT get_WindowType(std::int32_t* Value) = 0;
    virtual Platform::HRESULT put_WindowType(std::int32_t Value) = 0;
    // 8: "Get step response is selected"
    virtual Platform::HRESULT get_StepResponse(Platform::VARIANT_BOOL* Value) = 0;
    virtual Platform::HRESULT put_StepResponse(Platform::VARIANT_BOOL Value) = 0;
    // 9: "Get autozero mode enabled (response at 0 Hz)"
    virtual Platform::HRESULT get_AutoZeroMode(Platform::VARIANT_BOOL* Value) = 0;
    virtual Platform::HRESULT put_AutoZeroMode(Platform::VARIANT_BOOL Value) = 0;
    // 10: "Get response at 0 Hz"
    virtual Platform::HRESULT get_ResponseZeroValue(double* Value) = 0;
    virtual Platform::HRESULT put_ResponseZeroValue(double Value) = 0;
};

class FLTTIMEDOMAIN_API TFltTimeDomain_COMImpl final
    : public TTargetDispatch<IFltTimeDomain_COM, CFltTimeDomain> {
public:
    explicit TFltTimeDomain_COMImpl(CFltTimeDomain* target);

    Platform::HRESULT SetLowPass() override;
    Platform::HRESULT get_ConversionType(std::int32_t* Value) override;
    Platform::HRESULT put_ConversionType(std::int32_t Value) override;
    Platform::HRESULT get_Enabled(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Enabled(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_Start(double* Value) override;
    Platform::HRESULT put_Start(double Value) override;
    Platform::HRESULT get_StimulusType(std::int32_t* Value) override;
    Platform::HRESULT put_StimulusType(std::int32_t Value) override;
    Platform::HRESULT get_Stop(double* Value) override;
    Platform::HRESULT put_Stop(double Value) override;
    Platform::HRESULT get_WindowType(std::int32_t* Value) override;
    Platform::HRESULT put_WindowType(std::int32_t Value) override;
    Platform::HRESULT get_StepResponse(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_StepResponse(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_AutoZeroMode(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_AutoZeroMode(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT get_ResponseZeroValue(double* Value) override;
    Platform::HRESULT put_ResponseZeroValue(double Value) override;

private:
    ~TFltTimeDomain_COMImpl() override = default;
    // `act` on the filter, then its UpdateFilter.
    template <class F>
    Platform::HRESULT Put(F act);
    template <class T, class F>
    Platform::HRESULT Read(T* Value, F read);
};

} // namespace DiagramKit
