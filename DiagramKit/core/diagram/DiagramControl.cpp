/*
 * Owns the diagrams of one control, the measurement channels they show and the property pages, and
 * links them to the host through callbacks. Diagrams, their positions and m_CurrentDiagram are
 * tied together by index, so adding, removing, stretching and restoring must keep them in step.
 * Layout changes pass through SetDiagramPosition, which asks the arranger for a rectangle and
 * tells the host when it moved. Changes of diagram or selection reach the pages through
 * UpdatePropPages. While m_Placing is set during a restore, arranging new diagrams, activation and
 * move notices are held back until the whole layout is known.
 */
#include "DiagramKit/DiagramControl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PluginManager.h"
#include "DiagramKit/PluginNames.h"
#include "DiagramKit/PropPageBase.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceHost.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Paths.h"
#include "Platform/Text.h"
#include "Platform/Translate.h"
#include "automation/AutomationObjects.h"
#include "common/DiagBox.h"
#include "common/DiagText.h"

namespace DiagramKit {

namespace {
constexpr const char* kDiagramBase = "Диаграмма";
constexpr const char* kNoConnection = "Нет подключения";
constexpr const char* kUnit = "DiagramControl";

static_assert(std::size(kPageOrder) == PropPageListSize, "one name per page place");

// A page as the traces' menus see it.
class CPageMenu : public ITraceMenuPage {
public:
    // The page belongs to m_PropPageFactory, so this adapter must be gone before that factory is
    // reset.
    explicit CPageMenu(CPropPageBase* page) : m_page(page) {}
    std::string GetType() override { return m_page->GetType(); }
    std::string GetName() override { return m_page->GetName(); }
    void PrepareMenu(IMenuBuilder& menu) override { m_page->PrepareMenu(&menu); }

private:
    CPropPageBase* m_page; // not owned
};

// A number attribute truncated toward zero; the default when it is missing, not a number or
// beyond the int range.
int ReadTruncated(PLCore::CXmlNode node, const char* xpath, int defaultValue)
{
    const double value = PLCore::GetNodeDoubleValue(node, xpath, NAN);
    // The NAN default makes a missing value fail isfinite. The bounds are those of the truncated
    // result: -2147483648.9 still gives the smallest int, while 2147483648.0 no longer fits and
    // would make the cast undefined.
    if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0)
        return defaultValue;
    return static_cast<int>(std::trunc(value));
}

// The error box of a restore: the lead-in, then the exception's own text when it has one.
void ShowRestoreError(const std::string& text)
{
    ShowBox(Platform::MsgIcon::Error, "DiagramKit exception", text);
}

// Runs a restore step; an exception is reported with the lead-in.
template <typename Step> bool Restore(const std::string& leadIn, Step step)
{
    // Exceptions end here, so one diagram or page that fails to load doesn't stop the rest of the
    // restore; the caller only sees false.
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        ShowRestoreError(leadIn + e.what());
    } catch (...) {
        ShowRestoreError(leadIn);
    }
    return false;
}

// The name occurs in the list, in any letter case.
bool ListNames(const std::string& list, const std::string& name)
{
    // A substring search that knows no separators: a name also counts as listed when it is part of
    // a longer entry.
    return Platform::Utf8ToUpper(list).find(Platform::Utf8ToUpper(name)) != std::string::npos;
}
} // namespace

std::string PropPageName(unsigned place)
{
    return place < PropPageListSize ? kPageOrder[place] : "";
}

// The strings come first because LoadPropPages reads the filter and page lists from them. The
// filter factory must also exist by then, as pages attached to a filter are checked against it.
// Empty folders fall back to the program's own.
CDiagramControl::CDiagramControl(int width, int height, const std::string& includedFilters,
                                 const std::string& excludedPropPages,
                                 const std::string& markersDir, const std::string& workingDir,
                                 const std::string& pluginFolder, bool propPages)
    : m_Width(width), m_Height(height)
{
    SetDiagramString("DEVICEINFO", Tr(kNoConnection));
    SetDiagramString("DETINFO", "");
    SetDiagramString("IncludedFilters", includedFilters);
    SetDiagramString("ExcludedPropPages", excludedPropPages);
    SetDiagramString("MarkersDir", markersDir);
    SetDiagramString("WorkingDir", workingDir.empty() ? Platform::ProgramDir() : workingDir);
    const std::string folder = pluginFolder.empty() ? PluginFolder() : pluginFolder;
    m_FilterFactory = std::make_unique<CModulesFactory>("FILTER", folder.c_str(), "/Flt*.so");
    if (propPages)
        m_PropPageFactory =
            std::make_unique<CModulesFactory>("PROPPAGE", folder.c_str(), "/Sheet*.so");
    NewDiagram();
    LoadPropPages();
}

