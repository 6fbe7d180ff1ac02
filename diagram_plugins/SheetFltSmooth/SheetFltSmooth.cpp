/*
 * Shows the on/off state and window width of the selected traces' smoothing filters in a toolbar
 * and a submenu, and writes the user's changes back. Update reads the filters into m_state and
 * m_bandWidth and from there into the controls. Input goes the other way: a handler stores the
 * value, raises its changed flag and calls SetOnChange, and Apply writes only flagged values
 * before calling Update again. m_updating stops the handlers from taking Update's own control
 * changes for input, and m_applying makes Update return while Apply is writing. A NaN width stands
 * for filters whose widths differ.
 */
#include "SheetFltSmooth.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <QAction>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/Dialogs.h"
#include "Platform/TrIn.h"

namespace SheetFltSmooth {

using DiagramKit::CFltSmoothing;
using DiagramKit::TraceInterface;

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;
static constexpr auto& QTr = OrbComp::QTrIn<DIAGRAMKIT_DOMAIN>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDefaultWidth = 5.0;

// The width as the menu's edit item shows it: empty for differing widths.
std::string WidthText(double width)
{
    if (std::isnan(width))
        return {};
    return QString::number(width).toStdString();
}

} // namespace

CSheetFltSmooth::CSheetFltSmooth()
    : CFilterPageTrace("SMOOTHING", "SheetFltSmooth.cpp", "CSheetFltSmooth::FindFilter")
{
    ResetParamsFlags();
    SetActive(false, acAll);
}

CSheetFltSmooth::~CSheetFltSmooth() = default;

std::string CSheetFltSmooth::GetHint()
{
    return Tr("Сглаживание трассы");
}

std::string CSheetFltSmooth::GetName()
{
    return "Smoothing";
}

void CSheetFltSmooth::ResetParamsFlags()
{
    m_stateChanged = m_bandChanged = false;
}

// Until ToolBar has made the controls both pointers are null and the call does nothing, so the
// constructor and Update may call it at any time.
void CSheetFltSmooth::SetActive(bool enable, int group)
{
    if (m_bandEdit && (group == acAll || group == acBand))
        m_bandEdit->setEnabled(enable);
    if (m_stateButton && (group == acAll || group == acState))
        m_stateButton->setEnabled(enable);
}

void* CSheetFltSmooth::ToolBar(void* owner, void* parent)
{
    if (m_ToolBar)
        return m_ToolBar.data();
    StartToolBar(owner, parent);
    m_stateButton = AddStateButton(QTr("Сгл"), [this](bool checked) { OnStateChanged(checked); });
    m_bandEdit = CreateTBXOrbSpinEdit(kDefaultWidth, 40, "");
    m_bandEdit->setObjectName("BandEdit");
    m_bandEdit->setToolTip(QTr("Ширина окна сглаживания, %"));
    m_bandEdit->Button()->hide();
    m_bandEdit->OnChange = [this](QObject* sender) { OnBandChange(sender); };
    // Fills the new controls from the current selection, which may have been made before the
    // toolbar existed.
    Update();
    return m_ToolBar.data();
}

void CSheetFltSmooth::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    DiagramKit::IMenuBuilder* sub =
        menu->AddSubmenuEx(GetTitle(false), false, !m_filterBlocked, nullptr);
    // With a blocked filter in the selection the submenu stays disabled and empty.
    if (m_filterBlocked || !sub)
        return;
    DiagramKit::IMenuBuilder::SMenuItem item;
    item.caption = Tr("Включено");
    item.checked = FilterPage::MenuTicked(m_state);
    // The handler gets the tick as it was when the menu was built and asks for the opposite.
    const bool ticked = item.checked;
    item.handler = [this, ticked](int) { OnStateChanged(!ticked); };
    sub->AddItemEx(item);
    sub->AddSeparator();
    sub->AddEditItem(Tr("Окно, %"), WidthText(m_bandWidth),
                     [this](const std::string& text) { AcceptText(text); });
}

void CSheetFltSmooth::OnStateChanged(bool ticked)
{
    // Update sets the button itself; without this test that could come back as a user's choice.
    if (m_updating)
        return;
    m_stateChanged = true;
    m_state = ticked ? FilterPage::fsOn : FilterPage::fsOff;
    SetOnChange();
}

void CSheetFltSmooth::OnBandChange(QObject* sender)
{
    if (m_updating)
        return;
    m_bandChanged = true;
    if (m_bandEdit && sender == m_bandEdit.data())
        m_bandWidth = m_bandEdit->GetValue();
    SetOnChange();
}

