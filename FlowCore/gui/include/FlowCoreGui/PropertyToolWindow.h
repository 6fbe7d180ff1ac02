#pragma once
// CPropertyToolWindow: the base of the nodes' parameter panels. A docked tool window (or a
// toolbar) holds numeric spin edits, check boxes, combo boxes, image buttons and toolbar items,
// each an entry reachable by index or by the name it was added with. One or more controllers
// (CToolWinController, see ToolWinSwitcher.h) register on a window; the window shows the values
// of the active controller, greys everything out unless exactly one controller is active, marks
// edited values in light yellow until the controller confirms them and passes every user action
// to the active controllers. A status text set by a controller locks the window and shows the
// information button, whose click explains the lock.
//
// Values are doubles: a spin edit its value; a check box 1 (ticked), 0 (clear) or NaN (grayed);
// a combo box its item index, NaN without selection; a toolbar item 1 or 0 for its check mark;
// an image button 1 while its action is being validated, else 0.
//
// Actions are QActions. A check box or button "shows" an action: it takes the action's caption,
// enabled and checked state, and a click triggers it. Menu and toolbar items bound to an action
// follow its enabled and checked state.
//
// Everything runs on the user-interface thread.

#include <QCheckBox>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlowCoreGui/CoolButton.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/Export.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

namespace OrbComp {
class TOrbSpinEdit;
}

namespace FlowGui {

class CToolWinController;

// Where a control's label goes (SetControlPos). Other values place the control alone.
enum TLabelPosition : int { lpAbove = 0, lpBelow = 1, lpLeft = 2, lpRight = 3 };

// A rectangle by its edges; Right and Bottom lie just past the area.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// Pictures of equal size, picked by index.
using TImageList = QList<QPixmap>;

// A check box in toolbar style: flat, as large as its content.
class FLOWGUI_API TTBXCheckBox : public QCheckBox {
public:
    explicit TTBXCheckBox(QWidget* parent = nullptr);
};

class FLOWGUI_API CPropertyToolWindow {
public:
    // One added control (or an empty place that keeps later indexes in line).
    struct SCtrl {
        QPointer<QWidget> control;
        QPointer<QLabel> label;
        int labelPosition = lpAbove;
        QPointer<TTBCustomItem> menuItem;
        QPointer<TTBXItem> item;
        // Set when the user changed the control; the window never clears it.
        bool changed = false;
        // The control's name when it was added (empty without control).
        QString name;
        // The action the control shows, if any.
        QPointer<QAction> action;
    };

    // Light yellow of an edited value that is not yet confirmed.
    static constexpr QRgb kEditedColor = 0xFFFFFF99;

    CPropertyToolWindow();
    // Frees the controls, labels, menu items, toolbar items, the information button and the
    // window. Virtual, so that a window derived from this one may be destroyed through the
    // pointer the switcher hands back.
    virtual ~CPropertyToolWindow();
    CPropertyToolWindow(const CPropertyToolWindow&) = delete;
    CPropertyToolWindow& operator=(const CPropertyToolWindow&) = delete;

    // ------------------------------------------------------------ windows
    // A tool window in the dock `dockName` below `parent`, not listed in the view menu (so
    // without close button); resizing it arranges the controls. Then the information button.
    void CreateToolWin(QWidget* parent, const char* name, const char* dockName,
                       const char* caption, int dockRow);
    // A toolbar (named `name` + "___TB") in the toolbar dock `dockName`; listed in the view
    // menu when `registerTool`. Controls are shown as its items. ExCreateToolBar's result.
    int CreateToolBar(QWidget* parent, const char* name, const char* dockName,
                      const char* caption, int dockRow, bool registerTool);
    // The information button on the window: hidden, at (5, 2), in front; its click shows the
    // lock message.
    void CreateCoolButton();

    // ------------------------------------------------------------ adding controls
    // Each control and label is placed on the window; every call appends one entry and
    // returns the new control.

    // A spin edit (85 wide, minimum and maximum 0) and its label, named when `labelName` is
    // not empty; a hint is set on both.
    OrbComp::TOrbSpinEdit* AddEdit(const QString& name, double value, const QString& labelName,
                                   const QString& labelCaption, const QString& hint);
    // A toolbar-style check box, no label; a click validates.
    TTBXCheckBox* AddTBCheckBox(const QString& name, const QString& caption, bool checked);
    // A check box across the window. With an action it shows the action and the action's
    // execution reaches InternalOnChange; without, a click validates.
    QCheckBox* AddCheckBox(const QString& name, const QString& caption, QAction* action,
                           bool checked);
    // A combo box without selection; `item` (unless a null QString) is its one entry. A choice
    // is an edit, validated at once. With a label name (not a null QString) a label with the
    // caption and hint.
    QComboBox* AddComboBox(const QString& name, const QString& item, const QString& labelName,
                           const QString& labelCaption, const QString& hint);
    // An image button; with an image list and an index of 0 or more that picture is its glyph
    // (grayed when disabled). A click validates.
    QPushButton* AddButton(const QString& name, const QString& caption, int imageIndex,
                           const TImageList* images);
    // A toolbar item bound to `action` (the caller puts it into a toolbar); its entry has no
    // control. The window frees it.
    TTBXItem* AddItem(const QString& name, const QString& caption, QAction* action,
                      int imageIndex);
    // An entry without anything.
    void AddEmptyControl();
    // A main-menu item at `path` (not an entry). With an action it follows the action but
    // keeps its own caption (unless that is empty). A click validates, with the item as sender.
    TTBCustomItem* AddMenuItem(QWidget* parent, const QString& path, QAction* action);
    // Gives entry `index` a menu item (once); an empty window gets entry 0 first.
    void SetMenuItem(int index, QWidget* parent, const QString& path, QAction* action);
    // Appends an entry.
    void ControlToList(QWidget* control, QLabel* label, TTBXItem* item);
    // Lets control `index` show `action` (the caption, enabled and checked state follow it);
    // the control's own click handling stays.
    void SetControlAction(unsigned index, QAction* action);

