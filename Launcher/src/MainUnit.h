#pragma once
// The Launcher's main window: one scheme at a time, its docks, menu bar, main panel and status
// bar, the window limits and position a scheme and its profile give, the caption, and closing.
// Everything here runs on the user-interface thread.

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LauncherText.h"

class QFileDialog;
class QHBoxLayout;
class QLabel;
class QStatusBar;
class QTimer;

namespace Controller {
class CModulesFactory;
class CRootSchemeManager;
class IProcessor;
} // namespace Controller
namespace FlowCore {
class IEnvironmentInterface;
}
namespace FlowGui {
class CGuiHost;
class CMainWindowHost;
class TMainFrame;
class TTBCustomItem;
class TTBXDock;
class TTBXItem;
class TTBXSubmenuItem;
class TTBXToolbar;
} // namespace FlowGui
namespace PLCore {
class CHelpManager;
}
namespace Platform {
class IDispatch;
}

namespace Launcher {

class TfrmAbout;

// A command of the main window shown by menu and toolbar items; every item follows its enabled
// and visible state.
class TLauncherAction {
public:
    TLauncherAction(std::string name, bool enabled, bool visible);
    const std::string& Name() const { return m_name; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Check actions flip their check mark when executed, before the handler runs.
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    bool AutoCheck = false;
    // Runs the handler when the action is enabled.
    void Execute();
    std::function<void()> OnExecute;
    // A new item for this action (owned by whoever the caller adds it to).
    FlowGui::TTBXItem* NewItem(const QString& caption);

private:
    void Update(FlowGui::TTBCustomItem* item) const;

    std::string m_name;
    bool m_enabled;
    bool m_visible;
    bool m_checked = false;
    std::vector<QPointer<FlowGui::TTBCustomItem>> m_items;
};

// A panel of the status bar made by the nodes' status commands: its id (`Tag`), width, image
// index in the status bar's image list (-1: none) and stretch priority (the last panel takes
// the room left).
class TStatusPanel : public QLabel {
public:
    explicit TStatusPanel(QWidget* parent);
    int Tag = 0;
    int Size = 0;
    int ImageIndex = -1;
    int StretchPriority = 0;
};

struct SLauncherSetup {
    // The command line after the program name (Qt's own options already taken out).
    std::vector<std::string> arguments;
    // The node library folder; empty: "Plugins" beside the program.
    std::string pluginFolder;
    // The folder the program was started in, against which a relative scheme name on the
    // command line is read; empty: the current folder when the window is made.
    std::string startFolder;
};

class TMainForm : public QWidget {
public:
    explicit TMainForm(const SLauncherSetup& setup);
    ~TMainForm() override;

    // Opens and starts a scheme: 0 when done or when that scheme is already open, -1 when it
    // failed to open (the previous scheme is closed then) or another scheme or profile operation
    // is under way.
    int OpenScheme(const std::string& fileName, bool restoreProfile);
    // Closes the open scheme, if any; does nothing while another scheme or profile operation is
    // under way.
    void CloseScheme();
    // A scheme or profile operation is under way. Opening, stopping and the profile operations
    // run the user-interface loop (message boxes, waiting for the nodes), where commands and
    // client calls may arrive; those that would reach the scheme are refused meanwhile.
    bool SchemeBusy() const { return m_schemeBusy; }
    // What the profile operations return when refused for that reason.
    static constexpr int kSchemeBusy = -100;
    // Rebuilds the caption and the application title.
    void UpdateCaption();
    // The profile actions, all enabled or all disabled.
    void EnableProfileActions(bool enable);
    void SetDeviceInfo(const std::string& text);
    std::string GetDeviceInfo() const { return m_DeviceInfo; }
    // The open scheme's automation object with a reference for the caller; null without one.
    Platform::IDispatch* GetSchemeAutomation();
    // Modal: the About box, shown until closed; null. Otherwise the splash, shown and painted,
    // for the caller to hide and destroy.
    TfrmAbout* ShowAbout(bool modal);
    // The About window filled in (product, version, mail link, node libraries), not shown; the
    // digest is taken of the installation around `programPath` (the program when empty).
    TfrmAbout* CreateAbout(bool splash, const std::string& programPath = {});

    void ApplyWindowLimits();
    void ApplyBorderIcons();
    void ApplyWindowPosition();

    // The close request of a controlling program: with this process's id the window closes
    // without asking (true); any other id is dropped (false).
    bool CloseRequest(std::int32_t processId);

    // Host commands of the nodes (the environment's command messenger).
    static int HostCommand(void* user, const char* name, const char* data);
    // A status command ("...status_bar...,id,size[,hint[,image]]") sets the panel `id`.
    void SetStatusPanel(const std::string& command, const std::string& data);
    int StatusPanelCount() const { return static_cast<int>(m_statusPanels.size()); }
    TStatusPanel* StatusPanel(int index) const { return m_statusPanels.at(static_cast<std::size_t>(index)); }

    // Profiles of the open scheme. OpenProfile: 0 when applied (or without a scheme), -1 for a
    // profile of another scheme or version (reported), else the scheme manager's code.
    // SaveProfile: 0, or the scheme manager's code; the file joins the recent list either way.
    // Both, and RestoreProfile, give kSchemeBusy while SchemeBusy().
    int OpenProfile(const std::string& fileName);
    int SaveProfile(const std::string& fileName);
    int RestoreProfile();
    // An entry of the recent-profiles list chosen: opened when the file exists, otherwise
    // reported and taken out of the list.
    void ProfileMRUClick(const std::string& fileName);
    // Puts `fileName` first in the recent-profiles list (at most kProfileMRUSize entries).
    void ProfileMRUAdd(const std::string& fileName);
    void ProfileMRURemove(const std::string& fileName);
    static constexpr std::size_t kProfileMRUSize = 10;
    // The recent-profiles entries of the profile menu, in order.
    std::vector<FlowGui::TTBCustomItem*> ProfileMRUItems() const;

