#pragma once
// A node environment without a main window: the parent window is a stand-in address (or none).

#include "FlowCore/Environment.h"

class CFakeEnvironment : public FlowCore::IEnvironmentInterface {
public:
    explicit CFakeEnvironment(bool withParent = true) : m_withParent(withParent) {}
    FlowCore::CCommandMessenger* GetMessenger() override { return nullptr; }
    FlowCore::TTBXToolbar* GetMainMenu() override { return nullptr; }
    FlowCore::TWinControl* GetParent() override
    {
        return m_withParent ? reinterpret_cast<FlowCore::TWinControl*>(&m_window) : nullptr;
    }

private:
    bool m_withParent;
    int m_window = 0;
};
