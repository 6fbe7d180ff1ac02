/*
 * Keeps the ordered list of traces on one chart, together with their selection, axis bindings,
 * zoom records and marker series. Traces enter through AddTrace and leave through RemoveTrace;
 * m_RowSelected runs parallel to m_Traces, so both must change together. A selection starts as row
 * flags, which SelectionChanged compares with m_Selected before it activates or deactivates traces
 * and fires OnTraceReselect. m_ListUpdating mutes selection requests while the lists are in flux,
 * and m_SelectionLock mutes them while a trace is being deleted. Marker series are addressed by
 * trace index, so a removal clears and refills them.
 */
#include "DiagramKit/Diagram.h"

#include <algorithm>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKit/TraceStatic.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr const char* kTooManyTraces =
    "Достигнуто максимальное количество трасс на диаграмме. Удалите неиспользуемые трассы.";
constexpr const char* kTooManyDataTraces = "Достигнуто максимальное количество измерительных "
                                           "трасс на диаграмме. Удалите неиспользуемые трассы.";

void ShowWarning(const char* caption, const char* text)
{
    Platform::MessageRequest box;
    box.caption = Platform::Translate(DIAGRAMKIT_DOMAIN, caption);
    box.text = Platform::Translate(DIAGRAMKIT_DOMAIN, text);
    box.icon = Platform::MsgIcon::Warning;
    Platform::Dialogs::showMessage(box);
}

// The type string is the sole test, so a trace class counts towards kMaxDataTraces only if it
// reports exactly this text.
bool IsDataTrace(CTrace* trace)
{
    return trace->GetTraceType() == "Measuring";
}

} // namespace

CDiagram::CDiagram(DiagramControlInterface* control)
    : m_Control(control), m_Markers(CreateMarkersManager(nullptr))
{
}

CDiagram::~CDiagram()
{
    // Keeps RemoveTrace from touching the chart frame when the last trace goes.
    m_ListUpdating = true;
    // The loop ends only because each deleted trace takes itself out of m_Traces. Going from the
    // back leaves the indexes of the remaining traces unchanged.
    while (!m_Traces.empty())
        delete m_Traces.back(); // the trace leaves through RemoveTrace
    // Released after the traces, because RemoveTrace still uses the markers while they go.
    m_Markers.reset();
}

// Silences the diagram ahead of destruction without deleting anything: markers, traces and chart
// stop updating, and SelectTrace and row requests return early from here on.
void CDiagram::Finalize()
{
    if (m_Markers) {
        m_Markers->BlockRepaint(true);
        m_Markers->BlockUpdate(true);
    }
    m_Finalized = true;
    for (CTrace* trace : m_Traces)
        trace->BlockUpdate(true);
    m_ListUpdating = true;
    m_Chart.SetLocked(true);
}

// ---------------------------------------------------------------- creating traces

unsigned CDiagram::GetDataTraceCount() const
{
    return static_cast<unsigned>(std::count_if(m_Traces.begin(), m_Traces.end(), IsDataTrace));
}

// Returns false after a warning when either limit is reached; otherwise the new trace becomes the
// only selected one.
bool CDiagram::AddDataTrace()
{
    constexpr const char* caption = "Ошибка создания измерительной трассы";
    if (m_Traces.size() >= kMaxTraces) {
        ShowWarning(caption, kTooManyTraces);
        return false;
    }
    if (GetDataTraceCount() >= kMaxDataTraces) {
        ShowWarning(caption, kTooManyDataTraces);
        return false;
    }
    // The pointer is not kept here: m_Traces holds it, and the destructor deletes what is left
    // there. The new trace stands last, hence the index size - 1 below.
    new CTraceData(this); // joins through AddTrace
    SelectTrace(static_cast<unsigned>(m_Traces.size() - 1));
    return true;
}

bool CDiagram::AddMathTrace()
{
    if (m_Traces.size() >= kMaxTraces) {
        ShowWarning("Ошибка создания математической трассы", kTooManyTraces);
        return false;
    }
    new CTraceMath(this);
    SelectTrace(static_cast<unsigned>(m_Traces.size() - 1));
    if (m_Markers)
        m_Markers->ShowTrace(GetTraceCount() - 1);
    return true;
}

