/*
 * Owns the diagrams and measurement channels of one control, lays the diagrams out and passes
 * messages to the host. NewDiagram and RemoveDiagram keep m_Diagrams, m_Positions and
 * m_CurrentDiagram in step, then let m_Arranger choose a mode and ArrangeDiagrams turn positions
 * into bounds. Channels are shared: each diagram holds raw pointers to them, so
 * DestroyMeasurements finalizes the diagrams before it frees the channels. State changes of
 * channels reach the host through OnParameter, filtered by the bits last sent.
 */
#include "DiagramKit/DiagramControl.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceHost.h"
#include "Platform/Paths.h"

namespace DiagramKit {

namespace {
constexpr const char* kDiagramBase = "Диаграмма";
constexpr const char* kNoConnection = "Нет подключения";
} // namespace

CDiagramControl::CDiagramControl(int width, int height, const std::string& includedFilters,
                                 const std::string& excludedPropPages,
                                 const std::string& markersDir, const std::string& workingDir)
    : m_Width(width), m_Height(height)
{
    // The strings are set before NewDiagram, because a diagram reads them through its control and
    // may ask during its own setup.
    SetDiagramString("DEVICEINFO", kNoConnection);
    SetDiagramString("DETINFO", "");
    SetDiagramString("IncludedFilters", includedFilters);
    SetDiagramString("ExcludedPropPages", excludedPropPages);
    SetDiagramString("MarkersDir", markersDir);
    SetDiagramString("WorkingDir", workingDir.empty() ? Platform::ProgramDir() : workingDir);
    NewDiagram();
}

CDiagramControl::~CDiagramControl()
{
    // Diagrams go last first; channels are the host's to destroy (DestroyMeasurements).
    while (!m_Diagrams.empty())
        m_Diagrams.pop_back();
}

// Makes keys case-insensitive for both getter and setter: MarkersDir and MARKERSDIR name the same
// entry. The cast to unsigned char is needed because toupper is undefined for negative char
// values.
std::string CDiagramControl::Key(const std::string& key)
{
    std::string upper = key;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string CDiagramControl::GetDiagramString(const std::string& key)
{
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

// A name that merely begins with the candidate blocks it, so number 10 also blocks number 1.
// NewDiagram calls this after adding the diagram, so the newcomer's initial name is checked as
// well.
std::string CDiagramControl::UniqueDiagramName(const std::string& base) const
{
    for (unsigned n = 1;; ++n) {
        const std::string candidate = base + std::to_string(n);
        const bool taken = std::any_of(m_Diagrams.begin(), m_Diagrams.end(), [&](const SSlot& s) {
            return s.Diagram->GetName().compare(0, candidate.size(), candidate) == 0;
        });
        if (!taken)
            return candidate;
    }
}

CDiagram* CDiagramControl::NewDiagram()
{
    // The limit also bounds the index used for m_Positions, which is not resized here.
    if (m_Diagrams.size() >= kMaxDiagrams)
        return nullptr;
    m_Diagrams.push_back({std::make_unique<CDiagram>(this), TRect{}});
    CDiagram* diagram = m_Diagrams.back().Diagram.get();
    // Remembers which diagram was active, as the arranger is given its position when choosing the
    // new mode. The max turns a negative index into 0 when there was no current diagram.
    const int previous = std::max(m_CurrentDiagram, 0);
    m_CurrentDiagram = static_cast<int>(m_Diagrams.size()) - 1;
    // The value -1 stands for no position yet; ArrangeDiagrams assigns one below.
    m_Positions[m_CurrentDiagram] = -1;
    diagram->SetColorTheme(*GetTheme());
    // Channels created earlier are handed over here, later ones by CreateMeasurement, so each
    // diagram gets the full set whatever the order of creation.
    for (auto& measurement : m_Measurements)
        diagram->AddMeasurement(measurement.get());
    diagram->OnSelected = [this](CDiagram* d) { OnDiagramSelected(d); };
    diagram->SetName(UniqueDiagramName(kDiagramBase));
    m_Mode = m_Arranger.GetModeOnCountChange(m_Mode, false, GetDiagramPosition(previous));
    ArrangeDiagrams();
    SetActiveDiagram(m_CurrentDiagram);
    return diagram;
}

void CDiagramControl::RemoveDiagram(unsigned index)
{
    if (index >= m_Diagrams.size())
        return;
    // Read before the shift below overwrites it; the arranger needs the vacated position.
    const int position = GetDiagramPosition(index);
    const unsigned count = static_cast<unsigned>(m_Diagrams.size());
    // Closes the gap so that positions stay matched to diagram indexes: removing index 0 from
    // positions 0, 1, 2 leaves 1, 2, -1.
    for (unsigned i = index; i + 1 < count; ++i)
        m_Positions[i] = m_Positions[i + 1];
    m_Positions[count - 1] = -1;
    // Ownership leaves the slot first, so the diagram is destroyed only after the list, positions
    // and current index agree again.
    std::unique_ptr<CDiagram> gone = std::move(m_Diagrams[index].Diagram);
    m_Diagrams.erase(m_Diagrams.begin() + index);
    // Keeps the same diagram current when an earlier one goes: current 2 becomes 1 after index 0
    // is removed. If the current one goes, its predecessor takes over, or at index 0 the one that
    // slides into its place.
    if (static_cast<int>(index) <= m_CurrentDiagram && m_CurrentDiagram > 0)
        --m_CurrentDiagram;
    gone->Finalize();
    gone.reset();
    if (m_Mode != 0) {
        m_Mode = m_Arranger.GetModeOnCountChange(m_Mode, true, position);
        ArrangeDiagrams();
    }
    SetActiveDiagram(static_cast<unsigned>(m_CurrentDiagram));
    // Still needed when the last diagram has gone, as SetActiveDiagram then returns before
    // refreshing the pages.
    UpdatePropPages(ppuDiagram);
}

void CDiagramControl::SetActiveDiagram(unsigned index)
{
    if (index >= m_Diagrams.size())
        return;
    m_CurrentDiagram = static_cast<int>(index);
    UpdatePropPages(ppuDiagram);
}

void CDiagramControl::OnDiagramSelected(CDiagram* diagram)
{
    const int index = GetDiagramIndex(diagram);
    // A diagram that is already current is ignored, which spares the property pages a refresh.
    if (index >= 0 && index != m_CurrentDiagram)
        SetActiveDiagram(static_cast<unsigned>(index));
}

// ---------------------------------------------------------------- layout

void CDiagramControl::ArrangeDiagrams()
{
    // Gives each diagram a position valid in the current mode: its present one if the arranger
    // accepts it, else the first the mode offers that no other diagram holds. Suppose the mode
    // offers 0 and 1 and the positions are 0 and -1: the first diagram keeps 0, the second finds 0
    // taken and gets 1.
    const int count = static_cast<int>(m_Diagrams.size());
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
            // No free position was found, so the diagram takes the mode's position for its own
            // index, which another may share.
            if (position < 0)
                position = m_Arranger.GetModePosition(m_Mode, i);
        }
        // Stored at once, so the following diagrams see this position as taken.
        SetDiagramPosition(static_cast<unsigned>(i), position);
    }
}

// Limits the mode to 0 to 8, so 12 becomes 8 and -3 becomes 0. Nothing moves until ArrangeDiagrams
// runs.
void CDiagramControl::SetDiagramMode(int mode)
{
    m_Mode = std::clamp(mode, 0, 8);
}

void CDiagramControl::SetDiagramPosition(unsigned index, int position)
{
    if (index >= m_Diagrams.size())
        return;
    // Starts from the present bounds, which stay in force if the arranger returns false; the
    // position is recorded either way.
    TRect rect = m_Diagrams[index].Bounds;
    if (m_Arranger.GetPosition(rect, position, m_Width, m_Height))
        m_Diagrams[index].Bounds = rect;
    m_Positions[index] = position;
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
        GetColorTheme(index); // reports the bad index
        return;
    }
    // Set before the loop, since GetTheme reads it.
    m_ThemeIndex = index;
    for (auto& slot : m_Diagrams)
        slot.Diagram->SetColorTheme(*GetTheme());
}