CDiagramControl::~CDiagramControl()
{
    ReleaseAutomation(m_AutomationObject);
    // The page factory destroys the pages. Diagrams go last first, before the filter factory
    // that made their traces' filters; channels are the host's to destroy
    // (DestroyMeasurements).
    m_PropPages.clear();
    // The menu adapters point at pages, so they go before the factory that destroys those pages.
    m_MenuPages.clear();
    m_PropPageFactory.reset();
    // Popping one by one fixes the last-first order, which vector::clear doesn't promise.
    while (!m_Diagrams.empty())
        m_Diagrams.pop_back();
    m_FilterFactory.reset();
}

Platform::IDispatch* CDiagramControl::GetAutomationInterface()
{
    return AutomationDispatch(
        m_AutomationObject, [this] { return Platform::MakeObject<TDiagramControl_COMImpl>(this); });
}

std::string CDiagramControl::Key(const std::string& key)
{
    std::string upper = key;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string CDiagramControl::GetDiagramString(const std::string& key)
{
    // An unknown key yields an empty string, and the lookup itself adds an entry for it.
    return m_Strings[Key(key)];
}

void CDiagramControl::SetDiagramString(const std::string& key, const std::string& value)
{
    m_Strings[Key(key)] = value;
}

// ---------------------------------------------------------------- diagrams

CDiagram* CDiagramControl::Diagram(unsigned index) const
{
    return index < m_Diagrams.size() ? m_Diagrams[index].Diagram.get() : nullptr;
}

DiagramInterface* CDiagramControl::GetDiagram(unsigned index)
{
    CDiagram* diagram = Diagram(index);
    return diagram ? diagram->AsDiagram() : nullptr;
}

DiagramInterface* CDiagramControl::AddDiagram()
{
    CDiagram* diagram = NewDiagram();
    return diagram ? diagram->AsDiagram() : nullptr;
}

int CDiagramControl::GetDiagramIndex(const CDiagram* diagram) const
{
    for (int i = static_cast<int>(m_Diagrams.size()) - 1; i >= 0; --i)
        if (m_Diagrams[i].Diagram.get() == diagram)
            return i;
    return -1;
}

std::string CDiagramControl::UniqueDiagramName(const std::string& base) const
{
    // A number is taken when a name merely begins with the candidate, so an existing "12" also
    // blocks "1". With names ending in 1 and 3 the result ends in 2.
    for (unsigned n = 1;; ++n) {
        const std::string candidate = base + std::to_string(n);
        const bool taken = std::any_of(m_Diagrams.begin(), m_Diagrams.end(), [&](const SSlot& s) {
            return s.Diagram->GetName().compare(0, candidate.size(), candidate) == 0;
        });
        if (!taken)
            return candidate;
    }
}

// Appends a hidden diagram, makes it current, and gives it the look of the previously current one,
// the existing channels and the callbacks. It returns null once kMaxDiagrams is reached. The
// diagram stays owned by m_Diagrams.
CDiagram* CDiagramControl::NewDiagram()
{
    if (m_Diagrams.size() >= kMaxDiagrams)
        return nullptr;
    SSlot slot;
    slot.Diagram = std::make_unique<CDiagram>(this);
    m_Diagrams.push_back(std::move(slot));
    CDiagram* diagram = m_Diagrams.back().Diagram.get();
    diagram->SetVisible(false);
    const int previous = std::max(m_CurrentDiagram, 0);
    m_CurrentDiagram = static_cast<int>(m_Diagrams.size()) - 1;
    // -1 marks it as not placed yet, so that ArrangeDiagrams looks for a free position.
    m_Positions[m_CurrentDiagram] = -1;
    diagram->SetColorTheme(*GetTheme());
    if (m_Diagrams.size() >= 2) {
        const CDiagram* before = m_Diagrams[previous].Diagram.get();
        diagram->SetMeasurementBarVisibility(before->GetMeasurementBarVisibility());
        diagram->TraceList().ShowHeader(before->TraceList().HeaderShown());
        diagram->CheckPropItem(before->PropertiesChecked());
    }
    // Catches up on channels made earlier; channels made later are added to each diagram when they
    // are created.
    for (auto& measurement : m_Measurements)
        diagram->AddMeasurement(measurement.get());
    for (auto& measurement : m_VirtualMeasurements)
        diagram->AddMeasurement(measurement.get());
    diagram->BlockPropPagesMenu(m_PropPagesStyle != ppsForm);
    diagram->OnSelected = [this](CDiagram* d) { OnDiagramSelected(d); };
    diagram->OnTraceUpdated = [this](CDiagram*) { UpdatePropPages(ppuContents); };
    diagram->OnTraceReselect = [this](CDiagram*) { UpdatePropPages(ppuSelection); };
    diagram->OnDestroy = [this](CDiagram* d) { OnDiagramDestroy(d); };
    diagram->OnStretch = [this](CDiagram* d) { OnDiagramStretch(d); };
    diagram->SetName(UniqueDiagramName(Tr(kDiagramBase)));
    // During a restore, Deserialize arranges and shows the diagrams once all are read. Otherwise
    // SetActiveDiagram also ends a stretch, after which the normal positions are stored.
    if (!m_Placing) {
        m_Mode = m_Arranger.GetModeOnCountChange(m_Mode, false, GetDiagramPosition(previous));
        ArrangeDiagrams();
        diagram->SetVisible(true);
        SetActiveDiagram(m_CurrentDiagram);
    }
    if (OnDiagramsChanged)
        OnDiagramsChanged();
    return diagram;
}

void CDiagramControl::RemoveDiagram(unsigned index)
{
    if (index >= m_Diagrams.size())
        return;
    // Read before the shift below overwrites it; the arranger needs it to choose the mode after
    // the removal.
    const int position = GetDiagramPosition(index);
    const unsigned count = static_cast<unsigned>(m_Diagrams.size());
    // Closes the gap so positions still match the diagrams: {4, 5, 6} without index 0 becomes {5,
    // 6, -1}.
    for (unsigned i = index; i + 1 < count; ++i)
        m_Positions[i] = m_Positions[i + 1];
    m_Positions[count - 1] = -1;
    if (OnDiagramRemoving)
        OnDiagramRemoving(m_Diagrams[index].Diagram.get());
    // The diagram leaves the list before it is finalized and destroyed, so lookups made meanwhile
    // no longer find it.
    std::unique_ptr<CDiagram> gone = std::move(m_Diagrams[index].Diagram);
    m_Diagrams.erase(m_Diagrams.begin() + index);
    // With diagram 2 current, removing 1 leaves the same diagram current at index 1, and removing
    // 2 makes its predecessor current. Removing 0 while it is current keeps 0, now the next
    // diagram.
    if (static_cast<int>(index) <= m_CurrentDiagram && m_CurrentDiagram > 0)
        --m_CurrentDiagram;
    gone->Finalize();
    gone.reset();
    if (m_Mode != 0) {
        m_Mode = m_Arranger.GetModeOnCountChange(m_Mode, true, position);
        ArrangeDiagrams();
    }
    SetActiveDiagram(static_cast<unsigned>(m_CurrentDiagram));
    // SetActiveDiagram returns early when no diagram is left, so this call is what hands the pages
    // a null diagram then.
    UpdatePropPages(ppuDiagram);
    if (OnDiagramsChanged)
        OnDiagramsChanged();
}

// Ends any stretch first, since the whole area belongs to the current diagram. It does nothing
// during a restore or for an index out of range.
void CDiagramControl::SetActiveDiagram(unsigned index)
{
    if (m_Placing || index >= m_Diagrams.size())
        return;
    UnstretchDiagrams(true);
    m_CurrentDiagram = static_cast<int>(index);
    for (std::size_t i = 0; i < m_Diagrams.size(); ++i)
        m_Diagrams[i].Diagram->SetActive(i == index);
    UpdatePropPages(ppuDiagram);
}

void CDiagramControl::OnDiagramSelected(CDiagram* diagram)
{
    const int index = GetDiagramIndex(diagram);
    // Selecting the diagram that is already current must not reach SetActiveDiagram, which would
    // undo its stretch.
    if (index >= 0 && index != m_CurrentDiagram) {
        SetActiveDiagram(static_cast<unsigned>(index));
        UpdatePropPages(ppuDiagram);
    }
}

// Asks the user only when traces would be lost. After a true result the diagram is destroyed and
// the pointer must not be used.
bool CDiagramControl::OnDiagramDestroy(CDiagram* diagram)
{
    const int index = GetDiagramIndex(diagram);
    if (index < 0)
        return false;
    if (diagram->GetTraceCount() != 0) {
        if (ShowBox(Platform::MsgIcon::Question, Tr("Подтверждение закрытия диаграммы"),
                    Tr("Трассы текущего окна будут утеряны.\nЗакрыть диаграмму ?"),
                    Platform::MsgButtons::YesNo) != Platform::MsgResult::Yes)
            return false;
    }
    RemoveDiagram(static_cast<unsigned>(index));
    return true;
}

// ---------------------------------------------------------------- stretching

void CDiagramControl::OnDiagramStretch(CDiagram* diagram)
{
    if (m_Diagrams.size() < 2)
        return;
    const int index = GetDiagramIndex(diagram);
    if (index < 0)
        return;
    // A second request on the stretched diagram puts the layout back.
    if (m_Diagrams[index].Diagram->IsStretched()) {
        UnstretchDiagrams(true);
        return;
    }
    // Position 8 is already the whole area.
    if (m_Positions[index] == 8)
        return;
    // The whole area goes to the current diagram, so the stretched one becomes current first.
    if (index != m_CurrentDiagram)
        SetActiveDiagram(static_cast<unsigned>(index));
    // Set only after SetActiveDiagram, which would otherwise clear it again through
    // UnstretchDiagrams.
    m_DiagramStretched = true;
    m_Diagrams[index].Diagram->Stretch(true);
    for (std::size_t i = 0; i < m_Diagrams.size(); ++i)
        m_Diagrams[i].Diagram->SetVisible(static_cast<int>(i) == index);
    // With the flag set this takes the whole area but leaves m_Positions alone, so the old place
    // is still known for unstretching.
    SetDiagramPosition(static_cast<unsigned>(index), m_Positions[index]);
}

void CDiagramControl::UnstretchDiagrams(bool rearrange)
{
    if (!m_DiagramStretched)
        return;
    // Cleared before ArrangeDiagrams, because SetDiagramPosition would still give the current
    // diagram the whole area.
    m_DiagramStretched = false;
    for (auto& slot : m_Diagrams) {
        slot.Diagram->SetVisible(true);
        slot.Diagram->Stretch(false);
    }
    if (rearrange)
        ArrangeDiagrams();
}

int CDiagramControl::GetStretchedDiagram() const
{
    for (std::size_t i = 0; i < m_Diagrams.size(); ++i)
        if (m_Diagrams[i].Diagram->IsStretched())
            return static_cast<int>(i);
    return -1;
}

bool CDiagramControl::IsDiagramVisible(unsigned index) const
{
    return index < m_Diagrams.size() && m_Diagrams[index].Diagram->GetVisible();
}

// ---------------------------------------------------------------- layout

void CDiagramControl::ArrangeDiagrams()
{
    const int count = static_cast<int>(m_Diagrams.size());
    // A diagram keeps its position if the mode has it; otherwise it gets the mode's first position
    // that no other diagram holds. If the mode offers 0 and 1 and the positions are {0, -1}, the
    // second diagram skips 0 and takes 1.
    for (int i = 0; i < count; ++i) {
        int position = -1;
        if (m_Arranger.CheckPosition(m_Mode, m_Positions[i])) {
            position = m_Positions[i];
        } else {
            for (int j = 0; j < count && position < 0; ++j) {
                const int candidate = m_Arranger.GetModePosition(m_Mode, j);
                bool taken = false;
                for (int k = 0; k < count; ++k)
                    taken = taken || (k != i && m_Positions[k] == candidate);
                if (!taken)
                    position = candidate;
            }
            // Every candidate is taken, so the position for this index is used even though it is
            // shared.
            if (position < 0)
                position = m_Arranger.GetModePosition(m_Mode, i);
        }
        SetDiagramPosition(static_cast<unsigned>(i), position);
    }
}

// Only sets the mode, clamped to 0..8, so -1 becomes 0. No diagram moves until the caller arranges
// or places them.
void CDiagramControl::SetDiagramMode(int mode)
{
    UnstretchDiagrams(false);
    m_Mode = std::clamp(mode, 0, 8);
}

void CDiagramControl::SetDiagramPosition(unsigned index, int position)
{
    if (index >= m_Diagrams.size())
        return;
    // While stretched, the current diagram gets the whole area (position 8) whatever position is
    // passed.
    const bool whole = m_DiagramStretched && static_cast<int>(index) == m_CurrentDiagram;
    TRect rect = m_Diagrams[index].Bounds;
    const bool moved = m_Arranger.GetPosition(rect, whole ? 8 : position, m_Width, m_Height) &&
                       !(rect == m_Diagrams[index].Bounds);
    if (moved)
        m_Diagrams[index].Bounds = rect;
    // A stretch is temporary, so the positions to return to are not overwritten while it lasts.
    if (!m_DiagramStretched)
        m_Positions[index] = position;
    // A diagram placed elsewhere (by a page, a script) moves its widget too; a restore places
    // the widgets itself once it is done.
    if (moved && !m_Placing && OnDiagramsChanged)
        OnDiagramsChanged();
}

int CDiagramControl::GetDiagramPosition(unsigned index)
{
    return index < m_Diagrams.size() ? m_Positions[index] : -1;
}

TRect CDiagramControl::GetDiagramBounds(unsigned index) const
{
    return index < m_Diagrams.size() ? m_Diagrams[index].Bounds : TRect{};
}

void CDiagramControl::OnResize(int width, int height)
{
    // The bounds depend on the control's size, so each diagram is placed again, by default at the
    // position it has.
    m_Width = width;
    m_Height = height;
    ArrangeDiagrams();
}

// ---------------------------------------------------------------- themes

const SColorTheme* CDiagramControl::GetTheme()
{
    return GetColorTheme(m_ThemeIndex);
}

void CDiagramControl::SetThemeIndex(unsigned index)
{
    if (index >= GetColorThemeCount()) {
        // The current theme is kept when the index is bad.
        GetColorTheme(index); // reports the bad index
        return;
    }
    m_ThemeIndex = index;
    for (auto& slot : m_Diagrams)
        slot.Diagram->SetColorTheme(*GetTheme());
}

// ---------------------------------------------------------------- channels

CMeasurement* CDiagramControl::CreateMeasurement()
{
    // The two bit lists run parallel to m_Measurements. They start false, so the first true state
    // is sent as a change.
    m_Measurements.push_back(std::make_unique<CMeasurement>());
    m_ActiveBits.push_back(false);
    m_UsedBits.push_back(false);
    CMeasurement* measurement = m_Measurements.back().get();
    for (auto& slot : m_Diagrams)
        slot.Diagram->AddMeasurement(measurement);
    return measurement;
}

// Virtual channels live in their own list: they get no "Activity" or "Using" messages, and
// GetMeasurement doesn't find them by name.
CVirtualMeasurement* CDiagramControl::CreateVirtualMeasurement(const std::string& name)
{
    m_VirtualMeasurements.push_back(std::make_unique<CVirtualMeasurement>(name.c_str(), this));
    CVirtualMeasurement* measurement = m_VirtualMeasurements.back().get();
    for (auto& slot : m_Diagrams)
        slot.Diagram->AddMeasurement(measurement);
    return measurement;
}

CMeasurement* CDiagramControl::GetMeasurement(const std::string& name) const
{
    for (const auto& measurement : m_Measurements)
        if (measurement->GetName() == name)
            return measurement.get();
    return nullptr;
}

CMeasurement* CDiagramControl::GetMeasurement(const char* name)
{
    // The explicit std::string picks the other overload; passing name as it is would call this one
    // again without end.
    return name ? GetMeasurement(std::string(name)) : nullptr;
}

void CDiagramControl::DestroyMeasurements()
{
    // The diagrams hold plain pointers to the channels, so they are finalized before any channel
    // is destroyed.
    for (auto& slot : m_Diagrams)
        slot.Diagram->Finalize();
    while (!m_VirtualMeasurements.empty())
        m_VirtualMeasurements.pop_back();
    while (!m_Measurements.empty())
        m_Measurements.pop_back();
    m_ActiveBits.clear();
    m_UsedBits.clear();
}

namespace {
// Sends the parameter for every channel whose state differs from the bit last sent.
template <typename State>
void SendChanges(CDiagramControl& control,
                 const std::vector<std::unique_ptr<CMeasurement>>& measurements,
                 std::vector<bool>& bits, const char* parameter, State state)
{
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        const bool now = state(*measurements[i]);
        if (now == bits[i])
            continue;
        // Stored before sending, so a host that calls back into this function doesn't get the same
        // change twice. With bits {0, 1} and both channels now on, only the first is sent, as 1.
        bits[i] = now;
        control.SendDiagramParameter(measurements[i].get(), parameter, now ? 1.0 : 0.0, 0.0);
    }
}
} // namespace

