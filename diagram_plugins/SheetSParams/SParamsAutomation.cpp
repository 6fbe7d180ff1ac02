// SParams_COM: the interface's description, its members and the coclass's entry in the
// process's class registry while the library is loaded.
#include "SParamsAutomation.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "SheetSParams.h"

namespace SheetSParams {

using namespace Platform;

const InterfaceInfo& ISParams_COM::info()
{
    using I = ISParams_COM;
    // Built once, on the first call. The numbers 1 and 2 are the members' dispatch ids, which
    // late-bound callers may hold, so they must not be renumbered.
    static const InterfaceInfo& i = InterfaceBuilder<I>("ISParams_COM")
                                        .method(1, "SaveS2P", &I::SaveS2P)
                                        .method(2, "LoadS2P", &I::LoadS2P)
                                        .build();
    return i;
}

TSParams_COMImpl::TSParams_COMImpl(CPropPageSParameters* target) : TTargetDispatch(target)
{
    setErrorSource(kSParamsProgId);
}

HRESULT TSParams_COMImpl::SaveS2P(const std::string& sFileName, const std::string& szComment)
{
    return Call([&](CPropPageSParameters& page) {
        // Without trace vectors nothing is written and the caller gets S_FALSE.
        if (!page.CreateTraceVectors())
            return S_FALSE;
        const int written = page.TracesToFile(sFileName, szComment, false, false, true);
        // A negative result becomes an exception whose text names the file with its extension and
        // the code. Zero means written, a positive result means S_FALSE.
        if (written < 0)
            throw std::runtime_error("The file \"" + WithTouchstoneExtension(sFileName, 2) +
                                     "\" could not be written (" + std::to_string(written) +
                                     ")");
        return written == 0 ? S_OK : S_FALSE;
    });
}

HRESULT TSParams_COMImpl::LoadS2P(const std::string& sFileName)
{
    return Call([&](CPropPageSParameters& page) {
        std::error_code error;
        // The overload with an error code returns false instead of throwing, so a path that cannot
        // be examined gives E_INVALIDARG like a missing file, not DISP_E_EXCEPTION. A folder is
        // refused as well.
        if (sFileName.empty() || !std::filesystem::is_regular_file(sFileName, error))
            return E_INVALIDARG;
        return page.LoadDataFromFile(sFileName, true) == 0 ? S_OK : S_FALSE;
    });
}

namespace {

// Entered while the library is loaded; taken out before it can go.
const DiagramKit::CPluginClassEntry<TSParams_COMImpl, CPropPageSParameters>
    kClassEntry(CLSID_SParams_COM, kSParamsProgId);

} // namespace

} // namespace SheetSParams
