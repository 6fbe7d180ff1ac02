/*
 * Shows whether the statistics filters of the selected traces are on and switches them together.
 * The toolbar button, the submenu item and the popup's hide command all end in OnStateChanged,
 * which stores the wanted state and calls SetOnChange; Apply then writes it to the filters and
 * Update reads it back into the button. Update also gives each selected filter a handler that
 * opens the popup through this page. m_updating and m_applying keep reading and writing from
 * setting each other off.
 */
#include "SheetFltStat.h"

#include <QAction>
#include <QMenu>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "FlowCoreGui/Docking.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/TrIn.h"

namespace SheetFltStat {

using DiagramKit::CFltStat;
using DiagramKit::TraceInterface;

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;
static constexpr auto& QTr = OrbComp::QTrIn<DIAGRAMKIT_DOMAIN>;

} // namespace

// m_self owns only a holder of the page's address, not the page, so that handlers can test through
// a weak pointer whether the page still exists.
CSheetFltStat::CSheetFltStat()
    : CFilterPageTrace("STATISTICS", "SheetFltStat.cpp", "CSheetFltStat::FindFilter"),
      m_self(std::make_shared<CSheetFltStat*>(this))
{
    SetActive(false);
}

CSheetFltStat::~CSheetFltStat()
{
    // The filters' handlers hold the page weakly: from now on they do nothing.
    m_self.reset();
    // The menu's hide command captures the page, so the menu must not outlive it.
    delete m_popupMenu.data();
}

std::string CSheetFltStat::GetHint()
{
    return Tr("Отображение статистических данных");
}

std::string CSheetFltStat::GetName()
{
    return "Statistics";
}

void CSheetFltStat::SetActive(bool enable)
{
    if (m_stateButton)
        m_stateButton->setEnabled(enable);
}

void* CSheetFltStat::ToolBar(void* owner, void* parent)
{
    if (m_ToolBar)
        return m_ToolBar.data();
    StartToolBar(owner, parent);
    m_stateButton = AddStateButton(QTr("Стат"), [this](bool checked) { OnStateChanged(checked); });
    m_stateButton->setToolTip(QString::fromStdString(GetHint()));
    Update();
    return m_ToolBar.data();
}

void CSheetFltStat::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    DiagramKit::IMenuBuilder* sub = menu->AddSubmenuEx(GetTitle(false), false, true, nullptr);
    if (!sub)
        return;
    DiagramKit::IMenuBuilder::SMenuItem item;
    item.caption = Tr("Отображение");
    item.checked = FilterPage::MenuTicked(m_state);
    // Captured by value, so the handler reverses the tick the user saw in the menu.
    const bool ticked = item.checked;
    item.handler = [this, ticked](int) { OnStateChanged(!ticked); };
    sub->AddItemEx(item);
}

void CSheetFltStat::OnStateChanged(bool ticked)
{
    if (m_updating)
        return;
    m_stateChanged = true;
    m_state = ticked ? FilterPage::fsOn : FilterPage::fsOff;
    SetOnChange();
}

void CSheetFltStat::OnPopup(int x, int y)
{
    // Built on the first popup and reused afterwards.
    if (!m_popupMenu) {
        m_popupMenu = new FlowGui::TTBPopupMenu(ChartWindow());
        auto* hide = new FlowGui::TTBXItem(QTr("Скрыть статистику"));
        // Switches off the filters of the whole selection, not just the one whose popup was
        // opened.
        hide->OnClick = [this](FlowGui::TTBCustomItem*) { OnStateChanged(false); };
        m_popupMenu->Items()->Add(hide);
    }
    m_popupMenu->Popup(QPoint(x, y));
}

void CSheetFltStat::Update()
{
    if (m_applying)
        return;
    m_updating = true;
    CPropPageTrace::Update();
    TraceInterface* first = GetSelTrace(0);
    if (!first) {
        SetActive(false);
        m_updating = false;
        return;
    }
    m_filter = FindFilter(first);
    SetActive(true);
    FilterPage::CSelectionState states;
    const std::weak_ptr<CSheetFltStat*> self = m_self;
    for (unsigned n = 0; n < GetSelTracesCount(); ++n) {
        CFltStat* f = FindFilter(GetSelTrace(n));
        if (!f)
            continue;
        // Set again on each update, so newly selected traces get it too. While it runs, the locked
        // pointer keeps the holder alive.
        f->SetOnPopupEvent([self](int x, int y) {
            if (const std::shared_ptr<CSheetFltStat*> page = self.lock())
                (*page)->OnPopup(x, y);
        });
        states.Add(f->GetEnabled());
    }
    m_state = states.State();
    if (m_stateButton)
        m_stateButton->setChecked(m_state == FilterPage::fsOn);
    m_updating = false;
}

void CSheetFltStat::Apply()
{
    m_applying = true;
    for (unsigned n = 0; n < GetSelTracesCount(); ++n) {
        CFltStat* f = FindFilter(GetSelTrace(n));
        // A mixed state is not written, so filters that differ keep their own settings.
        if (f && m_stateChanged && m_state != FilterPage::fsMixed)
            f->SetEnabled(m_state == FilterPage::fsOn, false);
    }
    // Must come before Update, which does nothing while the flag is set.
    m_applying = false;
    m_stateChanged = false;
    Update();
}

} // namespace SheetFltStat

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetFltStat::CSheetFltStat, "STATISTICS",
                         "PROPPAGE")
