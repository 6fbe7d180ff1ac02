#pragma once
// The application object a controlling program or a script drives the Launcher with. Every
// member acts on the process's one main window; the automation server runs each call on the
// user-interface thread, so members never meet each other or the window's own work.

#include <cstdint>
#include <functional>
#include <string>

#include "LauncherControl/LauncherControl.h"

namespace Platform {
class AutomationServer;
}

namespace Launcher {

class TMainForm;

class TPlotaraImpl final : public Platform::DispatchObject<LauncherControl::IPlotara> {
public:
    TPlotaraImpl();

    Platform::HRESULT Open(const std::string& szFileName, Platform::VARIANT_BOOL bRestoreProfile) override;
    Platform::HRESULT get_Scheme(Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT OpenProfile(const std::string& szProfileName) override;
    Platform::HRESULT CloseScheme() override;
    Platform::HRESULT get_Visible(Platform::VARIANT_BOOL* Value) override;
    Platform::HRESULT put_Visible(Platform::VARIANT_BOOL Value) override;
    Platform::HRESULT DefaultProfile() override;
    Platform::HRESULT get_ProductVersion(std::string* Value) override;
    Platform::HRESULT get_DeviceType(std::string* Value) override;
    Platform::HRESULT get_DeviceSN(std::string* Value) override;
    Platform::HRESULT SaveProfile(const std::string& szProfileName) override;
    Platform::HRESULT get_OptionList(std::string* Value) override;

    // Application objects alive in this process.
    static int LiveObjects();

private:
    ~TPlotaraImpl() override;
    // Runs `body` on the main window: E_FAIL without one, DISP_E_EXCEPTION for an exception.
    Platform::HRESULT WithForm(const std::function<Platform::HRESULT(TMainForm&)>& body);
};

// Word `index` of `text`: the text between the index-th and the next single blank; empty beyond
// the last blank.
std::string BlankSeparatedWord(const std::string& text, std::size_t index);

// The main window the application objects act on (null: none yet, or no more).
void SetPlotaraTarget(TMainForm* form);

// Serves the application class on `server`: under this process's class id when `perProcess`
// (started by a controlling program), otherwise under the class id of the application class.
// `onLastRelease` (may be empty) runs on the user-interface thread when the last application
// object of the process is released.
Platform::HRESULT RegisterPlotaraClass(Platform::AutomationServer& server, bool perProcess,
                                       std::function<void()> onLastRelease);

} // namespace Launcher
