#pragma once
// The S-parameter page's automation object: ISParams_COM of the coclass SParams_COM (ProgID
// "SheetSParams.SParams_COM"), bound to one page until the page's destructor detaches it;
// every member then answers E_POINTER, as does an object made by ProgID. An exception in a
// member gives DISP_E_EXCEPTION with the ProgID as the error source.

#include <string>

#include "DiagramKit/AutomationSlot.h"
#include "SParamsForms.h"

namespace SheetSParams {

class CPropPageSParameters;

inline constexpr Platform::Guid LIBID_SheetSParams =
    Platform::Guid::fromLiteral("{D721DC4A-1D85-4936-B792-DDA35CA130EB}");
inline constexpr Platform::Guid CLSID_SParams_COM =
    Platform::Guid::fromLiteral("{3AD57C17-6FAF-4297-AB09-C54A2829F962}");
inline constexpr const char* kSParamsProgId = "SheetSParams.SParams_COM";

class SHEETSPARAMS_API ISParams_COM : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{F7EE2193-3F99-4CE8-9BC2-04F85DA4648C}");
    static const Platform::InterfaceInfo& info();

    // 1: writes the complex traces of the page's diagrams as a two-port file (".s2p" added to
    // a file name without extension). S_OK written; S_FALSE nothing to write (no usable
    // trace, only scalar traces or only noise); DISP_E_EXCEPTION when the file could not be
    // written.
    virtual Platform::HRESULT SaveS2P(const std::string& sFileName,
                                      const std::string& szComment) = 0;
    // 2: loads a data file into memory traces. E_INVALIDARG when the file does not exist;
    // S_FALSE when the Touchstone reader refused it (no box).
    virtual Platform::HRESULT LoadS2P(const std::string& sFileName) = 0;
};

class SHEETSPARAMS_API TSParams_COMImpl final
    : public DiagramKit::TTargetDispatch<ISParams_COM, CPropPageSParameters> {
public:
    explicit TSParams_COMImpl(CPropPageSParameters* target);

    Platform::HRESULT SaveS2P(const std::string& sFileName,
                              const std::string& szComment) override;
    Platform::HRESULT LoadS2P(const std::string& sFileName) override;

private:
    ~TSParams_COMImpl() override = default;
};

} // namespace SheetSParams
