/*
 * Property page that shows and edits the vertical scaling of the selected traces, through editors
 * on a frame and, once made, matching ones on a toolbar. It works in two modes: reference level
 * with scale per division, or upper and lower bound, both over a grid of ten divisions. Update
 * reads the traces into the members and ShowValues puts these into the editors; edits go back into
 * the members with a changed flag, and Apply writes the flagged ones to the traces. NaN in a
 * member means that the selection has no common value. Two flags keep this circle from feeding
 * itself: m_updating mutes the editors' handlers, m_applying mutes Update. Auto scaling bypasses
 * the members and sets the traces directly.
 */
#include "SheetScale.h"

#include <cmath>
#include <limits>

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PageText.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanComponents/OrbSpinEdit.h"

namespace SheetScale {

using DiagramKit::PageText::QTr;
using DiagramKit::PageText::Tr;

namespace {

// Marks a value as unknown or not shared by the selection. NaN equals nothing, itself included, so
// it has to be tested with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pictures: a double arrow over a bar (auto scale), a level line with a scale bar (the
// reference mode) and two bounds (the min/max mode).
QIcon Picture(int index)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so it is cleared before the lines are drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 160), 1.5));
    switch (index) {
    case 0:
        p.drawLine(8, 1, 8, 15);
        p.drawLine(8, 1, 5, 4);
        p.drawLine(8, 1, 11, 4);
        p.drawLine(8, 15, 5, 12);
        p.drawLine(8, 15, 11, 12);
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(2, 8, 14, 8);
        break;
    case 1:
        p.drawLine(2, 8, 14, 8);
        p.drawLine(4, 3, 4, 13);
        p.drawLine(2, 3, 6, 3);
        p.drawLine(2, 13, 6, 13);
        break;
    default:
        p.drawLine(2, 2, 14, 2);
        p.drawLine(2, 14, 14, 14);
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(8, 4, 8, 12);
        break;
    }
    return QIcon(pixmap);
}

// A frame button that shows an action: enabled, visible and icon follow it; a click runs it.
void BindButton(QPushButton* button, QAction* action)
{
    // The text is not mirrored, so a button that needs a caption gets it from its creator.
    auto mirror = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
        button->setIcon(action->icon());
        button->setToolTip(action->toolTip());
    };
    QObject::connect(action, &QAction::changed, button, mirror);
    // The action is the receiver here and the button is the receiver above, so each connection
    // ends as soon as either of the two objects is destroyed.
    QObject::connect(button, &QPushButton::clicked, action, [action] {
        if (action->isEnabled())
            action->trigger();
    });
    // QAction::changed reports later changes only; this call copies the state the action already
    // has.
    mirror();
}

} // namespace

// Value at the top of the grid. The position counts divisions from the bottom, 0 to 10, so level
// 0, scale 10 and position 8 leave two divisions above the level and give 20.
double UpperBound(double level, double scale, double position)
{
    const double bound = level + (10.0 - position) * scale;
    return std::fabs(bound) < 1e-12 ? 0.0 : bound;
}

// Value at the bottom of the grid: level 0, scale 10 and position 8 give -80. Results under 1e-12
// become a plain zero, since for example 0.3 - 3 * 0.1 leaves about -5.6e-17 in floating point,
// which would otherwise show as a bound.
double LowerBound(double level, double scale, double position)
{
    const double bound = level - position * scale;
    return std::fabs(bound) < 1e-12 ? 0.0 : bound;
}

// Owns the two actions that the frame, the toolbar, the menu and the key handler share, so
// enabling or changing an action once reaches them together. Both start disabled, as no trace is
// selected yet.
TScaleDataModule::TScaleDataModule()
{
    for (int i = 0; i < 3; ++i)
        ImageList[i] = Picture(i);
    ActionAutoScale.setObjectName("ActionAutoScale");
    ActionAutoScale.setText(QTr("&Автомасштаб"));
    ActionAutoScale.setIcon(ImageList[0]);
    ActionAutoScale.setShortcut(QKeySequence(Qt::Key_A));
    // The key reaches the page through the trace list, not as a window shortcut.
    ActionAutoScale.setShortcutContext(Qt::WidgetShortcut);
    ActionAutoScale.setEnabled(false);
    ActionScaleType.setObjectName("ActionScaleType");
    ActionScaleType.setIcon(ImageList[2]);
    ActionScaleType.setEnabled(false);
}

