/*
 * Shows and edits the accumulation settings of the selected traces' filters through a split
 * button, a reset button and a submenu. Update reads the filters into m_state and m_mode and sets
 * the ticks from them. A choice goes to OnStateChanged, which records what differs in two changed
 * flags and calls SetOnChange; Apply then writes the flagged parts to the filters, clears the
 * flags and calls Update again. m_updating and m_applying keep reading and writing from running
 * into each other.
 */
#include "SheetFltAcc.h"

#include <cstdint>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/TrIn.h"

namespace SheetFltAcc {

using DiagramKit::CFltAccumulation;
using DiagramKit::TraceInterface;

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;
static constexpr auto& QTr = OrbComp::QTrIn<DIAGRAMKIT_DOMAIN>;

// Variance and deviation mean nothing for a Smith chart's points.
bool StatisticalTag(int tag)
{
    // Tags are modes plus one, hence the + 1 on both sides.
    return tag == PLCore::amVariance + 1 || tag == PLCore::amDeviation + 1;
}

} // namespace

// Tag 3 has no entry, so filters that are on and agree on mode 2 leave every line unticked.
const CSheetFltAcc::SEntry CSheetFltAcc::kEntries[5] = {
    {"Выключено", 0}, {"Минимум", 1}, {"Максимум", 2}, {"Дисперсия", 4}, {"СКО", 5},
};

CSheetFltAcc::CSheetFltAcc()
    : CFilterPageTrace("ACCUMULATION", "SheetFltAcc.cpp", "CSheetFltAcc::FindFilter")
{
    ResetParamsFlags();
    // Made here and not in ToolBar, because PrepareMenu uses the action even when no toolbar was
    // ever asked for.
    m_resetAction = std::make_unique<QAction>(QTr("Сброс"));
    m_resetAction->setObjectName("ResetAction");
    QObject::connect(m_resetAction.get(), &QAction::triggered, m_resetAction.get(),
                     [this] { ToggleReset(); });
    SetActive(false, 0);
}

CSheetFltAcc::~CSheetFltAcc()
{
    // Deleted while the menu it points to still exists, as members go only after this body. If the
    // button is already destroyed the QPointer is null, and deleting null does nothing.
    delete m_modeButton.data();
}

std::string CSheetFltAcc::GetHint()
{
    return Tr("Межкадровое накопление данных трассы");
}

std::string CSheetFltAcc::GetName()
{
    return "Accumulation";
}

void CSheetFltAcc::ResetParamsFlags()
{
    m_stateChanged = m_modeChanged = false;
}

void CSheetFltAcc::SetActive(bool enable, int)
{
    // Before the first ToolBar call there is no button to switch.
    if (m_modeButton)
        m_modeButton->setEnabled(enable);
    if (m_ToolBar)
        m_resetAction->setEnabled(enable);
}

void* CSheetFltAcc::ToolBar(void* owner, void* parent)
{
    if (m_ToolBar)
        return m_ToolBar.data();
    StartToolBar(owner, parent);

    // The split button: its button part shows whether the filters are on, its arrow the modes.
    m_modeMenu = std::make_unique<QMenu>();
    // Radio items that may all be clear (differing modes).
    auto* group = new QActionGroup(m_modeMenu.get());
    // Under the Exclusive policy a click on the ticked item would leave it ticked and report
    // checked as true, so choosing the mode in force could not switch the filters off.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const SEntry& entry : kEntries) {
        QAction* item = m_modeMenu->addAction(QTr(entry.caption));
        item->setObjectName(QString("Mode%1").arg(entry.tag));
        item->setCheckable(true);
        item->setActionGroup(group);
        // The click handler and Update read the tag back from here.
        item->setData(entry.tag);
        // Items do not tick themselves: a ticked one is the choice already in force.
        QObject::connect(item, &QAction::triggered, item, [this, item](bool checked) {
            // Qt has toggled the item before the signal, so the tick shown until now is the
            // opposite of checked: a click on a ticked "Максимум" arrives with false and is passed
            // on as ticked.
            OnStateChanged(item->data().toInt(), !checked);
            // Puts the ticks back to what the filters say, also when Qt's own toggle had no effect
            // on them.
            Update();
        });
        if (entry.tag == 0)
            m_modeMenu->addSeparator();
    }
    auto* button = new QToolButton;
    button->setObjectName("ModeButton");
    button->setText("Acc");
    button->setToolTip(QString::fromStdString(GetTitle(false)));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(m_modeMenu.get());
    button->setCheckable(true);
    button->setAutoRaise(true);
    // The button part shows the state; a click on it changes nothing.
    QObject::connect(button, &QToolButton::clicked, button,
                     [this] { m_modeButton->setChecked(m_state == FilterPage::fsOn); });
    m_modeButton = button;
    AddToolItem(button);

    CreateTBXBitBtn(Tr("Сброс накопленных данных"), m_resetAction.get());
    Update();
    return m_ToolBar.data();
}

