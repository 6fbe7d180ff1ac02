// The chart's hot spots without a view: kept spots beside provided ones, their z-order, the
// drag kept by the pressed spot, and a kept spot that moves or goes while it is dragged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiagramKit/ChartModel.h"

using namespace DiagramKit;

namespace {

SHotSpotMouse Left()
{
    SHotSpotMouse m;
    m.Button = SHotSpotMouse::Left;
    m.Buttons = SHotSpotMouse::Left;
    return m;
}

} // namespace

TEST(ChartHotSpots, KeptAndProvidedSpotsByZAndTheEqualZInTheirOrder)
{
    ChartModel chart;
    CChartHotSpots& spots = chart.HotSpots();
    std::vector<std::string> pressed;
    const auto spot = [&](const char* name, TRect bounds, int z) {
        SHotSpot s;
        s.Bounds = bounds;
        s.Z = z;
        s.OnPress = [&pressed, name](const SHotSpotMouse&) { pressed.push_back(name); };
        return s;
    };
    const int box = spots.Add(spot("box", {0, 0, 100, 100}, 0));
    ASSERT_NE(box, 0);
    spots.AddProvider([&](std::vector<SHotSpot>& out) {
        out.push_back(spot("knob", {50, 50, 70, 70}, 0));
        out.push_back(spot("low", {0, 0, 10, 10}, -1));
    });
    struct Case {
        int x, y;
        const char* taker; // nullptr: nothing takes it
    } cases[] = {
        {60, 60, "knob"}, // equal z: the provided spot lies over the kept one
        {20, 20, "box"},
        {5, 5, "box"}, // the lower z lies under the box
        {100, 100, nullptr},
    };
    for (const Case& c : cases) {
        pressed.clear();
        const bool taken = spots.Press(c.x, c.y, Left());
        spots.Release(c.x, c.y, Left());
        EXPECT_EQ(taken, c.taker != nullptr) << c.x << "," << c.y;
        if (c.taker) {
            ASSERT_EQ(pressed.size(), 1u);
            EXPECT_EQ(pressed[0], c.taker);
        }
    }
    spots.Remove(box);
    EXPECT_EQ(spots.Find(box), nullptr);
    SHotSpot found;
    EXPECT_FALSE(spots.TopAt(20, 20, found));
}

TEST(ChartHotSpots, AKeptSpotMovedDuringItsDragGivesPointsRelativeToWhereItIsNow)
{
    ChartModel chart;
    CChartHotSpots& spots = chart.HotSpots();
    std::vector<TPoint> moves;
    int id = 0;
    SHotSpot s;
    s.Bounds = {100, 100, 240, 175};
    s.OnMove = [&](const SHotSpotMouse& m) {
        moves.push_back(m.At);
        // The box follows the mouse, as the statistics box does.
        const SHotSpot* now = spots.Find(id);
        spots.SetBounds(id, {now->Bounds.left + 10, now->Bounds.top, now->Bounds.right + 10,
                             now->Bounds.bottom});
    };
    id = spots.Add(s);
    ASSERT_TRUE(spots.Press(120, 110, Left()));
    spots.Move(130, 110, Left());
    spots.Move(140, 110, Left());
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].x, 30);
    EXPECT_EQ(moves[1].x, 30) << "relative to the box moved by the first step";
    EXPECT_TRUE(spots.Release(140, 110, Left()));
    EXPECT_FALSE(spots.Captured());
}

TEST(ChartHotSpots, AKeptSpotRemovedDuringItsDragTakesNoMoreOfIt)
{
    ChartModel chart;
    CChartHotSpots& spots = chart.HotSpots();
    int moves = 0, releases = 0;
    SHotSpot s;
    s.Bounds = {0, 0, 50, 50};
    s.OnMove = [&](const SHotSpotMouse&) { ++moves; };
    s.OnRelease = [&](const SHotSpotMouse&) { ++releases; };
    const int id = spots.Add(s);
    ASSERT_TRUE(spots.Press(10, 10, Left()));
    spots.Move(20, 20, Left());
    spots.Remove(id);
    // The drag still belongs to the spot (no zoom starts), but nothing is called.
    EXPECT_TRUE(spots.Move(30, 30, Left()));
    EXPECT_TRUE(spots.Release(30, 30, Left()));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(releases, 0);
    EXPECT_FALSE(spots.Captured());
}
