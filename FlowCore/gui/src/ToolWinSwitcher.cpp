#include "FlowCoreGui/ToolWinSwitcher.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "FlowCoreGui/PropertyToolWindow.h"

namespace FlowGui {

CToolWinController::~CToolWinController() = default;

bool CToolWinController::GetControlAutoIncrement(int)
{
    return false;
}

double CToolWinController::GetControlIncrement(int)
{
    return -1.0;
}

int CToolWinController::GetControlReserved()
{
    return 0;
}

bool CToolWinController::GetControlPercent(int)
{
    return false;
}

void CToolWinController::SetControlAutoIncrement(int, bool) {}

void CToolWinController::SetControlIncrement(int, double) {}

void CToolWinController::SetControlPercent(int, bool) {}

bool CToolWinController::IsValidated()
{
    return true;
}

namespace {

// The windows and the controllers on each, in registration order. The group of an entry is the
// group text of its first controller; an entry always has at least one controller.
class CToolWinSwitcher {
public:
    struct SToolWinController {
        CToolWinController* controller;
        bool active;
    };
    struct SToolWin {
        CPropertyToolWindow* window;
        std::vector<SToolWinController> controllers;
    };

    // The entry of the controller's group, or -1.
    int FindGroup(CToolWinController* controller) const
    {
        const std::string group = controller->GetGroupText();
        for (std::size_t i = 0; i < m_windows.size(); ++i)
            if (m_windows[i].controllers.front().controller->GetGroupText() == group)
                return static_cast<int>(i);
        return -1;
    }
    // The entry of the window, or -1.
    int FindWindow(const CPropertyToolWindow* window) const
    {
        for (std::size_t i = 0; i < m_windows.size(); ++i)
            if (m_windows[i].window == window)
                return static_cast<int>(i);
        return -1;
    }

    // Sets the flag on every record of the controller in its group's entry, then refreshes the
    // window. False (nothing changed) when the group has no entry.
    bool Activate(CToolWinController* controller, bool active)
    {
        const int entry = FindGroup(controller);
        if (entry < 0)
            return false;
        for (SToolWinController& record : m_windows[entry].controllers)
            if (record.controller == controller)
                record.active = active;
        // The window may change the list while it updates: nothing is held across the call.
        m_windows[entry].window->OnUpdate(controller);
        return true;
    }

    std::vector<SToolWin> m_windows;
};

CToolWinSwitcher& Switcher()
{
    static CToolWinSwitcher switcher;
    return switcher;
}

} // namespace

int RegisterController(CToolWinController* controller, CPropertyToolWindow* window)
{
    if (!controller)
        return -1;
    CToolWinSwitcher& switcher = Switcher();
    if (window) {
        switcher.m_windows.push_back({window, {{controller, false}}});
    } else {
        const int entry = switcher.FindGroup(controller);
        if (entry < 0)
            return -1;
        switcher.m_windows[entry].controllers.push_back({controller, false});
    }
    switcher.Activate(controller, false);
    return 0;
}

CPropertyToolWindow* UnRegisterController(CToolWinController* controller)
{
    CToolWinSwitcher& switcher = Switcher();
    // The last record of the controller over all entries: (entry, record), or (-1, -1).
    auto findLast = [&switcher, controller] {
        std::pair<int, int> found{-1, -1};
        for (std::size_t i = 0; i < switcher.m_windows.size(); ++i) {
            const auto& records = switcher.m_windows[i].controllers;
            for (std::size_t j = 0; j < records.size(); ++j)
                if (records[j].controller == controller)
                    found = {static_cast<int>(i), static_cast<int>(j)};
        }
        return found;
    };
    if (findLast().first < 0)
        return nullptr;
    // The window is refreshed with the controller gone from the active ones.
    switcher.Activate(controller, false);
    // The refresh may have changed the list: the record is looked up again.
    const auto [entry, record] = findLast();
    if (entry < 0)
        return nullptr;
    auto& records = switcher.m_windows[entry].controllers;
    records.erase(records.begin() + record);
    if (!records.empty())
        return nullptr;
    CPropertyToolWindow* freed = switcher.m_windows[entry].window;
    switcher.m_windows.erase(switcher.m_windows.begin() + entry);
    return freed;
}

bool IsRegistered(CToolWinController* controller)
{
    return controller && Switcher().FindGroup(controller) >= 0;
}

CPropertyToolWindow* GetPropToolWin(CToolWinController* controller)
{
    if (!controller)
        return nullptr;
    const int entry = Switcher().FindGroup(controller);
    return entry < 0 ? nullptr : Switcher().m_windows[entry].window;
}

void ActivateController(CToolWinController* controller, bool active)
{
    if (!controller || !Switcher().Activate(controller, active))
        throw std::out_of_range("ActivateController: the controller's group has no window");
}

int UpdateToolWin(CToolWinController* controller)
{
    if (!controller)
        return -1;
    CToolWinSwitcher& switcher = Switcher();
    const int entry = switcher.FindGroup(controller);
    if (entry < 0)
        return -1;
    switcher.m_windows[entry].window->OnUpdate(controller);
    return 0;
}

int GetControllerCount(const CPropertyToolWindow* window)
{
    const int entry = Switcher().FindWindow(window);
    return entry < 0 ? 0 : static_cast<int>(Switcher().m_windows[entry].controllers.size());
}

CToolWinController* GetController(const CPropertyToolWindow* window, int index)
{
    const int entry = Switcher().FindWindow(window);
    if (entry < 0)
        return nullptr;
    const auto& records = Switcher().m_windows[entry].controllers;
    if (index < 0 || index >= static_cast<int>(records.size()))
        return nullptr;
    return records[index].controller;
}

CToolWinController* IsActiveController(const CPropertyToolWindow* window, int index)
{
    const int entry = Switcher().FindWindow(window);
    if (entry < 0)
        return nullptr;
    const auto& records = Switcher().m_windows[entry].controllers;
    if (index < 0 || index >= static_cast<int>(records.size()))
        throw std::out_of_range("IsActiveController: index outside the window's controllers");
    return records[index].active ? records[index].controller : nullptr;
}

bool IsActive(const CPropertyToolWindow* window, const CToolWinController* controller)
{
    const int entry = Switcher().FindWindow(window);
    if (entry < 0)
        return false;
    for (const auto& record : Switcher().m_windows[entry].controllers)
        if (record.controller == controller && record.active)
            return true;
    return false;
}

} // namespace FlowGui
