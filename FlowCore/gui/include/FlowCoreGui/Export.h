#pragma once

// Exported API of the framework's window layer (docks, node windows, menus, the notifier panel).
// Its names live in namespace FlowGui.
#define FLOWGUI_API __attribute__((visibility("default")))
