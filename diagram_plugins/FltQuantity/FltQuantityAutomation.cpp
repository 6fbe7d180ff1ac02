// FltQuantity_COM: the interface's description, its members and the coclass's entry in the
// process's class registry while the library is loaded.
#include "FltQuantityAutomation.h"

#include "DiagramKit/Interfaces.h"

namespace DiagramKit {

using namespace Platform;

// The description is a function-local static, built on the first call and returned by reference on
// later ones.
const InterfaceInfo& IFltQuantity_COM::info()
{
    using I = IFltQuantity_COM;
    // Both accessors carry DISPID 2, so a late-bound client sees one property and the invoke kind
    // picks the getter or the setter.
    static const InterfaceInfo& i = InterfaceBuilder<I>("IFltQuantity_COM")
                                        .method(1, "SetMode", &I::SetMode)
                                        .get(2, "ResponseQuantity", &I::get_ResponseQuantity)
                                        .put(2, "ResponseQuantity", &I::put_ResponseQuantity)
                                        .build();
    return i;
}

TFltQuantity_COMImpl::TFltQuantity_COMImpl(CFltQuantity* target) : TTargetDispatch(target)
{
    setErrorSource(kFltQuantityProgId);
}

HRESULT TFltQuantity_COMImpl::SetMode(const std::string& srcQuantity,
                                      const std::string& destQuantity)
{
    return Call([&](CFltQuantity& filter) {
        int mode = 0;
        // Equal texts skip the table search and keep mode 0, which switches the conversion off.
        if (srcQuantity != destQuantity) {
            mode = CFltQuantity::FindRow(srcQuantity, destQuantity);
            // FindRow answers 0 when no row fits, but 0 is also the valid mode for no conversion,
            // so it must become an error before SetMode changes the filter.
            if (mode == 0)
                return E_INVALIDARG;
        }
        // SetMode changes only the mode, units and coordinate system; UpdateFilter must follow so
        // that the stored data are replayed in the new mode.
        filter.SetMode(mode);
        filter.UpdateFilter();
        return S_OK;
    });
}

HRESULT TFltQuantity_COMImpl::get_ResponseQuantity(std::string* Value)
{
    if (!Value)
        return E_POINTER;
    return Call([&](CFltQuantity& filter) {
        TraceInterface* trace = filter.GetTrace();
        *Value = trace ? trace->GetQuantity(dvtResponse) : std::string();
        return S_OK;
    });
}

HRESULT TFltQuantity_COMImpl::put_ResponseQuantity(const std::string& Value)
{
    return Call([&](CFltQuantity& filter) {
        TraceInterface* trace = filter.GetTrace();
        // The conversion starts from the source units, not from the response units an earlier mode
        // produced. The nested call's result, such as E_INVALIDARG, is returned unchanged.
        return SetMode(trace ? trace->GetSrcQuantity(dvtResponse) : std::string(), Value);
    });
}

namespace {

// Entered while the library is loaded; taken out before it can go.
const CPluginClassEntry<TFltQuantity_COMImpl, CFltQuantity> kClassEntry(CLSID_FltQuantity_COM,
                                                                       kFltQuantityProgId);

} // namespace

} // namespace DiagramKit
