#pragma once
// The Launcher's side of outside control: the start-up signal and the close request.

#include <cstdint>

#include "LauncherControl/LauncherControl.h"

namespace Platform {
class AutomationServer;
}

namespace Launcher {

class TMainForm;

// Posts the start-up semaphore a controlling program created for this process, when it exists
// and belongs to this user. The Launcher never creates it. True when posted.
bool PostStartupSignal();

// The close-request object: Close(processId) asks the main window to close without confirmation
// when the id is this process's (S_OK), and drops any other id (S_FALSE). The request is taken
// up by the user-interface loop; one that arrives before the main window exists is kept for it.
class TLauncherControlImpl final : public Platform::DispatchObject<LauncherControl::ILauncherControl> {
public:
    TLauncherControlImpl();
    Platform::HRESULT Close(std::int32_t processId) override;
};

// Serves the close-request class on `server` under this process's class id.
Platform::HRESULT RegisterLauncherControl(Platform::AutomationServer& server);

// The main window that close requests reach (null: none yet, or no more). A close request kept
// before is passed on at once.
void SetCloseRequestTarget(TMainForm* form);

} // namespace Launcher
