#include "DiagramKit/Diagram.h"

#include "diagram/DiagramHelpers.h"

namespace DiagramKit {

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
    return m ? m->GetParameter("channel") : std::string();
}

void CDiagram::ZoomStart(int x, int y)
{
    if (m_Selected.empty() || x < 0 || y < 0 || x > m_ChartWidth || y > m_ChartHeight)
        return;
    if (m_Clock) {
        // Elapsed time on the wrapping tick count: modular subtraction survives the wrap.
        const std::uint32_t now = m_Clock->TickCount();
        if (m_HasLastPress && now - m_LastZoomStartTick < m_Clock->DoubleClickTime())
            return;
        m_LastZoomStartTick = now;
        m_HasLastPress = true;
    }
    m_PanLeftAxis = m_PanRightAxis = m_ZoomTracking = false;
    const bool noFixed = NoFixedSelected();
    const TRect bounds = m_Geometry ? m_Geometry->GetPlotRect() : TRect{};
    if (LeftAxisVisible() && x >= 0 && x <= bounds.left && y >= 0 && y <= bounds.bottom) {
        if (!m_Bound[0] && noFixed && (!m_Bound[1] || m_Selected.front() != m_Bound[1]))
            m_PanLeftAxis = true;
        else if (m_Bound[0] && !m_Bound[0]->IsFixedRef())
            m_PanLeftAxis = true;
        else if (m_Bound[0] || !m_Bound[1] || m_Selected.front() != m_Bound[1])
            return;
    }
    if (!m_PanLeftAxis && x >= bounds.right && x <= m_ChartWidth && y >= 0 &&
        y <= bounds.bottom) {
        if (m_Bound[1] && !m_Bound[1]->IsFixedRef())
            m_PanRightAxis = true;
        else
            return;
    }
    for (CTrace* t : m_Selected) {
        MeasurementInterface* m = t->Measurement();
        if ((t->GetVisible() && t->SrcSize() >= 2 && t->GetOwnHorizAxis()) ||
            (m && (m->StimulusHidden() || m->GetParameter("sweeponlist") == "1")))
            return;
    }
    m_ZoomState = 0;
    m_ZoomTracking = true;
    m_ZoomRect = {x, y, x, y};
    m_DragDistance = 0.0;
    m_PanChannels.clear();
    for (CTrace* t : m_Selected)
        if (t->GetVisible() && t->SrcSize() >= 1 && !t->GetOwnHorizAxis()) {
            const std::string c = ChannelOf(t);
            if (std::find(m_PanChannels.begin(), m_PanChannels.end(), c) == m_PanChannels.end())
                m_PanChannels.push_back(c);
        }
}

void CDiagram::ZoomUpdate(int x, int y)
{
    if (!m_ZoomTracking)
        return;
    m_ZoomRect.right = x;
    m_ZoomRect.bottom = y;
    const TRect bounds = m_Geometry ? m_Geometry->GetPlotRect() : TRect{};
    const bool pan = m_PanLeftAxis || m_PanRightAxis;
    if (!pan && std::abs(m_ZoomRect.left - x) <= 20 && std::abs(m_ZoomRect.top - y) <= 20) {
        SetCursor(kCursorDefault);
        m_ZoomState = 0;
    } else if (pan) {
        SetCursor(kCursorSizeNS);
        m_ZoomState = 6;
        m_DragDistance += m_ZoomRect.bottom - m_ZoomRect.top;
        auto shift = [&](CTrace* t) {
            t->SetScaleRef(t->GetScaleRef() -
                           (t->CalcValueYPos(m_ZoomRect.bottom) - t->CalcValueYPos(m_ZoomRect.top)));
        };
        if (m_PanLeftAxis) {
            if (m_Bound[0])
                shift(m_Bound[0]);
            else
                for (CTrace* t : m_Selected)
                    if (t->GetVisible() && t->SrcSize() > 0 && !t->GetOwnHorizAxis())
                        shift(t);
        } else if (m_Bound[1]) {
            shift(m_Bound[1]);
        }
        m_ZoomRect.top = y;
    } else {
        const bool noFixed = NoFixedSelected();
        m_ZoomRect.right = std::clamp(m_ZoomRect.right, bounds.left, bounds.right);
        m_ZoomRect.bottom = std::clamp(m_ZoomRect.bottom, bounds.top, bounds.bottom);
        const int dx = m_ZoomRect.right - m_ZoomRect.left;
        const int dy = m_ZoomRect.bottom - m_ZoomRect.top;
        const bool leftVisible = LeftAxisVisible();
        if (noFixed && dy >= 0 && dx >= 0 && leftVisible)
            m_ZoomState = 1;
        else if (noFixed && dy >= 0 && dx < 0 && leftVisible)
            m_ZoomState = 2;
        else if (dy < 0 && dx >= 0 && leftVisible)
            m_ZoomState = 3;
        else if (dy < 0 && dx < 0)
            m_ZoomState = 4;
        if (m_ZoomState != 0)
            SetCursor(kCursorCross);
    }
    const bool inside =
        x >= bounds.left && x <= bounds.right && y >= bounds.top && y <= bounds.bottom;
    if (!inside && m_ZoomState != 5 && m_ZoomState != 6)
        SetCursor(kCursorDefault);
    RepaintChart();
}

