/*
 * Builds a tool window or toolbar whose controls sit in one ordered list, addressed by index or by
 * object name. The Add methods create a widget, wire its events and append an entry, so the window
 * must be created first. User input runs through InternalOnChange, which paints values as edited,
 * and InternalOnValidate, which calls OnValidate or else the active controllers. In the other
 * direction OnUpdate takes status and validity from those controllers and enables or blocks the
 * controls. While m_syncing is set, a check mark passed between a box and its action does not
 * count as a click.
 */
#include "FlowCoreGui/PropertyToolWindow.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "FlowCore/Export.h"
#include "FlowCoreGui/CoolButton.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanComponents/OrbButtons.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace FlowGui {

namespace {

const char* const kUnit = "PropertyToolWindow";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ReportIndex(const char* function)
{
    PLCore::Assert("Index out of bounds", kUnit, function);
}

// Gives null for a null control as well as for another type, so callers need no check of their
// own.
OrbComp::TOrbSpinEdit* AsSpinEdit(QWidget* control)
{
    return dynamic_cast<OrbComp::TOrbSpinEdit*>(control);
}

// Spin edits and combo boxes show whether their value is confirmed.
void Paint(QWidget* control, bool edited)
{
    if (!edited) {
        // A default palette sets no colours of its own, so the control returns to the inherited
        // look.
        control->setPalette(QPalette());
        return;
    }
    // Only the edit area: a combo box draws it with the button colour, a spin edit with the
    // base colour (its button block keeps the normal look).
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(CPropertyToolWindow::kEditedColor));
    if (!AsSpinEdit(control))
        palette.setColor(QPalette::Button, QColor::fromRgb(CPropertyToolWindow::kEditedColor));
    control->setPalette(palette);
}

// NaN shows as a grayed box, 0 as unticked and other numbers as ticked. The third state is
// switched off again for a real value, so that a user's click cannot cycle through grayed.
void SetCheckValue(QCheckBox* box, double value)
{
    if (std::isnan(value)) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setCheckState(value != 0 ? Qt::Checked : Qt::Unchecked);
        box->setTristate(false);
    }
}

// Reads back what SetCheckValue shows. Only the state survives, not the number: a value of 5 ticks
// the box and comes back as 1.
double CheckValue(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::PartiallyChecked:
        return kNaN;
    case Qt::Checked:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// SetStatus tells these boxes from plain QCheckBox ones by their type.
TTBXCheckBox::TTBXCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setAutoFillBackground(false);
}

// The context object is the receiver of the signal connections whose lambdas hold this. Deleting
// it ends them together, whatever becomes of the widgets that send the signals.
CPropertyToolWindow::CPropertyToolWindow() : m_context(std::make_unique<QObject>()) {}

CPropertyToolWindow::~CPropertyToolWindow()
{
    // Nothing may reach this object any more from an action or a control.
    m_context.reset();
    // A spin edit reports through callback members, not signals, so the context's deletion does
    // not silence it and the callbacks are cleared by hand before the edit is deleted.
    for (SCtrl& entry : m_controls) {
        if (auto* edit = AsSpinEdit(entry.control))
            edit->OnChange = edit->OnValidate = edit->OnSetAutoIncrement =
                edit->OnSetIncrement = edit->OnSetPercent = nullptr;
        delete entry.control.data();
        delete entry.label.data();
        if (entry.menuItem)
            DestroyMenuItem(entry.menuItem);
        delete entry.item.data();
    }
    delete m_coolButton.data();
    // The list is emptied before the window goes, so a resize handled during its destruction finds
    // nothing to arrange.
    m_controls.clear();
    if (m_window)
        DestroyToolWindow(m_window);
}

// ---------------------------------------------------------------- windows

void CPropertyToolWindow::CreateToolWin(QWidget* parent, const char* name, const char* dockName,
                                        const char* caption, int dockRow)
{
    TTBXToolWindow* window = nullptr;
    ExCreateToolWindow(window, parent, name, dockName, caption, dockRow, false, nullptr);
    m_window = window;
    // The controls of a tool window are placed by hand, so the layout is repeated on a resize; a
    // toolbar places its own items and needs no such handler.
    TWOnResize(window, [this](QObject*) { Arrange(); });
    // Must follow the assignment of m_window, because the button is parented to what Place
    // returns.
    CreateCoolButton();
}

int CPropertyToolWindow::CreateToolBar(QWidget* parent, const char* name, const char* dockName,
                                       const char* caption, int dockRow, bool registerTool)
{
    TTBXToolbar* toolbar = nullptr;
    const int result =
        ExCreateToolBar(toolbar, parent, name, dockName, caption, dockRow, registerTool);
    m_window = toolbar;
    return result;
}

