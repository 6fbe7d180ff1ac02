/*
 * Chooses how up to four diagrams share a window, using nine fixed modes built from nine
 * rectangles. The constructor fills all tables, and the const methods only look things up in them.
 * For a diagram dropped with the mouse, GetPositionNumber turns the point into a position,
 * GetNewMode finds a mode containing it, GetMinorElementPosition places the other diagrams and
 * GetPosition scales a position to pixels. Invalid modes, counts or positions give -1 or false,
 * except in GetModeOnCountChange, which keeps the mode.
 */
#include "DiagramKit/ObjectArranger.h"

namespace DiagramKit {

namespace {

constexpr int kModeCount = 9;
constexpr int kPositionCount = 9;

bool ValidMode(int mode)
{
    return mode >= 0 && mode < kModeCount;
}

bool ValidPosition(int position)
{
    return position >= 0 && position < kPositionCount;
}

// The limits are fractions of the window's width and height, from 0 to 1.
struct SZone {
    int position;
    double xMin, xMax, yMin, yMax;
};

} // namespace

CObjectArranger::CObjectArranger()
{
    // Percentages in the order left, top, right, bottom. Positions 0 to 3 are the quarters, 4 and
    // 5 the top and bottom halves, 6 and 7 the left and right halves, and 8 the whole window.
    const TRect rects[kPositionCount] = {
        {0, 0, 50, 50},    {50, 0, 100, 50}, {0, 50, 50, 100},  {50, 50, 100, 100}, {0, 0, 100, 50},
        {0, 50, 100, 100}, {0, 0, 50, 100},  {50, 0, 100, 100}, {0, 0, 100, 100},
    };
    for (int i = 0; i < kPositionCount; ++i)
        Rects[i] = rects[i];
    SetModes();
    SetZones();
}

void CObjectArranger::SetModeOnDelete(int mode, int specialPosition, int usualMode, int specialMode)
{
    for (int p = 0; p < kPositionCount; ++p)
        Modes[mode].ModeOnDelete[p] = p == specialPosition ? specialMode : usualMode;
}

void CObjectArranger::SetModes()
{
    struct SModeRow {
        int count;
        int positions[4];
        int onAdd;
        int specialPosition; // -1: every position leads to the usual mode
        int usualMode;
        int specialMode;
    };
    // The row number is the mode. Row 4 holds three diagrams, in the top half and the two lower
    // quarters: adding one leads to mode 8, removing the top one to mode 3 (side by side),
    // removing a lower one to mode 2 (stacked). Among rows with equal counts the order matters,
    // because the searches return the first match.
    const SModeRow rows[kModeCount] = {
        {0, {-1, -1, -1, -1}, 1, -1, 0, 0}, {1, {8, -1, -1, -1}, 2, -1, 0, 0},
        {2, {4, 5, -1, -1}, 4, -1, 1, 1},   {2, {6, 7, -1, -1}, 6, -1, 1, 1},
        {3, {4, 2, 3, -1}, 8, 4, 2, 3},     {3, {0, 1, 5, -1}, 8, 5, 2, 3},
        {3, {6, 1, 3, -1}, 8, 6, 3, 2},     {3, {0, 2, 7, -1}, 8, 7, 3, 2},
        {4, {0, 2, 1, 3}, 8, -1, 5, 5},
    };
    for (int m = 0; m < kModeCount; ++m) {
        Modes[m].DiagramCount = rows[m].count;
        for (int i = 0; i < 4; ++i)
            Modes[m].ModePositions[i] = rows[m].positions[i];
        Modes[m].ModeOnAdd = rows[m].onAdd;
        // Writes all nine positions of the mode, so the two exceptions for mode 8 have to come
        // after this loop.
        SetModeOnDelete(m, rows[m].specialPosition, rows[m].usualMode, rows[m].specialMode);
    }
    // Four diagrams: removing one of the top row leaves the other three as mode 4.
    Modes[8].ModeOnDelete[0] = 4;
    Modes[8].ModeOnDelete[1] = 4;
}

void CObjectArranger::SetZones()
{
    // The outer 30 percent at the left and right choose a side half; the middle chooses the top or
    // bottom half by height.
    const SZone two[] = {
        {4, 0.3, 0.7, 0.0, 0.5},
        {5, 0.3, 0.7, 0.5, 1.0},
        {6, 0.0, 0.3, 0.0, 1.0},
        {7, 0.7, 1.0, 0.0, 1.0},
    };
    // Corners choose quarters, and the stretches between them choose halves. Together the zones
    // cover the whole window.
    const SZone three[] = {
        {0, 0.0, 0.35, 0.0, 0.35},  {1, 0.65, 1.0, 0.0, 0.35},  {2, 0.0, 0.35, 0.65, 1.0},
        {3, 0.65, 1.0, 0.65, 1.0},  {4, 0.35, 0.65, 0.0, 0.5},  {5, 0.35, 0.65, 0.5, 1.0},
        {6, 0.0, 0.35, 0.35, 0.65}, {7, 0.65, 1.0, 0.35, 0.65},
    };
    const SZone four[] = {
        {0, 0.0, 0.5, 0.0, 0.5},
        {1, 0.5, 1.0, 0.0, 0.5},
        {2, 0.0, 0.5, 0.5, 1.0},
        {3, 0.5, 1.0, 0.5, 1.0},
    };
    const auto fill = [](SDropZones& zones, const SZone* table, int count) {
        zones.ZoneCount = count;
        for (int i = 0; i < 8; ++i) {
            const bool used = i < count;
            zones.ZonePositions[i] = used ? table[i].position : -1;
            zones.XMin[i] = used ? table[i].xMin : -1.0;
            zones.XMax[i] = used ? table[i].xMax : -1.0;
            zones.YMin[i] = used ? table[i].yMin : -1.0;
            zones.YMax[i] = used ? table[i].yMax : -1.0;
        }
    };
    // Indexed by diagram count minus 2, as GetPositionNumber reads it.
    fill(Zones[0], two, 4);
    fill(Zones[1], three, 8);
    fill(Zones[2], four, 4);
}

bool CObjectArranger::GetPosition(TRect& rect, int position, int width, int height) const
{
    if (!ValidPosition(position))
        return false;
    const TRect& r = Rects[position];
    // Multiplying before dividing keeps the edges exact enough to meet: at a width of 101 the left
    // half ends at 50 and the right half starts at 50.
    rect = {r.left * width / 100, r.top * height / 100, r.right * width / 100,
            r.bottom * height / 100};
    return true;
}

int CObjectArranger::GetModePosition(int mode, int index) const
{
    if (!ValidMode(mode) || index < 0 || index > 3)
        return -1;
    return Modes[mode].ModePositions[index];
}

bool CObjectArranger::CheckMode(int mode, int count) const
{
    return ValidMode(mode) && Modes[mode].DiagramCount == count;
}

bool CObjectArranger::CheckPosition(int mode, int position) const
{
    if (!ValidMode(mode))
        return false;
    // Stops at DiagramCount, so the -1 fillers never match.
    for (int i = 0; i < Modes[mode].DiagramCount; ++i)
        if (Modes[mode].ModePositions[i] == position)
            return true;
    return false;
}

int CObjectArranger::GetMode(int count) const
{
    // Returns the lowest mode with that count, for example 2 for two diagrams and 4 for three.
    for (int m = 0; m < kModeCount; ++m)
        if (Modes[m].DiagramCount == count)
            return m;
    return -1;
}

int CObjectArranger::GetModeOnCountChange(int mode, bool removed, int position) const
{
    if (!ValidMode(mode))
        return mode;
    if (!removed)
        return Modes[mode].ModeOnAdd;
    // Removing with an invalid position leaves the mode as it was; adding does not look at the
    // position.
    return ValidPosition(position) ? Modes[mode].ModeOnDelete[position] : mode;
}

int CObjectArranger::GetPositionNumber(int count, long x, long y, int width, int height) const
{
    if (x < 0 || x > width || y < 0 || y > height || count < 2 || count > 4)
        return -1;
    const SDropZones& zones = Zones[count - 2];
    const double px = static_cast<double>(x);
    const double py = static_cast<double>(y);
    for (int i = 0; i < zones.ZoneCount; ++i) {
        // Limits are inclusive, so on a shared edge the earlier zone wins. With four diagrams in a
        // 200 by 100 window, the point (100, 10) gives position 0, not 1.
        if (width * zones.XMin[i] <= px && px <= width * zones.XMax[i] &&
            height * zones.YMin[i] <= py && py <= height * zones.YMax[i])
            return zones.ZonePositions[i];
    }
    return -1;
}

int CObjectArranger::GetNewMode(int position, int count) const
{
    if (count < 0 || count > 4)
        return -1;
    for (int m = 0; m < kModeCount; ++m)
        if (Modes[m].DiagramCount == count && CheckPosition(m, position))
            return m;
    return -1;
}

// Gives the place of the n-th diagram other than the one at the given position. In mode 4 (places
// 4, 2, 3) with position 2, n = 0 gives 4, n = 1 skips the taken place and gives 3, and n = 2 runs
// past the end and gives -1.
int CObjectArranger::GetMinorElementPosition(int n, int mode, int position) const
{
    if (!ValidMode(mode) || !ValidPosition(position) || n < 0 || n >= Modes[mode].DiagramCount)
        return -1;
    int k = n;
    for (int j = 0; j < 4; ++j)
        if (Modes[mode].ModePositions[j] == position && j <= n)
            ++k;
    return k < Modes[mode].DiagramCount ? Modes[mode].ModePositions[k] : -1;
}

} // namespace DiagramKit
