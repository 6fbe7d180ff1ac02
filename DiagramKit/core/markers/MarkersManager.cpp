// The markers manager: thirty markers of one diagram, their layer and the compact mode.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/RelationMarker.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Creates the markers before the relation markers, because each relation marker is given plain
// pointers to markers 1 and 0. The caption is the index plus one, so m_markers[0] is marker "1".
CMarkersManager::CMarkersManager(DiagramInterface* diagram) : m_diagram(diagram)
{
    for (int i = kMarkers - 1; i >= 0; --i)
        m_markers[i] = std::make_unique<CMarker>(this, diagram, std::to_string(i + 1));
    // One marker is selected from the start, so KeyDown has a marker to pass keys to.
    m_markers[0]->SetSelected(true);
    for (int k = 0; k < kRelations; ++k)
        m_relationMarkers[k] = std::make_unique<CRelationMarker>(
            this, diagram, 1, 1, 1, 1, m_markers[1].get(), m_markers[0].get());
}

CMarkersManager::~CMarkersManager()
{
    // The provider has to leave the chart before the markers go, or the chart could still call
    // into them. m_hotSpotChart is used only when a provider was registered.
    if (m_hotSpotProvider) {
        m_hotSpotChart->HotSpots().RemoveProvider(m_hotSpotProvider);
        // A drag under way holds handlers of these markers.
        m_hotSpotChart->HotSpots().Abort();
    }
    // The relation markers outlive the markers for a moment and still hold pointers to them, so a
    // relation marker's destructor must not follow m_a or m_b.
    for (int i = kMarkers - 1; i >= 0; --i)
        m_markers[i].reset();
    for (auto& relation : m_relationMarkers)
        relation.reset();
}

// The manager keeps ownership of the marker returned. A negative index converted to unsigned
// becomes a huge number, so the single comparison refuses it as well: it is asserted and answered
// with null.
IMarker* CMarkersManager::GetMarker(unsigned index)
{
    if (index >= static_cast<unsigned>(GetMarkerCount())) {
        PL_ASSERT_TEXT("uIndex < GetMarkerCount()");
        return nullptr;
    }
    return m_markers[index].get();
}

IRelation* CMarkersManager::GetRelation(unsigned index)
{
    if (index >= static_cast<unsigned>(GetRelationCount())) {
        PL_ASSERT_TEXT("uIndex < GetRelationCount()");
        return nullptr;
    }
    return m_relationMarkers[index].get();
}

// Compares addresses, so a pointer to a marker of another manager gives -1.
int CMarkersManager::IndexOf(const CMarker* marker) const
{
    for (int i = 0; i < kMarkers; ++i)
        if (m_markers[i].get() == marker)
            return i;
    return -1;
}

// The form is a callback supplied from outside; without one the call does nothing and returns 0. A
// diagram without a control passes an empty string as the file.
int CMarkersManager::ShowLinkPropForm(CRelationMarker* relation)
{
    if (!m_linkPropForm)
        return 0;
    DiagramControlInterface* control = m_diagram->GetControl();
    return m_linkPropForm(relation, control ? control->GetDiagramString("MarkersRelFile") : "");
}

// The markers go first: resetting a relation marker can evaluate its expression, which reads the
// markers' values and should find them already reset.
void CMarkersManager::Reset()
{
    for (int i = GetMarkerCount() - 1; i >= 0; --i)
        m_markers[i]->Reset(true);
    SetActiveMarker(m_markers[0].get());
    for (int k = 0; k < GetRelationCount(); ++k)
        m_relationMarkers[k]->Reset();
}

// A null trace means a general update. With a trace given, markers that do not accept its index
// are skipped, while active relation markers are updated regardless. They come last because their
// values are read from the markers.
void CMarkersManager::Update(TraceInterface* trace)
{
    if (m_updateBlocked)
        return;
    const int traceIndex = trace ? m_diagram->GetTraceIndex(trace) : -1;
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        // An inactive marker still takes part as long as it is neither hidden nor parked.
        if (!(m.GetActivated() || (!m.GetHided() && !m.GetParked())))
            continue;
        if (trace && !m.AcceptTrace(traceIndex))
            continue;
        m.Update();
    }
    for (int k = 0; k < GetRelationCount(); ++k)
        if (m_relationMarkers[k]->GetActivated())
            m_relationMarkers[k]->Update();
}

// With reset set, a marker's statistics are cleared before the new value is added, so the current
// sweep counts as the first sample. The flag does not reach the relation markers, which clear
// theirs in StatReset.
void CMarkersManager::UpdateStat(TraceInterface* trace, bool reset)
{
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        if (!m.GetActivated())
            continue;
        if (reset)
            m.StatReset();
        m.UpdateStat(trace);
    }
    for (int k = 0; k < GetRelationCount(); ++k)
        if (m_relationMarkers[k]->IsShowing())
            m_relationMarkers[k]->UpdateStat(trace);
}