// Copies a source into a static trace. With an empty name a new trace is made each time and filled
// with stpNew; with a name, an existing static trace of that name is reused and filled with
// stpAll. The limit is tested before the lookup, so a full diagram returns null even for a known
// name.
CTraceStatic* CDiagram::RememberTrace(CTrace* source, const std::string& name)
{
    if (m_Traces.size() >= kMaxTraces)
        return nullptr;
    // Holds marker updates back while the new trace joins and is filled; the series is written
    // once at the end.
    if (m_Markers)
        m_Markers->BlockUpdate(true);
    // The cast yields null for a trace of that name which is not static, and a new one is then
    // created beside it.
    CTraceStatic* memory = name.empty() ? nullptr : dynamic_cast<CTraceStatic*>(Trace(name));
    if (!memory) {
        memory = new CTraceStatic(this);
        if (!name.empty())
            memory->SetName(name);
    }
    if (source) {
        memory->Remember(source, name.empty() ? stpNew : stpAll);
        // The selection goes back to the source, not to the copy. The index is -1 when the source
        // belongs to another diagram, and then the selection is left alone.
        const int index = GetTraceIndex(source);
        if (index >= 0)
            SelectTrace(static_cast<unsigned>(index));
    } else {
        SelectTrace(static_cast<unsigned>(m_Traces.size() - 1));
    }
    if (m_Markers) {
        m_Markers->BlockUpdate(false);
        m_Markers->UpdateSeries(static_cast<unsigned>(m_Traces.size() - 1), memory);
        m_Markers->ShowTrace(GetTraceCount() - 1);
    }
    return memory;
}

void CDiagram::AddTrace(CTrace* trace)
{
    // Both lists grow before UpdateTrace, which looks up the trace's index and would ignore one
    // not yet listed.
    m_Traces.push_back(trace);
    m_RowSelected.push_back(false);
    UpdateTrace(trace);
    ShowChartFrame(true);
    if (m_View)
        m_View->Realign();
}

CTrace* CDiagram::Trace(const std::string& name) const
{
    for (CTrace* trace : m_Traces)
        if (trace->GetName() == name)
            return trace;
    return nullptr;
}

CTrace* CDiagram::GetTrace(int index)
{
    if (index < 0 || index >= GetTraceCount())
        return nullptr;
    return m_Traces[static_cast<std::size_t>(index)];
}

int CDiagram::GetTraceIndex(CTrace* trace)
{
    const auto it = std::find(m_Traces.begin(), m_Traces.end(), trace);
    return it == m_Traces.end() ? -1 : static_cast<int>(it - m_Traces.begin());
}

// Counts up from 1 until no name starts with the candidate. With base Tr and names Tr1 and Tr20,
// Tr1 is taken, Tr2 is blocked by Tr20, and Tr3 is returned.
std::string CDiagram::UniqueTraceName(const std::string& base)
{
    // A candidate is blocked by every name that begins with it (Tr10 blocks Tr1).
    for (unsigned n = 1;; ++n) {
        const std::string candidate = base + std::to_string(n);
        const bool taken = std::any_of(m_Traces.begin(), m_Traces.end(), [&](CTrace* t) {
            return t->GetName().compare(0, candidate.size(), candidate) == 0;
        });
        if (!taken)
            return candidate;
    }
}

TColor CDiagram::UniqueTraceColor(TColor)
{
    // Also guards the end() - 1 below, which needs at least one trace.
    if (m_Traces.empty())
        return 0x0000FF; // red
    const SColorTheme* theme = m_Control ? m_Control->GetTheme() : nullptr;
    if (!theme)
        theme = GetColorTheme(0);
    // The trace asking is the last one; its own colour does not count.
    for (TColor color : theme->TraceColors) {
        const bool used = std::any_of(m_Traces.begin(), m_Traces.end() - 1,
                                      [&](CTrace* t) { return t->GetColor() == color; });
        if (!used)
            return color;
    }
    // All theme colours are in use, so they repeat by position: with 15 traces the index is 14 %
    // 12 = 2, the third colour.
    return theme->TraceColors[(m_Traces.size() - 1) % 12];
}

