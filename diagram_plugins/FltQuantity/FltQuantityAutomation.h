#pragma once
// The quantity filter's automation object: IFltQuantity_COM of the coclass FltQuantity_COM
// (ProgID "FltQuantity.FltQuantity_COM"), bound to one filter until the filter's destructor
// detaches it; every member then answers E_POINTER, as does an object made by ProgID. An
// exception in a member gives DISP_E_EXCEPTION with the ProgID as the error source.

#include <string>

#include "DiagramKit/AutomationSlot.h"
#include "FltQuantity.h"

namespace DiagramKit {

inline constexpr Platform::Guid LIBID_FltQuantity =
    Platform::Guid::fromLiteral("{EB5C737B-9BEC-4404-A6A3-C951EE46470F}");
inline constexpr Platform::Guid CLSID_FltQuantity_COM =
    Platform::Guid::fromLiteral("{B1E7E865-6C34-4A5E-913C-E382C34AC3EE}");
inline constexpr const char* kFltQuantityProgId = "FltQuantity.FltQuantity_COM";

class FLTQUANTITY_API IFltQuantity_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{5EA3E260-02C7-4030-BB26-B271786F695B}");
    static const Platform::InterfaceInfo& info();

    // 1: mode 0 for equal texts, else the first row from srcQuantity to destQuantity;
    // E_INVALIDARG (mode kept) when no row converts them.
    virtual Platform::HRESULT SetMode(const std::string& srcQuantity,
                                      const std::string& destQuantity) = 0;
    // 2: the trace's response units; put: SetMode from the trace's source units.
    virtual Platform::HRESULT get_ResponseQuantity(std::string* Value) = 0;
    virtual Platform::HRESULT put_ResponseQuantity(const std::string& Value) = 0;
};

class FLTQUANTITY_API TFltQuantity_COMImpl final
    : public TTargetDispatch<IFltQuantity_COM, CFltQuantity> {
public:
    explicit TFltQuantity_COMImpl(CFltQuantity* target);

    Platform::HRESULT SetMode(const std::string& srcQuantity,
                              const std::string& destQuantity) override;
    Platform::HRESULT get_ResponseQuantity(std::string* Value) override;
    Platform::HRESULT put_ResponseQuantity(const std::string& Value) override;

private:
    ~TFltQuantity_COMImpl() override = default;
};

} // namespace DiagramKit
