// The detector node's automation object, Detector_COM (interface IDetector_COM): a controlling
// program copies a characteristic file into the detectors folder and assigns it to an input.
// Clients reach it through the scheme object's Plugin property; its calls run on the
// user-interface thread.
#include <filesystem>
#include <stdexcept>

#include "DetectorCatalogue.h"
#include "FlowCore/CommonLib.h"
#include "NodeDetector.h"
#include "NodeKit/NodeAutomation.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/DetectorChar.h"
#include "Platform/Automation.h"
#include "DetectorAutomation.h"

namespace NodeDetector {

using namespace Platform;

namespace {

constexpr const char* kProgId = "NodeDetector.Detector_COM";

std::string WithPath(const char* text, const std::string& path)
{
    std::string result = NodeKit::Tr(text);
    if (const std::size_t at = result.find("%0"); at != std::string::npos)
        result.replace(at, 2, path);
    return result;
}

// Empty when the detector reader reads `path` (a bad digest included, as the node takes it),
// else the reason.
std::string CheckCharacteristic(const std::string& path)
{
    PLCore::CSimpleMatrix matrix;
    const int read = PLCore::LoadDetectorChar(&matrix, path.c_str(), nullptr, true);
    if (read == -1)
        return WithPath("Невозможно открыть файл %0", path);
    if (read != 0 && read != -2)
        return WithPath("Неверный формат файла \"%0\"", path);
    return {};
}

} // namespace

// The library and class of the object, as clients name them.
inline constexpr Guid kLibraryId = Guid::fromLiteral("{8848A3AA-3431-482E-81DD-7007576B3C44}");
inline constexpr Guid kClassId = Guid::fromLiteral("{389C8365-D8C5-420D-9DA8-459514A6CAF4}");

class TDetector_COMImpl final : public NodeKit::NodeDispatchObject<IDetector_COM, TNodeDetector> {
public:
    explicit TDetector_COMImpl(TNodeDetector* node) : NodeDispatchObject(node, kProgId) {}

    HRESULT SetDetector(const std::string& sFileName, std::int32_t nInput) override
    {
        if (!m_node)
            return E_POINTER;
        namespace fs = std::filesystem;
        if (nInput < 0 || nInput > kAllInputs)
            return E_INVALIDARG;
        std::error_code ec;
        if (sFileName.empty() || !fs::is_regular_file(sFileName, ec))
            return E_INVALIDARG;
        return guard(IDetector_COM::iid, [&] {
            const std::string folder = FlowCore::GetPLDir(FlowCore::dirDetectors);
            std::string name = fs::path(sFileName).filename().string();
            std::error_code sameError;
            // A file that already is the folder's file is assigned as it is (the node shows what
            // its reader makes of it): copying it onto itself would gain nothing.
            const bool copy = !fs::equivalent(sFileName, folder + "/" + name, sameError);
            if (copy) {
                // Another file is read as a characteristic before anything is copied.
                if (const std::string refusal = CheckCharacteristic(sFileName); !refusal.empty())
                    return ReportError(E_FAIL, IDetector_COM::iid, kProgId, refusal);
                fs::create_directories(folder, ec);
                // Another file of that name stays: the copy gets a name of its own.
                const auto taken = [&folder](const std::string& candidate) {
                    std::error_code e;
                    return fs::exists(fs::symlink_status(folder + "/" + candidate, e));
                };
                if (taken(name))
                    name = MakeUniqueName(sFileName, TickCount(), taken);
                if (CopyDetectorFile(sFileName, folder + "/" + name) != 0)
                    return E_FAIL;
            }
            if (m_node->SetDetector(name, nInput))
                return S_OK;
            // Refused for its values (the node said so): the copy goes again.
            if (copy)
                fs::remove(folder + "/" + name, ec);
            return E_FAIL;
        });
    }

private:
    ~TDetector_COMImpl() override = default;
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