// ---------------------------------------------------------------- selection

void CDiagram::RequestRowSelected(unsigned row, bool selected)
{
    if (m_SelectionLock || m_ListUpdating || row >= m_Traces.size())
        return;
    // The flag is stored even if nothing follows at once; SelectionChanged reads the flags of all
    // rows, so several requests can be applied in one go.
    m_RowSelected[row] = selected;
    if (TraceIsSelected(m_Traces[row]) == selected)
        return;
    // Inside SelectTrace the change is applied at once; otherwise it waits for FlushSelection.
    if (m_SelectImmediately)
        SelectionChanged();
    else
        m_SelectionPending = true;
}

bool CDiagram::IsRowSelected(unsigned row) const
{
    return row < m_RowSelected.size() && m_RowSelected[row];
}

void CDiagram::FlushSelection()
{
    if (!m_SelectionPending)
        return;
    // Cleared before the call, so a request made by a handler during SelectionChanged can set it
    // again.
    m_SelectionPending = false;
    SelectionChanged();
}

void CDiagram::SelectionChanged()
{
    // Activate and Deactivate may lead back to RequestRowSelected, which ignores requests while
    // this flag is set.
    m_ListUpdating = true;
    bool changed = false;
    for (std::size_t i = 0; i < m_Traces.size(); ++i) {
        // m_Selected still holds the old selection here, so only rows that differ from it are
        // switched. A row switched on and off again before the flush costs nothing.
        if (TraceIsSelected(m_Traces[i]) == m_RowSelected[i])
            continue;
        if (m_RowSelected[i])
            m_Traces[i]->Activate();
        else
            m_Traces[i]->Deactivate();
        changed = true;
    }
    // Must be reset before UpdateAxesOnMultiSelect, which does nothing while it is set.
    m_ListUpdating = false;
    if (!changed)
        return;
    UpdateSelectedTracesList();
    UpdateAxesOnMultiSelect();
    SetActiveMeasurements();
    Fire(OnTraceReselect);
}

void CDiagram::UpdateSelectedTracesList()
{
    // Rebuilt from the row flags, so the selected traces follow the order of m_Traces, not the
    // order in which they were picked.
    m_Selected.clear();
    for (std::size_t i = 0; i < m_Traces.size(); ++i)
        if (m_RowSelected[i])
            m_Selected.push_back(m_Traces[i]);
}

// Makes one trace the whole selection. An index out of range or a finalized diagram leaves the
// selection as it was.
void CDiagram::SelectTrace(unsigned index)
{
    if (m_Finalized || index >= m_Traces.size())
        return;
    m_SelectImmediately = true;
    std::fill(m_RowSelected.begin(), m_RowSelected.end(), false);
    for (CTrace* trace : m_Traces)
        trace->Deactivate();
    // Deactivated traces count as unselected for the row event that follows.
    m_Selected.clear();
    RequestRowSelected(index, true);
    m_SelectImmediately = false;
}

CTrace* CDiagram::SelectedTrace(unsigned index) const
{
    return index < m_Selected.size() ? m_Selected[index] : nullptr;
}

bool CDiagram::TraceIsSelected(const CTrace* trace) const
{
    return std::find(m_Selected.begin(), m_Selected.end(), trace) != m_Selected.end();
}

// ---------------------------------------------------------------- removing and moving

void CDiagram::MarkersUpdateAll(unsigned places)
{
    if (!m_Markers || m_Markers->IsUpdateBlocked())
        return;
    // Places past the last trace receive null, which clears series left by deleted traces. With 2
    // traces and 4 places, 0 and 1 are filled, 2 and 3 emptied.
    for (unsigned i = 0; i < places; ++i)
        m_Markers->UpdateSeries(i, i < m_Traces.size() ? m_Traces[i] : nullptr);
}

