#pragma once
// CCalibrationPropertyToolWindow: how run wizard nodes appear in the main window. Either a
// toolbar with one start item (run and power mode, and a wizard without a wired output
// "correction") or a small docked tool window with the correction check box and the
// calibration button (a wizard with the output "correction" wired). Nodes of one group share
// one window through the tool-window switcher; the last node that leaves it destroys it.
//
// User-interface thread only.

#include <QAction>
#include <QPointer>
#include <memory>
#include <string>

#include "FlowCoreGui/PropertyToolWindow.h"

namespace RunWizard {

class TNodeRunWizard;

// The pictures: `Images`, eight of 16 x 16 for menu and toolbar items, and `ImageButton`, two
// of 32 x 16 for the tool window's button. Indices of `Images`:
enum ERunWizardImage : int {
    kImageStart = 0,       // start, run mode with bit 0 set
    kImageRunning = 1,     // the node runs
    kImageCalibration = 2, // the calibration menu item (tool-window form)
    kImageStartAll = 3,    // start all nodes of the group
    kImageRunningAll = 4,  // a node of the group runs
    kImagePower = 5,       // power mode
    kImageStartSingle = 7, // start, run mode with bit 0 clear
};

class TRunWizardGraphDataModule {
public:
    TRunWizardGraphDataModule();
    FlowGui::TImageList Images;
    FlowGui::TImageList ImageButton;
};

class CCalibrationPropertyToolWindow : public FlowGui::CPropertyToolWindow {
public:
    // Takes power mode, run mode and "sweepall" from `creator`.
    CCalibrationPropertyToolWindow(const TNodeRunWizard& creator, QWidget* parent, bool evenRunMode,
                                   bool sweepAll);
    ~CCalibrationPropertyToolWindow() override;

    // The tool-window form: check box (width 120) and "Калибр." button (width 110), menu items
    // 0 and 1 under `menuPath`, then Arrange.
    void BuildToolWindow(const std::string& name, const std::string& dock, int row,
                         const std::string& menuPath);
    // The toolbar form: the start item (caption, hint), menu item 0 under `menuPath` (caption
    // unless blank, shortcut in text form); `fixed` keeps the toolbar from floating.
    void BuildToolBar(const std::string& name, const std::string& dock, const std::string& caption,
                      int row, const std::string& menuPath, const std::string& buttonCaption,
                      const std::string& hint, const std::string& hotKey, bool fixed);

    void InternalOnValidate(QObject* sender) override;
    void Arrange() override;
    void OnUpdate(FlowGui::CToolWinController* updated) override;
    void SetControlValue(int index, double value, bool silent, QObject* sender) override;
    void SetAllControlsEnabled(bool enable) override;
    // The picture and check mark of the start control for `node`.
    void UpdateStartButton(TNodeRunWizard* node);

    QAction* ActionStart() const { return m_actionStart; }
    QAction* ActionCorrection() const { return m_actionCorrection; }
    FlowGui::TTBXItem* StartItem() const { return m_startItem; }
    FlowGui::TTBCustomItem* StartMenuItem() const { return m_startMenuItem; }
    FlowGui::TTBXToolbar* ToolBar() const { return m_toolBar; }
    // The index in `Images` the start action shows.
    int StartImage() const { return m_startImage; }
    const TRunWizardGraphDataModule& Graphics() const { return *m_graphics; }

private:
    void SetStartImage(int index);

    std::unique_ptr<TRunWizardGraphDataModule> m_graphics;
    bool m_powerMode = false;
    QPointer<FlowGui::TTBXItem> m_startItem;
    QPointer<FlowGui::TTBCustomItem> m_startMenuItem;
    QPointer<FlowGui::TTBXToolbar> m_toolBar;
    bool m_runModeEven = false;
    bool m_sweepAll = false;
    bool m_correctionDisallowed = false;
    QAction* m_actionStart = nullptr;
    QAction* m_actionCorrection = nullptr;
    QPointer<QWidget> m_parent;
    int m_startImage = -1;
};

} // namespace RunWizard
