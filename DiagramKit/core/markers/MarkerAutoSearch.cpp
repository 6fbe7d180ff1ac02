// The auto search of a dragged marker: the linked trace's dips and peaks shown as triangles of
// the marker layer while the marker is dragged, and the search the marker takes up on release.
#include <cmath>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"

namespace DiagramKit {

namespace {

// A triangle of 9 x 9 pixels centred on its point.
constexpr int kExtremumHalf = 4;
// Odd on purpose: with 4 pixels on either side the point has a pixel of its own in the middle.
constexpr int kExtremumSize = 2 * kExtremumHalf + 1;

} // namespace

// A trace needs at least four points to be searched. When a condition fails m_autoSearch is left
// as it was, and AutoSearchUpdate and AutoSearchFinish go by that flag.
void CMarker::AutoSearchStart()
{
    if (m_params.ExtremeMode == xOff)
        return;
    TraceInterface* t1 = SrcTrace(false);
    if (!t1 || !t1->GetVisible() || t1->Count() <= 3)
        return;
    m_autoSearch = true;
    AutoSearchUpdate();
}

// Searches the trace again on each call, so the extrema follow new data. If the trace is gone or
// too short, the last extrema and their triangles stay as they are.
void CMarker::AutoSearchUpdate()
{
    if (!m_autoSearch)
        return;
    TraceInterface* t1 = SrcTrace(false);
    if (!t1 || t1->Count() <= 3)
        return;
    m_extrema = AutoSearchExtrema(t1, m_params.dExcursion);
    PlaceExtremaOverlays();
}

// Chooses among the extrema stored by the last AutoSearchUpdate and does not search again. Both
// ways out pass through AutoSearchAbort, which takes the triangles off the layer.
void CMarker::AutoSearchFinish()
{
    if (!m_autoSearch || m_params.ExtremeMode == xOff) {
        AutoSearchAbort();
        return;
    }
    // A copy is edited, so a search that chooses nothing leaves the marker's parameters untouched.
    SMarkParams p = GetParams();
    TraceInterface* t1 = SrcTrace(false);
    const double start = t1 ? t1->GetStimulusStart() : p.dRangeStart;
    const double stop = t1 ? t1->GetStimulusStop() : p.dRangeStop;
    if (AutoSearchChoose(m_extrema, m_current, start, stop, p)) {
        SetParams(&p);
        UpdateConnectors();
    }
    AutoSearchAbort();
}

void CMarker::AutoSearchAbort()
{
    m_autoSearch = false;
    m_extrema = {};
    CMarkerLayer& layer = m_manager->Layer();
    for (auto& ids : m_extremaIds) {
        for (CMarkerLayer::Id id : ids)
            layer.Remove(id);
        // Emptied along with the records, so a second abort finds nothing to remove.
        ids.clear();
    }
}

void CMarker::PlaceExtremaOverlays()
{
    CMarkerLayer& layer = m_manager->Layer();
    TraceInterface* t1 = SrcTrace(false);
    const TRect r = ChartBounds();
    for (int k = 0; k < 2; ++k) {
        const std::vector<SExtremum>& list = k == 0 ? m_extrema.minima : m_extrema.maxima;
        std::vector<CMarkerLayer::Id>& ids = m_extremaIds[k];
        // Triangles are reused from one update to the next: with 5 ids and 3 dips two are removed,
        // with 3 ids and 5 dips two are added.
        while (ids.size() > list.size()) {
            layer.Remove(ids.back());
            ids.pop_back();
        }
        while (ids.size() < list.size()) {
            const CMarkerLayer::Id id = layer.Add(ELayerKind::Triangle);
            layer.SendToBack(id);
            ids.push_back(id);
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            int x = AxisMapping::kNoPixel;
            int y = AxisMapping::kNoPixel;
            // The index is checked again because the list may be older than the trace's present
            // data.
            if (t1 && list[i].index < t1->Count()) {
                x = t1->CalcPosValue(dvtStimulus, list[i].x);
                y = t1->CalcPosValue(dvtResponse, t1->Value(dvtResponse, list[i].index, false));
            }
            const bool inside = x != AxisMapping::kNoPixel && y != AxisMapping::kNoPixel &&
                                x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
            // A point off the chart hides its triangle but keeps the record, so ids[i] goes on
            // matching list[i].
            layer.Edit(ids[i], [&](SLayerRecord& rec) {
                rec.Visible = inside;
                if (!inside)
                    return;
                rec.Left = x - kExtremumHalf;
                rec.Top = y - kExtremumHalf;
                rec.Width = kExtremumSize;
                rec.Height = kExtremumSize;
                rec.Pen = SLayerPen{clBlack, 1, psSolid};
                rec.BrushColor = kExtremaColor;
                rec.BrushClear = false;
                // Dips point down, peaks up.
                rec.Direction = k == 0 ? 1 : 0;
            });
        }
    }
}

} // namespace DiagramKit