void CDiagram::RemoveTrace(CTrace* trace)
{
    for (CTrace*& bound : m_Bound)
        if (bound == trace) {
            bound = nullptr;
            break;
        }
    const int index = GetTraceIndex(trace);
    if (index < 0)
        return;
    // No zoom record may outlive its trace, however the trace goes.
    ClearTraceUndo(trace);
    // Clears the series by the old count, since the indexes are about to shift. Removing B from A,
    // B, C empties 0 to 2, then MarkersUpdateAll puts A at 0 and C at 1, and 2 stays empty.
    if (m_Markers && !m_Markers->IsUpdateBlocked())
        for (unsigned i = 0; i < m_Traces.size(); ++i)
            m_Markers->UpdateSeries(i, nullptr);
    m_Traces.erase(m_Traces.begin() + index);
    m_RowSelected.erase(m_RowSelected.begin() + index);
    m_Selected.erase(std::remove(m_Selected.begin(), m_Selected.end(), trace), m_Selected.end());
    MarkersUpdateAll(static_cast<unsigned>(m_Traces.size()));
    if (m_Traces.empty() && !m_ListUpdating) {
        ShowChartFrame(false);
        SetActiveMeasurements();
    }
}

void CDiagram::DeleteSelectedTraces()
{
    if (m_Selected.empty())
        return;
    // Stops RemoveTrace from reacting to an empty list in the middle of the batch.
    m_ListUpdating = true;
    if (m_Markers) {
        m_Markers->BlockRepaint(true);
        m_Markers->BlockUpdate(true);
    }
    // A copy, because each delete erases the trace from m_Selected through RemoveTrace.
    const std::vector<CTrace*> doomed = m_Selected;
    for (CTrace* trace : doomed) {
        // While this is set, UpdateTrace skips the dying trace and fires no event for the others,
        // and row requests are refused.
        m_SelectionLock = trace;
        ClearTraceUndo(trace);
        delete trace;
    }
    m_SelectionLock = nullptr;
    // Both locks have to be open before SelectTrace, whose row request would otherwise be refused.
    m_ListUpdating = false;
    if (m_Traces.empty()) {
        UpdateSelectedTracesList();
        Fire(OnTraceReselect);
    } else {
        SelectTrace(0);
    }
    if (m_Markers) {
        m_Markers->BlockUpdate(false);
        // Updates were blocked during the deletes, so stale series may remain at any index; going
        // through kMaxTraces places clears them. The unblocking has to come first, as
        // MarkersUpdateAll returns while updates are blocked.
        MarkersUpdateAll(kMaxTraces);
        m_Markers->BlockRepaint(false);
        m_Markers->DeleteSeries();
    }
    ShowChartFrame(false);
    SetActiveMeasurements();
}

// Moves one trace rather than exchanging two: from 0 to 2 turns A, B, C into B, C, A. The row flag
// travels with its trace. Returns -1 for an index out of range, else 0.
int CDiagram::SwapTraces(unsigned from, unsigned to)
{
    if (from >= m_Traces.size() || to >= m_Traces.size())
        return -1;
    CTrace* moved = m_Traces[from];
    const bool selected = m_RowSelected[from];
    m_Traces.erase(m_Traces.begin() + from);
    m_RowSelected.erase(m_RowSelected.begin() + from);
    m_Traces.insert(m_Traces.begin() + to, moved);
    m_RowSelected.insert(m_RowSelected.begin() + to, selected);
    UpdateSelectedTracesList();
    return 0;
}

bool CDiagram::DropTraces(CDiagram& source)
{
    if (&source == this)
        return false;
    // A copy, since the source's selection changes as its traces leave.
    const std::vector<CTrace*> moved = source.m_Selected;
    const auto movedData =
        static_cast<unsigned>(std::count_if(moved.begin(), moved.end(), IsDataTrace));
    // The limits hold for the traces after the move, not only before it.
    if (m_Traces.size() + moved.size() > kMaxTraces ||
        GetDataTraceCount() + movedData > kMaxDataTraces) {
        ShowWarning("Ошибка перемещения трасс(-ы)", kTooManyDataTraces);
        return false;
    }
    m_ListUpdating = true;
    std::fill(m_RowSelected.begin(), m_RowSelected.end(), false);
    m_Selected.clear();
    for (CTrace* trace : moved) {
        // The zoom records belong to the source diagram, so they are dropped before the trace
        // changes hands.
        source.ClearTraceUndo(trace);
        trace->SetDiagram(this);
    }
    // Relies on the moved traces having joined at the end: with 3 traces here and 2 moved, rows 3
    // and 4 are marked.
    for (std::size_t i = m_Traces.size() - moved.size(); i < m_Traces.size(); ++i)
        m_RowSelected[i] = true;
    m_ListUpdating = false;
    UpdateSelectedTracesList();
    UpdateAxesOnMultiSelect();
    SetActiveMeasurements();
    Fire(OnTraceReselect);
    source.SelectTrace(0);
    Fire(OnSelected);
    for (CTrace* trace : m_Traces)
        UpdateTrace(trace);
    return true;
}

