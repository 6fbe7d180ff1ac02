#pragma once
// What profiles need of the main window (Controller::IMainWindowHost) for a Qt main window:
// its bounds, whether it is maximised, and the positions of the toolbars and tool windows
// below it in the profile's `toolbars` element. Install with Controller::SetMainWindowHost.
// Header only: programs that link the scheme controller include it.

#include <QWidget>

#include "Controller/Profiles.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"

namespace FlowGui {

class CMainWindowHost : public Controller::IMainWindowHost {
public:
    explicit CMainWindowHost(QWidget* window) : m_window(window) {}

    bool IsMaximized() override { return m_window && m_window->isMaximized(); }
    void GetBounds(int& left, int& top, int& width, int& height) override
    {
        const QRect r = m_window ? m_window->geometry() : QRect();
        left = r.left();
        top = r.top();
        width = r.width();
        height = r.height();
    }
    void SaveToolbarPositions(FlowCore::TWinControl* owner, PLCore::CXmlNode node) override
    {
        TBXmlSavePositions(owner ? AsQt(owner) : m_window.data(), node);
    }
    void LoadToolbarPositions(FlowCore::TWinControl* owner, PLCore::CXmlNode node) override
    {
        TBXmlLoadPositions(owner ? AsQt(owner) : m_window.data(), node);
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace FlowGui
