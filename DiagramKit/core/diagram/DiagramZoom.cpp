/*
 * Turns a mouse drag on the chart into new trace scales and stimulus ranges, and undoes them.
 * ZoomStart decides whether a gesture may begin and on what, ZoomUpdate derives its kind from the
 * pointer, and ZoomFinish hands it to ApplyZoom or UnZoom. The gesture's state lives in m_Zoom
 * between these calls. ApplyZoom pushes the previous ranges on m_ZoomHistory and UnZoom pops them,
 * whereas panning takes effect during the drag and is not recorded.
 */
#include "DiagramKit/Diagram.h"

#include "diagram/DiagramHelpers.h"

namespace DiagramKit {

using State = CZoomGesture::EState;

// ---------------------------------------------------------------- zoom

void CDiagram::SetChartSize(int width, int height)
{
    m_ChartWidth = width;
    m_ChartHeight = height;
    SetMargins();
}

void CDiagram::SetCursor(int cursor)
{
    if (m_View)
        m_View->SetCursor(cursor);
}

bool CDiagram::NoFixedSelected()
{
    // Hidden traces do not count, and an empty selection yields true.
    return std::none_of(m_Selected.begin(), m_Selected.end(),
                        [](CTrace* t) { return t->GetVisible() && t->IsFixedRef(); });
}

bool CDiagram::LeftAxisVisible()
{
    return m_Chart.Axis(kLeftAxis)->Visible;
}

std::string CDiagram::ChannelOf(CTrace* trace)
{
    MeasurementInterface* m = trace->Measurement();
    // Traces without a measurement all yield the empty string and so count as one channel.
    return m ? m->GetParameter("channel") : std::string();
}

void CDiagram::ZoomStart(int x, int y)
{
    if (m_Selected.empty() || x < 0 || y < 0 || x > m_ChartWidth || y > m_ChartHeight)
        return;
    if (m_Clock) {
        // Elapsed time on the wrapping tick count: modular subtraction survives the wrap.
        const std::uint32_t now = m_Clock->TickCount();
        // A press that follows too soon is ignored, so a double click does not start a second
        // gesture. Across the wrap, a last tick of 0xFFFFFFF0 and a present one of 0x10 give 32
        // elapsed.
        if (m_Zoom.m_HasLastPress && now - m_Zoom.m_LastStartTick < m_Clock->DoubleClickTime())
            return;
        m_Zoom.m_LastStartTick = now;
        m_Zoom.m_HasLastPress = true;
    }
    // Cleared before the checks, so that any early return below leaves tracking off and the later
    // calls do nothing.
    m_Zoom.m_PanLeftAxis = m_Zoom.m_PanRightAxis = m_Zoom.m_Tracking = false;
    const bool noFixed = NoFixedSelected();
    const TRect bounds = m_Geometry ? m_Geometry->GetPlotRect() : TRect{};
    if (LeftAxisVisible() && x >= 0 && x <= bounds.left && y >= 0 && y <= bounds.bottom) {
        // A bound trace is panned unless its reference is fixed. An unbound axis pans the
        // selection, provided no visible trace in it is fixed and the first is not the one bound
        // to the right. If that first trace is the right-bound one, the press goes on as an
        // ordinary gesture; in the remaining cases it is refused.
        if (!m_Bound[0] && noFixed && (!m_Bound[1] || m_Selected.front() != m_Bound[1]))
            m_Zoom.m_PanLeftAxis = true;
        else if (m_Bound[0] && !m_Bound[0]->IsFixedRef())
            m_Zoom.m_PanLeftAxis = true;
        else if (m_Bound[0] || !m_Bound[1] || m_Selected.front() != m_Bound[1])
            return;
    }
    if (!m_Zoom.m_PanLeftAxis && x >= bounds.right && x <= m_ChartWidth && y >= 0 &&
        y <= bounds.bottom) {
        // The right axis can only be panned through a bound trace whose reference is not fixed.
        if (m_Bound[1] && !m_Bound[1]->IsFixedRef())
            m_Zoom.m_PanRightAxis = true;
        else
            return;
    }
    // One unsuitable selected trace refuses the whole gesture, since the traces are zoomed
    // together.
    for (CTrace* t : m_Selected) {
        MeasurementInterface* m = t->Measurement();
        if ((t->GetVisible() && t->SrcSize() >= 2 && t->GetOwnHorizAxis()) ||
            (m && (m->StimulusHidden() || m->GetParameter("sweeponlist") == "1")))
            return;
    }
    m_Zoom.m_State = State::Idle;
    m_Zoom.m_Tracking = true;
    // Left and top keep the point of the press, right and bottom follow the pointer.
    m_Zoom.m_Rect = {x, y, x, y};
    m_Zoom.m_DragDistance = 0.0;
    // Each channel is listed once: two traces on channel 1 and one on channel 2 give two entries.
    // ApplyZoom uses the list to set the stimulus once per channel.
    m_Zoom.m_PanChannels.clear();
    for (CTrace* t : m_Selected)
        if (t->GetVisible() && t->SrcSize() >= 1 && !t->GetOwnHorizAxis()) {
            const std::string c = ChannelOf(t);
            if (std::find(m_Zoom.m_PanChannels.begin(), m_Zoom.m_PanChannels.end(), c) ==
                m_Zoom.m_PanChannels.end())
                m_Zoom.m_PanChannels.push_back(c);
        }
}

void CDiagram::ZoomUpdate(int x, int y)
{
    if (!m_Zoom.m_Tracking)
        return;
    m_Zoom.m_Rect.right = x;
    m_Zoom.m_Rect.bottom = y;
    const TRect bounds = m_Geometry ? m_Geometry->GetPlotRect() : TRect{};
    const bool pan = m_Zoom.m_PanLeftAxis || m_Zoom.m_PanRightAxis;
    // Coming back into the dead zone resets the state to Idle, so releasing there cancels the
    // zoom. Panning has no dead zone.
    if (!pan && std::abs(m_Zoom.m_Rect.left - x) <= CZoomGesture::kDeadZone &&
        std::abs(m_Zoom.m_Rect.top - y) <= CZoomGesture::kDeadZone) {
        SetCursor(kCursorDefault);
        m_Zoom.m_State = State::Idle;
    } else if (pan) {
        SetCursor(kCursorSizeNS);
        m_Zoom.m_State = State::ResponsePan;
        m_Zoom.m_DragDistance += m_Zoom.m_Rect.bottom - m_Zoom.m_Rect.top;
        // Shifts the reference by the value difference between the two pixel rows, so the curve
        // follows the pointer. Dragging from the row of value 5 down to that of value 3 raises the
        // reference by 2, which moves the curve down.
        auto shift = [&](CTrace* t) {
            t->SetScaleRef(t->GetScaleRef() - (t->CalcValueYPos(m_Zoom.m_Rect.bottom) -
                                               t->CalcValueYPos(m_Zoom.m_Rect.top)));
        };
        if (m_Zoom.m_PanLeftAxis) {
            if (m_Bound[0])
                shift(m_Bound[0]);
            else
                for (CTrace* t : m_Selected)
                    if (t->GetVisible() && t->SrcSize() > 0 && !t->GetOwnHorizAxis())
                        shift(t);
        } else if (m_Bound[1]) {
            shift(m_Bound[1]);
        }
        // The next move is measured from here; otherwise the distance already panned would be
        // applied again.
        m_Zoom.m_Rect.top = y;
    } else {
        const bool noFixed = NoFixedSelected();
        // Kept inside the plot, so a drag past its edge selects up to the edge.
        m_Zoom.m_Rect.right = std::clamp(m_Zoom.m_Rect.right, bounds.left, bounds.right);
        m_Zoom.m_Rect.bottom = std::clamp(m_Zoom.m_Rect.bottom, bounds.top, bounds.bottom);
        const int dx = m_Zoom.m_Rect.right - m_Zoom.m_Rect.left;
        const int dy = m_Zoom.m_Rect.bottom - m_Zoom.m_Rect.top;
        const bool leftVisible = LeftAxisVisible();
        // The direction from the press picks the kind: right and down zooms both axes, left and
        // down the response, right and up the stimulus, left and up undoes. From (100, 100) to
        // (200, 150) both differences are positive, so both axes are zoomed.
        if (noFixed && dy >= 0 && dx >= 0 && leftVisible)
            m_Zoom.m_State = State::ZoomBoth;
        else if (noFixed && dy >= 0 && dx < 0 && leftVisible)
            m_Zoom.m_State = State::ZoomResponse;
        else if (dy < 0 && dx >= 0 && leftVisible)
            m_Zoom.m_State = State::ZoomStimulus;
        else if (dy < 0 && dx < 0)
            m_Zoom.m_State = State::UnZoom;
        if (m_Zoom.m_State != State::Idle)
            SetCursor(kCursorCross);
    }
    const bool inside =
        x >= bounds.left && x <= bounds.right && y >= bounds.top && y <= bounds.bottom;
    // A pan keeps its cursor, because the axis being dragged lies outside the plot.
    if (!inside && m_Zoom.m_State != State::StimulusDrag && m_Zoom.m_State != State::ResponsePan)
        SetCursor(kCursorDefault);
    RepaintChart();
}

void CDiagram::SetStimulusOfChannel(const std::string& channel, double start, double stop)
{
    for (CMeasurement* m : m_Active)
        if (m->GetParameter("channel") == channel) {
            // The range comes in the trace's units and is divided by the multiplier for the
            // measurement: with a multiplier of 1000, 2000 becomes 2. SendStimulus does the same.
            const auto mult = static_cast<double>(m->GetStimulusMultiplier());
            m->SetStimulusRange(start / mult, stop / mult, false);
        }
}

void CDiagram::SendStimulus(CTrace* trace, double start, double stop)
{
    MeasurementInterface* m = trace->Measurement();
    if (!m_Control || !m)
        return;
    const auto mult = static_cast<double>(m->GetStimulusMultiplier());
    m_Control->SendDiagramParameter(m, "Stimulus", start / mult, stop / mult);
}

void CDiagram::ZoomFinish(int, int)
{
    if (!m_Zoom.m_Tracking)
        return;
    SetCursor(kCursorDefault);
    m_Zoom.m_Tracking = false;
    RepaintChart();
    // A pan has already changed the scales in ZoomUpdate, and an idle gesture has changed nothing.
    if (m_Zoom.m_State == State::Idle || m_Zoom.m_State == State::ResponsePan)
        return;
    if (m_Zoom.m_State == State::UnZoom) {
        UnZoom();
        return;
    }
    ApplyZoom();
}

void CDiagram::ApplyZoom()
{
    const TRect bounds = m_Geometry ? m_Geometry->GetPlotRect() : TRect{};
    const State state = m_Zoom.m_State;
    SZoomStep oldStep;
    SZoomStep newRecords;
    // Runs parallel to m_PanChannels and marks the channels whose stimulus is already dealt with.
    std::vector<bool> done(m_Zoom.m_PanChannels.size(), false);
    // Goes over a copy, so a change of m_Selected by the calls inside cannot upset the loop.
    for (CTrace* t : std::vector<CTrace*>(m_Selected)) {
        if (!t->GetVisible() || t->SrcSize() < 2)
            continue;
        SZoomRecord old;
        old.Trace = t;
        // The scale spans ten divisions, with the reference counted from the bottom: reference 0,
        // position 5 and 10 per division give -50 to 50.
        old.ResponseBottom = t->GetScaleRef() - t->GetRefPosition() * t->GetScaleDiv();
        old.ResponseTop = t->GetScaleRef() + (10 - t->GetRefPosition()) * t->GetScaleDiv();
        old.Kind = static_cast<std::uint8_t>(state);
        // After a stimulus drag the trace already holds the new range, so the old one is worked
        // out from the plot edges moved by the drag distance.
        if (state == State::StimulusDrag) {
            old.StimulusStart =
                t->CalcValueXPos(bounds.left + static_cast<int>(m_Zoom.m_DragDistance));
            old.StimulusStop =
                t->CalcValueXPos(bounds.right + static_cast<int>(m_Zoom.m_DragDistance));
        } else {
            old.StimulusStart = t->GetStimulusStart();
            old.StimulusStop = t->GetStimulusStop();
        }
        // Both edges are read before SetScale, which changes how pixels map to values.
        double bottom = t->CalcValueYPos(m_Zoom.m_Rect.bottom);
        double top = t->CalcValueYPos(m_Zoom.m_Rect.top);
        const double v = t->CalcValueYPos(0) - t->CalcValueYPos(1);
        if (v > 0) {
            // v is the value of one pixel. The edges are rounded to the power of ten at or below
            // four pixels: v = 0.3 gives 1.2, hence p = 0 and whole numbers.
            const int p = static_cast<int>(PLCore::round_to(std::log10(4 * v), 0, PLCore::drmDown));
            bottom = PLCore::round_to(bottom, p, PLCore::drmNearest);
            top = PLCore::round_to(top, p, PLCore::drmNearest);
        }
        if (state == State::ZoomBoth || state == State::ZoomResponse) {
            if (!t->IsFixedRef() || SetTraceRefLevel(t, top)) {
                // Fits the dragged height to ten divisions while keeping the reference position.
                // Top 40, bottom -10 and position 5 give 5 per division and a reference of 15.
                const double div = std::fabs(top - bottom) * 0.1;
                const double ref = top - (10 - t->GetRefPosition()) * (top - bottom) * 0.1;
                t->SetScale(ref, div);
            }
        }
        SZoomRecord fresh = old;
        if (state != State::StimulusDrag) {
            fresh.StimulusStart = t->CalcValueXPos(m_Zoom.m_Rect.left);
            fresh.StimulusStop = t->CalcValueXPos(m_Zoom.m_Rect.right);
        } else {
            fresh.StimulusStart = t->GetStimulusStart();
            fresh.StimulusStop = t->GetStimulusStop();
        }
        if (state != State::ZoomResponse) {
            const std::string channel = ChannelOf(t);
            // The first suitable trace of a channel sets the stimulus for all of them; done keeps
            // the others from setting it again.
            for (std::size_t i = 0; i < m_Zoom.m_PanChannels.size(); ++i) {
                if (m_Zoom.m_PanChannels[i] != channel || done[i])
                    continue;
                done[i] = true;
                const bool listed =
                    std::any_of(newRecords.begin(), newRecords.end(),
                                [&](const SZoomRecord& r) { return ChannelOf(r.Trace) == channel; });
                if (!listed)
                    newRecords.push_back(fresh);
                if (state != State::StimulusDrag)
                    SetStimulusOfChannel(channel, fresh.StimulusStart, fresh.StimulusStop);
            }
        }
        MeasurementInterface* m = t->Measurement();
        // Swapped only in the record for the history; the new range was copied before and is sent
        // unswapped.
        if (m && m->HasReversedSweep())
            std::swap(old.StimulusStart, old.StimulusStop);
        oldStep.push_back(old);
    }
    // Sent after the loop, so that the control's response cannot change the scales while traces
    // are still being worked out.
    for (const SZoomRecord& r : newRecords)
        SendStimulus(r.Trace, r.StimulusStart, r.StimulusStop);
    m_ZoomHistory.push_back(std::move(oldStep));
}

void CDiagram::UnZoom()
{
    if (m_ZoomHistory.empty())
        return;
    const SZoomStep step = m_ZoomHistory.back();
    // Reused here as the list of channels already restored, so the first record of each channel
    // decides its stimulus.
    m_Zoom.m_PanChannels.clear();
    for (const SZoomRecord& r : step) {
        CTrace* t = r.Trace;
        // A pure stimulus zoom left the scale alone, so there is none to restore.
        if (r.Kind != static_cast<std::uint8_t>(State::ZoomStimulus)) {
            if (t->IsFixedRef())
                SetTraceRefLevel(t, r.ResponseTop);
            const double p = t->GetRefPosition();
            // Reverses the calculation in ApplyZoom: -50 to 50 with position 5 gives reference 0
            // and 10 per division again.
            t->SetScale(r.ResponseBottom - (r.ResponseBottom - r.ResponseTop) * 0.1 * p,
                        std::fabs(r.ResponseBottom - r.ResponseTop) * 0.1);
        }
        if (r.Kind == static_cast<std::uint8_t>(State::ZoomResponse) || !t->Measurement())
            continue;
        const std::string channel = ChannelOf(t);
        if (std::find(m_Zoom.m_PanChannels.begin(), m_Zoom.m_PanChannels.end(), channel) !=
            m_Zoom.m_PanChannels.end())
            continue;
        m_Zoom.m_PanChannels.push_back(channel);
        if (m_Zoom.m_State != State::StimulusDrag)
            SetStimulusOfChannel(channel, r.StimulusStart, r.StimulusStop);
        SendStimulus(t, r.StimulusStart, r.StimulusStop);
    }
    m_ZoomHistory.pop_back();
}

bool CDiagram::SetTraceRefLevel(CTrace* trace, double level)
{
    MeasurementInterface* m = trace->Measurement();
    // Nothing to send to; the result is still true, so ApplyZoom goes on to set the scale.
    if (!m)
        return true;
    double impedance = 50.0;
    const std::string text = m->GetParameter("impedance");
    // Replaces the default of 50 only if the whole text is a finite number: "75" is taken, "75
    // Ohm" is not.
    if (!text.empty()) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end && *end == '\0' && std::isfinite(value))
            impedance = value;
    }
    double dbm = PLCore::PlainConvert(trace->GetQuantity(dvtResponse), "dBm", level, impedance);
    // The number of decimals is negated because round_to takes a power of ten, so two decimals
    // mean -2.
    dbm = PLCore::round_to(dbm, -PLCore::GetUnitsFractionSize("dBm"), PLCore::drmNearest);
    if (m_Control)
        m_Control->SendDiagramParameter(m, "Response", 0.0, dbm);
    return true;
}

void CDiagram::Fire(const Event& event)
{
    if (event)
        event(this);
}

} // namespace DiagramKit