void CDiagramControl::SetActiveMeasurements()
{
    SendChanges(*this, m_Measurements, m_ActiveBits, "Activity",
                [](CMeasurement& m) { return m.GetActive(); });
}

void CDiagramControl::SetUsedMeasurements()
{
    SendChanges(*this, m_Measurements, m_UsedBits, "Using",
                [](CMeasurement& m) { return m.GetUsing(); });
}

// ---------------------------------------------------------------- the road to the host

void CDiagramControl::SendDiagramParameter(MeasurementInterface* measurement, const char* parameter,
                                           double value1, double value2)
{
    if (!OnParameter)
        return;
    OnParameter(measurement, parameter, value1, value2);
    // The markers' sync points are reset after the host has handled the parameter. Without a host
    // callback, neither step happens.
    if (std::strcmp(parameter, "SyncPoint") != 0)
        return;
    for (auto& slot : m_Diagrams) {
        IMarkersManager* markers = slot.Diagram->GetMarkers();
        if (!markers)
            continue;
        const int count = markers->GetMarkerCount();
        for (int i = 0; i < count; ++i)
            if (IMarker* marker = markers->GetMarker(static_cast<unsigned>(i)))
                marker->ResetSyncPoint();
    }
}

void CDiagramControl::SendDiagramAction(MeasurementInterface* measurement, const char* parameter,
                                        const char* action)
{
    if (OnAction)
        OnAction(measurement, parameter, action);
}

