/*
 * Finds the hot spot under the mouse and passes the mouse events to it. The providers fill the
 * spot list anew for each press and double click, and the list is then sorted by Z. A press
 * captures a copy of the topmost spot; moves and the release go to that copy wherever the mouse
 * is.
 */
#include "DiagramKit/ChartHotSpots.h"

#include <algorithm>

namespace DiagramKit {

namespace {

bool Contains(const TRect& r, int x, int y)
{
    // The right and bottom edges lie outside, so adjoining spots do not share a pixel.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

SHotSpotMouse Relative(const SHotSpot& spot, int x, int y, SHotSpotMouse mouse)
{
    // Origin is asked at each event, so a spot that moves while it is dragged gets coordinates
    // relative to its present place.
    const TPoint origin = spot.Origin ? spot.Origin() : TPoint{spot.Bounds.left, spot.Bounds.top};
    mouse.At = {x - origin.x, y - origin.y};
    return mouse;
}

} // namespace

int CChartHotSpots::AddProvider(Provider provider)
{
    m_providers.emplace_back(m_next, std::move(provider));
    return m_next++;
}

void CChartHotSpots::RemoveProvider(int id)
{
    m_providers.erase(std::remove_if(m_providers.begin(), m_providers.end(),
                                     [id](const auto& p) { return p.first == id; }),
                      m_providers.end());
}

std::vector<SHotSpot> CChartHotSpots::Collect() const
{
    std::vector<SHotSpot> spots;
    for (const auto& [id, provider] : m_providers)
        if (provider)
            provider(spots);
    // The sort has to be stable: of two spots with equal Z the one added later stays later, and
    // TopAt, searching from the end, finds it first.
    std::stable_sort(spots.begin(), spots.end(),
                     [](const SHotSpot& a, const SHotSpot& b) { return a.Z < b.Z; });
    return spots;
}

bool CChartHotSpots::TopAt(int x, int y, SHotSpot& found) const
{
    const std::vector<SHotSpot> spots = Collect();
    for (auto it = spots.rbegin(); it != spots.rend(); ++it)
        if (Contains(it->Bounds, x, y)) {
            found = *it;
            return true;
        }
    return false;
}

bool CChartHotSpots::Press(int x, int y, const SHotSpotMouse& mouse)
{
    SHotSpot spot;
    if (!TopAt(x, y, spot))
        return false;
    m_capture = spot;
    m_captured = true;
    if (spot.OnPress)
        spot.OnPress(Relative(spot, x, y, mouse));
    return true;
}

bool CChartHotSpots::Move(int x, int y, const SHotSpotMouse& mouse)
{
    if (!m_captured)
        return false;
    if (m_capture.OnMove)
        m_capture.OnMove(Relative(m_capture, x, y, mouse));
    return true;
}

bool CChartHotSpots::Release(int x, int y, const SHotSpotMouse& mouse)
{
    if (!m_captured)
        return false;
    // The capture ends and is copied before the handler runs, so OnRelease may start a new press
    // without its own spot being overwritten.
    m_captured = false;
    const SHotSpot spot = m_capture;
    if (spot.OnRelease)
        spot.OnRelease(Relative(spot, x, y, mouse));
    return true;
}

bool CChartHotSpots::DoubleClick(int x, int y, const SHotSpotMouse& mouse)
{
    SHotSpot spot;
    if (!TopAt(x, y, spot))
        return false;
    if (spot.OnDoubleClick)
        spot.OnDoubleClick(Relative(spot, x, y, mouse));
    return true;
}

} // namespace DiagramKit