void CPropertyToolWindow::CreateCoolButton()
{
    QWidget* place = Place();
    if (!place)
        return;
    auto* button = new TCoolButton(place);
    button->setObjectName(QStringLiteral("CoolButton"));
    // Stays hidden until SetStatus receives a text; a click then explains through ShowStatus why
    // the window is blocked.
    button->hide();
    button->SetImageIndex(0);
    button->SetImageHotIndex(1);
    button->move(5, 2);
    button->raise();
    button->OnClick = [this] { ShowStatus(); };
    m_coolButton = button;
}

// The parent for new controls: the client area of a tool window, or the toolbar itself. Null while
// there is no window.
QWidget* CPropertyToolWindow::Place() const
{
    if (auto* tool = dynamic_cast<TTBXToolWindow*>(m_window.data()))
        return tool->Client();
    return m_window;
}

// Does nothing in a tool window, where SetControlPos does the placing. On a toolbar the order of
// these calls is the order of the items.
void CPropertyToolWindow::ShowOnToolbar(QWidget* widget)
{
    if (auto* toolbar = dynamic_cast<TTBXToolbar*>(m_window.data()))
        toolbar->Items()->Add(new TTBControlItem(widget));
}

// ---------------------------------------------------------------- adding controls

void CPropertyToolWindow::ControlToList(QWidget* control, QLabel* label, TTBXItem* item)
{
    // Appends one entry, whose position becomes the control's index for the rest of the class. Any
    // of the three pointers may be null.
    SCtrl entry;
    entry.control = control;
    entry.label = label;
    entry.item = item;
    // The name is copied once, so the object name must be set before this call and a later change
    // of it is not seen by the look-up. Items get no name here and are reached by index.
    if (control)
        entry.name = control->objectName();
    m_controls.push_back(std::move(entry));
}

// These callbacks hold this without being tied to m_context, which is why the destructor has to
// clear them.
void CPropertyToolWindow::ConnectSpinEdit(OrbComp::TOrbSpinEdit* edit)
{
    edit->OnChange = [this](QObject* sender) { InternalOnChange(sender); };
    edit->OnValidate = [this](QObject* sender) { InternalOnValidate(sender); };
    edit->OnSetAutoIncrement = [this](QObject* sender) { InternalOnSetAutoIncrement(sender); };
    edit->OnSetIncrement = [this](QObject* sender) { InternalOnSetIncrement(sender); };
    edit->OnSetPercent = [this](QObject* sender) { InternalOnSetPercent(sender); };
}

OrbComp::TOrbSpinEdit* CPropertyToolWindow::AddEdit(const QString& name, double value,
                                                    const QString& labelName,
                                                    const QString& labelCaption,
                                                    const QString& hint)
{
    QWidget* place = Place();
    auto* edit = new OrbComp::TOrbSpinEdit(place);
    edit->setObjectName(name);
    edit->SetValue(value);
    edit->SetMinValue(0);
    edit->SetMaxValue(0);
    edit->resize(85, 10);   // raised to the edit's least height
    // Connected only after the starting value is set, so that value does not count as an edit.
    ConnectSpinEdit(edit);
    auto* label = new QLabel(labelCaption, place);
    if (!labelName.isEmpty())
        label->setObjectName(labelName);
    label->adjustSize();
    if (!hint.isEmpty()) {
        edit->setToolTip(hint);
        label->setToolTip(hint);
    }
    // The label goes in first so that it stands before its edit on a toolbar.
    ShowOnToolbar(label);
    ShowOnToolbar(edit);
    ControlToList(edit, label, nullptr);
    return edit;
}

TTBXCheckBox* CPropertyToolWindow::AddTBCheckBox(const QString& name, const QString& caption,
                                                 bool checked)
{
    auto* box = new TTBXCheckBox(Place());
    box->setObjectName(name);
    box->setText(caption);
    box->setChecked(checked);
    box->adjustSize();
    // Setting the check state from code does not emit clicked, so a programmatic change reaches
    // CheckBoxClicked only where SetValue calls it.
    QObject::connect(box, &QCheckBox::clicked, m_context.get(), [this, box] {
        box->setTristate(false);   // a grayed box clicked by the user is ticked
        CheckBoxClicked(box);
    });
    ShowOnToolbar(box);
    ControlToList(box, nullptr, nullptr);
    return box;
}

