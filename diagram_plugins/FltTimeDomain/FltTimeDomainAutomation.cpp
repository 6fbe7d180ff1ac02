// FltTimeDomain_COM: the interface's description, its members and the coclass's entry in the
// process's class registry while the library is loaded.
#include "FltTimeDomainAutomation.h"

namespace DiagramKit {

using namespace Platform;
using PLCore::WeightWindow::EConversionType;
using PLCore::WeightWindow::ETypeWindow;

// Lets scripts read and set the time-domain filter through a dispatch interface. Each member hands
// a lambda to one of three routes: Read for a property's value, Put for a change that the trace
// must show at once, and Do for SetLowPass, which replays nothing here. Put and Read pass on to
// the base's Call and Get, which supply the filter the lambda works on. Numbers for the enumerated
// settings are checked here before they are cast, because the filter's own setters ignore a bad
// value silently.
const InterfaceInfo& IFltTimeDomain_COM::info()
{
    using I = IFltTimeDomain_COM;
    // Built on the first call and shared by all later ones. A get and a put with the same number
    // and name form one property, so both lines must change together; callers that bind by number
    // depend on these staying as they are.
    static const InterfaceInfo& i = InterfaceBuilder<I>("IFltTimeDomain_COM")
                                        .method(1, "SetLowPass", &I::SetLowPass)
                                        .get(2, "ConversionType", &I::get_ConversionType)
                                        .put(2, "ConversionType", &I::put_ConversionType)
                                        .get(3, "Enabled", &I::get_Enabled)
                                        .put(3, "Enabled", &I::put_Enabled)
                                        .get(4, "Start", &I::get_Start)
                                        .put(4, "Start", &I::put_Start)
                                        .get(5, "StimulusType", &I::get_StimulusType)
                                        .put(5, "StimulusType", &I::put_StimulusType)
                                        .get(6, "Stop", &I::get_Stop)
                                        .put(6, "Stop", &I::put_Stop)
                                        .get(7, "WindowType", &I::get_WindowType)
                                        .put(7, "WindowType", &I::put_WindowType)
                                        .get(8, "StepResponse", &I::get_StepResponse)
                                        .put(8, "StepResponse", &I::put_StepResponse)
                                        .get(9, "AutoZeroMode", &I::get_AutoZeroMode)
                                        .put(9, "AutoZeroMode", &I::put_AutoZeroMode)
                                        .get(10, "ResponseZeroValue", &I::get_ResponseZeroValue)
                                        .put(10, "ResponseZeroValue", &I::put_ResponseZeroValue)
                                        .build();
    return i;
}

TFltTimeDomain_COMImpl::TFltTimeDomain_COMImpl(CFltTimeDomain* target) : TTargetDispatch(target)
{
    setErrorSource(kFltTimeDomainProgId);
}

// Runs one change on the filter and then replays the trace, since the filter's accessors don't
// replay by themselves. A script that sets Start and then Stop therefore causes two replays.
template <class F>
HRESULT TFltTimeDomain_COMImpl::Put(F act)
{
    return Call([&](CFltTimeDomain& filter) {
        const HRESULT hr = act(filter);
        // A refused value returns before this, so an E_INVALIDARG costs no replay and leaves the
        // setting as it was.
        if (hr == S_OK)
            filter.UpdateFilter();
        return hr;
    });
}

template <class T, class F>
HRESULT TFltTimeDomain_COMImpl::Read(T* Value, F read)
{
    // Tested before the filter is reached, so a null result pointer gives E_POINTER whatever state
    // the filter is in.
    if (!Value)
        return E_POINTER;
    return Get(Value, read);
}

namespace {

VARIANT_BOOL Flag(bool on)
{
    // On is reported as 1, while the put members take any nonzero number as on: AutoZeroMode set
    // to -1 reads back as 1.
    return on ? 1 : 0;
}

} // namespace

HRESULT TFltTimeDomain_COMImpl::SetLowPass()
{
    // Do rather than Put: the call asks the host for a new sweep grid, and no UpdateFilter follows
    // from here.
    return Do([](CFltTimeDomain& f) { f.SetLowPass(); });
}

HRESULT TFltTimeDomain_COMImpl::get_ConversionType(std::int32_t* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return std::int32_t(f.GetConversionType()); });
}