// Removes records, not steps: a step left without records stays in the history, so its length does
// not change.
void CDiagram::ClearTraceUndo(const CTrace* trace)
{
    for (SZoomStep& step : m_ZoomHistory)
        step.erase(std::remove_if(step.begin(), step.end(),
                                  [&](const SZoomRecord& r) { return r.Trace == trace; }),
                   step.end());
}

// ---------------------------------------------------------------- axis strips

void CDiagram::SetBoundTrace(EBindedAxis side, CTrace* trace, bool bind)
{
    CTrace*& bound = m_Bound[side == baLeft ? 0 : 1];
    // Worked out before the old binding is dropped, since it compares with it. Binding the trace
    // that already holds the side releases it; binding another one releases the old trace first.
    const bool toggle = bind && trace && trace == bound;
    if (bound)
        bound->BindTrace(side, false);
    bound = nullptr;
    if (bind && trace && !toggle) {
        bound = trace;
        trace->BindTrace(side, true);
    }
    RepaintChart();
}

CTrace* CDiagram::BoundStripTrace(EBindedAxis side)
{
    return m_Bound[side == baLeft ? 0 : 1];
}

// ---------------------------------------------------------------- what the traces ask

void CDiagram::RepaintChart()
{
    m_Chart.Changed();
    if (m_View)
        m_View->Repaint();
}

void CDiagram::UpdateAxes(CTrace*, EAxesUpdate)
{
    RepaintChart();
}

void CDiagram::UpdateAxesOnMultiSelect()
{
    if (m_ListUpdating)
        return;
    RepaintChart();
}

void CDiagram::UpdateTrace(CTrace* trace)
{
    if (trace == m_SelectionLock)
        return;
    const int index = GetTraceIndex(trace);
    if (index < 0)
        return;
    if (m_Markers && !m_Markers->IsUpdateBlocked())
        m_Markers->UpdateSeries(static_cast<unsigned>(index), trace);
    // While a trace is being deleted the listeners are not told about single updates;
    // DeleteSelectedTraces fires one reselect event afterwards.
    if (!m_SelectionLock)
        Fire(OnTraceUpdated);
}

void CDiagram::ShowChartFrame(bool show)
{
    m_FrameShown = show;
    m_Chart.FrameVisible = show;
    m_Chart.Changed();
}

void CDiagram::ShowMeasurementBar(bool) {}

void CDiagram::SetActiveMeasurements() {}

void CDiagram::SetUsedMeasurements() {}

void CDiagram::UpdateBindedAxesColor(CTrace*)
{
    RepaintChart();
}

void CDiagram::UpdatePropPages(EPPUpdate what)
{
    if (m_Control)
        m_Control->UpdatePropPages(what);
}

int CDiagram::GetMenuPageCount()
{
    return 0;
}

ITraceMenuPage* CDiagram::GetMenuPage(int)
{
    return nullptr;
}

IModulesFactory* CDiagram::GetFilterFactory()
{
    return nullptr;
}

std::string CDiagram::GetDiagramString(const std::string& key)
{
    return m_Control ? m_Control->GetDiagramString(key) : std::string();
}

IMarkersManager* CDiagram::GetMarkers()
{
    return m_Markers.get();
}

void CDiagram::Fire(const Event& event)
{
    if (event)
        event(this);
}

} // namespace DiagramKit