QCheckBox* CPropertyToolWindow::AddCheckBox(const QString& name, const QString& caption,
                                            QAction* action, bool checked)
{
    QWidget* place = Place();
    auto* box = new QCheckBox(place);
    box->setObjectName(name);
    box->setText(caption);
    box->setChecked(checked);
    int width = place ? place->width() : 0;
    // In a tool window the box spans the client area; elsewhere it takes the width of its parent,
    // or 0 without one.
    if (auto* tool = dynamic_cast<TTBXToolWindow*>(m_window.data()))
        width = tool->ClientAreaWidth();
    box->resize(width, 18);
    QObject::connect(box, &QCheckBox::clicked, m_context.get(), [this, box] {
        box->setTristate(false);
        CheckBoxClicked(box);
    });
    ShowOnToolbar(box);
    ControlToList(box, nullptr, nullptr);
    if (action) {
        // The action's execution reaches the change handler.
        ExecuteActionOnce(action);
        // Takes over the action's text, enabled state and check mark at once and on later changes.
        LinkControl(box, action);
        // ControlToList has just appended this box, so the last entry is its own.
        m_controls.back().action = action;
    }
    return box;
}

QComboBox* CPropertyToolWindow::AddComboBox(const QString& name, const QString& item,
                                            const QString& labelName,
                                            const QString& labelCaption, const QString& hint)
{
    QWidget* place = Place();
    auto* combo = new QComboBox(place);
    combo->setObjectName(name);
    combo->resize(110, 25);
    if (!item.isNull())
        combo->addItem(item);
    // Adding the first item to an empty combo box selects it. The selection is removed so that the
    // box starts without a value and GetValue gives NaN.
    combo->setCurrentIndex(-1);
    if (!hint.isEmpty())
        combo->setToolTip(hint);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so SetValue
    // can change the selection without marking an edit.
    QObject::connect(combo, &QComboBox::activated, m_context.get(),
                     [this, combo] { InternalOnChange(combo); });
    QLabel* label = nullptr;
    // A null label name means no label at all, while an empty but non-null one makes a label
    // without an object name.
    if (!labelName.isNull()) {
        label = new QLabel(labelCaption, place);
        if (!labelName.isEmpty())
            label->setObjectName(labelName);
        label->setToolTip(hint);
        label->adjustSize();
        ShowOnToolbar(label);
    }
    ShowOnToolbar(combo);
    ControlToList(combo, label, nullptr);
    return combo;
}

QPushButton* CPropertyToolWindow::AddButton(const QString& name, const QString& caption,
                                            int imageIndex, const TImageList* images)
{
    auto* button = new OrbComp::TOrbBitBtn(Place());
    button->setText(caption);
    button->setObjectName(name);
    button->resize(85, 22);
    // The index is checked against the list, so -1 or an index past its end simply leaves the
    // button without a picture.
    if (images && imageIndex >= 0 && imageIndex < images->size()) {
        button->SetGlyph(OrbComp::TwoStateGlyph(images->at(imageIndex)));
        button->SetNumGlyphs(2);
    }
    // A press holds no value to mark as edited, so it goes straight to validation.
    QObject::connect(button, &QPushButton::clicked, m_context.get(),
                     [this, button] { InternalOnValidate(button); });
    ShowOnToolbar(button);
    ControlToList(button, nullptr, nullptr);
    return button;
}

TTBXItem* CPropertyToolWindow::AddItem(const QString& name, const QString& caption,
                                       QAction* action, int imageIndex)
{
    auto* item = new TTBXItem(caption);
    item->setObjectName(name);
    // Toolbars show items with image and text and never turn a caption upright.
    item->SetImageIndex(imageIndex);
    if (action) {
        item->SetIcon(action->icon()); // a node's picture (PictureIcon) shows on its button
        const QPointer<QAction> bound(action);
        // Copies the action's state to the item, once now and again on each change. The check mark
        // is left alone for an action that cannot be checked.
        auto follow = [item, bound] {
            item->SetEnabled(bound->isEnabled());
            if (bound->isCheckable())
                item->SetChecked(bound->isChecked());
        };
        follow();
        // The item is the receiver, so the connection ends with whichever of the two is deleted
        // first.
        QObject::connect(action, &QAction::changed, item, follow);
        // The guarded pointer turns a click into nothing once the action has been deleted.
        item->OnClick = [bound](TTBCustomItem*) {
            if (bound)
                bound->trigger();
        };
    }
    ControlToList(nullptr, nullptr, item);
    return item;
}

// Takes up an index without any widget. SetMenuItem can later attach a menu item to such an entry.
void CPropertyToolWindow::AddEmptyControl()
{
    ControlToList(nullptr, nullptr, nullptr);
}

// Creates the item and lets it follow the action's state, but does not record it in the list;
// SetMenuItem does that. Null when the item cannot be created.
TTBCustomItem* CPropertyToolWindow::AddMenuItem(QWidget* parent, const QString& path,
                                                QAction* action)
{
    TTBCustomItem* item = CreateMenuItem(parent, path, false);
    if (!item)
        return nullptr;
    if (action) {
        // The item keeps the caption its path gave it, unless that is empty.
        if (item->Caption().isEmpty())
            item->SetCaption(action->text());
        const QPointer<QAction> bound(action);
        auto follow = [item, bound] {
            item->SetEnabled(bound->isEnabled());
            if (bound->isCheckable())
                item->SetChecked(bound->isChecked());
        };
        follow();
        QObject::connect(action, &QAction::changed, item, follow);
    }
    // A click validates with the item itself as sender; it does not trigger the action.
    item->OnClick = [this](TTBCustomItem* sender) { InternalOnValidate(sender); };
    return item;
}