void CSheetFltSmooth::AcceptText(const std::string& text)
{
    double width;
    try {
        // Parsed into a local before any member is touched, so a text that fails leaves width,
        // state and flags as they were.
        width = DiagramKit::StrToDouble(text.c_str());
    } catch (const std::exception& e) {
        Platform::MessageRequest box;
        box.caption = Tr("Ошибка");
        box.text = e.what();
        box.icon = Platform::MsgIcon::Error;
        box.owner = ChartWindow();
        Platform::Dialogs::showMessage(box);
        return;
    }
    m_bandWidth = width;
    m_bandChanged = true;
    // Typing a width also switches the filters on, including a selection of mixed states.
    if (m_state != FilterPage::fsOn) {
        m_stateChanged = true;
        m_state = FilterPage::fsOn;
    }
    if (!m_updating)
        SetOnChange();
}

void CSheetFltSmooth::Update()
{
    if (m_applying)
        return;
    m_updating = true;
    CPropPageTrace::Update();
    TraceInterface* first = GetSelTrace(0);
    if (!first) {
        SetActive(false, acAll);
        m_updating = false;
        return;
    }
    SetActive(true, acState);
    m_filter = FindFilter(first);
    m_filterBlocked = false;
    FilterPage::CSelectionState states;
    bool widthsEqual = true;
    // The first trace's width is the reference for the others.
    const int b0 = m_filter ? m_filter->GetBandWidth() : 0;
    for (unsigned n = 0; n < GetSelTracesCount(); ++n) {
        CFltSmoothing* f = FindFilter(GetSelTrace(n));
        if (!f)
            continue;
        if (FilterPage::IsBlocked(f)) {
            // One blocked filter disables the page for the whole selection. m_updating must be
            // cleared on this early return too, or the handlers would ignore all later input.
            m_filterBlocked = true;
            SetActive(false, acAll);
            m_updating = false;
            return;
        }
        states.Add(f->GetEnabled());
        if (f->GetBandWidth() != b0)
            widthsEqual = false;
    }
    m_state = states.State();
    // The width can be edited only when all the filters found are on; a mixed selection leaves it
    // disabled.
    SetActive(m_state == FilterPage::fsOn, acBand);
    // Widths 7 and 7 give 7; widths 5 and 10 give NaN, which the edit shows as an empty field.
    m_bandWidth = widthsEqual && m_filter ? b0 : kNaN;
    if (m_stateButton)
        m_stateButton->setChecked(m_state == FilterPage::fsOn);
    // A width being typed that the filters already have stays as typed.
    if (m_bandEdit && !(m_bandEdit->hasFocus() && m_bandEdit->GetValue() == m_bandWidth))
        m_bandEdit->BlockedSetValue(m_bandWidth, true);
    m_updating = false;
}

void CSheetFltSmooth::Apply()
{
    m_applying = true;
    // Differing widths (NaN) have no number to write.
    const bool writeWidth = m_bandChanged && std::isfinite(m_bandWidth);
    // Switched on without a common width: every filter that was off starts at 5.
    const bool noCommonWidth = std::isnan(m_bandWidth);
    // writeWidth and noCommonWidth are fixed before the loop because the loop may change
    // m_bandWidth. With two filters off at 5 and 10, the first sets m_bandWidth to 5, yet the
    // second still counts as having no common width and gets 5 as well.
    for (unsigned n = 0; n < GetSelTracesCount(); ++n) {
        CFltSmoothing* f = FindFilter(GetSelTrace(n));
        if (!f)
            continue;
        if (m_stateChanged && m_state == FilterPage::fsOn) {
            if (!f->GetEnabled() && noCommonWidth) {
                m_bandWidth = kDefaultWidth;
                f->SetBandWidth(static_cast<int>(kDefaultWidth));
            }
            f->SetEnabled(true, false);
        } else if (m_stateChanged && m_state == FilterPage::fsOff) {
            f->SetEnabled(false, false);
        }
        // The fraction is cut off, so 12.7 is written as 12. The clamp keeps the value within int,
        // since converting a double outside that range is undefined.
        if (writeWidth)
            f->SetBandWidth(static_cast<int>(std::clamp(std::trunc(m_bandWidth), -1e9, 1e9)));
        f->UpdateFilter();
    }
    // Cleared before Update, which would otherwise return at once and leave the controls showing
    // old values.
    m_applying = false;
    ResetParamsFlags();
    Update();
}

} // namespace SheetFltSmooth

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetFltSmooth::CSheetFltSmooth,
                         "SMOOTHING", "PROPPAGE")