// Either block suppresses painting. Relation markers are painted after the markers because they
// take their horizontal ends from the markers' GetLeft.
void CMarkersManager::Repaint()
{
    if (m_repaintBlocked || m_updateBlocked)
        return;
    ProvideHotSpots();
    for (int i = 0; i < GetMarkerCount(); ++i)
        m_markers[i]->Repaint();
    for (int k = 0; k < GetRelationCount(); ++k)
        m_relationMarkers[k]->Repaint();
}

// Switches on the trace's label line in active markers; fixed ones keep the lines they have. Line
// numbers run two ahead of trace indexes, so trace 0 is bit 2.
void CMarkersManager::ShowTrace(int traceIndex)
{
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        if (!m.GetActivated() || m.IsFixed())
            continue;
        SMarkParams p = m.GetParams();
        SetLineBit(p.uLineMask, traceIndex + 2, true);
        m.SetParams(&p);
    }
}

// Binds the trace to its label line in every marker, or unbinds the line when trace is null. A
// repaint block leaves the binding and the variable declarations in force and drops just the
// painting and the update at the end.
void CMarkersManager::UpdateSeries(unsigned traceIndex, TraceInterface* trace)
{
    if (m_updateBlocked)
        return;
    const unsigned line = traceIndex + 2;
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        m.AssociateLineWithTrace(static_cast<int>(line), trace);
        if (trace && trace->GetVisible())
            m.ActivateLabel(line);
        else
            m.DeactivateLabel(line);
        if (!m_repaintBlocked) {
            if (m_compact)
                m.RepaintPointers();
            else
                m.RepaintFrame();
        }
    }
    // For a trace "T" this declares "а.T", "б.T" and "м1.T" to "м30.T", so that expressions naming
    // the trace can be parsed. Names not declared by the time SetParams runs may make it refuse
    // the expression.
    if (trace) {
        // The trace's names in the relation markers' expressions.
        const std::string name = trace->GetName();
        const std::string a = Platform::Translate(DIAGRAMKIT_DOMAIN, "а.");
        const std::string b = Platform::Translate(DIAGRAMKIT_DOMAIN, "б.");
        const std::string m = Platform::Translate(DIAGRAMKIT_DOMAIN, "м");
        for (int k = 0; k < GetRelationCount(); ++k) {
            CRelationMarker& relation = *m_relationMarkers[k];
            if (!name.empty())
                relation.DeclareVariable(a + name);
            relation.DeclareVariable(b + name);
            for (int n = 1; n <= kMarkers; ++n)
                relation.DeclareVariable(m + std::to_string(n) + "." + name);
        }
    }
    // Sources are renewed before the update, and the update gets null so that no marker is
    // filtered out by trace.
    if (!m_repaintBlocked) {
        TraceChanged(trace);
        Update(nullptr);
    }
}

// To be called once the trace has left the diagram, as it looks at the remaining count. The trace
// lists and sources are renewed first, then the markers are parked if no trace is left, and the
// update comes last.
void CMarkersManager::DeleteSeries()
{
    for (int i = 0; i < GetMarkerCount(); ++i)
        m_markers[i]->ValidateTracesList(true);
    TraceChanged(nullptr);
    if (m_diagram->GetTraceCount() == 0)
        for (int i = 0; i < GetMarkerCount(); ++i)
            m_markers[i]->Park();
    Update(nullptr);
}

// Makes the markers follow two traces that change places. For a = 0 and b = 3, label bits 2 and 5
// are exchanged and a link to 0 becomes 3, and the reverse.
void CMarkersManager::SwapTraces(int a, int b)
{
    for (int i = 0; i < GetMarkerCount(); ++i) {
        CMarker& m = *m_markers[i];
        SMarkParams p = m.GetParams();
        bool changed = false;
        const bool bitA = LineBit(p.uLineMask, a + 2);
        const bool bitB = LineBit(p.uLineMask, b + 2);
        // Equal bits need no exchange, and leaving changed false spares the marker a SetParams
        // call with nothing new in it.
        if (bitA != bitB) {
            SetLineBit(p.uLineMask, a + 2, bitB);
            SetLineBit(p.uLineMask, b + 2, bitA);
            changed = true;
        }
        // The else-if matters: with two separate tests an index just turned from a into b would be
        // turned back.
        for (std::int32_t* index : {&p.nTrace, &p.nDeltaTrace}) {
            if (*index == a) {
                *index = b;
                changed = true;
            } else if (*index == b) {
                *index = a;
                changed = true;
            }
        }
        if (changed)
            m.SetParams(&p);
    }
}

void CMarkersManager::TraceChanged(TraceInterface* trace)
{
    for (int i = 0; i < GetMarkerCount(); ++i)
        m_markers[i]->UpdateSources(trace);
}

// Selects the given marker and deselects the others; null or a foreign marker leaves none
// selected. The labels are laid out again because the selected marker's label is bold.
void CMarkersManager::SetActiveMarker(IMarker* marker)
{
    for (int i = 0; i < GetMarkerCount(); ++i)
        m_markers[i]->SetSelected(m_markers[i].get() == marker);
    AllocateChartLabels();
}

// Where markers overlap, the one with the lowest index is returned.
CMarker* CMarkersManager::GetMarkAtPoint(int x, int y)
{
    for (int i = 0; i < GetMarkerCount(); ++i)
        if (m_markers[i]->PointBelongToMark(x, y))
            return m_markers[i].get();
    return nullptr;
}