void CPropertyToolWindow::SetMenuItem(int index, QWidget* parent, const QString& path,
                                      QAction* action)
{
    // With an empty list, index 0 is made available first, so a window without controls can still
    // own a menu item.
    if (m_controls.empty())
        AddEmptyControl();
    // An entry keeps the first menu item it gets; a second call for the same index creates
    // nothing.
    if (index < 0 || index >= static_cast<int>(m_controls.size()) || m_controls[index].menuItem)
        return;
    TTBCustomItem* item = AddMenuItem(parent, path, action);
    m_controls[index].menuItem = item;
}

// Binds an action to an entry added earlier. An index out of range is reported, a null action is
// ignored without a report, and the action's trigger is not connected here as it is in
// AddCheckBox.
void CPropertyToolWindow::SetControlAction(unsigned index, QAction* action)
{
    if (!InRange(index, "CPropertyToolWindow::SetControlAction") || !action)
        return;
    SCtrl& entry = m_controls[index];
    entry.action = action;
    if (entry.control)
        LinkControl(entry.control, action);
}

// Several boxes may share one action. Connecting it a second time would run InternalOnChange twice
// for one trigger, so the actions already connected are remembered.
void CPropertyToolWindow::ExecuteActionOnce(QAction* action)
{
    for (const QPointer<QAction>& bound : m_boundActions)
        if (bound == action)
            return;
    m_boundActions.emplace_back(action);
    QObject::connect(action, &QAction::triggered, m_context.get(),
                     [this, action] { InternalOnChange(action); });
}

// Makes a button or check box mirror its action; other widgets are left as they are. The button is
// the receiver of the connection, so the mirroring ends when it is deleted.
void CPropertyToolWindow::LinkControl(QWidget* control, QAction* action)
{
    auto* button = dynamic_cast<QAbstractButton*>(control);
    if (!button)
        return;
    const QPointer<QAction> bound(action);
    // The check mark is taken over only when the action's changes, so a grayed box stays
    // grayed while the action is merely enabled or disabled.
    auto lastChecked = std::make_shared<int>(-1);
    auto follow = [this, button, bound, lastChecked] {
        if (!bound)
            return;
        // The former value is restored at the end instead of false, so a nested run does not end
        // the syncing of the outer one.
        const bool wasSyncing = m_syncing;
        m_syncing = true;
        button->setText(bound->text());
        // A tool tip equal to the text adds nothing and would replace a hint set on the control.
        if (!bound->toolTip().isEmpty() && bound->toolTip() != bound->text())
            button->setToolTip(bound->toolTip());
        button->setEnabled(bound->isEnabled());
        auto* box = dynamic_cast<QCheckBox*>(button);
        // For example, an unchecked action leaves 0 here. If SetValue then grays the box and the
        // action is disabled, the comparison is 0 against 0 and the box stays grayed.
        if (box && bound->isCheckable() && *lastChecked != int(bound->isChecked())) {
            *lastChecked = bound->isChecked();
            box->setTristate(false);
            box->setChecked(bound->isChecked());
        }
        m_syncing = wasSyncing;
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
}

// Carries a silently set mark over to the action. A grayed box has no counterpart there and
// changes nothing. QAction::setChecked does not emit triggered, so no change or validation follows
// from it.
void CPropertyToolWindow::SyncAction(QCheckBox* box)
{
    if (box->checkState() == Qt::PartiallyChecked)
        return;
    for (const SCtrl& entry : m_controls)
        if (entry.control == box && entry.action && entry.action->isCheckable() &&
            entry.action->isChecked() != box->isChecked()) {
            const bool wasSyncing = m_syncing;
            m_syncing = true;
            entry.action->setChecked(box->isChecked());
            m_syncing = wasSyncing;
        }
}

// Handles a click, and also a new state that SetValue sets without the silent flag. Changes made
// while syncing are echoes of the action and end here.
void CPropertyToolWindow::CheckBoxClicked(QCheckBox* box)
{
    if (m_syncing)
        return;
    QAction* action = nullptr;
    for (const SCtrl& entry : m_controls)
        if (entry.control == box)
            action = entry.action;
    // A box without an action is validated directly, with itself as sender, and passes by
    // InternalOnChange.
    if (!action) {
        InternalOnValidate(box);
        return;
    }
    // The action takes the box's check mark, then executes.
    if (action->isCheckable() && box->checkState() != Qt::PartiallyChecked &&
        action->isChecked() != box->isChecked()) {
        // Changing the action makes it update its boxes in turn; the flag keeps that from being
        // taken for another click.
        m_syncing = true;
        action->setChecked(box->isChecked());
        m_syncing = false;
    }
    // Setting the action's mark has not triggered it, so the change handler is called by hand with
    // the action as sender.
    InternalOnChange(action);
}

// ---------------------------------------------------------------- values and properties

int CPropertyToolWindow::GetControlIndex(const QString& name) const
{
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Reads the value according to the type of the control. An index out of range, an empty entry or a
// control of another kind gives 0.
double CPropertyToolWindow::GetValue(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_controls.size()))
        return 0;
    const SCtrl& entry = m_controls[index];
    QWidget* control = entry.control;
    if (auto* edit = AsSpinEdit(control))
        return edit->GetValue();
    if (auto* box = dynamic_cast<QCheckBox*>(control))
        return CheckValue(box);
    // No selection is NaN, which keeps it apart from the first item, whose index is 0.
    if (auto* combo = dynamic_cast<QComboBox*>(control))
        return combo->currentIndex() < 0 ? kNaN : combo->currentIndex();
    if (entry.item)
        return entry.item->Checked() ? 1 : 0;
    // A button reads as 1 only while InternalOnValidate is validating its own action. The test for
    // null keeps a button without an action from matching when no action is being validated.
    if (dynamic_cast<QPushButton*>(control))
        return m_validatedAction && m_validatedAction == entry.action ? 1 : 0;
    return 0;
}