void CSheetFltAcc::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    // With a static trace selected the submenu is still listed, but disabled and without lines.
    DiagramKit::IMenuBuilder* sub =
        menu->AddSubmenuEx(GetTitle(false), false, !StaticSelected(), nullptr);
    if (StaticSelected() || !sub)
        return;
    for (const SEntry& entry : kEntries) {
        DiagramKit::IMenuBuilder::SMenuItem item;
        item.caption = Tr(entry.caption);
        item.tag = entry.tag;
        item.radio = true;
        // With the filters on in mode 1, tag 2 is ticked. In the mixed state neither condition
        // holds and no line has a tick.
        item.checked = entry.tag == 0 ? m_state == FilterPage::fsOff
                                      : m_state == FilterPage::fsOn && entry.tag - 1 == m_mode;
        item.enabled = !(StatisticalTag(entry.tag) && SmithCoorSystem());
        // Held by value, so the handler gets the tick as it was when the menu was built.
        const bool ticked = item.checked;
        item.handler = [this, ticked](int tag) { OnStateChanged(tag, ticked); };
        sub->AddItemEx(item);
        if (entry.tag == 0)
            sub->AddSeparator();
    }
    sub->AddSeparator();
    // Update and SetActive leave the action alone while there is no toolbar, so its state is set
    // here as well.
    m_resetAction->setEnabled(m_state == FilterPage::fsOn);
    AddActionItem(sub, m_resetAction.get());
}

void CSheetFltAcc::OnStateChanged(int tag, bool ticked)
{
    if (m_updating)
        return;
    // Tag 0 falls through with the mode untouched, so switching off keeps it. From off in mode 1,
    // tag 2 gives mode 1 and on, and only the state counts as changed; the same tag chosen again
    // while ticked gives off.
    int state = FilterPage::fsOff;
    int mode = m_mode;
    if (tag != 0) {
        mode = tag - 1;
        state = ticked ? FilterPage::fsOff : FilterPage::fsOn;
    }
    if (mode != m_mode) {
        m_modeChanged = true;
        m_mode = mode;
    }
    if (state != m_state) {
        m_stateChanged = true;
        m_state = state;
    }
    SetOnChange();
}

void CSheetFltAcc::ToggleReset()
{
    for (unsigned n = 0; n < GetSelTracesCount(); ++n)
        if (CFltAccumulation* f = FindFilter(GetSelTrace(n)))
            f->ResetData(true);
}

void CSheetFltAcc::Update()
{
    // Reading now would replace m_state and m_mode with values from half-written filters while
    // Apply still needs them.
    if (m_applying)
        return;
    m_updating = true;
    CPropPageTrace::Update();
    TraceInterface* first = GetSelTrace(0);
    if (StaticSelected() || !first) {
        SetActive(false, 0);
        // Each way out must clear the flag, or later choices would be ignored.
        m_updating = false;
        return;
    }
    SetActive(true, 2);
    m_filter = FindFilter(first);
    FilterPage::CSelectionState states;
    bool modesEqual = true;
    // -1 stands for no common mode. If the first trace has no filter, a mode of 0 or more on
    // another trace counts as differing.
    const int m0 = m_filter ? static_cast<std::int8_t>(m_filter->GetMode()) : -1;
    for (unsigned n = 0; n < GetSelTracesCount(); ++n) {
        CFltAccumulation* f = FindFilter(GetSelTrace(n));
        if (!f)
            continue;
        states.Add(f->GetEnabled());
        if (static_cast<std::int8_t>(f->GetMode()) != m0)
            modesEqual = false;
    }
    m_state = states.State();
    // Two filters that are on in modes 0 and 1 give the state on and the mode -1.
    m_mode = m_state != FilterPage::fsMixed && modesEqual ? m0 : -1;
    if (m_modeMenu) {
        for (QAction* item : m_modeMenu->actions()) {
            // A separator carries no tag, and its empty data would read as 0, the tag of
            // "Выключено".
            if (item->isSeparator())
                continue;
            const int tag = item->data().toInt();
            // Differing modes (-1) tick no mode, and never "Выключено".
            item->setChecked((m_state == FilterPage::fsOff && tag == 0) ||
                             (m_state == FilterPage::fsOn && tag != 0 && tag == m_mode + 1));
            item->setEnabled(!(StatisticalTag(tag) && SmithCoorSystem()));
        }
    }
    if (m_modeButton)
        m_modeButton->setChecked(m_state == FilterPage::fsOn);
    if (m_ToolBar)
        m_resetAction->setEnabled(m_state == FilterPage::fsOn);
    m_updating = false;
}

void CSheetFltAcc::Apply()
{
    if (m_updating)
        return;
    m_applying = true;
    for (unsigned n = 0; n < GetSelTracesCount(); ++n) {
        CFltAccumulation* f = FindFilter(GetSelTrace(n));
        if (!f)
            continue;
        // Only what was chosen is written: switching off filters in modes 0 and 1 leaves each its
        // own mode.
        if (m_stateChanged)
            f->SetEnabled(m_state == FilterPage::fsOn, false);
        // -1 is no mode of the filter and must not reach the cast.
        if (m_modeChanged && m_mode >= 0)
            f->SetMode(static_cast<PLCore::eAccMode>(m_mode));
        f->UpdateFilter();
    }
    // Cleared before the Update below, which would otherwise return at once. The flags go only
    // after the loop, as each filter needs them.
    m_applying = false;
    ResetParamsFlags();
    Update();
}

} // namespace SheetFltAcc

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetFltAcc::CSheetFltAcc, "ACCUMULATION",
                         "PROPPAGE")
