/*
 * Lets the user choose into which quantity the response of the selected traces is converted for
 * display, from a toolbar combo box or a submenu. Update reads the filters into m_unitIndex, an
 * index into the list that UnitListCreate builds, or one of the marks kMixed and kSourcesDiffer. A
 * choice travels back through OnUnitChange or ToggleEnabled, which store the index and call
 * SetOnChange; Apply writes the index to the filters and ends with Update. m_updating hides the
 * page's own changes to the combo box from OnUnitChange, and m_applying holds off Update while the
 * filters are changing.
 */
#include "SheetFltQuant.h"

#include <QComboBox>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "Platform/TrIn.h"

namespace SheetFltQuant {

using DiagramKit::CFltQuantity;
using DiagramKit::TraceInterface;

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

constexpr const char* kUnit = "SheetFltQuant.cpp";

std::string SourceOf(TraceInterface* trace)
{
    return trace ? trace->GetSrcQuantity(DiagramKit::dvtResponse) : std::string();
}

// An enabled filter always converts; one that claims otherwise is reported and shown as off.
bool ShownEnabled(const CFltQuantity& filter)
{
    if (!filter.GetEnabled())
        return false;
    // Mode 0 stands for no conversion; a mode above 0 is a row number in the conversion table plus
    // one.
    if (filter.GetMode() != 0)
        return true;
    PL_ASSERT_TEXT("mode!=0");
    return false;
}

} // namespace

CSheetFltQuant::CSheetFltQuant()
    : CFilterPageTrace("QUANTITY", kUnit, "CSheetFltQuant::FindFilter")
{
    SetActive(false);
}

CSheetFltQuant::~CSheetFltQuant() = default;

std::string CSheetFltQuant::GetHint()
{
    return Tr("Выбор формата отображения");
}

std::string CSheetFltQuant::GetName()
{
    return "Display format";
}

void CSheetFltQuant::SetActive(bool enable)
{
    // The combo box is created by ToolBar, so until then, as in the constructor, this call has no
    // effect.
    if (m_unitSelector)
        m_unitSelector->setEnabled(enable);
}

void CSheetFltQuant::UnitListCreate()
{
    // Only the first selected trace is examined. Update calls this method once it has found that
    // all the selected traces share one source quantity.
    TraceInterface* first = GetSelTrace(0);
    if (!first)
        return;
    m_filter = FindFilter(first);
    m_unitList.clear();
    const std::string q = SourceOf(first);
    if (q.find("Cmplx") == std::string::npos && q.find("tms(P)/Hz") == std::string::npos &&
        q != " ")
        m_unitList.push_back(PLCore::GetDescriptionString(q));
    // Adds the target of each table row that starts from this source, in table order.
    for (int i = 0; i < PLCore::GetModeCount(); ++i)
        if (PLCore::GetModeSrc(i) == q)
            m_unitList.push_back(PLCore::GetDescriptionString(PLCore::GetModeDst(i)));
    if (!m_unitSelector)
        return;
    // Saved and restored, since Update and ToolBar call this with the flag already set and still
    // rely on it afterwards.
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_unitSelector->setEnabled(!m_unitList.empty());
    m_unitSelector->clear();
    // The blank entry goes into the combo box alone; m_unitList stays empty, so Apply finds no
    // valid index.
    if (m_unitList.empty())
        m_unitSelector->addItem(QString());
    for (const std::string& entry : m_unitList)
        m_unitSelector->addItem(QString::fromStdString(entry));
    m_updating = wasUpdating;
}

void CSheetFltQuant::Update()
{
    // Changing a filter may lead back here in the middle of Apply; the page is read once at its
    // end instead.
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
    SetActive(true);
    m_filter = FindFilter(first);
    const std::string q0 = SourceOf(first);
    const bool e0 = m_filter && ShownEnabled(*m_filter);
    // Mode 3 reads table row 2. Mode 0 cannot get here and give row -1, because ShownEnabled
    // returns false for it.
    const std::string d0 = e0 ? PLCore::GetModeDst(m_filter->GetMode() - 1) : std::string();
    bool sameSource = true, sameDestination = true, sameState = true;
    // Compares each trace with the first. A different source ends the loop, as the other two
    // results no longer matter then.
    for (unsigned n = 0; n < GetSelTracesCount() && sameSource; ++n) {
        TraceInterface* trace = GetSelTrace(n);
        CFltQuantity* f = FindFilter(trace);
        if (SourceOf(trace) != q0) {
            sameSource = false;
            break;
        }
        const bool enabled = f && ShownEnabled(*f);
        // Targets are compared only between enabled filters; a mix of enabled and disabled ones is
        // caught by sameState.
        if (enabled && PLCore::GetModeDst(f->GetMode() - 1) != d0)
            sameDestination = false;
        if (enabled != e0)
            sameState = false;
    }
    if (sameSource) {
        UnitListCreate();
        if (sameDestination && sameState && e0) {
            const std::string wanted = PLCore::GetDescriptionString(d0);
            // The last equal entry; none: no entry is shown as chosen.
            m_unitIndex = kMixed;
            for (std::size_t i = 0; i < m_unitList.size(); ++i)
                if (m_unitList[i] == wanted)
                    m_unitIndex = static_cast<int>(i);
        } else if (sameDestination && sameState) {
            m_unitIndex = 0;
        } else {
            m_unitIndex = kMixed;
        }
        if (m_unitSelector)
            m_unitSelector->setCurrentIndex(m_unitIndex);
    } else {
        // The list is not rebuilt on this path, so earlier entries may remain; PrepareMenu shows
        // them disabled for this mark.
        m_unitIndex = kSourcesDiffer;
        SetActive(false);
    }
    m_updating = false;
}