// An unknown name gives 0, which a caller cannot tell from a real zero; GetControlIndex tells them
// apart.
double CPropertyToolWindow::GetValue(const QString& name) const
{
    const int index = GetControlIndex(name);
    return index < 0 ? 0 : GetValue(index);
}

void CPropertyToolWindow::SetValue(int index, double value, bool silent)
{
    // A negative index turns into a large unsigned number, -1 into 4294967295 with 32 bits, and so
    // fails the same range check as one past the end.
    QWidget* control = GetControl(static_cast<unsigned>(index));
    if (!control) {
        PLCore::Assert("pControl", kUnit, "CPropertyToolWindow::SetValue");
        return;
    }
    if (auto* edit = AsSpinEdit(control)) {
        if (silent) {
            // The edit has no silent setter, so the callback is taken off for the call and then
            // put back as ConnectSpinEdit made it.
            edit->OnChange = nullptr;
            edit->SetValue(value);
            edit->OnChange = [this](QObject* sender) { InternalOnChange(sender); };
        } else {
            edit->SetValue(value);
        }
    } else if (auto* box = dynamic_cast<QCheckBox*>(control)) {
        const Qt::CheckState before = box->checkState();
        SetCheckValue(box, value);
        // A new state set without the silent flag counts as a click. A silent one does not:
        // the window's own refreshes must not validate, nor mark values edited.
        if (!silent && box->checkState() != before)
            CheckBoxClicked(box);
        else if (silent)
            SyncAction(box);
    } else if (auto* combo = dynamic_cast<QComboBox*>(control)) {
        // NaN and numbers too large for an int clear the selection; the bound also keeps the
        // conversion valid. Fractions are cut off, so 2.7 selects index 2.
        if (std::isnan(value))
            combo->setCurrentIndex(-1);
        else if (std::fabs(value) < 2147483647.0)
            combo->setCurrentIndex(static_cast<int>(value));
        else
            combo->setCurrentIndex(-1);
    }
}

void CPropertyToolWindow::SetValue(const QString& name, double value, bool silent)
{
    const int index = GetControlIndex(name);
    if (index >= 0)
        SetValue(index, value, silent);
}

bool CPropertyToolWindow::InRange(unsigned index, const char* function) const
{
    if (index < m_controls.size())
        return true;
    ReportIndex(function);
    return false;
}

// Two failures look alike to the caller: an index out of range is reported and gives null, a
// control of another type gives null without a report. The setters below then do nothing, and the
// getters return 0 or false.
OrbComp::TOrbSpinEdit* CPropertyToolWindow::SpinEditAt(unsigned index, const char* function) const
{
    return InRange(index, function) ? AsSpinEdit(m_controls[index].control) : nullptr;
}

void CPropertyToolWindow::SetIncrement(unsigned index, double increment)
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::SetIncrement"))
        edit->SetIncrement(increment);
}

double CPropertyToolWindow::GetIncrement(unsigned index) const
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::GetIncrement"))
        return edit->GetIncrement();
    return 0;
}

void CPropertyToolWindow::SetAutoIncrement(unsigned index, bool on)
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::SetAutoIncrement"))
        edit->SetAutoIncrement(on);
}

