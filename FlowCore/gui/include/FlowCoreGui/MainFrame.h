#pragma once
// The frame of a main window that hosts schemes, and the installation of the window layer.
//
// TMainFrame holds the named parts the framework and the nodes look for: the top dock
// "DockTop" with the menu bar "MainMenu" (caption "Главное меню"), the docks "DockLeft",
// "DockRight" and "DockBottom", and "MainPanel", the client area between them.
//
// CGuiHost installs the Qt side of the framework's seams for as long as it lives: tool windows
// and toolbars of nodes (ExCreateToolWindow, ExCreateToolBar), the main-menu lookup of the
// environment, and the status notifier's panel. Programs without it (command-line hosts) keep
// running without a display.

#include <QWidget>
#include <memory>

#include "FlowCore/NodeWindows.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/Export.h"

namespace FlowGui {

class CNotifierPanel;

class FLOWGUI_API TMainFrame : public QWidget {
public:
    explicit TMainFrame(QWidget* parent = nullptr);
    ~TMainFrame() override;

    TTBXToolbar* MainMenu() const { return m_mainMenu; }
    TTBXDock* DockTop() const { return m_top; }
    TTBXDock* DockLeft() const { return m_left; }
    TTBXDock* DockRight() const { return m_right; }
    TTBXDock* DockBottom() const { return m_bottom; }
    QWidget* MainPanel() const { return m_mainPanel; }

private:
    TTBXDock* m_top;
    TTBXDock* m_left;
    TTBXDock* m_right;
    TTBXDock* m_bottom;
    TTBXToolbar* m_mainMenu;
    QWidget* m_mainPanel;
};

class FLOWGUI_API CGuiHost : public FlowCore::INodeWindowHost {
public:
    // On the GUI thread, after the QApplication exists.
    CGuiHost();
    ~CGuiHost() override;
    CGuiHost(const CGuiHost&) = delete;
    CGuiHost& operator=(const CGuiHost&) = delete;

    int CreateToolWindow(FlowCore::TWinControl*& window, FlowCore::TWinControl* parent,
                         const char* windowName, const char* dockName, const char* caption,
                         int dockRow, bool listInViewMenu, const char* shortcut) override;
    int CreateToolBar(FlowCore::TTBXToolbar*& toolbar, FlowCore::TWinControl* parent,
                      const char* toolbarName, const char* dockName, const char* caption,
                      int dockRow, bool listInViewMenu) override;

    CNotifierPanel& NotifierPanel() const { return *m_notifierPanel; }

private:
    std::unique_ptr<CNotifierPanel> m_notifierPanel;
};

} // namespace FlowGui
