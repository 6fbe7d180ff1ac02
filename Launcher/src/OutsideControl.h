#pragma once
// The Launcher's side of outside control: the start-up signal and the close request.

#include <cstdint>

#include "LauncherControl/LauncherControl.h"

namespace Platform {
class AutomationServer;
}

namespace Launcher {

class TMainForm;

// Posts the start-up semaphore a controlling program created for this process, when it exists,
// is a regular object of this user and is large enough to be a semaphore (anything else is
// refused with a message on the standard error). The Launcher never creates it. True when
// posted.
bool PostStartupSignal();

// SIGTERM and SIGINT: the first one closes the main window as a close request does (the scheme
// stops, its default profile is saved, nothing asks); a second one ends the program at once,
// by the default action of that signal. InstallTerminationHandlers installs the handlers and
// returns the file descriptor that becomes readable with the first signal (-1 on failure);
// WatchTerminationSignals does that and turns the first signal into a close request on the
// user-interface loop (call it once the application object exists).
int InstallTerminationHandlers();
bool WatchTerminationSignals();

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
