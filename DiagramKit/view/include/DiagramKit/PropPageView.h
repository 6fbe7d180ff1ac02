#pragma once
// A page plug-in in five steps (docs/writing-a-display-plugin.md has the whole recipe):
//   1. diagram_plugins/Sheet<Name>/ with the source and plotara_display_plugin(Sheet<Name>
//      SOURCES ... TYPE PAGE) in its CMakeLists.txt; diagram_plugins/CMakeLists.txt adds it.
//   2. A class derived from CPropPageView (a diagram page) or CPropPageTrace (a trace page) that
//      builds its frame in its constructor (CreateFrame, then the factories below).
//   3. GetName gives the page's name, placed in kPageOrder (DiagramKit/PluginNames.h).
//   4. DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, CLASS, "Name", "PROPPAGE") once.
//   5. A page that edits a filter (FilterAttached) shows only when the scheme includes it.
//
// The widget half of the property pages. A page plug-in derives from CPropPageView (a page of
// the diagram) or CPropPageTrace (a page of the selected traces) and builds its controls with
// the factories below, which give every page the same sizes and settings.
//
// A page's frame (GetFrame) is a QScrollArea whose widget is the page's tool window
// (m_ToolWindow): the plain controls are its children, placed in pixels. A page's toolbar is the
// window layer's toolbar (FlowGui::TTBXToolbar), which a host docks like its own: buttons that
// show the page's actions, and edits (a QLineEdit, a QComboBox or the project's spin edit with
// its caption before it) as control items. The frame and the toolbar belong to the page and die with it (also
// when the property-page window holds the frame).
//
// UI thread only.

#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "DiagramKit/Export.h"
#include "DiagramKit/PropPageBase.h"
#include "FlowCoreGui/Docking.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace OrbComp {
class TOrbSpinEdit;
}

namespace DiagramKit {

class TraceInterface;

class DIAGRAMKIT_API CPropPageView : public CPropPageBase {
public:
    CPropPageView();
    // Destroys the toolbar and the frame with everything on it.
    ~CPropPageView() override;

    // The frame (a QScrollArea*), null until CreateFrame.
    void* GetFrame() override;

    // The frame: a scroll area of width 215 and height m_PageHeight whose widget is the tool
    // window; kept in m_Frame.
    QScrollArea* CreateFrame();
    // The frame's width; 0 without a frame.
    int GetPageWidth() const;

    // ---- plain controls on the tool window, at (left, top) in pixels
    QCheckBox* CreateCheckBox(const std::string& caption, int left, int top);
    // A colour box: a combo box of the standard colours with their names, then "По умолчанию"
    // (clDefault) and "Другой..." (a custom colour); its current colour is the item's data
    // (a TColor), the button face first.
    QComboBox* CreateColorBox(int left, int top, int width);
    // A drop-down list without a selection, anchored to the right (left - 4).
    QComboBox* CreateComboBox(int left, int top, int width);
    QGroupBox* CreateGroupBox(const std::string& caption, int left, int top, int width,
                              int height);
    QLabel* CreateLabel(const std::string& caption, int left, int top);
    // The project's spin edit with the value, anchored to the right.
    OrbComp::TOrbSpinEdit* CreateOrbSpinEdit(double value, int left, int top, int width);
    // A button of height 22; with images and an index inside them, the image is its icon.
    QPushButton* CreateButton(const std::string& caption, int left, int top, int width,
                              const std::vector<QIcon>* images = nullptr, int imageIndex = -1);