// Builds the frame part only; the toolbar editors stay null until ToolBar is called, which is why
// the other methods test them. The values start as NaN until Update finds a selection.
CSheetScale::CSheetScale()
    : m_level(kNaN), m_scaleDiv(kNaN), m_position(kNaN), m_min(kNaN), m_max(kNaN),
      m_lastMin(kNaN), m_lastMax(kNaN), m_module(std::make_unique<TScaleDataModule>())
{
    QObject::connect(&m_module->ActionAutoScale, &QAction::triggered, [this] { SetAutoScale(); });
    QObject::connect(&m_module->ActionScaleType, &QAction::triggered, [this] { MinMaxClick(); });

    m_PageHeight = 105;
    CreateFrame();
    const int w = GetPageWidth();
    // Common set-up of the three editors. OnChange is left to the caller, because each editor
    // feeds a different parameter, while step changes and validation are handled alike.
    auto spin = [this, w](double value, int top, const char* name) {
        OrbComp::TOrbSpinEdit* edit = CreateOrbSpinEdit(value, w - 86, top, 85);
        edit->setObjectName(name);
        edit->SetAllowStepChange(true);
        edit->OnSetIncrement = [this](QObject* sender) { OnSetIncrement(sender); };
        edit->OnValidate = [this](QObject* sender) { OnValidate(sender); };
        return edit;
    };
    m_levelLabel = CreateLabel(Tr("Опорный уровень") + ":", 3, 8);
    m_levelLabel->setObjectName("LabelLevel");
    m_levelEdit = spin(0, 3, "EditLevel");
    m_levelEdit->SetAccuracy(-12);
    m_levelEdit->OnChange = [this](QObject* sender) { OnLevelChange(sender); };
    m_scaleLabel = CreateLabel(Tr("Масштаб, ед/дел") + ":", 3, 33);
    m_scaleLabel->setObjectName("LabelScale");
    m_scaleEdit = spin(1, 28, "EditScale");
    m_scaleEdit->SetAccuracy(-12);
    m_scaleEdit->OnChange = [this](QObject* sender) { OnScaleChange(sender); };
    CreateLabel(Tr("Позиция:"), 3, 58)->setObjectName("LabelPosition");
    m_positionEdit = spin(5, 53, "EditPosition");
    m_positionEdit->setToolTip(QTr("Позиция опорного уровня"));
    m_positionEdit->OnChange = [this](QObject* sender) { OnPosChange(sender); };
    m_autoButton = CreateButton("", (w - 110) / 2, 78, 110);
    m_autoButton->setObjectName("ButtonAutoScale");
    // Set by hand because BindButton does not carry the action's text over.
    m_autoButton->setText(m_module->ActionAutoScale.text());
    BindButton(m_autoButton, &m_module->ActionAutoScale);
    // Sits directly to the left of the centred auto scale button: for a page 200 wide they start
    // at 23 and 45, and the first is 22 wide.
    m_minMaxButton = CreateButton("", (w - 110) / 2 - 22, 78, 22);
    m_minMaxButton->setObjectName("ButtonScaleType");
    BindButton(m_minMaxButton, &m_module->ActionScaleType);
    // The mode comes first, as it sets labels, hints and icon; SetActive then disables everything
    // until Update sees a usable selection.
    SetMinMax(false);
    SetActive(false, 0);
}

CSheetScale::~CSheetScale() = default;

std::string CSheetScale::GetHint()
{
    return Tr("Масштабирование трассы по вертикальной оси");
}

std::string CSheetScale::GetName()
{
    return "Scale";
}