// ---------------------------------------------------------------- host menus

void CDiagramControl::OnDiagramMenuActivate(IMenuBuilder* submenu)
{
    if (!submenu) {
        PLCore::Assert("SubMenu", kUnit, "CDiagramControl::OnDiagramMenuActivate");
        return;
    }
    // A negative current index becomes a huge unsigned one, for which Diagram returns null.
    if (CDiagram* diagram = Diagram(static_cast<unsigned>(m_CurrentDiagram)))
        diagram->PrepareMenu(*submenu);
}

void CDiagramControl::OnTraceMenuActivate(IMenuBuilder* submenu)
{
    if (!submenu) {
        PLCore::Assert("SubMenu", kUnit, "CDiagramControl::OnTraceMenuActivate");
        return;
    }
    CDiagram* diagram = Diagram(static_cast<unsigned>(m_CurrentDiagram));
    if (!diagram)
        return;
    if (CTrace* trace = diagram->SelectedTrace(0))
        trace->PrepareMenu(*submenu);
}

void CDiagramControl::OnMarkerMenuActivate(IMenuBuilder* submenu)
{
    if (!submenu) {
        PLCore::Assert("SubMenu", kUnit, "CDiagramControl::OnMarkerMenuActivate");
        return;
    }
    CDiagram* diagram = Diagram(static_cast<unsigned>(m_CurrentDiagram));
    auto* markers = diagram ? dynamic_cast<CMarkersManager*>(diagram->Markers()) : nullptr;
    if (!markers)
        return;
    // Only the first selected marker fills the menu.
    for (int i = 0; i < markers->GetMarkerCount(); ++i)
        if (CMarker* m = markers->Marker(static_cast<unsigned>(i)); m->IsSelected()) {
            m->PrepareMenu(*submenu, -1);
            return;
        }
}