    // ------------------------------------------------------------ values and properties
    // The index of the first entry added with this name, else -1.
    int GetControlIndex(const QString& name) const;
    // 0 outside the list and for entries without value.
    double GetValue(int index) const;
    double GetValue(const QString& name) const;
    // A spin edit takes the value (with `silent` without change event); a check box NaN as
    // grayed, non-zero as ticked, 0 as clear (without `silent` a new state counts as a click);
    // a combo box NaN as no selection, else the truncated value as item index.
    void SetValue(int index, double value, bool silent);
    void SetValue(const QString& name, double value, bool silent);
    void SetIncrement(unsigned index, double increment);
    double GetIncrement(unsigned index) const;
    void SetAutoIncrement(unsigned index, bool on);
    bool GetAutoIncrement(unsigned index) const;
    void SetAutoIncrementEnabled(unsigned index, bool on);
    bool GetAutoIncrementEnabled(unsigned index) const;
    void SetPercent(unsigned index, bool on);
    bool GetPercent(unsigned index) const;
    bool GetChanged(const QString& name) const;

    unsigned GetControlCount() const { return static_cast<unsigned>(m_controls.size()); }
    QWidget* GetControl(unsigned index) const;
    QWidget* GetControl(const QString& name) const;
    TTBXItem* GetItem(unsigned index) const;
    TTBCustomItem* GetMenuItem(int index) const;
    // The tool window or toolbar, or null.
    TTBCustomDockableWindow* GetToolWin() const { return m_window; }
    TCoolButton* GetCoolButton() const { return m_coolButton; }
    const SCtrl& Entry(unsigned index) const { return m_controls.at(index); }

    // Hint of the control and its label. Throws std::out_of_range outside the list.
    void SetHint(unsigned index, const QString& text);
    // Enables the control (unless it is a read-only spin edit), its label and its action; the
    // entry's toolbar and menu items independently.
    void EnableControl(unsigned index, bool enable);
    void EnableControl(const QString& name, bool enable);
    // Light yellow on every enabled spin edit and combo box when not `valid`, else the normal
    // colour.
    void SetValidColor(bool valid);
    // Places control and label: the label above, below, left or right of the control; with
    // `alignRight` against the right edge of the parent (4 pixels off); `controlRight` puts a
    // control with its label on the left against that edge.
    void SetControlPos(int index, int top, int left, int position, bool controlRight,
                       bool alignRight);
    // The rectangle of control and label together (see SetControlPos).
    TRect GetControlPos(int index) const;
    // A non-empty status locks the window and shows the information button with the text.
    void SetStatus(const std::string& text);
    const std::string& GetStatus() const { return m_status; }
    // The message box that explains the lock.
    void ShowStatus();

    // Handlers a derived window may set: the change handler runs after the base's change
    // handling; the validate handler replaces the validation of the controllers.
    std::function<void(QObject* sender)> OnChange;
    std::function<void(QObject* sender)> OnValidate;

    // The action being validated (only while the controllers' Validate runs).
    QAction* ValidatedAction() const { return m_validatedAction; }

    // ------------------------------------------------------------ overridable operations
    virtual void InternalOnChange(QObject* sender);
    virtual void InternalOnValidate(QObject* sender);
    virtual void InternalOnSetAutoIncrement(QObject* sender);
    virtual void InternalOnSetIncrement(QObject* sender);
    virtual void InternalOnSetPercent(QObject* sender);
    // Stacks the controls downwards, labels on their left, 5 pixels apart.
    virtual void Arrange();
    // Shows the active controllers' state: status text, confirmed colour; NaN in every control
    // when none is active; usable only while exactly one is.
    virtual void OnUpdate(CToolWinController* controller);
    // Does nothing here.
    virtual void SetControlValue(int index, double value, bool silent, QObject* sender);
    virtual void SetAllControlsEnabled(bool enable);

private:
    // Where controls go: the tool window's client area or the toolbar.
    QWidget* Place() const;
    // Shows a new control (and label) on a toolbar window.
    void ShowOnToolbar(QWidget* widget);
    bool InRange(unsigned index, const char* function) const;
    // The spin edit at `index`; null (reported when out of range) otherwise.
    OrbComp::TOrbSpinEdit* SpinEditAt(unsigned index, const char* function) const;
    void ConnectSpinEdit(OrbComp::TOrbSpinEdit* edit);
    // A click on a check box, by the user or by SetValue.
    void CheckBoxClicked(QCheckBox* box);
    // The box's action takes the box's check mark without executing.
    void SyncAction(QCheckBox* box);
    void ExecuteActionOnce(QAction* action);
    void LinkControl(QWidget* control, QAction* action);

    std::vector<SCtrl> m_controls;
    std::string m_status;
    QPointer<TTBCustomDockableWindow> m_window;
    QPointer<TCoolButton> m_coolButton;
    QAction* m_validatedAction = nullptr;
    // Context of the connections this window makes to actions.
    std::unique_ptr<QObject> m_context;
    // Actions whose execution reaches InternalOnChange.
    std::vector<QPointer<QAction>> m_boundActions;
    // Set while a control is brought in line with its action.
    bool m_syncing = false;
};

} // namespace FlowGui