// Builds the toolbar counterparts of the frame editors. They share the frame's handlers, which
// tell the editors apart by the sender. Owner and parent must point to QWidget objects, since they
// are cast without a check.
void* CSheetScale::ToolBar(void* owner, void* parent)
{
    if (m_ToolBar)
        return m_ToolBar.data(); // made once; a host asks again at every start
    CreateToolbar(static_cast<QWidget*>(owner), static_cast<QWidget*>(parent), GetTitle(false));
    // The toolbar shows with the page's others.
    m_ToolBar->setProperty("tag", 1);
    CreateTBXBitBtn("", &m_module->ActionAutoScale);
    auto spin = [this](double value, int width, const char* hint, const char* name) {
        OrbComp::TOrbSpinEdit* item = CreateTBXOrbSpinEdit(value, width, "");
        item->setObjectName(name);
        item->setToolTip(QTr(hint));
        item->SetAllowStepChange(true);
        item->OnSetIncrement = [this](QObject* sender) { OnSetIncrement(sender); };
        item->OnValidate = [this](QObject* sender) { OnValidate(sender); };
        return item;
    };
    m_levelItem = spin(0, 100, "Опорный уровень", "ItemLevel");
    m_levelItem->SetAccuracy(-12);
    m_levelItem->OnChange = [this](QObject* sender) { OnLevelChange(sender); };
    m_scaleItem = spin(1, 100, "Масштаб, ед/дел", "ItemScale");
    m_scaleItem->SetAccuracy(-12);
    m_scaleItem->OnChange = [this](QObject* sender) { OnScaleChange(sender); };
    m_positionItem = spin(5, 60, "Позиция", "ItemPosition");
    m_positionItem->setToolTip(QTr("Позиция опорного уровня"));
    m_positionItem->OnChange = [this](QObject* sender) { OnPosChange(sender); };
    CreateTBXBitBtn("", &m_module->ActionScaleType);
    // The new editors know nothing of the page's state yet: this gives them the hints and current
    // values of the mode, and the next call copies the enabled state of the scale group.
    SetMinMax(m_minMax);
    SetActive(m_module->ActionAutoScale.isEnabled(), 1);
    return m_ToolBar.data();
}

void CSheetScale::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    AddActionItem(menu, &m_module->ActionAutoScale);
}

// Runs auto scale on a plain A. Setting the key to 0 marks it as used; with a modifier held or the
// action disabled the key passes on unchanged.
void CSheetScale::KeyDown(void*, std::uint16_t& key, unsigned shift)
{
    if (key == 'A' && shift == 0 && m_module->ActionAutoScale.isEnabled()) {
        m_module->ActionAutoScale.trigger();
        key = 0;
    }
}

// Only the mode is stored; levels and scales belong to the traces. Without an element nothing is
// written and the result is still 0.
int CSheetScale::Serialize(PLCore::CXmlNode element, const char*)
{
    if (element)
        PLCore::AddAttribute(element, "minmax", m_minMax);
    return 0;
}

// A missing element or attribute brings back the reference level mode.
int CSheetScale::Deserialize(PLCore::CXmlNode element, const char*)
{
    SetMinMax(element ? PLCore::GetNodeBoolValue(element, "@minmax", false) : false);
    return 0;
}

// Group 1 is the two actions and the scale editors, group 2 the level and position editors, and 0
// means both. They are separate because a trace with a fixed reference still lets its scale be
// changed.
void CSheetScale::SetActive(bool enable, int group)
{
    if (group == 0 || group == 1) {
        m_module->ActionAutoScale.setEnabled(enable);
        m_module->ActionScaleType.setEnabled(enable);
        for (QWidget* w : {static_cast<QWidget*>(m_scaleEdit),
                           static_cast<QWidget*>(m_scaleItem.data())})
            if (w)
                w->setEnabled(enable);
    }
    if (group == 0 || group == 2) {
        for (QWidget* w : {static_cast<QWidget*>(m_levelEdit),
                           static_cast<QWidget*>(m_levelItem.data())})
            if (w)
                w->setEnabled(enable);
        // The position has no editor of its own in min/max mode, so it stays disabled there even
        // when the group is enabled.
        for (QWidget* w : {static_cast<QWidget*>(m_positionEdit),
                           static_cast<QWidget*>(m_positionItem.data())})
            if (w)
                w->setEnabled(enable && !m_minMax);
    }
}

// The first two editors change their meaning with the mode: maximum and minimum, or level and
// scale. Callers hold m_updating set meanwhile, so that the change handlers do not take these
// values for user input.
void CSheetScale::ShowValues()
{
    const double top = m_minMax ? m_max : m_level;
    const double second = m_minMax ? m_min : m_scaleDiv;
    for (OrbComp::TOrbSpinEdit* edit : {m_levelEdit, m_levelItem.data()})
        if (edit)
            edit->SetValue(top);
    for (OrbComp::TOrbSpinEdit* edit : {m_scaleEdit, m_scaleItem.data()})
        if (edit)
            edit->SetValue(second);
    for (OrbComp::TOrbSpinEdit* edit : {m_positionEdit, m_positionItem.data()})
        if (edit)
            edit->SetValue(m_position);
}