HRESULT TFltTimeDomain_COMImpl::put_ConversionType(std::int32_t Value)
{
    return Put([&](CFltTimeDomain& f) {
        // Without this test an unknown number would be ignored by the setter and still answered
        // with S_OK and a replay.
        if (Value != cLowPass && Value != cBandPass)
            return E_INVALIDARG;
        // The cast keeps the number, so the interface's constants must equal those of
        // EConversionType.
        f.SetConversionType(static_cast<EConversionType>(Value));
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_Enabled(VARIANT_BOOL* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return Flag(f.GetEnabled()); });
}

HRESULT TFltTimeDomain_COMImpl::put_Enabled(VARIANT_BOOL Value)
{
    return Put([&](CFltTimeDomain& f) {
        // Switch, not SetEnabled, because it also ends a wait for the stimulus units; otherwise a
        // filter set to off here could be turned on again by TraceChanged.
        f.Switch(Value != 0);
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_Start(double* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return f.GetStart(); });
}

HRESULT TFltTimeDomain_COMImpl::put_Start(double Value)
{
    return Put([&](CFltTimeDomain& f) {
        // The number means seconds or metres according to the stimulus type in force at this
        // moment, so a script working in metres sets StimulusType first.
        f.SetStart(Value);
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_StimulusType(std::int32_t* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return std::int32_t(f.GetStimulusType()); });
}

HRESULT TFltTimeDomain_COMImpl::put_StimulusType(std::int32_t Value)
{
    return Put([&](CFltTimeDomain& f) {
        if (Value != sTime && Value != sDistance)
            return E_INVALIDARG;
        f.SetStimulusType(static_cast<EStimulusType>(Value));
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_Stop(double* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return f.GetStop(); });
}

HRESULT TFltTimeDomain_COMImpl::put_Stop(double Value)
{
    return Put([&](CFltTimeDomain& f) {
        f.SetStop(Value);
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_WindowType(std::int32_t* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return std::int32_t(f.GetWindowType()); });
}

HRESULT TFltTimeDomain_COMImpl::put_WindowType(std::int32_t Value)
{
    return Put([&](CFltTimeDomain& f) {
        // A range test, which relies on the window constants running without gaps from wNone to
        // wNuttall; a new type outside that range is refused until the bounds are moved.
        if (Value < wNone || Value > wNuttall)
            return E_INVALIDARG;
        f.SetWindowType(static_cast<ETypeWindow>(Value));
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_StepResponse(VARIANT_BOOL* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return Flag(f.IsStepResponse()); });
}

HRESULT TFltTimeDomain_COMImpl::put_StepResponse(VARIANT_BOOL Value)
{
    return Put([&](CFltTimeDomain& f) {
        f.UseStepResponse(Value != 0);
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_AutoZeroMode(VARIANT_BOOL* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return Flag(f.IsAutoZeroMode()); });
}

HRESULT TFltTimeDomain_COMImpl::put_AutoZeroMode(VARIANT_BOOL Value)
{
    return Put([&](CFltTimeDomain& f) {
        f.SetAutoZeroMode(Value != 0);
        return S_OK;
    });
}

HRESULT TFltTimeDomain_COMImpl::get_ResponseZeroValue(double* Value)
{
    return Read(Value, [](CFltTimeDomain& f) { return f.GetResponseZeroValue(); });
}

HRESULT TFltTimeDomain_COMImpl::put_ResponseZeroValue(double Value)
{
    return Put([&](CFltTimeDomain& f) {
        // Stored unchecked, and the automatic mode stays as it is: a script that wants its own
        // value at 0 Hz has to set AutoZeroMode separately.
        f.SetResponseZeroValue(Value);
        return S_OK;
    });
}

namespace {

// Entered while the library is loaded; taken out before it can go.
const CPluginClassEntry<TFltTimeDomain_COMImpl, CFltTimeDomain>
    kClassEntry(CLSID_FltTimeDomain_COM, kFltTimeDomainProgId);

} // namespace

} // namespace DiagramKit
