/*
 * Handles the measurement bars of a diagram: it creates and drops them as channels come and go,
 * turns mouse input on them into trace selection or a stimulus drag, and passes a few requests on
 * to the control. A channel's lower and upper bar sit at the same index of two parallel vectors. A
 * drag runs through mouse down, move and up, which share m_Zoom and the selected indicator: moves
 * change the measurements' ranges, and the release sends the final range to the control.
 */
#include "DiagramKit/Diagram.h"

#include "diagram/DiagramHelpers.h"

namespace DiagramKit {

using State = CZoomGesture::EState;

// ---------------------------------------------------------------- measurement bars

void CDiagram::RepaintBars()
{
    if (m_View)
        m_View->RepaintBars();
}

// Only the pointer is kept, for bars that UpdateBarPairs creates later, so the metrics object has
// to stay alive as long as that can happen.
void CDiagram::SetBarTextMetrics(const ITextMetrics* metrics)
{
    m_BarMetrics = metrics;
    for (const auto& bar : m_LowerBars)
        bar->SetPosition(citFirst, metrics);
}

void CDiagram::OnBarAutoResized(TExStatusBar*)
{
    m_RealignPending = true;
}

// Gives the first measurement, in diagram order, that the bar carries; null for a null bar or one
// that carries none.
MeasurementInterface* CDiagram::BarMeasurement(const TExStatusBar* bar)
{
    if (!bar)
        return nullptr;
    for (unsigned k = 0; k < GetMeasurementCount(); ++k)
        if (bar->Carries(GetMeasurement(k)))
            return GetMeasurement(k);
    return nullptr;
}

// Finds the pair by the measurement's "channel" parameter, builds one if there is none, then
// sweeps out pairs that carry no measurement of this diagram. SetActiveMeasurements runs once at
// the end, and only if a pair was added or removed or a hidden bar has something to show.
void CDiagram::UpdateBarPairs(CMeasurement* measurement)
{
    const std::string channel = measurement->GetParameter("channel");
    bool update = false;
    const auto pair = std::find_if(m_LowerBars.begin(), m_LowerBars.end(),
                                   [&](const auto& bar) { return bar->Channel() == channel; });
    if (pair == m_LowerBars.end()) {
        const SColorTheme* theme = m_Control ? m_Control->GetTheme() : nullptr;
        if (!theme)
            theme = GetColorTheme(0);
        // Both vectors are appended to in the same pass; the code below relies on index i meaning
        // the same channel in each.
        for (EChannelIndicatorType position : {citFirst, citSecond}) {
            auto bar = std::make_unique<TExStatusBar>(AsDiagram());
            bar->SetPosition(position, m_BarMetrics);
            bar->SetChannel(channel);
            bar->SetStandalone(position == citFirst);
            bar->OnAutoResized = [this](TExStatusBar* b) { OnBarAutoResized(b); };
            if (theme)
                bar->SetColors(theme->BarColor1, theme->BarColor2);
            (position == citFirst ? m_LowerBars : m_UpperBars).push_back(std::move(bar));
        }
        update = true;
    } else if (std::any_of(m_Active.rbegin(), m_Active.rend(),
                           [&](CMeasurement* m) { return (*pair)->Carries(m); })) {
        const std::size_t i = static_cast<std::size_t>(pair - m_LowerBars.begin());
        // A repaint can't bring up a hidden bar, so indicators on one ask for the full refresh.
        if ((measurement->GetIndicatorCount(citSecond) > 0 && !m_UpperBars[i]->Visible()) ||
            (measurement->GetIndicatorCount(citFirst) > 0 && !m_LowerBars[i]->Visible()))
            update = true;
        else
            RepaintBars();
    }
    // Runs backwards so that an erase shifts only pairs already looked at.
    for (std::size_t j = m_LowerBars.size(); j-- > 0;) {
        bool carried = false;
        for (unsigned k = 0; k < GetMeasurementCount() && !carried; ++k)
            carried = m_LowerBars[j]->Carries(GetMeasurement(k));
        if (carried)
            continue;
        // m_pSelectedBar is a raw pointer into these vectors and would dangle after the erase.
        if (m_pSelectedBar == m_LowerBars[j].get() || m_pSelectedBar == m_UpperBars[j].get())
            m_pSelectedBar = nullptr;
        m_LowerBars.erase(m_LowerBars.begin() + static_cast<std::ptrdiff_t>(j));
        m_UpperBars.erase(m_UpperBars.begin() + static_cast<std::ptrdiff_t>(j));
        // The view lets go of the bars' widgets.
        update = true;
    }
    if (update)
        SetActiveMeasurements();
}

namespace {

bool IsStimulusKey(const std::string& key)
{
    return key == "freq,start" || key == "freq,center" || key == "freq,stop";
}

} // namespace

// Picks the indicator under the mouse, arms a drag if it is a stimulus key, and makes a trace of
// this bar the single selected one. OnBarMouseMove later takes that trace's scale to turn pixels
// into stimulus values.
void CDiagram::OnBarMouseDown(TExStatusBar* bar, int x, int y)
{
    Activated();
    m_pSelectedBar = bar;
    if (!m_pSelectedBar) {
        PL_ASSERT_TEXT("m_pSelectedBar != NULL");
        return;
    }
    m_sSelectedIndicator = bar->HitTest(x, y);
    if (IsStimulusKey(m_sSelectedIndicator.Key)) {
        MeasurementInterface* m = BarMeasurement(bar);
        if (m && m->GetStimulusQuantity() != "dBm" && !m->StimulusHidden() &&
            m->GetParameter("sweeponlist") != "1") {
            m_Zoom.m_DragDistance = 0.0;
            m_Zoom.m_Rect = {x, y, x, y};
            m_Zoom.m_Tracking = true;
        }
    }
    // This copy outlives the mouse release, which clears the text and key of m_sSelectedIndicator;
    // OnBarDblClick reads the copy.
    m_sLastSelectedIndicator = m_sSelectedIndicator;
    int index = -1;
    if (m_sLastSelectedIndicator.Key == "trace") {
        index = m_sLastSelectedIndicator.Index;
        if (index < 0 || index >= GetTraceCount()) {
            PL_ASSERT_TEXT("m_sLastSelectedIndicator.Index < (int)GetTraceCount()");
            return;
        }
    } else {
        // A click away from a trace name keeps a single selection that already belongs to this
        // bar; otherwise the bar's first visible trace is taken.
        if (m_Selected.size() == 1 && bar->Carries(m_Selected.front()->Measurement()))
            return;
        for (std::size_t i = 0; i < m_Traces.size() && index < 0; ++i)
            if (m_Traces[i]->GetVisible() && bar->Carries(m_Traces[i]->Measurement()))
                index = static_cast<int>(i);
        if (index < 0)
            return;
    }
    if (!TraceIsSelected(m_Traces[static_cast<std::size_t>(index)]) || m_Selected.size() != 1)
        SelectTrace(static_cast<unsigned>(index));
    if (!SelectedTrace(0))
        PL_ASSERT_TEXT("SelectedTrace(0) != NULL");
}

void CDiagram::OnBarMouseMove(TExStatusBar* bar, int x, int y)
{
    const std::string key = m_sSelectedIndicator.Key;
    if (!m_Zoom.m_Tracking || !IsStimulusKey(key) || !bar)
        return;
    m_Zoom.m_Rect.right = x;
    m_Zoom.m_Rect.bottom = y;
    m_Zoom.m_State = State::StimulusDrag;
    // The state is already StimulusDrag here, so a release after a purely vertical move still
    // sends the range.
    if (std::abs(x - m_Zoom.m_Rect.left) < 1)
        return;
    SetCursor(kCursorSizeWE);
    CTrace* t = SelectedTrace(0);
    if (!t) {
        PL_ASSERT_TEXT("SelectedTrace(0) != NULL");
        return;
    }
    MeasurementInterface* m = t->Measurement();
    if (!m)
        return;
    const TRect b = GetChartWindowBounds();
    // Moving right makes delta negative, and subtracting it raises the value: from 100 to 110
    // pixels at 1 unit per pixel delta is -10, so start grows by 10.
    double delta = t->CalcValueXPos(b.left + m_Zoom.m_Rect.left) - t->CalcValueXPos(b.left + x);
    double start = m->GetDisplayStimStart();
    if (key != "freq,stop") {
        start -= delta;
        if (start < m->GetStimulusMin()) {
            start = m->GetStimulusMin();
            // Cuts delta to what start really moved, so a centre drag keeps its span: start 20,
            // stop 120, minimum 0 and delta 50 give start 0, delta 20 and stop 100.
            delta = m->GetDisplayStimStart() - start;
        }
    }
    double stop = m->GetDisplayStimStop();
    if (key != "freq,start") {
        stop -= delta;
        if (stop > m->GetStimulusMax())
            stop = m->GetStimulusMax();
    }
    for (unsigned k = 0; k < GetMeasurementCount(); ++k) {
        CMeasurement* each = GetMeasurement(k);
        if (!bar->Carries(each))
            continue;
        // The limits are display values; each measurement takes them divided by its own
        // multiplier, so a displayed 200 is set as 100 with multiplier 2. A reversed sweep gets
        // the two ends swapped.
        const auto mult = static_cast<double>(each->GetStimulusMultiplier());
        if (each->HasReversedSweep())
            each->SetStimulusRange(stop / mult, start / mult, false);
        else
            each->SetStimulusRange(start / mult, stop / mult, false);
    }
    if (key == "freq,start")
        m_Zoom.m_DragDistance = t->CalcPosValue(dvtStimulus, m->GetStimulusStart()) - b.left;
    else if (key == "freq,stop")
        m_Zoom.m_DragDistance = t->CalcPosValue(dvtStimulus, m->GetStimulusStop()) - b.right;
    else
        m_Zoom.m_DragDistance += m_Zoom.m_Rect.left - x;
    // The next move is measured from here, so every step adds only its own distance.
    m_Zoom.m_Rect.left = x;
    RepaintBars();
    RepaintChart();
}

void CDiagram::OnBarMouseUp(TExStatusBar*, int, int)
{
    m_Zoom.m_Tracking = false;
    SetCursor(kCursorDefault);
    m_sSelectedIndicator.Text.clear();
    m_sSelectedIndicator.Key.clear();
    if (m_Zoom.m_State != State::StimulusDrag)
        return;
    m_Zoom.m_State = State::Idle;
    // Rebuilds the range the way the move handler does, undoing the multiplier and swapping the
    // ends of a reversed sweep, before it is sent.
    MeasurementInterface* m = BarMeasurement(m_pSelectedBar);
    if (!m || !m_Control)
        return;
    const auto mult = static_cast<double>(m->GetStimulusMultiplier());
    double start = m->GetDisplayStimStart() / mult;
    double stop = m->GetDisplayStimStop() / mult;
    if (m->HasReversedSweep())
        std::swap(start, stop);
    m_Control->SendDiagramParameter(m, "Stimulus", start, stop);
}

void CDiagram::OnBarDblClick(TExStatusBar*)
{
    const std::string& key = m_sLastSelectedIndicator.Key;
    // A double click on an indicator other than a trace asks the control to focus it; on a trace
    // name or empty space, only the lower bar stretches the window.
    if (!key.empty() && key != "trace") {
        if (m_Control)
            m_Control->SendDiagramAction(BarMeasurement(m_pSelectedBar), key.c_str(), "focus");
    } else if (m_pSelectedBar && m_pSelectedBar->Position() == citFirst) {
        StretchWindow();
    }
}

void CDiagram::SetUsedMeasurements()
{
    if (auto* control = dynamic_cast<CDiagramControl*>(m_Control))
        control->SetUsedMeasurements();
}

void CDiagram::UpdateBindedAxesColor(CTrace* trace)
{
    // The null test keeps a null trace from matching an unbound axis. A trace bound to both axes
    // colours the left one only.
    if (trace && trace == m_Bound[0])
        m_Chart.Axis(kLeftAxis)->AxisPen.Color = trace->GetColor();
    else if (trace && trace == m_Bound[1])
        m_Chart.Axis(kRightAxis)->AxisPen.Color = trace->GetColor();
    RepaintChart();
}

void CDiagram::UpdatePropPages(EPPUpdate what)
{
    if (m_Control)
        m_Control->UpdatePropPages(what);
}

int CDiagram::GetMenuPageCount()
{
    auto* control = dynamic_cast<CDiagramControl*>(m_Control);
    return control ? control->GetMenuPageCount() : 0;
}

ITraceMenuPage* CDiagram::GetMenuPage(int index)
{
    auto* control = dynamic_cast<CDiagramControl*>(m_Control);
    return control ? control->GetMenuPage(index) : nullptr;
}

IModulesFactory* CDiagram::GetFilterFactory()
{
    auto* control = dynamic_cast<CDiagramControl*>(m_Control);
    return control ? control->GetFilterFactory() : nullptr;
}

std::string CDiagram::GetDiagramString(const std::string& key)
{
    return m_Control ? m_Control->GetDiagramString(key) : std::string();
}

IMarkersManager* CDiagram::GetMarkers()
{
    return m_Markers.get();
}

} // namespace DiagramKit