// ---------------------------------------------------------------- property pages

IModulesFactory* CDiagramControl::GetFilterFactory() const
{
    return m_FilterFactory.get();
}

IModulesFactory* CDiagramControl::GetPropPageFactory() const
{
    return m_PropPageFactory.get();
}

// Creates the pages that are not excluded and whose attached filter, if any, is both listed and
// present, then puts them in display order. A second call does nothing once pages exist, and
// without a page factory none are made.
void CDiagramControl::LoadPropPages()
{
    if (!m_PropPages.empty() || !m_PropPageFactory)
        return;
    const std::string excluded = GetDiagramString("ExcludedPropPages");
    const std::string included = GetDiagramString("IncludedFilters");
    // A filter page stays only when its filter exists and may be used.
    const auto filterUsable = [&](const std::string& filter) {
        if (!ListNames(included, filter))
            return false;
        for (int i = 0; m_FilterFactory && i < m_FilterFactory->Count(); ++i)
            if (m_FilterFactory->GetName(i) == filter)
                return true;
        return false;
    };

    std::vector<CPropPageBase*> loaded;
    for (int i = 0; i < m_PropPageFactory->Count(); ++i) {
        if (ListNames(excluded, m_PropPageFactory->GetName(i)))
            continue;
        void* instance = nullptr;
        if (m_PropPageFactory->CreateInstance(instance, i) != 0) {
            PLCore::Assert("result==0", kUnit, "CDiagramControl::LoadPropPages");
            continue;
        }
        if (!instance) {
            PLCore::Assert("page!=NULL", kUnit, "CDiagramControl::LoadPropPages");
            continue;
        }
        // The factory passes a void pointer, so a page module must hand out exactly a
        // CPropPageBase pointer for this cast to hold.
        auto* page = static_cast<CPropPageBase*>(instance);
        const std::string filter = page->FilterAttached();
        if (!filter.empty() && !filterUsable(filter)) {
            // A rejected page goes back to the factory that made it.
            m_PropPageFactory->DestroyInstance(instance);
            continue;
        }
        loaded.push_back(page);
    }

    // Known names come first, in the order of PropPageName, and the rest follow in load order. If
    // A comes before C there, loaded pages C, X, A end up as A, C, X. A second page with the same
    // name counts as one of the rest.
    std::vector<bool> placed(loaded.size(), false);
    for (unsigned place = 0; place < PropPageListSize; ++place) {
        const std::string name = PropPageName(place);
        for (std::size_t j = 0; j < loaded.size(); ++j) {
            if (!placed[j] && loaded[j]->GetName() == name) {
                m_PropPages.push_back(loaded[j]);
                placed[j] = true;
                break;
            }
        }
    }
    for (std::size_t j = 0; j < loaded.size(); ++j)
        if (!placed[j])
            m_PropPages.push_back(loaded[j]);
    // One adapter per page in the same order, so a menu index and a page index mean the same page.
    m_MenuPages.clear();
    for (CPropPageBase* page : m_PropPages)
        m_MenuPages.push_back(std::make_unique<CPageMenu>(page));
}