// Reads the scaling of the selected traces and refreshes the editors. A parameter on which the
// traces differ becomes NaN.
void CSheetScale::Update()
{
    // While Apply writes to the traces one after another, a refresh would overwrite the members it
    // is still reading.
    if (m_applying)
        return;
    m_updating = true;
    CPropPageTrace::Update();
    const unsigned count = GetSelTracesCount();
    if (count == 0 || SinglePointSelected()) {
        SetActive(false, 0);
        m_updating = false;
        return;
    }
    SetActive(true, 1);
    // Units are shown for a single trace only; with several the string stays empty and the toolbar
    // editors have their units switched off.
    m_units.clear();
    if (count == 1)
        m_units = PLCore::GetUnitsString(GetSelTrace(0)->GetQuantity(DiagramKit::dvtResponse));

    DiagramKit::TraceInterface* first = GetSelTrace(0);
    const double l0 = first->GetScaleRef();
    const double s0 = first->GetScaleDiv();
    const double p0 = first->GetRefPosition();
    const double u0 = UpperBound(l0, s0, p0);
    const double b0 = LowerBound(l0, s0, p0);
    // One trace with a fixed reference is enough to restrict the whole selection.
    bool fixed = first->IsFixedRef();
    // Bounds are compared apart from level and scale, since traces may share one without the
    // other: level 0 at position 5 and level 30 at position 8, both with scale 10, reach from -50
    // to 50 alike.
    bool levels = true, uppers = true, lowers = true, scales = true, positions = true;
    for (unsigned i = 1; i < count; ++i) {
        DiagramKit::TraceInterface* trace = GetSelTrace(i);
        const double l = trace->GetScaleRef();
        const double s = trace->GetScaleDiv();
        const double p = trace->GetRefPosition();
        levels = levels && l == l0;
        // Bounds compare by value: 5 and -5 are no common bound.
        uppers = uppers && std::fabs(UpperBound(l, s, p) - u0) <= 1e-12;
        lowers = lowers && std::fabs(LowerBound(l, s, p) - b0) <= 1e-12;
        scales = scales && std::fabs(s - s0) <= 1e-12;
        positions = positions && p == p0;
        fixed = fixed || trace->IsFixedRef();
    }
    m_level = levels ? l0 : kNaN;
    m_max = uppers ? u0 : kNaN;
    m_scaleDiv = scales ? s0 : kNaN;
    m_min = lowers ? b0 : kNaN;
    m_position = positions ? p0 : kNaN;
    // The last common bounds outlive a mixed selection; Apply falls back on them when m_min or
    // m_max is NaN.
    if (uppers)
        m_lastMax = u0;
    if (lowers)
        m_lastMin = b0;

    ShowValues();
    QString postfix = QString::fromStdString(m_units).trimmed();
    for (OrbComp::TOrbSpinEdit* item : {m_levelItem.data(), m_scaleItem.data()})
        if (item) {
            item->SetUnits(postfix.toStdString());
            item->SetEnableUnits(!postfix.isEmpty());
        }

    // Min/max mode would move the reference level, which a fixed trace does not allow, so the
    // switch is hidden and the page returns to the level mode. SetActive follows because it reads
    // m_minMax for the position editors.
    m_module->ActionScaleType.setVisible(!fixed);
    if (fixed && m_minMax)
        SetMinMax(false);
    SetActive(!fixed, 2);
    m_updating = false;
}

// NaN stands for "no usable input" here, and Take ignores it.
double CSheetScale::EditorValue(QObject* sender)
{
    auto* edit = dynamic_cast<OrbComp::TOrbSpinEdit*>(sender);
    if (!edit)
        return kNaN;
    try {
        return edit->GetValue();
    } catch (...) {
        return kNaN; // a text that reads as no number leaves the old value
    }
}

namespace {

// Takes a new value into the parameter and sets its flag; NaN changes nothing.
void Take(double value, double& parameter, bool& changed)
{
    if (std::isnan(value))
        return;
    // An unchanged value sets no flag, so Apply does not write it to the traces. A parameter that
    // was NaN, as in a mixed selection, accepts any number.
    if (value != parameter || std::isnan(parameter)) {
        parameter = value;
        changed = true;
    }
}

} // namespace

// Keeps the edit in the member only; the traces change when Apply runs. In min/max mode the same
// editor holds the upper bound.
void CSheetScale::OnLevelChange(QObject* sender)
{
    if (m_updating)
        return;
    if (m_minMax)
        Take(EditorValue(sender), m_max, m_maxChanged);
    else
        Take(EditorValue(sender), m_level, m_levelChanged);
}

