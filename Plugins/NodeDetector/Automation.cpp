// The detector node's automation object, Detector_COM (interface IDetector_COM): a controlling
// program copies a characteristic file into the detectors folder and assigns it to an input.
// Clients reach it through the scheme object's Plugin property; its calls run on the
// user-interface thread.
#include <filesystem>
#include <stdexcept>

#include "DetectorCatalogue.h"
#include "FlowCore/CommonLib.h"
#include "NodeDetector.h"
#include "Platform/Automation.h"

namespace NodeDetector {

using namespace Platform;

namespace {

constexpr const char* kProgId = "NodeDetector.Detector_COM";

} // namespace

// The library and class of the object, as clients name them.
inline constexpr Guid kLibraryId = Guid::fromLiteral("{8848A3AA-3431-482E-81DD-7007576B3C44}");
inline constexpr Guid kClassId = Guid::fromLiteral("{389C8365-D8C5-420D-9DA8-459514A6CAF4}");

class IDetector_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{722EA8F9-140C-49EB-AD38-ED931D6BFCA7}");
    static const InterfaceInfo& info();

    // 1: copies the file into the detectors folder and assigns it (3: all inputs).
    virtual HRESULT SetDetector(const std::string& sFileName, std::int32_t nInput) = 0;
};

const InterfaceInfo& IDetector_COM::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IDetector_COM>("IDetector_COM")
                                        .method(1, "SetDetector", &IDetector_COM::SetDetector)
                                        .build();
    return i;
}

class TDetector_COMImpl final : public DispatchObject<IDetector_COM> {
public:
    explicit TDetector_COMImpl(TNodeDetector* node) : m_node(node) { setErrorSource(kProgId); }

    void Detach() { m_node = nullptr; }

    HRESULT SetDetector(const std::string& sFileName, std::int32_t nInput) override
    {
        if (!m_node)
            return E_POINTER;
        namespace fs = std::filesystem;
        std::error_code ec;
        if (sFileName.empty() || !fs::is_regular_file(sFileName, ec))
            return E_INVALIDARG;
        return guard(IDetector_COM::iid, [&] {
            const std::string folder = FlowCore::GetPLDir(FlowCore::dirDetectors);
            const std::string name = fs::path(sFileName).filename().string();
            const std::string target = folder + "/" + name;
            std::error_code sameError;
            // A file that already is the folder's file is assigned as it is: copying it onto
            // itself would gain nothing.
            if (!fs::equivalent(sFileName, target, sameError)) {
                fs::create_directories(folder, ec);
                if (CopyDetectorFile(sFileName, target) != 0)
                    return E_FAIL;
            }
            m_node->SetDetector(name, nInput);
            return S_OK;
        });
    }

private:
    ~TDetector_COMImpl() override = default;

    TNodeDetector* m_node;
};

TDetector_COMImpl* CreateAutomationObject(TNodeDetector* node)
{
    Ptr<TDetector_COMImpl> object = MakeObject<TDetector_COMImpl>(node);
    object->AddRef();   // the node's own reference
    return object.get();
}

void DetachAutomationObject(TDetector_COMImpl* object)
{
    object->Detach();
    object->Release();
}

IDispatch* AutomationDispatch(TDetector_COMImpl* object)
{
    IDispatch* dispatch = nullptr;
    const HRESULT hr = object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch));
    if (Failed(hr))
        throw std::runtime_error("QueryInterface failed");
    return dispatch;
}

} // namespace NodeDetector
