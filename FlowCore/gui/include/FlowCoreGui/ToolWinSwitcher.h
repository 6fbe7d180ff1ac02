#pragma once
// The tool-window switcher: binds controllers (nodes) to property tool windows. Nodes of one
// group (equal group texts, compared exactly) share one window; the window shows whichever
// controller is active and is usable only while exactly one is. The last controller to leave
// gets the window back to destroy it.
//
// Everything here runs on the user-interface thread; the switcher holds no lock. It needs no
// display: it only calls the windows' OnUpdate.

#include <string>

#include "FlowCoreGui/Export.h"

class QObject;

namespace FlowGui {

class CPropertyToolWindow;

// What a property tool window asks of the node that drives it. Control indexes are the entry
// indexes of the window.
class FLOWGUI_API CToolWinController {
public:
    virtual ~CToolWinController();

    // Controllers with equal group texts share one window.
    virtual std::string GetGroupText() = 0;
    virtual bool GetControlAutoIncrement(int index);
    // -1 when the control has no step of its own.
    virtual double GetControlIncrement(int index);
    // Nothing calls it; kept for derived classes that answer it.
    virtual int GetControlReserved();
    virtual double GetControlValue(int index) = 0;
    virtual bool GetControlPercent(int index);
    // Empty when the controller does not lock its window.
    virtual std::string GetStatusString() = 0;
    // A control, action or menu item of the window was used.
    virtual void Validate(QObject* sender) = 0;
    virtual void SetControlAutoIncrement(int index, bool on);
    virtual void SetControlIncrement(int index, double increment);
    virtual void SetControlPercent(int index, bool on);
    // False while edited values wait for the controller's confirmation.
    virtual bool IsValidated();
};

// With `window`: a new entry for that window with this controller. Without: the controller
// joins the entry of its group; -1 when there is none (nothing is registered then). Otherwise
// 0. A registered controller starts inactive (the window is refreshed).
FLOWGUI_API int RegisterController(CToolWinController* controller, CPropertyToolWindow* window);
// Removes the controller (deactivating it first). The window when the controller was its last
// one (the caller destroys it), else null.
FLOWGUI_API CPropertyToolWindow* UnRegisterController(CToolWinController* controller);
// True when a window of the controller's group is registered.
FLOWGUI_API bool IsRegistered(CToolWinController* controller);
// The window of the controller's group, or null.
FLOWGUI_API CPropertyToolWindow* GetPropToolWin(CToolWinController* controller);
// Sets the controller's active flag on its group's window and refreshes the window. Throws
// std::out_of_range (changing nothing) when the group has no window.
FLOWGUI_API void ActivateController(CToolWinController* controller, bool active);
// Refreshes the window of the controller's group: 0, or -1 when there is none.
FLOWGUI_API int UpdateToolWin(CToolWinController* controller);
// The number of controllers on the window; 0 for a window not registered.
FLOWGUI_API int GetControllerCount(const CPropertyToolWindow* window);
// The index-th controller of the window, or null.
FLOWGUI_API CToolWinController* GetController(const CPropertyToolWindow* window, int index);
// The index-th controller when it is active, else null; null for a window not registered.
// Throws std::out_of_range for an index outside the window's controllers.
FLOWGUI_API CToolWinController* IsActiveController(const CPropertyToolWindow* window, int index);
// True when the controller is on the window and active.
FLOWGUI_API bool IsActive(const CPropertyToolWindow* window, const CToolWinController* controller);

} // namespace FlowGui