// Counterpart for the second editor, which holds the lower bound in min/max mode and the scale
// otherwise.
void CSheetScale::OnScaleChange(QObject* sender)
{
    if (m_updating)
        return;
    if (m_minMax)
        Take(EditorValue(sender), m_min, m_minChanged);
    else
        Take(EditorValue(sender), m_scaleDiv, m_scaleChanged);
}

void CSheetScale::OnPosChange(QObject* sender)
{
    if (m_updating)
        return;
    Take(EditorValue(sender), m_position, m_positionChanged);
}

void CSheetScale::OnValidate(QObject*)
{
    if (!m_updating)
        SetOnChange();
}

void CSheetScale::ResetParamsFlags()
{
    m_levelChanged = m_scaleChanged = m_positionChanged = m_minChanged = m_maxChanged = false;
}

// Writes the flagged parameters to each selected trace and leaves the others as they are, so a
// mixed selection keeps its differences in what was not edited.
void CSheetScale::Apply()
{
    if (m_updating)
        return;
    m_applying = true;
    // A bound that is not common is replaced by the last common one Update saw. Only when there
    // has been none does the value stay NaN, and each trace's own bound is taken in the loop.
    const double lower = std::isnan(m_min) ? m_lastMin : m_min;
    const double upper = std::isnan(m_max) ? m_lastMax : m_max;
    for (unsigned i = 0; i < GetSelTracesCount(); ++i) {
        DiagramKit::TraceInterface* trace = GetSelTrace(i);
        if (m_maxChanged || m_minChanged) {
            // What the selection does not hold in common comes from each trace itself.
            const double l = trace->GetScaleRef();
            const double s = trace->GetScaleDiv();
            const double p = trace->GetRefPosition();
            const double lo = std::isnan(lower) ? LowerBound(l, s, p) : lower;
            const double up = std::isnan(upper) ? UpperBound(l, s, p) : upper;
            const double position = std::isnan(m_position) ? p : m_position;
            // The inverse of LowerBound and UpperBound. Bounds -40 and 10 at position 8 give a
            // scale of 5 and a level of -40 + 8 * 5 = 0, which leaves two divisions, or 10, above
            // it.
            const double scale = (up - lo) * 0.1;
            trace->SetScaleRef(lo + position * scale);
            trace->SetScaleDiv(scale);
        }
        if (m_levelChanged && !std::isnan(m_level))
            trace->SetScaleRef(m_level);
        if (m_scaleChanged && !std::isnan(m_scaleDiv))
            trace->SetScaleDiv(m_scaleDiv);
        // Traces take whole divisions, so a typed 7.9 becomes 7.
        if (m_positionChanged && !std::isnan(m_position))
            trace->SetRefPosition(static_cast<int>(std::trunc(m_position)));
    }
    // Must be cleared before Update, which would otherwise return at once and leave the editors
    // with the old values.
    m_applying = false;
    ResetParamsFlags();
    Update();
}

// Fits one common scale to the selected traces: the first loop gathers their range, the second
// applies the result. Empty traces are skipped in both.
void CSheetScale::SetAutoScale()
{
    double upper = 0, lower = 0, centre = 50, scale = 1, minScale = 1e-6;
    bool fixed = false, first = true;
    for (unsigned i = 0; i < GetSelTracesCount(); ++i) {
        DiagramKit::TraceInterface* trace = GetSelTrace(i);
        if (trace->GetCoorSystemType() == DiagramKit::cstSmith || trace->Count() == 0)
            continue;
        // A fixed reference forms the top of the range in place of the maximum. The first such
        // trace settles the range alone and drops what was gathered before it.
        if (trace->IsFixedRef()) {
            upper = trace->GetScaleRef();
            lower = trace->GetMinimum();
            minScale = trace->GetMinScaleDiv();
            fixed = true;
            break;
        }
        if (!trace->GetVisible())
            continue;
        // The first trace sets the range outright. Merging it with the initial zeros would stretch
        // values from -50 to -40 up to 0.
        if (first) {
            upper = trace->GetMaximum();
            lower = trace->GetMinimum();
            minScale = trace->GetMinScaleDiv();
            first = false;
            continue;
        }
        upper = std::max(upper, trace->GetMaximum());
        lower = std::min(lower, trace->GetMinimum());
        minScale = std::min(minScale, trace->GetMinScaleDiv());
    }
    if (!fixed) {
        DiagramKit::AutoScale(lower, upper, centre, scale, minScale);
    } else {
        scale = (upper - lower) * 0.1;
        if (scale <= minScale)
            scale = minScale;
        // Rounds the scale up to a whole multiple of its power of ten: a range from 0 down to -43
        // gives 4.3, then 5. The centre becomes -25, so that ten divisions hang down from the
        // reference.
        const double e = std::pow(10.0, std::trunc(std::log10(scale)));
        scale = std::ceil(scale / e) * e;
        centre = upper - 5 * scale;
    }
    for (unsigned i = 0; i < GetSelTracesCount(); ++i) {
        DiagramKit::TraceInterface* trace = GetSelTrace(i);
        if (!trace->GetVisible() || trace->Count() == 0)
            continue;
        // The centre is the value at position 5. A trace whose reference lies elsewhere gets its
        // level shifted to match: at position 7 it is the centre plus two divisions, so traces
        // with different positions still cover the same range.
        if (trace->IsFixedRef())
            trace->SetScaleDiv(scale);
        else
            trace->SetScale(centre + (trace->GetRefPosition() - 5) * scale, scale);
        trace->Update();
    }
    if (m_Diagram)
        m_Diagram->UpdateAxesOnMultiSelect();
}

