#pragma once
// Tool windows and toolbars of nodes.
//
// Nodes create their windows through ExCreateToolWindow and ExCreateToolBar. The window layer
// that comes with the main window installs a host that builds them; without a host (no main
// window, as in command-line hosts and tests) nothing is created and the result is null.

#include "FlowCore/Environment.h"
#include "FlowCore/Export.h"

namespace FlowCore {

class FLOWCORE_API INodeWindowHost {
public:
    virtual ~INodeWindowHost();
    // A docked tool window below `parent`, in the dock named `dockName` (empty: on the parent);
    // listed in the View menu when `listInViewMenu`. 0 on success.
    virtual int CreateToolWindow(TWinControl*& window, TWinControl* parent, const char* windowName,
                                 const char* dockName, const char* caption, int dockRow,
                                 bool listInViewMenu, const char* shortcut) = 0;
    // A toolbar in the dock named `dockName` below `parent`. 0 on success.
    virtual int CreateToolBar(TTBXToolbar*& toolbar, TWinControl* parent, const char* toolbarName,
                              const char* dockName, const char* caption, int dockRow,
                              bool listInViewMenu) = 0;
};

// Installs the host (not owned; null removes it). Called on the user-interface thread.
FLOWCORE_API void SetNodeWindowHost(INodeWindowHost* host);
FLOWCORE_API INodeWindowHost* GetNodeWindowHost();

// The host's answer; without a host `window` becomes null and the result is -1.
FLOWCORE_API int ExCreateToolWindow(TWinControl*& window, TWinControl* parent,
                                    const char* windowName, const char* dockName,
                                    const char* caption, int dockRow, bool listInViewMenu,
                                    const char* shortcut);
FLOWCORE_API int ExCreateToolBar(TTBXToolbar*& toolbar, TWinControl* parent,
                                 const char* toolbarName, const char* dockName,
                                 const char* caption, int dockRow, bool listInViewMenu);

} // namespace FlowCore