// ---------------------------------------------------------------- channels

CMeasurement* CDiagramControl::CreateMeasurement()
{
    // Held by unique_ptr, so the raw pointers given to diagrams and host stay valid when the
    // vector grows.
    m_Measurements.push_back(std::make_unique<CMeasurement>());
    // One bit per channel in each list. Starting at false means the host hears of a new channel
    // only once its state becomes true.
    m_ActiveBits.push_back(false);
    m_UsedBits.push_back(false);
    CMeasurement* measurement = m_Measurements.back().get();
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

void CDiagramControl::DestroyMeasurements()
{
    // The diagrams must be silent first, or an update could reach a channel that is already gone.
    for (auto& slot : m_Diagrams)
        slot.Diagram->Finalize();
    while (!m_Measurements.empty())
        m_Measurements.pop_back();
    // Emptied along with the channels, because SendChanges indexes the bits by channel number.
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
        // Recorded before sending, so a host that calls back into this path does not get the same
        // change twice. With bits 0, 1 and states 1, 1, only the first channel is sent, with value
        // 1.0.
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

void CDiagramControl::SendDiagramParameter(MeasurementInterface* measurement,
                                           const char* parameter, double value1, double value2)
{
    if (!OnParameter)
        return;
    OnParameter(measurement, parameter, value1, value2);
    // The comparison is exact and needs a non-null parameter.
    if (std::strcmp(parameter, "SyncPoint") != 0)
        return;
    // After the host has been told, the markers of all diagrams drop their sync point, whichever
    // channel sent it.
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

} // namespace DiagramKit