void CSheetScale::MinMaxClick()
{
    SetMinMax(!m_minMax);
}

// Switches the meaning of the first two editors and refreshes what is seen of it. No trace is
// touched, and the values shown are those Update last computed for either mode.
void CSheetScale::SetMinMax(bool on)
{
    m_minMax = on;
    QAction& type = m_module->ActionScaleType;
    // The icon shows the mode that a click leads to, not the current one.
    type.setIcon(m_module->ImageList[on ? 1 : 2]);
    type.setToolTip(on ? QTr("Переключение на режим задания отображения трассы через опорный "
                             "уровень и масштаб")
                       : QTr("Переключение на режим задания отображения трассы через минимум и "
                             "максимум"));
    const QString levelHint = on ? QTr("Верхняя граница отображения трассы")
                                 : QTr("Опорный уровень трассы");
    const QString scaleHint = on ? QTr("Нижняя граница отображения трассы")
                                 : QTr("Масштаб отображения трассы");
    // Update calls this halfway with the flag already set. Restoring the old value instead of
    // clearing it keeps the handlers muted for the rest of Update.
    const bool updating = m_updating;
    m_updating = true; // showing the mode's values changes no parameter
    if (m_levelEdit) {
        m_levelEdit->setToolTip(levelHint);
        m_scaleEdit->setToolTip(scaleHint);
        m_levelLabel->setText(QString::fromStdString(Tr(on ? "Максимум" : "Опорный уровень") + ":"));
        m_levelLabel->setToolTip(levelHint);
        m_scaleLabel->setText(QString::fromStdString(Tr(on ? "Минимум" : "Масштаб, ед/дел") + ":"));
        m_scaleLabel->setToolTip(scaleHint);
        m_positionEdit->setEnabled(!on && m_levelEdit->isEnabled());
    }
    if (m_levelItem) {
        m_levelItem->setToolTip(levelHint);
        m_scaleItem->setToolTip(scaleHint);
        m_positionItem->setEnabled(!on && m_levelItem->isEnabled());
    }
    ShowValues();
    m_updating = updating;
}

// Keeps the step of a frame editor and its toolbar twin equal, whichever of them was changed.
// Nothing is copied while the frame editor is in percent mode or when the twin does not exist.
void CSheetScale::OnSetIncrement(QObject* sender)
{
    auto* edit = dynamic_cast<OrbComp::TOrbSpinEdit*>(sender);
    if (!edit)
        return;
    const std::pair<OrbComp::TOrbSpinEdit*, OrbComp::TOrbSpinEdit*> pairs[] = {
        {m_levelEdit, m_levelItem.data()},
        {m_scaleEdit, m_scaleItem.data()},
        {m_positionEdit, m_positionItem.data()}};
    for (const auto& [frame, item] : pairs) {
        if (edit == frame && !frame->GetPercent() && item)
            item->SetIncrement(frame->GetIncrement());
        else if (edit == item && frame && !frame->GetPercent())
            frame->SetIncrement(item->GetIncrement());
    }
}

} // namespace SheetScale

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetScale::CSheetScale, "SCALE", "PROPPAGE")