bool CPropertyToolWindow::GetAutoIncrement(unsigned index) const
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::GetAutoIncrement"))
        return edit->GetAutoIncrement();
    return false;
}

void CPropertyToolWindow::SetAutoIncrementEnabled(unsigned index, bool on)
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::SetAutoIncrementEnabled"))
        edit->SetAutoIncrementEnabled(on);
}

bool CPropertyToolWindow::GetAutoIncrementEnabled(unsigned index) const
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::GetAutoIncrementEnabled"))
        return edit->GetAutoIncrementEnabled();
    return false;
}

void CPropertyToolWindow::SetPercent(unsigned index, bool on)
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::SetPercent"))
        edit->SetPercent(on);
}

bool CPropertyToolWindow::GetPercent(unsigned index) const
{
    if (auto* edit = SpinEditAt(index, "CPropertyToolWindow::GetPercent"))
        return edit->GetPercent();
    return false;
}

// The mark is set by InternalOnChange when the control itself is the sender. An unknown name
// counts as unchanged.
bool CPropertyToolWindow::GetChanged(const QString& name) const
{
    const int index = GetControlIndex(name);
    return index >= 0 && m_controls[index].changed;
}

QWidget* CPropertyToolWindow::GetControl(unsigned index) const
{
    return InRange(index, "CPropertyToolWindow::GetControl") ? m_controls[index].control.data()
                                                             : nullptr;
}

QWidget* CPropertyToolWindow::GetControl(const QString& name) const
{
    const int index = GetControlIndex(name);
    return index < 0 ? nullptr : m_controls[index].control.data();
}

TTBXItem* CPropertyToolWindow::GetItem(unsigned index) const
{
    return InRange(index, "CPropertyToolWindow::GetItem") ? m_controls[index].item.data()
                                                          : nullptr;
}

// Unlike GetItem, an index out of range gives null without a report.
TTBCustomItem* CPropertyToolWindow::GetMenuItem(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_controls.size()))
        return nullptr;
    return m_controls[index].menuItem;
}

void CPropertyToolWindow::SetHint(unsigned index, const QString& text)
{
    // This access throws std::out_of_range for a bad index, where the methods using InRange report
    // it and return.
    const SCtrl& entry = m_controls.at(index);
    if (entry.control)
        entry.control->setToolTip(text);
    if (entry.label)
        entry.label->setToolTip(text);
}

void CPropertyToolWindow::EnableControl(unsigned index, bool enable)
{
    if (!InRange(index, "CPropertyToolWindow::EnableControl"))
        return;
    const SCtrl& entry = m_controls[index];
    if (entry.control) {
        auto* edit = AsSpinEdit(entry.control);
        // A read-only spin edit keeps its enabled state, while its label and action still follow
        // the call.
        if (!edit || !edit->GetReadOnly())
            entry.control->setEnabled(enable);
        if (entry.label)
            entry.label->setEnabled(enable);
        // Other controls linked to the same action follow this change as well, through
        // LinkControl.
        if (entry.action)
            entry.action->setEnabled(enable);
    }
    if (entry.item)
        entry.item->SetEnabled(enable);
    if (entry.menuItem)
        entry.menuItem->SetEnabled(enable);
}

void CPropertyToolWindow::EnableControl(const QString& name, bool enable)
{
    const int index = GetControlIndex(name);
    if (index >= 0)
        EnableControl(static_cast<unsigned>(index), enable);
}

// Passing false paints spin edits and combo boxes as edited, true gives them the normal look. A
// disabled control gets the normal look in both cases.
void CPropertyToolWindow::SetValidColor(bool valid)
{
    for (const SCtrl& entry : m_controls) {
        QWidget* control = entry.control;
        if (AsSpinEdit(control) || dynamic_cast<QComboBox*>(control))
            Paint(control, control->isEnabled() && !valid);
    }
}

