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
#include "DiagramKit/RelationMarker.h"

namespace DiagramKit {

namespace {

// Key codes of the left and right arrows. KeyDown compares letters and digits as characters, which
// share the same code space.
constexpr int kVkLeft = 37;
constexpr int kVkRight = 39;

} // namespace

// ---------------------------------------------------------------- mouse

void CMarker::OnMouseDown(int button, unsigned shift, int x, int y, int senderLine)
{
    if (m_unlocked)
        m_diagram->SetFocus();
    BringToFront();
    // Selection comes before the button is looked at, so a right press also selects the marker
    // whose menu it opens.
    if (!m_selected)
        m_manager->SetActiveMarker(this);
    if (m_params.bShowStatInfo && button == SHotSpotMouse::Left)
        StatReset();
    // A search still running from an earlier press is given up before this press may start its
    // own.
    AutoSearchAbort();
    if (button == SHotSpotMouse::Left) {
        // With Shift held no search starts and the mode stays; OnMouseMove then ignores sideways
        // movement, so a Shift drag only shifts the frame up or down.
        if (!(shift & SHotSpotMouse::Shift)) {
            // The extremum number chosen with the arrow keys is dropped; the next press of the
            // right arrow counts from 0 to 1 again.
            if (m_params.ExtremeMode == xAdaptive)
                m_params.nExtremum = 0;
            if (m_params.ExtremeMode != xOff) {
                // A drag moves the line sideways just in the free mode. Left in a search mode, the
                // marker would have its dx set to 0 in OnMouseMove.
                m_params.Mode = mFrequency;
                UpdateMarkerIcon();
            }
            AutoSearchStart();
        }
        // The press point is relative to the control, which moves along with the drag, so it is
        // not updated between moves. Pressed at 5 and pulled 3 pixels, x is 8 and dx is 3; once
        // the control has followed, x is 5 again.
        m_mouseX = x;
        m_mouseY = y;
    } else if (button == SHotSpotMouse::Right) {
        // The menu is filled by the callback, with the pressed line carried in it, so its ticks
        // show the marker's state at the time it is built.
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
    // With Shift, in a search mode or when fixed, the stimulus must not follow the mouse: only the
    // frame's height and its side of the line can change.
    if ((shift & SHotSpotMouse::Shift) || m_params.Mode != mFrequency || m_fixed) {
        dx = 0;
        // Pulled past the frame's outer side: the frame goes to the other side of the line.
        if ((!m_frame->IsFlipped() && x < 0) || (m_frame->IsFlipped() && x > m_frame->GetWidth()))
            m_frame->Flip(false);
    }
    // The line would pass the left edge of the chart. A marker that is neither parked nor
    // activated is parked there; an activated one goes on to Move, which holds it at the edge.
    if (m_line->GetLeft() + dx < r.left) {
        if (!m_params.bParked && !m_activated) {
            // The knob ends up just outside the chart. With r.left = 100 and a knob 11 wide the
            // line goes to 94 and the knob to 89, covering 89 to 99.
            const int parked = r.left - m_knob->GetWidth() / 2 - 1;
            m_line->SetPos(parked, m_line->GetTop());
            m_knob->SetPos(parked - m_knob->GetWidth() / 2, m_knob->GetTop());
            Park();
            // The parked marker gives the selection to the first one showing; with none showing
            // and no fallback, the selection stays as it is.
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
        // With the knob's line at 94, a pull of 20 and an activation that puts the line at 300, dx
        // becomes 20 + 94 - 300 = -186, and the line lands at 114.
        dx += before - m_line->GetLeft();
    }
    Move(dx, dy, !knob);
}

void CMarker::OnMouseUp()
{
    // The search is finished first, so the point looked up below belongs to the marker's final
    // place.
    AutoSearchFinish();
    if (!m_syncPoint)
        return;
    TraceInterface* t = SrcTrace(false);
    // The index is -1 when the marker stands between two points or the trace is empty; then the
    // synchronisation point stays where it was.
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
    // With statistics on in a search mode, the stimulus label is meant for minimum, mean, maximum
    // and deviation, which cannot be edited as one number.
    if (m_params.bShowStatInfo && m_params.Mode != mFrequency)
        return;
    if (m_openEdit)
        m_openEdit(this);
}

// ---------------------------------------------------------------- relation drag

void CMarker::IndOnMouseDown(int button, unsigned shift, int x, int y)
{
    if (button == SHotSpotMouse::Right) {
        OnMouseDown(button, shift, x, y);
        return;
    }
    if (button != SHotSpotMouse::Left)
        return;
    const TImage& image = m_frame->Indicator();
    // The band starts on the marker's own line with no width. The mouse gives y relative to the
    // indicator image, so the image's top is added to get the chart's coordinate.
    m_linkLine->SetPos(m_line->GetLeft(), image.Top() + y);
    m_linkLine->SetWidth(0);
    m_linkLine->Control().Edit([](SLayerRecord& r) {
        r.Pen = SLayerPen{clBlack, 1, psDot};
        r.BrushClear = true;
    });
    m_linkLine->Show();
    m_linkLine->BringToFront();
}

void CMarker::IndOnMouseMove(int buttons, unsigned, int x, int y)
{
    if (!(buttons & SHotSpotMouse::Left))
        return;
    const TImage& image = m_frame->Indicator();
    const int px = image.Left() + x, py = image.Top() + y;
    const int own = m_line->GetLeft();
    // The marker's own area counts as empty chart, since a relation needs two different markers.
    CMarker* other = m_manager->GetMarkAtPoint(px, py);
    if (other == this)
        other = nullptr;
    // Over another marker the band's end jumps to that marker's position; elsewhere it follows the
    // pointer.
    const int end = other ? other->GetLeft() : px;
    // The band runs from the own line to the other end, whichever side that lies on.
    m_linkLine->SetWidth(0);
    // With the own line at 200 and the end at 150, the band starts at 150 and is 50 wide; with the
    // end at 260 it starts at 200 and is 60 wide.
    m_linkLine->SetPos(std::min(own, end), m_linkLine->GetTop());
    m_linkLine->Move(0, py - m_linkLine->GetTop());
    m_linkLine->SetWidth(std::abs(end - own));
    m_linkLine->SetColor(other ? clFuchsia : clBlack);
    m_linkLine->Control().Edit([&](SLayerRecord& r) { r.Pen.Style = other ? psSolid : psDot; });
}

void CMarker::IndOnMouseUp(int button, unsigned, int x, int y)
{
    if (button != SHotSpotMouse::Left)
        return;
    const TImage& image = m_frame->Indicator();
    // The target is looked up again at the release point, so a release without a preceding move
    // still connects.
    CMarker* other = m_manager->GetMarkAtPoint(image.Left() + x, image.Top() + y);
    if (other && other != this) {
        // The first relation not in use is taken. If all are activated, the loop ends without
        // connecting anything and the band just disappears.
        for (int k = 0; k < m_manager->GetRelationCount(); ++k) {
            CRelationMarker* relation = m_manager->Relation(static_cast<unsigned>(k));
            if (relation->GetActivated())
                continue;
            // Both ends are joined before SetParams activates the relation. The two markers file
            // it under the same index k that it has in the manager, which is the index Disconnect
            // needs.
            relation->Connect(this, other);
            Connect(relation, k);
            other->Connect(relation, k);
            SConnParams p = CRelationMarker::GetDefaultParams();
            p.nMarkerA = m_manager->IndexOf(this);
            p.nMarkerB = m_manager->IndexOf(other);
            p.bActive = true;
            const TRect r = ChartBounds();
            // The relation's height is stored as a percentage of the plot: with the plot from 100
            // to 300 and the band at 150 it is 25. A plot without height keeps the default and
            // avoids a division by zero.
            if (r.bottom - r.top != 0)
                p.dFramePos =
                    double(m_linkLine->GetTop() - r.top) * 100.0 / double(r.bottom - r.top);
            relation->SetParams(&p);
            break;
        }
    }
    m_linkLine->Hide();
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
    // The frame hangs on one side of the line; if this step would carry it over the chart's edge
    // on that side, it changes to the other.
    if ((m_frame->IsFlipped() && left + dx < r.left) ||
        (!m_frame->IsFlipped() && left + dx + m_frame->GetWidth() > r.right))
        m_frame->Flip(false);
    if (top + dy < r.top)
        dy = r.top - top;
    // This limit is applied after the upper one, so for a frame taller than the plot the bottom
    // edge decides.
    if (top + height + dy > r.bottom)
        dy = r.bottom - height - top;
    if (x + dx > r.right)
        dx = r.right - x;
    // The left limit holds for a shown marker; one not shown may stand left of the chart, where
    // parking puts it.
    if (m_shown && x + dx < r.left)
        dx = r.left - x;
    if (!vertical)
        dy = 0;
    // Line, knob and frame take the same dx and so stay together; dy concerns the frame alone.
    m_line->Move(dx, 0);
    m_knob->Move(dx, 0);
    m_frame->Move(dx, dy);
    if (dx != 0) {
        // The stimulus is worked out from the line's place, so the line has to be moved before
        // this call.
        SetOnFreq(ConvertPosToFreq(), true, false);
        if (m_params.bDiscrete)
            Update();
        UpdateConnectors();
    }
    if (dy != 0) {
        top = m_frame->GetTop();
        // A frame as tall as the plot has no room to move: its place is kept.
        const int room = r.bottom - r.top - height;
        // The place is a percentage of the free room, and RepaintFrame turns it back into pixels.
        // In a plot from 100 to 500 a frame 100 high has a room of 300, and a top of 250 is stored
        // as 50.
        if (room != 0)
            m_params.dFramePos = double(top - r.top) * 100.0 / double(room);
    }
    if (m_params.bShowStatInfo)
        StatReset();
}

// ---------------------------------------------------------------- keys

void CMarker::KeyDown(int key, unsigned shift)
{
    // V passes even without a usable source or an activated marker, because it is the key that
    // switches a marker on.
    if (key != 'V' && (CheckSource(1) != 0 || !m_activated))
        return;
    SMarkParams p = GetParams();
    TraceInterface* t = SrcTrace(false);
    const bool left = key == kVkLeft;
    if (left || key == kVkRight) {
        switch (m_params.ExtremeMode) {
        case xSingle:
            // The search starts from an end of the range: the left arrow from its start, the right
            // arrow from its stop.
            p.dPosition = left ? p.dRangeStart : p.dRangeStop;
            p.Mode = mFrequency;
            SetParams(&p);
            // To the extremum nearest to the range's end.
            AutoSearchStart();
            AutoSearchFinish();
            break;
        case xAdaptive:
            if (left) {
                // The left arrow does not go below the first extremum, and does not count down
                // while the marker is free. The right arrow has no upper limit here.
                if (p.nExtremum > 1 && p.Mode != mFrequency)
                    --p.nExtremum;
            } else {
                ++p.nExtremum;
            }
            SetParams(&p);
            AutoSearchStart();
            AutoSearchFinish();
            break;
        default:
            if (p.bDiscrete && p.Mode == mFrequency && t) {
                const int i = PointIndexAt(t, m_current);
                // At the first point the left arrow, and at the last point the right arrow, gives
                // -1 and the marker stays. With five points the right arrow leads from 3 to 4 and
                // no further.
                const int to = left ? (i >= 1 ? i - 1 : -1)
                                    : (i < t->Count() - 1 ? i + 1 : -1);
                if (to >= 0) {
                    SetOnFreq(t->Value(dvtStimulus, static_cast<unsigned>(to), true), true, true);
                    // A synchronisation point travels with the marker, so the new index is sent
                    // after each step.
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
            // Any state other than 0 is switched to 0. When counting is switched on, one count is
            // asked for at once instead of waiting for the next trace update.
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
        // This key knows two states: from the adaptive search it also goes to off, and from off to
        // the single search.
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
    // The lowest index wins. Without a showing marker and with a null fallback, the current
    // selection is left untouched.
    for (int i = 0; i < kMarkers; ++i)
        if (m_markers[i]->IsShowing()) {
            SetActiveMarker(m_markers[i].get());
            return;
        }
    if (fallback)
        SetActiveMarker(fallback);
}

void CMarkersManager::ProvideHotSpots()
{
    ChartModel* chart = m_diagram->GetChartControl();
    // The provider is registered once. If there is no chart yet nothing is recorded, so a later
    // call can still do it.
    if (m_hotSpotProvider || !chart)
        return;
    m_hotSpotChart = chart;
    // The spots are built anew from the records at each call. The callback holds the manager's
    // pointer, so it must not be called after the manager is gone.
    m_hotSpotProvider = chart->HotSpots().AddProvider([this](std::vector<SHotSpot>& out) {
        const std::vector<CMarkerLayer::Id>& order = m_layer.ZOrder();
        // The place in the layer's order counted from 1, so the third record gets 3; an id not in
        // the order gets 0 and lies under the others.
        const auto z = [&](CMarkerLayer::Id id) {
            for (std::size_t i = 0; i < order.size(); ++i)
                if (order[i] == id)
                    return static_cast<int>(i) + 1;
            return 0;
        };
        // The hot spot of a visible record: its bounds (grown by margin above and below),
        // z-order and cursor; with follow, positions stay relative to the control, which moves
        // with the drag. False for a record that cannot be hit.
        const auto spotOf = [&](const TLayerControl& control, int margin, bool follow,
                                SHotSpot& spot) {
            const SLayerRecord& rec = control.Record();
            if (!rec.Visible || rec.Width <= 0 || rec.Height <= 0)
                return false;
            spot = SHotSpot();
            spot.Bounds = {rec.Left, rec.Top - margin, rec.Left + rec.Width,
                           rec.Top + rec.Height + margin};
            spot.Z = z(control.LayerId());
            spot.Cursor = rec.Cursor == ELayerCursor::Drag     ? -12
                          : rec.Cursor == ELayerCursor::HSplit ? -14
                                                               : 0;
            if (follow) {
                const CMarkerLayer::Id id = control.LayerId();
                CMarkerLayer* layer = &m_layer;
                // This function is kept in the spot and outlives the call, so it holds the layer
                // and the id instead of the local references. It reads the record each time and
                // gives the place the control has by then.
                spot.Origin = [layer, id] {
                    const SLayerRecord& now = layer->Get(id);
                    return TPoint{now.Left, now.Top};
                };
            }
            return true;
        };
        for (int i = 0; i < kMarkers; ++i) {
            CMarker* m = m_markers[i].get();
            // The knob and the frame pass -1 as labelLine, which OnMouseDown hands to the menu as
            // no line. The knob flag limits a drag to sideways movement.
            const auto add = [&](const TLayerControl& control, bool knob, int labelLine) {
                SHotSpot spot;
                if (!spotOf(control, 0, true, spot))
                    return;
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
            // The relation drag: positions relative to where the image stood at the press.
            SHotSpot spot;
            if (spotOf(frame.Indicator(), 0, false, spot)) {
                spot.OnPress = [m](const SHotSpotMouse& e) {
                    m->IndOnMouseDown(e.Button, e.ShiftState, e.At.x, e.At.y);
                };
                spot.OnMove = [m](const SHotSpotMouse& e) {
                    m->IndOnMouseMove(e.Buttons, e.ShiftState, e.At.x, e.At.y);
                };
                spot.OnRelease = [m](const SHotSpotMouse& e) {
                    m->IndOnMouseUp(e.Button, e.ShiftState, e.At.x, e.At.y);
                };
                out.push_back(std::move(spot));
            }
        }
        for (int k = 0; k < kRelations; ++k) {
            CRelationMarker* relation = m_relationMarkers[k].get();
            // The one-pixel line is caught two pixels above and below.
            for (const auto& [control, margin] :
                 {std::pair<const TLayerControl*, int>{&relation->LineControl(), 2},
                  {&relation->LabelControl(), 0}}) {
                SHotSpot spot;
                if (!spotOf(*control, margin, true, spot))
                    continue;
                spot.OnPress = [relation](const SHotSpotMouse& e) {
                    relation->ConOnMouseDown(e.Button, e.ShiftState, e.At.x, e.At.y, e.Screen);
                };
                spot.OnMove = [relation](const SHotSpotMouse& e) {
                    relation->ConOnMouseMove(e.Buttons, e.ShiftState, e.At.x, e.At.y);
                };
                spot.OnRelease = [relation](const SHotSpotMouse&) { relation->ConOnMouseUp(); };
                out.push_back(std::move(spot));
            }
        }
    });
}

} // namespace DiagramKit
