// The arranger's tables: positions, modes after adding and removing, drop zones, look-ups.
#include <gtest/gtest.h>

#include "DiagramKit/ObjectArranger.h"

namespace {

using DiagramKit::CObjectArranger;
using DiagramKit::TRect;

// GetPosition turns a position number and an area's size into a rectangle. Halves come from
// integer division and the far edge stays exact, so an odd pixel goes to the right or bottom part:
// width 301 gives a left half of 0 to 150 and a right half of 150 to 301.
TEST(ObjectArrangerTest, PositionsInIntegerArithmetic)
{
    const CObjectArranger arranger;
    struct Case {
        int position, width, height;
        // Holds left, top, right and bottom edges, not a size: the right half of 301 by 200 is
        // {150, 0, 301, 200}.
        TRect rect;
    };
    const Case cases[] = {
        {7, 301, 200, {150, 0, 301, 200}}, {0, 301, 201, {0, 0, 150, 100}},
        {3, 99, 99, {49, 49, 99, 99}},     {5, 640, 480, {0, 240, 640, 480}},
        {8, 10, 10, {0, 0, 10, 10}},       {4, -301, 200, {0, 0, -301, 100}},
    };
    for (const Case& c : cases) {
        TRect rect;
        EXPECT_TRUE(arranger.GetPosition(rect, c.position, c.width, c.height));
        EXPECT_EQ(rect, c.rect) << "position " << c.position;
    }
    // Positions run from 0 to 8, so 9 and -1 are the nearest refused numbers. The four distinct
    // values show that a refusal writes none of the fields.
    TRect untouched{1, 2, 3, 4};
    EXPECT_FALSE(arranger.GetPosition(untouched, 9, 100, 100));
    EXPECT_FALSE(arranger.GetPosition(untouched, -1, 100, 100));
    EXPECT_EQ(untouched, (TRect{1, 2, 3, 4}));
}

TEST(ObjectArrangerTest, DropZones)
{
    const CObjectArranger arranger;
    struct Case {
        int count;
        long x, y;
        int position;
    };
    // The area is 100 by 100, so coordinates read as percentages. Both borders belong to it:
    // 100,100 still finds position 3, while -1 and 101 find nothing. One diagram or five have no
    // drop zones and give -1 at each tested point.
    const Case
        cases[] =
            {
                {3, 50, 50, 4}, // the centre: shared edge of zones 4 and 5, zone 4 is tested first
                {3, 10, 10, 0},   {3, 90, 90, 3},   {3, 10, 50, 6},   {3, 50, 90, 5},
                {2, 50, 25, 4},   {2, 50, 75, 5},   {2, 10, 50, 6},   {2, 90, 50, 7},
                {2, 30, 20, 4}, // shared edge of zones 0 and 2: the lower number wins
                {4, 75, 25, 1},   {4, 25, 75, 2},   {4, 50, 50, 0},   {1, 50, 50, -1},
                {5, 50, 50, -1},  {1, 0, 0, -1},    {5, 99, 99, -1},  {3, -1, 50, -1},
                {3, 101, 50, -1}, {3, 50, 101, -1}, {4, 100, 100, 3},
            };
    for (const Case& c : cases)
        EXPECT_EQ(arranger.GetPositionNumber(c.count, c.x, c.y, 100, 100), c.position)
            << c.count << " diagrams at " << c.x << "," << c.y;
}

TEST(ObjectArrangerTest, ModeLookUps)
{
    const CObjectArranger arranger;
    // Arguments are the position dropped on and the number of diagrams afterwards. Position 8 is
    // the whole area, so it gives a mode for one diagram and -1 for two.
    EXPECT_EQ(arranger.GetNewMode(6, 2), 3);
    EXPECT_EQ(arranger.GetNewMode(1, 3), 5);
    EXPECT_EQ(arranger.GetNewMode(8, 2), -1);
    EXPECT_EQ(arranger.GetNewMode(8, 1), 1);
    EXPECT_EQ(arranger.GetNewMode(0, 5), -1);

    struct Change {
        int mode;
        bool removed;
        int position;
        int result;
    };
    // On removal the neighbour grows into the gap: mode 8 losing a top quarter (0 or 1) becomes
    // mode 4, with one wide diagram on top. A full mode, an unknown mode or a position that does
    // not exist comes back unchanged.
    const Change changes[] = {
        {8, true, 3, 5},  {8, true, 0, 4}, {8, true, 1, 4},  {8, true, 2, 5},    {6, true, 6, 2},
        {6, true, 1, 3},  {4, true, 4, 3}, {4, true, 2, 2},  {7, true, 7, 2},    {5, true, 0, 2},
        {2, true, 5, 1},  {1, true, 8, 0}, {0, false, 7, 1}, {0, false, -5, 1},  {3, false, 0, 6},
        {8, false, 0, 8}, {8, true, 9, 8}, {9, true, 0, 9},  {-1, false, 0, -1},
    };
    for (const Change& c : changes)
        EXPECT_EQ(arranger.GetModeOnCountChange(c.mode, c.removed, c.position), c.result)
            << "mode " << c.mode << (c.removed ? " removed at " : " added at ") << c.position;

    // Takes a number of diagrams and gives the lowest mode that holds so many, so three gives 4
    // although modes 5 to 7 hold three as well.
    EXPECT_EQ(arranger.GetMode(4), 8);
    EXPECT_EQ(arranger.GetMode(0), 0);
    EXPECT_EQ(arranger.GetMode(3), 4);
    EXPECT_EQ(arranger.GetMode(5), -1);

    // The third argument is a position to leave out, not an index. Mode 8 lists 0, 2, 1, 3;
    // without position 2 that leaves 0, 1, 3, so index 1 gives 1.
    EXPECT_EQ(arranger.GetMinorElementPosition(1, 8, 2), 1);
    EXPECT_EQ(arranger.GetMinorElementPosition(0, 8, 0), 2);
    EXPECT_EQ(arranger.GetMinorElementPosition(2, 8, 0), 3);
    EXPECT_EQ(arranger.GetMinorElementPosition(3, 8, 3), -1); // k reaches the count
    EXPECT_EQ(arranger.GetMinorElementPosition(4, 8, 0), -1);
    EXPECT_EQ(arranger.GetMinorElementPosition(-1, 8, 0), -1);
    EXPECT_EQ(arranger.GetMinorElementPosition(0, 9, 0), -1);
    EXPECT_EQ(arranger.GetMinorElementPosition(0, 8, 9), -1);
}

TEST(ObjectArrangerTest, ModesAndPositions)
{
    const CObjectArranger arranger;
    EXPECT_EQ(arranger.GetModePosition(4, 0), 4);
    EXPECT_EQ(arranger.GetModePosition(4, 3), -1);
    EXPECT_EQ(arranger.GetModePosition(8, 2), 1);
    EXPECT_EQ(arranger.GetModePosition(9, 0), -1);
    EXPECT_EQ(arranger.GetModePosition(8, 4), -1);
    // Mode 3 is two halves side by side, so it passes with a count of 2 and fails with 3.
    EXPECT_TRUE(arranger.CheckMode(3, 2));
    EXPECT_FALSE(arranger.CheckMode(3, 3));
    EXPECT_FALSE(arranger.CheckMode(-1, 0));
    EXPECT_TRUE(arranger.CheckPosition(7, 7));
    // Position 1, the top right quarter, lies inside the right half that position 7 takes in this
    // mode.
    EXPECT_FALSE(arranger.CheckPosition(7, 1));
    EXPECT_FALSE(arranger.CheckPosition(0, -1)); // unused entries hold -1 but are not used
    EXPECT_FALSE(arranger.CheckPosition(12, 0));
    EXPECT_EQ(arranger.Zones[1].ZoneCount, 8);
    EXPECT_EQ(arranger.Zones[0].XMin[4], -1.0);
    EXPECT_EQ(arranger.Zones[2].YMax[7], -1.0);
}

} // namespace