void CPropertyToolWindow::SetControlPos(int index, int top, int left, int position,
                                        bool controlRight, bool alignRight)
{
    if (index < 0 || index >= static_cast<int>(m_controls.size())) {
        ReportIndex("CPropertyToolWindow::SetControlPos");
        return;
    }
    SCtrl& entry = m_controls[index];
    // Stored before anything is moved, because GetControlPos needs it to tell which of the two
    // widgets forms which edge.
    entry.labelPosition = position;
    QWidget* control = entry.control;
    if (!control)
        return;
    QLabel* label = entry.label;
    // Without a label the position and both alignment flags have no effect.
    if (!label) {
        control->move(left, top);
        return;
    }
    const int w = std::max(control->width(), label->width());
    const int parentWidth = control->parentWidget() ? control->parentWidget()->width() : 0;
    switch (position) {
    case lpAbove:
    case lpBelow: {
        // Right alignment leaves 4 pixels at the edge, measured from the wider of the two: with a
        // parent 200 wide, an edit of 85 and a label of 40, x is 200 - 85 - 4 = 111.
        const int x = alignRight ? parentWidth - w - 4 : left;
        if (position == lpAbove) {
            label->move(x, top);
            control->move(x, top + label->height() + 2);
        } else {
            control->move(x, top);
            label->move(x, top + control->height() + 2);
        }
        break;
    }
    case lpLeft: {
        // Centres the label on the control's height: with top 5, a control 22 high and a label 14
        // high, it starts at 5 + 4 = 9.
        const int labelTop = top + (control->height() - label->height()) / 2;
        if (alignRight) {
            control->move(parentWidth - control->width() - 4, top);
            // Centres the label in the space between left and the control, so the control has to
            // be moved first. With the control at 111, left 0 and a label 41 wide, it starts at
            // 35.
            label->move(left + (std::abs(control->x() - left) - label->width()) / 2, labelTop);
        } else {
            label->move(left, labelTop);
            control->move(controlRight ? parentWidth - control->width() - 4
                                       : label->x() + label->width(),
                          top);
        }
        break;
    }
    case lpRight:
        control->move(left, top);
        // Uses the control's new x, so the move above must come first.
        label->move(alignRight ? parentWidth - label->width() - 4 : control->x() + control->width(),
                    top);
        break;
    default:
        control->move(left, top);
        break;
    }
}

// Gives the rectangle around a control and its label as SetControlPos placed them, with 2 pixels
// added below when there is a label. Empty entries and bad indexes give a default rectangle.
TRect CPropertyToolWindow::GetControlPos(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_controls.size())) {
        ReportIndex("CPropertyToolWindow::GetControlPos");
        return {};
    }
    const SCtrl& entry = m_controls[index];
    const QWidget* c = entry.control;
    if (!c)
        return {};
    const QLabel* l = entry.label;
    if (!l)
        return {c->x(), c->y(), c->x() + c->width(), c->y() + c->height()};
    // Used for a label above or below, where both widgets share one x, so the wider one sets the
    // right edge.
    const int right = c->width() > l->width() ? c->x() + c->width() : l->x() + l->width();
    switch (entry.labelPosition) {
    case lpAbove:
        return {l->x(), l->y(), right, c->y() + c->height() + 2};
    case lpBelow:
        return {c->x(), c->y(), right, l->y() + l->height() + 2};
    case lpLeft:
        return {l->x(), l->y(), c->x() + c->width(), l->y() + l->height() + 2};
    case lpRight:
        return {c->x(), c->y(), l->x() + l->width(), c->y() + c->height() + 2};
    default:
        return {c->x(), c->y(), 0, 0};
    }
}

void CPropertyToolWindow::SetStatus(const std::string& text)
{
    // Must be stored before the next call, since SetAllControlsEnabled reads m_status. An empty
    // text means that nothing blocks the window.
    m_status = text;
    SetAllControlsEnabled(text.empty());
    for (const SCtrl& entry : m_controls)
        if (dynamic_cast<QCheckBox*>(entry.control.data()) &&
            !dynamic_cast<TTBXCheckBox*>(entry.control.data()) && entry.action)
            entry.action->setEnabled(text.empty());
    if (m_coolButton) {
        m_coolButton->setToolTip(QString::fromStdString(text));
        m_coolButton->setVisible(!text.empty());
        // Controls added after the button would otherwise cover it.
        if (!text.empty())
            m_coolButton->raise();
    }
}

void CPropertyToolWindow::ShowStatus()
{
    const std::string caption = TWCaption(m_window).toStdString();
    Platform::MessageRequest box;
    box.caption = caption;
    // %0 takes the window's caption and %1 the reason stored by SetStatus.
    box.text = PLCore::FillPlaceholders(
        Platform::Translate(PLOTARA_DOMAIN, "Элемент управления \"%0\" заблокирован,\nт.к. %1"),
        caption.c_str(), m_status.c_str());
    box.icon = Platform::MsgIcon::Information;
    box.buttons = Platform::MsgButtons::Ok;
    Platform::Dialogs::showMessage(box);
}

// ---------------------------------------------------------------- overridable operations

void CPropertyToolWindow::InternalOnChange(QObject* sender)
{
    for (SCtrl& entry : m_controls)
        if (entry.control && entry.control.data() == sender)
            entry.changed = true;
    // Painted as edited before validating, so that a validation that succeeds can bring back the
    // normal look through OnUpdate.
    SetValidColor(false);
    if (auto* action = dynamic_cast<QAction*>(sender)) {
        // Validates once for each check box bound to the action; an action without a box is not
        // validated here.
        for (int i = static_cast<int>(m_controls.size()) - 1; i >= 0; --i) {
            const SCtrl& entry = m_controls[i];
            if (dynamic_cast<QCheckBox*>(entry.control.data()) && entry.action == action)
                InternalOnValidate(action);
        }
    } else if (dynamic_cast<QComboBox*>(sender)) {
        // A choice in a combo box is complete at once. A spin edit is only marked here and
        // validates through its own OnValidate callback.
        InternalOnValidate(sender);
    }
    // Called last, when any validation above is already done.
    if (OnChange)
        OnChange(sender);
}