ITraceMenuPage* CDiagramControl::GetMenuPage(int index) const
{
    return index >= 0 && index < GetMenuPageCount() ? m_MenuPages[index].get() : nullptr;
}

CPropPageBase* CDiagramControl::GetPropPage(unsigned index)
{
    return index < m_PropPages.size() ? m_PropPages[index] : nullptr;
}

void CDiagramControl::CheckPropItemMenu(bool checked)
{
    for (auto& slot : m_Diagrams)
        slot.Diagram->CheckPropItem(checked);
}

void CDiagramControl::SetPropPagesStyle(EPPStyle style)
{
    m_PropPagesStyle = style;
    // Pages that were not loaded before get another chance here, provided the control was built
    // with a page factory.
    if (m_PropPages.empty() && style == ppsManualSet)
        LoadPropPages();
    for (auto& slot : m_Diagrams)
        slot.Diagram->BlockPropPagesMenu(style == ppsManualSet);
}

// The kinds of update build on each other: ppuDiagram sets the diagram, the selection and the
// contents, ppuSelection the last two, anything else the contents alone. Each step finishes for
// all pages before the next begins.
void CDiagramControl::UpdatePropPages(EPPUpdate what)
{
    if (m_PropPages.empty() || m_PropPagesUpdateBlocked)
        return;
    if (what == ppuDiagram) {
        DiagramInterface* current = GetDiagram(static_cast<unsigned>(m_CurrentDiagram));
        for (CPropPageBase* page : m_PropPages)
            page->SetDiagram(current);
    }
    if (what == ppuDiagram || what == ppuSelection)
        for (CPropPageBase* page : m_PropPages)
            page->SetSelection();
    for (CPropPageBase* page : m_PropPages)
        page->Update();
}

