/*
 * Finds the chart area under the mouse and passes mouse events to its handlers. Spots come from
 * two places: those kept here under an id, and those that providers build anew for each hit test.
 * Press captures the topmost spot, and Move and Release then go to it wherever the mouse is.
 * DoubleClick makes its own hit test and leaves the capture alone.
 */
#include "DiagramKit/ChartHotSpots.h"

#include <algorithm>

namespace DiagramKit {

namespace {

bool Contains(const TRect& r, int x, int y)
{
    // Right and bottom are exclusive: left 10 and right 20 cover 10 to 19, so adjoining spots
    // share no pixel.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

SHotSpotMouse Relative(const SHotSpot& spot, int x, int y, SHotSpotMouse mouse)
{
    // Without an Origin function, a mouse at (105, 42) over bounds starting at (100, 40) is
    // reported as (5, 2).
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

int CChartHotSpots::Add(SHotSpot spot)
{
    // Shares its counter with AddProvider. Zero must not be handed out, as it marks a provider's
    // spot.
    const int id = m_next++;
    spot.Id = id;
    m_kept.emplace(id, std::move(spot));
    return id;
}

void CChartHotSpots::SetBounds(int id, const TRect& bounds)
{
    const auto it = m_kept.find(id);
    if (it != m_kept.end())
        it->second.Bounds = bounds;
}

void CChartHotSpots::Remove(int id)
{
    m_kept.erase(id);
}

const SHotSpot* CChartHotSpots::Find(int id) const
{
    const auto it = m_kept.find(id);
    return it == m_kept.end() ? nullptr : &it->second;
}

std::vector<SHotSpot> CChartHotSpots::Collect() const
{
    std::vector<SHotSpot> spots;
    for (const auto& [id, spot] : m_kept)
        spots.push_back(spot);
    for (const auto& [id, provider] : m_providers)
        if (provider) {
            const size_t first = spots.size();
            provider(spots);
            // Overwrites whatever id the provider set, so Capture cannot mistake its spot for a
            // kept one.
            for (size_t i = first; i < spots.size(); ++i)
                spots[i].Id = 0;
        }
    // Stability decides ties: at equal Z, kept spots come before providers' spots. TopAt searches
    // from the back, so the later one wins.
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

const SHotSpot* CChartHotSpots::Capture()
{
    if (!m_captured)
        return nullptr;
    // A provider's spot lives on only as the copy made by Press. A kept spot is fetched again
    // below, so new bounds take effect during a drag and a removed spot gives null.
    if (m_captureKept == 0)
        return &m_capture;
    const SHotSpot* kept = Find(m_captureKept);
    if (!kept)
        return nullptr;
    m_capture = *kept;
    return &m_capture;
}

bool CChartHotSpots::Press(int x, int y, const SHotSpotMouse& mouse)
{
    SHotSpot spot;
    if (!TopAt(x, y, spot))
        return false;
    m_capture = spot;
    m_captureKept = spot.Id;
    m_captured = true;
    // The handler may change the spots: it runs on a copy.
    if (spot.OnPress)
        spot.OnPress(Relative(spot, x, y, mouse));
    return true;
}

bool CChartHotSpots::Move(int x, int y, const SHotSpotMouse& mouse)
{
    if (!m_captured)
        return false;
    if (const SHotSpot* capture = Capture()) {
        const SHotSpot spot = *capture;
        if (spot.OnMove)
            spot.OnMove(Relative(spot, x, y, mouse));
    }
    // The event counts as handled even if the captured spot has been removed meanwhile.
    return true;
}

bool CChartHotSpots::Release(int x, int y, const SHotSpotMouse& mouse)
{
    if (!m_captured)
        return false;
    // Must precede clearing the flag, or Capture would return null. The flag is cleared before the
    // handler runs, so a capture begun inside OnRelease survives.
    const SHotSpot* capture = Capture();
    m_captured = false;
    if (capture) {
        const SHotSpot spot = *capture;
        if (spot.OnRelease)
            spot.OnRelease(Relative(spot, x, y, mouse));
    }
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