void CPropertyToolWindow::InternalOnValidate(QObject* sender)
{
    // A handler set on the window replaces the controllers altogether.
    if (OnValidate) {
        OnValidate(sender);
        return;
    }
    for (int i = 0; i < GetControllerCount(this); ++i) {
        CToolWinController* controller = IsActiveController(this, i);
        if (!controller)
            continue;
        // Set only around Validate, so that GetValue can report the button of this action as
        // pressed. It is null when the sender is a control or a menu item.
        m_validatedAction = dynamic_cast<QAction*>(sender);
        controller->Validate(sender);
        m_validatedAction = nullptr;
    }
}

// Controllers know a control by its index, so the sending edit is looked up in the list and its
// new setting goes to each active controller. The two handlers below work the same way.
void CPropertyToolWindow::InternalOnSetAutoIncrement(QObject* sender)
{
    for (int i = 0; i < GetControllerCount(this); ++i)
        if (CToolWinController* controller = IsActiveController(this, i))
            for (std::size_t j = 0; j < m_controls.size(); ++j)
                if (auto* edit = AsSpinEdit(m_controls[j].control); edit && edit == sender)
                    controller->SetControlAutoIncrement(static_cast<int>(j),
                                                        edit->GetAutoIncrement());
}

void CPropertyToolWindow::InternalOnSetIncrement(QObject* sender)
{
    for (int i = 0; i < GetControllerCount(this); ++i)
        if (CToolWinController* controller = IsActiveController(this, i))
            for (std::size_t j = 0; j < m_controls.size(); ++j)
                if (auto* edit = AsSpinEdit(m_controls[j].control); edit && edit == sender)
                    controller->SetControlIncrement(static_cast<int>(j), edit->GetIncrement());
}

void CPropertyToolWindow::InternalOnSetPercent(QObject* sender)
{
    for (int i = 0; i < GetControllerCount(this); ++i)
        if (CToolWinController* controller = IsActiveController(this, i))
            for (std::size_t j = 0; j < m_controls.size(); ++j)
                if (auto* edit = AsSpinEdit(m_controls[j].control); edit && edit == sender)
                    controller->SetControlPercent(static_cast<int>(j), edit->GetPercent());
}

// Stacks the controls from top to bottom, 5 pixels apart, and skips entries without one. A check
// box 18 high placed first starts at 5 and ends at 23, so the next control starts at 28.
void CPropertyToolWindow::Arrange()
{
    int y = 0;
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        if (!m_controls[i].control)
            continue;
        const int index = static_cast<int>(i);
        SetControlPos(index, y + 5, 0, lpLeft, false, false);
        y = GetControlPos(index).Bottom;
    }
}

// Refreshes the window from its controllers. The argument is not used: all active controllers are
// asked again.
void CPropertyToolWindow::OnUpdate(CToolWinController*)
{
    int active = 0;
    for (int i = 0; i < GetControllerCount(this); ++i) {
        CToolWinController* controller = IsActiveController(this, i);
        if (!controller)
            continue;
        SetStatus(controller->GetStatusString());
        // Only a confirmed state is shown here; the edited look comes from InternalOnChange, so a
        // controller that is not validated leaves the colours as they are.
        if (controller->IsValidated())
            SetValidColor(true);
        ++active;
    }
    // With no active controller there is nothing to show: NaN grays the check boxes and clears the
    // combo boxes. The silent flag keeps this from counting as an edit or a click.
    if (active == 0)
        for (std::size_t i = 0; i < m_controls.size(); ++i)
            if (m_controls[i].control)
                SetValue(static_cast<int>(i), kNaN, true);
    // The controls work for exactly one active controller; with none or with two they are
    // disabled. A status text still blocks them in the case of one.
    SetAllControlsEnabled(active == 1);
}

void CPropertyToolWindow::SetControlValue(int, double, bool, QObject*) {}

void CPropertyToolWindow::SetAllControlsEnabled(bool enable)
{
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const SCtrl& entry = m_controls[i];
        // A status text overrides the request to enable, so callers cannot unlock a blocked window
        // by passing true.
        if (entry.control || entry.item || entry.menuItem)
            EnableControl(static_cast<unsigned>(i), enable && m_status.empty());
    }
}

} // namespace FlowGui
