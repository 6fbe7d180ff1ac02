#pragma once
// The chart's hot spots: the one seam for whatever catches the mouse on a chart (the markers'
// controls, a filter's box). Each is a rectangle in chart pixels with a z-order, a cursor, a
// hint and handlers for press, move, release and double click. A view gives a press to the
// topmost hot spot under it before its own gestures and keeps the moves and the release with
// that hot spot until the button is up. The chart model holds them (ChartModel::HotSpots): not
// part of the picture, so no change notice. No Qt; UI thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

// The size-all cursor (four arrows), a system cursor number as SHotSpot::Cursor takes them.
inline constexpr int kCursorSizeAll = -22;

// One mouse event at a hot spot.
struct SHotSpotMouse {
    enum EButton { None = 0, Left = 1, Right = 2, Middle = 4 };
    // The same bits as the keys' (kShiftShift, kShiftAlt, kShiftCtrl of PropPageBase.h).
    enum EShift { Shift = 1, Alt = 2, Ctrl = 4 };
    int Button = None;  // the button that went down or up
    int Buttons = None; // the buttons held
    unsigned ShiftState = 0;
    TPoint At{};        // relative to the hot spot's origin (see Origin)
    TPoint Screen{};    // the screen position
};

struct SHotSpot {
    using Handler = std::function<void(const SHotSpotMouse&)>;
    TRect Bounds{}; // chart pixels; left and top inside, right and bottom outside
    int Z = 0;      // higher is on top
    int Cursor = 0; // the system's cursor numbers, 0 the default
    std::string Hint;
    Handler OnPress;
    Handler OnMove;
    Handler OnRelease;
    Handler OnDoubleClick;
    // Where the rectangle's top-left corner is now, for a hot spot that moves with its drag
    // (the relative point follows it); empty: the corner of Bounds, a kept spot's as they are
    // now, a provided one's as they were at the press.
    std::function<TPoint()> Origin;
    int Id = 0; // a kept spot's id (set by CChartHotSpots::Add), 0 for a provided one
};

class DIAGRAMKIT_API CChartHotSpots {
public:
    // A source of hot spots asked anew for every mouse event (a model's visible records).
    using Provider = std::function<void(std::vector<SHotSpot>& out)>;

    int AddProvider(Provider provider);
    void RemoveProvider(int id);

    // ---- kept hot spots (a filter's box): an id never 0; unknown ids are ignored. A kept
    // hot spot removed while its drag goes on takes no more events of that drag.
    int Add(SHotSpot spot);
    void SetBounds(int id, const TRect& bounds);
    void Remove(int id);
    // Null for an unknown id; valid until the kept spots change.
    const SHotSpot* Find(int id) const;

    // Every hot spot now, lowest z first; equal z: the kept ones in the order added, then the
    // providers' in theirs.
    std::vector<SHotSpot> Collect() const;
    // The topmost hot spot containing the point; false for none.
    bool TopAt(int x, int y, SHotSpot& found) const;

    // ---- a view's mouse, in chart pixels. Press: true when a hot spot took it; the moves and
    // the release then go to that hot spot until the release, wherever the mouse is.
    bool Press(int x, int y, const SHotSpotMouse& mouse);
    bool Move(int x, int y, const SHotSpotMouse& mouse);
    bool Release(int x, int y, const SHotSpotMouse& mouse);
    bool DoubleClick(int x, int y, const SHotSpotMouse& mouse);
    bool Captured() const { return m_captured; }
    // The captured hot spot forgets the mouse (the grab was lost).
    void Abort() { m_captured = false; }

private:
    // The captured spot as it is now: a kept one looked up again (null when removed).
    const SHotSpot* Capture();

    std::vector<std::pair<int, Provider>> m_providers;
    std::map<int, SHotSpot> m_kept;
    int m_next = 1;
    bool m_captured = false;
    int m_captureKept = 0; // the kept spot's id, 0 for a provider's
    SHotSpot m_capture;
};

} // namespace DiagramKit