void CDiagram::SetStimulusOfChannel(const std::string& channel, double start, double stop)
{
    for (CMeasurement* m : m_Active)
        if (m->GetParameter("channel") == channel) {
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
    if (!m_ZoomTracking)
        return;
    SetCursor(kCursorDefault);
    m_ZoomTracking = false;
    RepaintChart();
    if (m_ZoomState == 0 || m_ZoomState == 6)
        return;
    if (m_ZoomState == 4) {
        UnZoom();
        return;
    }
    ApplyZoom();
}

void CDiagram::ApplyZoom()
{
    const TRect bounds = m_Geometry ? m_Geometry->GetPlotRect() : TRect{};
    const int state = m_ZoomState;
    SZoomStep oldStep;
    SZoomStep newRecords;
    std::vector<bool> done(m_PanChannels.size(), false);
    for (CTrace* t : std::vector<CTrace*>(m_Selected)) {
        if (!t->GetVisible() || t->SrcSize() < 2)
            continue;
        SZoomRecord old;
        old.Trace = t;
        old.ResponseBottom = t->GetScaleRef() - t->GetRefPosition() * t->GetScaleDiv();
        old.ResponseTop = t->GetScaleRef() + (10 - t->GetRefPosition()) * t->GetScaleDiv();
        old.Kind = static_cast<std::uint8_t>(state);
        if (state == 5) {
            old.StimulusStart = t->CalcValueXPos(bounds.left + static_cast<int>(m_DragDistance));
            old.StimulusStop = t->CalcValueXPos(bounds.right + static_cast<int>(m_DragDistance));
        } else {
            old.StimulusStart = t->GetStimulusStart();
            old.StimulusStop = t->GetStimulusStop();
        }
        double bottom = t->CalcValueYPos(m_ZoomRect.bottom);
        double top = t->CalcValueYPos(m_ZoomRect.top);
        const double v = t->CalcValueYPos(0) - t->CalcValueYPos(1);
        if (v > 0) {
            const int p = static_cast<int>(PLCore::round_to(std::log10(4 * v), 0, PLCore::drmDown));
            bottom = PLCore::round_to(bottom, p, PLCore::drmNearest);
            top = PLCore::round_to(top, p, PLCore::drmNearest);
        }
        if (state == 1 || state == 2) {
            if (!t->IsFixedRef() || SetTraceRefLevel(t, top)) {
                const double div = std::fabs(top - bottom) * 0.1;
                const double ref = top - (10 - t->GetRefPosition()) * (top - bottom) * 0.1;
                t->SetScale(ref, div);
            }
        }
        SZoomRecord fresh = old;
        if (state != 5) {
            fresh.StimulusStart = t->CalcValueXPos(m_ZoomRect.left);
            fresh.StimulusStop = t->CalcValueXPos(m_ZoomRect.right);
        } else {
            fresh.StimulusStart = t->GetStimulusStart();
            fresh.StimulusStop = t->GetStimulusStop();
        }
        if (state != 2) {
            const std::string channel = ChannelOf(t);
            for (std::size_t i = 0; i < m_PanChannels.size(); ++i) {
                if (m_PanChannels[i] != channel || done[i])
                    continue;
                done[i] = true;
                const bool listed =
                    std::any_of(newRecords.begin(), newRecords.end(),
                                [&](const SZoomRecord& r) { return ChannelOf(r.Trace) == channel; });
                if (!listed)
                    newRecords.push_back(fresh);
                if (state != 5)
                    SetStimulusOfChannel(channel, fresh.StimulusStart, fresh.StimulusStop);
            }
        }
        MeasurementInterface* m = t->Measurement();
        if (m && m->HasReversedSweep())
            std::swap(old.StimulusStart, old.StimulusStop);
        oldStep.push_back(old);
    }
    for (const SZoomRecord& r : newRecords)
        SendStimulus(r.Trace, r.StimulusStart, r.StimulusStop);
    m_ZoomHistory.push_back(std::move(oldStep));
}

void CDiagram::UnZoom()
{
    if (m_ZoomHistory.empty())
        return;
    const SZoomStep step = m_ZoomHistory.back();
    m_PanChannels.clear();
    for (const SZoomRecord& r : step) {
        CTrace* t = r.Trace;
        if (r.Kind != 3) {
            if (t->IsFixedRef())
                SetTraceRefLevel(t, r.ResponseTop);
            const double p = t->GetRefPosition();
            t->SetScale(r.ResponseBottom - (r.ResponseBottom - r.ResponseTop) * 0.1 * p,
                        std::fabs(r.ResponseBottom - r.ResponseTop) * 0.1);
        }
        if (r.Kind == 2 || !t->Measurement())
            continue;
        const std::string channel = ChannelOf(t);
        if (std::find(m_PanChannels.begin(), m_PanChannels.end(), channel) != m_PanChannels.end())
            continue;
        m_PanChannels.push_back(channel);
        if (m_ZoomState != 5)
            SetStimulusOfChannel(channel, r.StimulusStart, r.StimulusStop);
        SendStimulus(t, r.StimulusStart, r.StimulusStop);
    }
    m_ZoomHistory.pop_back();
}

bool CDiagram::SetTraceRefLevel(CTrace* trace, double level)
{
    MeasurementInterface* m = trace->Measurement();
    if (!m)
        return true;
    double impedance = 50.0;
    const std::string text = m->GetParameter("impedance");
    if (!text.empty()) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end && *end == '\0' && std::isfinite(value))
            impedance = value;
    }
    double dbm = PLCore::PlainConvert(trace->GetQuantity(dvtResponse), "dBm", level, impedance);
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
