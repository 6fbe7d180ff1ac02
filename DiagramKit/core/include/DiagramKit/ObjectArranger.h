#pragma once
// The fixed geometry of the diagram area: nine positions (parts of the area in percent), nine
// arrangement modes saying which positions one to four diagrams occupy and which mode follows
// an added or removed diagram, and the drop zones that map a point to a position while a
// diagram is dragged. The tables are filled by the constructor and never change.

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

struct SArrangeMode {
    int DiagramCount;     // diagrams the mode holds
    int ModePositions[4]; // position of the diagram with each index; -1 none
    int ModeOnAdd;        // the mode after a diagram is added
    int ModeOnDelete[9];  // by the removed diagram's position: the mode after it is removed
};

struct SDropZones {
    int ZonePositions[8]; // the position each zone stands for
    int ZoneCount;
    // Zone edges as fractions of the area's width and height; -1 beyond ZoneCount.
    double XMin[8];
    double XMax[8];
    double YMin[8];
    double YMax[8];
};

class DIAGRAMKIT_API CObjectArranger {
public:
    CObjectArranger();

    // The rectangle of a position in an area of that size; false (rect untouched) for a
    // position outside 0..8.
    bool GetPosition(TRect& rect, int position, int width, int height) const;
    // -1 for a mode outside 0..8 or an index outside 0..3.
    int GetModePosition(int mode, int index) const;
    bool CheckMode(int mode, int count) const;
    // The position is used by the mode.
    bool CheckPosition(int mode, int position) const;
    // The lowest mode for that many diagrams; -1 when none.
    int GetMode(int count) const;
    // The mode after a diagram was added, or removed from that position.
    int GetModeOnCountChange(int mode, bool removed, int position) const;
    // The position under the point while count diagrams exist; -1 outside the area, for a
    // count outside 2..4 or where no zone lies.
    int GetPositionNumber(int count, long x, long y, int width, int height) const;
    // The lowest mode for count diagrams that uses the position; -1 when none.
    int GetNewMode(int position, int count) const;
    // The n-th position of the mode once `position` is left out of its list; -1 when there is
    // none.
    int GetMinorElementPosition(int n, int mode, int position) const;

    SArrangeMode Modes[9];
    SDropZones Zones[3]; // for 2, 3 and 4 diagrams
    TRect Rects[9];      // the positions in percent of the area

private:
    void SetModes();
    void SetModeOnDelete(int mode, int specialPosition, int usualMode, int specialMode);
    void SetZones();
};

} // namespace DiagramKit