// Stacks the visible labels in the plot's top left corner, trace by trace and marker by marker,
// with the relation markers below. Outside compact mode the loop conditions stop both passes at
// once. With labels 15 pixels high, row 2 starts 5 + 2 * 20 = 45 pixels below the top.
void CMarkersManager::AllocateChartLabels()
{
    if (m_repaintBlocked)
        return;
    const TRect r = m_diagram->GetChartWindowBounds();
    int row = 0;
    const unsigned traces = m_diagram->GetTraceCount();
    for (unsigned t = 0; t < traces && m_compact; ++t)
        for (int i = 0; i < GetMarkerCount(); ++i) {
            CMarker& m = *m_markers[i];
            TLabel* label = m.GetChartLabel(t);
            // A hidden label uses up no row, so the stack has no gaps.
            if (!label || !label->Visible())
                continue;
            const bool bold = m.IsSelected();
            label->Edit([&](SLayerRecord& rec) {
                rec.Font.Bold = bold;
                rec.Left = r.left + 5;
                rec.Top = r.top + 5 + row * (rec.Height + 5);
            });
            ++row;
        }
    for (int k = 0; k < GetRelationCount() && m_compact; ++k) {
        CRelationMarker& relation = *m_relationMarkers[k];
        if (!relation.IsShowing())
            continue;
        TLabel& label = relation.LabelControl();
        label.SetBounds(r.left + 5, r.top + 5 + row * (label.Height() + 5), label.Width(),
                        label.Height());
        ++row;
    }
}

// Settles which labels are visible and then calls AllocateChartLabels, which counts rows by that
// visibility; the order cannot be turned round.
void CMarkersManager::UpdateMarkerChartLabels()
{
    const unsigned traces = m_diagram->GetTraceCount();
    for (unsigned t = 0; t < traces && m_compact; ++t)
        for (int i = 0; i < GetMarkerCount(); ++i) {
            CMarker& m = *m_markers[i];
            TLabel* label = m.GetChartLabel(t);
            if (!label)
                continue;
            // The trace must be selected, the marker shown or fixed, and the marker's line for
            // that trace active.
            const bool show = m_diagram->TraceIsSelected(m_diagram->Trace(t)) &&
                              (m.IsShowing() || m.IsFixed()) && m.LabelIsActive(t + 2);
            label->SetVisible(show);
            if (show)
                label->BringToFront();
        }
    AllocateChartLabels();
}

// The counter's answers and the sync output's state, as the instrument's host sets them.
void CMarkersManager::CallbackChanged(CMeasurement* measurement, EMeasureParam what)
{
    if (what != mpParameter || !measurement)
        return;
    MeasurementInterface* m = measurement;
    const std::string counter = m->GetParameter("FrequencyCounter");
    // The answer is taken only when this parameter is the one that changed last. Otherwise a
    // change to another parameter would apply an old answer again.
    if (m->GetLastParameter() == "FrequencyCounter" && !counter.empty()) {
        m_freqCounterEnabled = true;
        // "<stimulus the count started at> <measured frequency>"; a value without both numbers
        // is logged and ignored, and the sync output below is still read.
        const auto field = [&](int i) {
            // Steps over i spaces and cuts up to the next one. "1000 1000.5" gives "1000" and
            // "1000.5"; "1000" alone gives an empty second field, and so do two spaces in a row.
            std::size_t from = 0;
            for (int k = 0; k < i; ++k) {
                from = counter.find(' ', from);
                if (from == std::string::npos)
                    return std::string();
                ++from;
            }
            const std::size_t to = counter.find(' ', from);
            return counter.substr(from, to == std::string::npos ? std::string::npos : to - from);
        };
        // Both start as NaN so that a failure halfway, with the first number read and the second
        // not, still fails the test below.
        double started = kNaN, measured = kNaN;
        try {
            const std::string a = field(0), b = field(1);
            if (a.empty() || b.empty())
                throw std::invalid_argument("a field is empty");
            started = StrToDouble(a.c_str());
            measured = StrToDouble(b.c_str());
        } catch (const std::exception&) {
            PLCore::LogEvent(("FrequencyCounter: \"" + counter + "\" is not two numbers; ignored")
                                 .c_str());
        }
        // The answer goes to active markers that wait for one and stand less than 1.0 from the
        // stimulus the count started at. For a start of 1000, a marker at 1000.4 takes it, while
        // one since moved to 1001 does not.
        if (!std::isnan(started) && !std::isnan(measured))
            for (auto& marker : m_markers)
                if (marker->GetActivated() && marker->IsWaitingCounter() &&
                    std::fabs(marker->GetFreq() - started) < 1.0)
                    marker->SetCorrectedFreq(measured);
    }
    // Read on each parameter change, whichever parameter it was. An empty state or "11" leaves the
    // sync points alone.
    const std::string sync = m->GetParameter("SyncOut");
    if (!sync.empty() && sync != "11")
        for (auto& marker : m_markers)
            marker->ResetSyncPoint();
}

} // namespace DiagramKit