void CSheetFltQuant::Apply()
{
    m_applying = true;
    // With an index outside the list no filter is touched, but Update still runs and brings the
    // page back to what the filters hold.
    const bool chosen = m_unitIndex >= 0 && m_unitIndex < static_cast<int>(m_unitList.size());
    if (!chosen)
        PL_ASSERT_TEXT("Mode>=0");
    for (unsigned n = 0; n < GetSelTracesCount() && chosen; ++n) {
        TraceInterface* trace = GetSelTrace(n);
        m_filter = FindFilter(trace);
        if (!m_filter)
            continue;
        const std::string& entry = m_unitList[static_cast<std::size_t>(m_unitIndex)];
        const std::string q = SourceOf(trace);
        for (int j = 0; j < PLCore::GetModeCount(); ++j) {
            // The entry is the trace's own source quantity, so the filter is set to mode 0 and
            // switched off.
            if (PLCore::GetDescriptionString(q) == entry) {
                m_filter->SetMode(0);
                m_filter->SetEnabled(false, false);
                break;
            }
            if (PLCore::GetDescriptionString(PLCore::GetModeDst(j)) == entry &&
                PLCore::GetModeSrc(j) == q) {
                // Table row j is stored as mode j + 1, so row 0 becomes mode 1 and 0 stays free
                // for no conversion.
                m_filter->SetMode(j + 1);
                break;
            }
        }
        m_filter->UpdateFilter();
    }
    // Must be cleared before the call of Update below, which would otherwise return at once.
    m_applying = false;
    m_modeChanged = false;
    Update();
}

void CSheetFltQuant::OnUnitChange(QObject* sender)
{
    if (m_updating)
        return;
    m_modeChanged = true;
    if (m_unitSelector && sender == m_unitSelector.data())
        m_unitIndex = m_unitSelector->currentIndex();
    SetOnChange();
}

void CSheetFltQuant::ToggleEnabled(int tag)
{
    // Picking the entry already chosen does nothing, unless an earlier change has not been applied
    // yet; Apply clears m_modeChanged.
    if (tag != m_unitIndex) {
        m_modeChanged = true;
        m_unitIndex = tag;
    }
    if (!m_updating && m_modeChanged)
        SetOnChange();
}

void CSheetFltQuant::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    DiagramKit::IMenuBuilder* sub =
        menu->AddSubmenuEx(GetTitle(false), false, !m_unitList.empty(), nullptr);
    if (sub) {
        for (std::size_t i = 0; i < m_unitList.size(); ++i) {
            DiagramKit::IMenuBuilder::SMenuItem item;
            item.caption = m_unitList[i];
            item.radio = true;
            item.checked = static_cast<int>(i) == m_unitIndex;
            item.tag = static_cast<int>(i);
            item.enabled = m_unitIndex != kSourcesDiffer;
            // The handler captures this, so the page must outlive the menu.
            item.handler = [this](int tag) { ToggleEnabled(tag); };
            sub->AddItemEx(item);
        }
    }
    menu->AddSeparator();
}

void* CSheetFltQuant::ToolBar(void* owner, void* parent)
{
    // A second call returns the existing toolbar, so the combo box and its connection are made
    // once.
    if (m_ToolBar)
        return m_ToolBar.data();
    StartToolBar(owner, parent);
    m_unitSelector = CreateTBXComboBox(155, 138, GetTitle(false));
    m_unitSelector->setObjectName("UnitSelector");
    m_unitSelector->setMaxVisibleItems(10);
    // The combo box is also the context object, so the connection ends with it.
    QObject::connect(m_unitSelector.data(), QOverload<int>::of(&QComboBox::currentIndexChanged),
                     m_unitSelector.data(), [this] { OnUnitChange(m_unitSelector.data()); });
    // The selector shows the page's present state.
    m_updating = true;
    // Fills the new combo box from the state found by the last Update, with m_updating set so that
    // this does not count as a user's choice.
    if (GetSelTrace(0) && m_unitIndex != kSourcesDiffer) {
        UnitListCreate();
        m_unitSelector->setCurrentIndex(m_unitIndex);
    } else {
        SetActive(false);
    }
    m_updating = false;
    return m_ToolBar.data();
}

} // namespace SheetFltQuant

// Registered under "QUANTITY", the same name the constructor gives its base class; the two must
// stay equal.
DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetFltQuant::CSheetFltQuant,
                         "QUANTITY", "PROPPAGE")