    // ---- toolbar items (into m_ToolBar; null without a toolbar)
    // A button showing the action when one is given (the caption, when not empty, becomes its
    // hint), else a new checkable action with the caption.
    QAction* CreateTBXBitBtn(const std::string& caption, QAction* action);
    // The edits of the toolbar, the caption before them; each returns the editor.
    QLineEdit* CreateTBXEdit(int width, const std::string& caption);
    QComboBox* CreateTBXComboBox(int editWidth, int minimumWidth, const std::string& caption);
    OrbComp::TOrbSpinEdit* CreateTBXOrbSpinEdit(double value, int width,
                                                const std::string& caption);
    // Shows or hides a toolbar edit (the editor one of the three above gave) with its caption.
    void SetToolItemVisible(QWidget* edit, bool visible);
    bool ToolItemVisible(QWidget* edit) const;
    // The page's toolbar (m_ToolBar) with the caption, owned by the owner widget (the parent when
    // null), docked in the parent when that is a dock, else a child of the parent; hints shown.
    // ToolBar overrides call this on their first call.
    FlowGui::TTBXToolbar* CreateToolbar(QWidget* owner, QWidget* parent,
                                        const std::string& caption);
    // A menu item bound to the action: its caption, picture, enabled and checked state and its
    // key as the shortcut text; choosing it triggers the action.
    static void AddActionItem(IMenuBuilder* menu, QAction* action, int tag = 0);

    // A hidden floating tool window with the caption, child of the parent.
    QWidget* CreateToolWindow(QWidget* parent, const std::string& caption);

    // The widget a control of the factories sits on, for a derived page's own controls.
    QWidget* ToolWindow() const { return m_ToolWindow; }
    FlowGui::TTBXToolbar* ToolBarWidget() const { return m_ToolBar; }
    // The chart widget of the page's diagram: the owner of the page's boxes, file dialogs and
    // pop-ups. Null without a diagram or while no view shows it.
    QWidget* ChartWindow() const;
    // A warning box with an OK button, owned by the chart window.
    void ShowWarning(const std::string& caption, const std::string& text) const;
    // A warning box asking Yes or No, owned by the chart window; true for Yes.
    bool AskWarning(const std::string& caption, const std::string& text) const;
    // The folder of a file name with its trailing separator; empty for a bare name.
    static std::string FolderOf(const std::string& fileName);
    // A trace holds data when it shows points and all of its source's.
    static bool HoldsData(TraceInterface* trace);
    // The translated text that names one trace without complete data.
    static std::string EmptyTraceText(const std::string& traceName);

protected:
    // The frame resized: the tool window follows its width.
    void OnFrameResize();
    void AddToolItem(QWidget* host);

    QPointer<QScrollArea> m_Frame;
    QPointer<FlowGui::TTBXToolbar> m_ToolBar;
    QPointer<QWidget> m_ToolWindow;

private:
    class FrameResizeFilter;
    friend class FrameResizeFilter;
};

// A page of the diagram's selected traces.
class DIAGRAMKIT_API CPropPageTrace : public CPropPageView {
public:
    CPropPageTrace();
    ~CPropPageTrace() override;

    void Apply() override;
    std::string GetHint() override;
    std::string GetName() override;
    // The translation of "Трасса": every trace page shares one group.
    std::string GetType() override;
    std::string FilterAttached() override;
    // The selected traces of the diagram, taken now.
    void SetSelection() override;
    // UpdateTracesTypes.
    void Update() override;
    void DiagramUpdate() override;
    void PrepareMenu(IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;
    void KeyDown(void* sender, std::uint16_t& key, unsigned shift) override;

    // The kinds of the diagram's selected traces, taken now.
    void UpdateTracesTypes();
    void RemoveTraces();
    // Null past the count.
    TraceInterface* GetSelTrace(unsigned index) const;
    unsigned GetSelTracesCount() const { return static_cast<unsigned>(m_SelTraces.size()); }
    bool StaticSelected() const { return m_StaticSelected; }
    bool MathSelected() const { return m_MathSelected; }
    bool SinglePointSelected() const { return m_SinglePointSelected; }
    bool SmithCoorSystem() const { return m_SmithSelected; }

protected:
    std::vector<TraceInterface*> m_SelTraces; // not owned
    bool m_SinglePointSelected = false;
    bool m_MathSelected = false;
    bool m_StaticSelected = false;
    bool m_SmithSelected = false;
};

} // namespace DiagramKit
