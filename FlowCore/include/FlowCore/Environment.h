#pragma once
// What a node gets of its host: the command messenger, the main menu and the parent window.
// One environment exists for the whole library; the main program gives it its main window at
// start-up and the scheme controller hands it to every node.
//
// The window objects are opaque here: TWinControl (a window of the host) and TTBXToolbar (a
// toolbar) are defined by the window layer that comes with the main window. Until then the
// environment stores the parent it is given and finds the main menu through a lookup that
// layer installs (none installed: no main menu).

#include <atomic>

#include "FlowCore/Export.h"
#include "FlowCore/Messenger.h"

namespace FlowCore {

class TWinControl;
class TTBXToolbar;

class FLOWCORE_API IEnvironmentInterface {
public:
    virtual CCommandMessenger* GetMessenger() = 0;
    // The toolbar named "MainMenu" below the parent window, or null.
    virtual TTBXToolbar* GetMainMenu() = 0;
    virtual TWinControl* GetParent() = 0;
    virtual ~IEnvironmentInterface();
};

// Finds the control named "MainMenu" below `parent` and returns it when it is a toolbar, null
// otherwise.
using MainMenuLookup = TTBXToolbar* (*)(TWinControl* parent);
// Installed by the window layer (null removes it).
FLOWCORE_API void SetMainMenuLookup(MainMenuLookup lookup);

class FLOWCORE_API CEnvironment : public IEnvironmentInterface {
public:
    CEnvironment();
    ~CEnvironment() override;
    CEnvironment(const CEnvironment&) = delete;
    CEnvironment& operator=(const CEnvironment&) = delete;

    CCommandMessenger* GetMessenger() override;
    TTBXToolbar* GetMainMenu() override;
    TWinControl* GetParent() override;

    void SetParent(TWinControl* parent);

private:
    CCommandMessenger m_messenger;
    std::atomic<TWinControl*> m_parent{nullptr};
};

// The single environment, alive while the library is loaded.
FLOWCORE_API extern CEnvironment _environment;

// Stores `parent` (not owned) in the single environment and returns it; a second call replaces
// the parent.
FLOWCORE_API IEnvironmentInterface* CreateEnvironment(TWinControl* parent);
// Does nothing: the environment lives as long as the library.
FLOWCORE_API void DestroyEnvironment(IEnvironmentInterface* environment);
// The single environment.
FLOWCORE_API IEnvironmentInterface* GetEnvironment();

} // namespace FlowCore
