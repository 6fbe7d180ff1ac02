// FltSmoothing_COM: the interface's description, its members and the coclass's entry in the
// process's class registry while the library is loaded.
#include "FltSmoothingAutomation.h"

namespace DiagramKit {

using namespace Platform;

const InterfaceInfo& IFltSmoothing_COM::info()
{
    using I = IFltSmoothing_COM;
    static const InterfaceInfo& i = InterfaceBuilder<I>("IFltSmoothing_COM")
                                        .get(1, "Enabled", &I::get_Enabled)
                                        .put(1, "Enabled", &I::put_Enabled)
                                        .get(2, "Bandwidth", &I::get_Bandwidth)
                                        .put(2, "Bandwidth", &I::put_Bandwidth)
                                        .build();
    return i;
}

TFltSmoothing_COMImpl::TFltSmoothing_COMImpl(CFltSmoothing* target) : TTargetDispatch(target)
{
    setErrorSource(kFltSmoothingProgId);
}

HRESULT TFltSmoothing_COMImpl::get_Enabled(VARIANT_BOOL* Value)
{
    if (!Value)
        return E_POINTER;
    return Get(Value, [](CFltSmoothing& f) { return VARIANT_BOOL(f.GetEnabled() ? 1 : 0); });
}

HRESULT TFltSmoothing_COMImpl::put_Enabled(VARIANT_BOOL Value)
{
    return Do([&](CFltSmoothing& f) {
        f.SetEnabled(Value != 0, false);
        f.UpdateFilter();
    });
}

HRESULT TFltSmoothing_COMImpl::get_Bandwidth(std::int32_t* Value)
{
    if (!Value)
        return E_POINTER;
    return Get(Value, [](CFltSmoothing& f) { return std::int32_t(f.GetBandWidth()); });
}

HRESULT TFltSmoothing_COMImpl::put_Bandwidth(std::int32_t Value)
{
    return Do([&](CFltSmoothing& f) {
        f.SetBandWidth(Value);
        f.UpdateFilter();
    });
}

namespace {

// Entered while the library is loaded; taken out before it can go.
const CPluginClassEntry<TFltSmoothing_COMImpl, CFltSmoothing>
    kClassEntry(CLSID_FltSmoothing_COM, kFltSmoothingProgId);

} // namespace

} // namespace DiagramKit
