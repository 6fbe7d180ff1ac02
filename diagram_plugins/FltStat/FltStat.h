#pragma once
// The statistics filter (plug-in "STATISTICS", type "FILTER_STATIC"): the minimum, maximum,
// mean, variance and standard deviation of its trace's response over the whole sweep, written
// inside the chart in a box of 140 x 75 pixels that the mouse drags anywhere inside the plot.
// The box is a hot spot of the chart (CChartHotSpots::Add): its place is kept as fractions of the
// plot's width and height, so it follows the chart's size, and is stored with the trace. A
// right click on the box goes to the pop-up handler, when one is set. It changes no data.
//
// The class and its methods are exported by name: the statistics page links SetOnPopupEvent.
// No automation object. UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "DiagramKit/FilterBase.h"

#define FLTSTAT_API __attribute__((visibility("default")))

namespace PLCore {
class CStatStorage;
}

namespace DiagramKit {

class ChartModel;
class IChartCanvas;

class FLTSTAT_API CFltStat : public CFilter {
public:
    // Called with the screen position of a right click on the box.
    using TPopupEvent = std::function<void(int x, int y)>;

    // The box's least width; it widens to hold its longest row.
    static constexpr int kBoxWidth = 140;
    static constexpr int kBoxHeight = 75;

    CFltStat();
    ~CFltStat() override;

    // While switched on: the statistics of every point of the trace, afresh.
    void Process(bool restart, int size, int offset, int count) override;
    // The canvas of the trace's diagram; a box on another diagram's chart goes.
    void DiagramChanged() override;
    // Attributes "enabled", "posX", "posY".
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    // Places the box (made on the first drawing) and writes the five rows.
    void DrawFilter() override;
    // Only the switch of another CFltStat; the box's place stays.
    void Assign(CFilter* source) override;
    // On: empty statistics. Off: no statistics and no box. Then a repaint and a new run.
    void ChangedEnabled(bool enabled) override;
    // "Стат" while switched on, else empty.
    void UpdateStatus() override;

    // Replaces the pop-up handler; an empty one clears it.
    void SetOnPopupEvent(TPopupEvent handler) { m_OnPopup = std::move(handler); }
    // The box's mouse: a press at (x, y) of the box (button and modifiers as the chart's
    // hot spots give them) and the screen position; a move with the buttons held.
    void OnMouseDown(int button, int shift, int x, int y, int screenX, int screenY);
    void OnMouseMove(int buttons, int shift, int x, int y);
    // The box's left and top kept inside the plot (5 pixels from its left edge), for the
    // box's width at its last drawing.
    TPoint ValidatePosition(int x, int y) const;

    double GetPosX() const { return m_PosX; }
    double GetPosY() const { return m_PosY; }
    // The box in chart pixels; empty when there is none.
    TRect GetBoxRect() const { return m_BoxId ? m_Box : TRect{}; }
    bool HasStatistics() const { return m_Stat != nullptr; }
    // The five rows as DrawFilter writes them: caption and value text.
    struct SRow {
        std::string caption, value;
    };
    void Rows(SRow (&rows)[5]) const;

private:
    void RemoveBox();
    void MakeBox(ChartModel& chart);
    // The fractions of the plot for a box at (x, y); a plot without width or height leaves them.
    void StorePosition(int x, int y);

    IChartCanvas* m_Canvas = nullptr;
    TRect m_Plot;
    std::unique_ptr<PLCore::CStatStorage> m_Stat;
    ChartModel* m_BoxChart = nullptr; // the chart the box's hot spot is on
    int m_BoxId = 0;
    TRect m_Box;
    int m_BoxWidth = kBoxWidth;
    int m_PressX = 0;
    int m_PressY = 0;
    double m_PosX = -1.0;
    double m_PosY = -1.0;
    TPopupEvent m_OnPopup;
};

} // namespace DiagramKit