    // Opens a document or link with the desktop's handler; true when it took it.
    bool ShellOpen(const std::string& target);
    // The maker's web site (the web link command).
    static const char* MakerUrl();

    // The file dialogs of the scheme and profile commands, set up and not shown.
    QFileDialog* CreateSchemeDialog(QWidget* parent);
    QFileDialog* CreateProfileDialog(QWidget* parent, bool save);

    // Construction asked the program to end (set-up failure, a scheme named on the command line
    // that did not open).
    bool TerminateRequested() const { return m_terminate; }
    bool AutomationMode() const { return m_automation; }
    bool ConfirmClose() const { return m_ConfirmClose; }
    Controller::CRootSchemeManager* SchemeManager() const { return m_SchemeManager; }
    const SSizeConstraints& Constraints() const { return m_constraints; }
    SBorderIcons BorderIcons() const { return m_borderIcons; }
    const std::vector<std::string>& ProfileMRU() const { return m_profileMRU; }
    // The folder the scheme open dialog starts in.
    const std::string& SchemeDialogFolder() const { return m_schemeFolder; }

    // The scheme open dialog: the chosen file, or nothing when the user cancelled. Tests replace it.
    std::function<std::optional<std::string>()> OnChooseSchemeFile;
    // The profile open (false) and save (true) dialogs, in the same way.
    std::function<std::optional<std::string>(bool save)> OnChooseProfileFile;
    // What ShellOpen hands a target to; the desktop's handler unless replaced (tests).
    std::function<bool(const std::string&)> OnShellOpen;
    // Called after the window closed.
    std::function<void()> OnClosed;

    // Designed parts.
    FlowGui::TMainFrame* Frame;
    FlowGui::TTBXToolbar* TBToolbarFile;
    FlowGui::TTBXToolbar* TBToolbarProfile;
    FlowGui::TTBXToolbar* TBToolbarHelp;
    QStatusBar* StatusBar;
    QTimer* TimerOpenFile;
    TLauncherAction FileOpen{"FileOpen", true, true};
    TLauncherAction ActionClose{"ActionClose", false, false};
    TLauncherAction FileExit{"FileExit", true, true};
    TLauncherAction ActionProfileOpen{"ActionProfileOpen", false, true};
    TLauncherAction ActionProfileSave{"ActionProfileSave", false, true};
    TLauncherAction ActionProfileRestore{"ActionProfileRestore", false, true};
    TLauncherAction ActionHelp{"ActionHelp", false, false};
    TLauncherAction ActionAbout{"ActionAbout", true, true};
    TLauncherAction ActionURL{"ActionURL", true, true};
    TLauncherAction ActionLockToolbars{"ActionLockToolbars", false, false};
    // The menus of the menu bar.
    FlowGui::TTBXSubmenuItem* MenuFile;
    FlowGui::TTBXSubmenuItem* MenuProfile;
    FlowGui::TTBXSubmenuItem* MenuView;
    FlowGui::TTBXSubmenuItem* MenuToolbars;
    FlowGui::TTBXSubmenuItem* MenuHelp;

    FlowGui::TTBXDock* DockTop() const;
    FlowGui::TTBXDock* DockLeft() const;
    FlowGui::TTBXDock* DockRight() const;
    FlowGui::TTBXDock* DockBottom() const;
    FlowGui::TTBXToolbar* MainMenu() const;
    QWidget* MainPanel() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildDesignedParts();
    void SetSchemeAreaVisible(bool visible);
    void CloseSchemeNow();
    void RequestTerminate() { m_terminate = true; }
    void FileOpenExecute();
    void ActionProfileOpenExecute();
    void ActionProfileSaveExecute();
    void ActionProfileRestoreExecute();
    std::optional<std::string> ChooseFile(QFileDialog* dialog);
    // Rebuilds the recent-profiles entries of the profile menu from m_profileMRU.
    void UpdateProfileMRUItems();
    // The record of the open scheme, all zeros without one.
    Controller::SWindowParams WindowRecord() const;

    std::unique_ptr<FlowGui::CGuiHost> m_guiHost;
    std::unique_ptr<FlowGui::CMainWindowHost> m_windowHost;
    std::unique_ptr<PLCore::CHelpManager> m_HelpManager;
    Controller::IProcessor* m_Processor = nullptr;
    Controller::CModulesFactory* m_ModulesFactory = nullptr;
    FlowCore::IEnvironmentInterface* m_Environment = nullptr;
    Controller::CRootSchemeManager* m_SchemeManager = nullptr;
    std::string m_DeviceInfo;
    bool m_ConfirmClose = false;
    bool m_schemeBusy = false;
    bool m_automation = false;
    bool m_terminate = false;
    std::string m_schemeFolder;
    std::string m_profileFolder;
    std::vector<std::string> m_profileMRU;
    std::vector<TStatusPanel*> m_statusPanels;
    QHBoxLayout* m_statusLayout = nullptr;
    std::vector<FlowGui::TTBCustomItem*> m_mruItems;
    SSizeConstraints m_constraints;
    SBorderIcons m_borderIcons;
};

} // namespace Launcher
