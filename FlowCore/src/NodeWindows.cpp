/*
 * Forwards requests for tool windows and toolbars to a host object registered through
 * SetNodeWindowHost. While no host is set, the creation calls return -1 and leave the output
 * pointer null; otherwise they return the host's own result.
 */
#include "FlowCore/NodeWindows.h"

#include <atomic>

namespace FlowCore {

namespace {
std::atomic<INodeWindowHost*> g_host{nullptr};
}

INodeWindowHost::~INodeWindowHost() = default;

// The host is not owned: replacing it or passing null does not delete the old one, so its owner
// must keep it alive while calls may still use it.
void SetNodeWindowHost(INodeWindowHost* host)
{
    g_host.store(host, std::memory_order_release);
}

INodeWindowHost* GetNodeWindowHost()
{
    return g_host.load(std::memory_order_acquire);
}

int ExCreateToolWindow(TWinControl*& window, TWinControl* parent, const char* windowName,
                       const char* dockName, const char* caption, int dockRow, bool listInViewMenu,
                       const char* shortcut)
{
    // Cleared before the host test, so the caller is not left with an old pointer when -1 comes
    // back.
    window = nullptr;
    INodeWindowHost* host = GetNodeWindowHost();
    if (!host)
        return -1;
    return host->CreateToolWindow(window, parent, windowName, dockName, caption, dockRow,
                                  listInViewMenu, shortcut);
}

int ExCreateToolBar(TTBXToolbar*& toolbar, TWinControl* parent, const char* toolbarName,
                    const char* dockName, const char* caption, int dockRow, bool listInViewMenu)
{
    toolbar = nullptr;
    INodeWindowHost* host = GetNodeWindowHost();
    if (!host)
        return -1;
    return host->CreateToolBar(toolbar, parent, toolbarName, dockName, caption, dockRow,
                               listInViewMenu);
}

} // namespace FlowCore