// ---------------------------------------------------------------- persistence

int CDiagramControl::Serialize(PLCore::CXmlNode element, const char*)
{
    PLCore::CXmlNode layout = PLCore::AddElement(element, "diagram_control");
    PLCore::AddAttribute(layout, "mode", m_Mode);
    PLCore::AddAttribute(layout, "theme", static_cast<int>(m_ThemeIndex));
    for (unsigned i = 0; i < m_Diagrams.size(); ++i) {
        PLCore::CXmlNode node = PLCore::AddElement(layout, "diagram");
        // A diagram's index is not written; Deserialize takes it from the order of the nodes.
        PLCore::AddAttribute(node, "position", m_Positions[i]);
        m_Diagrams[i].Diagram->Serialize(node, nullptr);
    }
    PLCore::CXmlNode pages = PLCore::AddElement(element, "proppages");
    for (CPropPageBase* page : m_PropPages) {
        PLCore::CXmlNode node = PLCore::AddElement(pages, "proppage");
        // "type" holds the page's name, and Deserialize matches on the same value.
        PLCore::AddAttribute(node, "type", page->GetName());
        page->Serialize(node, nullptr);
    }
    return 0;
}

// Reuses existing diagrams in order, adds or removes some to match the file, then settles mode and
// positions, and last restores the pages. Page updates are blocked meanwhile. Failures inside a
// diagram or page are shown to the user and skipped, and the result is 0 regardless.
int CDiagramControl::Deserialize(PLCore::CXmlNode element, const char*)
{
    const bool wasStretched = m_DiagramStretched;
    int mode = GetDiagramMode();
    UnstretchDiagrams(false);
    const int count0 = GetDiagramCount();
    BlockPropPagesUpdate(true);

    // Stays -1 when the file holds no diagrams, and the existing ones are then kept.
    int restored = -1;
    int saved[kMaxDiagrams] = {-1, -1, -1, -1};
    bool read[kMaxDiagrams] = {false, false, false, false};
    if (PLCore::CXmlNode layout = PLCore::GetElement(element, "diagram_control")) {
        mode = ReadTruncated(layout, "@mode", -1);
        SetThemeIndex(static_cast<unsigned>(PLCore::GetNodeIntValue(layout, "@theme", 0)));
        std::vector<PLCore::CXmlNode> diagrams = layout.ChildElements("diagram");
        // One node over the limit is enough to make the counts differ below; the loop itself stops
        // at kMaxDiagrams.
        if (diagrams.size() > kMaxDiagrams + 1)
            diagrams.resize(kMaxDiagrams + 1);
        // A different mode or count means a new layout, so the diagrams are hidden until it is
        // done. A missing mode reads as -1 and becomes 0.
        if (GetDiagramMode() != mode || count0 != static_cast<int>(diagrams.size())) {
            if (mode == -1)
                mode = 0;
            m_Placing = true;
            for (auto& slot : m_Diagrams)
                slot.Diagram->SetVisible(false);
        }
        if (!diagrams.empty())
            restored = 0;
        for (const PLCore::CXmlNode& node : diagrams) {
            if (restored >= static_cast<int>(kMaxDiagrams))
                break;
            // -1 for a diagram not created yet. A node without a position keeps the stored one and
            // so causes no new placement.
            const int stored = GetDiagramPosition(static_cast<unsigned>(restored));
            saved[restored] = ReadTruncated(node, "@position", stored);
            read[restored] = true;
            if (saved[restored] != stored)
                m_Placing = true;
            if (restored >= count0 && m_Diagrams.size() < kMaxDiagrams)
                NewDiagram();
            CDiagram* diagram = Diagram(static_cast<unsigned>(restored));
            diagram->SetName(PLCore::GetNodeStringValue(node, "@name"));
            // An unnamed node gets a generated name; it is unnamed itself at this point, so it
            // can't block a number.
            if (diagram->GetName().empty())
                diagram->SetName(UniqueDiagramName(Tr(kDiagramBase)));
            std::string leadIn = Tr("При десериализации %0 диаграммы произошло исключение ");
            // A translation may lack the placeholder, and replace would throw on npos.
            if (const std::size_t at = leadIn.find("%0"); at != std::string::npos)
                leadIn.replace(at, 2, diagram->GetName());
            Restore(leadIn, [&] { diagram->Deserialize(node, nullptr); });
            ++restored;
        }
    }
    // Surplus diagrams go from the end, so the restored ones keep their indices: with three
    // present and one in the file, 2 and then 1 are removed.
    if (restored >= 0)
        while (GetDiagramCount() > restored)
            RemoveDiagram(static_cast<unsigned>(GetDiagramCount() - 1));

    if (m_Placing) {
        const int count = GetDiagramCount();
        bool arrange = false;
        // The saved positions count only if each was read, fits the mode and is unique; {1, 1}
        // leads to a fresh arrangement.
        for (int l = 0; l < count; ++l) {
            arrange = arrange || !read[l] || !m_Arranger.CheckPosition(mode, saved[l]);
            for (int k = 0; k < count; ++k)
                arrange = arrange || (k != l && saved[k] == saved[l]);
        }
        bool modeChanged = false;
        // A mode that can't hold this many diagrams is replaced by one chosen for the count, and
        // the saved positions are then dropped.
        if (!m_Arranger.CheckMode(mode, count)) {
            mode = m_Arranger.GetMode(count);
            modeChanged = true;
            if (mode == -1)
                PLCore::Assert("mode!=-1", kUnit, "CDiagramControl::Deserialize");
        }
        SetDiagramMode(mode);
        if (arrange || modeChanged) {
            ArrangeDiagrams();
        } else {
            for (int l = 0; l < count; ++l)
                SetDiagramPosition(static_cast<unsigned>(l), saved[l]);
        }
        for (auto& slot : m_Diagrams)
            slot.Diagram->SetVisible(true);
    }
    // Must be cleared before SetActiveDiagram, which returns at once while it is set.
    m_Placing = false;
    // Unstretching above left the whole-area bounds in place; this puts them right even when
    // nothing was placed anew.
    if (wasStretched)
        ArrangeDiagrams();
    SetActiveDiagram(0);

    const std::vector<PLCore::CXmlNode> pageNodes = element.SelectNodes("proppages/proppage");
    for (CPropPageBase* page : m_PropPages) {
        const std::string name = page->GetName();
        const std::string leadIn =
            Tr("Возникло исключение при десериализации в странице свойств ") + name;
        bool pageRestored = false;
        for (const PLCore::CXmlNode& node : pageNodes) {
            if (PLCore::GetNodeStringValue(node, "@type") != name)
                continue;
            if (Restore(leadIn, [&] { page->Deserialize(node, nullptr); }))
                pageRestored = true;
        }
        // A page with no node of its own, or whose nodes all failed, is given an empty node
        // instead.
        if (!pageRestored)
            Restore(leadIn, [&] { page->Deserialize(PLCore::CXmlNode(), nullptr); });
    }
    // The updates held back so far are made up for by one full update.
    BlockPropPagesUpdate(false);
    UpdatePropPages(ppuDiagram);
    return 0;
}

} // namespace DiagramKit
