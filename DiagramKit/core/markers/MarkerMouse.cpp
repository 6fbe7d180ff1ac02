// A marker under the user's hands: the mouse on its controls (press, drag, release, double
// clicks), one drag step (Move) and the keys the manager passes to the selected marker; the
// manager's records as the chart's hot spots.
#include <cmath>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/MarkerSearch.h"

namespace DiagramKit {

namespace {

constexpr int kVkLeft = 37;
constexpr int kVkRight = 39;

} // namespace

// ---------------------------------------------------------------- mouse

void CMarker::OnMouseDown(int button, unsigned shift, int x, int y, int senderLine)
{
    if (m_unlocked)
        m_diagram->SetFocus();
    BringToFront();
    if (!m_selected)
        m_manager->SetActiveMarker(this);
    if (m_params.bShowStatInfo && button == SHotSpotMouse::Left)
        StatReset();
    if (button == SHotSpotMouse::Left) {
        if (!(shift & SHotSpotMouse::Shift)) {
            if (m_params.ExtremeMode == xAdaptive)
                m_params.nExtremum = 0;
            if (m_params.ExtremeMode != xOff) {
                m_params.Mode = mFrequency;
                UpdateMarkerIcon();
            }
        }
        m_mouseX = x;
        m_mouseY = y;
    } else if (button == SHotSpotMouse::Right) {
        CDiagram* diagram = CDiagram::FromInterface(m_diagram);
        if (IDiagramView* view = diagram ? diagram->GetView() : nullptr)
            view->PopupMenu(
                [this, senderLine](IMenuBuilder& items) { PrepareMenu(items, senderLine); });
    }
}

void CMarker::OnMouseMove(int buttons, unsigned shift, int x, int y, bool knob)
{
    if (!m_unlocked || !(buttons & SHotSpotMouse::Left))
        return;
    const TRect r = ChartBounds();
    const int dy = y - m_mouseY;
    int dx = x - m_mouseX;
    if ((shift & SHotSpotMouse::Shift) || m_params.Mode != mFrequency || m_fixed) {
        dx = 0;
        // Pulled past the frame's outer side: the frame goes to the other side of the line.
        if ((!m_frame->IsFlipped() && x < 0) || (m_frame->IsFlipped() && x > m_frame->GetWidth()))
            m_frame->Flip(false);
    }
    if (m_line->GetLeft() + dx < r.left) {
        if (!m_params.bParked && !m_activated) {
            const int parked = r.left - m_knob->GetWidth() / 2 - 1;
            m_line->SetPos(parked, m_line->GetTop());
            m_knob->SetPos(parked - m_knob->GetWidth() / 2, m_knob->GetTop());
            Park();
            m_manager->SelectFirstShowing(nullptr);
            return;
        }
        if (m_params.bParked)
            dx = 0;
    } else if (m_params.bParked) {
        // The knob of a parked marker pulled into the chart: the marker starts at its trace's
        // start. The activation may place the line elsewhere (at the stimulus it had before
        // it was parked); dx was measured against the knob where it stood, so the line goes to
        // that column plus dx and lands under the pointer.
        const int before = m_line->GetLeft();
        Activate(true);
        dx += before - m_line->GetLeft();
    }
    Move(dx, dy, !knob);
}

void CMarker::OnMouseUp()
{
    if (!m_syncPoint)
        return;
    TraceInterface* t = SrcTrace(false);
    const int index = t && t->Count() != 0 ? PointIndexAt(t, m_current) : -1;
    if (index >= 0)
        SendSyncPoint(true, index);
}

void CMarker::OnKnobClick()
{
    ActiveClick();
}

void CMarker::OnLabelClick()
{
    if (m_params.bShowStatInfo && m_params.Mode != mFrequency)
        return;
    if (m_openEdit)
        m_openEdit(this);
}

void CMarker::Move(int dx, int dy, bool vertical)
{
    if (CheckSource(1) != 0)
        return;
    const TRect r = ChartBounds();
    int top = m_frame->GetTop();
    const int height = m_frame->GetHeight();
    const int x = m_line->GetLeft();
    const int left = m_frame->GetLeft();
    if ((m_frame->IsFlipped() && left + dx < r.left) ||
        (!m_frame->IsFlipped() && left + dx + m_frame->GetWidth() > r.right))
        m_frame->Flip(false);
    if (top + dy < r.top)
        dy = r.top - top;
    if (top + height + dy > r.bottom)
        dy = r.bottom - height - top;
    if (x + dx > r.right)
        dx = r.right - x;
    if (m_shown && x + dx < r.left)
        dx = r.left - x;
    if (!vertical)
        dy = 0;
    m_line->Move(dx, 0);
    m_knob->Move(dx, 0);
    m_frame->Move(dx, dy);
    if (dx != 0) {
        SetOnFreq(ConvertPosToFreq(), true, false);
        if (m_params.bDiscrete)
            Update();
        UpdateConnectors();
    }
    if (dy != 0) {
        top = m_frame->GetTop();
        // A frame as tall as the plot has no room to move: its place is kept.
        const int room = r.bottom - r.top - height;
        if (room != 0)
            m_params.dFramePos = double(top - r.top) * 100.0 / double(room);
    }
    if (m_params.bShowStatInfo)
        StatReset();
}

// ---------------------------------------------------------------- keys

void CMarker::KeyDown(int key, unsigned shift)
{
    if (key != 'V' && (CheckSource(1) != 0 || !m_activated))
        return;
    SMarkParams p = GetParams();
    TraceInterface* t = SrcTrace(false);
    const bool left = key == kVkLeft;
    if (left || key == kVkRight) {
        switch (m_params.ExtremeMode) {
        case xSingle:
            p.dPosition = left ? p.dRangeStart : p.dRangeStop;
            p.Mode = mFrequency;
            SetParams(&p);
            break;
        case xAdaptive:
            if (left) {
                if (p.nExtremum > 1 && p.Mode != mFrequency)
                    --p.nExtremum;
            } else {
                ++p.nExtremum;
            }
            SetParams(&p);
            break;
        default:
            if (p.bDiscrete && p.Mode == mFrequency && t) {
                const int i = PointIndexAt(t, m_current);
                const int to = left ? (i >= 1 ? i - 1 : -1)
                                    : (i < t->Count() - 1 ? i + 1 : -1);
                if (to >= 0) {
                    SetOnFreq(t->Value(dvtStimulus, static_cast<unsigned>(to), true), true, true);
                    if (m_syncPoint)
                        SendSyncPoint(true, to);
                }
            }
            break;
        }
        return;
    }
    if ((shift & SHotSpotMouse::Ctrl) && key >= '1' && key <= '9') {
        LinkToTrace(key - '1');
        return;
    }
    switch (key) {
    case 'C':
        if (t && t->GetTraceType() == "Measuring" && !t->GetOwnHorizAxis() &&
            m_counterAvailable && !m_fixed) {
            p.nCounterState = p.nCounterState == 0 ? 1 : 0;
            SetParams(&p);
            if (p.nCounterState == 1)
                CountFreq(false);
        }
        break;
    case 'D':
        p.bDiscrete = !p.bDiscrete;
        SetParams(&p);
        break;
    case 'E':
        p.ExtremeMode = p.ExtremeMode == xOff ? xSingle : xOff;
        SetParams(&p);
        break;
    case 'F':
        if (m_counterAvailable && IsDeviceControlAllowed() && !m_fixed)
            FreqCountClick();
        break;
    case 'S':
        p.bShowStatInfo = !p.bShowStatInfo;
        SetParams(&p);
        break;
    case 'T':
        p.bTracking = !p.bTracking;
        SetParams(&p);
        break;
    case 'U':
        if (m_fixed)
            UpdateFixedClick();
        break;
    case 'V':
        ActiveClick();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- the manager

void CMarkersManager::SelectFirstShowing(CMarker* fallback)
{
    for (int i = 0; i < kMarkers; ++i)
        if (m_markers[i]->IsShowing()) {
            SetActiveMarker(m_markers[i].get());
            return;
        }
    if (fallback)
        SetActiveMarker(fallback);
}

void CMarkersManager::KeyDown(int& key, unsigned shift)
{
    for (int i = 0; i < kMarkers; ++i)
        if (m_markers[i]->IsSelected()) {
            m_markers[i]->KeyDown(key, shift);
            return;
        }
}

void CMarkersManager::ProvideHotSpots()
{
    ChartModel* chart = m_diagram->GetChartControl();
    if (m_hotSpotProvider || !chart)
        return;
    m_hotSpotChart = chart;
    m_hotSpotProvider = chart->HotSpots().AddProvider([this](std::vector<SHotSpot>& out) {
        const std::vector<CMarkerLayer::Id>& order = m_layer.ZOrder();
        const auto z = [&](CMarkerLayer::Id id) {
            for (std::size_t i = 0; i < order.size(); ++i)
                if (order[i] == id)
                    return static_cast<int>(i) + 1;
            return 0;
        };
        for (int i = 0; i < kMarkers; ++i) {
            CMarker* m = m_markers[i].get();
            const auto add = [&](const TLayerControl& control, bool knob, int labelLine) {
                const SLayerRecord& rec = control.Record();
                if (!rec.Visible || rec.Width <= 0 || rec.Height <= 0)
                    return;
                SHotSpot spot;
                spot.Bounds = {rec.Left, rec.Top, rec.Left + rec.Width, rec.Top + rec.Height};
                spot.Z = z(control.LayerId());
                spot.Cursor = rec.Cursor == ELayerCursor::Drag     ? -12
                              : rec.Cursor == ELayerCursor::HSplit ? -14
                                                                   : 0;
                const CMarkerLayer::Id id = control.LayerId();
                CMarkerLayer* layer = &m_layer;
                // The control moves with the drag: positions stay relative to it.
                spot.Origin = [layer, id] {
                    const SLayerRecord& now = layer->Get(id);
                    return TPoint{now.Left, now.Top};
                };
                spot.OnPress = [m, labelLine](const SHotSpotMouse& e) {
                    m->OnMouseDown(e.Button, e.ShiftState, e.At.x, e.At.y, labelLine);
                };
                spot.OnMove = [m, knob](const SHotSpotMouse& e) {
                    m->OnMouseMove(e.Buttons, e.ShiftState, e.At.x, e.At.y, knob);
                };
                spot.OnRelease = [m](const SHotSpotMouse&) { m->OnMouseUp(); };
                if (knob)
                    spot.OnDoubleClick = [m](const SHotSpotMouse&) { m->OnKnobClick(); };
                else if (labelLine == 0)
                    spot.OnDoubleClick = [m](const SHotSpotMouse&) { m->OnLabelClick(); };
                out.push_back(std::move(spot));
            };
            add(m->GetKnob().Control(), true, -1);
            Frame& frame = m->GetFrame();
            add(frame.Control(), false, -1);
            for (int line = 0; line < LineList::kLines; ++line)
                add(frame.Lines().Label(line), false, line);
        }
    });
}

} // namespace DiagramKit
